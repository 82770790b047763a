// Drives one file through every entry point a user's file reaches: measurement,
// cover art, loading and playback with seeks. Shared by the GoogleTest harness and
// the libFuzzer target.
#pragma once

#include "audio/PluginProcessor.h"

#include <string>
#include <vector>

namespace fuzz
{
struct DriveReport
{
    std::vector<std::string> problems; // broken promises: non-finite output, implausible figures, ...
    double slowestStepMs = 0.0;
    bool readable = false;
};

/** The processor must be prepared (48 kHz, 512-frame blocks) and is left with no file loaded. */
DriveReport driveFile (const juce::File& file, PelkaDravishAudioProcessor& processor, juce::uint32 seed);
} // namespace fuzz
