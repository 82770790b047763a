// Draws the views' glowing traces straight into pixels, one pixel column at a time,
// at a cost that follows the pixels a trace covers rather than its number of points.
#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <vector>

class TraceRasteriser
{
public:
    /** Glow and line widths and the glow's alpha, as every view draws its traces. */
    static constexpr float glowWidth = 4.0f;
    static constexpr float lineWidth = 1.5f;
    static constexpr juce::uint8 glowAlpha = 0x26;

    /** Blends a stroke of the polyline into premultiplied ARGB or opaque RGB pixels, shaped as
        juce::PathStrokeType strokes it by default (mitered joints that fall back to
        bevels beyond three widths, butt ends), with exact coverage down each column and
        samplesAcross samples (1 to 16) across it, times the colour's alpha. The points are in pixels and
        their x never decreases; non-finite points are skipped. */
    void stroke (juce::Image::BitmapData& pixels, const std::vector<juce::Point<float>>& points, float thickness,
                 juce::Colour colour, int samplesAcross = 4);

    /** A glow glowWidth wide at glowAlpha under a line lineWidth wide at lineAlpha, blended
        in one pass as if drawn one over the other. Points and widths are multiplied by
        `scale` (physical pixels per logical one). The line is sampled twice as finely
        across a column when the trace is smooth (it turns less than once every four
        columns) as when it is jagged. */
    void drawTrace (juce::Image::BitmapData& pixels, const std::vector<juce::Point<float>>& points, juce::Colour colour,
                    juce::uint8 lineAlpha, float scale = 1.0f);

private:
    /** One stroke of the polyline: its half-width, horizontal sampling and opacity. */
    struct Layer
    {
        float r = 0.0f;
        int samplesAcross = 1;
        float alpha = 0.0f;

        // Per sample line: the one span the stroke covers there (a stroke of a line whose
        // x never decreases crosses a vertical line in one piece).
        std::vector<float> lows, highs;
        int firstLine = 0, lastLine = -1;

        // Per row of the current column: coverage of partly covered rows, and runs of
        // fully covered rows as +weight at their first row and -weight past their last.
        std::vector<float> partial, runs;
    };

    /** A segment of the polyline with the joint at its end, for a stroke of half-width 1:
        the joint's corners are offsets from b that scale with the half-width. */
    struct Segment
    {
        juce::Point<float> a, b;
        float ux = 0.0f, uy = 0.0f; // unit direction
        juce::Point<float> joint[3];
        int jointCorners = 0; // 0: no joint, 3: bevel (b, joint[0], joint[2]), 4: miter
        bool valid = false;
    };

    void buildSegments (const std::vector<juce::Point<float>>& points);
    /** The layer's sample lines from x = left to x = right, as from..to (empty when from > to). */
    static void lineRange (const Layer& layer, float left, float right, int& from, int& to);
    void scatter (Layer& layer, int firstColumn, int lastColumn);
    /** Widens the spans of the sample lines between p and q to take in the line from p to q. */
    void scatterEdge (Layer& layer, juce::Point<float> p, juce::Point<float> q);
    /** Strokes the layers; with smoothLineSamples above 0 the last layer takes that many
        samples a column when the trace is smooth. */
    void render (juce::Image::BitmapData& pixels, const std::vector<juce::Point<float>>& points, juce::Colour colour,
                 int numLayers, int smoothLineSamples = 0);
    /** Blends the layers' coverage, column by column, into pixels of the given type. */
    template <typename Pixel>
    void fillColumns (juce::Image::BitmapData& pixels, juce::Colour colour, int numLayers, int firstColumn,
                      int lastColumn);
    void addSpan (Layer& layer, float low, float high, float weight, int height);

    std::vector<juce::Point<float>> scaled;
    std::vector<Segment> segments;
    Layer layers[2];
    int touchedLow = 0, touchedHigh = -1;
    // Rows of the current column where its coverage changes, a bit per row.
    std::vector<juce::uint64> changedRows;
    // The trace's colour at each opacity step below full.
    std::array<juce::PixelARGB, 256> scaledSources;
    void markChange (int row) { changedRows[(size_t) row >> 6] |= juce::uint64 (1) << (row & 63); }
};
