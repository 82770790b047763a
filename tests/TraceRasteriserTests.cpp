// scratch
#include "TraceRasteriser.h"
#include "helpers/ReferenceTraces.h"
#include <gtest/gtest.h>

TEST (TraceScratch, Spike)
{
    // Three 4-pixel-wide polylines on a 30 by 64 black image: a narrow spike, a wider one and a
    // double spike. Each is drawn by TraceRasteriser into a and by the reference stroke into b.
    for (int variant = 0; variant < 3; ++variant)
    {
        std::vector<juce::Point<float>> pts;
        if (variant == 0) pts = {{5, 50}, {10, 50}, {10.3f, 10}, {10.6f, 50}, {20, 50}};
        if (variant == 1) pts = {{5, 50}, {10, 50}, {12, 10}, {14, 50}, {20, 50}};
        if (variant == 2) pts = {{5, 50}, {10, 50}, {10.3f, 10}, {10.6f, 20}, {10.9f, 10}, {11.2f, 50}, {20, 50}};
        juce::Image a (juce::Image::ARGB, 30, 64, true), b (juce::Image::ARGB, 30, 64, true);
        a.clear (a.getBounds(), juce::Colours::black);
        b.clear (b.getBounds(), juce::Colours::black);
        {
            // Scoped so the bitmap data is released before the image is written out below.
            juce::Image::BitmapData d (a, juce::Image::BitmapData::readWrite);
            TraceRasteriser r;
            r.stroke (d, pts, 4.0f, juce::Colours::white);
        }
        {
            juce::Graphics g (b);
            testhelpers::strokePolyline (g, pts, 4.0f, juce::Colours::white, 0xff);
        }
        for (auto* im : {&a, &b})
        {
            juce::FileOutputStream out (juce::File ("/tmp/spike" + juce::String (variant) + (im == &a ? "a" : "b") + ".png"));
            // Seeking to 0 and truncating overwrites a PNG left by an earlier run instead of
            // appending to it.
            out.setPosition (0); out.truncate();
            juce::PNGImageFormat().writeImageToStream (*im, out);
        }
    }
}
