// Loudness of a whole file as streaming services and broadcasters measure it (EBU R128 /
// ITU-R BS.1770, through libebur128): integrated loudness, loudness range, true peak.
#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <functional>
#include <optional>

struct LoudnessMeasurement
{
    double integratedLufs = 0.0; // -infinity when everything is gated out (silence)
    double rangeLu = 0.0;
    double truePeakDbtp = 0.0; // -infinity for digital silence
};

namespace LoudnessMeter
{
/** Reads the whole file once in bounded chunks (memory does not grow with its length:
    the loudness range is kept as a histogram). Nothing when the file cannot be read,
    or when `shouldAbort` says so between chunks. */
std::optional<LoudnessMeasurement> measure (juce::AudioFormatManager& formats, const juce::File& file,
                                            const std::function<bool()>& shouldAbort = {});
} // namespace LoudnessMeter
