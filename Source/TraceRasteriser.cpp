// Column-span trace drawing: per column, where a stroke of each segment crosses four
// vertical sample lines, merged and turned into per-row coverage.
#include "TraceRasteriser.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr int samplesAcross = 4;

bool isFinite (juce::Point<float> p)
{
    return std::isfinite (p.x) && std::isfinite (p.y);
}

/** Where the vertical line at x crosses the stroke of one segment: the set of points
    within r of the segment is convex, so the crossing is one span (or none). */
bool crossSegment (juce::Point<float> a, juce::Point<float> b, float r, float x, float& low, float& high)
{
    low = std::numeric_limits<float>::max();
    high = std::numeric_limits<float>::lowest();

    const auto disc = [&] (juce::Point<float> c)
    {
        const float dx = x - c.x;
        if (std::abs (dx) <= r)
        {
            const float h = std::sqrt (r * r - dx * dx);
            low = std::min (low, c.y - h);
            high = std::max (high, c.y + h);
        }
    };
    disc (a);
    disc (b);

    const float dx = b.x - a.x, dy = b.y - a.y;
    const float length = std::sqrt (dx * dx + dy * dy);

    if (length > 0.0f)
    {
        if (dx > 1.0e-6f)
        {
            // Points a + t (b - a) + u n, t in [0, 1], |u| <= r, with n the unit normal:
            // on the line, t follows from u, so clip u to where t stays within the segment.
            const float nx = -dy / length, ny = dx / length;
            float uLow = -r, uHigh = r;

            if (std::abs (nx) > 1.0e-9f)
            {
                float u0 = (x - a.x - dx) / nx, u1 = (x - a.x) / nx;
                if (u0 > u1)
                    std::swap (u0, u1);
                uLow = std::max (uLow, u0);
                uHigh = std::min (uHigh, u1);
            }
            else if (x < a.x || x > b.x)
            {
                uHigh = uLow - 1.0f; // a flat segment that does not reach this line
            }

            if (uLow <= uHigh)
                for (const float u : {uLow, uHigh})
                {
                    const float t = (x - a.x - u * nx) / dx;
                    const float y = a.y + t * dy + u * ny;
                    low = std::min (low, y);
                    high = std::max (high, y);
                }
        }
        else if (std::abs (x - a.x) <= r)
        {
            // A vertical segment covers its whole length on every line within r of it.
            low = std::min (low, std::min (a.y, b.y));
            high = std::max (high, std::max (a.y, b.y));
        }
    }

    return low <= high;
}
} // namespace

void TraceRasteriser::addSpan (Span span, float weight, int height)
{
    const float a = std::max (0.0f, span.low), b = std::min ((float) height, span.high);
    if (!(a < b))
        return;

    const int ya = (int) a;
    const int yb = std::min (height - 1, (int) b);
    touchedLow = std::min (touchedLow, ya);
    touchedHigh = std::max (touchedHigh, yb);

    if (ya == yb)
    {
        partial[(size_t) ya] += (b - a) * weight;
        return;
    }

    // Partly covered end rows here; the full rows between as a run, summed once per column.
    partial[(size_t) ya] += ((float) ya + 1.0f - a) * weight;
    partial[(size_t) yb] += (b - (float) yb) * weight;
    runs[(size_t) ya + 1] += weight;
    runs[(size_t) yb] -= weight;
}

void TraceRasteriser::blendColumn (juce::Image::BitmapData& pixels, int column, juce::Colour colour)
{
    const float alpha = colour.getFloatAlpha();
    const auto red = (float) colour.getRed(), green = (float) colour.getGreen(), blue = (float) colour.getBlue();
    float run = 0.0f;

    for (int y = touchedLow; y <= touchedHigh; ++y)
    {
        run += runs[(size_t) y];
        const float coverage = std::min (1.0f, partial[(size_t) y] + run);
        partial[(size_t) y] = 0.0f;
        runs[(size_t) y] = 0.0f;

        const float a = coverage * alpha;
        if (a <= 0.5f / 255.0f)
            continue;

        // Source over, premultiplied: out = colour * a + pixel * (1 - a).
        auto* p = reinterpret_cast<juce::PixelARGB*> (pixels.getPixelPointer (column, y));
        const float keep = 1.0f - a;
        p->setARGB ((juce::uint8) (255.0f * a + (float) p->getAlpha() * keep + 0.5f),
                    (juce::uint8) (red * a + (float) p->getRed() * keep + 0.5f),
                    (juce::uint8) (green * a + (float) p->getGreen() * keep + 0.5f),
                    (juce::uint8) (blue * a + (float) p->getBlue() * keep + 0.5f));
    }

    touchedLow = std::numeric_limits<int>::max();
    touchedHigh = -1;
}

void TraceRasteriser::stroke (juce::Image::BitmapData& pixels, const std::vector<juce::Point<float>>& points,
                              float thickness, juce::Colour colour)
{
    const int width = pixels.width, height = pixels.height;
    const size_t n = points.size();
    const float r = 0.5f * thickness;

    if (n < 2 || width <= 0 || height <= 0 || !(r > 0.0f) || pixels.pixelFormat != juce::Image::ARGB)
        return;

    partial.assign ((size_t) height + 1, 0.0f);
    runs.assign ((size_t) height + 1, 0.0f);
    touchedLow = std::numeric_limits<int>::max();
    touchedHigh = -1;

    // The columns the stroke can reach.
    float left = std::numeric_limits<float>::max(), right = std::numeric_limits<float>::lowest();
    for (const auto& p : points)
        if (isFinite (p))
        {
            left = std::min (left, p.x);
            right = std::max (right, p.x);
        }
    if (left > right)
        return;

    const int firstColumn = std::max (0, (int) std::floor (left - r));
    const int lastColumn = std::min (width - 1, (int) std::floor (right + r));
    size_t first = 0; // no segment before this one reaches the current column
    const float weight = 1.0f / (float) samplesAcross;

    for (int column = firstColumn; column <= lastColumn; ++column)
    {
        while (first + 1 < n && (!isFinite (points[first + 1]) || points[first + 1].x + r < (float) column))
            ++first;

        for (int k = 0; k < samplesAcross; ++k)
        {
            const float x = (float) column + ((float) k + 0.5f) * weight;
            spans.clear();

            for (size_t i = first; i + 1 < n; ++i)
            {
                const auto a = points[i], b = points[i + 1];
                if (!isFinite (a) || !isFinite (b))
                    continue;
                if (a.x - r > x)
                    break; // x never decreases: no later segment reaches this line
                if (b.x + r < x)
                    continue;

                float low = 0.0f, high = 0.0f;
                if (crossSegment (a, b, r, x, low, high))
                    spans.push_back ({low, high});
            }

            // Merge overlapping spans, so rows covered twice count once.
            std::sort (spans.begin(), spans.end(), [] (const Span& p, const Span& q) { return p.low < q.low; });
            for (size_t s = 0; s < spans.size();)
            {
                Span merged = spans[s++];
                while (s < spans.size() && spans[s].low <= merged.high)
                    merged.high = std::max (merged.high, spans[s++].high);
                addSpan (merged, weight, height);
            }
        }

        if (touchedLow <= touchedHigh)
            blendColumn (pixels, column, colour);
    }
}

void TraceRasteriser::drawTrace (juce::Image::BitmapData& pixels, const std::vector<juce::Point<float>>& points,
                                 juce::Colour colour, juce::uint8 lineAlpha, float scale)
{
    const std::vector<juce::Point<float>>* source = &points;

    if (scale != 1.0f)
    {
        scaled.resize (points.size());
        for (size_t i = 0; i < points.size(); ++i)
            scaled[i] = points[i] * scale;
        source = &scaled;
    }

    stroke (pixels, *source, glowWidth * scale, colour.withAlpha (glowAlpha));
    stroke (pixels, *source, lineWidth * scale, colour.withAlpha (lineAlpha));
}
