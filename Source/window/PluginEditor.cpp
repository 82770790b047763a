// The plug-in window: construction, layout, the refresh tick, and the handlers of
// its controls, import section, transport and theme button.
#include "window/PluginEditor.h"

#include "look/EmbeddedFonts.h"
#include "look/Theme.h"
#include "playlist/DroppedFileScanner.h"
#include "views/ViewPainting.h"

namespace
{
constexpr int maxPairsPerTick = 8192;

const juce::String liveModeText ("Mode: Live Input (Hardware / DAW)");

juce::String utf8 (const char* text)
{
    return juce::String::fromUTF8 (text);
}

const juce::String sunGlyph = utf8 ("\xe2\x98\x80");        // U+2600
const juce::String lightSunGlyph = utf8 ("\xe2\x98\xbc");   // U+263C
const juce::String fullscreenGlyph = utf8 ("\xe2\x9b\xb6"); // U+26F6
const juce::String hidePanelText = utf8 ("\xe2\x96\xb2 Hide Import Panel");
const juce::String showPanelText = utf8 ("\xe2\x96\xbc Show Import Panel");

// The build's own version, from the CMake project: one source of truth.
const juce::String version (JucePlugin_VersionString);

juce::Colour fromHex (const char* argb)
{
    return juce::Colour::fromString (argb);
}

bool isAcceptedPath (const juce::String& path)
{
    if (juce::File::isAbsolutePath (path) && juce::File (path).isDirectory())
        return true;

    return DroppedFileScanner::hasAcceptedExtension (path);
}
} // namespace

PelkaDravishAudioProcessorEditor::PelkaDravishAudioProcessorEditor (PelkaDravishAudioProcessor& p) :
    juce::AudioProcessorEditor (&p), audioProcessor (p),
    playlistPanel (p.getPlaylist(), p.getPlayback(), p.getFilePlayer()), drainLeft ((size_t) maxPairsPerTick),
    drainRight ((size_t) maxPairsPerTick)
{
    // Every font the window resolves comes from the embedded typefaces; typefaces
    // resolved before (through another look) must not linger in JUCE's cache.
    if (&juce::LookAndFeel::getDefaultLookAndFeel() != &lookAndFeel.get())
    {
        juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel.get());
        juce::Typeface::clearTypefaceCache();
    }
    setLookAndFeel (&lookAndFeel.get());

    appIcon = createAppIconImage();

    setSize (950, 800);
    setResizable (true, true);
    setResizeLimits (650, 500, 1600, 1200);

    titleLabel.setText (titleText(), juce::dontSendNotification);
    titleLabel.setFont (juce::Font (20.0f, juce::Font::bold));
    titleLabel.setJustificationType (juce::Justification::left);
    addAndMakeVisible (titleLabel);

    fullscreenButton.setLookAndFeel (&titleBarLookAndFeel);
    fullscreenButton.setButtonText (fullscreenGlyph);
    themeButton.setLookAndFeel (&titleBarLookAndFeel);
    themeButton.setButtonText (sunGlyph);
    addAndMakeVisible (fullscreenButton);
    addAndMakeVisible (themeButton);

    fullscreenButton.setTooltip ("Full screen");
    themeButton.setTooltip ("Light or dark theme");

    fullscreenButton.onClick = [this]
    {
        if (auto* window = findParentComponentOfClass<juce::DocumentWindow>())
            window->setFullScreen (!window->isFullScreen());
    };

    themeButton.onClick = [this]
    {
        Theme::isLightTheme = !Theme::isLightTheme;
        themeButton.setButtonText (Theme::isLightTheme ? lightSunGlyph : sunGlyph);
        updateThemeColors();
        storeSettings();
    };

    addAndMakeVisible (oscilloscope);
    addAndMakeVisible (spectrum);
    addAndMakeVisible (waterfall);

    logScaleButton.setClickingTogglesState (true);
    logScaleButton.setToggleState (false, juce::dontSendNotification);
    logScaleButton.setTooltip ("Logarithmic frequency axis for the spectrum and the sonogram");
    logScaleButton.addListener (this);
    addAndMakeVisible (logScaleButton);

    viewModeBox.addItem ("Show All Panes", 1);
    viewModeBox.addItem ("Only Wavecycles (Scope)", 2);
    viewModeBox.addItem ("Only FFT (Spectrum)", 3);
    viewModeBox.addItem ("Only Waterfall (Sonogram)", 4);
    viewModeBox.setSelectedId (1, juce::dontSendNotification);
    viewModeBox.addListener (this);
    addAndMakeVisible (viewModeBox);

    const auto rangeTrack = juce::Colours::darkgrey.withAlpha ((juce::uint8) 0x66);

    scopeRangeSlider.setSliderStyle (juce::Slider::TwoValueHorizontal);
    scopeRangeSlider.setRange (20.0, 22050.0, 1.0);
    scopeRangeSlider.setMinAndMaxValues (20.0, 20000.0, juce::dontSendNotification);
    scopeRangeSlider.setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
    scopeRangeSlider.setColour (juce::Slider::thumbColourId, fromHex ("#ffff9100"));
    scopeRangeSlider.setColour (juce::Slider::trackColourId, rangeTrack);
    scopeRangeSlider.addListener (this);
    addAndMakeVisible (scopeRangeSlider);

    scopeRangeLabel.setText ("Scope: 20 - 20.0k Hz", juce::dontSendNotification);
    scopeRangeLabel.setFont (juce::Font (11.0f, juce::Font::plain));
    addAndMakeVisible (scopeRangeLabel);

    dbRangeSlider.setSliderStyle (juce::Slider::TwoValueVertical);
    dbRangeSlider.setRange (-180.0, 0.0, 1.0);
    dbRangeSlider.setMinAndMaxValues (-100.0, 0.0, juce::sendNotificationAsync);
    dbRangeSlider.setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
    dbRangeSlider.setColour (juce::Slider::thumbColourId, fromHex ("#ffc13cff"));
    dbRangeSlider.setColour (juce::Slider::trackColourId, rangeTrack);
    dbRangeSlider.addListener (this);
    addAndMakeVisible (dbRangeSlider);

    const auto neutralButton = juce::Colours::darkgrey.withAlpha ((juce::uint8) 0x4c);

    importPanelToggle.setButtonText (hidePanelText);
    importPanelToggle.setColour (juce::TextButton::buttonColourId, neutralButton);
    importPanelToggle.addListener (this);
    addAndMakeVisible (importPanelToggle);

    importGroup.setText ("Audio File Source / Offline Import");
    addAndMakeVisible (importGroup);

    importButton.setColour (juce::TextButton::buttonColourId, neutralButton);
    importButton.addListener (this);
    addAndMakeVisible (importButton);

    clearButton.setColour (juce::TextButton::buttonColourId, juce::Colour (0x4cff4444));
    clearButton.setTooltip ("Unload the file and go back to the live input");
    clearButton.addListener (this);
    addAndMakeVisible (clearButton);

    dawSyncButton.setClickingTogglesState (true);
    dawSyncButton.setToggleState (false, juce::dontSendNotification);
    dawSyncButton.setTooltip ("Play the file where the host's transport is, while it plays");
    dawSyncButton.addListener (this);
    addAndMakeVisible (dawSyncButton);

    playButton.setTooltip ("Play or pause the loaded file");
    playButton.addListener (this);
    addAndMakeVisible (playButton);

    positionSlider.setSliderStyle (juce::Slider::LinearHorizontal);
    positionSlider.setRange (0.0, 1.0, 0.001);
    positionSlider.setValue (0.0, juce::sendNotificationAsync);
    positionSlider.setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
    positionSlider.addListener (this);
    addAndMakeVisible (positionSlider);

    modeLabel.setText (liveModeText, juce::dontSendNotification);
    modeLabel.setFont (juce::Font (12.0f, juce::Font::italic));
    addAndMakeVisible (modeLabel);

    updateTransportUI();

    const double rate = audioProcessor.getSampleRate() > 0.0 ? audioProcessor.getSampleRate() : 44100.0;
    spectrum.setSampleRate (rate);
    waterfall.setSampleRate (rate);
    spectrum.setDbRange (-100.0f, 0.0f);
    waterfall.setDbRange (-100.0f, 0.0f);
    spectrum.setFrequencyRange (20.0f, 20000.0f);
    waterfall.setFrequencyRange (20.0f, 20000.0f);

    addAndMakeVisible (playlistPanel);

    audioProcessor.getPlaylist().addListener (this);

    playlistPanel.updateList();
    if (const int selected = audioProcessor.getPlaylist().getSelectedIndex(); selected != -1)
        playlistPanel.listBox.selectRow (selected);

    appliedSettingsSerial = audioProcessor.getViewSettingsSerial();
    applySettings (audioProcessor.getViewSettings());
    startTimer (16);
}

void PelkaDravishAudioProcessorEditor::applySettings (const ViewSettings& v)
{
    applyingSettings = true;

    viewModeBox.setSelectedId (v.viewMode + 1, juce::dontSendNotification);
    showViewMode (v.viewMode);

    dbRangeSlider.setMinAndMaxValues (v.minDb, v.maxDb, juce::dontSendNotification);
    spectrum.setDbRange (v.minDb, v.maxDb);
    waterfall.setDbRange (v.minDb, v.maxDb);

    scopeRangeSlider.setMinAndMaxValues (v.minFreq, v.maxFreq, juce::dontSendNotification);
    sliderValueChanged (&scopeRangeSlider);

    logScaleButton.setToggleState (v.logScale, juce::dontSendNotification);
    spectrum.setLogScale (v.logScale);
    waterfall.setLogScale (v.logScale);

    importPanelHidden = !v.importPanelShown;
    importPanelToggle.setButtonText (importPanelHidden ? showPanelText : hidePanelText);

    Theme::isLightTheme = v.lightTheme;
    themeButton.setButtonText (v.lightTheme ? lightSunGlyph : sunGlyph);
    updateThemeColors();

    setSize (v.windowWidth, v.windowHeight);
    resized();
    applyingSettings = false;
}

void PelkaDravishAudioProcessorEditor::storeSettings()
{
    if (applyingSettings)
        return;

    ViewSettings v;
    v.viewMode = viewMode;
    v.minDb = (float) dbRangeSlider.getMinValue();
    v.maxDb = (float) dbRangeSlider.getMaxValue();
    v.minFreq = (float) scopeRangeSlider.getMinValue();
    v.maxFreq = (float) scopeRangeSlider.getMaxValue();
    v.logScale = logScaleButton.getToggleState();
    v.lightTheme = Theme::isLightTheme;
    v.importPanelShown = !importPanelHidden;
    v.windowWidth = getWidth();
    v.windowHeight = getHeight();
    audioProcessor.setViewSettings (v);
}

PelkaDravishAudioProcessorEditor::~PelkaDravishAudioProcessorEditor()
{
    audioProcessor.getPlaylist().removeListener (this);

    fullscreenButton.setLookAndFeel (nullptr);
    themeButton.setLookAndFeel (nullptr);
    stopTimer();

    setLookAndFeel (nullptr);
    // The last editor hands the default look back before the shared one goes.
    if (&juce::LookAndFeel::getDefaultLookAndFeel() == &lookAndFeel.get() && lookAndFeel.getReferenceCount() == 1)
    {
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
        juce::Typeface::clearTypefaceCache();
    }
}

//==============================================================================
void PelkaDravishAudioProcessorEditor::playlistChanged()
{
    updateTransportUI(); // a drop cut short says so in the status line
}

void PelkaDravishAudioProcessorEditor::playlistSelectionChanged()
{
    oscilloscope.clear();
    spectrum.clear();
    waterfall.clear();
    updateTransportUI();
}

void PelkaDravishAudioProcessorEditor::parentHierarchyChanged()
{
    if (auto* peer = getPeer())
    {
        peer->setIcon (appIcon);
        return;
    }

    if (auto* window = dynamic_cast<juce::DocumentWindow*> (juce::TopLevelWindow::getActiveTopLevelWindow()))
        window->setIcon (appIcon);
}

void PelkaDravishAudioProcessorEditor::paint (juce::Graphics& g)
{
    g.fillAll (Theme::colour (Theme::Role::background));

    if (appIcon.isValid())
        g.drawImage (appIcon, juce::Rectangle<float> (15.0f, 6.0f, 24.0f, 24.0f));

    g.setColour (Theme::colour (Theme::Role::foreground, 0x14));
    g.drawVerticalLine (272, 50.0f, (float) (getHeight() - 15));
}

void PelkaDravishAudioProcessorEditor::resized()
{
    auto area = getLocalBounds().reduced (15);

    auto titleBar = area.removeFromTop (35);
    fullscreenButton.setBounds (titleBar.removeFromRight (26).withY (4));
    titleBar.removeFromRight (8);
    themeButton.setBounds (titleBar.removeFromRight (26).withY (4));
    titleLabel.setBounds (titleBar.removeFromLeft (300).withTrimmedLeft (34));

    playlistPanel.setBounds (area.removeFromLeft (250));
    area.removeFromLeft (15);

    juce::Component* importComponents[] = {&importGroup,   &playButton,     &importButton, &clearButton,
                                           &dawSyncButton, &positionSlider, &modeLabel};

    if (importPanelHidden)
    {
        for (auto* c : importComponents)
            c->setVisible (false);

        auto row = area.removeFromBottom (35);
        importPanelToggle.setBounds (row.removeFromLeft (140).reduced (2));
        viewModeBox.setBounds (row.removeFromLeft (180).reduced (2));
        logScaleButton.setBounds (row.removeFromLeft (90).reduced (2));
        scopeRangeLabel.setBounds (row.removeFromRight (140).reduced (2));
        scopeRangeSlider.setBounds (row.reduced (2));
    }
    else
    {
        for (auto* c : importComponents)
            c->setVisible (true);

        auto panel = area.removeFromBottom (105);
        auto column = panel.removeFromRight (280);

        importPanelToggle.setBounds (column.removeFromTop (25).reduced (2));
        auto secondRow = column.removeFromTop (25);
        logScaleButton.setBounds (secondRow.removeFromLeft (90).reduced (2));
        viewModeBox.setBounds (secondRow.reduced (2));
        scopeRangeLabel.setBounds (column.removeFromTop (20).reduced (2));
        scopeRangeSlider.setBounds (column.reduced (2));

        importGroup.setBounds (panel);

        auto inner = panel.reduced (10);
        inner.removeFromTop (10);

        auto buttonRow = inner.removeFromTop (25);
        importButton.setBounds (buttonRow.removeFromLeft (110));
        clearButton.setBounds (buttonRow.removeFromLeft (90).withTrimmedLeft (5));
        dawSyncButton.setBounds (buttonRow.removeFromLeft (110).withTrimmedLeft (5));
        modeLabel.setBounds (buttonRow.withTrimmedLeft (10));

        auto transportRow = inner.removeFromTop (30);
        playButton.setBounds (transportRow.removeFromLeft (70));
        positionSlider.setBounds (transportRow.reduced (2));
    }

    dbRangeSlider.setBounds (area.removeFromRight (35).reduced (0, 10));

    const auto place = [] (juce::Component& c, juce::Rectangle<int> r) { c.setBounds (r.reduced (0, 2)); };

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
        const int third = area.getHeight() / 3;
        place (oscilloscope, area.removeFromTop (third));
        place (spectrum, area.removeFromTop (third));
        place (waterfall, area);
        break;
    }
    }

    storeSettings(); // the window size is saved with the project
}

//==============================================================================
void PelkaDravishAudioProcessorEditor::timerCallback()
{
    // The host restored a state while the window was open.
    if (const auto serial = audioProcessor.getViewSettingsSerial(); serial != appliedSettingsSerial)
    {
        appliedSettingsSerial = serial;
        applySettings (audioProcessor.getViewSettings());
    }

    if (audioProcessor.getSampleRate() > 0.0)
    {
        spectrum.setSampleRate (audioProcessor.getSampleRate());
        waterfall.setSampleRate (audioProcessor.getSampleRate());
    }

    const int n = audioProcessor.getAnalysisQueue().drain (drainLeft.data(), drainRight.data(), maxPairsPerTick);

    if (n > 0)
    {
        oscilloscope.pushSamples (drainLeft.data(), drainRight.data(), n);
        if (spectrum.pushSamples (drainLeft.data(), drainRight.data(), n))
            waterfall.addRow (spectrum.getLastPushMaximumL(), spectrum.getLastPushMaximumR());
    }

    refreshTransportControls();
}

void PelkaDravishAudioProcessorEditor::refreshTransportControls()
{
    auto& player = audioProcessor.getFilePlayer();
    if (!player.isLoaded())
        return;

    playButton.setButtonText (player.isPlaying() ? "Pause" : "Play");

    if (positionSlider.isMouseButtonDown() || player.isDawSynced())
        return;

    const double length = player.getLengthSeconds();
    const double position = player.getPositionSeconds();
    const bool valid = std::isfinite (length) && length > 0.0 && std::isfinite (position);
    positionSlider.setValue (valid ? position / length : 0.0, juce::dontSendNotification);
}

//==============================================================================
void PelkaDravishAudioProcessorEditor::sliderValueChanged (juce::Slider* slider)
{
    if (slider == &dbRangeSlider)
    {
        const auto lo = (float) dbRangeSlider.getMinValue(), hi = (float) dbRangeSlider.getMaxValue();
        spectrum.setDbRange (lo, hi);
        waterfall.setDbRange (lo, hi);
        storeSettings();
    }
    else if (slider == &scopeRangeSlider)
    {
        const auto lo = (float) scopeRangeSlider.getMinValue(), hi = (float) scopeRangeSlider.getMaxValue();
        spectrum.setFrequencyRange (lo, hi);
        waterfall.setFrequencyRange (lo, hi);
        scopeRangeLabel.setText ("Scope: " + ViewPainting::formatFrequency (lo) + " - " +
                                     ViewPainting::formatFrequency (hi) + " Hz",
                                 juce::dontSendNotification);
        storeSettings();
    }
    else if (slider == &positionSlider)
    {
        seekFromPositionSlider (positionSlider.isMouseButtonDown());
    }
}

void PelkaDravishAudioProcessorEditor::seekFromPositionSlider (bool userIsDragging)
{
    auto& player = audioProcessor.getFilePlayer();
    if (userIsDragging)
        player.seek (player.getLengthSeconds() * positionSlider.getValue());
}

void PelkaDravishAudioProcessorEditor::comboBoxChanged (juce::ComboBox* box)
{
    if (box != &viewModeBox)
        return;

    const int id = viewModeBox.getSelectedId();
    showViewMode (id == 2 ? 1 : id == 3 ? 2 : id == 4 ? 3 : 0);
    storeSettings();
}

void PelkaDravishAudioProcessorEditor::showViewMode (int mode)
{
    viewMode = mode;
    oscilloscope.setVisible (viewMode == 0 || viewMode == 1);
    spectrum.setVisible (viewMode == 0 || viewMode == 2);
    waterfall.setVisible (viewMode == 0 || viewMode == 3);
    resized();
}

void PelkaDravishAudioProcessorEditor::buttonClicked (juce::Button* button)
{
    if (button == &logScaleButton)
    {
        spectrum.setLogScale (logScaleButton.getToggleState());
        waterfall.setLogScale (logScaleButton.getToggleState());
        storeSettings();
    }
    else if (button == &importPanelToggle)
    {
        importPanelHidden = !importPanelHidden;
        importPanelToggle.setButtonText (importPanelHidden ? showPanelText : hidePanelText);
        resized();
        storeSettings();
    }
    else if (button == &dawSyncButton)
    {
        handleDawSyncClicked();
    }
    else if (button == &importButton)
    {
        handleImportClicked();
    }
    else if (button == &clearButton)
    {
        handleClearClicked();
    }
    else if (button == &playButton)
    {
        audioProcessor.getFilePlayer().togglePlayPause();
    }
}

void PelkaDravishAudioProcessorEditor::handleDawSyncClicked()
{
    const bool on = dawSyncButton.getToggleState();
    audioProcessor.getFilePlayer().setDawSync (on);

    dawSyncButton.setButtonText (on ? "DAW Sync: ON" : "DAW Sync: OFF");
    updateTransportUI();
}

void PelkaDravishAudioProcessorEditor::handleImportClicked()
{
    fileChooser = std::make_unique<juce::FileChooser> ("Select an audio file to analyze...", juce::File(),
                                                       "*.wav;*.mp3;*.aif;*.aiff;*.flac", true, false, nullptr);

    juce::Component::SafePointer<PelkaDravishAudioProcessorEditor> safeThis (this);
    fileChooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                              [safeThis] (const juce::FileChooser& chooser)
                              {
                                  if (safeThis == nullptr)
                                      return;
                                  const auto f = chooser.getResult();
                                  if (f.existsAsFile())
                                  {
                                      safeThis->audioProcessor.getPlayback().loadFile (f);
                                      safeThis->updateTransportUI();
                                  }
                              });
}

void PelkaDravishAudioProcessorEditor::handleClearClicked()
{
    audioProcessor.getPlayback().clear();
    updateTransportUI();
}

void PelkaDravishAudioProcessorEditor::updateTransportUI()
{
    auto& player = audioProcessor.getFilePlayer();
    const bool loaded = player.isLoaded();
    const bool synced = player.isDawSynced();
    const bool light = Theme::isLightTheme;

    playButton.setEnabled (loaded && !synced);
    positionSlider.setEnabled (loaded && !synced);
    clearButton.setEnabled (loaded);
    dawSyncButton.setEnabled (loaded);

    if (loaded)
    {
        auto text = "File: " + player.getFileName();
        if (synced)
            text += " [DAW Synced]";
        modeLabel.setText (text, juce::dontSendNotification);
        modeLabel.setColour (juce::Label::textColourId,
                             light ? fromHex ("#ff8c20d6") : fromHex (synced ? "#ff00ff66" : "#ffc13cff"));
        return;
    }

    auto notice = audioProcessor.getPlayback().getNotice();
    if (notice.isEmpty())
        notice = audioProcessor.getImporter().getNotice();

    if (notice.isNotEmpty())
    {
        modeLabel.setText (notice, juce::dontSendNotification);
        modeLabel.setColour (juce::Label::textColourId, Theme::colour (Theme::Role::warning));
    }
    else
    {
        modeLabel.setText (liveModeText, juce::dontSendNotification);
        modeLabel.setColour (juce::Label::textColourId,
                             (light ? juce::Colours::black : juce::Colours::white).withAlpha ((juce::uint8) 0x80));
    }
    positionSlider.setValue (0.0, juce::dontSendNotification);
    playButton.setButtonText ("Play");
    dawSyncButton.setToggleState (false, juce::dontSendNotification);
    dawSyncButton.setButtonText ("DAW Sync: OFF");
    player.setDawSync (false);
}

void PelkaDravishAudioProcessorEditor::updateThemeColors()
{
    using Theme::Role;

    appIcon = createAppIconImage();

    titleLabel.setColour (juce::Label::textColourId, Theme::colour (Role::accent));
    scopeRangeLabel.setColour (juce::Label::textColourId, Theme::colour (Role::foreground, 0xb2));
    fullscreenButton.setColour (juce::TextButton::textColourOffId, Theme::colour (Role::foreground));
    themeButton.setColour (juce::TextButton::textColourOffId, Theme::colour (Role::foreground));

    importGroup.setColour (juce::GroupComponent::outlineColourId, Theme::colour (Role::foreground, 0x26));
    importGroup.setColour (juce::GroupComponent::textColourId, Theme::colour (Role::foreground, 0x80));

    for (auto* b : {&logScaleButton, &dawSyncButton})
    {
        b->setColour (juce::TextButton::textColourOnId, Theme::colour (Role::onAccentText));
        b->setColour (juce::TextButton::textColourOffId, Theme::colour (Role::foreground));
    }
    logScaleButton.setColour (juce::TextButton::buttonOnColourId, Theme::colour (Role::accent));
    dawSyncButton.setColour (juce::TextButton::buttonOnColourId, Theme::colour (Role::syncAccent));

    playButton.setColour (juce::TextButton::buttonColourId, Theme::colour (Role::accent, 0x33));
    playButton.setColour (juce::TextButton::textColourOffId, Theme::colour (Role::accent));

    positionSlider.setColour (juce::Slider::thumbColourId, Theme::colour (Role::accent));
    positionSlider.setColour (juce::Slider::trackColourId, Theme::colour (Role::foreground, 0x4c));

    updateTransportUI();
    playlistPanel.updateList();

    repaint();
    oscilloscope.repaint();
    spectrum.repaint();
    waterfall.repaint();
}

//==============================================================================
bool PelkaDravishAudioProcessorEditor::isInterestedInFileDrag (const juce::StringArray& files)
{
    return std::any_of (files.begin(), files.end(), isAcceptedPath);
}

void PelkaDravishAudioProcessorEditor::filesDropped (const juce::StringArray& files, int, int)
{
    audioProcessor.getImporter().import (files);
}

//==============================================================================
juce::String PelkaDravishAudioProcessorEditor::titleText()
{
    return "Pelka Dravish v" + version;
}

juce::String PelkaDravishAudioProcessorEditor::iconVersionText()
{
    return "v" + version + " (Release)";
}

juce::Image PelkaDravishAudioProcessorEditor::createAppIconImage()
{
    juce::Image image (juce::Image::ARGB, 128, 128, true);
    juce::Graphics g (image);

    const juce::Rectangle<float> disc (4.0f, 4.0f, 120.0f, 120.0f);
    g.setColour (fromHex ("#ff121214"));
    g.fillEllipse (disc);
    g.setColour (fromHex ("#ffc13cff").withAlpha ((juce::uint8) 0x66));
    g.drawEllipse (disc, 2.0f);

    juce::Path arrow;
    arrow.startNewSubPath (64.0f, 28.16f);
    arrow.lineTo (44.8f, 67.84f);
    arrow.lineTo (64.0f, 58.88f);
    arrow.lineTo (83.2f, 67.84f);
    arrow.closeSubPath();
    const auto green = fromHex ("#ff00ff66");
    g.setColour (green.withAlpha ((juce::uint8) 0x26));
    g.fillPath (arrow);
    g.setColour (green);
    g.strokePath (arrow, juce::PathStrokeType (1.5f));

    g.setColour (fromHex ("#ff00e5ff"));
    g.fillEllipse (53.76f, 46.08f, 5.0f, 5.0f);
    g.setColour (fromHex ("#ffff9100"));
    g.fillEllipse (67.84f, 46.08f, 5.0f, 5.0f);

    g.setColour (juce::Colours::white);
    juce::Font font (11.0f, juce::Font::bold);
    g.setFont (font);
    g.drawText ("Pelka Dravish", juce::Rectangle<float> (0.0f, 80.0f, 128.0f, 15.0f), juce::Justification::centred,
                true);

    g.setFont (font.withHeight (8.0f));
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x99));
    g.drawText (iconVersionText(), juce::Rectangle<float> (0.0f, 97.0f, 128.0f, 12.0f), juce::Justification::centred,
                true);

    return image;
}
