// The views' original trace drawing, kept as the reference the rasterised traces are
// compared with (tests) and measured against (benchmarks): juce::Graphics::strokePath.
#pragma once

#include <juce_graphics/juce_graphics.h>

#include <vector>

namespace testhelpers
{
/** The trace through the points as one polyline (mitered joints, butt ends): a
    4 px glow at alpha 0x26 under a 1.5 px line at lineAlpha. */
void strokeTrace (juce::Graphics& g, const std::vector<juce::Point<float>>& points, juce::Colour colour,
                  juce::uint8 lineAlpha);

/** Strokes the polyline at `alpha`. A busy one (noise: thousands of edges cross
    each scanline, where JUCE's rasteriser slows down sharply) is drawn as the union
    of overlapping pieces, opaque into a layer that is then blended at `alpha`: the
    covered area equals that of the whole path. */
void strokePolyline (juce::Graphics& g, const std::vector<juce::Point<float>>& points, float thickness,
                     juce::Colour colour, juce::uint8 alpha);
} // namespace testhelpers
