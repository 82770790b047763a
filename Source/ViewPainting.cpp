// Shared drawing steps of the views.
#include "ViewPainting.h"

#include "Theme.h"

namespace ViewPainting
{
void drawTitle (juce::Graphics& g, const juce::String& text)
{
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x66));
    g.setFont (12.0f);
    g.drawText (text, juce::Rectangle<float> (15.0f, 12.0f, 200.0f, 15.0f), juce::Justification::left, true);
}

void drawBorder (juce::Graphics& g, float width, float height)
{
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x14));
    g.drawRect (juce::Rectangle<float> (0.0f, 0.0f, width, height), 1.0f);
}

namespace
{
constexpr size_t segmentsPerPiece = 64;

juce::Path polyline (const std::vector<juce::Point<float>>& points, size_t first, size_t last)
{
    juce::Path path;
    // Reserves path storage ahead of time, sized from the number of points in the piece.
    path.preallocateSpace (3 * (int) (last - first + 1) + 4);
    path.startNewSubPath (points[first]);
    for (size_t i = first + 1; i <= last; ++i)
        path.lineTo (points[i]);
    return path;
}
} // namespace

void strokePolyline (juce::Graphics& g, const std::vector<juce::Point<float>>& points, float thickness,
                     juce::Colour colour, juce::uint8 alpha)
{
    if (points.size() < 2)
        return;

    const juce::PathStrokeType stroke (thickness);
    const size_t last = points.size() - 1;

    // Only a trace that crosses each scanline many times (noise) is worth the layer.
    float travel = 0.0f, left = points.front().x, right = left;
    for (size_t i = 1; i <= last; ++i)
    {
        // Total vertical travel. Together with the horizontal extent it measures how many times
        // the trace crosses a scanline.
        travel += std::abs (points[i].y - points[i - 1].y);
        left = juce::jmin (left, points[i].x);
        right = juce::jmax (right, points[i].x);
    }
    // Busy when the trace travels more than 32 times its width vertically. A trace 100 px wide
    // needs more than 3200 px of travel; the width is taken as at least 1.
    const bool busy = travel > 32.0f * juce::jmax (1.0f, right - left);

    // Short traces of at most 128 segments, and calm ones, are stroked as a single path.
    if (last <= 2 * segmentsPerPiece || !busy)
    {
        g.setColour (colour.withAlpha (alpha));
        g.strokePath (polyline (points, 0, last), stroke);
        return;
    }

    // Each piece reaches one segment into its neighbours, so every joint of the
    // whole line is drawn with both of its segments and the pieces' butt ends lie
    // inside a neighbour's stroke.
    g.beginTransparencyLayer ((float) alpha / 255.0f);
    g.setColour (colour.withAlpha ((juce::uint8) 0xff));
    for (size_t start = 0; start < last; start += segmentsPerPiece)
    {
        const size_t from = start == 0 ? 0 : start - 1;
        // With 64-segment pieces, the piece starting at point 64 runs from point 63 to point 129.
        const size_t to = std::min (last, start + segmentsPerPiece + 1);
        g.strokePath (polyline (points, from, to), stroke);
    }
    g.endTransparencyLayer();
}

void strokeTrace (juce::Graphics& g, const std::vector<juce::Point<float>>& points, juce::Colour colour,
                  juce::uint8 lineAlpha)
{
    // A wide faint glow first, then the thin line at the caller's alpha on top.
    strokePolyline (g, points, 4.0f, colour, 0x26);
    strokePolyline (g, points, 1.5f, colour, lineAlpha);
}

juce::Colour background()
{
    return Theme::colour (Theme::Role::background);
}

juce::Colour gridColour()
{
    return juce::Colours::darkgrey.withAlpha ((juce::uint8) 0x26);
}

juce::String formatFrequency (float hz)
{
    if (hz >= 1000.0f)
        return juce::String (hz / 1000.0f, 1) + "k";
    return juce::String ((int) hz);
}

float normalise (float value, float low, float high)
{
    const float span = high - low;

    if (!(span > 0.0f) || !std::isfinite (span))
        return value > low ? 1.0f : 0.0f;

    return (value - low) / span;
}
} // namespace ViewPainting
