// What a view's hover readout says: the note nearest a frequency, frequencies and levels
// as printed, and the spectrum's level and peak under the cursor, with the peak placed
// between bins.
#pragma once

#include "views/FrequencyAxis.h"

#include <juce_core/juce_core.h>

namespace Readout
{
/** The nearest equal-tempered note (A4 = 440 Hz) and the distance to it, e.g. "A4 +3 ct". */
juce::String noteName (double hz);

/** A frequency as the readouts print it: to a tenth of a hertz below 1 kHz, in whole
    hertz above, e.g. "440.0 Hz", "2344 Hz". */
juce::String hertz (double hz);

/** Both channels' levels as the readouts print them, e.g. "L -12.3 dB   R -inf dB" (or
    "M" and "S" for mid and side):
    -179 dB and below, or not finite, read "-inf". */
juce::String levels (double leftDb, double rightDb, bool midSide = false);

/** A peak's place between bins and its level, from a parabola through the peak bin's
    dB level and its two neighbours'. */
struct Peak
{
    double bin = 0.0;
    double db = 0.0;
};
Peak interpolatePeak (const float* db, int numBins, int bin);

struct SpectrumReading
{
    double frequency = 0.0;  // Hz
    double resolution = 0.0; // Hz, one bin of the transform behind the point
    double leftDb = 0.0, rightDb = 0.0;
    bool onPeak = false; // snapped to a peak near the cursor
};

/** A spectrum as drawn: points in rising frequency with both channels' levels and the
    bin width behind each. */
struct Curve
{
    const float* frequencies = nullptr;
    const float* leftDb = nullptr;
    const float* rightDb = nullptr;
    const float* resolutions = nullptr;
    int size = 0;
};

/** What the spectrum shows at x: the frequency under the cursor and each channel's level
    there, or, when a peak lies within snapPixels of the cursor, that peak's interpolated
    frequency and levels. */
SpectrumReading readSpectrum (const Curve& curve, const FrequencyAxis& axis, float x, float width,
                              float snapPixels = 6.0f);
} // namespace Readout
