// Background thread that measures each newly imported playlist file once, in
// playlist order: duration, rate, layout, RMS level and crest factor.
#pragma once

#include "PluginProcessor.h"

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

/** Measures a file with the given format manager. Reads at most `secondsToMeasure`
    seconds in bounded chunks, so a header that claims absurd sizes costs no memory. */
AudioFileMeasurement measureAudioFile (juce::AudioFormatManager& formats, const juce::File& file,
                                       double secondsToMeasure = 5.0);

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
