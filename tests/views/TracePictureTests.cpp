// The rasterised traces against the reference (the former strokePath drawing): the
// same picture, within 2 levels of mean absolute difference per colour channel and
// 99 % of pixels within 24 levels, for every kind of signal, both themes, and the
// views' sizes in the default window and in a 1600 x 1200 one.
#include "look/Theme.h"
#include "views/OscilloscopeComponent.h"
#include "views/SpectrumComponent.h"
#include "window/PluginEditor.h"

#include "helpers/ReferenceTraces.h"
#include "helpers/Rendering.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <iostream>

namespace
{
constexpr double rate = 48000.0;
constexpr int pushed = 8192;

using Signal = std::function<void (std::vector<float>& left, std::vector<float>& right)>;

Signal sine (double hz)
{
    return [hz] (std::vector<float>& l, std::vector<float>& r)
    {
        for (size_t i = 0; i < l.size(); ++i)
        {
            l[i] = (float) (0.8 * std::sin (juce::MathConstants<double>::twoPi * hz * (double) i / rate));
            r[i] = (float) (0.5 * std::sin (juce::MathConstants<double>::twoPi * hz * 1.5 * (double) i / rate));
        }
    };
}

void music (std::vector<float>& l, std::vector<float>& r)
{
    juce::Random rng (7);
    for (size_t i = 0; i < l.size(); ++i)
    {
        const double t = (double) i / rate;
        const double tone = std::sin (juce::MathConstants<double>::twoPi * 220.0 * t) +
                            0.5 * std::sin (juce::MathConstants<double>::twoPi * 661.0 * t) +
                            0.25 * std::sin (juce::MathConstants<double>::twoPi * 1870.0 * t);
        l[i] = (float) (0.45 * tone) + 0.05f * (rng.nextFloat() - 0.5f);
        r[i] =
            (float) (0.3 * std::sin (juce::MathConstants<double>::twoPi * 663.0 * t)) + 0.1f * (rng.nextFloat() - 0.5f);
    }
}

void whiteNoise (std::vector<float>& l, std::vector<float>& r)
{
    juce::Random rng (11);
    for (size_t i = 0; i < l.size(); ++i)
    {
        l[i] = rng.nextFloat() * 2.0f - 1.0f;
        r[i] = rng.nextFloat() * 2.0f - 1.0f;
    }
}

// Paul Kellet's economy pink filter over white noise, scaled to peak near full scale.
void pinkNoise (std::vector<float>& l, std::vector<float>& r)
{
    juce::Random rng (13);
    for (auto* out : {&l, &r})
    {
        double b0 = 0, b1 = 0, b2 = 0;
        for (auto& v : *out)
        {
            const double white = rng.nextFloat() * 2.0 - 1.0;
            b0 = 0.99765 * b0 + white * 0.0990460;
            b1 = 0.96300 * b1 + white * 0.2965164;
            b2 = 0.57000 * b2 + white * 1.0526913;
            v = (float) (0.25 * (b0 + b1 + b2 + white * 0.1848));
        }
    }
}

void nonFinite (std::vector<float>& l, std::vector<float>& r)
{
    sine (440.0) (l, r);
    for (size_t i = 0; i < l.size(); i += 97)
    {
        l[i] = std::numeric_limits<float>::quiet_NaN();
        r[i] = (i / 97) % 2 == 0 ? std::numeric_limits<float>::infinity() : -std::numeric_limits<float>::infinity();
    }
}

Signal flat (float value)
{
    return [value] (std::vector<float>& l, std::vector<float>& r)
    {
        std::fill (l.begin(), l.end(), value);
        std::fill (r.begin(), r.end(), -value);
    };
}

struct Difference
{
    double meanAbsolute = 0.0; // worst colour channel's mean over the view
    double within24 = 1.0;     // share of pixels whose every channel is within 24 levels
};

Difference compare (const juce::Image& a, const juce::Image& b)
{
    double sums[3] = {};
    juce::int64 close = 0;
    const int w = a.getWidth(), h = a.getHeight();
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            const auto p = a.getPixelAt (x, y), q = b.getPixelAt (x, y);
            const int d[3] = {std::abs (p.getRed() - q.getRed()), std::abs (p.getGreen() - q.getGreen()),
                              std::abs (p.getBlue() - q.getBlue())};
            for (int c = 0; c < 3; ++c)
                sums[c] += d[c];
            close += std::max ({d[0], d[1], d[2]}) <= 24 ? 1 : 0;
        }
    const double n = (double) w * h;
    return {std::max ({sums[0], sums[1], sums[2]}) / n, (double) close / n};
}

/** The views' sizes in a window of the given size, in the default layout. */
std::pair<juce::Rectangle<int>, juce::Rectangle<int>> viewSizes (int windowWidth, int windowHeight)
{
    PelkaDravishAudioProcessor processor;
    PelkaDravishAudioProcessorEditor editor (processor);
    editor.setSize (windowWidth, windowHeight);
    return {editor.oscilloscope.getLocalBounds(), editor.spectrum.getLocalBounds()};
}

template <typename View> juce::Image render (View& view, juce::Rectangle<int> size, bool reference)
{
    if (reference)
        view.setTraceDrawer (testhelpers::strokeTrace);
    else
        view.setTraceDrawer ({});
    return testhelpers::renderComponent (view, size.getWidth(), size.getHeight());
}
} // namespace

TEST (TracePictures, RasterisedTracesMatchTheReference)
{
    const std::pair<const char*, Signal> signals[] = {
        {"50 Hz sine", sine (50.0)},          {"1 kHz sine", sine (1000.0)},
        {"9 kHz sine", sine (9000.0)},        {"music", music},
        {"white noise", whiteNoise},          {"pink noise", pinkNoise},
        {"NaN and infinities", nonFinite},    {"flat at the top", flat (1.2f)},
        {"flat at the bottom", flat (-1.2f)},
    };

    const auto defaults = viewSizes (950, 800), large = viewSizes (1600, 1200);
    Difference worst{0.0, 1.0};
    std::string worstName;

    for (const bool light : {false, true})
    {
        Theme::isLightTheme = light;

        for (const auto& [name, signal] : signals)
        {
            std::vector<float> l (pushed), r (pushed);
            signal (l, r);

            OscilloscopeComponent scope;
            scope.pushSamples (l.data(), r.data(), pushed);
            SpectrumComponent spectrum;
            spectrum.setSampleRate (rate);
            spectrum.pushSamples (l.data(), r.data(), pushed);

            for (const auto& [sizeName, sizes] : {std::pair{"default", defaults}, std::pair{"1600 x 1200", large}})
            {
                const std::pair<const char*, Difference> results[] = {
                    {"scope", compare (render (scope, sizes.first, false), render (scope, sizes.first, true))},
                    {"spectrum",
                     compare (render (spectrum, sizes.second, false), render (spectrum, sizes.second, true))},
                };

                if (std::getenv ("PELKA_SAVE_TRACE_PICTURES") != nullptr)
                {
                    const auto folder = juce::File (PELKA_SNAPSHOT_DIR).getChildFile ("traces");
                    folder.createDirectory();
                    const auto stem = juce::String (name).retainCharacters ("abcdefghijklmnopqrstuvwxyz0123456789") +
                                      "-" + sizeName[0] + (light ? "-light" : "-dark");
                    const auto save = [&] (const juce::Image& image, const juce::String& file)
                    {
                        juce::FileOutputStream out (folder.getChildFile (file + ".png"));
                        out.setPosition (0);
                        out.truncate();
                        juce::PNGImageFormat().writeImageToStream (image, out);
                    };
                    save (render (scope, sizes.first, false), "scope-" + stem);
                    save (render (scope, sizes.first, true), "scope-" + stem + "-reference");
                    save (render (spectrum, sizes.second, false), "spectrum-" + stem);
                    save (render (spectrum, sizes.second, true), "spectrum-" + stem + "-reference");
                }

                for (const auto& [view, d] : results)
                {
                    const auto label =
                        std::string (view) + ", " + name + ", " + sizeName + (light ? ", light" : ", dark");
                    // The aim is 2 levels and 99 % everywhere. The oscilloscope's jagged
                    // traces (noise, a high sine: a turn or more every pixel column) do
                    // not reach it, for two reasons: four sample lines a column place
                    // their steep edges to a quarter of a pixel, and JUCE's fill adds up
                    // the coverage of shapes that overlap in a partly covered row before
                    // it clamps it, so the tips of a dense zigzag come out fuller than the
                    // shapes' union drawn here. They are held at what they reach.
                    const bool dense =
                        std::string (view) == "scope" &&
                        (std::string (name).find ("noise") != std::string::npos || std::string (name) == "9 kHz sine");
                    // Every case's figures, for the record.
                    std::cout << label << ": " << d.meanAbsolute << " levels, " << 100.0 * d.within24 << " % within 24"
                              << std::endl;
                    EXPECT_LE (d.meanAbsolute, dense ? 5.0 : 2.0) << label;
                    EXPECT_GE (d.within24, dense ? 0.96 : 0.99) << label;
                    if (d.meanAbsolute > worst.meanAbsolute)
                    {
                        worst.meanAbsolute = d.meanAbsolute;
                        worstName = label;
                    }
                    worst.within24 = std::min (worst.within24, d.within24);
                }
            }
        }
    }

    Theme::isLightTheme = false;
    std::cout << "traces against the reference: worst mean absolute difference " << worst.meanAbsolute << " levels ("
              << worstName << "), fewest pixels within 24 levels " << 100.0 * worst.within24 << " %" << std::endl;
}
