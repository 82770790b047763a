// The frequency axis the spectrum and the sonogram share, so a tone sits at the same
// x in both: a range and a linear or logarithmic scale.
#pragma once

struct FrequencyAxis
{
    float minFreq = 20.0f, maxFreq = 20000.0f;
    bool logScale = false;

    /** x of a frequency for a view `width` wide; the range ends land on the edges and
        frequencies outside it are pinned to them. */
    float toX (float frequency, float width) const;

    /** The frequency at x, the inverse of toX inside the range. */
    float toFrequency (float x, float width) const;
};
