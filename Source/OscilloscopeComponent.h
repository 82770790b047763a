// Time-domain view: the latest 2048 samples of both channels, triggered on a
// rising zero crossing of the left channel so periodic signals stand still.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

class OscilloscopeComponent : public juce::Component
{
public:
    static constexpr int ringSize = 4096;
    static constexpr int displaySize = 2048;

    OscilloscopeComponent() = default;
    ~OscilloscopeComponent() override = default;

    void paint (juce::Graphics&) override;
    void resized() override {}

    /** Appends the pairs to the rings and repaints. */
    void pushSamples (const float* left, const float* right, int numSamples);

    /** Silences both rings and starts writing at index 0 again. */
    void clear();

    /** Ring index the display starts at: the first rising crossing of the left
        channel within the older half of the ring, else 0. */
    int findTriggerStart() const;

    std::array<float, ringSize> scopeBufferL{};
    std::array<float, ringSize> scopeBufferR{};
    int scopeWritePos = 0;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OscilloscopeComponent)
};
