// Replaces non-finite float samples with silence as they are read.
#include "formats/FiniteSampleReader.h"

#include <algorithm>
#include <cmath>

// No stream is passed to the base class, because the source reader owns the input. The format
// fields are copied so callers see the source's layout. The claims taken here are the baseline
// that every read is checked against.
FiniteSampleReader::FiniteSampleReader (std::unique_ptr<juce::AudioFormatReader> sourceToRead) :
    juce::AudioFormatReader (nullptr, sourceToRead->getFormatName()), source (std::move (sourceToRead))
{
    sampleRate = source->sampleRate;
    bitsPerSample = source->bitsPerSample;
    lengthInSamples = source->lengthInSamples;
    numChannels = source->numChannels;
    usesFloatingPointData = source->usesFloatingPointData;
    claims = AudioFileValidation::Claims::of (*source);
}

bool FiniteSampleReader::readSamples (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                                      juce::int64 startSampleInFile, int numSamples)
{
    // The source reads first and the claims are compared afterwards, since a read is what can
    // change them.
    bool ok =
        source->readSamples (destChannels, numDestChannels, startOffsetInDestBuffer, startSampleInFile, numSamples);

    // A decoder that re-read a damaged header mid-stream no longer delivers what was checked.
    if (!(AudioFileValidation::Claims::of (*source) == claims))
    {
        // On a mismatch the whole requested range of every non-null channel is zeroed, which is
        // silence for integer and float data alike. False is then returned whatever the source
        // reported.
        for (int ch = 0; ch < numDestChannels; ++ch)
            if (destChannels[ch] != nullptr)
                std::fill_n (destChannels[ch] + startOffsetInDestBuffer, numSamples, 0);
        return false;
    }

    // Integer samples are finite by construction.
    if (!usesFloatingPointData)
        return ok;

    for (int ch = 0; ch < numDestChannels; ++ch)
    {
        if (destChannels[ch] == nullptr)
            continue;

        // Float readers deliver floats inside the int buffers, so each channel is viewed as float
        // from the offset.
        auto* samples = reinterpret_cast<float*> (destChannels[ch]) + startOffsetInDestBuffer;
        for (int i = 0; i < numSamples; ++i)
            if (!std::isfinite (samples[i]))
                samples[i] = 0.0f;
    }

    return ok;
}
