// The switch between the mix and the reference: no click, done within 10 ms, the
// reference at its gain.
#include "audio/ReferenceSwitch.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
/** Renders `frames` through the switch in blocks, flipping to the reference at `switchAt`
    and back at `backAt`; the mix a 1 kHz sine, the reference a 1.5 kHz one at another
    phase and level. Returns the left channel. */
std::vector<float> run (double rate, int block, int frames, int switchAt, int backAt, float gainDb)
{
    ReferenceSwitch s;
    s.prepare (rate);
    s.setReferenceGainDb (gainDb);
    std::vector<float> out;
    for (int at = 0; at < frames; at += block)
    {
        const int n = std::min (block, frames - at);
        juce::AudioBuffer<float> mix (2, n), ref (2, n);
        for (int i = 0; i < n; ++i)
            for (int ch = 0; ch < 2; ++ch)
            {
                mix.setSample (ch, i, 0.5f * (float) std::sin (2.0 * M_PI * 1000.0 * (at + i) / rate));
                ref.setSample (ch, i, 0.3f * (float) std::sin (2.0 * M_PI * 1500.0 * (at + i) / rate + 1.0));
            }
        if (at <= switchAt && switchAt < at + n)
            s.setReferenceHeard (true);
        if (at <= backAt && backAt < at + n)
            s.setReferenceHeard (false);
        s.process (mix, ref, n);
        out.insert (out.end(), mix.getReadPointer (0), mix.getReadPointer (0) + n);
    }
    return out;
}
} // namespace

TEST (ReferenceSwitch, SwitchesWithoutAStepAndWithinTenMilliseconds)
{
    for (const double rate : {44100.0, 48000.0, 96000.0})
        for (const int block : {32, 512, 4096})
        {
            const float gainDb = 4.0f;
            const float g = std::pow (10.0f, gainDb / 20.0f);
            const int frames = (int) rate, switchAt = (int) (0.25 * rate), backAt = (int) (0.6 * rate);
            const auto out = run (rate, block, frames, switchAt, backAt, gainDb);

            // The signals' own largest step, the reference at its gain.
            const double ownStep = std::max (0.5 * 2.0 * M_PI * 1000.0 / rate, g * 0.3 * 2.0 * M_PI * 1500.0 / rate);
            double largest = 0.0;
            for (size_t i = 1; i < out.size(); ++i)
                largest = std::max (largest, (double) std::abs (out[i] - out[i - 1]));
            EXPECT_LE (largest, ownStep + 1.0e-5) << rate << " Hz, blocks of " << block; // float rounding

            // From the block where it was asked, within 10 ms: the reference alone, then the mix alone.
            const int blockStart = switchAt / block * block, backStart = backAt / block * block;
            const int within = (int) std::ceil (0.010 * rate);
            for (int i = blockStart + within; i < backStart; ++i)
                ASSERT_NEAR (out[(size_t) i], g * 0.3f * (float) std::sin (2.0 * M_PI * 1500.0 * i / rate + 1.0),
                             1.0e-5)
                    << rate << " Hz, frame " << i;
            for (int i = backStart + within; i < frames; ++i)
                ASSERT_EQ (out[(size_t) i], 0.5f * (float) std::sin (2.0 * M_PI * 1000.0 * i / rate))
                    << rate << " Hz, frame " << i << ": the mix passes untouched";
            for (int i = 0; i < blockStart; ++i)
                ASSERT_EQ (out[(size_t) i], 0.5f * (float) std::sin (2.0 * M_PI * 1000.0 * i / rate));
        }
}

TEST (ReferenceSwitch, TheGainIsHeldWithinItsRange)
{
    ReferenceSwitch s;
    for (const auto& [asked, held] :
         std::vector<std::pair<float, float>>{{6.0f, 6.0f}, {-40.0f, -24.0f}, {100.0f, 24.0f}, {std::nanf (""), 0.0f}})
    {
        s.setReferenceGainDb (asked);
        EXPECT_EQ (s.getReferenceGainDb(), held) << asked;
    }
}
