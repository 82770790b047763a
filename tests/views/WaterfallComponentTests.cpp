// Waterfall: row colours, scrolling, column-to-bin mapping and placement of the picture.
#include "views/WaterfallComponent.h"

#include "helpers/Rendering.h"

#include <gtest/gtest.h>

namespace
{
using Spectrum = std::array<float, WaterfallComponent::numBins>;

Spectrum flat (float db)
{
    Spectrum s;
    s.fill (db);
    return s;
}

juce::Colour historyAt (const WaterfallComponent& w, int x, int y)
{
    return w.historyImage.getPixelAt (x, y);
}

const auto magenta = juce::Colour (0xffff00ff);
} // namespace

TEST (WaterfallComponent, RowColoursMixCyanLeftAndOrangeRight)
{
    struct Case
    {
        const char* name;
        float left, right;
        juce::uint32 argb;
    };
    const Case cases[] = {
        {"left only", 0.0f, -180.0f, 0xff00e5ff},
        {"right only", -180.0f, 0.0f, 0xffff9100},
        {"both at the top", 0.0f, 0.0f, 0xffffffff},
        {"silence", -180.0f, -180.0f, 0xff000000},
        {"left half-way is squared", -90.0f, -180.0f, 0xff00393f}, // 0.25 * (229, 255) truncated
        {"above the range clamps", 20.0f, -300.0f, 0xff00e5ff},
    };

    for (const auto& c : cases)
    {
        WaterfallComponent w;
        w.addRow (flat (c.left), flat (c.right));
        EXPECT_EQ (historyAt (w, 500, 0).getARGB(), c.argb) << c.name;
    }
}

TEST (WaterfallComponent, RowsScrollDownAndKeepTheirColoursWhenTheRangeChanges)
{
    WaterfallComponent w;
    w.addRow (flat (-50.0f), flat (-180.0f));
    const auto first = historyAt (w, 10, 0);

    w.setDbRange (-60.0f, -20.0f);
    w.addRow (flat (-180.0f), flat (-20.0f));

    EXPECT_EQ (historyAt (w, 10, 1), first);
    EXPECT_EQ (historyAt (w, 10, 0).getARGB(), 0xffff9100);
    EXPECT_EQ (historyAt (w, 10, 2).getARGB(), 0xff000000);
}

TEST (WaterfallComponent, StartsOpaqueBlackAndClearsToTransparent)
{
    WaterfallComponent w;
    EXPECT_EQ (historyAt (w, 0, 0).getARGB(), 0xff000000);
    EXPECT_EQ (historyAt (w, 1024, 255).getARGB(), 0xff000000);
    w.clear();
    EXPECT_EQ (historyAt (w, 0, 0).getARGB(), 0x00000000);
    EXPECT_EQ (historyAt (w, 1024, 255).getARGB(), 0x00000000);
}

TEST (WaterfallComponent, ColumnsMapToTheNearestLowerBin)
{
    WaterfallComponent w;
    w.setSampleRate (44100.0);
    w.setFrequencyRange (20.0f, 20000.0f);
    EXPECT_EQ (w.binForColumn (0, 1000), 0);
    EXPECT_EQ (w.binForColumn (999, 1000), 927);
    EXPECT_EQ (w.binForColumn (500, 1000), (int) ((10010.0f * 2048.0f) / 44100.0));

    w.setLogScale (true);
    for (const int j : {0, 250, 500, 999})
    {
        const float f = 20.0f * std::pow (1000.0f, (float) j / 1000.0f);
        EXPECT_EQ (w.binForColumn (j, 1000), (int) ((double) (f * 2048.0f) / 44100.0)) << j;
    }

    w.setLogScale (false);
    w.setSampleRate (32000.0);
    w.setFrequencyRange (20.0f, 22050.0f);
    for (int j = 0; j < 1000; ++j)
    {
        const float f = 20.0f + ((float) j / 1000.0f) * 22030.0f;
        if (f >= 16000.0f)
            ASSERT_EQ (w.binForColumn (j, 1000), 1024) << j;
    }

    // Degenerate settings stay inside the history.
    w.setSampleRate (0.0);
    EXPECT_EQ (w.binForColumn (10, 100), 0);
    w.setSampleRate (48000.0);
    w.setLogScale (true);
    w.setFrequencyRange (0.0f, 0.0f);
    EXPECT_EQ (w.binForColumn (10, 100), 0);
}

TEST (WaterfallComponent, PaintCopiesTheMappedColumns)
{
    WaterfallComponent w;
    w.setSampleRate (48000.0);
    w.setFrequencyRange (0.0f, 24000.0f);
    Spectrum left = flat (-180.0f);
    for (int b = 512; b < 1025; ++b)
        left[(size_t) b] = 0.0f; // the upper half of the band is cyan
    for (int i = 0; i < 256; ++i)
        w.addRow (left, flat (-180.0f));

    const auto image = testhelpers::renderComponent (w, 1024, 256);
    EXPECT_EQ (image.getPixelAt (300, 100).getARGB(), 0xff000000);
    EXPECT_EQ (image.getPixelAt (700, 100).getARGB(), 0xff00e5ff);
}

TEST (WaterfallComponent, TallViewShowsTheHistoryUnscaledBetweenBands)
{
    WaterfallComponent w;
    for (int i = 0; i < 256; ++i)
        w.addRow (flat (0.0f), flat (-180.0f));

    const auto image = testhelpers::renderComponent (w, 620, 400, magenta);
    EXPECT_EQ (image.getPixelAt (300, 71).getARGB(), magenta.getARGB());
    EXPECT_EQ (image.getPixelAt (300, 72).getARGB(), 0xff00e5ff);
    EXPECT_EQ (image.getPixelAt (300, 327).getARGB(), 0xff00e5ff);
    EXPECT_EQ (image.getPixelAt (300, 328).getARGB(), magenta.getARGB());
}

TEST (WaterfallComponent, LowViewShowsTheHistoryShrunkAndCentred)
{
    WaterfallComponent w;
    for (int i = 0; i < 256; ++i)
        w.addRow (flat (0.0f), flat (-180.0f));

    const auto image = testhelpers::renderComponent (w, 600, 128, magenta);
    EXPECT_EQ (image.getPixelAt (148, 64).getARGB(), magenta.getARGB());
    EXPECT_TRUE (testhelpers::near (image.getPixelAt (152, 64), juce::Colour (0xff00e5ff)));
    EXPECT_TRUE (testhelpers::near (image.getPixelAt (447, 64), juce::Colour (0xff00e5ff)));
    EXPECT_EQ (image.getPixelAt (451, 64).getARGB(), magenta.getARGB());
}

TEST (WaterfallComponent, ClearedHistoryLetsTheParentShowThrough)
{
    WaterfallComponent w;
    w.clear();
    const auto image = testhelpers::renderComponent (w, 620, 400, magenta);
    EXPECT_EQ (image.getPixelAt (300, 200).getARGB(), magenta.getARGB());
}

TEST (WaterfallComponent, ZeroSizedViewDrawsNothing)
{
    WaterfallComponent w;
    for (const auto [width, height] : {std::pair{0, 50}, std::pair{50, 0}})
    {
        w.setSize (width, height);
        juce::Image image (juce::Image::ARGB, 50, 50, true, juce::SoftwareImageType());
        image.clear (image.getBounds(), magenta);
        juce::Graphics g (image);
        w.paint (g);
        for (int y = 0; y < 50; ++y)
            for (int x = 0; x < 50; ++x)
                ASSERT_EQ (image.getPixelAt (x, y).getARGB(), magenta.getARGB());
    }
}

// The picture is scrolled and only its new row resampled: it must equal what a
// fresh view resamples from the same history in one go.
TEST (WaterfallComponent, ScrolledPictureEqualsAFullResample)
{
    WaterfallComponent scrolled, fresh;
    for (auto* v : {&scrolled, &fresh})
    {
        v->setSampleRate (48000.0);
        v->setDbRange (-100.0f, 0.0f);
        v->setLogScale (true);
    }

    std::array<float, WaterfallComponent::numBins> l{}, r{};
    juce::Random rng (3);
    const auto row = [&]
    {
        for (size_t b = 0; b < l.size(); ++b)
        {
            l[b] = -100.0f * rng.nextFloat();
            r[b] = -100.0f * rng.nextFloat();
        }
    };

    testhelpers::renderComponent (scrolled, 620, 206); // the first paint resamples everything
    for (int k = 0; k < 40; ++k)
    {
        row();
        scrolled.addRow (l, r);
        fresh.addRow (l, r);
    }

    const auto a = testhelpers::renderComponent (scrolled, 620, 206);
    const auto b = testhelpers::renderComponent (fresh, 620, 206);
    for (int y = 0; y < 206; y += 3)
        for (int x = 0; x < 620; x += 7)
            ASSERT_EQ (a.getPixelAt (x, y).getARGB(), b.getPixelAt (x, y).getARGB()) << x << ", " << y;
}
