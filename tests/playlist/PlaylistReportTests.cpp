// The playlist's report read back by another program's parsers (Python's csv and json):
// every row's figures exactly as the rows hold them, names of every kind, every state.
#include "playlist/PlaylistMetadataAnalyzer.h"
#include "playlist/PlaylistReport.h"

#include "helpers/TestAudioFiles.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
/** Runs Python on the report files; returns what it prints (the rows as JSON) or fails. */
juce::var parsedByPython (const juce::File& csvFile, const juce::File& jsonFile)
{
    // The CSV goes through Python's csv reader, so quoted commas, doubled quotes and newlines
    // inside a field are undone by that parser and not by JUCE. The header row supplies the keys
    // of every row dict, so each CSV field comes back as a string, while the JSON keeps its own
    // types. Both are printed together as one JSON object with "csv" and "json" arrays.
    const juce::String script = "import csv, json, sys\n"
                                "rows = list(csv.reader(open(sys.argv[1], newline='', encoding='utf-8')))\n"
                                "header, body = rows[0], rows[1:]\n"
                                "print(json.dumps({'csv': [dict(zip(header, r)) for r in body],\n"
                                "                  'json': json.load(open(sys.argv[2], encoding='utf-8'))}))\n";
    // python3 must be found on the PATH. If the process cannot start, the EXPECT records it, the
    // output is empty and parsing yields a void var, so the caller's ASSERT_NE on the arrays stops
    // the test.
    juce::ChildProcess python;
    EXPECT_TRUE (python.start (
        juce::StringArray{"python3", "-c", script, csvFile.getFullPathName(), jsonFile.getFullPathName()}));
    // This reads until the script ends, so the exit code checked next is the finished script's. On
    // a nonzero code the captured output is attached to the failure.
    const auto out = python.readAllProcessOutput();
    EXPECT_EQ (python.getExitCode(), 0u) << out;
    return juce::JSON::parse (out);
}

// Builds the text the report is expected to hold for a figure, e.g. figure (-15.127, 2) gives
// "-15.13". Any infinity is written as "-inf", whatever its sign.
juce::String figure (double v, int decimals)
{
    return std::isinf (v) ? juce::String ("-inf") : juce::String (v, decimals);
}
} // namespace

// Seven rows in a fixed order, which the verdict checks at the end index by number: four copies of
// the tone (indices 0 to 3) under names with a comma and quotes, a newline, and non-ASCII
// characters; then a silent file (4), a text file named .wav (5), and a path never written (6).
TEST (PlaylistReport, EveryRowReadsBackExactlyThroughIndependentParsers)
{
    testhelpers::TempFolder temp;
    Playlist playlist;
    juce::Array<juce::File> files;
    // 3 s of stereo 997 Hz at 48 kHz and amplitude 0.25, which is about -12 dBFS peak (20·log10
    // 0.25 ≈ -12.04).
    const auto tone = testhelpers::makeBuffer (
        2, 48000 * 3, [] (int, int i) { return testhelpers::sine (997.0, 48000.0, i, 0.25f); });
    for (const char* name : {"plain.wav", "mix, final \"v2\".wav", "line\nbreak.wav", "caf\xc3\xa9 \xe2\x99\xab.flac"})
    {
        // fromUTF8 turns the multi-byte name into real characters rather than taking each byte as
        // a character.
        const auto f = temp.getFile (juce::String::fromUTF8 (name));
        ASSERT_TRUE (testhelpers::writeAudioFile (f, tone, 48000.0, 24)) << name;
        files.add (f);
    }
    const auto silent = temp.getFile ("silent.wav");
    // 4800 frames is 0.1 s at 48 kHz, written at 16 bits.
    ASSERT_TRUE (testhelpers::writeAudioFile (silent, juce::AudioBuffer<float> (2, 4800), 48000.0, 16));
    const auto bad = temp.getFile ("bad.wav");
    ASSERT_TRUE (bad.replaceWithText ("not audio"));
    files.add (silent);
    files.add (bad);
    // This file is never created, so it enters the playlist as a missing row.
    files.add (temp.getFile ("gone.wav"));
    playlist.add (files);

    {
        // The analyser is scoped to this block, so it is gone before the rows are read for the
        // report.
        PlaylistMetadataAnalyzer analyser (playlist);
        ASSERT_TRUE (testhelpers::pumpMessagesUntil (
            [&]
            {
                // The wait is done when every row is analysed and either has its loudness or is
                // unreadable. Unreadable rows never get loudness, so waiting on loudnessDone alone
                // would run out the 20000 ms.
                const auto items = playlist.getItems();
                return std::all_of (items.begin(), items.end(),
                                    [] (const Playlist::Item& i)
                                    { return i.analysed && (i.loudnessDone || !i.measurement.readable); });
            },
            20000));
    }

    // Target -14 LUFS with a tolerance of 1 and a true-peak ceiling of -1 dBTP. The verdict test
    // below shows that the edges pass.
    const PlaylistReport::Target target{"Streaming -14 LUFS, -1 dBTP", -14.0, 1.0, -1.0};
    const auto items = playlist.getItems();
    const auto csvFile = temp.getFile ("report.csv"), jsonFile = temp.getFile ("report.json");
    // No BOM is written, so the first CSV header stays "path" for Python's utf-8 codec. The
    // nullptr line-ending argument keeps the text's own line breaks, so the newline inside a
    // quoted name is written as it is.
    ASSERT_TRUE (csvFile.replaceWithText (PlaylistReport::csv (items, target), false, false, nullptr));
    ASSERT_TRUE (jsonFile.replaceWithText (PlaylistReport::json (items, target), false, false, nullptr));
    const auto parsed = parsedByPython (csvFile, jsonFile);
    const auto* csvRows = parsed["csv"].getArray();
    const auto* jsonRows = parsed["json"].getArray();
    ASSERT_NE (csvRows, nullptr);
    ASSERT_NE (jsonRows, nullptr);
    // The row counts must match the items. If the newline in a name escaped its quotes, csv.reader
    // would split that row in two.
    ASSERT_EQ (csvRows->size(), (int) items.size());
    ASSERT_EQ (jsonRows->size(), (int) items.size());

    for (size_t r = 0; r < items.size(); ++r)
    {
        const auto& item = items[r];
        const auto& c = csvRows->getReference ((int) r);
        const auto& j = jsonRows->getReference ((int) r);
        const auto name = item.file.getFileName();
        // Path, name and state must survive both formats unchanged, including the names with
        // quotes, commas and a newline.
        for (const auto* row : {&c, &j})
        {
            EXPECT_EQ ((*row)["path"].toString(), item.file.getFullPathName()) << name;
            EXPECT_EQ ((*row)["name"].toString(), name);
            EXPECT_EQ ((*row)["state"].toString(), PlaylistReport::stateOf (item)) << name;
        }
        const auto& m = item.measurement;
        if (m.readable)
        {
            // Dereferencing is sound here because the wait above required loudnessDone for every
            // readable row.
            const auto& l = *item.loudness;
            // The CSV frame count is compared as text. The JSON one is compared as an int64, so it
            // must come back as an integer and not a rounded float.
            EXPECT_EQ (c["duration_frames"].toString(), juce::String (m.lengthInFrames)) << name;
            EXPECT_EQ ((juce::int64) j["duration_frames"], m.lengthInFrames) << name;
            // Every readable file was written at 48000 Hz in stereo, the silent one included.
            EXPECT_EQ (c["sample_rate_hz"].toString(), "48000");
            EXPECT_EQ (c["channels"].toString(), "2");
            // Each figure must equal the two-decimal text built by figure, e.g. -15.127 is
            // expected as "-15.13".
            EXPECT_EQ (c["integrated_lufs"].toString(), figure (l.integratedLufs, 2)) << name;
            EXPECT_EQ (c["true_peak_dbtp"].toString(), figure (l.truePeakDbtp, 2)) << name;
            EXPECT_EQ (c["sample_peak_dbfs"].toString(), figure (l.samplePeakDbfs, 2)) << name;
            EXPECT_EQ (c["first_seconds_rms_db"].toString(), figure (m.rmsDb, 2)) << name;
            // JSON numbers are checked only for finite loudness, since JSON has no infinity. The
            // expected values are the integrated loudness rounded to two decimals and the duration
            // rounded to six.
            if (std::isfinite (l.integratedLufs))
            {
                EXPECT_DOUBLE_EQ ((double) j["integrated_lufs"], juce::String (l.integratedLufs, 2).getDoubleValue());
                EXPECT_DOUBLE_EQ ((double) j["duration_s"], juce::String (m.durationSeconds, 6).getDoubleValue());
            }
        }
        else
        {
            // Unreadable and missing rows carry the measurement's error as their reason in both
            // formats. Their JSON loudness must be null, which parses to a void var.
            EXPECT_EQ (c["reason"].toString(), m.error) << name;
            EXPECT_EQ (j["reason"].toString(), m.error) << name;
            EXPECT_TRUE (j["integrated_lufs"].isVoid()) << name << ": null, not a number";
        }
    }

    // The tone reads about -15 LUFS at a -12 dBFS peak: a fail against -14 +-1 is not
    // expected; the silent file fails, the unreadable and missing ones are not judged.
    EXPECT_EQ (csvRows->getReference (0)["verdict"].toString(), PlaylistReport::judge (items[0], target).result);
    // Row 4 is silent.wav.
    EXPECT_EQ (csvRows->getReference (4)["verdict"].toString(), "fail");
    // Row 5 is the text file: it has no verdict, and its state is "unreadable".
    EXPECT_EQ (csvRows->getReference (5)["verdict"].toString(), "");
    EXPECT_EQ (csvRows->getReference (5)["state"].toString(), "unreadable");
    EXPECT_EQ (csvRows->getReference (6)["state"].toString(), "missing");
    // There is a problem here because of the silent fail and the unreadable and missing rows.
    EXPECT_TRUE (PlaylistReport::anyProblem (items, target));
}

TEST (PlaylistReport, TheVerdictAgainstTheTarget)
{
    // The item is marked analysed and readable, so only its loudness decides the verdict.
    Playlist::Item item;
    item.analysed = true;
    item.measurement.readable = true;
    const PlaylistReport::Target target{"t", -14.0, 1.0, -1.0};
    // Both limits are inclusive: -13.0 (exactly -14 + 1) passes but -12.9 fails, -15.2 is below
    // -15 and fails, and a true peak of -1.0 at the ceiling passes while -0.9 fails. A NaN
    // loudness gives an empty verdict.
    const struct
    {
        double lufs, truePeak;
        const char* result;
    } cases[] = {{-14.0, -1.5, "pass"}, {-13.0, -1.0, "pass"}, {-12.9, -1.5, "fail"},
                 {-15.2, -1.5, "fail"}, {-14.0, -0.9, "fail"}, {std::nan (""), -2.0, ""}};
    for (const auto& c : cases)
    {
        // The middle figure stays 5.0 in every case, so only loudness and true peak vary.
        item.loudness = LoudnessMeasurement{c.lufs, 5.0, c.truePeak};
        EXPECT_EQ (PlaylistReport::judge (item, target).result, c.result) << c.lufs << " " << c.truePeak;
    }
    // With no loudness at all there is no verdict, the same as for NaN.
    item.loudness.reset();
    EXPECT_EQ (PlaylistReport::judge (item, target).result, "") << "not measured yet";
}
