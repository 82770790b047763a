// Whole-file loudness through libebur128.
#include "playlist/LoudnessMeter.h"

#include "formats/AudioFileValidation.h"

#include <ebur128.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

namespace
{
constexpr int chunkFrames = 16384;

struct StateDeleter
{
    void operator() (ebur128_state* s) const { ebur128_destroy (&s); }
};

/** The channels that count: up to 5.1. The meter keeps seconds of every channel it is
    given, so channels that would not count are not given to it at all. */
constexpr unsigned int maxCountedChannels = 6;

/** WAV's channel order for 5.1 (L R C LFE Ls Rs): the LFE does not count. */
void mapChannels (ebur128_state& state, unsigned int channels)
{
    if (channels == 6)
    {
        ebur128_set_channel (&state, 3, EBUR128_UNUSED);
        ebur128_set_channel (&state, 4, EBUR128_LEFT_SURROUND);
        ebur128_set_channel (&state, 5, EBUR128_RIGHT_SURROUND);
    }
}
} // namespace

namespace LoudnessMeter
{
namespace
{
LoudnessMeasurement unknown (const juce::String& why)
{
    LoudnessMeasurement m;
    m.integratedLufs = m.rangeLu = m.truePeakDbtp = m.samplePeakDbfs = std::numeric_limits<double>::quiet_NaN();
    m.unknownBecause = why;
    return m;
}
} // namespace

std::optional<LoudnessMeasurement> measure (juce::AudioFormatManager& formats, const juce::File& file,
                                            const std::function<bool()>& shouldAbort, double budgetSeconds)
{
    const auto started = juce::Time::getMillisecondCounterHiRes();
    auto opened = AudioFileValidation::open (formats, file);
    if (opened.reader == nullptr)
        return std::nullopt;

    auto& reader = *opened.reader;
    if (reader.sampleRate < minSampleRate)
        return unknown ("not defined below " + juce::String (minSampleRate / 1000.0, 0) + " kHz");
    if (reader.sampleRate > maxSampleRate)
        return unknown ("not measured above " + juce::String (maxSampleRate / 1000.0, 0) + " kHz");

    const auto channels = juce::jmin (reader.numChannels, maxCountedChannels);
    const auto rate = (unsigned long) std::lround (reader.sampleRate);
    // Without the histogram mode the meter keeps every block's energy (some 20 bytes a
    // 100 ms a list, about 5 MB for the three hours the budget could reach) and gives
    // the gated mean exactly; the histogram's 0.1 LU bins read a -23.0 LUFS tone as
    // -22.9 or -23.1.
    std::unique_ptr<ebur128_state, StateDeleter> state (
        ebur128_init (channels, rate, EBUR128_MODE_I | EBUR128_MODE_LRA | EBUR128_MODE_TRUE_PEAK));
    if (state == nullptr)
        return std::nullopt;
    mapChannels (*state, channels);

    juce::AudioBuffer<float> chunk ((int) reader.numChannels, chunkFrames);
    std::vector<float> interleaved ((size_t) chunkFrames * channels);
    double samplePeak = 0.0;

    for (juce::int64 pos = 0; pos < reader.lengthInSamples; pos += chunkFrames)
    {
        if (shouldAbort && shouldAbort())
            return std::nullopt;

        if (juce::Time::getMillisecondCounterHiRes() - started > budgetSeconds * 1000.0)
            return unknown ("measuring took longer than " + juce::String (budgetSeconds, 0) + " s");

        const int n = (int) juce::jmin<juce::int64> (chunkFrames, reader.lengthInSamples - pos);
        reader.read (&chunk, 0, n, pos, true, true);
        for (int ch = 0; ch < (int) reader.numChannels; ++ch)
        {
            const float* x = chunk.getReadPointer (ch);
            for (int i = 0; i < n; ++i)
                if (std::isfinite (x[i]))
                    samplePeak = std::max (samplePeak, (double) std::abs (x[i]));
        }
        for (unsigned int ch = 0; ch < channels; ++ch)
        {
            const float* x = chunk.getReadPointer ((int) ch);
            for (int i = 0; i < n; ++i)
                interleaved[(size_t) i * channels + ch] = std::isfinite (x[i]) ? x[i] : 0.0f;
        }
        if (ebur128_add_frames_float (state.get(), interleaved.data(), (size_t) n) != EBUR128_SUCCESS)
            return std::nullopt;
    }

    LoudnessMeasurement m;
    m.samplePeakDbfs = samplePeak > 0.0 ? 20.0 * std::log10 (samplePeak) : -std::numeric_limits<double>::infinity();
    if (ebur128_loudness_global (state.get(), &m.integratedLufs) != EBUR128_SUCCESS)
        return std::nullopt;
    if (ebur128_loudness_range (state.get(), &m.rangeLu) != EBUR128_SUCCESS)
        m.rangeLu = 0.0;

    double peak = 0.0;
    bool peakKnown = true;
    for (unsigned int ch = 0; ch < channels; ++ch)
    {
        double channelPeak = 0.0;
        if (ebur128_true_peak (state.get(), ch, &channelPeak) != EBUR128_SUCCESS || !std::isfinite (channelPeak))
            peakKnown = false;
        else
            peak = std::max (peak, channelPeak);
    }

    // An overflowing peak is not silence: say it is unknown.
    if (!peakKnown)
    {
        m.truePeakDbtp = std::numeric_limits<double>::quiet_NaN();
        m.unknownBecause = "the true peak overflows";
    }
    else
    {
        m.truePeakDbtp = peak > 0.0 ? 20.0 * std::log10 (peak) : -std::numeric_limits<double>::infinity();
    }

    // Samples so large that the filters overflow leave no loudness either.
    if (std::isnan (m.integratedLufs) || (std::isinf (m.integratedLufs) && m.integratedLufs > 0.0))
    {
        m.integratedLufs = std::numeric_limits<double>::quiet_NaN();
        m.unknownBecause = "the samples overflow the filters";
    }
    if (!std::isfinite (m.rangeLu))
        m.rangeLu = std::numeric_limits<double>::quiet_NaN();
    return m;
}
} // namespace LoudnessMeter
