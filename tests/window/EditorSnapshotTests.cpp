// A snapshot of the whole window in both themes, with analysed files in the
// playlist and music-like audio in the views, written for a person to look at.
#include "look/Theme.h"
#include "window/PluginEditor.h"

#include "helpers/Rendering.h"
#include "helpers/TestAudioFiles.h"

#include <gtest/gtest.h>

TEST (EditorSnapshot, BothThemesWithAPlaylistAndLiveLookingAudio)
{
    testhelpers::TempFolder temp;
    PelkaDravishAudioProcessor processor;
    processor.setRateAndBufferSizeDetails (48000.0, 512);
    // The rate and buffer size are set before prepareToPlay, at 48 kHz with 512-sample blocks.
    processor.prepareToPlay (48000.0, 512);

    juce::StringArray paths;
    const struct
    {
        const char* name;
        int channels;
        double freq;
    } files[] = {{"Opening Theme.wav", 2, 220.0}, {"Bass Line (mono).flac", 1, 55.0}, {"Hi-Hats.aiff", 2, 6000.0}};
    for (const auto& f : files)
    {
        const auto file = temp.getFile (f.name);
        // Each file holds three seconds at 48 kHz in 16 bits. Channel c plays the file's tone
        // times c + 1, so the stereo files carry the octave on the right.
        ASSERT_TRUE (testhelpers::writeAudioFile (
            file,
            testhelpers::makeBuffer (f.channels, 3 * 48000,
                                     [&] (int c, int i)
                                     { return testhelpers::sine (f.freq * (c + 1), 48000.0, i, 0.5f); }),
            48000.0, 16));
        paths.add (file.getFullPathName());
    }

    for (const bool light : {false, true})
    {
        // Each pass starts from dark. The light pass reaches its theme by clicking the title bar's
        // button, as a user would.
        Theme::isLightTheme = false;
        PelkaDravishAudioProcessorEditor editor (processor);
        if (light)
            editor.titleBar.themeButton.triggerClick();

        // The playlist belongs to the processor, so it is imported only once, in the dark pass,
        // and the light pass's editor shows the same items. The test waits up to 10 s for the
        // importer, then pumps messages until every item is marked analysed.
        if (!light)
        {
            processor.getImporter().import (paths);
            ASSERT_TRUE (processor.getImporter().waitUntilIdle (10000));
            ASSERT_TRUE (testhelpers::pumpMessagesUntil (
                [&]
                {
                    for (const auto& item : processor.getPlaylist().getItems())
                        if (!item.analysed)
                            return false;
                    return true;
                },
                10000));
        }
        // Lets pending messages reach the new editor before the views are fed.
        testhelpers::pumpMessages (50);

        // Music-like audio through the queue, as the host would deliver it.
        for (int tick = 0; tick < 120; ++tick)
        {
            std::vector<float> l (768), r (768);
            for (int i = 0; i < 768; ++i)
            {
                // Time comes from the running sample count, so the blocks join without phase
                // jumps. The loop feeds 120 blocks of 768 samples, which is 1.92 s.
                const double t = (tick * 768 + i) / 48000.0;
                l[(size_t) i] = (float) (0.5 * std::sin (2 * M_PI * 220 * t) + 0.2 * std::sin (2 * M_PI * 1320 * t));
                r[(size_t) i] =
                    (float) (0.35 * std::sin (2 * M_PI * 330 * t + 0.5) + 0.1 * std::sin (2 * M_PI * 5000 * t));
            }
            processor.getAnalysisQueue().push (l.data(), r.data(), 768);
            // Calling the timer directly makes the editor take each block the moment it is queued.
            editor.timerCallback();
        }

        // At scale 1.0 the pixel coordinates checked below are the window's own.
        const auto snapshot = editor.createComponentSnapshot (editor.getLocalBounds(), true, 1.0f);
        const auto out = juce::File (PELKA_SNAPSHOT_DIR).getChildFile (light ? "editor-light.png" : "editor-dark.png");
        out.getParentDirectory().createDirectory();
        // juce::FileOutputStream appends to an existing file, so the old snapshot is removed
        // first.
        out.deleteFile();
        {
            juce::FileOutputStream stream (out);
            ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (snapshot, stream));
        }

        const auto background = juce::Colour (light ? 0xfff0f0f3 : 0xff121214);
        EXPECT_EQ (snapshot.getPixelAt (450, 25).getARGB(), background.getARGB()) << "window background";

        // The separator at x = 272 is the background under black or white at alpha 0x14, and the
        // column to its left is plain background.
        const auto separator = snapshot.getPixelAt (272, 400);
        const auto expectedSeparator = background.overlaidWith (
            (light ? juce::Colours::black : juce::Colours::white).withAlpha ((juce::uint8) 0x14));
        EXPECT_TRUE (testhelpers::near (separator, expectedSeparator, 2)) << separator.toDisplayString (true);
        EXPECT_EQ (snapshot.getPixelAt (271, 400).getARGB(), background.getARGB());

        // The icon square at (15, 6): the disc is drawn there, and it is the same in both themes.
        EXPECT_TRUE (testhelpers::near (snapshot.getPixelAt (20, 18), juce::Colour (0xff121214), 12))
            << snapshot.getPixelAt (20, 18).toDisplayString (true);
        EXPECT_FALSE (testhelpers::near (snapshot.getPixelAt (27, 14), background, 20)) << "arrow head drawn";
    }

    // The global theme flag is restored so later tests start dark.
    Theme::isLightTheme = false;
}
