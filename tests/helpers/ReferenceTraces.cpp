// The reference trace drawing: strokePath, in pieces through a layer when busy.
#include "helpers/ReferenceTraces.h"

namespace testhelpers
{
namespace
{
constexpr size_t segmentsPerPiece = 64;

juce::Path polyline (const std::vector<juce::Point<float>>& points, size_t first, size_t last)
{
    juce::Path path;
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
        travel += std::abs (points[i].y - points[i - 1].y);
        left = juce::jmin (left, points[i].x);
        right = juce::jmax (right, points[i].x);
    }
    const bool busy = travel > 32.0f * juce::jmax (1.0f, right - left);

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
        const size_t to = std::min (last, start + segmentsPerPiece + 1);
        g.strokePath (polyline (points, from, to), stroke);
    }
    g.endTransparencyLayer();
}

void strokeTrace (juce::Graphics& g, const std::vector<juce::Point<float>>& points, juce::Colour colour,
                  juce::uint8 lineAlpha)
{
    strokePolyline (g, points, 4.0f, colour, 0x26);
    strokePolyline (g, points, 1.5f, colour, lineAlpha);
}

} // namespace testhelpers
