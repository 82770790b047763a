// The playlist as a unit: order, duplicates, selection, measurement write-back and
// notifications; then importing drops off the message thread, and playing the selection.
#include "playlist/Playlist.h"
#include "playlist/PlaylistImporter.h"
#include "playlist/PlaylistPlayback.h"

#include "formats/AudioFileValidation.h"
#include "helpers/TestAudioFiles.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{
// 4410 frames at 44100 Hz is exactly 0.1 s of stereo 440 Hz at half amplitude. The MP3 length
// check relies on this.
juce::AudioBuffer<float> shortTone()
{
    return testhelpers::makeBuffer (2, 4410, [] (int, int i) { return testhelpers::sine (440.0, 44100.0, i, 0.5f); });
}

// Only the file names are compared, so expectations state the order without temp-folder paths.
juce::StringArray namesOf (const std::vector<Playlist::Item>& items)
{
    juce::StringArray names;
    for (const auto& item : items)
        names.add (item.file.getFileName());
    return names;
}

/** Counts the changes the playlist announces, and checks they come on the message thread. */
struct Announcements : Playlist::Listener
{
    // The listener registers on construction and unregisters on destruction, so its scope bounds
    // what it hears.
    explicit Announcements (Playlist& p) : playlist (p) { playlist.addListener (this); }
    ~Announcements() override { playlist.removeListener (this); }

    void playlistChanged() override
    {
        // Checks that each change notice is delivered on the message thread, even when the change
        // was made on another thread, as in the concurrency test.
        EXPECT_TRUE (juce::MessageManager::getInstance()->isThisTheMessageThread());
        ++changed;
    }
    void playlistSelectionChanged() override { ++selected; }

    Playlist& playlist;
    int changed = 0, selected = 0;
};

// The "drop" folder holds a WAV, an MP3 with an upper-case extension and a text file. c.flac sits
// outside it in the temp root, so folder imports never see it.
class PlaylistFiles : public ::testing::Test
{
protected:
    testhelpers::TempFolder temp;
    // Members initialise in declaration order, so temp exists before these paths are built under
    // it.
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
} // namespace

//==============================================================================
TEST_F (PlaylistFiles, KeepsTheOrderAndAddsEachFileOnceAcrossAdditions)
{
    Playlist playlist;
    Announcements announced (playlist);

    // Repeats within one call count too: flac twice plus wav gives 2 added and 1 duplicate.
    auto r = playlist.add ({flac, flac, wav});
    EXPECT_EQ (r.added, 2);
    EXPECT_EQ (r.duplicates, 1);

    // The third path reaches c.flac through "..", yet it counts as a duplicate, so the playlist
    // must key rows by the file the path leads to and not by the path text.
    r = playlist.add ({wav, mp3, juce::File (folder.getFullPathName() + "/../c.flac")});
    EXPECT_EQ (r.added, 1);
    EXPECT_EQ (r.duplicates, 2);
    EXPECT_EQ (namesOf (playlist.getItems()), juce::StringArray ({"c.flac", "a.wav", "b.MP3"}));

    // Changes coalesce: two additions before the message loop runs are announced once.
    ASSERT_TRUE (testhelpers::pumpMessagesUntil ([&] { return announced.changed == 1; }));
    // After the one expected notice, 30 more passes of the loop confirm that no second one
    // follows.
    testhelpers::pumpMessages (30);
    EXPECT_EQ (announced.changed, 1);
    EXPECT_EQ (announced.selected, 0);
}

TEST_F (PlaylistFiles, RowsAreCopiedOneAtATimeAndNewOnesAreUnmeasured)
{
    Playlist playlist;
    playlist.add ({flac, wav});

    // getItem returns an optional copy of one row. A fresh row is unanalysed, unreadable and has
    // no artwork.
    const auto row = playlist.getItem (1);
    ASSERT_TRUE (row.has_value());
    EXPECT_EQ (row->file, wav);
    EXPECT_FALSE (row->analysed);
    EXPECT_FALSE (row->measurement.readable);
    EXPECT_FALSE (row->artwork.isValid());

    // Negative indices, one past the end and a far-off index all give an empty optional.
    for (const int outside : {-1, 2, 1 << 30})
        EXPECT_FALSE (playlist.getItem (outside).has_value()) << outside;
}

TEST_F (PlaylistFiles, MeasurementsAreWrittenBackInOrder)
{
    Playlist playlist;
    playlist.add ({flac, wav, mp3});

    // nextToMeasure gives the first unanalysed row as an (index, file) pair, so rows are measured
    // in list order.
    ASSERT_EQ (playlist.nextToMeasure()->first, 0);
    AudioFileMeasurement m;
    m.readable = true;
    m.durationSeconds = 0.1;
    playlist.storeMeasurement (0, flac, m, juce::Image (juce::Image::ARGB, 2, 2, true));
    EXPECT_EQ (playlist.nextToMeasure()->first, 1);
    EXPECT_EQ (playlist.nextToMeasure()->second, wav);

    // An unreadable file always says why.
    playlist.storeMeasurement (1, wav, {}, {});
    // A default measurement is unreadable with no error text, and the playlist fills in
    // "unreadable" as the reason.
    EXPECT_EQ (playlist.getItem (1)->measurement.error, "unreadable");
    playlist.storeMeasurement (2, mp3, m, {});
    // Once all three rows are stored, nothing is left to measure.
    EXPECT_FALSE (playlist.nextToMeasure().has_value());

    const auto first = playlist.getItem (0);
    EXPECT_TRUE (first->analysed);
    EXPECT_DOUBLE_EQ (first->measurement.durationSeconds, 0.1);
    EXPECT_TRUE (first->artwork.isValid());

    playlist.storeMeasurement (7, flac, m, {}); // no such row: nothing happens
    EXPECT_EQ (playlist.size(), 3);
}

TEST_F (PlaylistFiles, SelectionRefusesRowsThatDoNotExist)
{
    Playlist playlist;
    Announcements announced (playlist);
    // An empty playlist refuses even index 0.
    EXPECT_FALSE (playlist.setSelectedIndex (0));
    playlist.add ({flac, wav});

    for (const int index : {-2, 2, 100})
        EXPECT_FALSE (playlist.setSelectedIndex (index)) << index;
    // Refused indices leave the selection at -1, meaning none.
    EXPECT_EQ (playlist.getSelectedIndex(), -1);

    EXPECT_TRUE (playlist.setSelectedIndex (1));
    EXPECT_EQ (playlist.getSelectedIndex(), 1);
    // Selection notices arrive later through the message loop, so the test waits for one.
    ASSERT_TRUE (testhelpers::pumpMessagesUntil ([&] { return announced.selected == 1; }));
    // -1 is accepted, as the way to clear the selection.
    EXPECT_TRUE (playlist.setSelectedIndex (-1));
}

// A change is queued by the add, but the listener is removed and the playlist destroyed before any
// message runs. Pumping 50 times afterwards must still deliver nothing.
TEST (PlaylistNotifications, NeverReachAListenerAfterThePlaylistIsGone)
{
    int calls = 0;
    {
        Playlist playlist;
        struct Counter : Playlist::Listener
        {
            int& n;
            explicit Counter (int& c) : n (c) {}
            void playlistChanged() override { ++n; }
        } counter (calls);
        playlist.addListener (&counter);
        // A path that does not exist is still added as a row.
        playlist.add ({juce::File ("/nonexistent/a.wav")});
        playlist.removeListener (&counter);
    }
    testhelpers::pumpMessages (50);
    EXPECT_EQ (calls, 0);
}

// Under ThreadSanitizer: other threads add and measure while the message thread adds
// and removes listeners and reads rows.
TEST (PlaylistConcurrency, AddingAndMeasuringFromOtherThreadsWhileTheWindowReads)
{
    // One thread adds 2000 distinct paths and another stores a default measurement for each row it
    // is offered. Meanwhile the message thread adds and removes a listener on every pass and reads
    // the last row.
    Playlist playlist;
    std::atomic<bool> stop{false};

    std::thread adder (
        [&]
        {
            for (int i = 0; i < 2000 && !stop; ++i)
                playlist.add ({juce::File ("/nonexistent/f" + juce::String (i) + ".wav")});
        });
    std::thread measurer (
        [&]
        {
            // The thread spins until stop, storing each row under the index and file that
            // nextToMeasure reported.
            while (!stop)
                if (const auto next = playlist.nextToMeasure())
                    playlist.storeMeasurement (next->first, next->second, {}, {});
        });

    Announcements announced (playlist);
    for (int i = 0; i < 200; ++i)
    {
        Announcements extra (playlist);
        // Rows are only added during this loop, never removed, so the row at n - 1 must still
        // exist when it is read.
        const int n = playlist.size();
        if (n > 0)
            EXPECT_TRUE (playlist.getItem (n - 1).has_value());
        testhelpers::pumpMessages (1);
    }
    // The adder is joined before stop is set, so it always completes all 2000 additions. Setting
    // stop afterwards only ends the measurer.
    adder.join();
    stop = true;
    measurer.join();
    EXPECT_EQ (playlist.size(), 2000);
    EXPECT_GT (announced.changed, 0);
}

//==============================================================================
class Importing : public PlaylistFiles
{
protected:
    Playlist playlist;
    PlaylistImporter importer{playlist};

    // import returns before the work is done. waitUntilIdle allows up to 10 s and fails the test
    // if the importer is still busy.
    void importAndWait (const juce::StringArray& paths)
    {
        importer.import (paths);
        ASSERT_TRUE (importer.waitUntilIdle (10000));
    }
};

TEST_F (Importing, FolderDropsTakeAudioFilesWhateverTheirExtensionCase)
{
    // The folder gives the WAV and the upper-case .MP3 but not notes.txt.
    importAndWait ({folder.getFullPathName()});
    EXPECT_EQ (namesOf (playlist.getItems()), juce::StringArray ({"a.wav", "b.MP3"}));
}

TEST_F (Importing, LooseFilesAreFilteredAndDropsKeepTheirOrder)
{
    // Kept: the MP3 and the FLAC. Dropped: the text file, the missing file, the relative path and
    // the empty string. None of these raises a notice.
    importAndWait ({mp3.getFullPathName(), text.getFullPathName(), flac.getFullPathName(),
                    temp.getFile ("missing.wav").getFullPathName(), "relative/path.wav", ""});
    importAndWait ({folder.getFullPathName()}); // a.wav is new, b.MP3 is not
    EXPECT_EQ (namesOf (playlist.getItems()), juce::StringArray ({"b.MP3", "c.flac", "a.wav"}));
    EXPECT_EQ (importer.getNotice(), "");
}

TEST_F (Importing, AnUnusableDropAnnouncesNothing)
{
    Announcements announced (playlist);
    // Neither entry yields a file, so the playlist must stay empty and announce no change.
    importAndWait ({text.getFullPathName(), temp.getFile ("nothing-here").getFullPathName()});
    testhelpers::pumpMessages (50);
    EXPECT_EQ (announced.changed, 0);
    EXPECT_EQ (playlist.size(), 0);
}

TEST_F (Importing, ABigFolderIsListedWhileTheCallReturnsAtOnce)
{
    const auto big = temp.getFile ("big");
    // 300 empty .wav files across ten subfolders of 30 each (i / 30 gives 0 to 9). create() makes
    // the missing parent folders. Every file is expected as a row even though none holds audio.
    for (int i = 0; i < 300; ++i)
        ASSERT_TRUE (
            big.getChildFile ("sub" + juce::String (i / 30)).getChildFile ("f" + juce::String (i) + ".wav").create());

    const auto t0 = juce::Time::getMillisecondCounterHiRes();
    importer.import ({big.getFullPathName()});
    const auto returnedAfter = juce::Time::getMillisecondCounterHiRes() - t0;
    // import must return within 50 ms, so the folder listing cannot happen in the calling thread.
    EXPECT_LT (returnedAfter, 50.0);
    ASSERT_TRUE (importer.waitUntilIdle (10000));
    EXPECT_EQ (playlist.size(), 300);
}

//==============================================================================
class Playback : public PlaylistFiles
{
protected:
    // Declaration order matters: the player takes formats and playback takes the playlist and
    // player, so each must be built first and destroyed after.
    juce::AudioFormatManager formats;
    Playlist playlist;
    FilePlayer player{formats};
    PlaylistPlayback playback{playlist, player};

    void SetUp() override
    {
        PlaylistFiles::SetUp();
        AudioFileValidation::registerFormats (formats);
        player.prepare (48000.0, 512);
    }
};

TEST_F (Playback, TheFirstRowsAreSelectedAndLoadedWithoutPlayingLaterOnesKeepTheSelection)
{
    // Adding to an empty playlist selects row 0 and loads it paused. The load happens through the
    // message loop, hence the wait.
    playlist.add ({flac, wav});
    ASSERT_TRUE (testhelpers::pumpMessagesUntil ([&] { return player.isLoaded(); }));
    EXPECT_EQ (playlist.getSelectedIndex(), 0);
    EXPECT_EQ (player.getFileName(), "c.flac");
    EXPECT_FALSE (player.isPlaying());

    // A later add must leave both the selection and the loaded file alone.
    playback.select (1, false);
    playlist.add ({mp3});
    testhelpers::pumpMessages (50);
    EXPECT_EQ (playlist.getSelectedIndex(), 1);
    EXPECT_EQ (player.getFileName(), "a.wav");
}

TEST_F (Playback, SelectingLoadsFromTheStartAndCanPlayRowsThatDoNotExistChangeNothing)
{
    playlist.add ({flac, wav, mp3});
    playback.select (0, false);

    // Out-of-range rows change nothing, even when play is asked for.
    for (const int index : {-1, 3, 100})
    {
        playback.select (index, true);
        EXPECT_EQ (playlist.getSelectedIndex(), 0);
        EXPECT_EQ (player.getFileName(), "c.flac");
        EXPECT_FALSE (player.isPlaying());
    }

    playback.select (1, true);
    EXPECT_EQ (player.getFileName(), "a.wav");
    EXPECT_TRUE (player.isPlaying());
    player.seek (0.05);
    playback.select (1, false); // the same row again: from the start, paused
    EXPECT_FALSE (player.isPlaying());
    // The position is back at 0 after reselecting the same row.
    EXPECT_EQ (player.getPositionSeconds(), 0.0);

    // MP3 plays with its exact length.
    playback.select (2, false);
    // The MP3's length must equal the 4410 written frames at 44100 Hz exactly.
    EXPECT_DOUBLE_EQ (player.getLengthSeconds(), 0.1);
}

TEST_F (Playback, PreviousAndNextWrapAndKeepThePlayingState)
{
    playlist.add ({flac, wav, mp3});
    playback.select (0, false);

    // Previous from the first row wraps to the last, and next from the last wraps to the first. A
    // paused player stays paused.
    playback.selectPrevious();
    EXPECT_EQ (playlist.getSelectedIndex(), 2);
    EXPECT_FALSE (player.isPlaying());
    playback.selectNext();
    EXPECT_EQ (playlist.getSelectedIndex(), 0);

    // When the player is playing, stepping keeps it playing on the new file.
    player.play();
    playback.selectNext();
    EXPECT_EQ (player.getFileName(), "a.wav");
    EXPECT_TRUE (player.isPlaying());
}

TEST_F (Playback, AnUnreadableRowSaysWhyAndUnloads)
{
    const auto bad = temp.getFile ("bad.wav");
    // The file starts with RIFF but holds nothing a reader can use.
    ASSERT_TRUE (bad.replaceWithText ("RIFF, then nothing a reader could use"));
    playlist.add ({flac, bad});

    playback.select (0, true);
    // Selecting the unreadable row unloads the playing file and stops play. The notice names the
    // file.
    playback.select (1, true);
    EXPECT_FALSE (player.isLoaded());
    EXPECT_FALSE (player.isPlaying());
    EXPECT_TRUE (playback.getNotice().startsWith ("Cannot read bad.wav: ")) << playback.getNotice();

    playback.select (0, false);
    // Selecting a readable row clears the notice.
    EXPECT_EQ (playback.getNotice(), "");
    playback.clear();
    EXPECT_FALSE (player.isLoaded());
}

//==============================================================================
TEST_F (PlaylistFiles, RemovingKeepsOrderSelectionAndMeasurementsAndUndoPutsRowsBack)
{
    Playlist playlist;
    playlist.add ({flac, wav, mp3});
    AudioFileMeasurement m;
    m.readable = true;
    m.durationSeconds = 0.1;
    playlist.storeMeasurement (0, flac, m, {});
    playlist.storeMeasurement (1, wav, {}, {}); // unreadable
    playlist.setSelectedIndex (2);
    // Only row 1 counts here: c.flac is readable, and b.MP3 is unanalysed rather than unreadable.
    EXPECT_EQ (playlist.missingOrUnreadableRows(), std::vector<int> ({1}));

    // Repeats, rows past the end and any order: only the rows that exist go, once.
    EXPECT_EQ (playlist.remove ({1, 7, -1, 1, 0}), 2);
    EXPECT_EQ (namesOf (playlist.getItems()), juce::StringArray ({"b.MP3"}));
    EXPECT_EQ (playlist.getSelectedIndex(), 0) << "the selection moves with its row";
    // b.MP3 is still unmeasured after the removal.
    EXPECT_EQ (playlist.nextToMeasure()->second, mp3);
    // The two removed rows are held for undo.
    EXPECT_EQ (playlist.getNumUndoableRows(), 2);

    // Undo puts each row back at its old index, and the selection follows b.MP3 back to index 2.
    EXPECT_EQ (playlist.undoRemoval(), 2);
    EXPECT_EQ (namesOf (playlist.getItems()), juce::StringArray ({"c.flac", "a.wav", "b.MP3"}));
    EXPECT_EQ (playlist.getSelectedIndex(), 2);
    EXPECT_TRUE (playlist.getItem (0)->analysed) << "the measurements come back with the rows";
    EXPECT_EQ (playlist.getItem (1)->measurement.error, "unreadable");
    EXPECT_EQ (playlist.getNumUndoableRows(), 0);
    EXPECT_EQ (playlist.undoRemoval(), 0);

    // The selected row itself: the selection goes. A file added again after its removal
    // is not doubled by the undo; its key was freed, so it could be added.
    EXPECT_EQ (playlist.remove ({2, 0}), 2);
    EXPECT_EQ (playlist.getSelectedIndex(), -1);
    EXPECT_EQ (playlist.add ({flac}).added, 1);
    EXPECT_EQ (playlist.undoRemoval(), 1);
    EXPECT_EQ (namesOf (playlist.getItems()), juce::StringArray ({"a.wav", "c.flac", "b.MP3"}));

    // A removal of everything, then undo; clear forgets what undo would restore.
    EXPECT_EQ (playlist.remove ({0, 1, 2}), 3);
    EXPECT_EQ (playlist.size(), 0);
    EXPECT_EQ (playlist.add ({wav}).added, 1) << "its key went with it";
    EXPECT_EQ (playlist.undoRemoval(), 2) << "a.wav is there again already";
    EXPECT_EQ (namesOf (playlist.getItems()), juce::StringArray ({"a.wav", "c.flac", "b.MP3"}));
    // Indices given in reverse order still remove all three.
    EXPECT_EQ (playlist.remove ({2, 1, 0}), 3);
    EXPECT_EQ (playlist.undoRemoval(), 3);
    EXPECT_EQ (playlist.size(), 3);
    EXPECT_EQ (playlist.add ({flac, wav, mp3}).duplicates, 3) << "the keys came back";
    // The removal leaves rows for undo, but clear drops them too, so undo returns 0.
    playlist.remove ({0});
    playlist.clear();
    EXPECT_EQ (playlist.undoRemoval(), 0);
}

namespace
{
/** Each sample tells its place in the whole run: (frame + 1) / 2^20, from `first` on. */
bool writeCoded (const juce::File& f, int frames, int first)
{
    // Frame i carries (first + i + 1) / 2^20. The +1 keeps frame 0 apart from silence, and every
    // value up to 16000 / 2^20 is exact in a float.
    const auto b =
        testhelpers::makeBuffer (2, frames, [first] (int, int i) { return (float) ((first + i + 1) / 1048576.0); });
    return testhelpers::writeAudioFile (f, b, 48000.0, 32);
}
} // namespace

// Play-through: the next readable row follows the playing one in the same block, the
// unreadable one between them is skipped and named, and the selection follows.
TEST_F (Playback, PlayThroughGoesOnToTheNextReadableRowWithoutAGap)
{
    const auto first = temp.getFile ("1 first.wav"), bad = temp.getFile ("2 bad.wav"),
               last = temp.getFile ("3 last.wav");
    // The first file holds frames 0 to 6999 and the last holds 7000 to 15999, 16000 consecutive
    // values together.
    ASSERT_TRUE (writeCoded (first, 7000, 0));
    ASSERT_TRUE (bad.replaceWithText ("RIFF, then nothing a reader could use"));
    ASSERT_TRUE (writeCoded (last, 9000, 7000));
    playlist.add ({first, bad, last});
    ASSERT_TRUE (playback.isPlayingThrough()) << "on by default";
    playback.select (0, false);
    // Row 1 is unreadable, so selecting row 0 queues row 2 and the notice names the skipped file.
    EXPECT_EQ (player.getQueuedFile(), last);
    EXPECT_TRUE (playback.getNotice().startsWith ("Skipped 2 bad.wav: ")) << playback.getNotice();

    juce::AudioBuffer<float> buffer (2, 512);
    player.render (buffer, nullptr, true); // paused: nothing yet
    player.play();
    std::vector<float> out;
    // 40 blocks of 512 frames is 20480 frames, enough to pass the 16000-frame end of play. Each
    // kept sample decodes back to its frame: lround(v · 2^20) - 1, e.g. frame 7000, the first of
    // the last file, holds 7001 / 2^20. So a gap or a repeated frame at the join would fail. The
    // first 256 frames are skipped for the fade-in.
    for (int b = 0; b < 40; ++b)
    {
        ASSERT_TRUE (player.render (buffer, nullptr, true));
        // Only channel 0 is collected.
        out.insert (out.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + 512);
    }
    // After the fade-in, every frame of both files in order, then silence.
    for (int i = 256; i < 16000; ++i)
        ASSERT_EQ (std::lround (out[(size_t) i] * 1048576.0) - 1, i) << "frame " << i;
    // Everything after the last file's end must be exact zeros.
    for (size_t i = 16000; i < out.size(); ++i)
        ASSERT_EQ (out[i], 0.0f) << i;
    EXPECT_FALSE (player.isPlaying()) << "the last row ends play-through";

    // The selection moves to row 2 through the message loop. Nothing is queued after the last row.
    ASSERT_TRUE (testhelpers::pumpMessagesUntil ([&] { return playlist.getSelectedIndex() == 2; }));
    EXPECT_EQ (player.getQueuedFile(), juce::File());

    // Off: nothing is queued. Loop: the file itself.
    playback.select (0, false);
    // Turning play-through off empties the queue, and turning looping on queues the loaded file
    // itself.
    playback.setPlayThrough (false);
    EXPECT_EQ (player.getQueuedFile(), juce::File());
    playback.setLooping (true);
    EXPECT_EQ (player.getQueuedFile(), first);
}

// Next and previous pass over rows that cannot be read, saying which; removing the loaded
// row unloads it; clearing the file clears the selection too.
TEST_F (Playback, NextSkipsUnreadableRowsAndRemovingTheLoadedRowUnloadsIt)
{
    const auto bad = temp.getFile ("bad.wav");
    ASSERT_TRUE (bad.replaceWithText ("RIFF, then nothing a reader could use"));
    playlist.add ({flac, bad, wav});
    playback.select (0, false);
    player.play();
    // Next from row 0 passes the unreadable row 1 to reach row 2, keeps playing and names the
    // skipped file.
    playback.selectNext();
    EXPECT_EQ (playlist.getSelectedIndex(), 2);
    EXPECT_EQ (player.getFileName(), "a.wav");
    EXPECT_TRUE (player.isPlaying());
    EXPECT_TRUE (playback.getNotice().startsWith ("Skipped bad.wav: ")) << playback.getNotice();
    // Previous from row 2 skips row 1 in the same way.
    playback.selectPrevious();
    EXPECT_EQ (playlist.getSelectedIndex(), 0);

    // Removing a row other than the loaded one leaves the player loaded and the selection at row
    // 0.
    EXPECT_EQ (playback.remove ({1}), 1);
    EXPECT_TRUE (player.isLoaded()) << "another row went";
    EXPECT_EQ (playlist.getSelectedIndex(), 0);
    // Removing the loaded row unloads it and clears the selection.
    EXPECT_EQ (playback.remove ({0}), 1);
    EXPECT_FALSE (player.isLoaded());
    EXPECT_EQ (playlist.getSelectedIndex(), -1);
    // Undo restores the one row, giving two rows.
    EXPECT_EQ (playback.undoRemoval(), 1);
    EXPECT_EQ (playlist.size(), 2);

    playback.select (1, false);
    // clear also resets the selection and unloads the player.
    playback.clear();
    EXPECT_EQ (playlist.getSelectedIndex(), -1);
    EXPECT_FALSE (player.isLoaded());
}
