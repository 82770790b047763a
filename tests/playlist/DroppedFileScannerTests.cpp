// Dropped folders: walked once each however links loop, capped, in a stable order;
// the same file under two paths is one file.
#include "formats/AudioFileValidation.h"
#include "playlist/DroppedFileScanner.h"
#include "playlist/Playlist.h"
#include "playlist/PlaylistImporter.h"
#include "playlist/PlaylistMetadataAnalyzer.h"

#include "helpers/TestAudioFiles.h"

#include <gtest/gtest.h>

#include <filesystem>

#include <sys/stat.h>
#include <unistd.h>

namespace
{
// Paths are made relative to the dropped root, so the expectations do not depend on where the temp
// folder lies.
juce::StringArray relativeNames (const juce::Array<juce::File>& files, const juce::File& root)
{
    juce::StringArray names;
    for (const auto& f : files)
        names.add (f.getRelativePathFrom (root));
    return names;
}

// Each test starts from a fresh tree of five empty files: four with accepted extensions, one of
// them in upper case, and one text file; c.mp3 sits one folder down and d.aiff two.
class DroppedFolder : public ::testing::Test
{
protected:
    testhelpers::TempFolder temp;
    juce::File root = temp.getFile ("drop");

    void SetUp() override
    {
        for (const auto* path : {"b.wav", "a.FLAC", "notes.txt", "deep/c.mp3", "deep/deeper/d.aiff"})
        {
            // create() also makes any missing parent folders; empty files are enough here, because
            // the scan goes by name.
            ASSERT_TRUE (root.getChildFile (path).create());
        }
    }
};
} // namespace

TEST_F (DroppedFolder, LinkLoopsAreFollowedOnce)
{
    // deep/loop and deep/again lead back to the dropped folder; deep/deeper/up to deep.
    ASSERT_TRUE (root.createSymbolicLink (root.getChildFile ("deep/loop"), true));
    // createSymbolicLink is called on the link's target, with the link's own path as the argument.
    ASSERT_TRUE (root.createSymbolicLink (root.getChildFile ("deep/again"), true));
    ASSERT_TRUE (root.getChildFile ("deep").createSymbolicLink (root.getChildFile ("deep/deeper/up"), true));

    // 1000 is far above the four files, so only the looping links could stop the walk early.
    const auto result = DroppedFileScanner::scan ({root.getFullPathName()}, 1000);

    // Each file appears once, in sorted order, and never under a path through a link.
    EXPECT_EQ (relativeNames (result.files, root),
               juce::StringArray ({"a.FLAC", "b.wav", "deep/c.mp3", "deep/deeper/d.aiff"}));
    EXPECT_FALSE (result.reachedLimit);
}

TEST_F (DroppedFolder, TheLimitCutsTheDropAndSaysSo)
{
    struct Case
    {
        int limit;
        int expectedFiles;
        bool expectedReached;
    };
    // A limit equal to the file count is not reported as reached; any lower limit cuts the list to
    // exactly that many files and sets reachedLimit. With limit 4 and four files: 4 files, false.
    for (const auto& c : {Case{4, 4, false}, Case{3, 3, true}, Case{1, 1, true}, Case{0, 0, true}})
    {
        const auto result = DroppedFileScanner::scan ({root.getFullPathName()}, c.limit);
        EXPECT_EQ (result.files.size(), c.expectedFiles) << c.limit;
        EXPECT_EQ (result.reachedLimit, c.expectedReached) << c.limit;
    }

    // Files dropped one by one count against the same limit.
    const auto result = DroppedFileScanner::scan (
        {root.getChildFile ("b.wav").getFullPathName(), root.getChildFile ("a.FLAC").getFullPathName()}, 1);
    EXPECT_EQ (result.files.size(), 1);
    EXPECT_TRUE (result.reachedLimit);
}

TEST_F (DroppedFolder, OnlyAbsoluteExistingAcceptedPathsCount)
{
    // A relative path, an empty one, a file of a type that is not accepted and a file that does
    // not exist are all dropped without error; only the existing absolute .wav remains.
    const auto result = DroppedFileScanner::scan (
        {"relative/b.wav", "", root.getChildFile ("notes.txt").getFullPathName(),
         root.getChildFile ("missing.wav").getFullPathName(), root.getChildFile ("b.wav").getFullPathName()},
        1000);
    EXPECT_EQ (relativeNames (result.files, root), juce::StringArray ({"b.wav"}));
}

TEST_F (DroppedFolder, TheSameFileUnderTwoPathsIsOneItem)
{
    const auto file = root.getChildFile ("b.wav");
    const auto link = temp.getFile ("link-to-b.wav");
    ASSERT_TRUE (file.createSymbolicLink (link, true));
    // This path reaches b.wav through deep/.. without any link.
    const auto dotted = root.getFullPathName() + "/deep/../b.wav";

    // canonicalKey resolves both the link and the . and .. segments, so all three paths give one
    // key.
    EXPECT_EQ (DroppedFileScanner::canonicalKey (link), DroppedFileScanner::canonicalKey (file));
    EXPECT_EQ (DroppedFileScanner::canonicalKey (juce::File (dotted)), DroppedFileScanner::canonicalKey (file));

    ASSERT_TRUE (
        testhelpers::writeAudioFile (file, testhelpers::makeBuffer (2, 480, [] (int, int) { return 0.1f; }), 48000.0));
    Playlist playlist;
    // Three paths to one file: the first is added and the other two count as duplicates.
    const auto first = playlist.add ({file, link, juce::File (dotted)});
    EXPECT_EQ (first.added, 1);
    EXPECT_EQ (first.duplicates, 2);

    // The scan finds four files; b.wav is already in the playlist, so it is the one duplicate.
    const auto again = playlist.add (DroppedFileScanner::scan ({root.getFullPathName()}, 1000).files);
    EXPECT_EQ (again.added, 3); // a.FLAC, c.mp3, d.aiff; b.wav is known
    EXPECT_EQ (again.duplicates, 1);
    EXPECT_EQ (playlist.size(), 4);
}

TEST_F (DroppedFolder, BatchesArriveAFolderAtATimeInTheSameOrder)
{
    // The same walk runs once without and once with a batch callback.
    const auto whole = DroppedFileScanner::scan ({root.getFullPathName()}, 1000);

    juce::Array<juce::File> joined;
    int batches = 0;
    const auto batched = DroppedFileScanner::scan ({root.getFullPathName()}, 1000,
                                                   [&] (const juce::Array<juce::File>& batch)
                                                   {
                                                       ++batches;
                                                       joined.addArray (batch);
                                                   });
    // The batches, joined in arrival order, equal the unbatched list; with a callback the returned
    // files list stays empty, so files arrive only through the callback.
    EXPECT_EQ (joined, whole.files);
    EXPECT_EQ (batches, 3) << "the dropped folder, deep, deep/deeper";
    EXPECT_TRUE (batched.files.isEmpty());

    // Asked to stop, the walk ends before the next folder.
    int seen = 0;
    DroppedFileScanner::scan (
        {root.getFullPathName()}, 1000, [&] (const juce::Array<juce::File>&) { ++seen; }, [&] { return seen > 0; });
    EXPECT_EQ (seen, 1);
}

TEST (DroppedFileScanner, AcceptsByTheFileNamesOwnExtensionInAnyCase)
{
    struct Case
    {
        const char* path;
        bool accepted;
    };
    // Only the file name's last extension counts, in any case: "album.wav/notes" has .wav only in
    // a folder name, "flac" has no dot, and "e.wav.txt" ends in .txt. A relative path is fine for
    // this check.
    for (const auto c :
         {Case{"/music/a.wav", true}, Case{"/music/B.MP3", true}, Case{"x.Aiff", true}, Case{"/music/c.aif", true},
          Case{"/music/d.flac", true}, Case{"/music/notes.txt", false}, Case{"/music/album.wav/notes", false},
          Case{"/music/flac", false}, Case{"/music/e.wav.txt", false}, Case{"/music/f.W64", true},
          Case{"/music/g.bwf", true}, Case{"/music/h.rf64", true}, Case{"/music/i.aifc", true}})
        EXPECT_EQ (DroppedFileScanner::hasAcceptedExtension (c.path), c.accepted) << c.path;
}

// What a walk leaves out is said in the status line: folders nested too deep, and
// folders that may not be listed.
TEST_F (DroppedFolder, LeftOutFoldersAreReported)
{
    auto deepest = root;
    // level runs from 0 to maxFolderDepth + 1, so the chain has maxFolderDepth + 2 folders below
    // root; the walk leaves out bottom.wav and counts one folder as too deep.
    for (int level = 0; level <= DroppedFileScanner::maxFolderDepth + 1; ++level)
        deepest = deepest.getChildFile ("level" + juce::String (level));
    ASSERT_TRUE (deepest.getChildFile ("bottom.wav").create());

    const auto result = DroppedFileScanner::scan ({root.getFullPathName()}, 1000);
    EXPECT_EQ (result.files.size(), 4) << "the four files at the top";
    EXPECT_EQ (result.foldersTooDeep, 1);
    // The notice names the limit as 64 levels, so this check also ties maxFolderDepth to 64.
    EXPECT_TRUE (PlaylistImporter::noticeFor (result).contains ("1 folder nested deeper than 64 levels"))
        << PlaylistImporter::noticeFor (result);

    // Running as root, listing a folder cannot be refused, so that half of the test is skipped.
    if (geteuid() == 0)
        GTEST_SKIP() << "root may list any folder";
    // Mode 0 forbids listing deep; the permissions are restored right after the scan, before any
    // check can fail, so the temp folder can still be removed.
    ASSERT_EQ (chmod (root.getChildFile ("deep").getFullPathName().toRawUTF8(), 0), 0);
    const auto locked = DroppedFileScanner::scan ({root.getFullPathName()}, 1000);
    chmod (root.getChildFile ("deep").getFullPathName().toRawUTF8(), 0755);
    // Only deep counts: deep/deeper is never reached, so it is not counted as well.
    EXPECT_EQ (locked.unreadableFolders, 1);
    EXPECT_TRUE (PlaylistImporter::noticeFor (locked).contains ("could not be read"))
        << PlaylistImporter::noticeFor (locked);
}

// Names from old archives that are not valid UTF-8 (Latin-1 "café") are kept and play:
// JUCE carries them as links with readable names, in a folder of their own.
TEST (DroppedFileScanner, NamesThatAreNotUtf8AreKeptAndPlay)
{
    namespace fs = std::filesystem;
    testhelpers::TempFolder temp;
    // The files are made through std::filesystem paths, which take the raw bytes of the names as
    // given.
    const fs::path root (temp.getFile ("drop").getFullPathName().toStdString());
    // Passed as the scan's last argument: the links with readable names are made in this folder,
    // apart from the dropped one.
    const auto aliases = temp.getFile ("aliases");
    // A folder whose own name is not valid UTF-8; its file must still be found.
    fs::create_directories (root / "\xe9t\xe9");

    const auto source = temp.getFile ("source.wav");
    ASSERT_TRUE (testhelpers::writeAudioFile (
        source, testhelpers::makeBuffer (2, 4800, [] (int, int i) { return 0.001f * (float) (i % 50); }), 48000.0, 16));
    struct Case
    {
        std::string rawName;
        const char* shown;
    };
    // Each raw name on disk is paired with the name its scanned file must show; in the last case,
    // a file inside a folder with such a name keeps its own plain name.
    const Case cases[] = {{"caf\xe9.wav", "caf\xc3\xa9.wav"},
                          {"\xff\xfe.wav", "\xc3\xbf\xc3\xbe.wav"},
                          {"valid \xc3\xa9t\xc3\xa9.wav", "valid \xc3\xa9t\xc3\xa9.wav"},
                          {"mixed \xe9 and \xc3\xa9.wav", "mixed \xc3\xa9 and \xc3\xa9.wav"},
                          {"\xe9t\xe9/inside.wav", "inside.wav"}};
    for (const auto& c : cases)
        fs::copy_file (source.getFullPathName().toStdString(), root / c.rawName);

    const auto result = DroppedFileScanner::scan ({juce::String (root.string())}, 1000, {}, {}, aliases);
    ASSERT_EQ (result.files.size(), (int) std::size (cases));

    juce::AudioFormatManager formats;
    AudioFileValidation::registerFormats (formats);
    juce::StringArray shown;
    for (const auto& f : result.files)
    {
        shown.add (f.getFileName());
        const auto m = measureAudioFile (formats, f);
        ASSERT_TRUE (m && m->readable) << f.getFullPathName() << ": " << (m ? m->error : "");
        // 4800 frames at 48 kHz is exactly 0.1 s, so each link must reach the full audio of its
        // file.
        EXPECT_DOUBLE_EQ (m->durationSeconds, 0.1);
    }
    for (const auto& c : cases)
        EXPECT_TRUE (shown.contains (juce::String::fromUTF8 (c.shown))) << c.shown;

    // The same file dropped again is the same playlist row.
    Playlist playlist;
    EXPECT_EQ (playlist.add (result.files).added, (int) std::size (cases));
    // A second scan must give each name the same path again, so the playlist adds nothing.
    const auto again = DroppedFileScanner::scan ({juce::String (root.string())}, 1000, {}, {}, aliases);
    EXPECT_EQ (playlist.add (again.files).added, 0);
}

// A folder's files and subfolders come in the order people sort names in.
TEST_F (DroppedFolder, NamesAreInNaturalOrder)
{
    const auto folder = temp.getFile ("takes");
    for (const auto* path : {"copy_10.wav", "copy_2.wav", "Copy_3.wav", "copy_1.wav", "take 007.wav", "take 7b.wav",
                             "take 10.wav", "mix/a.wav", "Mix 2/a.wav", "mix 10/a.wav"})
        ASSERT_TRUE (folder.getChildFile (path).create());
    const auto r = DroppedFileScanner::scan ({folder.getFullPathName()}, 100);
    // Digits compare by value, so copy_2 comes before copy_10, and case does not set the order:
    // Copy_3 sits between them. "take 007" and "take 7b" both hold 7 and come before "take 10".
    // Files come before subfolders, which follow the same order.
    EXPECT_EQ (relativeNames (r.files, folder),
               juce::StringArray ({"copy_1.wav", "copy_2.wav", "Copy_3.wav", "copy_10.wav", "take 007.wav",
                                   "take 7b.wav", "take 10.wav", "mix/a.wav", "Mix 2/a.wav", "mix 10/a.wav"}));

    // When the values are equal, a02 sorts before a2 and A before a; equal strings are not less;
    // digit runs longer than 64-bit integers still compare by size; the empty string sorts first.
    const struct
    {
        const char *a, *b;
        bool less;
    } pairs[] = {{"a2", "a10", true}, {"a10", "a2", false},
                 {"a02", "a2", true}, {"A", "a", true},
                 {"a", "a", false},   {"x99999999999999999999999", "x100000000000000000000000", true},
                 {"", "a", true},     {"a", "", false}};
    for (const auto& p : pairs)
        EXPECT_EQ (DroppedFileScanner::naturalLess (p.a, p.b), p.less) << p.a << " < " << p.b;
}
