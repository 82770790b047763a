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
    juce::String error; // why the file is unreadable
    double durationSeconds = 0.0;
    double sampleRate = 0.0;
    int numChannels = 0;
    bool isStereo = false;
    double rmsDb = -96.0;
    double crestFactor = 1.0;
    juce::int64 nonFiniteSamples = 0; // NaN or infinite samples, left out of the figures
};

/** How long one file may take to measure before it counts as unreadable. */
constexpr double defaultMeasurementBudgetSeconds = 10.0;

/** Measures a file with the given format manager: duration, rate, layout, and the
    RMS level and crest factor of its first `secondsToMeasure` seconds over all
    channels together, in one pass in double precision. Opens the file through
    AudioFileValidation, so a header it refuses counts as unreadable with the reason;
    so does a file whose reading takes longer than `budgetSeconds`. Reads in bounded
    chunks; returns nothing if `shouldAbort` says so between chunks. */
std::optional<AudioFileMeasurement> measureAudioFile (juce::AudioFormatManager& formats, const juce::File& file,
                                                      double secondsToMeasure = 5.0,
                                                      const std::function<bool()>& shouldAbort = {},
                                                      double budgetSeconds = defaultMeasurementBudgetSeconds);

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
