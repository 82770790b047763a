/*
 * Measures stereo audio for the loudness meters in fixed-length records. Each frame runs through a
 * shelf then a high-pass filter per channel, and the squared outputs are summed. Raw channel
 * products are summed as well, and a 4x polyphase interpolator tracks the true peak. Every
 * framesPerRecord frames, finishRecord copies the record into a ring guarded by fifo. read() then
 * takes the records from another thread. prepare() rebuilds filters, interpolator and ring, so it
 * must not overlap process().
 */
#include "analysis/LoudnessTap.h"

#include <juce_dsp/juce_dsp.h>

#include <cmath>

namespace
{
constexpr double pi = 3.14159265358979323846;
} // namespace

std::array<double, 5> LoudnessTap::shelfCoefficients (double sampleRate)
{
    // The analogue shelf behind BS.1770's 48 kHz coefficients, by the bilinear transform.
    const double f0 = 1681.974450955533, gain = 3.999843853973347, q = 0.7071752369554196;
    const double k = std::tan (pi * f0 / sampleRate);
    const double vh = std::pow (10.0, gain / 20.0), vb = std::pow (vh, 0.4996667741545416);
    const double a0 = 1.0 + k / q + k * k;
    // Biquad coefficients as numerator b0, b1, b2 then denominator a1, a2, all divided by a0 so
    // the leading denominator term is 1.
    return {(vh + vb * k / q + k * k) / a0, 2.0 * (k * k - vh) / a0, (vh - vb * k / q + k * k) / a0,
            2.0 * (k * k - 1.0) / a0, (1.0 - k / q + k * k) / a0};
}

std::array<double, 5> LoudnessTap::highPassCoefficients (double sampleRate)
{
    const double f0 = 38.13547087602444, q = 0.5003270373238773;
    const double k = std::tan (pi * f0 / sampleRate);
    const double a0 = 1.0 + k / q + k * k;
    // Same layout, but the numerator is left as 1, -2, 1, a plain second-order high-pass zero
    // pair.
    return {1.0, -2.0, 1.0, 2.0 * (k * k - 1.0) / a0, (1.0 - k / q + k * k) / a0};
}

void LoudnessTap::prepare (double sampleRate)
{
    rate = sampleRate > 0.0 && std::isfinite (sampleRate) ? sampleRate : 48000.0;
    // One record per 100 ms: 4800 frames at 48 kHz and 4410 at 44.1 kHz, and at least 1 for tiny
    // rates.
    framesPerRecord = juce::jmax (1, (int) std::lround (rate / 10.0));
    for (int ch = 0; ch < 2; ++ch)
    {
        shelf[(size_t) ch] = {shelfCoefficients (rate)};
        highPass[(size_t) ch] = {highPassCoefficients (rate)};
    }

    // The 4x interpolator: a Kaiser-windowed sinc of 48 taps cut at the input's Nyquist,
    // split into four phases of 12.
    constexpr int taps = phases * tapsPerPhase;
    std::array<float, taps> window{};
    juce::dsp::WindowingFunction<float>::fillWindowingTables (window.data(), (size_t) taps,
                                                              juce::dsp::WindowingFunction<float>::kaiser, false, 7.0f);
    for (int k = 0; k < taps; ++k)
    {
        // t is the tap's time in input samples, centred on the filter. Tap k goes to phase k % 4,
        // slot k / 4, so each phase holds every fourth tap.
        const double t = ((double) k - 0.5 * (taps - 1)) / phases;
        const double sinc = std::abs (t) < 1.0e-12 ? 1.0 : std::sin (pi * t) / (pi * t);
        polyphase[(size_t) (k % phases)][(size_t) (k / phases)] = (float) (sinc * window[(size_t) k]);
    }
    // Each phase sums to one: a constant comes out as itself.
    for (auto& phase : polyphase)
    {
        float sum = 0.0f;
        for (const float c : phase)
            sum += c;
        for (auto& c : phase)
            c /= sum;
    }
    for (auto& h : history)
        h.fill (0.0f);
    historyPosition = 0;

    current = {};
    ring.assign ((size_t) capacity, Record{});
    fifo.reset();
    dropped = 0;
}

int LoudnessTap::process (const float* left, const float* right, int numFrames, bool counting) noexcept
{
    int finished = 0;
    for (int i = 0; i < numFrames; ++i)
    {
        const float l = left[i], r = right[i];

        const double wl = highPass[0].process (shelf[0].process (l));
        const double wr = highPass[1].process (shelf[1].process (r));
        current.weightedSquares[0] += wl * wl;
        current.weightedSquares[1] += wr * wr;
        current.sumLR += (double) l * r;
        current.sumLL += (double) l * l;
        current.sumRR += (double) r * r;

        // Each sample is written twice, tapsPerPhase apart, so the 12 newest samples always sit
        // contiguously from historyPosition without a wrap check.
        history[0][(size_t) historyPosition] = history[0][(size_t) (historyPosition + tapsPerPhase)] = l;
        history[1][(size_t) historyPosition] = history[1][(size_t) (historyPosition + tapsPerPhase)] = r;
        historyPosition = historyPosition + 1 == tapsPerPhase ? 0 : historyPosition + 1;
        for (int ch = 0; ch < 2; ++ch)
        {
            // Oldest first from historyPosition; each phase is one interpolated point.
            const float* x = history[(size_t) ch].data() + historyPosition;
            float peak = current.truePeak[(size_t) ch];
            for (const auto& phase : polyphase)
            {
                float y = 0.0f;
                for (int k = 0; k < tapsPerPhase; ++k)
                    y += phase[(size_t) k] * x[k];
                peak = std::max (peak, std::abs (y));
            }
            // The sample itself counts too (the interpolation can fall short of it).
            current.truePeak[(size_t) ch] = std::max (peak, std::abs (ch == 0 ? l : r));
        }

        if (++current.frames >= framesPerRecord)
        {
            finishRecord (counting);
            ++finished;
        }
    }
    return finished;
}

void LoudnessTap::finishRecord (bool counting) noexcept
{
    current.counting = counting;
    int start1 = 0, size1 = 0, start2 = 0, size2 = 0;
    fifo.prepareToWrite (1, start1, size1, start2, size2);
    // With the ring full the record is counted as dropped. In both cases current is cleared for
    // the next record.
    if (size1 > 0)
    {
        ring[(size_t) start1] = current;
        fifo.finishedWrite (1);
    }
    else
    {
        dropped.fetch_add (1);
    }
    current = {};
}

void LoudnessTap::startAfresh() noexcept
{
    // Called only as a stopped transport starts: the frames gathered so far were not counted.
    if (current.frames > 0)
        finishRecord (false);
    current.startsAfresh = true;
}

int LoudnessTap::read (Record* destination, int maxRecords) noexcept
{
    int start1 = 0, size1 = 0, start2 = 0, size2 = 0;
    fifo.prepareToRead (maxRecords, start1, size1, start2, size2);
    // A read can straddle the ring's end, so it comes in two regions, copied back to back into
    // destination.
    for (int i = 0; i < size1; ++i)
        destination[i] = ring[(size_t) (start1 + i)];
    for (int i = 0; i < size2; ++i)
        destination[size1 + i] = ring[(size_t) (start2 + i)];
    fifo.finishedRead (size1 + size2);
    return size1 + size2;
}
