// Records a component's repaint requests, as a window's peer would collect them, so
// tests and benchmarks can see what a frame would have to paint.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace testhelpers
{
class RepaintRecorder : public juce::CachedComponentImage
{
public:
    /** Attaches itself to the component; the component owns it from then on. */
    static RepaintRecorder& attach (juce::Component& c)
    {
        auto* recorder = new RepaintRecorder (c);
        c.setCachedComponentImage (recorder);
        return *recorder;
    }

    /** The area asked to be repainted since the last call, in the component's coordinates. */
    juce::Rectangle<int> takeDirtyArea()
    {
        const auto area = dirty;
        dirty = {};
        return area;
    }

    void paint (juce::Graphics& g) override { owner.paintEntireComponent (g, false); }
    bool invalidateAll() override
    {
        dirty = owner.getLocalBounds();
        return true;
    }
    bool invalidate (const juce::Rectangle<int>& area) override
    {
        dirty = dirty.getUnion (area.getIntersection (owner.getLocalBounds()));
        return true;
    }
    void releaseResources() override {}

private:
    explicit RepaintRecorder (juce::Component& c) : owner (c) {}

    juce::Component& owner;
    juce::Rectangle<int> dirty;
};
} // namespace testhelpers
