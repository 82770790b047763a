// Oscilloscope: ring buffers, trigger search and painting.
#include "views/OscilloscopeComponent.h"

#include "look/Theme.h"
#include "views/ViewPainting.h"

OscilloscopeComponent::OscilloscopeComponent() : pointsL ((size_t) displaySize), pointsR ((size_t) displaySize)
{
    setOpaque (true); // every pixel is painted: the window need not paint beneath
}

void OscilloscopeComponent::pushSamples (const float* left, const float* right, int numSamples)
{
    const bool wasSilent = samplesSinceSound >= ringSize;

    for (int i = 0; i < numSamples; ++i)
    {
        scopeBufferL[(size_t) scopeWritePos] = left[i];
        scopeBufferR[(size_t) scopeWritePos] = right[i];
        scopeWritePos = (scopeWritePos + 1) % ringSize;
        samplesSinceSound = (left[i] != 0.0f || right[i] != 0.0f) ? 0 : juce::jmin (ringSize, samplesSinceSound + 1);
    }

    // Silence into rings of silence draws the same flat lines again: leave them.
    if (!(wasSilent && samplesSinceSound >= ringSize))
        repaint();
}

void OscilloscopeComponent::clear()
{
    scopeBufferL.fill (0.0f);
    scopeBufferR.fill (0.0f);
    scopeWritePos = 0;
    samplesSinceSound = ringSize;
    repaint();
}

int OscilloscopeComponent::findTriggerStart() const
{
    for (int i = 0; i < displaySize; ++i)
    {
        const int p = (scopeWritePos + i) % ringSize;
        if (scopeBufferL[(size_t) p] < 0.0f && scopeBufferL[(size_t) ((p + 1) % ringSize)] >= 0.0f)
            return p;
    }

    return 0;
}

void OscilloscopeComponent::paintGrid (juce::Graphics& g, float w, float h) const
{
    g.fillAll (ViewPainting::background());

    g.setColour (ViewPainting::gridColour());
    for (int k = 1; k <= 9; ++k)
        g.drawVerticalLine ((int) ((float) k * (w / 10.0f)), 0.0f, h);
    for (int k = 1; k <= 5; ++k)
        g.drawHorizontalLine ((int) ((float) k * (h / 6.0f)), 0.0f, w);

    g.setColour (juce::Colours::darkgrey.withAlpha ((juce::uint8) 0x4c));
    g.drawHorizontalLine ((int) (0.5f * h), 0.0f, w);
}

void OscilloscopeComponent::makePoints (const std::array<float, ringSize>& ring, int start, float w, float h,
                                        std::vector<juce::Point<float>>& points) const
{
    const float xStep = w / (float) (displaySize - 1);
    const float halfHeight = 0.5f * h;

    for (int j = 0; j < displaySize; ++j)
    {
        const float sample = ring[(size_t) ((start + j) % ringSize)];
        const float y = juce::jlimit (0.0f, h, (1.0f - 0.9f * sample) * halfHeight);
        // NaN samples would poison the trace: draw them on the centre line.
        points[(size_t) j] = {j == displaySize - 1 ? w : (float) j * xStep, // the last point sits on the edge
                              std::isfinite (y) ? y : halfHeight};
    }
}

void OscilloscopeComponent::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();

    if (!canvas.begin (g, getWidth(), getHeight(), Theme::isLightTheme,
                       [&] (juce::Graphics& bg) { paintGrid (bg, w, h); }))
        return;

    const int start = findTriggerStart();
    makePoints (scopeBufferL, start, w, h, pointsL);
    makePoints (scopeBufferR, start, w, h, pointsR);
    canvas.drawTrace (pointsL, Theme::leftChannel(), 0xe6);
    canvas.drawTrace (pointsR, Theme::rightChannel(), 0xe6);
    canvas.finish (g);

    ViewPainting::drawTitle (g, "TIME DOMAIN / OSCILLOSCOPE");
    ViewPainting::drawBorder (g, w, h);
}
