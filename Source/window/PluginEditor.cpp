// The plug-in window: construction, layout, the refresh tick, the saved settings and
// dropped files.
#include "window/PluginEditor.h"

#include "window/HostWindowFit.h"
#include "window/SpectrumSettingsPanel.h"

#include "look/EmbeddedFonts.h"
#include "look/Theme.h"
#include "playlist/DroppedFileScanner.h"
#include "playlist/PlaylistReport.h"

namespace
{
// The two drain buffers are sized to this, so each tick takes at most this many left/right pairs
// from the analysis queue. At 48 kHz a 16 ms tick brings about 768 pairs, which leaves headroom
// when a tick runs late.
constexpr int maxPairsPerTick = 8192;
// The timer period gives about 60 ticks a second. The tick counts below are measured in it: 64
// ticks is about one second, and 6 ticks is 96 ms.
constexpr int tickMs = 16;
// After the window opens or a state resizes it, how long (in ticks) and how often
// the editor looks whether its host's window shows all of it.
constexpr int hostFitTicks = 64, hostFitEveryTicks = 8;
// The meter panel refreshes every this many ticks (about 100 ms).
constexpr int meterTicks = 6;

// The window's layout, from its edges.
constexpr int margin = 15, playlistWidth = 250, columnGap = 15, bottomPanelHeight = 105, controlsColumnWidth = 280,
              dbSliderWidth = 35, dbSliderInset = 10, viewGap = 2;
// Below this the playlist narrows, down to its minimum, so the views keep their width.
constexpr int widthBeforePlaylistNarrows = 950, minPlaylistWidth = 200;
// Narrower than this beside the controls' column, the import section goes above them.
constexpr int importSectionMinWidth = 360;
// What a window's frame and title take beyond its content, fitting a size into a screen.
constexpr int windowFrameWidth = 16, windowFrameHeight = 48;

// A path counts as a folder only when it is absolute and names an existing directory. Every other
// path, including a relative one that names a folder, is judged by its extension alone.
bool isAcceptedPath (const juce::String& path)
{
    if (juce::File::isAbsolutePath (path) && juce::File (path).isDirectory())
        return true;

    return DroppedFileScanner::hasAcceptedExtension (path);
}
} // namespace

// Order matters here. The look is set first, then the size, the callbacks and the children. The
// keyboard rule is applied after all children exist. The saved settings are applied last and then
// the timer starts. The drain buffers are allocated once so the tick never allocates.
PelkaDravishAudioProcessorEditor::PelkaDravishAudioProcessorEditor (PelkaDravishAudioProcessor& p) :
    juce::AudioProcessorEditor (&p), audioProcessor (p),
    playlistPanel (p.getPlaylist(), p.getPlayback(), p.getFilePlayer(), &p.getComparison()),
    importSection (p.getFilePlayer(), p.getPlayback(), p.getImporter(), p.getComparison()),
    meterPanel (p.getLiveMeter()), drainLeft ((size_t) maxPairsPerTick), drainRight ((size_t) maxPairsPerTick)
{
    // Every font the window resolves comes from the embedded typefaces; typefaces
    // resolved before (through another look) must not linger in JUCE's cache.
    if (&juce::LookAndFeel::getDefaultLookAndFeel() != &lookAndFeel.get())
    {
        // The shared look becomes the default only when it is not already the default, so a second
        // editor does not clear the cache again.
        juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel.get());
        juce::Typeface::clearTypefaceCache();
    }
    setLookAndFeel (&lookAndFeel.get());

    // This starting size is replaced by the saved size in applySettings below. 950 is also the
    // width at which the playlist gets its full 250 pixels.
    setSize (950, 800);
    setResizable (true, true);
    setResizeLimits (ViewSettings::minWidth, ViewSettings::minHeight, ViewSettings::maxWidth, ViewSettings::maxHeight);

    // The button toggles itself, so the spectrum reads its new state here and the change is saved
    // with the project.
    titleBar.onPeakHoldClicked = [this]
    {
        spectrum.setPeakHold (titleBar.peakHoldButton.getToggleState());
        storeSettings();
    };

    // The settings panel is handed to the call-out box, which owns it and may outlive the editor.
    // That is why its callbacks hold a SafePointer instead of this.
    titleBar.onSpectrumClicked = [this]
    {
        auto panel = std::make_unique<SpectrumSettingsPanel>();
        panel->setSettings (spectrum.getEngine().getSettings());
        panel->onChange = [safe = juce::Component::SafePointer<PelkaDravishAudioProcessorEditor> (this)] (
                              const SpectrumEngine::Settings& s)
        {
            // A panel still open after the editor is destroyed finds a null SafePointer here and
            // does nothing.
            if (safe != nullptr)
            {
                safe->spectrum.setAnalysisSettings (s);
                // The sonogram follows the spectrum's mid/side setting, so both views analyse the
                // same signal.
                safe->waterfall.setMidSide (s.midSide);
                safe->storeSettings();
            }
        };
        panel->onResetAverage = [safe = juce::Component::SafePointer<PelkaDravishAudioProcessorEditor> (this)]
        {
            if (safe != nullptr)
                safe->spectrum.resetAverage();
        };
        auto& button = titleBar.spectrumButton;
        // The button's bounds are converted into the editor's coordinates so the call-out points
        // at the button.
        juce::CallOutBox::launchAsynchronously (std::move (panel), getLocalArea (&button, button.getLocalBounds()),
                                                this);
    };

    titleBar.onMetersClicked = [this]
    {
        // The meter panel takes width from the views, so the layout is redone before the state is
        // saved.
        meterPanel.setVisible (titleBar.metersButton.getToggleState());
        resized();
        storeSettings();
    };
    meterPanel.onSettingsChanged = [this] { storeSettings(); };

    titleBar.onFullScreenClicked = [this] { toggleFullScreen(); };

    titleBar.onThemeClicked = [this]
    {
        // useFor is called first so that isLightTheme describes this window before it is flipped.
        Theme::useFor (*this);
        Theme::setWindowTheme (*this, !Theme::isLightTheme);
        updateThemeColors();
        storeSettings();
    };

    dbRangeSlider.setSliderStyle (juce::Slider::TwoValueVertical);
    dbRangeSlider.setRange (ViewSettings::lowestDb, ViewSettings::highestDb, 1.0);
    // These are the defaults until applySettings runs. Because no notification is sent,
    // onValueChange does not run and nothing is saved here.
    dbRangeSlider.setMinAndMaxValues (-100.0, 0.0, juce::dontSendNotification);
    dbRangeSlider.setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
    dbRangeSlider.setColour (juce::Slider::thumbColourId, juce::Colour::fromString ("#ffc13cff"));
    dbRangeSlider.setColour (juce::Slider::trackColourId, juce::Colours::darkgrey.withAlpha ((juce::uint8) 0x66));
    // The values show beside the thumb while it moves, and in the tooltip.
    dbRangeSlider.setTextValueSuffix (" dB");
    dbRangeSlider.setPopupDisplayEnabled (true, true, this);
    // Both the spectrum and the sonogram take the same range, so their colours mean the same
    // levels.
    dbRangeSlider.onValueChange = [this]
    {
        const auto lo = (float) dbRangeSlider.getMinValue(), hi = (float) dbRangeSlider.getMaxValue();
        spectrum.setDbRange (lo, hi);
        waterfall.setDbRange (lo, hi);
        showDbRange();
        storeSettings();
    };
    // This sets the tooltip for the default range; onValueChange has not run yet.
    showDbRange();

    visualiserControls.onViewModeChanged = [this]
    {
        showViewMode (visualiserControls.getViewMode());
        storeSettings();
    };
    visualiserControls.onLogScaleChanged = [this]
    {
        spectrum.setLogScale (visualiserControls.isLogScale());
        waterfall.setLogScale (visualiserControls.isLogScale());
        storeSettings();
    };
    visualiserControls.onFrequencyRangeChanged = [this]
    {
        spectrum.setFrequencyRange (visualiserControls.getMinFrequency(), visualiserControls.getMaxFrequency());
        waterfall.setFrequencyRange (visualiserControls.getMinFrequency(), visualiserControls.getMaxFrequency());
        storeSettings();
    };
    // Showing or hiding the import panel changes the layout, so resized runs before the state is
    // stored.
    visualiserControls.onImportPanelToggled = [this]
    {
        resized();
        storeSettings();
    };

    for (auto* c :
         std::initializer_list<juce::Component*>{&titleBar, &playlistPanel, &oscilloscope, &spectrum, &waterfall,
                                                 &dbRangeSlider, &visualiserControls, &importSection})
        addAndMakeVisible (*c);
    // The meter panel is added hidden. Its visibility comes from the saved settings in
    // applySettings.
    addChildComponent (meterPanel);

    // A processor that is not prepared yet reports a rate of 0, so 44100 is used until the tick
    // sees a real rate and passes it on.
    const double rate = audioProcessor.getSampleRate() > 0.0 ? audioProcessor.getSampleRate() : 44100.0;
    oscilloscope.setSampleRate (rate);
    spectrum.setSampleRate (rate);
    waterfall.setSampleRate (rate);

    // The listener, onReady and onChange are all undone in the destructor, so none of them can
    // reach a destroyed editor.
    audioProcessor.getPlaylist().addListener (this);
    audioProcessor.getReferenceSpectrum().onReady = [this] { refreshReferenceCurve(); };
    importSection.onReferenceClicked = [this] { toggleReference(); };
    playlistPanel.onExportReport = [this] { exportReport(); };
    // Right-clicks on the views arrive at this editor's mouseDown, which offers the picture menu.
    for (auto* view : std::initializer_list<juce::Component*>{&oscilloscope, &spectrum, &waterfall})
        view->addMouseListener (this, false);
    audioProcessor.getPlayback().onChange = [this]
    {
        importSection.update();
        playlistPanel.refresh();
    };
    // Only a plug-in has a host transport; the standalone build does not.
    importSection.setHostTransportAvailable (audioProcessor.wrapperType !=
                                             juce::AudioProcessor::wrapperType_Standalone);

    // The window takes the keys: clicking a button or a list must not leave Space to
    // that button (it would click it again) or the arrows to a combo box.
    setWantsKeyboardFocus (true);
    // The lambda recurses through itself, so it must be a named std::function captured by
    // reference. It is used only while the constructor runs.
    std::function<void (juce::Component&)> leaveKeysToTheWindow = [&] (juce::Component& parent)
    {
        for (auto* child : parent.getChildren())
        {
            if (dynamic_cast<juce::Button*> (child) != nullptr || dynamic_cast<juce::ComboBox*> (child) != nullptr ||
                dynamic_cast<juce::Slider*> (child) != nullptr)
            {
                child->setWantsKeyboardFocus (false);
                child->setMouseClickGrabsKeyboardFocus (false);
            }
            // Every child is descended into, whether or not it matched, so controls nested inside
            // panels are reached too. Only the children that exist at this moment are covered.
            leaveKeysToTheWindow (*child);
        }
    };
    leaveKeysToTheWindow (*this);

    playlistPanel.updateList();
    // The list box is given the selection the playlist already holds, for example after the window
    // was closed and opened again.
    if (const int selected = audioProcessor.getPlaylist().getSelectedIndex(); selected != -1)
        playlistPanel.listBox.selectRow (selected);

    // The serial is recorded before the settings are applied, so the first tick does not apply the
    // same state a second time.
    appliedSettingsSerial = audioProcessor.getViewSettingsSerial();
    applySettings (audioProcessor.getViewSettings());
    checkHostFitSoon();
    startTimer (tickMs);
}

// The callbacks into this editor are cleared first. After that the listener is removed and the
// timer stopped, so nothing calls back while the members go away.
PelkaDravishAudioProcessorEditor::~PelkaDravishAudioProcessorEditor()
{
    audioProcessor.getPlayback().onChange = nullptr;
    audioProcessor.getReferenceSpectrum().onReady = nullptr;
    audioProcessor.getPlaylist().removeListener (this);
    stopTimer();

    // The editor lets go of the shared look before the last-editor check below, so the reference
    // count no longer includes this window's use of it.
    setLookAndFeel (nullptr);
    // The last editor hands the default look back before the shared one goes.
    if (&juce::LookAndFeel::getDefaultLookAndFeel() == &lookAndFeel.get() && lookAndFeel.getReferenceCount() == 1)
    {
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
        juce::Typeface::clearTypefaceCache();
    }
}

//==============================================================================
void PelkaDravishAudioProcessorEditor::applySettings (const ViewSettings& v)
{
    // While this flag is set, storeSettings returns at once. The setters below call resized, and
    // resized stores the settings, so without the flag a half-applied state would be written back
    // over the one being applied.
    applyingSettings = true;

    visualiserControls.setViewMode (v.viewMode);
    // showViewMode also lays the window out, so the visible views get their bounds.
    showViewMode (v.viewMode);

    // No notification is sent, so the slider's onValueChange does not fire. The views are
    // therefore set directly on the next lines.
    dbRangeSlider.setMinAndMaxValues (v.minDb, v.maxDb, juce::dontSendNotification);
    showDbRange();
    spectrum.setDbRange (v.minDb, v.maxDb);
    waterfall.setDbRange (v.minDb, v.maxDb);

    visualiserControls.setFrequencyRange (v.minFreq, v.maxFreq);
    spectrum.setFrequencyRange (v.minFreq, v.maxFreq);
    waterfall.setFrequencyRange (v.minFreq, v.maxFreq);

    visualiserControls.setLogScale (v.logScale);
    spectrum.setLogScale (v.logScale);
    waterfall.setLogScale (v.logScale);

    visualiserControls.setImportPanelShown (v.importPanelShown);

    titleBar.peakHoldButton.setToggleState (v.peakHold, juce::dontSendNotification);
    spectrum.setPeakDecay (v.peakDecayDbPerSecond);
    spectrum.setPeakHold (v.peakHold);
    spectrum.setAnalysisSettings (v.spectrum);
    waterfall.setMidSide (v.spectrum.midSide);
    titleBar.metersButton.setToggleState (v.metersShown, juce::dontSendNotification);
    meterPanel.setVisible (v.metersShown);
    meterPanel.setTargetIndex (v.meterTarget);
    meterPanel.setFollowsTransport (v.meterFollowsTransport);
    // The peak decay has no control in this window. It is kept in this member so that
    // storeSettings can write the same value back.
    peakDecay = v.peakDecayDbPerSecond;

    // The theme is set on the window first, so updateThemeColors reads the right theme.
    Theme::setWindowTheme (*this, v.lightTheme);
    updateThemeColors();

    // A size saved on a larger screen is fitted into this one, so the controls stay in reach.
    auto size = juce::Point<int> (v.windowWidth, v.windowHeight);
    // When no screen area is known, the saved size is used as it is.
    if (const auto area = screenUserArea())
        size = fittedSize (size, *area);
    setSize (size.x, size.y);
    // setSize lays the window out only when the size changes, so resized is called explicitly.
    // This makes the restored view mode and import panel take effect even at an unchanged size.
    resized();
    applyingSettings = false;
}

// The frame's share is subtracted from the screen, and the minimums win over the screen. For
// example, a saved 1800×1200 on a 1440×900 area becomes 1424×852.
juce::Point<int> PelkaDravishAudioProcessorEditor::fittedSize (juce::Point<int> saved, juce::Rectangle<int> area)
{
    return {juce::jmax (ViewSettings::minWidth, juce::jmin (saved.x, area.getWidth() - windowFrameWidth)),
            juce::jmax (ViewSettings::minHeight, juce::jmin (saved.y, area.getHeight() - windowFrameHeight))};
}

std::optional<juce::Rectangle<int>> PelkaDravishAudioProcessorEditor::screenUserArea() const
{
    const auto& displays = juce::Desktop::getInstance().getDisplays();
    // A window on screen is measured against the display it is on. Before it shows, the primary
    // display is used.
    const auto* display = isShowing() ? displays.getDisplayForRect (getScreenBounds()) : displays.getPrimaryDisplay();
    if (display == nullptr || display->userArea.isEmpty())
        return std::nullopt;
    return display->userArea;
}

void PelkaDravishAudioProcessorEditor::toggleFullScreen()
{
    // Without an enclosing DocumentWindow there is no full screen to toggle, and the call does
    // nothing.
    auto* window = findParentComponentOfClass<juce::DocumentWindow>();
    if (window == nullptr)
        return;

    if (!window->isFullScreen())
    {
        // The screen's size may exceed what a project keeps: the limits widen for it.
        sizeBeforeFullScreen = juce::Point<int> (getWidth(), getHeight());
        const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect (window->getScreenBounds());
        // When no display contains the window, the editor's own bounds stand in for the screen.
        const auto screen = display != nullptr ? display->totalArea : getBounds();
        setResizeLimits (ViewSettings::minWidth, ViewSettings::minHeight,
                         juce::jmax (ViewSettings::maxWidth, screen.getWidth()),
                         juce::jmax (ViewSettings::maxHeight, screen.getHeight()));
        window->setFullScreen (true);
        return;
    }

    // The remembered size is cleared before leaving full screen. The resize that follows therefore
    // does not reset the limits a second time, and it saves the real size.
    const auto size = std::exchange (sizeBeforeFullScreen, std::nullopt);
    window->setFullScreen (false);
    setResizeLimits (ViewSettings::minWidth, ViewSettings::minHeight, ViewSettings::maxWidth, ViewSettings::maxHeight);
    // When full screen was entered without going through this method, no size is remembered and
    // the window keeps whatever size it is given.
    if (size)
        setSize (size->x, size->y);
}

void PelkaDravishAudioProcessorEditor::showDbRange()
{
    // The values are rounded in the tooltip, so a range of -100.0 to 0.0 reads "-100 to 0 dB".
    dbRangeSlider.setTooltip ("Levels shown by the spectrum and the sonogram: " +
                              juce::String (juce::roundToInt (dbRangeSlider.getMinValue())) + " to " +
                              juce::String (juce::roundToInt (dbRangeSlider.getMaxValue())) + " dB");
}

// This arms the countdown that the tick uses to call fitHostWindow. It runs after the window opens
// and after a restored state resizes it.
void PelkaDravishAudioProcessorEditor::checkHostFitSoon()
{
    // Only a plug-in window sits inside another program's window.
    const auto wrapper = audioProcessor.wrapperType;
    if (wrapper != juce::AudioProcessor::wrapperType_Standalone &&
        wrapper != juce::AudioProcessor::wrapperType_Undefined)
        hostFitTicksLeft = hostFitTicks;
}

void PelkaDravishAudioProcessorEditor::fitHostWindow()
{
    // The size request went to the host with setSize; a host that did not grow its
    // window gets an editor of the size it shows rather than one cut off.
    if (const auto shown = HostWindowFit::clippedSize (*this))
        setSize (juce::jmax (ViewSettings::minWidth, shown->getWidth()),
                 juce::jmax (ViewSettings::minHeight, shown->getHeight()));
}

// This gathers the whole view state from the controls and the views and hands it to the processor.
// It does nothing while applySettings is running.
void PelkaDravishAudioProcessorEditor::storeSettings()
{
    if (applyingSettings)
        return;

    ViewSettings v;
    v.viewMode = viewMode;
    v.minDb = (float) dbRangeSlider.getMinValue();
    v.maxDb = (float) dbRangeSlider.getMaxValue();
    v.minFreq = visualiserControls.getMinFrequency();
    v.maxFreq = visualiserControls.getMaxFrequency();
    v.logScale = visualiserControls.isLogScale();
    // isLightTheme is set by useFor, so the call is made first to read this window's theme.
    Theme::useFor (*this);
    v.lightTheme = Theme::isLightTheme;
    v.importPanelShown = visualiserControls.isImportPanelShown();
    // Full screen is not a size to keep: the size it came from is.
    v.windowWidth = sizeBeforeFullScreen ? sizeBeforeFullScreen->x : getWidth();
    v.windowHeight = sizeBeforeFullScreen ? sizeBeforeFullScreen->y : getHeight();
    v.peakHold = titleBar.peakHoldButton.getToggleState();
    v.peakDecayDbPerSecond = peakDecay;
    v.spectrum = spectrum.getEngine().getSettings();
    v.metersShown = titleBar.metersButton.getToggleState();
    v.meterTarget = meterPanel.getTargetIndex();
    v.meterFollowsTransport = meterPanel.followButton.getToggleState();
    audioProcessor.setViewSettings (v);
}

void PelkaDravishAudioProcessorEditor::showViewMode (int mode)
{
    viewMode = mode;
    // Mode 0 shows all three views; modes 1, 2 and 3 show only the oscilloscope, the spectrum or
    // the sonogram.
    oscilloscope.setVisible (viewMode == 0 || viewMode == 1);
    spectrum.setVisible (viewMode == 0 || viewMode == 2);
    waterfall.setVisible (viewMode == 0 || viewMode == 3);
    resized();
}

//==============================================================================
void PelkaDravishAudioProcessorEditor::playlistChanged()
{
    importSection.update(); // a drop cut short says so in the status line
}

void PelkaDravishAudioProcessorEditor::playlistSelectionChanged()
{
    // The views are emptied so that the previous file's picture does not run on into the newly
    // selected one.
    oscilloscope.clear();
    spectrum.clear();
    waterfall.clear();
    importSection.update();
}

void PelkaDravishAudioProcessorEditor::parentHierarchyChanged()
{
    // With a peer, the icon goes to it. Before the editor has a peer, it goes to the active
    // top-level DocumentWindow, if that is one.
    if (auto* peer = getPeer())
    {
        peer->setIcon (titleBar.appIcon);
        return;
    }

    if (auto* window = dynamic_cast<juce::DocumentWindow*> (juce::TopLevelWindow::getActiveTopLevelWindow()))
        window->setIcon (titleBar.appIcon);
}

void PelkaDravishAudioProcessorEditor::paint (juce::Graphics& g)
{
    Theme::useFor (*this);
    g.fillAll (Theme::colour (Theme::Role::background));
    // The faint divider runs down the middle of the gap between the playlist and the views, from
    // under the title bar to the bottom margin.
    g.setColour (Theme::colour (Theme::Role::foreground, 0x14));
    g.drawVerticalLine (margin + playlistWidthFor (getWidth()) + columnGap / 2, (float) TitleBar::height,
                        (float) (getHeight() - margin));
}

int PelkaDravishAudioProcessorEditor::playlistWidthFor (int windowWidth)
{
    // The playlist loses one pixel for each pixel the window is below 950, and stays within 200 to
    // 250. A window of 920 gives 220, 800 gives 200, and 1200 gives 250.
    return juce::jlimit (minPlaylistWidth, playlistWidth, playlistWidth - (widthBeforePlaylistNarrows - windowWidth));
}

void PelkaDravishAudioProcessorEditor::resized()
{
    // Full screen left another way (the window manager): the usual limits again.
    if (sizeBeforeFullScreen)
        if (auto* window = findParentComponentOfClass<juce::DocumentWindow>();
            window != nullptr && !window->isFullScreen())
        {
            // Reaching this means the window left full screen without passing through
            // toggleFullScreen. The remembered size is dropped and the ordinary limits come back.
            sizeBeforeFullScreen.reset();
            setResizeLimits (ViewSettings::minWidth, ViewSettings::minHeight, ViewSettings::maxWidth,
                             ViewSettings::maxHeight);
        }

    titleBar.setBounds (0, 0, getWidth(), TitleBar::height);

    // The margin is taken from every side, and the top is then trimmed so the area starts right
    // under the title bar.
    auto area = getLocalBounds().reduced (margin).withTrimmedTop (TitleBar::height - margin);
    playlistPanel.setBounds (area.removeFromLeft (playlistWidthFor (getWidth())));
    area.removeFromLeft (columnGap);

    const bool panelShown = visualiserControls.isImportPanelShown();
    // Side by side needs 640 pixels beside the playlist. A 950 window leaves 950 − 30 − 250 − 15 =
    // 655. Between 900 and 950 the narrowing playlist keeps it at 655, and below 900 it shrinks
    // under 640.
    const bool sideBySide = panelShown && area.getWidth() >= importSectionMinWidth + controlsColumnWidth;
    importSection.setVisible (panelShown);
    // The controls switch to their row layout whenever the import section is not beside them,
    // including when it is hidden.
    visualiserControls.setRowLayout (!sideBySide);

    if (sideBySide)
    {
        auto panel = area.removeFromBottom (bottomPanelHeight);
        visualiserControls.setBounds (panel.removeFromRight (controlsColumnWidth));
        importSection.setBounds (panel);
    }
    else
    {
        // In row layout the controls' height depends on the width they get, so it is asked for
        // here.
        visualiserControls.setBounds (area.removeFromBottom (VisualiserControls::rowLayoutHeight (area.getWidth())));
        if (panelShown)
            importSection.setBounds (area.removeFromBottom (bottomPanelHeight));
    }

    // The meters beside the views, as tall as they are.
    if (meterPanel.isVisible())
    {
        // The meter panel's width follows the window's width. It is inset by the same gap as the
        // views so its top and bottom line up with theirs.
        meterPanel.setBounds (area.removeFromRight (MeterPanel::widthFor (getWidth())).reduced (0, viewGap));
        area.removeFromRight (viewGap);
    }

    dbRangeSlider.setBounds (area.removeFromRight (dbSliderWidth).reduced (0, dbSliderInset));

    // Each view loses viewGap at its top and bottom, so stacked views sit 2 × viewGap apart.
    const auto place = [] (juce::Component& c, juce::Rectangle<int> r) { c.setBounds (r.reduced (0, viewGap)); };

    switch (viewMode)
    {
    case 1:
        place (oscilloscope, area);
        break;
    case 2:
        place (spectrum, area);
        break;
    case 3:
        place (waterfall, area);
        break;
    default:
    {
        // The remainder of the division goes to the sonogram. A height of 601 gives 200, 200 and
        // 201.
        const int third = area.getHeight() / 3;
        place (oscilloscope, area.removeFromTop (third));
        place (spectrum, area.removeFromTop (third));
        place (waterfall, area);
        break;
    }
    }

    // While applySettings runs, this call returns without saving anything.
    storeSettings(); // the window size is saved with the project
}

//==============================================================================
void PelkaDravishAudioProcessorEditor::timerCallback()
{
    // The host restored a state while the window was open.
    if (const auto serial = audioProcessor.getViewSettingsSerial(); serial != appliedSettingsSerial)
    {
        // The serial moves when the processor's view settings are replaced, so a state the host
        // restores reaches an open window within one tick.
        appliedSettingsSerial = serial;
        applySettings (audioProcessor.getViewSettings());
        checkHostFitSoon();
    }

    // The check runs when the decremented count is a multiple of 8. Starting from 64, that happens
    // at 56, 48 and so on down to 0: eight checks over about one second.
    if (hostFitTicksLeft > 0 && --hostFitTicksLeft % hostFitEveryTicks == 0)
        fitHostWindow();

    // The rate is pushed on every tick once it is known, so a rate change after the window opened
    // reaches the views.
    if (audioProcessor.getSampleRate() > 0.0)
    {
        oscilloscope.setSampleRate (audioProcessor.getSampleRate());
        spectrum.setSampleRate (audioProcessor.getSampleRate());
        waterfall.setSampleRate (audioProcessor.getSampleRate());
    }

    // n is the number of pairs copied into the two buffers; it is never more than maxPairsPerTick.
    const int n = audioProcessor.getAnalysisQueue().drain (drainLeft.data(), drainRight.data(), maxPairsPerTick);

    // Frozen, the queue is still drained (it must not overflow) but the views keep their picture.
    pairsSinceRow = (int) std::min<juce::int64> ((juce::int64) pairsSinceRow + juce::jmax (0, n), 1 << 30);
    if (n > 0 && !titleBar.isFrozen())
    {
        oscilloscope.pushSamples (drainLeft.data(), drainRight.data(), n);
        // pushSamples reports whether a new spectrum was produced. Only then does the sonogram get
        // a row, told how many pairs it spans, and the count restarts.
        if (spectrum.pushSamples (drainLeft.data(), drainRight.data(), n))
        {
            waterfall.addRow (spectrum.getEngine(), pairsSinceRow);
            pairsSinceRow = 0;
        }
    }

    // The meters read their own figures (every sample counted, whatever the views got)
    // ten times a second; the goniometer draws what the views drained.
    if (meterPanel.isVisible())
    {
        // The goniometer only draws pairs that were drained this tick, and gets none while the
        // views are frozen.
        if (n > 0 && !titleBar.isFrozen())
            meterPanel.pushPairs (drainLeft.data(), drainRight.data(), n);
        // The meter figures refresh every 6 ticks, about every 96 ms, and only while the panel is
        // visible.
        if (++ticksSinceMeters >= meterTicks)
        {
            ticksSinceMeters = 0;
            meterPanel.refresh();
        }
    }

    // The reference's average under the live curves, at the loudness it is heard at.
    if (++ticksSinceReference >= meterTicks)
    {
        // The reference curve refreshes on its own counter at the same rate, whether or not the
        // meters are shown.
        ticksSinceReference = 0;
        refreshReferenceCurve();
    }

    importSection.refresh();
    // The comparison follows the main player before its display is refreshed, so the import
    // section shows this tick's state.
    audioProcessor.getComparison().followMainPlayer();
    importSection.refreshReference();
    playlistPanel.refresh();
}

// This is the union of the visible views' bounds. It is empty when no view is shown.
juce::Rectangle<int> PelkaDravishAudioProcessorEditor::viewsArea() const
{
    juce::Rectangle<int> area;
    for (auto* view : std::initializer_list<const juce::Component*>{&oscilloscope, &spectrum, &waterfall})
        if (view->isVisible())
            area = area.isEmpty() ? view->getBounds() : area.getUnion (view->getBounds());
    return area;
}

juce::Image PelkaDravishAudioProcessorEditor::renderViews (int width)
{
    const auto area = viewsArea();
    if (area.isEmpty() || width <= 0)
        return {};
    // Everything scales by the requested width over the width shown. An 800×600 area saved at 1920
    // pixels gives a scale of 2.4 and a 1920×1440 picture.
    const double scale = (double) width / area.getWidth();
    const auto scaled = [&] (int v) { return juce::roundToInt (v * scale); };
    // The background is filled first, so the gaps between views show the window's colour rather
    // than black.
    juce::Image picture (juce::Image::RGB, width, scaled (area.getHeight()), true, juce::SoftwareImageType());
    {
        juce::Graphics g (picture);
        Theme::useFor (*this);
        g.fillAll (Theme::colour (Theme::Role::background));
        for (auto* view : std::initializer_list<juce::Component*>{&oscilloscope, &spectrum, &waterfall})
        {
            if (!view->isVisible())
                continue;
            // Laid out at the picture's size, drawn, and put back by the layout below.
            const auto b = view->getBounds();
            const juce::Rectangle<int> target (scaled (b.getX() - area.getX()), scaled (b.getY() - area.getY()),
                                               scaled (b.getWidth()), scaled (b.getHeight()));
            // Only the view's size changes, so it paints at the picture's resolution. Its position
            // in the picture comes from the scaled offset.
            view->setSize (target.getWidth(), target.getHeight());
            g.drawImageAt (view->createComponentSnapshot (view->getLocalBounds(), true, 1.0f), target.getX(),
                           target.getY());
        }
    }
    // The views are put back at their shown sizes. This also stores the settings, as any layout
    // does.
    resized();
    return picture;
}

// The result is false when no view is visible, when PNG encoding fails, or when the file cannot be
// written.
bool PelkaDravishAudioProcessorEditor::savePicture (const juce::File& file, int width)
{
    const auto picture = renderViews (width);
    if (!picture.isValid())
        return false;
    juce::MemoryOutputStream png;
    if (!juce::PNGImageFormat().writeImageToStream (picture, png))
        return false;
    return file.replaceWithData (png.getData(), png.getDataSize());
}

void PelkaDravishAudioProcessorEditor::mouseDown (const juce::MouseEvent& e)
{
    // Only popup-menu clicks that arrive from the three views open the menu; clicks on the editor
    // itself are ignored.
    if (!e.mods.isPopupMenu() || e.eventComponent == this)
        return;
    const int shown = viewsArea().getWidth();
    juce::PopupMenu menu;
    menu.addItem (1, "Save Picture... (" + juce::String (shown) + " pixels wide)");
    menu.addItem (2, "Save Picture at 1920 Pixels Wide...");
    menu.addItem (3, "Save Picture at 3840 Pixels Wide...");
    menu.showMenuAsync (juce::PopupMenu::Options(),
                        [safe = juce::Component::SafePointer<PelkaDravishAudioProcessorEditor> (this), shown] (int item)
                        {
                            // Item 0 means the menu was dismissed. Item 1 saves at the width shown
                            // when the menu opened.
                            if (safe != nullptr && item > 0)
                                safe->choosePictureFile (item == 1 ? shown : item == 2 ? 1920 : 3840);
                        });
}

void PelkaDravishAudioProcessorEditor::choosePictureFile (int width)
{
    const auto folder = audioProcessor.getPlayback().importFolderOr (juce::File::userPicturesDirectory);
    // The chooser is kept in a member so it stays alive while the asynchronous dialog is open.
    pictureChooser = std::make_unique<juce::FileChooser> ("Save a picture of the views (.png)",
                                                          folder.getChildFile ("PelkaDravish views.png"), "*.png",
                                                          false, false, this);
    pictureChooser->launchAsync (juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles |
                                     juce::FileBrowserComponent::warnAboutOverwriting,
                                 [safe = juce::Component::SafePointer<PelkaDravishAudioProcessorEditor> (this),
                                  width] (const juce::FileChooser& chooser)
                                 {
                                     auto file = chooser.getResult();
                                     if (safe == nullptr || file == juce::File())
                                         return;
                                     // A name typed without the extension gets it, so "views" is
                                     // saved as "views.png".
                                     if (!file.hasFileExtension ("png"))
                                         file = file.withFileExtension ("png");
                                     if (!safe->savePicture (file, width))
                                         juce::AlertWindow::showMessageBoxAsync (
                                             juce::MessageBoxIconType::WarningIcon, "Save Picture",
                                             "Cannot write " + file.getFullPathName());
                                 });
}

bool PelkaDravishAudioProcessorEditor::writeReport (const juce::File& file)
{
    // The report measures against the target selected in the meter panel.
    const auto& target = MeterPanel::targets()[(size_t) meterPanel.getTargetIndex()];
    const auto items = audioProcessor.getPlaylist().getItems();
    // JSON is written only for a .json name; any other extension gets CSV.
    const auto text =
        file.hasFileExtension ("json") ? PlaylistReport::json (items, target) : PlaylistReport::csv (items, target);
    // Written as it is: line breaks inside quoted names must stay as they are.
    return file.replaceWithText (text, false, false, nullptr);
}

void PelkaDravishAudioProcessorEditor::exportReport()
{
    const auto folder = audioProcessor.getPlayback().importFolderOr (juce::File::userDocumentsDirectory);
    reportChooser = std::make_unique<juce::FileChooser> ("Export the playlist's report (.csv or .json)",
                                                         folder.getChildFile ("playlist report.csv"), "*.csv;*.json",
                                                         false, false, this);
    reportChooser->launchAsync (
        juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles |
            juce::FileBrowserComponent::warnAboutOverwriting,
        [safe =
             juce::Component::SafePointer<PelkaDravishAudioProcessorEditor> (this)] (const juce::FileChooser& chooser)
        {
            const auto file = chooser.getResult();
            // An empty result means the dialog was cancelled, and nothing is written or reported.
            if (safe != nullptr && file != juce::File() && !safe->writeReport (file))
                juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, "Export Report",
                                                        "Cannot write " + file.getFullPathName());
        });
}

void PelkaDravishAudioProcessorEditor::toggleReference()
{
    auto& comparison = audioProcessor.getComparison();
    // With no reference row yet, the selected row becomes the reference. When no row is selected,
    // nothing happens. Once a reference exists, this only toggles the comparison.
    if (comparison.getReferenceRow() < 0)
    {
        // None yet: the selected row becomes it, and the mix is the host's signal again.
        if (const int row = audioProcessor.getPlaylist().getSelectedIndex(); row >= 0)
        {
            // Playback is cleared before the reference is set, so the mix heard is the host's
            // signal again.
            audioProcessor.getPlayback().clear();
            comparison.setReference (row);
        }
    }
    else
    {
        comparison.toggle();
    }
    importSection.refreshReference();
}

void PelkaDravishAudioProcessorEditor::refreshReferenceCurve()
{
    auto& comparison = audioProcessor.getComparison();
    const auto item = audioProcessor.getPlaylist().getItem (comparison.getReferenceRow());
    // An invalid reference row, such as -1, removes the curve. It is removed only if the spectrum
    // still has one, so repeated ticks do nothing.
    if (!item)
    {
        if (spectrum.hasReference())
            spectrum.setReference (nullptr, 0.0f);
        return;
    }
    auto curve = audioProcessor.getReferenceSpectrum().get (item->file, spectrum.getEngine().getSettings());
    // The curve is offset by the matching gain only while matching is on, and by 0 dB when no gain
    // is known yet.
    const auto offset = comparison.isMatching() ? comparison.matchingGainDb().value_or (0.0f) : 0.0f;
    spectrum.setReference (std::move (curve), offset);
}

void PelkaDravishAudioProcessorEditor::updateThemeColors()
{
    // The static theme flag is set for this window before the title bar reads it.
    Theme::useFor (*this);
    titleBar.setLightTheme (Theme::isLightTheme);
    visualiserControls.updateColours();
    importSection.updateColours();
    // updateList re-applies the theme's colours to the playlist's buttons and redraws its rows.
    playlistPanel.updateList();

    repaint();
    oscilloscope.repaint();
    spectrum.repaint();
    waterfall.repaint();
}

//==============================================================================
bool PelkaDravishAudioProcessorEditor::keyPressed (const juce::KeyPress& key)
{
    auto& player = audioProcessor.getFilePlayer();
    if (key == juce::KeyPress (juce::KeyPress::leftKey) || key == juce::KeyPress (juce::KeyPress::rightKey))
    {
        const double step = key.getKeyCode() == juce::KeyPress::leftKey ? -seekStepSeconds : seekStepSeconds;
        // The new position stays within the file: a left arrow near the start lands on 0, and a
        // right arrow near the end lands on the length.
        player.seek (juce::jlimit (0.0, player.getLengthSeconds(), player.getPositionSeconds() + step));
        return true;
    }
    if (key == juce::KeyPress ('r'))
    {
        // The same action as the import section's reference button.
        toggleReference();
        return true;
    }
    // The rest as the playlist takes them.
    return playlistPanel.keyPressed (key, this);
}

bool PelkaDravishAudioProcessorEditor::isInterestedInFileDrag (const juce::StringArray& files)
{
    // A drag is taken as soon as any one of its paths is a folder or has an accepted extension.
    return std::any_of (files.begin(), files.end(), isAcceptedPath);
}

void PelkaDravishAudioProcessorEditor::filesDropped (const juce::StringArray& files, int, int)
{
    // The whole list goes to the importer, including paths that were not accepted. The drop
    // position is ignored.
    audioProcessor.getImporter().import (files);
}
