// Background cache, frame copy and blit of a trace view.
#include "views/ViewCanvas.h"

#include <cstring>

void ViewCanvas::prepare (juce::Graphics& g, int width, int height, bool lightTheme)
{
    // Draw in physical pixels, so a HiDPI display gets sharp traces and a plain blit.
    const float newScale = juce::jlimit (0.25f, 8.0f, g.getInternalContext().getPhysicalPixelScaleFactor());
    // Rounding happens after scaling, so a view 301 logical pixels wide at scale 1.25 gets 376
    // physical columns.
    const int w = juce::roundToInt ((float) width * newScale), h = juce::roundToInt ((float) height * newScale);

    // Both images are reallocated together whenever the size or the scale changes, so they always
    // match and the frame copy can go line by line; a new background is blank, so it must be
    // repainted.
    if (w != frame.getWidth() || h != frame.getHeight() || newScale != scale)
    {
        scale = newScale;
        // Opaque pixels: the renderer copies them to the window instead of blending each
        // one, which halves the cost of showing a frame.
        background =
            juce::Image (juce::Image::RGB, juce::jmax (1, w), juce::jmax (1, h), true, juce::SoftwareImageType());
        frame = juce::Image (juce::Image::RGB, juce::jmax (1, w), juce::jmax (1, h), true, juce::SoftwareImageType());
        backgroundValid = false;
    }

    // A theme switch keeps the pixels but marks the background stale, so the next begin repaints
    // it in the new colours.
    if (lightTheme != backgroundIsLight)
    {
        backgroundIsLight = lightTheme;
        backgroundValid = false;
    }
}

// Copies one row at a time because each image's rows may be padded; this relies on prepare having
// made both images the same size and format.
void ViewCanvas::copyBackgroundToFrame()
{
    const juce::Image::BitmapData from (background, juce::Image::BitmapData::readOnly);
    juce::Image::BitmapData to (frame, juce::Image::BitmapData::writeOnly);

    for (int y = 0; y < to.height; ++y)
        std::memcpy (to.getLinePointer (y), from.getLinePointer (y), (size_t) (to.width * to.pixelStride));
}

void ViewCanvas::drawTrace (const std::vector<juce::Point<float>>& points, juce::Colour colour, juce::uint8 lineAlpha)
{
    if (traceDrawer)
    {
        // The drawer draws on the frame scaled to physical pixels, so it takes the same logical
        // points the rasteriser would.
        juce::Graphics g (frame);
        g.addTransform (juce::AffineTransform::scale (scale));
        traceDrawer (g, points, colour, lineAlpha);
        return;
    }

    juce::Image::BitmapData pixels (frame, juce::Image::BitmapData::readWrite);
    // The rasteriser scales the points and widths itself.
    rasteriser.drawTrace (pixels, points, colour, lineAlpha, scale);
}

void ViewCanvas::drawThinLine (const std::vector<juce::Point<float>>& points, juce::Colour colour)
{
    if (traceDrawer)
    {
        juce::Path path;
        for (size_t i = 0; i < points.size(); ++i)
            i == 0 ? path.startNewSubPath (points[i]) : path.lineTo (points[i]);
        juce::Graphics g (frame);
        g.addTransform (juce::AffineTransform::scale (scale));
        g.setColour (colour);
        g.strokePath (path, juce::PathStrokeType (1.0f));
        return;
    }

    juce::Image::BitmapData pixels (frame, juce::Image::BitmapData::readWrite);
    // Kept between calls, so the vector's capacity is reused from frame to frame.
    scaledPoints.resize (points.size());
    for (size_t i = 0; i < points.size(); ++i)
        scaledPoints[i] = points[i] * scale;
    // A thickness of scale makes the line one logical pixel wide, sampled twice across each
    // column.
    rasteriser.stroke (pixels, scaledPoints, scale, colour, 2);
}

void ViewCanvas::finish (juce::Graphics& g) const
{
    // At other scales the frame is shrunk by 1/scale (450 physical pixels at 1.5 become 300
    // logical), and the context maps it back onto the device pixels.
    if (scale == 1.0f)
        g.drawImageAt (frame, 0, 0);
    else
        g.drawImageTransformed (frame, juce::AffineTransform::scale (1.0f / scale));
}
