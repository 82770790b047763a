// Note names and spectrum readings for the hover readouts.
#include "views/Readout.h"

#include <algorithm>
#include <cmath>

namespace Readout
{
juce::String noteName (double hz)
{
    // Zero, negative, NaN and infinite frequencies read as "-".
    if (!(hz > 0.0) || !std::isfinite (hz))
        return "-";

    static const char* const names[] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
    // This is the MIDI note number with A4 = 440 Hz = 69. Example: 445 Hz gives 69.196, so the
    // nearest note is 69 at +20 ct, index 9 is "A" and the octave is floor(69/12) - 1 = 4, giving
    // "A4 +20 ct".
    const double midi = 69.0 + 12.0 * std::log2 (hz / 440.0);
    const auto nearest = (long) std::lround (midi);
    const auto cents = (int) std::lround ((midi - (double) nearest) * 100.0);
    // The double modulo and the floor keep the index in 0..11 and the octave correct for negative
    // note numbers.
    const auto index = (int) (((nearest % 12) + 12) % 12);
    const auto octave = (long) std::floor ((double) nearest / 12.0) - 1;
    return juce::String (names[index]) + juce::String (octave) + " " + (cents >= 0 ? "+" : "") + juce::String (cents) +
           " ct";
}

juce::String hertz (double hz)
{
    // Below 1 kHz one decimal is shown ("440.0 Hz"); above it, whole hertz ("1235 Hz" for
    // 1234.56).
    return (hz < 1000.0 ? juce::String (hz, 1) : juce::String (juce::roundToInt (hz))) + " Hz";
}

juce::String levels (double leftDb, double rightDb, bool midSide)
{
    // Values at or below -179 dB, near the controls' -180 floor, read as "-inf".
    const auto level = [] (double db)
    { return !std::isfinite (db) || db <= -179.0 ? juce::String ("-inf") : juce::String (db, 1); };
    return (midSide ? "M " : "L ") + level (leftDb) + (midSide ? " dB   S " : " dB   R ") + level (rightDb) + " dB";
}

Peak interpolatePeak (const float* db, int numBins, int bin)
{
    // An end bin lacks a neighbour on one side, so its value is returned unrefined, with the index
    // clamped into range.
    if (bin <= 0 || bin >= numBins - 1)
        return {(double) bin, (double) db[juce::jlimit (0, numBins - 1, bin)]};

    const double a = db[bin - 1], b = db[bin], c = db[bin + 1];
    const double denominator = a - 2.0 * b + c;
    // Only a strict local maximum has a negative curvature; flat or dipping points keep the bin as
    // it is.
    if (!(denominator < 0.0) || !std::isfinite (denominator))
        return {(double) bin, b};

    // This is the vertex of the parabola through the three points, held within half a bin.
    // Example: -10, -6, -8 dB gives a denominator of -6, p = 0.167 and a level of -5.92 dB.
    const double p = juce::jlimit (-0.5, 0.5, 0.5 * (a - c) / denominator);
    return {(double) bin + p, b - 0.25 * (a - c) * p};
}

SpectrumReading readSpectrum (const Curve& curve, const FrequencyAxis& axis, float x, float width, float snapPixels)
{
    SpectrumReading r;
    const int n = curve.size;
    if (n <= 0)
        return r;

    // The point nearest a frequency.
    const auto pointOf = [&] (float px)
    {
        const float f = axis.toFrequency (px, width);
        const auto* end = curve.frequencies + n;
        // lower_bound needs frequencies ascending; the nearer neighbour wins, and a tie goes to
        // the lower one.
        const auto* above = std::lower_bound (curve.frequencies, end, f);
        if (above == end)
            return n - 1;
        if (above == curve.frequencies)
            return 0;
        return (f - *(above - 1) <= *above - f) ? (int) (above - 1 - curve.frequencies)
                                                : (int) (above - curve.frequencies);
    };

    // The loudest local peak of either channel within reach of the cursor.
    const int lo = pointOf (x - snapPixels), hi = pointOf (x + snapPixels);
    int best = -1;
    float bestDb = -1.0e9f;
    // A peak must rise above its left neighbour and be no lower than its right one, so a plateau
    // counts at its first point. Both channels are searched, and the louder peak wins.
    for (int b = juce::jmax (1, lo); b <= juce::jmin (n - 2, hi); ++b)
        for (const float* db : {curve.leftDb, curve.rightDb})
            if (db[b] > db[b - 1] && db[b] >= db[b + 1] && db[b] > bestDb)
            {
                bestDb = db[b];
                best = b;
            }

    // A place between points, as a frequency between theirs.
    const auto frequencyAt = [&] (double place)
    {
        const int k = juce::jlimit (0, n - 1, (int) std::floor (place));
        if (k >= n - 1)
            return (double) curve.frequencies[n - 1];
        return curve.frequencies[k] + (place - k) * (double) (curve.frequencies[k + 1] - curve.frequencies[k]);
    };

    if (best >= 0)
    {
        const auto left = interpolatePeak (curve.leftDb, n, best), right = interpolatePeak (curve.rightDb, n, best);
        const bool leftLouder = left.db >= right.db;
        // The frequency follows the louder channel's refined place, while the resolution comes
        // from the peak's point.
        r.frequency = frequencyAt (leftLouder ? left.bin : right.bin);
        r.resolution = curve.resolutions[best];
        r.leftDb = left.db;
        r.rightDb = right.db;
        r.onPeak = true;
        return r;
    }

    const int b = pointOf (x);
    // Without a peak the levels come from the nearest point, but the frequency is the cursor's
    // own.
    r.frequency = axis.toFrequency (x, width);
    r.resolution = curve.resolutions[b];
    r.leftDb = curve.leftDb[b];
    r.rightDb = curve.rightDb[b];
    return r;
}
} // namespace Readout
