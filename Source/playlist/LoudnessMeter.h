// Loudness of a whole file as streaming services and broadcasters measure it (EBU R128 /
// ITU-R BS.1770, through libebur128): integrated loudness, loudness range, true peak.
#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <functional>
#include <optional>

/** NaN stands for "unknown" in every figure, with the reason in `unknownBecause`. */
struct LoudnessMeasurement
{
    double integratedLufs = 0.0; // -infinity when everything is gated out (silence)
    double rangeLu = 0.0;
    double truePeakDbtp = 0.0;   // -infinity for digital silence
    double samplePeakDbfs = 0.0; // the highest sample of any channel; -infinity for digital silence
    juce::String unknownBecause; // why the figures that are NaN are unknown
};

namespace LoudnessMeter
{
/** The filters of ITU-R BS.1770 are defined from this rate up: below it the K-weighting's
    shelf lies past the Nyquist frequency. */
constexpr double minSampleRate = 8000.0;
/** Above this rate the meter would keep more than 64 MB of history (three seconds of
    every channel, for the loudness range); no programme is mixed there. */
constexpr double maxSampleRate = 192000.0;

/** How long one file may take before its loudness counts as unknown. */
constexpr double defaultBudgetSeconds = 120.0;

/** Reads the whole file once in bounded chunks (memory grows only by each 100 ms
    block's energy, kept so the figures are exact). Nothing when the file cannot be read,
    or when `shouldAbort` says so between chunks. Unknown figures (NaN, with the reason)
    for a rate outside the range where loudness is measured, for a read that takes longer
    than `budgetSeconds`, and for a true peak that is not finite (a float file whose
    samples overflow the oversampling). */
std::optional<LoudnessMeasurement> measure (juce::AudioFormatManager& formats, const juce::File& file,
                                            const std::function<bool()>& shouldAbort = {},
                                            double budgetSeconds = defaultBudgetSeconds);
} // namespace LoudnessMeter
