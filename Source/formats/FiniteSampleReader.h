// A reader that passes another reader's samples on with NaN and infinities silenced,
// and silence once the source's header claims change, so a damaged file can never
// send non-finite samples to the host.
#pragma once

#include "formats/AudioFileValidation.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

class FiniteSampleReader : public juce::AudioFormatReader
{
public:
    explicit FiniteSampleReader (std::unique_ptr<juce::AudioFormatReader> sourceToRead);

    bool readSamples (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                      juce::int64 startSampleInFile, int numSamples) override;

private:
    std::unique_ptr<juce::AudioFormatReader> source;
    AudioFileValidation::Claims claims;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FiniteSampleReader)
};
