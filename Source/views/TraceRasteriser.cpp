// Column-span trace drawing: where each segment's stroke shapes cross a few vertical
// sample lines per column, kept as one span per line and turned into per-row coverage.
#include "views/TraceRasteriser.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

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

// Below this horizontal share of its direction a segment is drawn as vertical: its
// stroke's slanted sides would need slopes too steep for float.
constexpr float nearlyVertical = 1.0e-4f;

// Sample lines a pixel column for the glow, and for the line of a jagged trace (noise,
// high tones) and of a smooth one. A smooth trace's long steep edges show every
// misplaced sample along their length; on a jagged one the tips and overlaps dominate,
// and twice the lines would cost a tenth of a frame.
constexpr int glowSamples = 2, jaggedTraceLineSamples = 4, smoothTraceLineSamples = 8;
// More turns than this a pixel column (from rising to falling or back) make a trace jagged.
constexpr float jaggedTurns = 0.25f;

// Four sample lines at a time: a segment's shapes cross a handful of lines, and each
// line's bound is the same few operations.
using Floats = float __attribute__ ((vector_size (16)));
using Mask = int __attribute__ ((vector_size (16)));
constexpr int lanes = 4;
const Floats laneCentres{0.5f, 1.5f, 2.5f, 3.5f}; // sample line k + i sits at x = (k + i + 0.5) / across
const Mask laneIndices{0, 1, 2, 3};
const Mask allLanes{-1, -1, -1, -1};

Floats load (const float* p)
{
    Floats v;
    std::memcpy (&v, p, sizeof (v));
    return v;
}

void store (float* p, Floats v)
{
    std::memcpy (p, &v, sizeof (v));
}

/** Lowers lows[k..] and raises highs[k..] to take in low and high, on the lines up to
    `last` where `crosses` is set. */
void widen (float* lows, float* highs, int k, int last, Floats low, Floats high, Mask crosses)
{
    crosses &= (k + laneIndices) <= last;
    const Floats l = load (lows + k), h = load (highs + k);
    store (lows + k, (crosses & (low < l)) ? low : l);
    store (highs + k, (crosses & (high > h)) ? high : h);
}

/** Widens every line from `from` to `to` to take in the whole of low to high: what a
    vertical stroke shape gives the lines it stands on. */
void widenWhole (float* lows, float* highs, int from, int to, float low, float high)
{
    const Floats lowLanes = Floats{} + low, highLanes = Floats{} + high;
    for (int k = from; k <= to; k += lanes)
        widen (lows, highs, k, to, lowLanes, highLanes, allLanes);
}
} // namespace

void TraceRasteriser::buildSegments (const std::vector<juce::Point<float>>& points)
{
    const size_t n = points.size();
    segments.resize (n - 1);

    // The miter limit, three widths, is (6 r)^2 beyond the segment's end: at r = 1, 36.
    constexpr float maxMiterSquared = 36.0f;

    const auto unitNormal = [] (juce::Point<float> a, juce::Point<float> b)
    {
        const auto d = b - a;
        const float length = std::sqrt (d.x * d.x + d.y * d.y);
        return length > 0.0f ? juce::Point<float> (-d.y, d.x) / length : juce::Point<float>();
    };

    // A segment's normal, worked out for the joint before it, is not worked out again.
    juce::Point<float> carried;
    bool haveCarried = false;

    for (size_t i = 0; i + 1 < n; ++i)
    {
        auto& s = segments[i];
        s.a = points[i];
        s.b = points[i + 1];
        s.valid = isFinite (s.a) && isFinite (s.b) && s.a != s.b;
        s.jointCorners = 0;
        const bool known = std::exchange (haveCarried, false);
        if (!s.valid)
            continue;

        const auto normal = known ? carried : unitNormal (s.a, s.b);
        s.ux = normal.y;
        s.uy = -normal.x;

        // The joint at b with the next segment, on the outer side of the turn.
        if (i + 2 < n && isFinite (points[i + 2]) && points[i + 2] != s.b)
        {
            const auto a = s.a, b = s.b, c = points[i + 2];
            const auto next = unitNormal (b, c);
            carried = next;
            haveCarried = true;
            const float turn = (b - a).x * (c - b).y - (b - a).y * (c - b).x;
            const float side = turn > 0.0f ? -1.0f : 1.0f;
            const auto p1 = a + normal * side, p2 = b + normal * side, p3 = b + next * side, p4 = c + next * side;

            juce::Point<float> miter;
            float beyondSquared = 0.0f;
            if (p2 != p3 && !intersectLines (p1, p2, p3, p4, miter, beyondSquared))
            {
                s.joint[0] = p2 - b;
                s.joint[1] = miter - b;
                s.joint[2] = p3 - b;
                // Too long a miter: a bevel.
                s.jointCorners = beyondSquared > 0.0f && beyondSquared < maxMiterSquared ? 4 : 3;
            }
        }
    }
}

void TraceRasteriser::lineRange (const Layer& layer, float left, float right, int& from, int& to)
{
    // Sample line k sits at x = (k + 0.5) / across.
    const auto across = (float) layer.samplesAcross;
    from = std::max (layer.firstLine, (int) std::ceil (left * across - 0.5f));
    to = std::min (layer.lastLine, (int) std::floor (right * across - 0.5f));
}

void TraceRasteriser::scatterEdge (Layer& layer, juce::Point<float> p, juce::Point<float> q)
{
    if (q.x < p.x)
        std::swap (p, q);

    const float perLine = 1.0f / (float) layer.samplesAcross;
    int from = 0, to = -1;
    lineRange (layer, p.x, q.x, from, to);
    float* lows = layer.lows.data() - layer.firstLine;
    float* highs = layer.highs.data() - layer.firstLine;

    if (!(q.x - p.x > nearlyVertical * std::abs (q.y - p.y)))
    {
        // Met by a sample line only where it stands on one: its whole length.
        widenWhole (lows, highs, from, to, std::min (p.y, q.y), std::max (p.y, q.y));
        return;
    }

    const float slope = (q.y - p.y) / (q.x - p.x);
    for (int k = from; k <= to; k += lanes)
    {
        const Floats y = p.y + (((float) k + laneCentres) * perLine - p.x) * slope;
        widen (lows, highs, k, to, y, y, allLanes);
    }
}

void TraceRasteriser::scatter (Layer& layer, int firstColumn, int lastColumn)
{
    const int across = layer.samplesAcross;
    const float r = layer.r, perLine = 1.0f / (float) across;
    layer.firstLine = firstColumn * across;
    layer.lastLine = lastColumn * across + across - 1;
    // Room for a last group of lanes past the last line.
    const auto lines = (size_t) (layer.lastLine - layer.firstLine + lanes);
    layer.lows.assign (lines, std::numeric_limits<float>::max());
    layer.highs.assign (lines, std::numeric_limits<float>::lowest());

    float* lows = layer.lows.data() - layer.firstLine;
    float* highs = layer.highs.data() - layer.firstLine;

    for (const auto& s : segments)
    {
        if (!s.valid)
            continue;

        // The band: points within r of the line through a and b, between the
        // perpendiculars at a and b. On a vertical line it is the overlap of the two.
        const float spread = r * std::abs (s.uy);
        int from = 0, to = -1;
        lineRange (layer, s.a.x - spread, s.b.x + spread, from, to);

        if (s.ux < nearlyVertical)
        {
            widenWhole (lows, highs, from, to, std::min (s.a.y, s.b.y), std::max (s.a.y, s.b.y));
        }
        else
        {
            const float slope = s.uy / s.ux, halfSpan = r / s.ux;
            // The perpendiculars through a and b, as y = y0 - (x - x0) * capSlope: measured
            // from their own point, so neither loses precision near its end. Which bounds
            // the band from below follows from the direction; a level segment has none.
            constexpr float far = std::numeric_limits<float>::max();
            const float capSlope = s.uy != 0.0f ? s.ux / s.uy : 0.0f;
            const auto lowCap = s.uy > 0.0f ? s.a : s.b, highCap = s.uy > 0.0f ? s.b : s.a;
            const float lowCapY = s.uy != 0.0f ? lowCap.y : -far, highCapY = s.uy != 0.0f ? highCap.y : far;
            for (int k = from; k <= to; k += lanes)
            {
                const Floats x = ((float) k + laneCentres) * perLine;
                const Floats centre = s.a.y + (x - s.a.x) * slope;
                const Floats bandLow = centre - halfSpan, capLow = lowCapY - (x - lowCap.x) * capSlope;
                const Floats bandHigh = centre + halfSpan, capHigh = highCapY - (x - highCap.x) * capSlope;
                const Floats low = bandLow < capLow ? capLow : bandLow;
                const Floats high = capHigh < bandHigh ? capHigh : bandHigh;
                widen (lows, highs, k, to, low, high, low <= high);
            }
        }

        if (s.jointCorners == 0)
            continue;

        // The joint's edges from b run along the two bands' end caps, so on any vertical
        // line they stay within the bands' spans: only its outer edges (the bevel, or the
        // miter's two) can widen a span.
        const auto p2 = s.b + s.joint[0] * r, p3 = s.b + s.joint[2] * r;
        if (s.jointCorners == 4)
        {
            const auto miter = s.b + s.joint[1] * r;
            scatterEdge (layer, p2, miter);
            scatterEdge (layer, miter, p3);
        }
        else
        {
            scatterEdge (layer, p2, p3);
        }
    }
}

void TraceRasteriser::addSpan (Layer& layer, float low, float high, float weight, int height)
{
    const float a = std::max (0.0f, low), b = std::min ((float) height, high);
    if (!(a < b))
        return;

    const int ya = (int) a;
    const int yb = std::min (height - 1, (int) b);
    touchedLow = std::min (touchedLow, ya);
    touchedHigh = std::max (touchedHigh, yb);

    markChange (ya);
    if (ya == yb)
    {
        layer.partial[(size_t) ya] += (b - a) * weight;
        return;
    }
    markChange (ya + 1);
    markChange (yb);

    // Partly covered end rows here; the full rows between as a run, summed once per column.
    layer.partial[(size_t) ya] += ((float) ya + 1.0f - a) * weight;
    layer.partial[(size_t) yb] += (b - (float) yb) * weight;
    layer.runs[(size_t) ya + 1] += weight;
    layer.runs[(size_t) yb] -= weight;
}

void TraceRasteriser::render (juce::Image::BitmapData& pixels, const std::vector<juce::Point<float>>& points,
                              juce::Colour colour, int numLayers, int smoothLineSamples)
{
    const int width = pixels.width, height = pixels.height;
    const size_t n = points.size();

    if (n < 2 || width <= 0 || height <= 0 ||
        (pixels.pixelFormat != juce::Image::ARGB && pixels.pixelFormat != juce::Image::RGB))
        return;

    float widest = 0.0f;
    for (int i = 0; i < numLayers; ++i)
        widest = std::max (widest, layers[i].r);
    if (!(widest > 0.0f) || !std::isfinite (widest))
        return;

    buildSegments (points);

    // Every shape lies within the widest miter of its segment's points.
    float left = std::numeric_limits<float>::max(), right = std::numeric_limits<float>::lowest();
    int turns = 0; // where the trace turns from rising to falling or back
    float lastRise = 0.0f;
    for (const auto& s : segments)
        if (s.valid)
        {
            left = std::min (left, s.a.x);
            right = std::max (right, s.b.x);
            const float rise = s.b.y - s.a.y;
            turns += rise * lastRise < 0.0f ? 1 : 0;
            lastRise = rise != 0.0f ? rise : lastRise;
        }
    if (left > right)
        return;

    if (smoothLineSamples > 0 && (float) turns <= jaggedTurns * (right - left))
        layers[numLayers - 1].samplesAcross = smoothLineSamples;

    const float reach = 8.0f * widest;
    const int firstColumn = (int) std::max (0.0f, std::floor (left - reach));
    const int lastColumn = (int) std::min ((float) width - 1.0f, std::floor (right + reach));
    if (firstColumn > lastColumn)
        return;

    if (smoothLineSamples > 0)
    {
        // Room for the finer lines whichever way this trace is drawn, so a trace turning
        // smooth allocates nothing.
        auto& line = layers[numLayers - 1];
        const auto room = (size_t) ((lastColumn - firstColumn + 1) * smoothLineSamples + lanes);
        line.lows.reserve (room);
        line.highs.reserve (room);
    }

    for (int i = 0; i < numLayers; ++i)
    {
        auto& layer = layers[i];
        layer.partial.assign ((size_t) height + 1, 0.0f);
        layer.runs.assign ((size_t) height + 1, 0.0f);
        scatter (layer, firstColumn, lastColumn);
    }
    touchedLow = std::numeric_limits<int>::max();
    touchedHigh = -1;
    changedRows.assign ((size_t) (height + 64) / 64, 0);

    if (pixels.pixelFormat == juce::Image::RGB)
        fillColumns<juce::PixelRGB> (pixels, colour, numLayers, firstColumn, lastColumn);
    else
        fillColumns<juce::PixelARGB> (pixels, colour, numLayers, firstColumn, lastColumn);
}

template <typename Pixel>
void TraceRasteriser::fillColumns (juce::Image::BitmapData& pixels, juce::Colour colour, int numLayers, int firstColumn,
                                   int lastColumn)
{
    const int height = pixels.height;

    // The layers are one colour: drawn one over the other they blend as one layer whose
    // opacity is 1 - (1 - a1)(1 - a2), so each pixel is blended once.
    const auto source = colour.withAlpha (1.0f).getPixelARGB();
    Layer& first = layers[0];
    Layer& second = layers[numLayers > 1 ? 1 : 0];
    const float secondAlpha = numLayers > 1 ? second.alpha : 0.0f;

    // JUCE's blending arithmetic, as its solid fills use, at 1/256 steps of opacity: the
    // source scaled once for each step.
    for (juce::uint32 level = 0; level < scaledSources.size(); ++level)
    {
        const juce::uint32 ag = ((source.getOddBytes() * level) >> 8) & 0x00ff00ffu;
        const juce::uint32 rb = ((source.getEvenBytes() * level) >> 8) & 0x00ff00ffu;
        scaledSources[level] =
            juce::PixelARGB ((juce::uint8) (ag >> 16), (juce::uint8) (rb >> 16), (juce::uint8) ag, (juce::uint8) rb);
    }

    for (int column = firstColumn; column <= lastColumn; ++column)
    {
        for (int i = 0; i < numLayers; ++i)
        {
            auto& layer = layers[i];
            const float weight = 1.0f / (float) layer.samplesAcross;
            for (int k = column * layer.samplesAcross, end = k + layer.samplesAcross; k < end; ++k)
            {
                const auto line = (size_t) (k - layer.firstLine);
                if (layer.lows[line] <= layer.highs[line])
                    addSpan (layer, layer.lows[line], layer.highs[line], weight, height);
            }
        }

        if (touchedLow > touchedHigh)
            continue;

        float runFirst = 0.0f, runSecond = 0.0f;
        const auto opacityLevel = [&] (float coverFirst, float coverSecond)
        {
            const float opacity = 1.0f - (1.0f - std::min (1.0f, coverFirst) * first.alpha) *
                                             (1.0f - std::min (1.0f, coverSecond) * secondAlpha);
            return (int) (opacity * 256.0f + 0.5f);
        };
        const auto blendRows = [&] (int from, int to, int level)
        {
            if (level <= 0)
                return;
            auto* row = pixels.getPixelPointer (column, from);
            if (level >= 256)
            {
                for (int y = from; y <= to; ++y, row += pixels.lineStride)
                    reinterpret_cast<Pixel*> (row)->set (source);
                return;
            }
            const auto scaledSource = scaledSources[(size_t) level];
            for (int y = from; y <= to; ++y, row += pixels.lineStride)
                reinterpret_cast<Pixel*> (row)->blend (scaledSource);
        };

        // Coverage changes only at the rows the spans ended on or entered their full rows
        // at (marked, one bit a row); between those it is the runs' alone, the same for
        // every row.
        int next = touchedLow;
        const auto visit = [&] (int y)
        {
            if (next < y)
                blendRows (next, y - 1, opacityLevel (runFirst, runSecond));

            const auto at = (size_t) y;
            runFirst += first.runs[at];
            float coverFirst = first.partial[at] + runFirst;
            first.partial[at] = first.runs[at] = 0.0f;
            float coverSecond = 0.0f;
            if (numLayers > 1)
            {
                runSecond += second.runs[at];
                coverSecond = second.partial[at] + runSecond;
                second.partial[at] = second.runs[at] = 0.0f;
            }
            blendRows (y, y, opacityLevel (coverFirst, coverSecond));
            next = y + 1;
        };
        for (int word = touchedLow >> 6; word <= touchedHigh >> 6; ++word)
        {
            auto bits = changedRows[(size_t) word];
            changedRows[(size_t) word] = 0;
            for (; bits != 0; bits &= bits - 1)
                visit (word * 64 + __builtin_ctzll (bits));
        }

        touchedLow = std::numeric_limits<int>::max();
        touchedHigh = -1;
    }
}

void TraceRasteriser::stroke (juce::Image::BitmapData& pixels, const std::vector<juce::Point<float>>& points,
                              float thickness, juce::Colour colour, int samplesAcross)
{
    layers[0].r = 0.5f * thickness;
    layers[0].samplesAcross = juce::jlimit (1, 16, samplesAcross);
    layers[0].alpha = colour.getFloatAlpha();
    render (pixels, points, colour, 1);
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
    layers[0].r = 0.5f * glowWidth * scale;
    layers[0].samplesAcross = glowSamples;
    layers[0].alpha = (float) glowAlpha / 255.0f;
    layers[1].r = 0.5f * lineWidth * scale;
    layers[1].samplesAcross = jaggedTraceLineSamples;
    layers[1].alpha = (float) lineAlpha / 255.0f;
    render (pixels, *source, colour, 2, smoothTraceLineSamples);
}
