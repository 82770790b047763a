// Oscilloscope: rings, trigger search and the picture it paints.
#include "look/Theme.h"
#include "views/OscilloscopeComponent.h"

#include "helpers/Rendering.h"

#include <gtest/gtest.h>

namespace
{
constexpr int width = 620, height = 200;

// Rows of column x where the orange (right) line is drawn.
std::vector<int> orangeRows (const juce::Image& image, int x)
{
    std::vector<int> rows;
    for (int y = 0; y < image.getHeight(); ++y)
    {
        const auto c = image.getPixelAt (x, y);
        if (c.getRed() > 150 && c.getBlue() < 100)
            rows.push_back (y);
    }
    return rows;
}

double meanOf (const std::vector<int>& v)
{
    double s = 0;
    for (int x : v)
        s += x;
    return v.empty() ? -1.0 : s / (double) v.size();
}

void fill (OscilloscopeComponent& scope, float left, float right)
{
    scope.scopeBufferL.fill (left);
    scope.scopeBufferR.fill (right);
}
} // namespace

TEST (OscilloscopeComponent, PushWritesPairsAndWraps)
{
    OscilloscopeComponent scope;
    std::vector<float> l (5000), r (5000);
    for (int i = 0; i < 5000; ++i)
    {
        l[(size_t) i] = (float) i;
        r[(size_t) i] = -(float) i;
    }
    scope.pushSamples (l.data(), r.data(), 5000);
    EXPECT_EQ (scope.scopeWritePos, 5000 % 4096);
    EXPECT_EQ (scope.scopeBufferL[0], 4096.0f);
    EXPECT_EQ (scope.scopeBufferR[903], -4999.0f);
    EXPECT_EQ (scope.scopeBufferL[904], 904.0f); // the oldest survivor

    scope.clear();
    EXPECT_EQ (scope.scopeWritePos, 0);
    EXPECT_EQ (scope.scopeBufferL[904], 0.0f);
}

struct TriggerCase
{
    const char* name;
    int writePos;
    std::vector<std::pair<int, float>> samples; // ring index, value; the rest is `rest`
    float rest;
    int expectedStart;
};

TEST (OscilloscopeComponent, TriggerFindsTheFirstRisingCrossingInTheOlderHalf)
{
    const TriggerCase cases[] = {
        {"silence starts at 0", 1234, {}, 0.0f, 0},
        {"crossing between -0.1 and 0.2", 1000, {{1500, -0.1f}, {1501, 0.2f}}, 0.3f, 1500},
        {"negative then exactly zero counts", 10, {{20, -0.5f}, {21, 0.0f}}, 0.5f, 20},
        {"zero then positive does not", 10, {{20, 0.0f}, {21, 0.5f}}, 0.5f, 0},
        {"DC offset has no crossing", 3000, {}, 0.5f, 0},
        {"crossing wraps past the ring end", 4000, {{4095, -0.2f}, {0, 0.1f}}, 0.4f, 4095},
        {"crossing in the newer half is not used", 0, {{2100, -0.2f}, {2101, 0.1f}}, 0.4f, 0},
        {"earliest of two crossings wins", 100, {{300, -1.0f}, {301, 1.0f}, {200, -1.0f}, {201, 1.0f}}, 0.4f, 200},
    };

    for (const auto& c : cases)
    {
        OscilloscopeComponent scope;
        fill (scope, c.rest, 0.0f);
        for (const auto& [index, value] : c.samples)
            scope.scopeBufferL[(size_t) index] = value;
        scope.scopeWritePos = c.writePos;
        EXPECT_EQ (scope.findTriggerStart(), c.expectedStart) << c.name;
    }
}

TEST (OscilloscopeComponent, PictureStartsAtTheTrigger)
{
    // The right channel steps from +0.5 to -0.5 exactly 1024 samples after the
    // trigger, so the step shows in the middle only if the display starts there.
    OscilloscopeComponent scope;
    fill (scope, 0.3f, 0.0f);
    scope.scopeWritePos = 1000;
    scope.scopeBufferL[1500] = -0.1f;
    scope.scopeBufferL[1501] = 0.2f;
    for (int j = 0; j < 2048; ++j)
        scope.scopeBufferR[(size_t) ((1500 + j) % 4096)] = j < 1024 ? 0.5f : -0.5f;

    const auto image = testhelpers::renderComponent (scope, width, height);
    EXPECT_NEAR (meanOf (orangeRows (image, width / 4)), 0.275 * height, 1.0);
    EXPECT_NEAR (meanOf (orangeRows (image, 3 * width / 4)), 0.725 * height, 1.0);
}

TEST (OscilloscopeComponent, LevelsMapToHeightAndClipToTheEdges)
{
    struct Case
    {
        float sample;
        double expectedRow;
    };
    for (const auto c :
         {Case{0.0f, 0.5 * height}, Case{0.5f, 0.275 * height}, Case{1.0f, 0.05 * height}, Case{-1.0f, 0.95 * height}})
    {
        OscilloscopeComponent scope;
        fill (scope, c.sample, c.sample);
        const auto image = testhelpers::renderComponent (scope, width, height);
        EXPECT_NEAR (meanOf (orangeRows (image, 301)), c.expectedRow, 1.0) << "sample " << c.sample;
    }

    for (const float beyond : {2.0f, -2.0f, 1.2f})
    {
        OscilloscopeComponent scope;
        fill (scope, beyond, beyond);
        const auto rows = orangeRows (testhelpers::renderComponent (scope, width, height), 301);
        ASSERT_FALSE (rows.empty());
        if (beyond > 0)
            EXPECT_LE (rows.back(), 2) << beyond;
        else
            EXPECT_GE (rows.front(), height - 3) << beyond;
    }
}

TEST (OscilloscopeComponent, RightChannelIsDrawnOverTheLeft)
{
    OscilloscopeComponent scope;
    fill (scope, 0.25f, 0.25f);
    const auto image = testhelpers::renderComponent (scope, width, height);
    const auto c = image.getPixelAt (301, (int) ((1.0f - 0.9f * 0.25f) * 0.5f * height));
    EXPECT_GT (c.getRed(), 200);
    EXPECT_LT (c.getBlue(), 80);
}

TEST (OscilloscopeComponent, BackgroundFollowsTheTheme)
{
    OscilloscopeComponent scope;
    for (const bool light : {false, true})
    {
        Theme::isLightTheme = light;
        const auto image = testhelpers::renderComponent (scope, width, height);
        EXPECT_EQ (image.getPixelAt (612, 20).getARGB(),
                   juce::Colour::fromString (light ? "#fff0f0f3" : "#ff121214").getARGB());
    }
    Theme::isLightTheme = false;
}

TEST (OscilloscopeComponent, NonFiniteSamplesStayOnScreen)
{
    OscilloscopeComponent scope;
    fill (scope, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::quiet_NaN());
    EXPECT_NEAR (meanOf (orangeRows (testhelpers::renderComponent (scope, width, height), 301)), 0.5 * height, 1.0);

    fill (scope, std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity());
    const auto rows = orangeRows (testhelpers::renderComponent (scope, width, height), 301);
    ASSERT_FALSE (rows.empty());
    EXPECT_LE (rows.back(), 2);
}
