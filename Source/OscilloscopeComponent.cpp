// Oscilloscope: ring buffers, trigger search and painting.
#include "OscilloscopeComponent.h"

#include "Theme.h"
#include "ViewPainting.h"

// Keeps the most recent 4096 stereo sample pairs in two ring buffers that share one write index.
// It draws 2048 of them, starting at a rising zero crossing of the left channel so repeating waves
// hold still. pushSamples writes at the index and wraps it round, so the index always marks the
// oldest sample. findTriggerStart searches forward from there. paint maps the chosen window onto
// the component's width and height.
void OscilloscopeComponent::pushSamples (const float* left, const float* right, int numSamples)
{
    // Both pointers must hold numSamples values; if numSamples exceeds 4096, only the last 4096
    // pairs remain.
    for (int i = 0; i < numSamples; ++i)
    {
        scopeBufferL[(size_t) scopeWritePos] = left[i];
        scopeBufferR[(size_t) scopeWritePos] = right[i];
        scopeWritePos = (scopeWritePos + 1) % ringSize;
    }

    repaint();
}

void OscilloscopeComponent::clear()
{
    scopeBufferL.fill (0.0f);
    scopeBufferR.fill (0.0f);
    scopeWritePos = 0;
    repaint();
}

int OscilloscopeComponent::findTriggerStart() const
{
    for (int i = 0; i < displaySize; ++i)
    {
        // The search starts at the oldest sample. With scopeWritePos 100 it tests indices 100 to
        // 2147, so a 2048-sample window from any hit ends before the newest sample.
        const int p = (scopeWritePos + i) % ringSize;
        if (scopeBufferL[(size_t) p] < 0.0f && scopeBufferL[(size_t) ((p + 1) % ringSize)] >= 0.0f)
            return p;
    }

    // With no crossing, the display starts at ring index 0 itself, not at an offset from the write
    // position.
    return 0;
}

void OscilloscopeComponent::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();

    g.fillAll (ViewPainting::background());

    g.setColour (ViewPainting::gridColour());
    // Nine vertical lines split the width into tenths; five horizontal lines split the height into
    // sixths.
    if (h > 0.0f)
        for (int k = 1; k <= 9; ++k)
            g.drawVerticalLine ((int) ((float) k * (w / 10.0f)), 0.0f, h);
    if (w > 0.0f)
        for (int k = 1; k <= 5; ++k)
            g.drawHorizontalLine ((int) ((float) k * (h / 6.0f)), 0.0f, w);

    g.setColour (juce::Colours::darkgrey.withAlpha ((juce::uint8) 0x4c));
    if (w > 0.0f)
        g.drawHorizontalLine ((int) (0.5f * h), 0.0f, w);

    const int start = findTriggerStart();
    // Spreads the 2048 points over 2047 gaps, so the first point is at x 0.
    const float xStep = w / (float) (displaySize - 1);
    const float halfHeight = 0.5f * h;

    const auto makePoints = [&] (const std::array<float, ringSize>& ring)
    {
        std::vector<juce::Point<float>> points ((size_t) displaySize);
        for (int j = 0; j < displaySize; ++j)
        {
            const float sample = ring[(size_t) ((start + j) % ringSize)];
            // A sample of 1 maps to 0.05 h and a sample of -1 to 0.95 h; anything beyond is
            // clamped to the component's edges.
            const float y = juce::jlimit (0.0f, h, (1.0f - 0.9f * sample) * halfHeight);
            // NaN samples would poison the path: draw them on the centre line.
            points[(size_t) j] = {j == displaySize - 1 ? w : (float) j * xStep, // the last point sits on the edge
                                  std::isfinite (y) ? y : halfHeight};
        }
        return points;
    };

    ViewPainting::strokeTrace (g, makePoints (scopeBufferL), Theme::leftChannel(), 0xe6);
    ViewPainting::strokeTrace (g, makePoints (scopeBufferR), Theme::rightChannel(), 0xe6);

    ViewPainting::drawTitle (g, "TIME DOMAIN / OSCILLOSCOPE");
    ViewPainting::drawBorder (g, w, h);
}
