// The report from the command line: its options, and a folder with good, silent and
// hostile files measured without a window, the status saying a file is unreadable.
#include "playlist/ReportCommand.h"

#include "fuzz/HostileFiles.h"
#include "helpers/TestAudioFiles.h"

#include <gtest/gtest.h>

// Each case gives the arguments, whether they ask for a report, and what parse should yield. "-"
// sends the report to the output callback, a .json name or --json picks JSON, and targets other
// than -14, -16, -23 and -24 are refused.
TEST (ReportCommand, OptionsAndTheirErrors)
{
    const struct
    {
        juce::StringArray args;
        bool wanted, help, json;
        double lufs;
        const char* error;
    } cases[] = {
        {{"--report", "-", "a.wav"}, true, false, false, -14.0, ""},
        {{"--report", "out.json", "--target", "-23", "folder"}, true, false, true, -23.0, ""},
        {{"--report", "out.csv", "--json", "a.wav"}, true, false, true, -14.0, ""},
        {{"--help"}, true, true, false, -14.0, ""},
        {{"--report", "out.csv"}, true, false, false, -14.0, "no files or folders given"},
        {{"--report", "-", "--target", "-18", "a.wav"},
         true,
         false,
         false,
         -14.0,
         "no target -18 (-14, -16, -23 or -24)"},
        {{"--report"}, true, false, false, -14.0, "--report needs a value"},
        {{"--report", "-", "--loud", "a.wav"}, true, false, false, -14.0, "unknown option --loud"},
        {{"a.wav"}, false, false, false, -14.0, ""},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (ReportCommand::wanted (c.args), c.wanted) << c.args.joinIntoString (" ");
        // Arguments that do not ask for a report are never parsed.
        if (!c.wanted)
            continue;
        const auto o = ReportCommand::parse (c.args);
        EXPECT_EQ (o.error, c.error) << c.args.joinIntoString (" ");
        // Help, format and target are checked only when parsing succeeded.
        if (juce::String (c.error).isEmpty())
        {
            EXPECT_EQ (o.help, c.help);
            EXPECT_EQ (o.json, c.json) << c.args.joinIntoString (" ");
            EXPECT_EQ (o.target.lufs, c.lufs);
        }
    }
    juce::String said;
    // A parse error makes run return usageError and write the error and the usage text through the
    // second callback, not the report callback.
    EXPECT_EQ (ReportCommand::run (
                   ReportCommand::parse ({"--report", "-"}), [] (const juce::String&) {},
                   [&] (const juce::String& s) { said << s; }),
               ReportCommand::usageError);
    EXPECT_TRUE (said.contains ("no files or folders given") && said.contains ("Usage:"));
}

TEST (ReportCommand, HostileFilesAreReportedAsUnreadableWithStatusOne)
{
    testhelpers::TempFolder temp;
    const auto folder = temp.getFile ("deliveries");
    ASSERT_TRUE (folder.createDirectory());
    ASSERT_TRUE (testhelpers::writeAudioFile (
        folder.getChildFile ("good.wav"),
        testhelpers::makeBuffer (2, 48000, [] (int, int i) { return testhelpers::sine (1000.0, 48000.0, i, 0.2f); }),
        48000.0, 24));
    int hostile = 0;
    // Only the hostile files that may be refused are copied. The running number gives each copy a
    // distinct name.
    for (const auto& f : fuzz::hostileChunkFiles())
        if (f.mayBeRefused)
        {
            ASSERT_TRUE (folder.getChildFile (juce::String (++hostile) + "-" + f.fileName)
                             .replaceWithData (f.bytes.getData(), f.bytes.getSize()));
        }
    // The "z-" prefix is meant to put this file last in the folder listing, which the check on the
    // last line relies on.
    ASSERT_TRUE (folder.getChildFile ("z-garbage.wav").replaceWithText ("RIFF....WAVE and nothing"));

    juce::String report, said;
    const auto status = ReportCommand::run (
        ReportCommand::parse ({"--report", "-", folder.getFullPathName()}),
        [&] (const juce::String& s) { report << s; }, [&] (const juce::String& s) { said << s; });
    // Unreadable files make run return problemFound.
    EXPECT_EQ (status, ReportCommand::problemFound);
    const auto lines = juce::StringArray::fromLines (report.trimEnd());
    ASSERT_GE (lines.size(), 3);
    EXPECT_TRUE (lines[0].startsWith ("path,name,duration_s"));
    EXPECT_TRUE (lines[lines.size() - 1].contains (",unreadable,a damaged WAV file")) << lines[lines.size() - 1];
    EXPECT_TRUE (said.contains ("measured " + juce::String (lines.size() - 1) + " files")) << said;

    // Only the good file: it passes or fails the target, and the status says which.
    const auto good = ReportCommand::run (
        ReportCommand::parse ({"--report", temp.getFile ("good.json").getFullPathName(), "--target", "-16",
                               folder.getChildFile ("good.wav").getFullPathName()}),
        [] (const juce::String&) {}, [] (const juce::String&) {});
    const auto json = juce::JSON::parse (temp.getFile ("good.json"));
    ASSERT_TRUE (json.isArray());
    EXPECT_EQ (json[0]["state"].toString(), "measured");
    EXPECT_EQ (good, json[0]["verdict"].toString() == "pass" ? ReportCommand::allWell : ReportCommand::problemFound);
}
