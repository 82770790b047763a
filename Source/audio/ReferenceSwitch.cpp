// The crossfade between the mix and the reference.
#include "audio/ReferenceSwitch.h"

#include <cmath>

// A non-positive sample rate leaves step at 1, so the next processed frame switches at once.
// Otherwise step is the share of the fade covered per frame: at 48000 Hz, 0.005 s is 240 frames,
// so step is 1/240. The jmax keeps step at or below 1 at very low rates.
void ReferenceSwitch::prepare (double sampleRate) noexcept
{
    step = sampleRate > 0.0 ? 1.0 / juce::jmax (1.0, fadeSeconds * sampleRate) : 1.0;
}

void ReferenceSwitch::setReferenceGainDb (float db) noexcept
{
    // NaN or infinity becomes 0 dB (unity gain). Any other value is held to ±24 dB.
    gainDb = std::isfinite (db) ? juce::jlimit (-maxGainDb, maxGainDb, db) : 0.0f;
}

void ReferenceSwitch::process (juce::AudioBuffer<float>& buffer, const juce::AudioBuffer<float>& reference,
                               int numSamples) noexcept
{
    const double target = wantReference.load (std::memory_order_relaxed) ? 1.0 : 0.0;
    const float gain = juce::Decibels::decibelsToGain (gainDb.load (std::memory_order_relaxed));
    const int channels = juce::jmin (2, buffer.getNumChannels());
    // Clips the count to both buffers, so no read or write goes past either one.
    numSamples = juce::jmin (numSamples, buffer.getNumSamples(), reference.getNumSamples());

    // The mix alone, nothing changing: nothing to do.
    if (position == 0.0 && target == 0.0)
    {
        appliedGain = gain;
        audible.store (false, std::memory_order_relaxed);
        return;
    }

    // The gain moves over the block, so a new match does not step.
    const float gainStep = (gain - appliedGain) / (float) juce::jmax (1, numSamples);
    for (int i = 0; i < numSamples; ++i)
    {
        if (position != target)
            position = target > position ? juce::jmin (target, position + step) : juce::jmax (target, position - step);
        // Raised-cosine weight: w is 0 for the mix, 0.5 at the midpoint and 1 for the reference.
        // The two weights always sum to 1.
        const float w = (float) (0.5 - 0.5 * std::cos (juce::MathConstants<double>::pi * position));
        appliedGain += gainStep;
        for (int ch = 0; ch < channels; ++ch)
        {
            auto* out = buffer.getWritePointer (ch);
            // A mono reference has its one channel clamped in, so it feeds both output channels.
            const float ref = reference.getReadPointer (juce::jmin (ch, reference.getNumChannels() - 1))[i];
            out[i] = (1.0f - w) * out[i] + w * appliedGain * ref;
        }
    }
    appliedGain = gain;
    audible.store (position > 0.0, std::memory_order_relaxed);
}
