// Time-domain view: 2048 samples of both channels, starting on a rising zero crossing
// of the left channel so periodic signals stand still, else the newest 2048.
#pragma once

#include "views/ViewCanvas.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <optional>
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
        before and after or the display would show what it last drew (the picture has
        settled). */
    void pushSamples (const float* left, const float* right, int numSamples);

    /** Silences both rings and starts writing at index 0 again. */
    void clear();

    /** Where the display starts, in samples after the oldest one in the ring. */
    struct Trigger
    {
        double offset = 0.0;    // on the zero crossing, between samples
        bool triggered = false; // false: free-running on the newest displaySize samples
    };

    /** The first rising zero crossing of the left channel that leaves a whole display
        after it. A crossing counts only once the signal has gone below -hysteresis
        times the ring's peak and then up to +hysteresis times it, so noise on a falling
        slope cannot trigger; it is placed by a straight-line fit through the samples
        between the two thresholds. */
    Trigger findTrigger() const;

    /** The thresholds, relative to the ring's peak level. */
    static constexpr float hysteresis = 0.3f;

    /** The rate of the pairs pushed, for the readout's time axis. */
    void setSampleRate (double newSampleRate);

    /** The hover readout: time from the trigger (or the display's start when running
        free) and each channel's value at the cursor's sample, linear and in dBFS. */
    struct Reading
    {
        double milliseconds = 0.0;
        float left = 0.0f, right = 0.0f;
    };
    Reading readingAt (float x) const;
    static juce::StringArray readoutLines (const Reading& reading);
    void showReadoutAt (std::optional<juce::Point<float>> cursor);
    void mouseMove (const juce::MouseEvent& e) override { showReadoutAt (e.position); }
    void mouseExit (const juce::MouseEvent&) override { showReadoutAt (std::nullopt); }

    /** Draws the traces with this instead of the rasteriser (see ViewCanvas). */
    void setTraceDrawer (ViewCanvas::TraceDrawer drawer) { canvas.setTraceDrawer (std::move (drawer)); }

    std::array<float, ringSize> scopeBufferL{};
    std::array<float, ringSize> scopeBufferR{};
    int scopeWritePos = 0;

private:
    void paintGrid (juce::Graphics& g, float w, float h) const;
    void makePoints (const std::array<float, ringSize>& ring, int start, float fraction, float w, float h,
                     std::vector<juce::Point<float>>& points) const;
    float leftAt (int offsetFromOldest) const;
    double crossingBetween (int below, int above) const;
    /** True when the display would start on the samples it last asked to draw, within
        what no screen shows; else remembers the new ones. */
    bool keepShownWindow();

    ViewCanvas canvas;
    std::vector<juce::Point<float>> pointsL, pointsR;
    int samplesSinceSound = ringSize; // pairs since the last one that was not silent
    // The samples and trigger fraction last asked to be drawn.
    std::array<float, displaySize> shownL{}, shownR{};
    double shownFraction = 0.0;
    bool shownValid = false;
    double sampleRate = 44100.0;
    std::optional<juce::Point<float>> hover;
    // Where the display starts: found once when samples arrive, not again for each paint
    // or readout.
    Trigger trigger = findTrigger();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OscilloscopeComponent)
};
