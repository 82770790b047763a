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

/** Where the vertical line at x crosses a convex polygon: one span, or none. */
bool crossPolygon (const juce::Point<float>* corners, int count, float x, float& low, float& high)
{
    low = std::numeric_limits<float>::max();
    high = std::numeric_limits<float>::lowest();

    for (int i = 0; i < count; ++i)
    {
        const auto p = corners[i], q = corners[(i + 1) % count];
        if (x < std::min (p.x, q.x) || x > std::max (p.x, q.x))
            continue;

        if (p.x == q.x)
        {
            low = std::min ({low, p.y, q.y});
            high = std::max ({high, p.y, q.y});
        }
        else
        {
            const float y = p.y + (x - p.x) * (q.y - p.y) / (q.x - p.x);
            low = std::min (low, y);
            high = std::max (high, y);
        }
    }

    return low <= high;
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

void TraceRasteriser::addSpan (Span span, float weight, int height)
{
    // Clamps the span to the image's rows 0 to height. An empty or fully outside span adds
    // nothing.
    const float a = std::max (0.0f, span.low), b = std::min ((float) height, span.high);
    if (!(a < b))
        return;

    const int ya = (int) a;
    // A span ending exactly at height would give row height, so it is pulled back to the last row.
    // That row then gets its full fractional share.
    const int yb = std::min (height - 1, (int) b);
    touchedLow = std::min (touchedLow, ya);
    touchedHigh = std::max (touchedHigh, yb);

    if (ya == yb)
    {
        // Both ends lie in one row, so that row gets just the covered length.
        partial[(size_t) ya] += (b - a) * weight;
        return;
    }

    // Partly covered end rows here; the full rows between as a run, summed once per column.
    partial[(size_t) ya] += ((float) ya + 1.0f - a) * weight;
    partial[(size_t) yb] += (b - (float) yb) * weight;
    // A difference array: +weight at the first full row and -weight at the last partial row. For
    // span 2.25 to 5.5 with weight 0.25, rows 2 and 5 get 0.1875 and 0.125 in partial, and runs
    // marks rows 3 and 4 as fully covered.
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
        // Running sum of the runs differences, turning the marks from addSpan into per-row
        // full-coverage amounts.
        run += runs[(size_t) y];
        const float coverage = std::min (1.0f, partial[(size_t) y] + run);
        // Both buffers are zeroed as they are read, so the next column starts clean without a full
        // clear.
        partial[(size_t) y] = 0.0f;
        runs[(size_t) y] = 0.0f;

        const float a = coverage * alpha;
        // Below half an 8-bit level the blend would round to no change, so it is skipped.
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

    // Marks the column empty; stroke() then skips blendColumn until addSpan touches a row again.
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
        // The normal has length r, half the stroke width. A zero-length segment gets a zero
        // normal, which the valid check keeps from being used.
        return length > 0.0f ? juce::Point<float> (-d.y, d.x) * (r / length) : juce::Point<float>();
    };

    for (size_t i = 0; i + 1 < n; ++i)
    {
        auto& s = shapes[i];
        const auto a = points[i], b = points[i + 1];
        // Non-finite or zero-length segments get no shape, and the column loop skips them.
        s.valid = isFinite (a) && isFinite (b) && a != b;
        s.jointCorners = 0;
        if (!s.valid)
            continue;

        const auto normal = normalOf (a, b);
        // The segment's band: a rectangle r either side of a to b, corners in order around it.
        s.band[0] = a + normal;
        s.band[1] = b + normal;
        s.band[2] = b - normal;
        s.band[3] = a - normal;
        s.left = std::min (a.x, b.x) - std::abs (normal.x);
        s.right = std::max (a.x, b.x) + std::abs (normal.x);

        // The joint at b with the next segment, on the outer side of the turn.
        if (i + 2 < n && isFinite (points[i + 2]) && points[i + 2] != b)
        {
            const auto c = points[i + 2];
            const auto next = normalOf (b, c);
            // The sign of the cross product says which way the path turns. side picks the offset
            // lines on the outer side, where a gap would otherwise open between the bands.
            const float turn = (b - a).x * (c - b).y - (b - a).y * (c - b).x;
            const float side = turn > 0.0f ? -1.0f : 1.0f;
            const auto p1 = a + normal * side, p2 = b + normal * side, p3 = b + next * side, p4 = c + next * side;

            juce::Point<float> miter;
            float beyondSquared = 0.0f;
            // Equal p2 and p3 means the two segments have the same direction, so no gap opens.
            // Lines that do cross within both segments overlap and need nothing.
            if (p2 != p3 && !intersectLines (p1, p2, p3, p4, miter, beyondSquared))
            {
                s.joint[0] = b;
                s.joint[1] = p2;
                // beyondSquared is the squared distance from p2 to the miter point. The miter is
                // kept only when that point lies past p2 and within 3 × thickness of it; otherwise
                // a bevel is drawn.
                if (beyondSquared > 0.0f && beyondSquared < maxMiterSquared)
                {
                    s.joint[2] = miter;
                    s.joint[3] = p3;
                    s.jointCorners = 4;
                }
                else
                {
                    s.joint[2] = p3; // too long a miter: a bevel
                    s.jointCorners = 3;
                }

                for (int k = 0; k < s.jointCorners; ++k)
                {
                    s.left = std::min (s.left, s.joint[k].x);
                    s.right = std::max (s.right, s.joint[k].x);
                }
            }
        }
    }

    // Lets a column stop looking at shapes as soon as none further on can reach it.
    float least = std::numeric_limits<float>::max();
    // Suffix minimum: leftFromHere is the smallest left of any valid shape from this one to the
    // end.
    for (size_t i = shapes.size(); i-- > 0;)
    {
        if (shapes[i].valid)
            least = std::min (least, shapes[i].left);
        shapes[i].leftFromHere = least;
    }
}

void TraceRasteriser::stroke (juce::Image::BitmapData& pixels, const std::vector<juce::Point<float>>& points,
                              float thickness, juce::Colour colour)
{
    const int width = pixels.width, height = pixels.height;
    const size_t n = points.size();
    const float r = 0.5f * thickness;

    if (n < 2 || width <= 0 || height <= 0 || !(r > 0.0f) || pixels.pixelFormat != juce::Image::ARGB)
        return;

    // Both buffers are sized height + 1 and zeroed. addSpan and blendColumn rely on them starting
    // at zero.
    partial.assign ((size_t) height + 1, 0.0f);
    runs.assign ((size_t) height + 1, 0.0f);
    touchedLow = std::numeric_limits<int>::max();
    touchedHigh = -1;

    buildShapes (points, r, thickness);

    float left = std::numeric_limits<float>::max(), right = std::numeric_limits<float>::lowest();
    for (const auto& s : shapes)
        if (s.valid)
        {
            left = std::min (left, s.left);
            right = std::max (right, s.right);
        }
    // No valid segment at all, so nothing to draw.
    if (left > right)
        return;

    const int firstColumn = std::max (0, (int) std::floor (left));
    const int lastColumn = std::min (width - 1, (int) std::floor (right));
    size_t first = 0; // every shape before this one ends left of the current column
    const float weight = 1.0f / (float) samplesAcross;

    for (int column = firstColumn; column <= lastColumn; ++column)
    {
        // Columns only grow, so a leading shape ending left of this column can never be reached
        // again and is skipped for good.
        while (first < shapes.size() && (!shapes[first].valid || shapes[first].right < (float) column))
            ++first;

        for (int k = 0; k < samplesAcross; ++k)
        {
            // The four sample lines sit at column + 0.125, 0.375, 0.625 and 0.875. Each adds a
            // quarter of its covered length to the rows it crosses.
            const float x = (float) column + ((float) k + 0.5f) * weight;
            spans.clear();

            for (size_t i = first; i < shapes.size(); ++i)
            {
                const auto& s = shapes[i];
                if (s.leftFromHere > x)
                    break; // no later shape reaches this line
                if (!s.valid || s.left > x || s.right < x)
                    continue;

                float low = 0.0f, high = 0.0f;
                if (crossPolygon (s.band, 4, x, low, high))
                    spans.push_back ({low, high});
                // The joint is a separate convex polygon, so it adds its own span; the merge below
                // combines the overlap.
                if (s.jointCorners > 0 && crossPolygon (s.joint, s.jointCorners, x, low, high))
                    spans.push_back ({low, high});
            }

            // Merge overlapping spans, so rows covered twice count once.
            std::sort (spans.begin(), spans.end(), [] (const Span& p, const Span& q) { return p.low < q.low; });
            for (size_t s = 0; s < spans.size();)
            {
                Span merged = spans[s++];
                // Sorted by low, spans are joined while the next one starts before the current one
                // ends. For example, 1 to 3, 2 to 5 and 7 to 8 become 1 to 5 and 7 to 8.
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
        // Scaled points go into the member buffer, so repeat calls at the same size do not
        // allocate.
        scaled.resize (points.size());
        for (size_t i = 0; i < points.size(); ++i)
            scaled[i] = points[i] * scale;
        source = &scaled;
    }

    // The wide glow is drawn first so the thin line lands on top of it; both widths scale with the
    // points.
    stroke (pixels, *source, glowWidth * scale, colour.withAlpha (glowAlpha));
    stroke (pixels, *source, lineWidth * scale, colour.withAlpha (lineAlpha));
}
