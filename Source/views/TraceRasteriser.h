// Draws the views' glowing traces straight into pixels, one pixel column at a time,
// at a cost that follows the pixels a trace covers rather than its number of points.
#pragma once

#include <juce_graphics/juce_graphics.h>

#include <vector>

class TraceRasteriser
{
public:
    /** Glow and line widths and the glow's alpha, as every view draws its traces. */
    static constexpr float glowWidth = 4.0f;
    static constexpr float lineWidth = 1.5f;
    static constexpr juce::uint8 glowAlpha = 0x26;

    /** Blends a stroke of the polyline into premultiplied ARGB pixels, shaped as
        juce::PathStrokeType strokes it by default (mitered joints that fall back to
        bevels beyond three widths, butt ends), with exact coverage down each column and
        samplesAcross samples (1 to 16) across it, times the colour's alpha. The points are in pixels and
        their x never decreases; non-finite points are skipped. */
    void stroke (juce::Image::BitmapData& pixels, const std::vector<juce::Point<float>>& points, float thickness,
                 juce::Colour colour, int samplesAcross = 4);

    /** A glow glowWidth wide at glowAlpha under a line lineWidth wide at lineAlpha.
        Points and widths are multiplied by `scale` (physical pixels per logical one). */
    void drawTrace (juce::Image::BitmapData& pixels, const std::vector<juce::Point<float>>& points, juce::Colour colour,
                    juce::uint8 lineAlpha, float scale = 1.0f);

private:
    struct Span
    {
        float low, high;
    };

    /** A convex polygon's edges, ready to be crossed by vertical lines. */
    struct Polygon
    {
        struct Edge
        {
            float xLow, xHigh, yAtLow, slope, yOther; // yOther: the far end of a vertical edge
            bool vertical;
        };
        Edge edges[4];
        int count = 0;
        float left = 0.0f, right = 0.0f; // x extent

        void set (const juce::Point<float>* corners, int numCorners);
        bool cross (float x, float& low, float& high) const;
    };

    /** One segment's band and the joint at its end, as convex polygons. */
    struct SegmentShape
    {
        Polygon band, joint; // joint.count is 0 where there is no joint
        bool valid = false;
    };

    void buildShapes (const std::vector<juce::Point<float>>& points, float r, float thickness);

    void addSpan (Span span, float weight, int height);
    void blendColumn (juce::Image::BitmapData& pixels, int column, juce::Colour colour);

    // Scratch, reused so that drawing allocates nothing once the sizes are known.
    std::vector<juce::Point<float>> scaled;
    std::vector<float> lows, highs; // per sample line
    std::vector<SegmentShape> shapes;
    std::vector<float> partial, runs; // per row of the current column
    int touchedLow = 0, touchedHigh = -1;
};
