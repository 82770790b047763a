// Linear and logarithmic frequency mapping, safe for degenerate ranges.
#include "views/FrequencyAxis.h"

#include "views/ViewPainting.h"

#include <algorithm>
#include <cmath>

float FrequencyAxis::toX (float frequency, float width) const
{
    if (frequency < minFreq)
        return 0.0f;
    if (frequency > maxFreq)
        return width;

    // A zero-width range (both thumbs on one value) puts everything on the left edge.
    float x = 0.0f;
    if (logScale)
        x = ViewPainting::normalise (std::log10 (frequency / minFreq), 0.0f, std::log10 (maxFreq / minFreq)) * width;
    else if (maxFreq > minFreq)
        x = (frequency - minFreq) * width / (maxFreq - minFreq);

    return std::isfinite (x) ? std::clamp (x, 0.0f, std::max (0.0f, width)) : 0.0f;
}

float FrequencyAxis::toFrequency (float x, float width) const
{
    const float t = width > 0.0f ? x / width : 0.0f;
    const float f = logScale ? minFreq * std::pow (maxFreq / minFreq, t) : minFreq + t * (maxFreq - minFreq);
    return std::isfinite (f) ? f : minFreq;
}
