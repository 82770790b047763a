// Waterfall: row colours, scrolling, column-to-bin mapping and placement of the picture.
#include "look/Theme.h"
#include "views/SpectrumComponent.h"
#include "views/WaterfallComponent.h"

#include "helpers/Rendering.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace
{
using Spectrum = std::array<float, WaterfallComponent::numBins>;

Spectrum flat (float db)
{
    Spectrum s;
    s.fill (db);
    return s;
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
        EXPECT_EQ (w.historyColourAt (500, 0).getARGB(), c.argb) << c.name;
    }
}

TEST (WaterfallComponent, RowsScrollDownAndKeepTheirColoursWhenTheRangeChanges)
{
    WaterfallComponent w;
    w.addRow (flat (-50.0f), flat (-180.0f));
    const auto first = w.historyColourAt (10, 0);

    w.setDbRange (-60.0f, -20.0f);
    w.addRow (flat (-180.0f), flat (-20.0f));

    EXPECT_EQ (w.historyColourAt (10, 1), first);
    EXPECT_EQ (w.historyColourAt (10, 0).getARGB(), 0xffff9100);
    EXPECT_EQ (w.historyColourAt (10, 2).getARGB(), 0xff000000);
}

TEST (WaterfallComponent, StartsOpaqueBlackAndClearsToTransparent)
{
    WaterfallComponent w;
    EXPECT_EQ (w.historyColourAt (0, 0).getARGB(), 0xff000000);
    EXPECT_EQ (w.historyColourAt (1024, 255).getARGB(), 0xff000000);
    w.clear();
    EXPECT_EQ (w.historyColourAt (0, 0).getARGB(), 0x00000000);
    EXPECT_EQ (w.historyColourAt (1024, 255).getARGB(), 0x00000000);
}

TEST (WaterfallComponent, EachColumnShowsTheBinNearestItsCentreFrequency)
{
    WaterfallComponent w;
    w.setSampleRate (44100.0);
    w.setFrequencyRange (20.0f, 20000.0f);
    const auto nearestBin = [] (double f, double rate) { return (int) std::lround (f * 2048.0 / rate); };

    for (const int j : {0, 250, 500, 999})
        EXPECT_EQ (w.binForColumn (j, 1000), nearestBin (20.0 + (j + 0.5) / 1000.0 * 19980.0, 44100.0)) << j;

    w.setLogScale (true);
    for (const int j : {0, 250, 500, 999})
        EXPECT_EQ (w.binForColumn (j, 1000), nearestBin (20.0 * std::pow (1000.0, (j + 0.5) / 1000.0), 44100.0)) << j;

    w.setLogScale (false);
    w.setSampleRate (32000.0);
    w.setFrequencyRange (20.0f, 22050.0f);
    for (int j = 0; j < 1000; ++j)
    {
        const float f = 20.0f + (((float) j + 0.5f) / 1000.0f) * 22030.0f;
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

// A tone's brightest sonogram columns lie within a pixel of the spectrum's peak, at
// several window sizes, rates and both scales.
TEST (WaterfallComponent, AToneSitsUnderTheSpectrumsPeak)
{
    for (const double rate : {48000.0, 192000.0})
        for (const bool log : {false, true})
            for (const int width : {420, 620, 1200})
                for (const double tone : {100.0, 1000.0, 9000.0})
                {
                    SpectrumComponent spectrum;
                    WaterfallComponent waterfall;
                    spectrum.setSampleRate (rate);
                    waterfall.setSampleRate (rate);
                    spectrum.setFrequencyRange (20.0f, 20000.0f);
                    waterfall.setFrequencyRange (20.0f, 20000.0f);
                    spectrum.setLogScale (log);
                    waterfall.setLogScale (log);
                    spectrum.setDbRange (-100.0f, 0.0f);
                    waterfall.setDbRange (-100.0f, 0.0f);

                    std::vector<float> x (4096);
                    for (int i = 0; i < 4096; ++i)
                        x[(size_t) i] = (float) (0.5 * std::sin (2.0 * M_PI * tone * i / rate));
                    ASSERT_TRUE (spectrum.pushSamples (x.data(), x.data(), 4096));
                    for (int r = 0; r < WaterfallComponent::historyRows; ++r)
                        waterfall.addRow (spectrum.getLastPushMaximumL(), spectrum.getLastPushMaximumR());

                    const auto& db = spectrum.spectrumDbL;
                    const auto peakBin = (int) (std::max_element (db.begin(), db.end()) - db.begin());
                    const float spectrumX = spectrum.frequencyToX ((float) (peakBin * rate / 2048.0), (float) width);

                    // A row of the sonogram as painted (clear of the title and border).
                    const auto image = testhelpers::renderComponent (waterfall, width, 256);
                    const auto brightness = [&] (int c)
                    { return (int) (image.getPixelAt (c, 128).getBrightness() * 1000.0f); };
                    int brightest = 0, first = -1, last = -1;
                    for (int c = 1; c < width - 1; ++c)
                        brightest = std::max (brightest, brightness (c));
                    for (int c = 1; c < width - 1; ++c)
                        if (brightness (c) == brightest)
                        {
                            first = first < 0 ? c : first;
                            last = c;
                        }
                    EXPECT_GE (spectrumX, (float) first - 1.0f)
                        << rate << " Hz, log " << log << ", " << width << " px, " << tone << " Hz";
                    EXPECT_LE (spectrumX, (float) last + 2.0f)
                        << "the last lit column spans [last, last + 1)" << rate << " Hz, log " << log << ", " << width
                        << " px, " << tone << " Hz";
                }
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

TEST (WaterfallComponent, TheHistoryFillsTheWholeViewAtAnySize)
{
    WaterfallComponent w;
    for (int i = 0; i < 256; ++i)
        w.addRow (flat (0.0f), flat (-180.0f));

    for (const auto [width, height] : {std::pair{620, 400}, std::pair{600, 128}, std::pair{1200, 256}})
    {
        const auto image = testhelpers::renderComponent (w, width, height, magenta);
        for (const auto [x, y] : {std::pair{3, 3}, std::pair{width - 4, 30}, std::pair{width / 2, height / 2},
                                  std::pair{4, height - 4}, std::pair{width - 4, height - 4}})
            EXPECT_TRUE (testhelpers::near (image.getPixelAt (x, y), juce::Colour (0xff00e5ff)))
                << width << " x " << height << " at " << x << ", " << y;
    }
}

// The view is opaque: a cleared history shows the window's background in its theme,
// not whatever lay beneath it.
TEST (WaterfallComponent, ClearedHistoryShowsTheWindowBackground)
{
    for (const bool light : {false, true})
    {
        Theme::isLightTheme = light;
        WaterfallComponent w;
        w.addRow (flat (0.0f), flat (0.0f));
        w.clear();
        const auto image = testhelpers::renderComponent (w, 620, 400, magenta);
        EXPECT_EQ (image.getPixelAt (300, 200).getARGB(), Theme::colourFor (Theme::Role::background, light).getARGB())
            << (light ? "light" : "dark");
        EXPECT_TRUE (w.isOpaque());
    }
    Theme::isLightTheme = false;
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

// The rows are kept in a ring: once more rows than the history holds have arrived, the
// history and every line of the picture still show the rows newest first.
TEST (WaterfallComponent, AfterTheHistoryWrapsEachLineShowsItsRow)
{
    WaterfallComponent w;
    w.setSampleRate (48000.0);
    w.setDbRange (-100.0f, 0.0f);
    const auto level = [] (int n) { return -(float) ((n * 37) % 100); };
    constexpr int rows = WaterfallComponent::historyRows + 44;
    for (int n = 0; n < rows; ++n)
        w.addRow (flat (level (n)), flat (-180.0f));

    // Two lines a row: line y shows the row y / 2 rows before the newest (the view's
    // frame covers its first and last lines).
    const auto image = testhelpers::renderComponent (w, 620, 2 * WaterfallComponent::historyRows);
    for (int ago = 0; ago < WaterfallComponent::historyRows; ++ago)
    {
        const auto expected = juce::Colour (w.colourForLevels (level (rows - 1 - ago), -180.0f).getUnpremultiplied());
        ASSERT_EQ (w.historyColourAt (500, ago).getARGB(), expected.getARGB()) << ago;
        const int line = ago < WaterfallComponent::historyRows - 1 ? 2 * ago + 1 : 2 * ago;
        ASSERT_EQ (image.getPixelAt (300, line).getARGB(), expected.getARGB()) << ago;
    }
}
