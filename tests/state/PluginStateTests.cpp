// The saved state: a round trip of everything it holds, a table of damaged and absurd
// states, thousands of random and mutated ones, and the processor restoring a playlist.
#include "audio/PluginProcessor.h"
#include "state/PluginState.h"

#include "helpers/TestAudioFiles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <thread>

namespace
{
PluginState::Contents sample()
{
    PluginState::Contents c;
    // Every field below is given a value so the round trip can show that each one is written and
    // read back; playThrough false and loop true are the opposite of the defaults checked further
    // down.
    c.view.viewMode = 2;
    c.view.minDb = -72.0f;
    c.view.maxDb = -6.0f;
    c.view.minFreq = 40.0f;
    c.view.maxFreq = 16000.0f;
    c.view.logScale = true;
    c.view.lightTheme = true;
    c.view.importPanelShown = false;
    c.view.windowWidth = 1200;
    c.view.windowHeight = 900;
    c.view.peakHold = true;
    c.view.peakDecayDbPerSecond = 20.0f;
    c.view.spectrum = {
        SpectrumEngine::multiResolution, SpectrumEngine::Averaging::exponential, 3.0f, 1.0f / 3.0f, 4.5f, true};
    c.view.metersShown = true;
    c.view.meterTarget = 2;
    c.view.meterFollowsTransport = true;
    // The second path holds the XML-special characters &, < and >, and the third is non-ASCII
    // UTF-8, so both the escaping and the encoding of paths are exercised.
    c.paths = {"/music/a.wav", "/music/b & c <d>.flac", juce::String::fromUTF8 ("/m\xc3\xbasica/\xe2\x99\xab.mp3")};
    c.selected = 1;
    c.dawSync = true;
    c.playThrough = false;
    c.loop = true;
    c.reference = 2;
    c.matchReferenceLoudness = false;
    // The import folder carries quotes and an ampersand as well as non-ASCII text, because it is
    // stored as text inside the XML.
    c.importFolder = juce::String::fromUTF8 ("/m\xc3\xbasica/refs & \"bounces\"");
    return c;
}

// Puts the header text in front of hand-written XML, so each table case can reach the XML part of
// read with exactly the markup it wants.
juce::MemoryBlock stateText (const std::string& xml)
{
    const std::string text = "PelkaDravishState\n" + xml;
    return juce::MemoryBlock (text.data(), text.size());
}

/** Every value within what the controls allow. */
::testing::AssertionResult sane (const PluginState::Contents& c)
{
    const auto& v = c.view;
    if (!(0 <= v.viewMode && v.viewMode <= 3))
        return ::testing::AssertionFailure() << "view mode " << v.viewMode;
    if (!(ViewSettings::lowestDb <= v.minDb && v.minDb < v.maxDb && v.maxDb <= ViewSettings::highestDb))
        return ::testing::AssertionFailure() << "dB range " << v.minDb << " " << v.maxDb;
    if (!(ViewSettings::lowestFrequency <= v.minFreq && v.minFreq < v.maxFreq &&
          v.maxFreq <= ViewSettings::highestFrequency))
        return ::testing::AssertionFailure() << "frequency range " << v.minFreq << " " << v.maxFreq;
    if (!(ViewSettings::minWidth <= v.windowWidth && v.windowWidth <= ViewSettings::maxWidth &&
          ViewSettings::minHeight <= v.windowHeight && v.windowHeight <= ViewSettings::maxHeight))
        return ::testing::AssertionFailure() << "window " << v.windowWidth << " x " << v.windowHeight;
    if (c.paths.size() > PluginState::maxPaths || c.selected >= c.paths.size() || (c.selected < 0) != c.paths.isEmpty())
        return ::testing::AssertionFailure() << c.paths.size() << " paths, selected " << c.selected;
    // Each kept path must be absolute and no longer than maxPathLength, which matches what read is
    // expected to drop.
    for (const auto& p : c.paths)
        if (!juce::File::isAbsolutePath (p) || p.length() > PluginState::maxPathLength)
            return ::testing::AssertionFailure() << "path " << p;
    return ::testing::AssertionSuccess();
}
} // namespace

TEST (PluginState, EverythingComesBackAsItWasSaved)
{
    const auto saved = sample();
    // write returns a MemoryBlock, and read takes a pointer and an int size and returns an
    // optional that is empty when the data is not a state.
    const auto block = PluginState::write (saved);
    const auto read = PluginState::read (block.getData(), (int) block.getSize());
    ASSERT_TRUE (read.has_value());
    EXPECT_EQ (read->view, saved.view);
    EXPECT_EQ (read->paths, saved.paths);
    EXPECT_EQ (read->selected, 1);
    EXPECT_TRUE (read->dawSync);
    EXPECT_FALSE (read->playThrough);
    EXPECT_TRUE (read->loop);
    EXPECT_EQ (read->reference, 2);
    EXPECT_FALSE (read->matchReferenceLoudness);
    EXPECT_EQ (read->importFolder, saved.importFolder);

    // Contents built with {} show what a state with nothing set reads back as.
    const auto empty = PluginState::write ({});
    const auto defaults = PluginState::read (empty.getData(), (int) empty.getSize());
    ASSERT_TRUE (defaults.has_value());
    EXPECT_EQ (defaults->view, ViewSettings{});
    EXPECT_TRUE (defaults->paths.isEmpty());
    // With no paths the selection is -1, never 0.
    EXPECT_EQ (defaults->selected, -1);
    EXPECT_TRUE (defaults->playThrough) << "on by default";
    EXPECT_FALSE (defaults->loop);

    // A folder that is not an absolute path is not kept.
    for (const char* folder : {"relative/folder", "../up", ""})
    {
        auto odd = sample();
        odd.importFolder = folder;
        const auto b = PluginState::write (odd);
        // The optional is dereferenced without a check, so this also relies on a state with a bad
        // folder still being readable.
        EXPECT_EQ (PluginState::read (b.getData(), (int) b.getSize())->importFolder, "") << folder;
    }
}

TEST (PluginState, DamagedOrAbsurdStatesGiveTheDefaultsOrTheSoundPart)
{
    const auto good = PluginState::write (sample());
    // 4096 bytes from a fixed seed, so the "random" case is the same on every run.
    juce::MemoryBlock random (4096);
    std::mt19937 rng (3);
    for (size_t i = 0; i < random.getSize(); ++i)
        random[i] = (char) (rng() & 0xff);
    // Built as std::string: juce::String copies itself on every append.
    std::string deep;
    // Three hundred thousand characters of ever deeper opening tags, with none of them closed.
    for (int i = 0; i < 100000; ++i)
        deep += "<a>";
    // A well-formed state with a million items and selected 5, to show that the list is capped at
    // maxPaths and the selection, which lies inside the cap, is kept.
    std::string manyPaths ("<PelkaDravish version=\"1\"><Playlist selected=\"5\">");
    for (int i = 0; i < 1000000; ++i)
        manyPaths += "<Item path=\"/a/" + std::to_string (i) + ".wav\"/>";
    manyPaths += "</Playlist></PelkaDravish>";

    struct Case
    {
        const char* name;
        juce::MemoryBlock blob;
        bool readable;                                            // a state at all
        // This is only called when read succeeds, so the unreadable cases leave it empty.
        std::function<void (const PluginState::Contents&)> check; // what must have survived
    };
    const Case cases[] = {
        {"empty", {}, false, {}},
        {"truncated to the magic", juce::MemoryBlock (good.getData(), 10), false, {}},
        {"truncated mid-way", juce::MemoryBlock (good.getData(), good.getSize() / 2), false, {}},
        {"random bytes", random, false, {}},
        {"another plug-in's XML", stateText ("<Other version=\"1\"/>"), false, {}},
        {"nested a hundred thousand deep", stateText (deep), false, {}},
        {"version 0", stateText ("<PelkaDravish version=\"0\"/>"), false, {}},
        {"entities to expand",
         stateText ("<!DOCTYPE PelkaDravish [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;\">]>"
                    "<PelkaDravish version=\"1\"><Playlist><Item path=\"/&b;.wav\"/></Playlist></PelkaDravish>"),
         false,
         {}},
        {"cut inside an element (read past the end by JUCE's own parser)",
         stateText ("<PelkaDravish version=\"1\"><Playlist><Item path=\"/a.wav\"/><It"),
         false,
         {}},
        {"inverted, NaN and huge values",
         stateText ("<PelkaDravish version=\"1\"><View viewMode=\"99\" minDb=\"0\" maxDb=\"-60\" minFreq=\"nan\" "
                    "maxFreq=\"inf\" width=\"1000000000\" height=\"-5\" logScale=\"1\"/></PelkaDravish>"),
         true,
         [] (const PluginState::Contents& c)
         {
             // Every value here is out of range or inverted (minDb 0 above maxDb -60, NaN and
             // infinite frequencies, a billion-pixel width). Each one falls back on its own, while
             // logScale, which is valid, is kept.
             EXPECT_EQ (c.view.viewMode, 0);
             EXPECT_EQ (c.view.minDb, ViewSettings{}.minDb);
             EXPECT_EQ (c.view.minFreq, ViewSettings{}.minFreq);
             EXPECT_EQ (c.view.windowWidth, 950);
             EXPECT_TRUE (c.view.logScale) << "the sound part stays";
         }},
        {"the spectrum's settings out of range",
         stateText ("<PelkaDravish version=\"1\"><View resolution=\"3000000\" averaging=\"9\" averageSeconds=\"nan\" "
                    "smoothing=\"-1\" tilt=\"1e30\" logScale=\"1\"/></PelkaDravish>"),
         true,
         [] (const PluginState::Contents& c)
         {
             // A resolution of 3000000 is clamped to the largest transform, and the unknown
             // averaging 9 turns averaging off. The NaN average time goes back to its default,
             // negative smoothing becomes 0, and the 1e30 tilt is clamped to the maximum.
             EXPECT_EQ (c.view.spectrum.transformSize, SpectrumEngine::largestTransform);
             EXPECT_EQ (c.view.spectrum.averaging, SpectrumEngine::Averaging::off);
             EXPECT_EQ (c.view.spectrum.averageSeconds, SpectrumEngine::Settings{}.averageSeconds);
             EXPECT_EQ (c.view.spectrum.smoothingOctaves, 0.0f);
             EXPECT_EQ (c.view.spectrum.tiltDbPerOctave, SpectrumEngine::maxTiltDbPerOctave);
         }},
        {"a state saved before the spectrum had settings",
         stateText ("<PelkaDravish version=\"1\"><View viewMode=\"2\" peakHold=\"1\"/></PelkaDravish>"), true,
         [] (const PluginState::Contents& c)
         {
             // When no spectrum attributes are present, the spectrum takes all its default
             // settings, and the attributes that are there are still read.
             EXPECT_EQ (c.view.spectrum, SpectrumEngine::Settings{});
             EXPECT_EQ (c.view.viewMode, 2);
         }},
        {"paths that cannot be playlist files",
         stateText ("<PelkaDravish version=\"1\"><Playlist selected=\"4\"><Item path=\"relative/a.wav\"/>"
                    "<Item path=\"/dev/zero\"/><Item path=\"/tmp\"/><Item/><Item path=\"/ok/x.flac\"/></Playlist>"
                    "</PelkaDravish>"),
         true,
         [] (const PluginState::Contents& c)
         {
             // Of five items only the fifth survives: a relative path, /dev/zero, /tmp and an item
             // with no path are all dropped. selected 4 pointed at the fifth item, so it follows
             // that item to index 0.
             EXPECT_EQ (c.paths, juce::StringArray ({"/ok/x.flac"}));
             EXPECT_EQ (c.selected, 0);
         }},
        {"a million paths", stateText (manyPaths), true,
         [] (const PluginState::Contents& c)
         {
             EXPECT_EQ (c.paths.size(), PluginState::maxPaths);
             EXPECT_EQ (c.selected, 5);
         }},
        {"a newer version with more in it",
         stateText ("<PelkaDravish version=\"7\" future=\"yes\"><Wormhole/><View viewMode=\"3\" colourMap=\"x\"/>"
                    "<Playlist><Item path=\"/a.wav\" rating=\"5\"/></Playlist></PelkaDravish>"),
         true,
         [] (const PluginState::Contents& c)
         {
             // A higher version with unknown elements and attributes is still read: what is known
             // is taken and the rest ignored.
             EXPECT_EQ (c.view.viewMode, 3);
             EXPECT_EQ (c.paths, juce::StringArray ({"/a.wav"}));
         }},
    };

    for (const auto& c : cases)
    {
        const auto read = PluginState::read (c.blob.getData(), (int) c.blob.getSize());
        EXPECT_EQ (read.has_value(), c.readable) << c.name;
        if (read)
        {
            // Any case that reads at all must also pass the range checks, whatever its own check
            // then looks at.
            EXPECT_TRUE (sane (*read)) << c.name;
            // Names the case in the messages of failures raised inside check.
            SCOPED_TRACE (c.name);
            c.check (*read);
        }
    }
}

// Run under AddressSanitizer too: random blobs, and valid states with random bytes
// flipped, inserted and cut.
TEST (PluginState, TenThousandRandomAndMutatedStatesReadSafely)
{
    const auto good = PluginState::write (sample());
    std::mt19937 rng (17);
    int readable = 0;

    // A quarter of the blobs are random bytes of length 0 to 599; the rest are the good state with
    // one to eight edits.
    for (int n = 0; n < 10000; ++n)
    {
        juce::MemoryBlock blob;
        if (n % 4 == 0)
        {
            blob.setSize (rng() % 600);
            for (size_t i = 0; i < blob.getSize(); ++i)
                blob[i] = (char) (rng() & 0xff);
        }
        else
        {
            blob = good;
            const int edits = 1 + (int) (rng() % 8);
            // The size check stops the edits once removals have emptied the blob, since the next
            // position is taken modulo its size.
            for (int e = 0; e < edits && blob.getSize() > 0; ++e)
            {
                const size_t at = rng() % blob.getSize();
                switch (rng() % 3)
                {
                case 0:
                    blob[at] = (char) (rng() & 0xff);
                    break;
                case 1:
                    // Inserts the first 1 to 8 characters of a fragment made of XML-significant
                    // characters, so the damage hits the markup and not just the text.
                    blob.insert ("<\"/>&=x9", 1 + rng() % 8, at);
                    break;
                default:
                    // Cuts 1 to 16 bytes starting at the chosen position.
                    blob.removeSection (at, 1 + rng() % 16);
                    break;
                }
            }
        }

        const auto read = PluginState::read (blob.getData(), (int) blob.getSize());
        if (read)
        {
            ++readable;
            // ASSERT stops at the first state out of range instead of reporting the same fault
            // thousands of times.
            ASSERT_TRUE (sane (*read)) << "blob " << n;
        }
    }
    // Without this the sanity check could pass trivially, by every mutated blob being rejected.
    EXPECT_GT (readable, 100) << "the mutations should leave some states readable";
}

//==============================================================================
TEST (PluginStateInProcessor, APlaylistAndSettingsComeBackInANewInstance)
{
    testhelpers::TempFolder temp;
    const auto tone =
        testhelpers::makeBuffer (2, 4800, [] (int, int i) { return testhelpers::sine (440.0, 48000.0, i, 0.5f); });
    const auto a = temp.getFile ("a.wav"), b = temp.getFile ("b.flac"), gone = temp.getFile ("gone.wav");
    ASSERT_TRUE (testhelpers::writeAudioFile (a, tone, 48000.0));
    ASSERT_TRUE (testhelpers::writeAudioFile (b, tone, 48000.0));
    ASSERT_TRUE (testhelpers::writeAudioFile (gone, tone, 48000.0));

    juce::MemoryBlock saved;
    {
        PelkaDravishAudioProcessor first;
        // Imports in the order a, gone, b, then waits up to five seconds for the importer and lets
        // queued messages run before the playlist is used.
        first.getImporter().import ({a.getFullPathName(), gone.getFullPathName(), b.getFullPathName()});
        ASSERT_TRUE (first.getImporter().waitUntilIdle (5000));
        testhelpers::pumpMessages (50);
        // Index 2 is b, so the restored player should open b.flac.
        first.getPlayback().select (2, false);
        first.getFilePlayer().setDawSync (true);
        first.setViewSettings (sample().view);
        // The state is taken while the processor is alive, and the block leaves the scope that
        // destroys this instance.
        first.getStateInformation (saved);
    }
    // The middle file is deleted between save and restore, so the restore has to deal with a path
    // that no longer exists.
    ASSERT_TRUE (gone.deleteFile());

    PelkaDravishAudioProcessor second;
    second.prepareToPlay (48000.0, 512);
    second.setStateInformation (saved.getData(), (int) saved.getSize());
    EXPECT_EQ (second.getViewSettings(), sample().view);
    EXPECT_TRUE (second.getFilePlayer().isDawSynced());

    auto& playlist = second.getPlaylist();
    // Waits up to ten seconds for all three items to be listed and analysed, the missing one
    // included.
    ASSERT_TRUE (testhelpers::pumpMessagesUntil (
        [&]
        {
            const auto items = playlist.getItems();
            return items.size() == 3 &&
                   std::all_of (items.begin(), items.end(), [] (const auto& i) { return i.analysed; });
        },
        10000));
    const auto items = playlist.getItems();
    EXPECT_EQ (items[0].file, a);
    // The deleted file keeps its place in the list instead of being dropped.
    EXPECT_EQ (items[1].file, gone);
    EXPECT_EQ (items[2].file, b);
    EXPECT_TRUE (items[1].measurement.missing) << "a file gone since stays, as missing";
    EXPECT_FALSE (items[0].measurement.missing);
    EXPECT_EQ (playlist.getSelectedIndex(), 2);
    EXPECT_EQ (second.getFilePlayer().getFileName(), "b.flac");

    // Its own state again is the same state.
    juce::MemoryBlock again;
    second.getStateInformation (again);
    // A processor restored from a state must save exactly the bytes it was given.
    EXPECT_EQ (again, saved);
}

TEST (PluginStateInProcessor, AnUnusableStateRestoresTheDefaults)
{
    PelkaDravishAudioProcessor p;
    p.setViewSettings (sample().view);
    p.getFilePlayer().setDawSync (true);

    const char junk[] = "not a state";
    // The first call passes text that is not a state, and the second passes null with size zero;
    // both are expected to put everything back to its defaults.
    p.setStateInformation (junk, (int) sizeof (junk));
    p.setStateInformation (nullptr, 0);
    EXPECT_EQ (p.getViewSettings(), ViewSettings{});
    EXPECT_FALSE (p.getFilePlayer().isDawSynced());
    // The playlist is checked only after messages have run, leaving time for clearing it to take
    // effect.
    testhelpers::pumpMessages (50);
    EXPECT_EQ (p.getPlaylist().size(), 0);
}

// Hosts ask for the state at any moment, some right after a restore: it is never poorer
// than what was restored, from the moment setStateInformation returns, on whichever
// thread the host restores.
TEST (PluginStateInProcessor, AStateSavedRightAfterARestoreKeepsEverything)
{
    testhelpers::TempFolder temp;
    const auto tone =
        testhelpers::makeBuffer (2, 4800, [] (int, int i) { return testhelpers::sine (440.0, 48000.0, i, 0.5f); });
    juce::StringArray paths;
    for (int i = 0; i < 300; ++i)
    {
        // Names are padded to three digits (f000 to f299), so the names sort in the same order as
        // the numbers. Only the first three files are written.
        const auto f = temp.getFile ("f" + juce::String (i).paddedLeft ('0', 3) + ".wav");
        if (i < 3)
            ASSERT_TRUE (testhelpers::writeAudioFile (f, tone, 48000.0));
        paths.add (f.getFullPathName()); // the rest are missing: they stay, as missing
    }

    PluginState::Contents contents;
    contents.paths = paths;
    // Index 2 is f002, one of the three files that exist.
    contents.selected = 2;
    contents.dawSync = true;
    contents.view = sample().view;
    const auto saved = PluginState::write (contents);

    // ASSERT inside this lambda only leaves the lambda, and the EXPECT lines carry the moment
    // being checked.
    const auto expectRestored = [&] (const juce::MemoryBlock& state, const char* when)
    {
        const auto c = PluginState::read (state.getData(), (int) state.getSize());
        ASSERT_TRUE (c.has_value()) << when;
        EXPECT_EQ (c->paths, paths) << when;
        EXPECT_EQ (c->selected, 2) << when;
        EXPECT_TRUE (c->dawSync) << when;
        EXPECT_EQ (c->view, sample().view) << when;
    };

    for (const bool fromAnotherThread : {false, true})
    {
        PelkaDravishAudioProcessor p;
        p.prepareToPlay (48000.0, 512);
        if (fromAnotherThread)
            std::thread ([&] { p.setStateInformation (saved.getData(), (int) saved.getSize()); }).join();
        else
            p.setStateInformation (saved.getData(), (int) saved.getSize());

        // Straight after, and at points while the import thread lists the files.
        juce::MemoryBlock state;
        // The state is taken before the import has listed anything, and must already equal what
        // was restored.
        p.getStateInformation (state);
        expectRestored (state, "straight after the restore");
        for (int k = 0; k < 5; ++k)
        {
            // Only a few messages are run at a time, so the state is sampled at points part-way
            // through the listing.
            testhelpers::pumpMessages (2);
            p.getStateInformation (state);
            expectRestored (state, "while listing");
        }

        ASSERT_TRUE (testhelpers::pumpMessagesUntil (
            [&] { return p.getPlaylist().size() == 300 && p.getPlaylist().getSelectedIndex() == 2; }, 10000));
        p.getStateInformation (state);
        // Once all 300 items are listed and the selection is back on 2, the saved state matches
        // the restored one exactly.
        EXPECT_EQ (state, saved) << "byte for byte once listed";

        // From then on the state follows the playlist.
        p.getPlaylist().clear();
        p.getStateInformation (state);
        EXPECT_EQ (PluginState::read (state.getData(), (int) state.getSize())->paths.size(), 0);
    }
}
