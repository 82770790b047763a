// Importing files and folders into the playlist, selection and loading.
#include "PlaylistMetadataAnalyzer.h"

#include "helpers/TestAudioFiles.h"

#include <gtest/gtest.h>

using Processor = PelkaDravishAudioProcessor;

namespace
{
// 4410 frames at 44100 Hz is 0.1 s of 440 Hz at amplitude 0.5; Mp3FilesPlay expects this length
// within ±0.06 s.
juce::AudioBuffer<float> shortTone()
{
    return testhelpers::makeBuffer (2, 4410, [] (int, int i) { return testhelpers::sine (440.0, 44100.0, i, 0.5f); });
}

// Counts the posted callbacks. The analyser is removed first: it posts one change
// per measured item, which would blur what the import itself posts.
struct CallbackCounter
{
    explicit CallbackCounter (Processor& p)
    {
        p.metadataAnalyzer.reset();
        testhelpers::pumpMessages (20); // let earlier posts run uncounted
        // The callbacks are hooked only after the pump, so only posts made after the counter is
        // built are counted.
        p.onPlaylistChanged = [this] { ++changed; };
        p.onPlaylistSelectionChanged = [this] { ++selected; };
    }
    int changed = 0, selected = 0;
};

juce::StringArray pathsOf (std::initializer_list<juce::File> files)
{
    juce::StringArray paths;
    for (const auto& f : files)
        paths.add (f.getFullPathName());
    return paths;
}

juce::StringArray namesOf (const juce::Array<Processor::PlaylistItem>& items)
{
    juce::StringArray names;
    for (const auto& item : items)
        names.add (item.file.getFileName());
    return names;
}
} // namespace

// The folder holds a.wav, b.MP3 and notes.txt, while c.flac sits outside it, so a folder drop
// never brings the FLAC in.
class Playlist : public ::testing::Test
{
protected:
    testhelpers::TempFolder temp;
    // Members are initialised in declaration order: folder needs temp, and the files need folder.
    juce::File folder = temp.getFile ("drop");
    juce::File wav = folder.getChildFile ("a.wav");
    juce::File mp3 = folder.getChildFile ("b.MP3");
    juce::File text = folder.getChildFile ("notes.txt");
    juce::File flac = temp.getFile ("c.flac");

    void SetUp() override
    {
        ASSERT_TRUE (folder.createDirectory());
        ASSERT_TRUE (testhelpers::writeAudioFile (wav, shortTone(), 44100.0));
        ASSERT_TRUE (testhelpers::writeMp3File (mp3, shortTone(), 44100.0)) << "needs Debian's lame";
        ASSERT_TRUE (text.replaceWithText ("not audio"));
        ASSERT_TRUE (testhelpers::writeAudioFile (flac, shortTone(), 44100.0));
    }
};

TEST_F (Playlist, FolderDropTakesAudioFilesWhateverTheirExtensionCase)
{
    Processor p;
    p.addFilesToPlaylist (pathsOf ({folder}));

    auto names = namesOf (p.getPlaylistCopy());
    // A case-sensitive sort puts the names in a fixed order before comparing, since the folder
    // scan order is not relied on.
    names.sort (false);
    EXPECT_EQ (names, juce::StringArray ({"a.wav", "b.MP3"}));
}

TEST_F (Playlist, SingleFilesAreFilteredByLowerCasedExtension)
{
    Processor p;
    // notes.txt and the file that does not exist are skipped, and the remaining files keep the
    // order in which they were dropped.
    p.addFilesToPlaylist (pathsOf ({mp3, text, flac, temp.getFile ("missing.wav")}));
    EXPECT_EQ (namesOf (p.getPlaylistCopy()), juce::StringArray ({"b.MP3", "c.flac"}));
}

TEST_F (Playlist, NewItemsCarryTheImportValues)
{
    Processor p;
    p.addFilesToPlaylist (pathsOf ({flac}));
    // A freshly imported item carries these placeholder values until the analyser measures it;
    // this test never pumps messages, so none arrive before the checks.
    const auto item = p.getPlaylistCopy()[0];
    EXPECT_FALSE (item.analysed);
    EXPECT_EQ (item.rmsDb, -96.0);
    EXPECT_EQ (item.crestFactor, 1.0);
    EXPECT_EQ (item.durationSeconds, 0.0);
    EXPECT_FALSE (item.isStereo);
    EXPECT_EQ (item.sampleRate, 0.0);
    EXPECT_FALSE (item.artwork.isValid());
}

TEST_F (Playlist, DuplicatesAreAddedOnceInOneDropAndAcrossDrops)
{
    Processor p;
    CallbackCounter counter (p);

    p.addFilesToPlaylist (pathsOf ({flac, flac, wav}));
    EXPECT_EQ (p.getPlaylistCopy().size(), 2);

    p.addFilesToPlaylist (pathsOf ({wav, flac}));
    EXPECT_EQ (p.getPlaylistCopy().size(), 2);

    p.addFilesToPlaylist (pathsOf ({folder})); // brings a.wav again and b.MP3
    EXPECT_EQ (namesOf (p.getPlaylistCopy()).size(), 3);

    // The second drop holds only duplicates yet still counts, so the three drops give three
    // changes.
    ASSERT_TRUE (testhelpers::pumpMessagesUntil ([&] { return counter.changed >= 3; }));
    testhelpers::pumpMessages (50);
    EXPECT_EQ (counter.changed, 3) << "one playlist change per drop, duplicates or not";
}

TEST_F (Playlist, FirstDropSelectsAndLoadsItemZeroWithoutPlayingLaterDropsKeepTheSelection)
{
    Processor p;
    p.prepareToPlay (48000.0, 512);
    CallbackCounter counter (p);

    p.addFilesToPlaylist (pathsOf ({flac, wav}));
    EXPECT_EQ (p.selectedIndex, 0);
    EXPECT_EQ (p.getFilePlayer().getFileName(), "c.flac");
    EXPECT_TRUE (p.getFilePlayer().isLoaded());
    EXPECT_TRUE (p.getFilePlayer().isLoaded());
    EXPECT_FALSE (p.getFilePlayer().isPlaying());

    // Selecting without playing, then dropping more files, must leave index 1 and its loaded file
    // in place.
    p.selectPlaylistItem (1, false);
    p.addFilesToPlaylist (pathsOf ({mp3}));
    EXPECT_EQ (p.selectedIndex, 1);
    EXPECT_EQ (p.getFilePlayer().getFileName(), "a.wav");

    // Two drops give two changes; the first drop's automatic selection and the explicit select
    // give two selection posts.
    ASSERT_TRUE (testhelpers::pumpMessagesUntil ([&] { return counter.changed == 2 && counter.selected == 2; }));
}

TEST_F (Playlist, DropOfOnlyDuplicatesPostsOneChangeAndUnusableDropPostsNothing)
{
    Processor p;
    // Added before the counter exists, so this first drop's posts are drained uncounted by the
    // counter's own pump.
    p.addFilesToPlaylist (pathsOf ({flac}));
    CallbackCounter counter (p);
    p.addFilesToPlaylist (pathsOf ({flac}));
    p.addFilesToPlaylist (pathsOf ({text, temp.getFile ("nothing-here")}));
    // A relative path and an empty string are both unusable, like notes.txt and the missing file,
    // so only the duplicate FLAC drop posts a change.
    p.addFilesToPlaylist ({"relative/path.wav", ""});
    testhelpers::pumpMessages (100);

    EXPECT_EQ (counter.changed, 1);
    EXPECT_EQ (counter.selected, 0);
}

TEST_F (Playlist, UnusableDropDoesNotStartTheAnalyser)
{
    Processor p;
    // A drop with no audio leaves the analyser thread stopped and nothing selected; the next
    // usable drop starts the thread.
    p.addFilesToPlaylist (pathsOf ({text}));
    ASSERT_NE (p.metadataAnalyzer, nullptr);
    EXPECT_FALSE (p.metadataAnalyzer->isThreadRunning());
    EXPECT_EQ (p.selectedIndex, -1);

    p.addFilesToPlaylist (pathsOf ({wav}));
    EXPECT_TRUE (p.metadataAnalyzer->isThreadRunning());
}

TEST_F (Playlist, SelectionOutOfRangeChangesNothing)
{
    Processor p;
    p.addFilesToPlaylist (pathsOf ({flac, wav}));
    CallbackCounter counter (p);

    // -1, the size (2) and a far index are all rejected even with play requested, and none of them
    // posts a selection change.
    for (int index : {-1, 2, 100})
    {
        p.selectPlaylistItem (index, true);
        EXPECT_EQ (p.selectedIndex, 0);
        EXPECT_EQ (p.getFilePlayer().getFileName(), "c.flac");
        EXPECT_FALSE (p.getFilePlayer().isPlaying());
    }
    testhelpers::pumpMessages (50);
    EXPECT_EQ (counter.selected, 0);
}

TEST_F (Playlist, SelectingLoadsFromTheStartAndCanPlay)
{
    Processor p;
    p.prepareToPlay (48000.0, 512);
    // The counter is built after prepareToPlay and before the drop, so the drop's automatic
    // selection is the first of the three selection posts awaited below.
    CallbackCounter counter (p);
    p.addFilesToPlaylist (pathsOf ({flac, wav}));

    p.selectPlaylistItem (1, true);
    EXPECT_EQ (p.selectedIndex, 1);
    EXPECT_EQ (p.getFilePlayer().getFileName(), "a.wav");
    EXPECT_TRUE (p.getFilePlayer().isPlaying());

    {
        // The playlist panel reselects while holding the lock.
        const juce::ScopedLock sl (p.playlistLock);
        // Reselecting the current item without play stops playback and rewinds to 0 s, rather than
        // leaving the item as it was.
        p.selectPlaylistItem (1, false);
    }
    EXPECT_FALSE (p.getFilePlayer().isPlaying());
    EXPECT_EQ (p.getFilePlayer().getPositionSeconds(), 0.0);
    ASSERT_TRUE (testhelpers::pumpMessagesUntil ([&] { return counter.selected == 3; }));
}

TEST_F (Playlist, Mp3FilesPlay)
{
    Processor p;
    p.prepareToPlay (44100.0, 512);
    // Loads the file directly instead of through a drop; the check looks only at the decoded
    // length, and the tolerance allows 0.04 to 0.16 s.
    p.loadFile (mp3);
    ASSERT_TRUE (p.getFilePlayer().isLoaded());
    EXPECT_NEAR (p.getFilePlayer().getLengthSeconds(), 0.1, 0.06);
}
