// Shared painting steps: the piecewise trace stroke must cover what one path covers,
// and range normalisation must survive degenerate ranges.
#include "views/ViewPainting.h"

#include "helpers/ReferenceTraces.h"

#include <gtest/gtest.h>

namespace
{
// Spreads n points evenly from x = 0 to x = 620, the last landing exactly on 620 because the step
// is 620 / (n - 1), about 0.303 for n = 2048. Each y lies within ±amplitude of 103, the middle of
// the 206-pixel image. The fixed seed gives every run the same trace.
std::vector<juce::Point<float>> noisyTrace (int n, float amplitude)
{
    juce::Random rng (5);
    std::vector<juce::Point<float>> points ((size_t) n);
    for (int j = 0; j < n; ++j)
        points[(size_t) j] = {(float) j * 620.0f / (float) (n - 1), 103.0f + amplitude * (rng.nextFloat() * 2 - 1)};
    return points;
}

juce::Image blank()
{
    juce::Image image (juce::Image::ARGB, 620, 206, true, juce::SoftwareImageType());
    // Both renders start on the same opaque background, so blending shows identically in each.
    image.clear (image.getBounds(), juce::Colour (0xff121214));
    return image;
}
} // namespace

TEST (ViewPainting, PiecewiseStrokeMatchesTheWholePath)
{
    for (const float amplitude : {5.0f, 90.0f})
    {
        const auto points = noisyTrace (2048, amplitude);
        const auto colour = juce::Colour (0xff00e5ff);

        // The reference draws the whole trace as one path, with the alpha baked into the colour;
        // strokePolyline gets the colour and alpha separately.
        auto reference = blank();
        {
            juce::Graphics g (reference);
            juce::Path path;
            path.startNewSubPath (points[0]);
            for (size_t i = 1; i < points.size(); ++i)
                path.lineTo (points[i]);
            g.setColour (colour.withAlpha ((juce::uint8) 0x26));
            g.strokePath (path, juce::PathStrokeType (4.0f));
        }

        auto pieces = blank();
        {
            juce::Graphics g (pieces);
            testhelpers::strokePolyline (g, points, 4.0f, colour, 0x26);
        }

        int differing = 0, worst = 0, covered = 0;
        for (int y = 0; y < 206; ++y)
            for (int x = 0; x < 620; ++x)
            {
                const auto a = reference.getPixelAt (x, y), b = pieces.getPixelAt (x, y);
                const int d = std::max ({std::abs (a.getRed() - b.getRed()), std::abs (a.getGreen() - b.getGreen()),
                                         std::abs (a.getBlue() - b.getBlue())});
                // The background's blue is 0x14, so any pixel bluer than that was touched by a
                // stroke.
                covered += a.getBlue() > 0x14 ? 1 : 0;
                // A pixel counts as differing when its largest channel gap exceeds 2.
                differing += d > 2 ? 1 : 0;
                worst = std::max (worst, d);
            }

        // Only anti-aliased edge pixels where two pieces overlap may differ, and slightly.
        EXPECT_GT (covered, 1000);
        // The test allows fewer than 1 % of the covered pixels to differ, for both the gentle and
        // the wild trace.
        EXPECT_LT (differing, covered / 100) << "amplitude " << amplitude;
        EXPECT_LE (worst, 16) << "amplitude " << amplitude;
    }
}

TEST (ViewPainting, NormaliseTurnsDegenerateRangesIntoASteps)
{
    // The value comes first and the range's bounds after it. When the bounds are equal, anything
    // above them maps to 1 and anything at or below maps to 0.
    EXPECT_FLOAT_EQ (ViewPainting::normalise (-50.0f, -100.0f, 0.0f), 0.5f);
    EXPECT_EQ (ViewPainting::normalise (-40.0f, -50.0f, -50.0f), 1.0f);
    EXPECT_EQ (ViewPainting::normalise (-50.0f, -50.0f, -50.0f), 0.0f);
    EXPECT_EQ (ViewPainting::normalise (-60.0f, -50.0f, -50.0f), 0.0f);
    EXPECT_EQ (ViewPainting::normalise (1.0f, 0.0f, std::numeric_limits<float>::infinity()), 1.0f);
}

TEST (ViewPainting, FrequencyLabelNumbers)
{
    // Values from 1000 up get one decimal and a "k"; values below 1000 are whole numbers with no
    // suffix.
    EXPECT_EQ (ViewPainting::formatFrequency (1500.0f), "1.5k");
    EXPECT_EQ (ViewPainting::formatFrequency (950.0f), "950");
    EXPECT_EQ (ViewPainting::formatFrequency (22050.0f), "22.0k");
    EXPECT_EQ (ViewPainting::formatFrequency (999.0f), "999");
    EXPECT_EQ (ViewPainting::formatFrequency (1000.0f), "1.0k");
    EXPECT_EQ (ViewPainting::formatFrequency (20.0f), "20");
}
