// Time-domain view: the latest 2048 samples of both channels, triggered on a
// rising zero crossing of the left channel so periodic signals stand still.
#pragma once

#include "views/ViewCanvas.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <vector>

class OscilloscopeComponent : public juce::Component
{
public:
    static constexpr int ringSize = 4096;
    static constexpr int displaySize = 2048;

    OscilloscopeComponent();
    ~OscilloscopeComponent() override = default;

    void paint (juce::Graphics&) override;
    void resized() override {}

    /** Appends the pairs to the rings and repaints, unless the rings held only silence
        before and after (the picture has settled). */
    void pushSamples (const float* left, const float* right, int numSamples);

    /** Silences both rings and starts writing at index 0 again. */
    void clear();

    /** Ring index the display starts at: the first rising crossing of the left
        channel within the older half of the ring, else 0. */
    int findTriggerStart() const;

    /** Draws the traces with this instead of the rasteriser (see ViewCanvas). */
    void setTraceDrawer (ViewCanvas::TraceDrawer drawer) { canvas.setTraceDrawer (std::move (drawer)); }

    std::array<float, ringSize> scopeBufferL{};
    std::array<float, ringSize> scopeBufferR{};
    int scopeWritePos = 0;

private:
    void paintGrid (juce::Graphics& g, float w, float h) const;
    void makePoints (const std::array<float, ringSize>& ring, int start, float w, float h,
                     std::vector<juce::Point<float>>& points) const;

    ViewCanvas canvas;
    std::vector<juce::Point<float>> pointsL, pointsR;
    int samplesSinceSound = ringSize; // pairs since the last one that was not silent

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OscilloscopeComponent)
};
