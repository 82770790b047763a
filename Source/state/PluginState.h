// What the plug-in saves with the host's project, and the checks a saved state must
// pass before any of it is used: a state is outside input like any file.
#pragma once

#include "analysis/SpectrumEngine.h"

#include <juce_core/juce_core.h>

#include <optional>

/** The window's choices, kept by the processor so they outlive the window. */
struct ViewSettings
{
    int viewMode = 0; // 0 all three views, 1 oscilloscope, 2 spectrum, 3 sonogram
    float minDb = -100.0f, maxDb = 0.0f;
    float minFreq = 20.0f, maxFreq = 20000.0f;
    bool logScale = false;
    bool lightTheme = false;
    bool importPanelShown = true;
    int windowWidth = 950, windowHeight = 800;
    bool peakHold = false;
    float peakDecayDbPerSecond = 12.0f;
    SpectrumEngine::Settings spectrum; // resolution, averaging, smoothing, tilt
    bool metersShown = false;
    int meterTarget = 0;                // index into the meter panel's delivery targets
    bool meterFollowsTransport = false; // integrate only while the host's transport plays

    // The controls' own limits: a restored value outside them is replaced.
    static constexpr float lowestDb = -180.0f, highestDb = 0.0f;
    static constexpr float lowestFrequency = 20.0f, highestFrequency = 22050.0f;
    static constexpr int minWidth = 650, maxWidth = 1600, minHeight = 500, maxHeight = 1200;
    static constexpr float maxPeakDecay = 120.0f;
    static constexpr int meterTargets = 4;

    bool operator== (const ViewSettings&) const = default;
};

namespace PluginState
{
/** Written into every state; a reader keeps what it understands of a newer one. */
constexpr int formatVersion = 1;

/** States larger than this are refused before they are parsed. */
constexpr int maxStateBytes = 32 << 20;

/** At most this many playlist paths are restored, as one drop may hold. */
constexpr int maxPaths = 100000;
constexpr int maxPathLength = 4096;

struct Contents
{
    ViewSettings view;
    juce::StringArray paths; // the playlist, in order
    int selected = -1;
    bool dawSync = false;
    bool playThrough = true, loop = false; // what follows the end of a file
    int reference = -1;                    // the row the mix is compared with
    bool matchReferenceLoudness = true;
    juce::String importFolder; // where "Import File..." opens; empty for the default
};

juce::MemoryBlock write (const Contents& contents);

/** The state's contents with every absurd value replaced by its default and every
    path that could not be a playlist file left out; nothing when it is not a state of
    this plug-in at all. Reads no file. */
std::optional<Contents> read (const void* data, int sizeInBytes);
} // namespace PluginState
