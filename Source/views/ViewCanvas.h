// The pixels of one trace view: a background drawn once per size, theme and range,
// and a frame that each paint copies it into, draws the traces on and shows in one blit.
#pragma once

#include "look/Theme.h"
#include "views/TraceRasteriser.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

class ViewCanvas
{
public:
    /** Draws one channel's trace through a juce::Graphics instead of the rasteriser. */
    using TraceDrawer = std::function<void (juce::Graphics&, const std::vector<juce::Point<float>>&, juce::Colour,
                                            juce::uint8 lineAlpha)>;

    /** The background must be drawn again before the next frame (a range or the scale changed). */
    void invalidateBackground() { backgroundValid = false; }

    /** Starts a frame of the view painted through g, in its window's theme: reallocates for
        a new size or display scale, redraws the background with paintBackground (in
        logical pixels) when it is out of date or the theme changed, and copies it into the
        frame. False when there is nothing to draw. */
    template <typename PaintBackground>
    bool begin (juce::Graphics& g, const juce::Component& view, PaintBackground&& paintBackground)
    {
        Theme::useFor (view);
        const int width = view.getWidth(), height = view.getHeight();
        if (width <= 0 || height <= 0)
            return false;

        prepare (g, width, height, Theme::isLightTheme);

        if (!backgroundValid)
        {
            juce::Graphics bg (background);
            bg.addTransform (juce::AffineTransform::scale (scale));
            paintBackground (bg);
            backgroundValid = true;
        }

        copyBackgroundToFrame();
        return true;
    }

    /** Draws a channel's trace (points in logical pixels) into the frame. */
    void drawTrace (const std::vector<juce::Point<float>>& points, juce::Colour colour, juce::uint8 lineAlpha);

    /** A plain line one pixel wide, no glow: for secondary traces such as held peaks. */
    void drawThinLine (const std::vector<juce::Point<float>>& points, juce::Colour colour);

    /** Shows the frame through g, pixel for pixel. */
    void finish (juce::Graphics& g) const;

    /** Draws traces with this instead of the rasteriser (the tests' and benchmarks'
        reference renderer); an empty function goes back to the rasteriser. */
    void setTraceDrawer (TraceDrawer drawer) { traceDrawer = std::move (drawer); }

private:
    void prepare (juce::Graphics& g, int width, int height, bool lightTheme);
    void copyBackgroundToFrame();

    juce::Image background, frame;
    float scale = 1.0f;
    bool backgroundValid = false, backgroundIsLight = false;
    TraceRasteriser rasteriser;
    std::vector<juce::Point<float>> scaledPoints;
    TraceDrawer traceDrawer;
};
