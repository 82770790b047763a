// The plug-in window: layout, the refresh tick, controls, transport states,
// theme switching, callbacks' lifetime, glyph coverage and a snapshot.
#include "look/EmbeddedFonts.h"
#include "look/Theme.h"
#include "look/TitleBarButtonLookAndFeel.h"
#include "window/PluginEditor.h"

#include "helpers/AllocationCounter.h"
#include "helpers/Rendering.h"
#include "helpers/RepaintRecorder.h"
#include "helpers/TestAudioFiles.h"

#include <gtest/gtest.h>

namespace
{
using Editor = PelkaDravishAudioProcessorEditor;
using Processor = PelkaDravishAudioProcessor;
using Bounds = juce::Rectangle<int>;

// Every test starts from the dark theme and a fresh editor on the fixture's processor. The theme
// flag is static, so it is reset both before and after each test.
struct EditorFixture : public ::testing::Test
{
    /** Visible itself and through every section up to the window. */
    bool visibleInWindow (const juce::Component& c) const
    {
        // Walks from the control up to the editor. Reaching a null parent first means the control
        // is not inside this editor, and any hidden component on the way hides it.
        for (auto* p = &c; p != editor.get(); p = p->getParentComponent())
            if (p == nullptr || !p->isVisible())
                return false;
        return true;
    }

    /** A control's bounds in the window's coordinates, whichever section holds it. */
    juce::Rectangle<int> inWindow (juce::Component& c) const { return editor->getLocalArea (&c, c.getLocalBounds()); }

    // The processor is declared before the editor, so it is built first and destroyed after the
    // editor that refers to it.
    Processor processor;
    std::unique_ptr<Editor> editor;

    void SetUp() override
    {
        Theme::isLightTheme = false;
        editor = std::make_unique<Editor> (processor);
    }

    void TearDown() override
    {
        editor.reset();
        Theme::isLightTheme = false;
    }

    // Pushes that many random pairs, from a generator seeded with 3, with values in [-0.5, 0.5) in
    // both channels. They go straight into the analysis queue that the editor's tick drains.
    void pushToQueue (int pairs)
    {
        std::vector<float> l ((size_t) pairs), r ((size_t) pairs);
        juce::Random rng (3);
        for (int i = 0; i < pairs; ++i)
        {
            l[(size_t) i] = rng.nextFloat() - 0.5f;
            r[(size_t) i] = rng.nextFloat() - 0.5f;
        }
        processor.getAnalysisQueue().push (l.data(), r.data(), pairs);
    }
};

// Writes a stereo 16-bit 440 Hz sine at 0.4 amplitude, seconds * rate samples long, truncated. A
// failed write is recorded without ending the test, and the file is returned so calls can be
// chained.
juce::File writeTone (const juce::File& f, double seconds, double rate = 44100.0)
{
    const auto b = testhelpers::makeBuffer (2, (int) (seconds * rate),
                                            [rate] (int, int i) { return testhelpers::sine (440.0, rate, i, 0.4f); });
    EXPECT_TRUE (testhelpers::writeAudioFile (f, b, rate, 16));
    return f;
}
} // namespace

//==============================================================================
TEST_F (EditorFixture, DefaultLayoutWithTheImportPanelShown)
{
    // Bounds in the window's coordinates at the default 950 x 800, whichever section holds each
    // control.
    const std::pair<juce::Component*, Bounds> expected[] = {
        {&editor->titleBar.fullscreenButton, {909, 4, 26, 35}},
        {&editor->titleBar.themeButton, {875, 4, 26, 35}},
        {&editor->titleBar.titleLabel, {49, 15, 266, 35}},
        {&editor->playlistPanel, {15, 50, 250, 735}},
        {&editor->visualiserControls.importPanelToggle, {657, 682, 186, 21}},
        {&editor->visualiserControls.logScaleButton, {847, 682, 86, 21}},
        {&editor->visualiserControls.viewModeBox, {657, 707, 276, 21}}, // its longest choice fits
        {&editor->visualiserControls.scopeRangeLabel, {657, 732, 276, 16}},
        {&editor->visualiserControls.scopeRangeSlider, {657, 752, 276, 31}},
        {&editor->importSection.importGroup, {280, 680, 375, 105}},
        {&editor->importSection.importButton, {290, 700, 110, 25}},
        {&editor->importSection.clearButton, {405, 700, 85, 25}},
        {&editor->importSection.dawSyncButton, {495, 700, 120, 25}},
        {&editor->importSection.modeLabel, {290, 751, 355, 18}}, // its own row: a file name fits
        {&editor->importSection.playButton, {290, 725, 70, 26}},
        {&editor->importSection.referenceButton, {365, 725, 57, 26}},
        {&editor->importSection.positionSlider, {424, 727, 107, 22}},
        {&editor->importSection.timeLabel, {533, 725, 112, 26}},
        {&editor->dbRangeSlider, {900, 60, 35, 610}},
        {&editor->oscilloscope, {280, 52, 620, 206}},
        {&editor->spectrum, {280, 262, 620, 206}},
        {&editor->waterfall, {280, 472, 620, 206}},
    };

    // The size is asserted first, since every expected bound depends on it.
    ASSERT_EQ (editor->getWidth(), 950);
    ASSERT_EQ (editor->getHeight(), 800);
    for (const auto& [component, bounds] : expected)
        EXPECT_EQ (inWindow (*component), bounds) << inWindow (*component).toString();
}

TEST_F (EditorFixture, LayoutWithTheImportPanelHidden)
{
    // Hiding the import panel gives its height back to the views and moves the controls into two
    // rows.
    editor->visualiserControls.importPanelToggle.triggerClick();
    testhelpers::pumpMessages (20);
    ASSERT_TRUE (!editor->visualiserControls.isImportPanelShown());
    EXPECT_EQ (editor->visualiserControls.importPanelToggle.getButtonText(),
               juce::String::fromUTF8 ("\xe2\x96\xbc Show Import Panel"));

    // Each view grows from 206 to 217 px; the waterfall takes 219 px, and the level slider
    // lengthens to 645 px.
    const std::pair<juce::Component*, Bounds> expected[] = {
        // Two rows: in one, the view mode's longest choice would be cut.
        {&editor->visualiserControls.importPanelToggle, {282, 717, 166, 31}},
        {&editor->visualiserControls.viewModeBox, {452, 717, 226, 31}},
        {&editor->visualiserControls.logScaleButton, {282, 752, 86, 31}},
        {&editor->visualiserControls.scopeRangeSlider, {372, 752, 411, 31}},
        {&editor->visualiserControls.scopeRangeLabel, {787, 752, 146, 31}},
        {&editor->dbRangeSlider, {900, 60, 35, 645}},
        {&editor->oscilloscope, {280, 52, 620, 217}},
        {&editor->spectrum, {280, 273, 620, 217}},
        {&editor->waterfall, {280, 494, 620, 219}},
        {&editor->playlistPanel, {15, 50, 250, 735}},
    };
    for (const auto& [component, bounds] : expected)
        EXPECT_EQ (inWindow (*component), bounds) << inWindow (*component).toString();

    // Every import control must be hidden in the window, either itself or through a section above
    // it.
    for (juce::Component* c :
         {(juce::Component*) &editor->importSection.importGroup, (juce::Component*) &editor->importSection.importButton,
          (juce::Component*) &editor->importSection.clearButton,
          (juce::Component*) &editor->importSection.dawSyncButton, (juce::Component*) &editor->importSection.playButton,
          (juce::Component*) &editor->importSection.positionSlider,
          (juce::Component*) &editor->importSection.modeLabel})
        EXPECT_FALSE (visibleInWindow (*c));

    // A second click shows the panel again.
    editor->visualiserControls.importPanelToggle.triggerClick();
    testhelpers::pumpMessages (20);
    EXPECT_EQ (editor->visualiserControls.importPanelToggle.getButtonText(),
               juce::String::fromUTF8 ("\xe2\x96\xb2 Hide Import Panel"));
    EXPECT_TRUE (visibleInWindow (editor->importSection.importGroup));
}

TEST_F (EditorFixture, ViewModesShowOneViewOverTheWholeArea)
{
    struct Case
    {
        int id;
        juce::Component* shown;
    };
    // Each mode from 2 to 4 shows one view over the stacked views' whole area: three 206 px views
    // with two 4 px gaps, 626 px from y = 52.
    for (const auto c : {Case{2, &editor->oscilloscope}, Case{3, &editor->spectrum}, Case{4, &editor->waterfall}})
    {
        editor->visualiserControls.viewModeBox.setSelectedId (c.id, juce::sendNotificationSync);
        EXPECT_EQ (c.shown->getBounds(), Bounds (280, 52, 620, 626));
        for (juce::Component* view : {(juce::Component*) &editor->oscilloscope, (juce::Component*) &editor->spectrum,
                                      (juce::Component*) &editor->waterfall})
            EXPECT_EQ (view->isVisible(), view == c.shown) << "id " << c.id;
    }

    // There are four choices; item index 2 belongs to ID 3, the spectrum-only mode.
    EXPECT_EQ (editor->visualiserControls.viewModeBox.getNumItems(), 4);
    EXPECT_EQ (editor->visualiserControls.viewModeBox.getItemText (2), "Only FFT (Spectrum)");
    // ID 1 shows all three views again at their stacked size.
    editor->visualiserControls.viewModeBox.setSelectedId (1, juce::sendNotificationSync);
    EXPECT_TRUE (editor->oscilloscope.isVisible() && editor->spectrum.isVisible() && editor->waterfall.isVisible());
    EXPECT_EQ (editor->oscilloscope.getBounds(), Bounds (280, 52, 620, 206));
}

// At the minimum size the playlist narrows and the import section goes above the
// controls, so every control keeps its full width and the views keep some height.
TEST_F (EditorFixture, MinimumSizeKeepsEveryControlWhole)
{
    editor->setSize (650, 500);
    // At 650 x 500 the playlist narrows to 200 px, and the import group moves above the visualiser
    // controls.
    EXPECT_EQ (inWindow (editor->playlistPanel).getWidth(), 200);
    EXPECT_EQ (inWindow (editor->importSection.importGroup), Bounds (230, 310, 405, 105));
    EXPECT_LT (inWindow (editor->importSection.importGroup).getBottom(),
               inWindow (editor->visualiserControls.importPanelToggle).getY());

    // The import buttons keep the same widths as at the default size.
    for (const auto& [button, width] :
         {std::pair{&editor->importSection.importButton, 110}, std::pair{&editor->importSection.clearButton, 85},
          std::pair{&editor->importSection.dawSyncButton, 120}})
        EXPECT_EQ (button->getWidth(), width) << button->getButtonText();
    EXPECT_EQ (editor->importSection.modeLabel.getWidth(), 385) << "the status line keeps a row of its own";

    for (juce::Component* c : {(juce::Component*) &editor->oscilloscope, (juce::Component*) &editor->spectrum,
                               (juce::Component*) &editor->waterfall})
        EXPECT_GE (c->getHeight(), 60);
    // At this size no child of the editor may have a negative width or height.
    for (juce::Component* c : editor->getChildren())
        EXPECT_TRUE (c->getWidth() >= 0 && c->getHeight() >= 0) << c->getBounds().toString();
}

//==============================================================================
TEST_F (EditorFixture, TickDrainsAtMost8192PairsAndAddsOneRowPerTickWithAFrame)
{
    // 20000 pairs queued at once.
    pushToQueue (20000);
    std::vector<int> taken;
    for (int tick = 0; tick < 3; ++tick)
    {
        // The drop in ready pairs across one tick is what that tick took.
        const int before = processor.getAnalysisQueue().getNumReady();
        editor->timerCallback();
        taken.push_back (before - processor.getAnalysisQueue().getNumReady());
    }
    // At most 8192 pairs are taken per tick; the third tick takes the rest, 20000 - 16384 = 3616.
    EXPECT_EQ (taken, (std::vector<int>{8192, 8192, 3616}));

    // 8192 pairs: sixteen frames, but a single new waterfall row.
    Editor fresh (processor);
    // The colour at x = 600 in a history row; opaque black marks a row with nothing in it.
    auto rowColour = [&] (int row) { return fresh.waterfall.historyColourAt (600, row).getARGB(); };
    pushToQueue (8192);
    fresh.timerCallback();
    EXPECT_NE (rowColour (0), 0xff000000u) << "a row was added";
    EXPECT_EQ (rowColour (1), 0xff000000u) << "only one row";
}

TEST_F (EditorFixture, NothingIsRepaintedWithoutAudioOrOnceSilenceHasSettled)
{
    // The processor's rate is set, which the unprepared-processor test shows the views take up on
    // the next tick.
    processor.setRateAndBufferSizeDetails (48000.0, 512);
    juce::Component* views[] = {&editor->oscilloscope, &editor->spectrum, &editor->waterfall};
    // Each recorder collects its view's repaint requests; repainted() takes them and clears them,
    // so every call reports only what was asked since the one before.
    testhelpers::RepaintRecorder* recorders[3];
    for (int v = 0; v < 3; ++v)
        recorders[v] = &testhelpers::RepaintRecorder::attach (*views[v]);
    const auto repainted = [&]
    {
        std::vector<bool> asked;
        for (auto* r : recorders)
            asked.push_back (!r->takeDirtyArea().isEmpty());
        return asked;
    };

    // Sound, then the host stops: no audio arrives, nothing is repainted.
    pushToQueue (768);
    editor->timerCallback();
    EXPECT_EQ (repainted(), (std::vector<bool>{true, true, true}));
    // Five ticks with nothing queued.
    for (int tick = 0; tick < 5; ++tick)
        editor->timerCallback();
    EXPECT_EQ (repainted(), (std::vector<bool>{false, false, false})) << "host stopped";

    // Live silence: the views repaint while the picture changes, then stop.
    const std::vector<float> silence (768, 0.0f);
    // 400 ticks of zeros, about 6.1 s of audio, give the pictures time to settle.
    for (int tick = 0; tick < 400; ++tick)
    {
        processor.getAnalysisQueue().push (silence.data(), silence.data(), 768);
        editor->timerCallback();
    }
    // Discards the requests gathered while the pictures settled.
    repainted();
    processor.getAnalysisQueue().push (silence.data(), silence.data(), 768);
    editor->timerCallback();
    EXPECT_EQ (repainted(), (std::vector<bool>{false, false, false})) << "silence has settled";

    // Sound again wakes every view.
    pushToQueue (768);
    editor->timerCallback();
    EXPECT_EQ (repainted(), (std::vector<bool>{true, true, true}));
}

// A steady tone whose cycle fits a whole number of samples (1 kHz at 48 kHz) triggers
// on the same samples every tick, give or take the last bits of their rounding: the
// scope has nothing new to show. A tone that drifts against the samples keeps it moving.
TEST_F (EditorFixture, ASteadyToneStandsStillInTheScope)
{
    processor.setRateAndBufferSizeDetails (48000.0, 512);
    const struct
    {
        const char* name;
        double hz;
        bool scopeMoves;
    } cases[] = {{"1 kHz", 1000.0, false}, {"997 Hz", 997.0, true}};

    for (const auto& c : cases)
    {
        Editor fresh (processor);
        auto& recorder = testhelpers::RepaintRecorder::attach (fresh.oscilloscope);
        std::vector<float> l (768), r (768);
        // The sample count runs on from tick to tick, so the sine keeps its phase across blocks.
        juce::int64 n = 0;
        const auto tick = [&] (float gain)
        {
            for (size_t i = 0; i < l.size(); ++i, ++n)
            {
                // At 1 kHz a cycle is exactly 48 samples and a block of 768 holds 16 of them, so
                // every block starts at the same phase. 997 Hz does not divide 48000 into whole
                // samples, so each block starts a little further along.
                l[i] = gain * (float) std::sin (juce::MathConstants<double>::twoPi * c.hz * (double) n / 48000.0);
                // The right channel is the left scaled by 0.7.
                r[i] = 0.7f * l[i];
            }
            processor.getAnalysisQueue().push (l.data(), r.data(), 768);
            fresh.timerCallback();
        };

        // 300 ticks bring the scope to a steady picture; the requests they made are then
        // discarded.
        for (int i = 0; i < 300; ++i)
            tick (0.5f);
        recorder.takeDirtyArea();
        tick (0.5f);
        EXPECT_EQ (!recorder.takeDirtyArea().isEmpty(), c.scopeMoves) << c.name;

        // A change of level is drawn once it reaches the display (which starts on the
        // ring's oldest crossing, half a ring back).
        recorder.takeDirtyArea();
        bool redrawn = false;
        // Up to three ticks are allowed for the halved level to reach the display.
        for (int i = 0; i < 3; ++i)
        {
            tick (0.25f);
            redrawn = redrawn || !recorder.takeDirtyArea().isEmpty();
        }
        EXPECT_TRUE (redrawn) << c.name;
    }
}

TEST_F (EditorFixture, UnpreparedProcessorLeavesTheViewRatesAlone)
{
    // Until the processor has a rate, the views keep the 44100 Hz they start with, even after a
    // tick.
    EXPECT_EQ (editor->spectrum.sampleRate, 44100.0);
    editor->timerCallback();
    EXPECT_EQ (editor->spectrum.sampleRate, 44100.0);
    EXPECT_EQ (editor->waterfall.sampleRate, 44100.0);

    // Once a rate is set, the next tick passes 96 kHz on to both views.
    processor.setRateAndBufferSizeDetails (96000.0, 512);
    editor->timerCallback();
    EXPECT_EQ (editor->spectrum.sampleRate, 96000.0);
    EXPECT_EQ (editor->waterfall.sampleRate, 96000.0);
}

//==============================================================================
TEST_F (EditorFixture, RangeControlsReachBothViews)
{
    testhelpers::pumpMessages (30); // the level slider's start values arrive asynchronously
    EXPECT_EQ (editor->spectrum.minDb, -100.0f);
    EXPECT_EQ (editor->waterfall.maxDb, 0.0f);

    // Frequencies of 1000 Hz and above show in thousands with one decimal (1500 gives 1.5k); below
    // 1000 they show as whole hertz (950).
    editor->visualiserControls.scopeRangeSlider.setMinAndMaxValues (1500.0, 20000.0, juce::sendNotificationSync);
    EXPECT_EQ (editor->visualiserControls.scopeRangeLabel.getText(), "Scope: 1.5k - 20.0k Hz");
    EXPECT_EQ (editor->spectrum.minFreq, 1500.0f);
    EXPECT_EQ (editor->waterfall.minFreq, 1500.0f);
    editor->visualiserControls.scopeRangeSlider.setMinAndMaxValues (950.0, 22050.0, juce::sendNotificationSync);
    EXPECT_EQ (editor->visualiserControls.scopeRangeLabel.getText(), "Scope: 950 - 22.0k Hz");

    // An old waterfall row keeps its colour when the level range changes.
    std::vector<float> loud (1025, -10.0f), quiet (1025, -180.0f), hz (1025), width (1025, 44100.0f / 2048.0f);
    for (size_t b = 0; b < hz.size(); ++b)
        hz[b] = (float) b * width[b];
    // The arrays are passed in the order Readout::Curve's fields take them.
    const Readout::Curve row{hz.data(), loud.data(), quiet.data(), width.data(), 1025};
    editor->waterfall.addRow (row);
    // The colour of the newest row at x = 100 before the level range changes.
    const auto before = editor->waterfall.historyColourAt (100, 0);
    editor->dbRangeSlider.setMinAndMaxValues (-60.0, -20.0, juce::sendNotificationSync);
    EXPECT_EQ (editor->spectrum.minDb, -60.0f);
    EXPECT_EQ (editor->waterfall.maxDb, -20.0f);
    EXPECT_TRUE (editor->dbRangeSlider.getTooltip().contains ("-60 to -20 dB")) << editor->dbRangeSlider.getTooltip();
    // A row already added keeps its colour under the new range; only a row added afterwards is
    // coloured by it.
    EXPECT_EQ (editor->waterfall.historyColourAt (100, 0), before);
    editor->waterfall.addRow (row);
    EXPECT_NE (editor->waterfall.historyColourAt (100, 0), before);

    // Messages are pumped after the click before both views are checked for the log scale.
    editor->visualiserControls.logScaleButton.triggerClick();
    testhelpers::pumpMessages (20);
    EXPECT_TRUE (editor->spectrum.logScale);
    EXPECT_TRUE (editor->waterfall.logScale);
}

TEST_F (EditorFixture, PositionSliderSeeksOnlyWhileDragged)
{
    testhelpers::TempFolder temp;
    // A prepared processor and a 4 s file, with the import section brought up to date.
    processor.prepareToPlay (44100.0, 512);
    processor.getPlayback().loadFile (writeTone (temp.getFile ("a.wav"), 4.0));
    editor->importSection.update();

    // A value change without the mouse on the slider does not seek.
    editor->importSection.positionSlider.setValue (0.5, juce::sendNotificationSync);
    EXPECT_EQ (processor.getFilePlayer().getPositionSeconds(), 0.0);

    // false means the slider is not being dragged, so no seek happens.
    editor->importSection.seekFromPositionSlider (false);
    EXPECT_EQ (processor.getFilePlayer().getPositionSeconds(), 0.0);

    // Dragging does, but not while DAW sync drives the transport.
    editor->importSection.seekFromPositionSlider (true);
    EXPECT_NEAR (processor.getFilePlayer().getPositionSeconds(), 2.0, 0.01);

    // The audio thread carries the seek out; then the host owns the position.
    juce::AudioBuffer<float> block (2, 512);
    juce::MidiBuffer midi;
    processor.processBlock (block, midi);
    editor->importSection.positionSlider.setValue (0.25, juce::dontSendNotification);
    // With DAW sync on, a drag to 0.25 would mean 1.0 s, yet the position stays at 2.0 s.
    processor.getFilePlayer().setDawSync (true);
    editor->importSection.seekFromPositionSlider (true);
    EXPECT_NEAR (processor.getFilePlayer().getPositionSeconds(), 2.0, 0.01);
}

//==============================================================================
struct TransportCase
{
    // name labels failures; loaded and synced set up the case; the rest are the expected enabled
    // states, status text and text colours for each theme.
    const char* name;
    bool loaded, synced;
    bool playEnabled, clearEnabled;
    const char* text;
    juce::uint32 dark, light;
};

TEST_F (EditorFixture, TransportStatesInBothThemes)
{
    testhelpers::TempFolder temp;
    const auto file = writeTone (temp.getFile ("a.wav"), 1.0);

    const TransportCase cases[] = {
        {"live input", false, false, false, false, "Mode: Live Input (Hardware / DAW)", 0x80ffffff, 0x80000000},
        {"file", true, false, true, true, "File: a.wav", 0xffc13cff, 0xff8c20d6},
        {"synced file", true, true, false, true, "File: a.wav [DAW Synced]", 0xff00ff66, 0xff8c20d6},
    };

    for (const auto& c : cases)
    {
        for (const bool light : {false, true})
        {
            // The theme flag is set before update, so the status colour is chosen under it.
            Theme::isLightTheme = light;
            if (c.loaded)
                processor.getPlayback().loadFile (file);
            else
                editor->importSection.clearButton.triggerClick();
            processor.getFilePlayer().setDawSync (c.synced);
            editor->importSection.update();

            EXPECT_EQ (editor->importSection.playButton.isEnabled(), c.playEnabled) << c.name;
            EXPECT_EQ (editor->importSection.positionSlider.isEnabled(), c.playEnabled) << c.name;
            EXPECT_EQ (editor->importSection.clearButton.isEnabled(), c.clearEnabled) << c.name;
            EXPECT_EQ (editor->importSection.dawSyncButton.isEnabled(), c.clearEnabled) << c.name;
            EXPECT_TRUE (editor->importSection.importButton.isEnabled());
            EXPECT_EQ (editor->importSection.modeLabel.getText(), c.text) << c.name;
            EXPECT_EQ (editor->importSection.modeLabel.findColour (juce::Label::textColourId).getARGB(),
                       light ? c.light : c.dark)
                << c.name << (light ? " light" : " dark");
        }
        // Pumping between cases lets messages from the clears and loads be handled.
        testhelpers::pumpMessages (10);
    }
}

TEST_F (EditorFixture, ClearWhileSyncedAndPlayingReturnsToLiveInput)
{
    testhelpers::TempFolder temp;
    processor.prepareToPlay (44100.0, 512);
    processor.getPlayback().loadFile (writeTone (temp.getFile ("a.wav"), 2.0));
    editor->importSection.update();

    // DAW sync is turned on through its button; the player is then started directly.
    editor->importSection.dawSyncButton.triggerClick();
    testhelpers::pumpMessages (20);
    ASSERT_TRUE (processor.getFilePlayer().isDawSynced());
    EXPECT_EQ (editor->importSection.dawSyncButton.getButtonText(), "DAW Sync: ON");
    processor.getFilePlayer().play();

    // Clear while synced and playing returns the player and every control to live input: stopped,
    // unsynced, unloaded, slider at 0.
    editor->importSection.clearButton.triggerClick();
    testhelpers::pumpMessages (20);
    EXPECT_FALSE (processor.getFilePlayer().isPlaying());
    EXPECT_FALSE (processor.getFilePlayer().isDawSynced());
    EXPECT_FALSE (processor.getFilePlayer().isLoaded());
    EXPECT_FALSE (editor->importSection.dawSyncButton.getToggleState());
    EXPECT_EQ (editor->importSection.dawSyncButton.getButtonText(), "DAW Sync: OFF");
    EXPECT_EQ (editor->importSection.positionSlider.getValue(), 0.0);
    EXPECT_EQ (editor->importSection.modeLabel.getText(), "Mode: Live Input (Hardware / DAW)");
}

TEST_F (EditorFixture, AnUnreadableSelectionSaysWhyAndLeavesNothingLoaded)
{
    testhelpers::TempFolder temp;
    processor.prepareToPlay (44100.0, 512);
    const auto good = writeTone (temp.getFile ("good.wav"), 0.5);
    const auto bad = temp.getFile ("bad.wav");
    // The file starts like a WAV header but holds only text.
    bad.replaceWithText ("RIFF, then nothing a reader could use");
    // Both files are imported; the wait ends once the first has been loaded.
    processor.getImporter().import ({good.getFullPathName(), bad.getFullPathName()});
    ASSERT_TRUE (
        testhelpers::pumpMessagesUntil ([&] { return editor->importSection.modeLabel.getText() == "File: good.wav"; }));

    // Selecting the unreadable row replaces the status with the reason in the warning colour,
    // disables play and leaves nothing playing.
    processor.getPlayback().select (1, true);
    testhelpers::pumpMessages (20);
    EXPECT_EQ (editor->importSection.modeLabel.getText(), "Cannot read bad.wav: text, not audio");
    EXPECT_EQ (editor->importSection.modeLabel.findColour (juce::Label::textColourId),
               Theme::colour (Theme::Role::warning));
    EXPECT_FALSE (editor->importSection.playButton.isEnabled());
    EXPECT_FALSE (processor.getFilePlayer().isPlaying());

    // Going back to the good row brings back its file status.
    processor.getPlayback().select (0, false);
    testhelpers::pumpMessages (20);
    EXPECT_EQ (editor->importSection.modeLabel.getText(), "File: good.wav");
}

TEST_F (EditorFixture, PlayButtonAndTickShowThePlayingState)
{
    testhelpers::TempFolder temp;
    processor.prepareToPlay (44100.0, 512);
    processor.getPlayback().loadFile (writeTone (temp.getFile ("a.wav"), 2.0));
    editor->importSection.update();

    editor->importSection.playButton.triggerClick();
    testhelpers::pumpMessages (20);
    EXPECT_TRUE (processor.getFilePlayer().isPlaying());
    // One tick after a seek to 1.0 s of a 2 s file, the slider shows 0.5 and the button says
    // Pause.
    processor.getFilePlayer().seek (1.0);
    editor->timerCallback();
    EXPECT_EQ (editor->importSection.playButton.getButtonText(), "Pause");
    EXPECT_NEAR (editor->importSection.positionSlider.getValue(), 0.5, 0.01);
}

TEST_F (EditorFixture, DropFilter)
{
    testhelpers::TempFolder temp;
    const auto folder = temp.getFile ("folder");
    folder.createDirectory();
    const auto path = [&] (const char* name) { return temp.getFile (name).getFullPathName(); };

    // The extension is matched whatever its case, and a folder is accepted.
    EXPECT_TRUE (editor->isInterestedInFileDrag ({path ("x.WAV")}));
    EXPECT_TRUE (editor->isInterestedInFileDrag ({folder.getFullPathName()}));
    EXPECT_FALSE (editor->isInterestedInFileDrag ({path ("notes.txt")}));
    EXPECT_FALSE (editor->isInterestedInFileDrag ({}));
    // A drag is accepted if any one of its paths is of interest; an empty one is refused.
    EXPECT_TRUE (editor->isInterestedInFileDrag ({path ("notes.txt"), path ("y.flac")}));

    // Every dropped path reaches the playlist, which keeps the audio files.
    writeTone (temp.getFile ("y.flac"), 0.2);
    temp.getFile ("notes.txt").replaceWithText ("hi");
    // Every path is passed to the importer, which keeps only the audio file.
    editor->filesDropped ({path ("notes.txt"), path ("y.flac")}, 0, 0);
    ASSERT_TRUE (processor.getImporter().waitUntilIdle (5000));
    ASSERT_EQ (processor.getPlaylist().size(), 1);
    EXPECT_EQ (processor.getPlaylist().getItem (0)->file.getFileName(), "y.flac");
}

//==============================================================================
TEST (EditorLifetime, PostedCallbacksNeverReachADestroyedEditor)
{
    Processor processor;
    testhelpers::TempFolder temp;
    writeTone (temp.getFile ("a.wav"), 0.2);

    auto editor = std::make_unique<Editor> (processor);
    processor.getPlaylist().add ({temp.getFile ("a.wav")}); // announced after the editor is gone
    editor.reset();
    testhelpers::pumpMessages (50); // would touch freed memory (ASan) if it reached it

    // A new editor receives what is announced after it exists.
    Editor second (processor);
    writeTone (temp.getFile ("b.wav"), 0.2);
    processor.getImporter().import ({temp.getFile ("b.wav").getFullPathName()});
    // The second editor sees the import through the selection of the new row.
    ASSERT_TRUE (testhelpers::pumpMessagesUntil ([&] { return second.playlistPanel.listBox.getSelectedRow() == 0; }));
}

TEST_F (EditorFixture, ThemeButtonFlipsTheThemeAndTheWindowComesBackWithIt)
{
    const auto sun = juce::String::fromUTF8 ("\xe2\x98\x80"), lightSun = juce::String::fromUTF8 ("\xe2\x98\xbc");
    // The dark theme shows the first of the two symbols; after the click the light one shows and
    // the title takes the light colour.
    EXPECT_EQ (editor->titleBar.themeButton.getButtonText(), sun);

    editor->titleBar.themeButton.triggerClick();
    testhelpers::pumpMessages (20);
    EXPECT_TRUE (Theme::isLightTheme);
    EXPECT_EQ (editor->titleBar.themeButton.getButtonText(), lightSun);
    EXPECT_EQ (editor->titleBar.titleLabel.findColour (juce::Label::textColourId).getARGB(), 0xff8c20d6u);

    // The choice is the instance's: a window opened again comes back light.
    EXPECT_TRUE (processor.getViewSettings().lightTheme);
    Editor second (processor);
    EXPECT_EQ (second.titleBar.themeButton.getButtonText(), lightSun);
    EXPECT_EQ (second.titleBar.titleLabel.findColour (juce::Label::textColourId).getARGB(), 0xff8c20d6u);

    // Clicking again on the first editor returns to dark.
    editor->titleBar.themeButton.triggerClick();
    testhelpers::pumpMessages (20);
    EXPECT_FALSE (Theme::isLightTheme);
    EXPECT_EQ (editor->titleBar.themeButton.getButtonText(), sun);
}

//==============================================================================
TEST (AppIcon, CornersStayTransparentAndTheDiscIsDrawn)
{
    const auto icon = TitleBar::createAppIconImage();
    ASSERT_EQ (icon.getWidth(), 128);
    // All four corners of the 128 px icon stay fully transparent.
    for (const auto [x, y] : {std::pair{0, 0}, std::pair{127, 0}, std::pair{0, 127}, std::pair{127, 127}})
        EXPECT_EQ (icon.getPixelAt (x, y).getAlpha(), 0);
    // A pixel at (20, 64), inside the disc, has the disc's colour.
    EXPECT_EQ (icon.getPixelAt (20, 64).getARGB(), 0xff121214u);
}

//==============================================================================
// The window's choices live in the processor: a window opened again, or a state the
// host restores while it is open, shows them.
TEST_F (EditorFixture, SettingsOutliveTheWindowAndFollowARestoredState)
{
    // Each of the window's choices is changed through its control, then messages are pumped.
    editor->visualiserControls.viewModeBox.setSelectedId (3, juce::sendNotificationSync);
    editor->dbRangeSlider.setMinAndMaxValues (-60.0, -12.0, juce::sendNotificationSync);
    editor->visualiserControls.scopeRangeSlider.setMinAndMaxValues (100.0, 10000.0, juce::sendNotificationSync);
    editor->visualiserControls.logScaleButton.triggerClick();
    editor->visualiserControls.importPanelToggle.triggerClick();
    editor->setSize (1100, 900);
    testhelpers::pumpMessages (20);

    const auto stored = processor.getViewSettings();
    // The stored mode is the box's ID minus one: ID 3 is stored as 2.
    EXPECT_EQ (stored.viewMode, 2);
    EXPECT_EQ (stored.minDb, -60.0f);
    EXPECT_EQ (stored.maxFreq, 10000.0f);
    EXPECT_TRUE (stored.logScale);
    EXPECT_FALSE (stored.importPanelShown);
    EXPECT_EQ (stored.windowWidth, 1100);

    // A window opened again takes every choice from the stored settings and changes none of them.
    editor.reset();
    editor = std::make_unique<Editor> (processor);
    EXPECT_EQ (editor->getWidth(), 1100);
    EXPECT_EQ (editor->visualiserControls.viewModeBox.getSelectedId(), 3);
    EXPECT_FALSE (editor->oscilloscope.isVisible());
    EXPECT_TRUE (editor->spectrum.isVisible());
    EXPECT_EQ (editor->dbRangeSlider.getMinValue(), -60.0);
    EXPECT_TRUE (editor->visualiserControls.logScaleButton.getToggleState());
    EXPECT_FALSE (visibleInWindow (editor->importSection.importGroup));
    EXPECT_EQ (processor.getViewSettings(), stored) << "opening the window changes nothing";

    // A state restored while the window is open shows at the next tick.
    Processor other;
    ViewSettings restored;
    restored.viewMode = 1;
    restored.windowWidth = 700;
    restored.windowHeight = 600;
    restored.spectrum = {SpectrumEngine::multiResolution, SpectrumEngine::Averaging::infinite, 1.0f, 1.0f / 6.0f, 3.0f};
    other.setViewSettings (restored);
    juce::MemoryBlock state;
    other.getStateInformation (state);
    processor.setStateInformation (state.getData(), (int) state.getSize());
    editor->timerCallback();
    EXPECT_EQ (editor->getWidth(), 700);
    EXPECT_EQ (editor->visualiserControls.viewModeBox.getSelectedId(), 2);
    EXPECT_TRUE (editor->oscilloscope.isVisible());
    EXPECT_FALSE (editor->spectrum.isVisible());
    EXPECT_TRUE (visibleInWindow (editor->importSection.importGroup));
    EXPECT_EQ (editor->spectrum.getEngine().getSettings(), restored.spectrum);
    // The restored spectrum settings stay in the processor after the window stores its own
    // settings.
    EXPECT_EQ (processor.getViewSettings().spectrum, restored.spectrum) << "kept when the window stores its settings";
}

TEST_F (EditorFixture, TheTitleAndTheIconShowTheProjectsVersion)
{
    EXPECT_EQ (editor->titleBar.titleLabel.getText(), juce::String ("Pelka Dravish v") + PELKA_PROJECT_VERSION);
    EXPECT_EQ (TitleBar::iconVersionText(), juce::String ("v") + PELKA_PROJECT_VERSION + " (Release)");
}

//==============================================================================
// Readability, collected from the component tree: every text fits its room at the
// default and the minimum size, and the views' captions and axis labels stand out from their
// background by at least 4.5:1 in both themes.
namespace
{
double luminance (juce::Colour c)
{
    // Linearises one sRGB channel: values up to 0.03928 are divided by 12.92; above that, ((v +
    // 0.055) / 1.055) is raised to 2.4. The channels are then weighted 0.2126, 0.7152 and 0.0722.
    const auto channel = [] (float v) { return v <= 0.03928f ? v / 12.92 : std::pow ((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel (c.getFloatRed()) + 0.7152 * channel (c.getFloatGreen()) +
           0.0722 * channel (c.getFloatBlue());
}

double contrast (juce::Colour a, juce::Colour b)
{
    const double la = luminance (a), lb = luminance (b);
    // The lighter luminance plus 0.05 over the darker plus 0.05, from 1 (same colour) to 21 (white
    // on black, 1.05 / 0.05).
    return (std::max (la, lb) + 0.05) / (std::min (la, lb) + 0.05);
}

/** A text the window shows, the font it is drawn with and the width it has. */
struct ShownText
{
    juce::String text, where;
    juce::Font font;
    // The width in pixels the text may take.
    int room = 0;
};

/** Every visible text in the tree, with the room its look-and-feel gives it. */
void collectTexts (juce::Component& root, std::vector<ShownText>& out)
{
    // Only visible children are visited, so a hidden section's texts are all skipped.
    for (auto* child : root.getChildren())
    {
        if (!child->isVisible())
            continue;

        // Every choice is measured against the width of the box's inner label less its border;
        // continue keeps the box's own children from being visited again.
        if (auto* box = dynamic_cast<juce::ComboBox*> (child))
        {
            // Every choice, as the box's own label shows it once chosen.
            for (auto* label : box->getChildren())
                if (auto* shown = dynamic_cast<juce::Label*> (label))
                    for (int i = 0; i < box->getNumItems(); ++i)
                        out.push_back ({box->getItemText (i), "choice", box->getLookAndFeel().getComboBoxFont (*box),
                                        shown->getBorderSize().subtractedFrom (shown->getLocalBounds()).getWidth()});
            continue;
        }
        if (auto* label = dynamic_cast<juce::Label*> (child))
        {
            const auto room = label->getBorderSize().subtractedFrom (label->getLocalBounds());
            out.push_back ({label->getText(), "label", label->getFont(), room.getWidth()});
        }
        else if (auto* button = dynamic_cast<juce::TextButton*> (child))
        {
            // Title-bar buttons draw a symbol at 16 px across their whole width.
            if (dynamic_cast<TitleBarButtonLookAndFeel*> (&button->getLookAndFeel()) != nullptr)
            {
                // Symbols centred over the whole button.
                out.push_back ({button->getButtonText(), "symbol button",
                                EmbeddedFonts::fontFor (button->getButtonText(), 16.0f, juce::Font::plain),
                                button->getWidth()});
            }
            else
            {
                // The indents LookAndFeel_V2::drawButtonText leaves either side.
                const auto font = button->getLookAndFeel().getTextButtonFont (*button, button->getHeight());
                // For example, a 110 x 25 button with a 15 px font gives corner 12, min(9, 2 + 6)
                // = 8, so the room is 110 - 16 = 94 px.
                const int corner = std::min (button->getHeight(), button->getWidth()) / 2;
                const int indent = std::min (juce::roundToInt (font.getHeight() * 0.6f), 2 + corner / 2);
                out.push_back ({button->getButtonText(), "button", font, button->getWidth() - 2 * indent});
            }
        }
        else if (auto* toggle = dynamic_cast<juce::ToggleButton*> (child))
        {
            // LookAndFeel_V4::drawToggleButton: the tick, then the text.
            const float fontSize = std::min (15.0f, (float) toggle->getHeight() * 0.75f);
            out.push_back ({toggle->getButtonText(), "toggle", juce::Font (fontSize),
                            toggle->getWidth() - juce::roundToInt (fontSize * 1.1f) - 12});
        }
        else if (auto* group = dynamic_cast<juce::GroupComponent*> (child))
        {
            // LookAndFeel_V2::drawGroupComponentOutline: 15 px text between the corners.
            out.push_back ({group->getText(), "group", juce::Font (15.0f, juce::Font::bold), group->getWidth() - 18});
        }

        // The recursion reaches controls nested at any depth.
        collectTexts (*child, out);
    }
}
} // namespace

// At the default and the minimum size, with the import panel shown and hidden and the
// longest status a file gives, no text needs more width than its control gives it.
TEST_F (EditorFixture, EveryTextFitsAtTheDefaultAndTheMinimumSize)
{
    testhelpers::TempFolder temp;
    // A long file name, plus DAW sync, gives the longest file status, with its sync suffix.
    processor.getPlayback().loadFile (writeTone (temp.getFile ("Mix_v2 (final master).wav"), 0.2));
    processor.getFilePlayer().setDawSync (true);
    editor->importSection.update();
    // The longest time a file of hours shows, paused.
    editor->importSection.timeLabel.setText (ImportSection::timeText (3723.45, 7199.0, true),
                                             juce::dontSendNotification);

    const std::pair<int, int> sizes[] = {{950, 800}, {ViewSettings::minWidth, ViewSettings::minHeight}};
    for (const auto& [width, height] : sizes)
        for (const bool panelShown : {true, false})
        {
            editor->setSize (width, height);
            editor->visualiserControls.setImportPanelShown (panelShown);
            // resized is called explicitly after both the size and the panel change, before the
            // texts are collected.
            editor->resized();

            std::vector<ShownText> texts;
            collectTexts (*editor, texts);
            // A lower bound on the count, so a tree walk that found nothing cannot pass.
            ASSERT_GE (texts.size(), 10u);
            for (const auto& t : texts)
            {
                if (t.text.isEmpty())
                    continue;
                EXPECT_LE (t.font.getStringWidthFloat (t.text), (float) t.room)
                    << "\"" << t.text << "\" (" << t.where << ") in " << t.room << " px at " << width << " x " << height
                    << (panelShown ? ", import panel shown" : "");
            }
        }
}

TEST (Readability, ViewCaptionsAndAxisLabelsStandOutInBothThemes)
{
    for (const bool light : {false, true})
    {
        // colourFor takes the theme as an argument, so the global flag is left untouched.
        const auto background = Theme::colourFor (Theme::Role::background, light);
        EXPECT_GE (contrast (Theme::colourFor (Theme::Role::caption, light), background), 4.5) << "light " << light;
        EXPECT_GE (contrast (Theme::colourFor (Theme::Role::foreground, light), background), 4.5) << "light " << light;
        EXPECT_GE (contrast (Theme::colourFor (Theme::Role::warning, light), background), 4.5) << "light " << light;
    }
}

// Every text button's label against its face, laid over the window's background, in
// both themes and in both of its states; and the view-mode box's text against its face.
TEST_F (EditorFixture, EveryButtonsTextStandsOutInBothThemes)
{
    for (const bool light : {false, true})
    {
        // Each click flips the theme: the first pass goes from dark to light, the second back
        // again. The theme checked is therefore read from the settings and not taken from the loop
        // variable.
        editor->titleBar.themeButton.triggerClick();
        testhelpers::pumpMessages (5);
        ASSERT_EQ (processor.getViewSettings().lightTheme, light == false);
        const bool isLight = processor.getViewSettings().lightTheme;
        const auto window = Theme::colourFor (Theme::Role::background, isLight);

        std::vector<juce::TextButton*> buttons;
        // Only text buttons with a lowercase letter are collected, which leaves out symbol-only
        // buttons.
        std::function<void (juce::Component&)> collect = [&] (juce::Component& root)
        {
            for (auto* child : root.getChildren())
            {
                if (auto* b = dynamic_cast<juce::TextButton*> (child);
                    b != nullptr && b->getButtonText().containsAnyOf ("abcdefghijklmnopqrstuvwxyz"))
                    buttons.push_back (b);
                collect (*child);
            }
        };
        collect (*editor);
        ASSERT_GE (buttons.size(), 7u);

        const auto& box = editor->visualiserControls.viewModeBox;
        // The box's face is laid over the window background before the text is compared with it.
        EXPECT_GE (contrast (box.findColour (juce::ComboBox::textColourId),
                             window.overlaidWith (box.findColour (juce::ComboBox::backgroundColourId))),
                   4.5)
            << "view mode box" << (isLight ? ", light theme" : ", dark theme");

        for (auto* b : buttons)
            for (const bool on : {false, true})
            {
                // The on colours are checked only for buttons that toggle.
                if (on && !b->getClickingTogglesState())
                    continue;
                const auto face =
                    b->findColour (on ? juce::TextButton::buttonOnColourId : juce::TextButton::buttonColourId);
                const auto text =
                    b->findColour (on ? juce::TextButton::textColourOnId : juce::TextButton::textColourOffId);
                // The text laid over the face over the window, compared with the face over the
                // window.
                EXPECT_GE (contrast (window.overlaidWith (face).overlaidWith (text), window.overlaidWith (face)), 4.5)
                    << "\"" << b->getButtonText() << "\"" << (on ? " on" : " off")
                    << (isLight ? ", light theme" : ", dark theme");
            }
    }
}

// Two windows of two plug-in instances keep their own themes, however their paints interleave.
TEST (Readability, TwoWindowsKeepTheirOwnThemes)
{
    Processor darkOne, lightOne;
    ViewSettings light;
    light.lightTheme = true;
    // Only the second processor stores the light theme; both editors then exist at once.
    lightOne.setViewSettings (light);
    Editor dark (darkOne), bright (lightOne);

    // Two rounds, so each snapshot is taken just after the other window has painted.
    for (int round = 0; round < 2; ++round)
    {
        const auto a = bright.spectrum.createComponentSnapshot (bright.spectrum.getLocalBounds());
        const auto b = dark.spectrum.createComponentSnapshot (dark.spectrum.getLocalBounds());
        EXPECT_EQ (a.getPixelAt (300, 100).getARGB(), Theme::colourFor (Theme::Role::background, true).getARGB());
        EXPECT_EQ (b.getPixelAt (300, 100).getARGB(), Theme::colourFor (Theme::Role::background, false).getARGB());
    }
    // The global flag is reset for the tests that follow.
    Theme::isLightTheme = false;
}

// Freeze holds every view on its picture while audio flows on, bit for bit, through
// the processor; released, the views move again.
TEST_F (EditorFixture, FreezeHoldsThePicturesWhileTheAudioPassesOn)
{
    processor.prepareToPlay (48000.0, 512);
    juce::MidiBuffer midi;
    juce::Random rng (5);
    // Four blocks of noise at the given level, each checked unchanged after processBlock, then one
    // tick.
    const auto feed = [&] (float level)
    {
        for (int b = 0; b < 4; ++b)
        {
            juce::AudioBuffer<float> block (2, 512), copy (2, 512);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 512; ++i)
                    block.setSample (ch, i, level * (rng.nextFloat() * 2.0f - 1.0f));
            copy.makeCopyOf (block);
            processor.processBlock (block, midi);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 512; ++i)
                    ASSERT_EQ (block.getSample (ch, i), copy.getSample (ch, i));
        }
        editor->timerCallback();
    };
    const auto pictures = [&]
    {
        std::vector<juce::Image> shots;
        for (juce::Component* view : {(juce::Component*) &editor->oscilloscope, (juce::Component*) &editor->spectrum,
                                      (juce::Component*) &editor->waterfall})
            shots.push_back (view->createComponentSnapshot (view->getLocalBounds()));
        return shots;
    };
    const auto same = [] (const juce::Image& a, const juce::Image& b)
    {
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                    return false;
        return true;
    };

    // The pictures are taken at level 0.5 and then frozen.
    feed (0.5f);
    editor->titleBar.freezeButton.triggerClick();
    testhelpers::pumpMessages (20);
    ASSERT_TRUE (editor->titleBar.isFrozen());
    const auto held = pictures();

    // While frozen, a quiet feed and a loud one must leave every view's pixels exactly as they
    // were.
    feed (0.05f);
    feed (0.9f);
    const auto frozen = pictures();
    for (size_t v = 0; v < held.size(); ++v)
        EXPECT_TRUE (same (held[v], frozen[v])) << "view " << v;
    EXPECT_EQ (processor.getAnalysisQueue().getNumReady(), 0) << "the queue is drained all the same";

    editor->titleBar.freezeButton.triggerClick();
    testhelpers::pumpMessages (20);
    // After release, one quiet feed must change the scope's picture.
    feed (0.05f);
    EXPECT_FALSE (same (held[0], pictures()[0]));
}

// Once warmed, the refresh tick (drain, analysis, sonogram row) allocates nothing, in the
// costliest analysis as in the default.
TEST_F (EditorFixture, TheTickAllocatesNothingOnceWarmed)
{
    // The test is skipped when allocation counting is not available.
    if (!testhelpers::countingAvailable())
        GTEST_SKIP() << "allocation counting needs the plain build";

    // Checked with the default analysis and with multi-resolution analysis.
    for (const SpectrumEngine::Settings& analysis :
         {SpectrumEngine::Settings{},
          SpectrumEngine::Settings{SpectrumEngine::multiResolution, SpectrumEngine::Averaging::exponential, 1.0f,
                                   1.0f / 3.0f, 3.0f}})
    {
        editor->spectrum.setAnalysisSettings (analysis);
        std::vector<float> l (768), r (768);
        juce::Random rng (5);
        for (size_t i = 0; i < l.size(); ++i)
        {
            l[i] = rng.nextFloat() - 0.5f;
            r[i] = rng.nextFloat() - 0.5f;
        }
        // Four ticks warm up the buffers before eight more are counted.
        for (int i = 0; i < 4; ++i)
        {
            processor.getAnalysisQueue().push (l.data(), r.data(), 768);
            editor->timerCallback();
        }
        testhelpers::ScopedAllocationCounter counter;
        for (int i = 0; i < 8; ++i)
        {
            processor.getAnalysisQueue().push (l.data(), r.data(), 768);
            editor->timerCallback();
        }
        EXPECT_EQ (counter.get().allocations, 0) << analysis.transformSize;
    }
}

//==============================================================================
// The playlist and transport as a user drives them from the window.
namespace
{
struct PlaylistWindowFixture : public EditorFixture
{
    testhelpers::TempFolder temp;
    juce::Array<juce::File> files;

    // The base SetUp runs first, then the processor is prepared and three 2 s tones are written.
    void SetUp() override
    {
        EditorFixture::SetUp();
        processor.prepareToPlay (44100.0, 512);
        for (const char* name : {"a.wav", "b.wav", "c.wav"})
            files.add (writeTone (temp.getFile (name), 2.0));
    }
};
} // namespace

// "Import File..." takes several files and folders: the files are added (the first
// loaded), the folders walked, nothing doubled; the chooser's folder is remembered.
TEST_F (PlaylistWindowFixture, ImportAddsTheChosenFilesAndFolders)
{
    const auto folder = temp.getFile ("album");
    ASSERT_TRUE (folder.createDirectory());
    writeTone (folder.getChildFile ("track 1.wav"), 0.5);
    ASSERT_TRUE (folder.getChildFile ("notes.txt").replaceWithText ("not audio"));

    // Chosen as b.wav, a.wav, then the folder. The playlist keeps that order, adds the folder's
    // audio file and skips its text file.
    editor->importSection.importChosen ({files[1], files[0], folder});
    ASSERT_TRUE (processor.getImporter().waitUntilIdle (5000));
    testhelpers::pumpMessages (30);
    auto& playlist = processor.getPlaylist();
    ASSERT_EQ (playlist.size(), 3);
    EXPECT_EQ (playlist.getItem (0)->file, files[1]);
    EXPECT_EQ (playlist.getItem (2)->file.getFileName(), "track 1.wav");
    EXPECT_EQ (processor.getFilePlayer().getFile(), files[1]) << "the first chosen is loaded";
    EXPECT_EQ (playlist.getSelectedIndex(), 0);
    EXPECT_EQ (editor->playlistPanel.listBox.getSelectedRow(), 0);
    // The remembered import folder is the temporary folder, the parent of any file inside it.
    EXPECT_EQ (processor.getPlayback().getImportFolder(), temp.getFile ("x").getParentDirectory().getFullPathName());

    // a.wav is not added again and c.wav is added, making four rows; the first file chosen, a.wav,
    // is loaded even though it was already present.
    editor->importSection.importChosen ({files[0], files[2]});
    EXPECT_EQ (playlist.size(), 4) << "a.wav was there already";
    EXPECT_EQ (processor.getFilePlayer().getFile(), files[0]);

    // Saved with the project.
    juce::MemoryBlock state;
    processor.getStateInformation (state);
    Processor restored;
    restored.setStateInformation (state.getData(), (int) state.getSize());
    EXPECT_EQ (restored.getPlayback().getImportFolder(), processor.getPlayback().getImportFolder());
}

// Space and the arrows work wherever the focus is; no button keeps it; the play buttons
// show pause while a file plays; the time shows beside the position bar.
TEST_F (PlaylistWindowFixture, KeysWorkAnywhereAndThePlayControlsShowTheState)
{
    processor.getPlayback().addAndLoad (files);
    editor->timerCallback();
    auto& player = processor.getFilePlayer();
    // Paused, the elapsed time shows a tenth of a second; once playing it shows only whole
    // seconds.
    EXPECT_EQ (editor->importSection.timeLabel.getText(), "0:00.0 / 0:02");

    // Recursively checks that no button takes keyboard focus, either on its own or by a click.
    std::function<void (juce::Component&)> noButtonTakesFocus = [&] (juce::Component& parent)
    {
        for (auto* child : parent.getChildren())
        {
            if (auto* b = dynamic_cast<juce::Button*> (child))
                EXPECT_FALSE (b->getWantsKeyboardFocus() || b->getMouseClickGrabsKeyboardFocus()) << b->getButtonText();
            noButtonTakesFocus (*child);
        }
    };
    noButtonTakesFocus (*editor);

    EXPECT_TRUE (editor->keyPressed (juce::KeyPress (juce::KeyPress::spaceKey)));
    EXPECT_TRUE (player.isPlaying());
    editor->timerCallback();
    EXPECT_EQ (editor->playlistPanel.playPauseButton.getButtonText(), PlaylistPanel::pauseSymbol);
    EXPECT_EQ (editor->importSection.playButton.getButtonText(), "Pause");
    EXPECT_EQ (editor->importSection.timeLabel.getText(), "0:00 / 0:02");

    EXPECT_TRUE (editor->keyPressed (juce::KeyPress (juce::KeyPress::rightKey)));
    // The right key steps forward, but stops at the end of the 2 s file.
    EXPECT_DOUBLE_EQ (player.getPositionSeconds(), 2.0) << "5 s on, within the file";
    player.seek (1.0);
    EXPECT_TRUE (editor->keyPressed (juce::KeyPress (juce::KeyPress::leftKey)));
    // From 1.0 s, the left key stops at the start.
    EXPECT_DOUBLE_EQ (player.getPositionSeconds(), 0.0);

    // The down key loads the next row's file and keeps it playing.
    EXPECT_TRUE (editor->keyPressed (juce::KeyPress (juce::KeyPress::downKey)));
    EXPECT_EQ (player.getFile(), files[1]);
    EXPECT_TRUE (player.isPlaying()) << "playing goes on in the next row";

    EXPECT_TRUE (editor->keyPressed (juce::KeyPress (juce::KeyPress::spaceKey)));
    editor->timerCallback();
    EXPECT_FALSE (player.isPlaying());
    EXPECT_EQ (editor->playlistPanel.playPauseButton.getButtonText(), PlaylistPanel::playSymbol);
}

// Delete removes the rows selected with shift and ctrl, Ctrl+Z brings them back; "Clear
// File" clears the selection too and the play button then plays the first row.
TEST_F (PlaylistWindowFixture, RowsAreRemovedAndRestoredFromTheKeyboard)
{
    processor.getPlayback().addAndLoad (files);
    testhelpers::pumpMessages (20); // the list learns of its rows
    auto& list = editor->playlistPanel.listBox;
    // A plain selection loads row 1; the ctrl-style selection then adds row 2.
    list.selectRow (1);
    list.selectRow (2, false, false); // ctrl-click
    ASSERT_EQ (list.getNumSelectedRows(), 2);
    EXPECT_EQ (processor.getFilePlayer().getFile(), files[1]) << "the plain click loaded its row";

    // Delete on the list removes both rows, and the loaded b.wav goes with its row.
    list.keyPressed (juce::KeyPress (juce::KeyPress::deleteKey));
    auto& playlist = processor.getPlaylist();
    ASSERT_EQ (playlist.size(), 1);
    EXPECT_FALSE (processor.getFilePlayer().isLoaded()) << "its row went";

    // Command+Z puts both rows back in their places.
    EXPECT_TRUE (editor->keyPressed (juce::KeyPress ('z', juce::ModifierKeys::commandModifier, 0)));
    ASSERT_EQ (playlist.size(), 3);
    EXPECT_EQ (playlist.getItem (2)->file, files[2]);

    processor.getPlayback().select (2, false);
    // Clear also clears the selection, so play starts from the first row.
    editor->importSection.clearButton.triggerClick();
    testhelpers::pumpMessages (20);
    EXPECT_EQ (playlist.getSelectedIndex(), -1);
    EXPECT_EQ (list.getNumSelectedRows(), 0);
    editor->playlistPanel.playPauseButton.triggerClick();
    testhelpers::pumpMessages (20);
    EXPECT_EQ (processor.getFilePlayer().getFile(), files[0]);
    EXPECT_TRUE (processor.getFilePlayer().isPlaying());
}

// A drop while a file plays adds rows and leaves it playing.
TEST_F (PlaylistWindowFixture, ADropWhilePlayingDoesNotStopIt)
{
    processor.getPlayback().addAndLoad ({files[0]});
    processor.getFilePlayer().play();
    // Dropping two files while a.wav plays adds them without changing what plays.
    editor->filesDropped ({files[1].getFullPathName(), files[2].getFullPathName()}, 10, 10);
    ASSERT_TRUE (processor.getImporter().waitUntilIdle (5000));
    testhelpers::pumpMessages (30);
    EXPECT_EQ (processor.getPlaylist().size(), 3);
    EXPECT_EQ (processor.getFilePlayer().getFile(), files[0]);
    EXPECT_TRUE (processor.getFilePlayer().isPlaying());
}

// The stand-alone app has no host transport: DAW sync says so and cannot be turned on,
// and a state saved with it on does not turn it on there.
TEST (PlaylistWindowStandalone, DawSyncIsUnavailableWithoutAHost)
{
    // Processors created in this scope are standalone; the type is reset afterwards so later tests
    // do not inherit it.
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Standalone);
    {
        Processor processor;
        PluginState::Contents c;
        c.dawSync = true;
        // A saved state with DAW sync on does not turn it on in the standalone app.
        const auto state = PluginState::write (c);
        processor.setStateInformation (state.getData(), (int) state.getSize());
        EXPECT_FALSE (processor.getFilePlayer().isDawSynced());

        Editor editor (processor);
        testhelpers::TempFolder temp;
        processor.getPlayback().addAndLoad ({writeTone (temp.getFile ("a.wav"), 0.5)});
        EXPECT_FALSE (editor.importSection.dawSyncButton.isEnabled());
        EXPECT_EQ (editor.importSection.dawSyncButton.getButtonText(), "DAW Sync: n/a");
        EXPECT_TRUE (editor.importSection.dawSyncButton.getTooltip().contains ("no host transport"));
    }
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
}

TEST (ImportSectionTime, ElapsedAndTotalAsMinutesAndSeconds)
{
    const struct
    {
        double elapsed, total;
        bool paused;
        const char* shown;
    } cases[] = {
        {0.0, 240.0, false, "0:00 / 4:00"},          {65.96, 240.0, true, "1:05.9 / 4:00"},
        {59.99, 60.0, false, "0:59 / 1:00"},         {3723.45, 7199.0, true, "1:02:03.4 / 1:59:59"},
        {-1.0, std::nan (""), false, "0:00 / 0:00"},
    };
    for (const auto& c : cases)
        EXPECT_EQ (ImportSection::timeText (c.elapsed, c.total, c.paused), c.shown) << c.shown;
}

// A size saved on a larger screen is fitted into the one the window opens on.
TEST (EditorWindowSize, ASavedSizeIsFittedIntoTheScreen)
{
    const struct
    {
        juce::Point<int> saved;
        juce::Rectangle<int> screen;
        juce::Point<int> fitted;
    } cases[] = {
        {{1600, 1200}, {0, 0, 1920, 1050}, {1600, 1002}}, // a 1080-line screen with a panel
        {{950, 800}, {0, 0, 1920, 1050}, {950, 800}},
        {{1600, 1200}, {0, 0, 1280, 720}, {1264, 672}},
        {{1600, 1200}, {0, 0, 600, 400}, {ViewSettings::minWidth, ViewSettings::minHeight}}, // never below the minimum
    };
    for (const auto& c : cases)
        EXPECT_EQ (Editor::fittedSize (c.saved, c.screen), c.fitted) << c.screen.toString();
}

// Full screen fills the screen, past the largest size a project keeps, and comes back to
// the size it left; the project keeps that size, not the screen's.
TEST_F (EditorFixture, FullScreenFillsTheScreenAndComesBack)
{
    // The window's parent is this 1920 x 1080 component, which full screen fills.
    juce::Component screen;
    screen.setSize (1920, 1080);
    juce::DocumentWindow window ("PelkaDravish", juce::Colours::black, juce::DocumentWindow::allButtons, false);
    window.setUsingNativeTitleBar (false);
    // The content is not owned, so the editor stays with the fixture; it is cleared from the
    // window before the test ends.
    window.setContentNonOwned (editor.get(), true);
    window.setResizable (true, false);
    screen.addAndMakeVisible (window);
    editor->setSize (1000, 700);

    editor->titleBar.fullscreenButton.triggerClick();
    testhelpers::pumpMessages (10);
    EXPECT_TRUE (window.isFullScreen());
    EXPECT_EQ (window.getBounds(), screen.getLocalBounds());
    EXPECT_EQ (editor->getWidth(),
               window.getContentComponentBorder().subtractedFrom (window.getLocalBounds()).getWidth());
    EXPECT_GT (editor->getWidth(), ViewSettings::maxWidth);
    // The stored width stays 1000 while the window is full screen.
    EXPECT_EQ (processor.getViewSettings().windowWidth, 1000);

    editor->titleBar.fullscreenButton.triggerClick();
    testhelpers::pumpMessages (10);
    EXPECT_FALSE (window.isFullScreen());
    EXPECT_EQ (editor->getWidth(), 1000);
    EXPECT_EQ (editor->getHeight(), 700);
    window.clearContentComponent();
}

// A row made the reference from its menu: marked, the A/B switch and the R key hear it,
// the choice comes back with the project.
TEST_F (PlaylistWindowFixture, ARowMadeTheReferenceIsHeardWithTheSwitchAndKept)
{
    processor.getPlayback().addAndLoad (files);
    testhelpers::pumpMessages (20);
    auto& panel = editor->playlistPanel;
    editor->timerCallback();
    // With no reference yet, the switch's tooltip says what it would do instead.
    EXPECT_TRUE (editor->importSection.referenceButton.getTooltip().contains ("makes the selected row the reference"))
        << "no reference yet: the switch would make one of the selected row";

    panel.menuFor (0);
    // Row 0 was loaded as the mix; made the reference, it leaves the mix player and loads into the
    // reference player.
    panel.menuItemChosen (PlaylistPanel::referenceItem, 0);
    auto& comparison = processor.getComparison();
    EXPECT_EQ (processor.getPlaylist().getReferenceIndex(), 0);
    EXPECT_TRUE (processor.getPlaylist().getItem (0)->reference);
    EXPECT_FALSE (processor.getFilePlayer().isLoaded()) << "the row played as the mix is the reference now";
    EXPECT_TRUE (processor.getReferencePlayer().isLoaded());
    editor->timerCallback();
    EXPECT_TRUE (editor->importSection.referenceButton.isEnabled());
    EXPECT_EQ (editor->importSection.referenceButton.getButtonText(), "A: Mix");

    // Its whole-file average comes under the live curves once computed.
    ASSERT_TRUE (testhelpers::pumpMessagesUntil (
        [&]
        {
            editor->timerCallback();
            return editor->spectrum.hasReference();
        },
        10000));

    editor->importSection.referenceButton.triggerClick();
    testhelpers::pumpMessages (10);
    EXPECT_TRUE (comparison.isReferenceHeard());
    editor->timerCallback();
    EXPECT_EQ (editor->importSection.referenceButton.getButtonText(), "B: Ref");
    EXPECT_TRUE (editor->importSection.modeLabel.getText().startsWith ("Reference: a.wav ("))
        << editor->importSection.modeLabel.getText();
    // The R key toggles back to the mix.
    EXPECT_TRUE (editor->keyPressed (juce::KeyPress ('r')));
    EXPECT_FALSE (comparison.isReferenceHeard());

    // Marked in the list: the badge's accent in the row's name line.
    juce::Image row (juce::Image::ARGB, 250, PlaylistPanel::rowHeight, true, juce::SoftwareImageType());
    {
        juce::Graphics g (row);
        panel.paintListBoxItem (0, g, 250, PlaylistPanel::rowHeight, false);
    }
    // The badge is checked at 10 px from the right edge, on the name line, in the accent colour.
    EXPECT_EQ (row.getPixelAt (250 - 8 - 2, 10), Theme::colour (Theme::Role::accent));

    // Choosing the match item here turns matching off.
    panel.menuItemChosen (PlaylistPanel::matchItem, 0);
    EXPECT_FALSE (comparison.isMatching());

    juce::MemoryBlock state;
    processor.getStateInformation (state);
    Processor restored;
    restored.setStateInformation (state.getData(), (int) state.getSize());
    // The restored processor reloads the reference after its importer finishes, so both are waited
    // for.
    ASSERT_TRUE (restored.getImporter().waitUntilIdle (5000));
    ASSERT_TRUE (testhelpers::pumpMessagesUntil ([&] { return restored.getReferencePlayer().isLoaded(); }));
    EXPECT_EQ (restored.getPlaylist().getReferenceIndex(), 0);
    EXPECT_FALSE (restored.getComparison().isMatching());

    // Its row removed: nothing to compare with, the mix is heard.
    comparison.toggle();
    processor.getPlayback().remove ({0});
    testhelpers::pumpMessages (20);
    EXPECT_FALSE (processor.getReferencePlayer().isLoaded());
    EXPECT_FALSE (comparison.isReferenceHeard());

    // With none, R makes the selected row the reference.
    processor.getPlayback().select (1, false);
    EXPECT_TRUE (editor->keyPressed (juce::KeyPress ('r')));
    EXPECT_EQ (processor.getPlaylist().getReferenceIndex(), 1);
    EXPECT_FALSE (processor.getFilePlayer().isLoaded());
    // After eight ticks the spectrum still has no reference average.
    for (int i = 0; i < 8; ++i)
        editor->timerCallback();
    EXPECT_FALSE (editor->spectrum.hasReference());
}

// "Export Report...": the rows written as CSV, or JSON for a .json name, against the
// meters' target.
TEST_F (PlaylistWindowFixture, TheReportIsWrittenAgainstTheMetersTarget)
{
    processor.getPlayback().addAndLoad (files);
    editor->meterPanel.setTargetIndex (2); // EBU R128 -23
    const auto csv = temp.getFile ("report.csv"), json = temp.getFile ("report.json");
    ASSERT_TRUE (editor->writeReport (csv));
    ASSERT_TRUE (editor->writeReport (json));
    // A header line plus one line per row: 4 lines for three files.
    const auto lines = juce::StringArray::fromLines (csv.loadFileAsString().trimEnd());
    EXPECT_EQ (lines.size(), 4);
    // The first data line names the meter panel's target.
    EXPECT_TRUE (lines[1].contains ("EBU R128 -23 LUFS")) << lines[1];
    const auto parsed = juce::JSON::parse (json);
    ASSERT_TRUE (parsed.isArray());
    EXPECT_EQ (parsed.size(), 3);
    EXPECT_EQ (parsed[2]["name"].toString(), "c.wav");
    // Writing into a folder that does not exist returns false.
    EXPECT_FALSE (editor->writeReport (temp.getFile ("no such folder/report.csv")));
}

// A picture of the views as shown, at the window's size and wider, in either theme; the
// views go back to their places; the PNG's header (read here by hand) has its size.
TEST_F (EditorFixture, APictureOfTheViewsAtTheWindowsSizeOrWider)
{
    // One tick on 8192 pairs, so the views have something to draw.
    pushToQueue (8192);
    editor->timerCallback();
    // The views' joint area; the rendered picture takes its size and is checked to leave their
    // bounds as they were.
    const auto views = editor->spectrum.getBounds()
                           .getUnion (editor->oscilloscope.getBounds())
                           .getUnion (editor->waterfall.getBounds());
    for (const bool light : {false, true})
    {
        Theme::setWindowTheme (*editor, light);
        editor->updateThemeColors();
        // Rendered at the views' own width, the picture has the views' own size.
        const auto same = editor->renderViews (views.getWidth());
        ASSERT_EQ (same.getWidth(), views.getWidth());
        ASSERT_EQ (same.getHeight(), views.getHeight());
        // At the window's size it is what the window shows there.
        const auto shown = editor->createComponentSnapshot (views, true, 1.0f);
        int differing = 0;
        // Every seventh pixel on both axes is compared with a snapshot of the window; fewer than
        // 20 of them may differ.
        for (int y = 0; y < same.getHeight(); y += 7)
            for (int x = 0; x < same.getWidth(); x += 7)
                differing += same.getPixelAt (x, y).getARGB() != shown.getPixelAt (x, y).getARGB() ? 1 : 0;
        EXPECT_LT (differing, 20) << "light " << light;
        EXPECT_EQ (same.getPixelAt (2, 2), shown.getPixelAt (2, 2)) << "the theme's background";

        // At twice the width the height doubles, within one pixel of rounding.
        const auto wide = editor->renderViews (2 * views.getWidth());
        EXPECT_EQ (wide.getWidth(), 2 * views.getWidth());
        EXPECT_NEAR (wide.getHeight(), 2 * views.getHeight(), 1);
        EXPECT_EQ (editor->spectrum.getBounds()
                       .getUnion (editor->oscilloscope.getBounds())
                       .getUnion (editor->waterfall.getBounds()),
                   views)
            << "the views are back in their places";
    }

    testhelpers::TempFolder temp;
    const auto file = temp.getFile ("views.png");
    ASSERT_TRUE (editor->savePicture (file, 1920));
    juce::MemoryBlock png;
    ASSERT_TRUE (file.loadFileAsData (png));
    const auto* b = static_cast<const juce::uint8*> (png.getData());
    ASSERT_GT (png.getSize(), 24u);
    // Every PNG file begins with this 8-byte signature.
    EXPECT_EQ (std::memcmp (b, "\x89PNG\r\n\x1a\n", 8), 0);
    // Reads a big-endian 32-bit number from the given byte offset.
    const auto be32 = [b] (int at) { return (b[at] << 24) | (b[at + 1] << 16) | (b[at + 2] << 8) | b[at + 3]; };
    // In a PNG, the header chunk's width sits at byte 16 and its height at byte 20, after the
    // signature and the chunk's length and type.
    EXPECT_EQ (be32 (16), 1920);
    // The height is the views' height scaled by 1920 over their width, rounded.
    EXPECT_EQ (be32 (20), juce::roundToInt (views.getHeight() * 1920.0 / views.getWidth()));
    // Saving into a folder that does not exist returns false.
    EXPECT_FALSE (editor->savePicture (temp.getFile ("no such folder/views.png"), 1920));
}
