// Column-span trace drawing: where each segment's stroke shapes cross a few vertical
// sample lines per column, kept as one span per line and turned into per-row coverage.
#include "views/TraceRasteriser.h"

#include <algorithm>
#include <cmath>

namespace
{
bool isFinite (juce::Point<float> p)
{
    return std::isfinite (p.x) && std::isfinite (p.y);
}

/** JUCE's stroker: where the lines p1-p2 and p3-p4 meet, and how far beyond p2 that
    is (squared; negative when short of p2). True when they cross within both. */
bool intersectLines (juce::Point<float> p1, juce::Point<float> p2, juce::Point<float> p3, juce::Point<float> p4,
                     juce::Point<float>& at, float& beyondSquared)
{
    const auto d1 = p2 - p1, d2 = p4 - p3;
    const float divisor = d1.x * d2.y - d2.x * d1.y;

    if (divisor == 0.0f)
    {
        at = (p2 + p3) * 0.5f;
        beyondSquared = 0.0f;
        return false;
    }

    const float along1 = ((p1.y - p3.y) * d2.x - (p1.x - p3.x) * d2.y) / divisor;
    at = p1 + d1 * along1;

    if (along1 >= 0.0f && along1 <= 1.0f)
    {
        const float along2 = ((p1.y - p3.y) * d1.x - (p1.x - p3.x) * d1.y) / divisor;
        if (along2 >= 0.0f && along2 <= 1.0f)
        {
            beyondSquared = 0.0f;
            return true;
        }
    }

    beyondSquared = (along1 - 1.0f) * (along1 - 1.0f) * (d1.x * d1.x + d1.y * d1.y);
    if (along1 < 1.0f)
        beyondSquared = -beyondSquared;
    return false;
}
} // namespace

void TraceRasteriser::Polygon::set (const juce::Point<float>* corners, int numCorners)
{
    count = numCorners;
    left = std::numeric_limits<float>::max();
    right = std::numeric_limits<float>::lowest();
    for (int i = 0; i < numCorners; ++i)
    {
        left = std::min (left, corners[i].x);
        right = std::max (right, corners[i].x);

        auto p = corners[i], q = corners[(i + 1) % numCorners];
        if (q.x < p.x)
            std::swap (p, q);
        auto& e = edges[i];
        e.xLow = p.x;
        e.xHigh = q.x;
        e.yAtLow = p.y;
        e.yOther = q.y;
        e.vertical = q.x == p.x;
        e.slope = e.vertical ? 0.0f : (q.y - p.y) / (q.x - p.x);
    }
}

bool TraceRasteriser::Polygon::cross (float x, float& low, float& high) const
{
    low = std::numeric_limits<float>::max();
    high = std::numeric_limits<float>::lowest();

    for (int i = 0; i < count; ++i)
    {
        const auto& e = edges[i];
        if (x < e.xLow || x > e.xHigh)
            continue;

        if (e.vertical)
        {
            low = std::min ({low, e.yAtLow, e.yOther});
            high = std::max ({high, e.yAtLow, e.yOther});
        }
        else
        {
            const float y = e.yAtLow + (x - e.xLow) * e.slope;
            low = std::min (low, y);
            high = std::max (high, y);
        }
    }

    return low <= high;
}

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
    // JUCE's own blending arithmetic, as its solid fills use: the colour premultiplied,
    // scaled by an 8-bit coverage level, over the pixel.
    const auto source = colour.getPixelARGB();
    float run = 0.0f;
    auto* line = pixels.getPixelPointer (column, touchedLow);

    for (int y = touchedLow; y <= touchedHigh; ++y, line += pixels.lineStride)
    {
        run += runs[(size_t) y];
        const int level = (int) (std::min (1.0f, partial[(size_t) y] + run) * 255.0f + 0.5f);
        partial[(size_t) y] = 0.0f;
        runs[(size_t) y] = 0.0f;

        auto* p = reinterpret_cast<juce::PixelARGB*> (line);
        if (level >= 255)
            p->blend (source);
        else if (level > 0)
            p->blend (source, (juce::uint32) level);
    }

    touchedLow = std::numeric_limits<int>::max();
    touchedHigh = -1;
}

void TraceRasteriser::buildShapes (const std::vector<juce::Point<float>>& points, float r, float thickness)
{
    const size_t n = points.size();
    shapes.resize (n - 1);
    const float maxMiterSquared = 9.0f * thickness * thickness;

    const auto normalOf = [r] (juce::Point<float> a, juce::Point<float> b)
    {
        const auto d = b - a;
        const float length = std::sqrt (d.x * d.x + d.y * d.y);
        return length > 0.0f ? juce::Point<float> (-d.y, d.x) * (r / length) : juce::Point<float>();
    };

    for (size_t i = 0; i + 1 < n; ++i)
    {
        auto& s = shapes[i];
        const auto a = points[i], b = points[i + 1];
        s.valid = isFinite (a) && isFinite (b) && a != b;
        s.joint.count = 0;
        if (!s.valid)
            continue;

        const auto normal = normalOf (a, b);
        const juce::Point<float> band[] = {a + normal, b + normal, b - normal, a - normal};
        s.band.set (band, 4);

        // The joint at b with the next segment, on the outer side of the turn.
        if (i + 2 < n && isFinite (points[i + 2]) && points[i + 2] != b)
        {
            const auto c = points[i + 2];
            const auto next = normalOf (b, c);
            const float turn = (b - a).x * (c - b).y - (b - a).y * (c - b).x;
            const float side = turn > 0.0f ? -1.0f : 1.0f;
            const auto p1 = a + normal * side, p2 = b + normal * side, p3 = b + next * side, p4 = c + next * side;

            juce::Point<float> miter;
            float beyondSquared = 0.0f;
            if (p2 != p3 && !intersectLines (p1, p2, p3, p4, miter, beyondSquared))
            {
                juce::Point<float> joint[] = {b, p2, miter, p3};
                int corners = 4;
                if (!(beyondSquared > 0.0f && beyondSquared < maxMiterSquared))
                {
                    joint[2] = p3; // too long a miter: a bevel
                    corners = 3;
                }
                s.joint.set (joint, corners);
            }
        }
    }
}

void TraceRasteriser::stroke (juce::Image::BitmapData& pixels, const std::vector<juce::Point<float>>& points,
                              float thickness, juce::Colour colour, int samplesAcross)
{
    samplesAcross = juce::jlimit (1, 16, samplesAcross);

    const int width = pixels.width, height = pixels.height;
    const size_t n = points.size();
    const float r = 0.5f * thickness;

    if (n < 2 || width <= 0 || height <= 0 || !(r > 0.0f) || pixels.pixelFormat != juce::Image::ARGB)
        return;

    partial.assign ((size_t) height + 1, 0.0f);
    runs.assign ((size_t) height + 1, 0.0f);
    touchedLow = std::numeric_limits<int>::max();
    touchedHigh = -1;

    buildShapes (points, r, thickness);

    float left = std::numeric_limits<float>::max(), right = std::numeric_limits<float>::lowest();
    for (const auto& s : shapes)
        if (s.valid)
        {
            left = std::min (left, s.band.left);
            right = std::max (right, s.band.right);
            if (s.joint.count > 0)
            {
                left = std::min (left, s.joint.left);
                right = std::max (right, s.joint.right);
            }
        }
    if (left > right)
        return;

    const int firstColumn = std::max (0, (int) std::floor (left));
    const int lastColumn = std::min (width - 1, (int) std::floor (right));
    if (firstColumn > lastColumn)
        return;

    // Where each shape crosses each sample line. The stroke of a line whose x never
    // decreases crosses a vertical line in one piece, so each line keeps one span.
    const int firstLine = firstColumn * samplesAcross, lastLine = lastColumn * samplesAcross + samplesAcross - 1;
    lows.assign ((size_t) (lastLine - firstLine + 1), std::numeric_limits<float>::max());
    highs.assign ((size_t) (lastLine - firstLine + 1), std::numeric_limits<float>::lowest());

    const auto scatter = [&] (const Polygon& polygon)
    {
        // Sample line k sits at x = (k + 0.5) / samplesAcross.
        const int from = std::max (firstLine, (int) std::ceil (polygon.left * (float) samplesAcross - 0.5f));
        const int to = std::min (lastLine, (int) std::floor (polygon.right * (float) samplesAcross - 0.5f));
        for (int k = from; k <= to; ++k)
        {
            float low = 0.0f, high = 0.0f;
            if (polygon.cross (((float) k + 0.5f) / (float) samplesAcross, low, high))
            {
                auto& l = lows[(size_t) (k - firstLine)];
                auto& h = highs[(size_t) (k - firstLine)];
                l = std::min (l, low);
                h = std::max (h, high);
            }
        }
    };

    for (const auto& s : shapes)
    {
        if (!s.valid)
            continue;
        scatter (s.band);
        if (s.joint.count > 0)
            scatter (s.joint);
    }

    const float weight = 1.0f / (float) samplesAcross;
    for (int column = firstColumn; column <= lastColumn; ++column)
    {
        for (int k = 0; k < samplesAcross; ++k)
        {
            const auto line = (size_t) (column * samplesAcross + k - firstLine);
            if (lows[line] <= highs[line])
                addSpan ({lows[line], highs[line]}, weight, height);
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

    // The faint glow needs less horizontal precision than the line over it.
    stroke (pixels, *source, glowWidth * scale, colour.withAlpha (glowAlpha), 2);
    stroke (pixels, *source, lineWidth * scale, colour.withAlpha (lineAlpha), 4);
}
