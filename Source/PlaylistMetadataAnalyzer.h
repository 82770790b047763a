// Background thread that measures each newly imported playlist file once, in
// playlist order: duration, rate, layout, RMS level and crest factor.
#pragma once

#include "PluginProcessor.h"

#include <functional>
#include <optional>

/** Level figures of the first seconds of a file, over all channels together. */
struct AudioFileMeasurement
{
    bool readable = false;
    double durationSeconds = 0.0;
    double sampleRate = 0.0;
    bool isStereo = false;
    double rmsDb = -96.0;
    double crestFactor = 1.0;
};

/** Measures a file with the given format manager: duration, rate, layout, and the
    RMS level and crest factor of its first `secondsToMeasure` seconds over all
    channels together, in single precision. Reads in bounded chunks; a header whose
    claims are absurd (no channels or more than 64, a rate that is not a positive
    finite number up to 10 MHz) counts as unreadable. Returns nothing if
    `shouldAbort` says so between chunks. */
std::optional<AudioFileMeasurement> measureAudioFile (juce::AudioFormatManager& formats, const juce::File& file,
                                                      double secondsToMeasure = 5.0,
                                                      const std::function<bool()>& shouldAbort = {});

class PelkaDravishAudioProcessor::PlaylistMetadataAnalyzer : public juce::Thread
{
public:
    explicit PlaylistMetadataAnalyzer (PelkaDravishAudioProcessor& ownerToUse);
    ~PlaylistMetadataAnalyzer() override;

    void run() override;

    PelkaDravishAudioProcessor& owner;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PlaylistMetadataAnalyzer)
};
