// Note names and spectrum readings for the hover readouts.
#include "views/Readout.h"

#include <cmath>

namespace Readout
{
juce::String noteName (double hz)
{
    if (!(hz > 0.0) || !std::isfinite (hz))
        return "-";

    static const char* const names[] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
    const double midi = 69.0 + 12.0 * std::log2 (hz / 440.0);
    const auto nearest = (long) std::lround (midi);
    const auto cents = (int) std::lround ((midi - (double) nearest) * 100.0);
    const auto index = (int) (((nearest % 12) + 12) % 12);
    const auto octave = (long) std::floor ((double) nearest / 12.0) - 1;
    return juce::String (names[index]) + juce::String (octave) + " " + (cents >= 0 ? "+" : "") + juce::String (cents) +
           " ct";
}

juce::String hertz (double hz)
{
    return (hz < 1000.0 ? juce::String (hz, 1) : juce::String (juce::roundToInt (hz))) + " Hz";
}

juce::String levels (double leftDb, double rightDb)
{
    const auto level = [] (double db)
    { return !std::isfinite (db) || db <= -179.0 ? juce::String ("-inf") : juce::String (db, 1); };
    return "L " + level (leftDb) + " dB   R " + level (rightDb) + " dB";
}

Peak interpolatePeak (const float* db, int numBins, int bin)
{
    if (bin <= 0 || bin >= numBins - 1)
        return {(double) bin, (double) db[juce::jlimit (0, numBins - 1, bin)]};

    const double a = db[bin - 1], b = db[bin], c = db[bin + 1];
    const double denominator = a - 2.0 * b + c;
    if (!(denominator < 0.0) || !std::isfinite (denominator))
        return {(double) bin, b};

    const double p = juce::jlimit (-0.5, 0.5, 0.5 * (a - c) / denominator);
    return {(double) bin + p, b - 0.25 * (a - c) * p};
}

SpectrumReading readSpectrum (const float* leftDb, const float* rightDb, int numBins, int fftSize, double sampleRate,
                              const FrequencyAxis& axis, float x, float width, float snapPixels)
{
    SpectrumReading r;
    r.resolution = sampleRate / fftSize;
    const auto binOf = [&] (float px)
    {
        const double f = axis.toFrequency (px, width);
        return juce::jlimit (0, numBins - 1, (int) std::lround (f / r.resolution));
    };

    // The loudest local peak of either channel within reach of the cursor.
    const int lo = binOf (x - snapPixels), hi = binOf (x + snapPixels);
    int best = -1;
    float bestDb = -1.0e9f;
    for (int b = juce::jmax (1, lo); b <= juce::jmin (numBins - 2, hi); ++b)
        for (const float* db : {leftDb, rightDb})
            if (db[b] > db[b - 1] && db[b] >= db[b + 1] && db[b] > bestDb)
            {
                bestDb = db[b];
                best = b;
            }

    if (best >= 0)
    {
        const auto left = interpolatePeak (leftDb, numBins, best), right = interpolatePeak (rightDb, numBins, best);
        const bool leftLouder = left.db >= right.db;
        r.frequency = (leftLouder ? left.bin : right.bin) * r.resolution;
        r.leftDb = left.db;
        r.rightDb = right.db;
        r.onPeak = true;
        return r;
    }

    const int b = binOf (x);
    r.frequency = axis.toFrequency (x, width);
    r.leftDb = leftDb[b];
    r.rightDb = rightDb[b];
    return r;
}
} // namespace Readout
