// The column rasteriser on its own: exact coverage of simple strokes, safety with
// points off the image or not finite, and no allocation once warmed up.
#include "views/TraceRasteriser.h"

#include "helpers/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
juce::Image transparent (int w, int h)
{
    return juce::Image (juce::Image::ARGB, w, h, true, juce::SoftwareImageType());
}

void stroke (juce::Image& image, const std::vector<juce::Point<float>>& points, float thickness)
{
    juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readWrite);
    TraceRasteriser().stroke (pixels, points, thickness, juce::Colours::white);
}
} // namespace

TEST (TraceRasteriser, AFlatLineCoversItsRowsByArea)
{
    // y = 50.5 with a width of 1.5 covers [49.75, 51.25]: a quarter, all, a quarter.
    auto image = transparent (40, 100);
    stroke (image, {{5.0f, 50.5f}, {35.0f, 50.5f}}, 1.5f);

    for (int x = 6; x < 34; ++x)
    {
        EXPECT_EQ (image.getPixelAt (x, 48).getAlpha(), 0) << x;
        EXPECT_NEAR (image.getPixelAt (x, 49).getAlpha(), 64, 2) << x;
        EXPECT_EQ (image.getPixelAt (x, 50).getAlpha(), 255) << x;
        EXPECT_NEAR (image.getPixelAt (x, 51).getAlpha(), 64, 2) << x;
        EXPECT_EQ (image.getPixelAt (x, 52).getAlpha(), 0) << x;
    }

    // Butt ends: nothing left of the first point, half a column where it falls mid-pixel.
    EXPECT_EQ (image.getPixelAt (4, 50).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (35, 50).getAlpha(), 0);
}

TEST (TraceRasteriser, AVerticalRiseCoversItsColumnsByArea)
{
    // A step from y = 80 to y = 20 at x = 20.5: the rise is 1.5 wide, centred on 20.5.
    auto image = transparent (40, 100);
    stroke (image, {{5.0f, 80.0f}, {20.5f, 80.0f}, {20.5f, 20.0f}, {35.0f, 20.0f}}, 1.5f);

    for (int y = 30; y < 70; ++y)
    {
        EXPECT_NEAR (image.getPixelAt (19, y).getAlpha(), 64, 2) << y;
        EXPECT_EQ (image.getPixelAt (20, y).getAlpha(), 255) << y;
        EXPECT_NEAR (image.getPixelAt (21, y).getAlpha(), 64, 2) << y;
        EXPECT_EQ (image.getPixelAt (23, y).getAlpha(), 0) << y;
    }
}

TEST (TraceRasteriser, PointsOffTheImageOrNotFiniteAreSafe)
{
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    const std::vector<std::vector<juce::Point<float>>> traces = {
        {{-100.0f, -50.0f}, {500.0f, 300.0f}},
        {{0.0f, nan}, {10.0f, 5.0f}, {20.0f, inf}, {30.0f, 8.0f}, {40.0f, 8.0f}},
        {{nan, nan}, {nan, nan}},
        {{5.0f, 5.0f}},
        {},
    };

    for (const auto& points : traces)
    {
        auto image = transparent (40, 20);
        stroke (image, points, 4.0f);
    }

    auto empty = transparent (1, 1);
    {
        juce::Image::BitmapData pixels (empty, juce::Image::BitmapData::readWrite);
        pixels.width = 0; // a view of no size
        TraceRasteriser().stroke (pixels, traces[0], 4.0f, juce::Colours::white);
    }
    EXPECT_EQ (empty.getPixelAt (0, 0).getAlpha(), 0);
}

TEST (TraceRasteriser, DrawingAgainAllocatesNothing)
{
    if (!testhelpers::countingAvailable())
        GTEST_SKIP() << "allocation counting needs the plain build";

    std::vector<juce::Point<float>> points (2048);
    juce::Random rng (1);
    for (size_t i = 0; i < points.size(); ++i)
        points[i] = {(float) i * 0.3f, 100.0f * rng.nextFloat()};

    auto image = transparent (620, 206);
    juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readWrite);
    TraceRasteriser rasteriser;
    rasteriser.drawTrace (pixels, points, juce::Colours::cyan, 0xe6);

    // A smooth trace's line is sampled more finely than that jagged one's, in the room
    // already there.
    std::vector<juce::Point<float>> smooth (points.size());
    for (size_t i = 0; i < smooth.size(); ++i)
        smooth[i] = {(float) i * 0.3f, 100.0f + 80.0f * std::sin ((float) i * 0.01f)};

    testhelpers::ScopedAllocationCounter counter;
    rasteriser.drawTrace (pixels, points, juce::Colours::cyan, 0xe6);
    rasteriser.drawTrace (pixels, smooth, juce::Colours::cyan, 0xe6);
    EXPECT_EQ (counter.get().allocations, 0);
}
