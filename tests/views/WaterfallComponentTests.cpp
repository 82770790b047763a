// Waterfall: row colours, scrolling, column-to-bin mapping and placement of the picture.
#include "look/Theme.h"
#include "views/SpectrumComponent.h"
#include "views/WaterfallComponent.h"

#include "helpers/Rendering.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace
{
using Spectrum = std::array<float, 1025>;

Spectrum flat (float db)
{
    Spectrum s;
    s.fill (db);
    return s;
}

// A row on the points of the default 2048-point spectrum at the view's rate.
void addRow (WaterfallComponent& w, const Spectrum& left, const Spectrum& right, int pairs = 0)
{
    std::vector<float> f (1025), resolution (1025, (float) (w.sampleRate / 2048.0));
    for (size_t b = 0; b < f.size(); ++b)
        f[b] = (float) (b * w.sampleRate / 2048.0);
    w.addRow (Readout::Curve{f.data(), left.data(), right.data(), resolution.data(), 1025}, pairs);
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
        addRow (w, flat (c.left), flat (c.right));
        EXPECT_EQ (w.historyColourAt (500, 0).getARGB(), c.argb) << c.name;
    }
}

TEST (WaterfallComponent, RowsScrollDownAndKeepTheirColoursWhenTheRangeChanges)
{
    WaterfallComponent w;
    addRow (w, flat (-50.0f), flat (-180.0f));
    const auto first = w.historyColourAt (10, 0);

    w.setDbRange (-60.0f, -20.0f);
    addRow (w, flat (-180.0f), flat (-20.0f));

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

// Each column covers the cells whose span reaches into its own, at least one, and in
// order: together they cover every cell in the range once or more.
TEST (WaterfallComponent, EachColumnCoversTheCellsInItsSpan)
{
    WaterfallComponent w;
    w.setSampleRate (44100.0);
    addRow (w, flat (-180.0f), flat (-180.0f));
    const double binHz = 44100.0 / 2048.0;

    for (const bool log : {false, true})
        for (const int width : {300, 1000, 3000})
        {
            w.setLogScale (log);
            w.setFrequencyRange (20.0f, 20000.0f);
            const FrequencyAxis axis{20.0f, 20000.0f, log};
            int previousLast = -1;
            for (int j = 0; j < width; ++j)
            {
                const auto [first, last] = w.cellsForColumn (j, width);
                ASSERT_LE (first, last);
                if (j > 0)
                {
                    ASSERT_GE (first, previousLast - 1) << "columns run in order";
                    ASSERT_LE (first, previousLast + 1) << "no cell is skipped between columns";
                }
                previousLast = last;
                // The cells reach into the column's span.
                const double a = axis.toFrequency ((float) j, (float) width),
                             b = axis.toFrequency (j + 1.0f, (float) width);
                EXPECT_GT ((first + 0.5) * binHz, a) << log << " " << width << " " << j;
                EXPECT_LT ((last - 0.5) * binHz, b) << log << " " << width << " " << j;
            }
        }

    // Past Nyquist the last cell; degenerate settings stay inside the history.
    w.setLogScale (false);
    w.setFrequencyRange (20000.0f, 30000.0f);
    EXPECT_EQ (w.cellsForColumn (999, 1000), std::make_pair (1024, 1024));
    w.setLogScale (true);
    w.setFrequencyRange (0.0f, 0.0f);
    EXPECT_EQ (w.cellsForColumn (10, 100), std::make_pair (0, 0));
}

// A tone in one bin shows wherever the view puts it, however many bins a column covers:
// a 17.2 kHz tone on the log scale at 600 px was lost when a column showed one bin.
TEST (WaterfallComponent, EveryToneReadsWithinADecibelOfTheSpectrum)
{
    for (const double rate : {44100.0, 48000.0, 96000.0, 192000.0})
    {
        std::vector<float> x (8192);
        for (const bool log : {false, true})
            for (const int width : {300, 600, 1000, 1600})
            {
                SpectrumComponent spectrum;
                WaterfallComponent waterfall;
                waterfall.setSampleRate (rate);
                spectrum.setSampleRate (rate);
                waterfall.setLogScale (log);
                waterfall.setFrequencyRange (20.0f, 20000.0f);
                waterfall.setDbRange (-100.0f, 0.0f);
                waterfall.setSize (width, 256);
                const FrequencyAxis axis{20.0f, 20000.0f, log};

                for (double tone = 20.0; tone <= 20000.0; tone *= std::pow (2.0, 1.0 / 6.0))
                {
                    for (size_t i = 0; i < x.size(); ++i)
                        x[i] = (float) (0.5 * std::sin (2.0 * M_PI * tone * (double) i / rate));
                    // The row's push analyses one frame: the one the spectrum shows.
                    spectrum.clear();
                    spectrum.pushSamples (x.data(), x.data(), (int) x.size() - 512);
                    ASSERT_TRUE (spectrum.pushSamples (x.data() + x.size() - 512, x.data() + x.size() - 512, 512));
                    waterfall.addRow (spectrum.getEngine());

                    // The spectrum's level for the tone: its readout's peak, or for a tone
                    // within the window's main lobe of 0 Hz (where it meets its mirror
                    // image) the highest level the spectrum draws in the column's span.
                    const auto& engine = spectrum.getEngine();
                    const Readout::Curve curve{engine.frequencies(), engine.levels (0), engine.levels (1),
                                               engine.resolutions(), engine.size()};
                    const FrequencyAxis wide{1.0f, (float) (rate / 2), true};
                    const auto reading0 =
                        Readout::readSpectrum (curve, wide, wide.toX ((float) tone, 100000.0f), 100000.0f, 20.0f);
                    const float column =
                        juce::jlimit (0.0f, width - 1.0f, std::floor (axis.toX ((float) tone, (float) width)));
                    double expected = reading0.leftDb;
                    if (tone < 5.0 * rate / 2048.0)
                    {
                        const float a = axis.toFrequency (column, (float) width),
                                    b = axis.toFrequency (column + 1.0f, (float) width);
                        expected = -1000.0;
                        for (int p = 0; p < engine.size(); ++p)
                            if (std::abs (engine.frequencies()[p] - 0.5f * (a + b)) <=
                                0.5f * (b - a) + 0.5f * engine.resolutions()[p])
                                expected = std::max (expected, (double) engine.levels (0)[p]);
                    }
                    const auto reading = waterfall.readingAt ({column + 0.5f, 0.5f});
                    ASSERT_NEAR (reading.leftDb, expected, 1.0)
                        << rate << " Hz, log " << log << ", " << width << " px, tone " << tone << " Hz";
                }
            }
    }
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
                        waterfall.addRow (spectrum.getEngine());

                    const float* db = spectrum.getEngine().levels (0);
                    const auto peakBin = (int) (std::max_element (db, db + spectrum.getEngine().size()) - db);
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
        addRow (w, left, flat (-180.0f));

    const auto image = testhelpers::renderComponent (w, 1024, 256);
    EXPECT_EQ (image.getPixelAt (300, 100).getARGB(), 0xff000000);
    EXPECT_EQ (image.getPixelAt (700, 100).getARGB(), 0xff00e5ff);
}

TEST (WaterfallComponent, TheHistoryFillsTheWholeViewAtAnySize)
{
    WaterfallComponent w;
    for (int i = 0; i < 256; ++i)
        addRow (w, flat (0.0f), flat (-180.0f));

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
        addRow (w, flat (0.0f), flat (0.0f));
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

    Spectrum l{}, r{};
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
        addRow (scrolled, l, r);
        addRow (fresh, l, r);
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
        addRow (w, flat (level (n)), flat (-180.0f));

    // Two lines a row: line y shows the row y / 2 rows before the newest (the view's
    // frame covers its first and last lines).
    const auto image = testhelpers::renderComponent (w, 620, 2 * WaterfallComponent::historyRows);
    for (int ago = 0; ago < WaterfallComponent::historyRows; ++ago)
    {
        const auto expected = juce::Colour (w.colourForLevels (level (rows - 1 - ago), -180.0f).getUnpremultiplied());
        ASSERT_EQ (w.historyColourAt (500, ago).getARGB(), expected.getARGB()) << ago;
        const int line = ago < WaterfallComponent::historyRows - 1 ? 2 * ago + 1 : 2 * ago;
        // Between two frequency labels, clear of the scales drawn over the picture.
        ASSERT_EQ (image.getPixelAt (270, line).getARGB(), expected.getARGB()) << ago;
    }
}

// The time scale: a line where the rows reach each whole second before the newest.
TEST (WaterfallComponent, TheTimeScaleMarksEachSecond)
{
    WaterfallComponent w;
    w.setSampleRate (48000.0);
    for (int n = 0; n < WaterfallComponent::historyRows; ++n)
        addRow (w, flat ((float) -(n % 50)), flat (-180.0f), 768); // 16 ms a row

    const auto lines = w.timeLines (256.0f);
    ASSERT_EQ (lines.size(), 4u); // 255 rows of 16 ms before the newest: 4.08 s
    for (size_t k = 0; k < lines.size(); ++k)
    {
        EXPECT_EQ (lines[k].label, juce::String ((int) k + 1) + " s");
        // The first row at least k + 1 seconds (62.5 rows a second) before the newest.
        EXPECT_EQ (lines[k].position, std::ceil (62.5f * (float) (k + 1)));
    }
    w.clear();
    EXPECT_TRUE (w.timeLines (256.0f).empty());
}

// Over the brightest picture (both channels at the top of the range: white), the
// caption and the scales' labels keep their theme's contrast: they sit on a veil.
TEST (WaterfallComponent, CaptionAndScalesStayReadableOverABrightPicture)
{
    for (const bool light : {false, true})
    {
        Theme::isLightTheme = light;
        WaterfallComponent w;
        w.setSampleRate (48000.0);
        w.setDbRange (-100.0f, 0.0f);
        for (int n = 0; n < WaterfallComponent::historyRows; ++n)
            addRow (w, flat (0.0f), flat (0.0f), 768);
        const auto image = testhelpers::renderComponent (w, 620, 256);

        // Inside the caption's box and the first time label's: no white left, the veil
        // (the background at 70 %) under the text.
        const auto veil = Theme::colourFor (Theme::Role::background, light).withAlpha (0.7f);
        const auto expected = juce::Colours::white.overlaidWith (veil);
        for (const auto [x, y] : {std::pair{14, 14}, std::pair{14, 24}, std::pair{9, 62}})
            EXPECT_TRUE (testhelpers::near (image.getPixelAt (x, y), expected, 3))
                << (light ? "light" : "dark") << " at " << x << ", " << y << ": "
                << image.getPixelAt (x, y).toDisplayString (true);
    }
    Theme::isLightTheme = false;
}
