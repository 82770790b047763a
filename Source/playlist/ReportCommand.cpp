// Argument parsing, the measuring loop and the writing of the report.
#include "playlist/ReportCommand.h"

#include "playlist/PlaylistImporter.h"
#include "playlist/PlaylistMetadataAnalyzer.h"

namespace ReportCommand
{
bool wanted (const juce::StringArray& args)
{
    // The flags are found anywhere among the arguments, in any order.
    return args.contains ("--report") || args.contains ("--help") || args.contains ("-h");
}

juce::String helpText()
{
    return "Usage: PelkaDravish --report OUTPUT [--json] [--target -14|-16|-23|-24] FILE_OR_FOLDER...\n"
           "\n"
           "Measures the audio files given (folders with everything in them) as the playlist\n"
           "does, without opening a window, and writes its report: one row per file with its\n"
           "path, length, format, first-seconds level, integrated loudness, loudness range,\n"
           "true and sample peak, its state, and a pass or fail against the delivery target.\n"
           "\n"
           "  --report OUTPUT   where the report goes; - for standard output\n"
           "  --json            JSON instead of CSV (also chosen by an OUTPUT ending in .json)\n"
           "  --target LUFS     -14 (streaming, the default), -16, -23 (EBU R128) or -24 (ATSC A/85),\n"
           "                    each with its true-peak ceiling, 1 LU either way\n"
           "  --help            this text\n"
           "\n"
           "Progress goes to standard error. Exit status: 0 when every file was measured and\n"
           "passes, 1 when a file is unreadable or missing or fails the target, 2 for a usage\n"
           "or output error.\n";
}

Options parse (const juce::StringArray& args)
{
    Options o;
    for (int i = 0; i < args.size(); ++i)
    {
        const auto& a = args[i];
        if (a == "--help" || a == "-h")
            o.help = true;
        else if (a == "--json")
            o.json = true;
        else if (a == "--report" || a == "--target")
        {
            // A flag given as the last argument has no value, and parsing stops with a usage
            // error.
            if (i + 1 >= args.size())
            {
                o.error = a + " needs a value";
                return o;
            }
            // The pre-increment consumes the value, so it is not read again as a path or option.
            const auto value = args[++i];
            if (a == "--report")
                o.output = value;
            else
            {
                const auto found = std::find_if (
                    PlaylistReport::deliveryTargets().begin(), PlaylistReport::deliveryTargets().end(),
                    [&] (const PlaylistReport::Target& t) { return juce::String (t.lufs, 0) == value.trim(); });
                if (found == PlaylistReport::deliveryTargets().end())
                {
                    o.error = "no target " + value + " (-14, -16, -23 or -24)";
                    return o;
                }
                o.target = *found;
            }
        }
        else if (a.startsWith ("-") && a != "-")
        {
            o.error = "unknown option " + a;
            return o;
        }
        else
            o.paths.add (juce::File::getCurrentWorkingDirectory().getChildFile (a).getFullPathName());
    }
    // An output ending in .json, in any case, selects JSON even without --json. The default "-"
    // never does.
    if (o.output.endsWithIgnoreCase (".json"))
        o.json = true;
    // Help alone needs no paths, so "--help" by itself is not an error.
    if (!o.help && o.paths.isEmpty())
        o.error = "no files or folders given";
    return o;
}

int run (const Options& options, const std::function<void (const juce::String&)>& out,
         const std::function<void (const juce::String&)>& progress)
{
    // Asked for, the help goes to standard output; after a usage error, to standard error.
    if (options.error.isNotEmpty())
    {
        progress ("PelkaDravish: " + options.error + "\n\n" + helpText());
        return usageError;
    }
    if (options.help)
    {
        out (helpText());
        return allWell;
    }

    // The window's own pipeline: the import walks the folders, the analyser measures.
    Playlist playlist;
    PlaylistImporter importer (playlist);
    PlaylistMetadataAnalyzer analyser (playlist);
    importer.import (options.paths);

    // The run is done only when the import has stopped and every row has been analysed. A readable
    // row also needs its loudness pass; unreadable rows count as done once analysed.
    const auto finished = [&]
    {
        if (importer.isImporting())
            return false;
        for (const auto& item : playlist.getItems())
            if (!item.analysed || (item.measurement.readable && !item.loudnessDone))
                return false;
        return true;
    };
    auto* messages = juce::MessageManager::getInstance();
    double lastSaid = 0.0;
    while (!finished())
    {
        // Running the message loop in 50 ms slices lets the importer's and analyser's queued work
        // advance between checks.
        messages->runDispatchLoopUntil (50);
        // Progress is reported at most once a second, counting rows as finished by the same rule
        // as finished().
        if (const auto now = juce::Time::getMillisecondCounterHiRes(); now - lastSaid > 1000.0)
        {
            lastSaid = now;
            int measured = 0;
            const auto items = playlist.getItems();
            for (const auto& item : items)
                measured += item.analysed && (item.loudnessDone || !item.measurement.readable) ? 1 : 0;
            progress ("measured " + juce::String (measured) + " of " + juce::String ((int) items.size()) + " files\n");
        }
    }
    if (const auto notice = importer.getNotice(); notice.isNotEmpty())
        progress (notice + "\n");

    const auto items = playlist.getItems();
    const auto report =
        options.json ? PlaylistReport::json (items, options.target) : PlaylistReport::csv (items, options.target);
    if (options.output == "-")
        out (report);
    else if (!juce::File::getCurrentWorkingDirectory()
                  .getChildFile (options.output)
                  .replaceWithText (report, false, false, nullptr))
    {
        progress ("PelkaDravish: cannot write " + options.output + "\n");
        // A failed write exits with 2, the status the help gives for output errors.
        return usageError;
    }
    progress ("measured " + juce::String ((int) items.size()) + " files\n");
    // The report is written either way. The status only says whether anyProblem found a missing,
    // unreadable or failing row.
    return PlaylistReport::anyProblem (items, options.target) ? problemFound : allWell;
}
} // namespace ReportCommand
