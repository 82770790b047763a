// The playlist's rows as a report: CSV (RFC 4180, UTF-8, a header row) or JSON, every
// figure the rows hold, each file's state and a verdict against a delivery target.
#pragma once

#include "playlist/Playlist.h"

#include <vector>

namespace PlaylistReport
{
/** A delivery target: integrated loudness within a tolerance, true peak at or under a ceiling. */
struct Target
{
    juce::String name;
    double lufs = -14.0, toleranceLu = 1.0, truePeakCeiling = -1.0;
};

/** What a row says against the target: "pass", "fail" (with why), or "" when it cannot
    be judged (not measured yet, unreadable, loudness unknown). */
struct Verdict
{
    juce::String result, why;
};
Verdict judge (const Playlist::Item& item, const Target& target);

/** The delivery targets the meters and the reports offer: streaming -14, -16, EBU R128
    -23 and ATSC A/85 -24 LUFS with their true-peak ceilings, 1 LU either way. */
const std::vector<Target>& deliveryTargets();

/** "measured", "measuring", "unreadable", "missing" or "not measured yet". */
juce::String stateOf (const Playlist::Item& item);

/** The columns, in order, as the CSV header names them and the JSON keys. */
const juce::StringArray& columns();

juce::String csv (const std::vector<Playlist::Item>& items, const Target& target);
juce::String json (const std::vector<Playlist::Item>& items, const Target& target);

/** True when any row is unreadable or missing, or fails the target (a command line's exit status). */
bool anyProblem (const std::vector<Playlist::Item>& items, const Target& target);
} // namespace PlaylistReport
