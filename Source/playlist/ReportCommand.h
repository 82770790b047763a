// The stand-alone app's report from the command line: measures the files and folders
// given, without a window, and writes the playlist's report (CSV or JSON) to a file or
// standard output, progress to standard error.
#pragma once

#include "playlist/PlaylistReport.h"

#include <functional>

namespace ReportCommand
{
struct Options
{
    bool help = false;
    juce::StringArray paths;
    juce::String output = "-"; // "-": standard output
    bool json = false;
    PlaylistReport::Target target = PlaylistReport::deliveryTargets().front();
    juce::String error; // a usage error, said with the help
};

/** True when the arguments ask for a report (or its help) rather than the window. */
bool wanted (const juce::StringArray& args);

Options parse (const juce::StringArray& args);
juce::String helpText();

/** Exit statuses. */
constexpr int allWell = 0, problemFound = 1, usageError = 2;

/** Lists and measures as the window's playlist does (the same import and analyser), then
    writes the report; `out` takes the report when it goes to standard output, `progress`
    the lines for standard error. Runs the message loop while it waits. Returns the exit
    status: problemFound when a file is unreadable or missing or fails the target. */
int run (const Options& options, const std::function<void (const juce::String&)>& out,
         const std::function<void (const juce::String&)>& progress);
} // namespace ReportCommand
