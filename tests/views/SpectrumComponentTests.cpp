// Spectrum: the analysis against an independent DFT, framing, grids and the picture.
#include "look/Theme.h"
#include "views/SpectrumComponent.h"

#include "helpers/Rendering.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <functional>

namespace
{
constexpr double rate = 48000.0;

std::vector<float> noise (int n, int seed)
{
    juce::Random rng (seed);
    std::vector<float> v ((size_t) n);
    for (auto& x : v)
        x = rng.nextFloat() * 2.0f - 1.0f;
    return v;
}

// Four-term Blackman-Harris over 2048 points, both ends equal.
double window (int i)
{
    const double r = (double) i / 2047.0;
    return 0.35875 - 0.48829 * std::cos (2 * M_PI * r) + 0.14128 * std::cos (4 * M_PI * r) -
           0.01168 * std::cos (6 * M_PI * r);
}

// Direct double-precision DFT of the windowed frame, scaled and floored as the view does.
std::vector<double> referenceDb (const float* frame)
{
    constexpr int n = 2048;
    std::vector<double> out (1025);
    for (int k = 0; k <= 1024; ++k)
    {
        std::complex<double> sum;
        for (int i = 0; i < n; ++i)
        {
            const double phase = -2.0 * juce::MathConstants<double>::pi * (double) k * (double) i / (double) n;
            sum += (double) frame[i] * window (i) * std::polar (1.0, phase);
        }
        // One-sided amplitude: every bin but DC and Nyquist also stands for its mirror image.
        const double oneSided = (k == 0 || k == n / 2) ? 1.0 : 2.0;
        const double magnitude = std::abs (sum) * oneSided / (2048.0 * 0.35875);
        out[(size_t) k] = 20.0 * std::log10 (std::max (1e-9, magnitude));
    }
    return out;
}

const float* levelsL (const SpectrumComponent& s)
{
    return s.getEngine().levels (0);
}

const float* levelsR (const SpectrumComponent& s)
{
    return s.getEngine().levels (1);
}

void expectMatchesReference (const float* db, const std::vector<double>& reference)
{
    int compared = 0;
    for (size_t b = 0; b < reference.size(); ++b)
    {
        if (reference[b] <= -120.0)
            continue;
        ++compared;
        ASSERT_NEAR (db[b], reference[b], 0.01) << "bin " << b;
    }
    EXPECT_GT (compared, 1000);
}
} // namespace

TEST (SpectrumComponent, FullScaleSineAtABinCentreReadsZeroDb)
{
    for (const int bin : {10, 100, 511, 900})
    {
        SpectrumComponent s;
        std::vector<float> sine (4096);
        for (int i = 0; i < 4096; ++i)
            sine[(size_t) i] = (float) std::sin (2.0 * M_PI * bin * i / 2048.0);
        ASSERT_TRUE (s.pushSamples (sine.data(), sine.data(), 4096));
        EXPECT_NEAR (levelsL (s)[(size_t) bin], 0.0f, 0.05f) << "bin " << bin;
        EXPECT_NEAR (levelsR (s)[(size_t) bin], 0.0f, 0.05f);
        EXPECT_LT (levelsL (s)[(size_t) bin + 10], -90.0f); // the window's side lobes are far down
    }
}

TEST (SpectrumComponent, SignalsMatchADirectDftIncludingDcAndNyquist)
{
    struct Case
    {
        const char* name;
        std::function<double (int)> signal;
        int bin;           // a bin whose level is known exactly, or -1
        double expectedDb; // at that bin
    };
    juce::Random rng (4);
    const auto tone = [] (double cycles, double amplitude)
    { return [=] (int i) { return amplitude * std::sin (2.0 * M_PI * cycles * i / 2048.0); }; };
    const Case cases[] = {
        {"DC 0.5", [] (int) { return 0.5; }, 0, 20.0 * std::log10 (0.5)},
        {"full-scale cosine at Nyquist", [] (int i) { return (i % 2) ? -1.0 : 1.0; }, 1024, 0.0},
        {"sine at bin 300", tone (300.0, 0.25), 300, 20.0 * std::log10 (0.25)},
        {"sine between bins", tone (300.5, 0.25), -1, 0.0},
        {"two tones at 0 and -100 dBFS", [=] (int i) { return tone (100.0, 0.5) (i) + tone (700.0, 0.5e-5) (i); }, 700,
         20.0 * std::log10 (0.5e-5)},
        {"noise", [&] (int) { return rng.nextDouble() - 0.5; }, -1, 0.0},
    };

    for (const auto& c : cases)
    {
        std::vector<float> x (4096);
        for (int i = 0; i < 4096; ++i)
            x[(size_t) i] = (float) c.signal (i);

        SpectrumComponent s;
        ASSERT_TRUE (s.pushSamples (x.data(), x.data(), 4096)) << c.name;
        SCOPED_TRACE (c.name);
        const auto reference = referenceDb (x.data() + 2048);
        // Single-precision FFT noise sits some 140 dB below the loudest bin.
        for (size_t b = 0; b < reference.size(); ++b)
            if (reference[b] > -120.0)
                ASSERT_NEAR (levelsL (s)[b], reference[b], reference[b] > -60.0 ? 0.01 : 0.1) << "bin " << b;
        if (c.bin >= 0)
            EXPECT_NEAR (levelsL (s)[(size_t) c.bin], c.expectedDb, 0.02);
    }
}

TEST (SpectrumComponent, RandomStereoMatchesADirectDftOfTheNewestFrame)
{
    SpectrumComponent s;
    constexpr int pushed = 2048 + 3 * 512 + 200; // the last frame ends 200 pairs before the end
    const auto left = noise (pushed, 1);
    const auto right = noise (pushed, 2);

    // In uneven pieces, as the refresh tick delivers them.
    for (int pos = 0, step = 1; pos < pushed; pos += step, step = step * 3 % 1000 + 1)
    {
        const int n = std::min (step, pushed - pos);
        s.pushSamples (left.data() + pos, right.data() + pos, n);
    }
    const int frameStart = pushed - 200 - 2048; // newest 2048 pairs at the last analysis, oldest first
    expectMatchesReference (levelsL (s), referenceDb (left.data() + frameStart));
    expectMatchesReference (levelsR (s), referenceDb (right.data() + frameStart));
}

TEST (SpectrumComponent, AnalysesExactlyOneFramePer512Pairs)
{
    SpectrumComponent s;
    const auto x = noise (8192 + 511, 3);

    EXPECT_FALSE (s.pushSamples (x.data(), x.data(), 511));
    EXPECT_EQ (levelsL (s)[5], -180.0f);
    EXPECT_TRUE (s.pushSamples (x.data() + 511, x.data() + 511, 1));
    EXPECT_FALSE (s.pushSamples (x.data() + 512, x.data() + 512, 511));

    // 8192 pairs in one call: sixteen frames, the last one kept.
    SpectrumComponent big;
    EXPECT_TRUE (big.pushSamples (x.data(), x.data(), 8192));
    expectMatchesReference (levelsL (big), referenceDb (x.data() + 8192 - 2048));

    EXPECT_FALSE (big.pushSamples (x.data(), x.data(), 511));
}

TEST (SpectrumComponent, SilenceReadsTheFloorAndClearRestartsFraming)
{
    SpectrumComponent s;
    const auto x = noise (1024, 4);
    s.pushSamples (x.data(), x.data(), 1000);
    s.clear();
    EXPECT_EQ (levelsL (s)[100], -180.0f);

    const std::vector<float> zeros (512, 0.0f);
    EXPECT_FALSE (s.pushSamples (zeros.data(), zeros.data(), 511));
    EXPECT_TRUE (s.pushSamples (zeros.data(), zeros.data(), 1));
    for (int b = 0; b < s.getEngine().size(); ++b)
        ASSERT_EQ (levelsL (s)[b], -180.0f);
}

//==============================================================================
namespace
{
juce::StringArray labelsOf (const std::vector<SpectrumComponent::GridLine>& lines)
{
    juce::StringArray a;
    for (const auto& l : lines)
        a.add (l.label);
    return a;
}

void editorStartSettings (SpectrumComponent& s)
{
    s.setSampleRate (44100.0);
    s.setDbRange (-100.0f, 0.0f);
    s.setFrequencyRange (20.0f, 20000.0f);
}
} // namespace

TEST (SpectrumComponent, GridsForTheEditorStartSettingsAndWiderRanges)
{
    SpectrumComponent s;
    editorStartSettings (s);

    // 100 dB over 200 px: a line every 10 dB, 0 dB at the top, -100 dB at the bottom.
    const auto levels = s.getLevelGridLines (200.0f);
    EXPECT_EQ (labelsOf (levels), juce::StringArray ({"0 dB", "-10 dB", "-20 dB", "-30 dB", "-40 dB", "-50 dB",
                                                      "-60 dB", "-70 dB", "-80 dB", "-90 dB", "-100 dB"}));
    EXPECT_EQ (levels.front().position, 0.0f);
    EXPECT_FLOAT_EQ (levels.back().position, 200.0f);

    const auto freqs = s.getFrequencyGridLines (620.0f);
    EXPECT_EQ (labelsOf (freqs),
               juce::StringArray ({"20", "2.5k", "5.0k", "7.5k", "10.0k", "12.5k", "15.0k", "17.5k", "20.0k"}));
    EXPECT_EQ (freqs.front().position, 0.0f);
    EXPECT_EQ (freqs.back().position, 620.0f);

    s.setDbRange (-180.0f, 0.0f);
    const auto all = labelsOf (s.getLevelGridLines (200.0f));
    EXPECT_EQ (all.size(), 10);
    EXPECT_EQ (all[9], "-180 dB");

    s.setLogScale (true);
    EXPECT_EQ (labelsOf (s.getFrequencyGridLines (620.0f)),
               juce::StringArray ({"20", "50", "100", "200", "500", "1.0k", "2.0k", "5.0k", "10.0k", "20.0k"}));

    s.setFrequencyRange (1000.0f, 2000.0f);
    const auto narrow = s.getFrequencyGridLines (620.0f);
    ASSERT_EQ (labelsOf (narrow), juce::StringArray ({"1.0k", "2.0k"}));
    EXPECT_EQ (narrow[0].position, 0.0f);
    EXPECT_EQ (narrow[1].position, 620.0f);
}

// Every level label sits at its line and inside the view, none touching the next, for
// ranges and heights from the smallest to the largest; the frequency labels are whole
// at both ends (20 and 20k on the log axis) and never overlap.
TEST (SpectrumComponent, AxisLabelsAreWholeAndApart)
{
    for (const auto [lo, hi] : {std::pair{-100.0f, 0.0f}, std::pair{-180.0f, 0.0f}, std::pair{-30.0f, -6.0f},
                                std::pair{-90.0f, -10.0f}, std::pair{-3.0f, 0.0f}})
        for (const float h : {80.0f, 206.0f, 600.0f})
        {
            const auto lines = AxisGrid::levelLines (lo, hi, h);
            ASSERT_GE (lines.size(), 2u) << lo << " " << hi << " " << h;
            if (hi == 0.0f)
                EXPECT_EQ (lines.front().label, "0 dB");
            for (size_t i = 0; i < lines.size(); ++i)
            {
                const auto box = AxisGrid::levelLabelBox (lines[i].position, 620.0f, h);
                EXPECT_GE (box.getY(), 0.0f) << lines[i].label;
                EXPECT_LE (box.getBottom(), h) << lines[i].label;
                if (i > 0)
                    EXPECT_FALSE (box.intersects (AxisGrid::levelLabelBox (lines[i - 1].position, 620.0f, h)))
                        << lo << " " << hi << " " << h << " " << lines[i].label;
            }
        }

    for (const bool log : {false, true})
        for (const float w : {250.0f, 620.0f, 1500.0f})
        {
            const FrequencyAxis axis{20.0f, 20000.0f, log};
            const auto shown = AxisGrid::readableFrequencyLabels (AxisGrid::frequencyLines (axis, w), w);
            ASSERT_GE (shown.size(), 2u);
            EXPECT_EQ (shown.front().label, "20");
            EXPECT_EQ (shown.back().label, "20.0k") << w;
            for (const auto& line : shown)
            {
                const auto box = AxisGrid::frequencyLabelBox (line.position, w, 206.0f);
                const float text = juce::Font (10.0f).getStringWidthFloat (line.label);
                EXPECT_GE (box.getCentreX() - 0.5f * text, 0.0f) << line.label;
                EXPECT_LE (box.getCentreX() + 0.5f * text, w) << line.label;
            }
        }
}

TEST (SpectrumComponent, FrequencyMappingPinsOutOfRangeBinsToTheEdges)
{
    SpectrumComponent s;
    editorStartSettings (s);
    EXPECT_EQ (s.frequencyToX (0.0f, 620.0f), 0.0f);
    EXPECT_EQ (s.frequencyToX (20000.0f, 620.0f), 620.0f);
    EXPECT_EQ (s.frequencyToX (44100.0f * 929.0f / 2048.0f, 620.0f), 620.0f); // bin 929 is above 20 kHz
    EXPECT_LT (s.frequencyToX (44100.0f * 928.0f / 2048.0f, 620.0f), 620.0f);
    EXPECT_NEAR (s.frequencyToX (10010.0f, 620.0f), 310.0f, 1e-3f);

    s.setLogScale (true);
    EXPECT_NEAR (s.frequencyToX (632.455f, 600.0f), 300.0f, 0.01f); // geometric middle of 20..20000
}

TEST (SpectrumComponent, PictureShowsGridLinesAndASilentCurveOnTheBottomEdge)
{
    SpectrumComponent s;
    editorStartSettings (s);
    constexpr int w = 620, h = 206;
    const auto image = testhelpers::renderComponent (s, w, h);
    const auto bg = juce::Colour::fromString ("#ff121214");

    // The -50 dB line, away from labels and the curve.
    const int y48 = (int) (0.5f * h);
    EXPECT_FALSE (testhelpers::near (image.getPixelAt (300, y48), bg, 3));
    EXPECT_TRUE (testhelpers::near (image.getPixelAt (300, y48 + 3), bg, 0));

    // Silence sits on the bottom edge: the lower rows are lit cyan/orange, the middle is not.
    EXPECT_GT (image.getPixelAt (300, h - 1).getRed(), 100);
    EXPECT_TRUE (testhelpers::near (image.getPixelAt (300, h - 6), bg, 0));
    EXPECT_TRUE (testhelpers::near (image.getPixelAt (300, h / 2 + 5), bg, 0));
}

TEST (SpectrumComponent, BackgroundFollowsTheTheme)
{
    SpectrumComponent s;
    editorStartSettings (s);
    for (const bool light : {false, true})
    {
        Theme::isLightTheme = light;
        const auto image = testhelpers::renderComponent (s, 620, 206);
        EXPECT_EQ (image.getPixelAt (400, 40).getARGB(),
                   juce::Colour::fromString (light ? "#fff0f0f3" : "#ff121214").getARGB());
    }
    Theme::isLightTheme = false;
}

// Both thumbs of a range slider on one value: no division by zero may reach a path.
TEST (SpectrumComponent, ZeroWidthRangesGiveFiniteCoordinatesAndAStepPicture)
{
    for (const bool log : {false, true})
    {
        SpectrumComponent s;
        s.setLogScale (log);
        s.setDbRange (-50.0f, -50.0f);
        s.setFrequencyRange (1000.0f, 1000.0f);

        for (float f : {0.0f, 999.0f, 1000.0f, 1001.0f, 30000.0f})
        {
            const float x = s.frequencyToX (f, 620.0f);
            EXPECT_TRUE (std::isfinite (x) && x >= 0.0f && x <= 620.0f) << f;
        }
        EXPECT_EQ (s.levelToY (-40.0f, 200.0f), 0.0f);
        EXPECT_EQ (s.levelToY (-50.0f, 200.0f), 200.0f);
        EXPECT_EQ (s.levelToY (-60.0f, 200.0f), 200.0f);

        s.setFrequencyRange (0.0f, 0.0f); // log10 (f / 0)
        EXPECT_TRUE (std::isfinite (s.frequencyToX (0.0f, 620.0f)));

        const auto image = testhelpers::renderComponent (s, 620, 206);
        EXPECT_GT (image.getPixelAt (300, 205).getRed(), 100) << "silence on the bottom edge";
    }
}

// One sonogram row per refresh tick: a tick that analyses several frames must keep what
// every one of them showed, not only the last.
TEST (SpectrumComponent, ThePushMaximumKeepsEveryFramesLoudestLevel)
{
    SpectrumComponent s;
    std::vector<float> quiet (4096, 0.0f);
    ASSERT_TRUE (s.pushSamples (quiet.data(), quiet.data(), 4096));

    // A 2048-sample burst of a bin-centred tone, then silence long enough that the last
    // frame of this push no longer sees it.
    std::vector<float> x (2048 + 2560, 0.0f);
    for (int i = 0; i < 2048; ++i)
        x[(size_t) i] = (float) std::sin (2.0 * M_PI * 200.0 * i / 2048.0);
    ASSERT_TRUE (s.pushSamples (x.data(), x.data(), (int) x.size()));

    EXPECT_LT (levelsL (s)[200], -100.0f) << "the last frame is silent";
    EXPECT_NEAR (s.getLastPushMaximumL()[200], 0.0f, 0.05f) << "the frame that held the whole burst";
    EXPECT_NEAR (s.getLastPushMaximumR()[200], 0.0f, 0.05f);

    // The next push starts afresh.
    ASSERT_TRUE (s.pushSamples (quiet.data(), quiet.data(), 512));
    EXPECT_LT (s.getLastPushMaximumL()[200], -100.0f);
}

// Peak hold keeps each bin's highest level and lets it fall at the set rate: a tone that
// stops leaves its peak, which after one second of silence is the decay rate lower.
TEST (SpectrumComponent, PeakHoldFallsAtItsRateAndAClickStartsItAgain)
{
    SpectrumComponent s;
    s.setSampleRate (48000.0);
    s.setPeakDecay (12.0f);
    s.setPeakHold (true);

    std::vector<float> tone (4096), quiet (48000, 0.0f);
    for (int i = 0; i < 4096; ++i)
        tone[(size_t) i] = (float) (0.5 * std::sin (2.0 * M_PI * 100.0 * i / 2048.0));
    s.pushSamples (tone.data(), tone.data(), 4096);
    const float held = s.getPeaksL()[100];
    EXPECT_NEAR (held, 20.0f * std::log10 (0.5f), 0.05f);

    s.pushSamples (quiet.data(), quiet.data(), 48000); // one second
    EXPECT_LT (levelsL (s)[100], -150.0f);
    EXPECT_NEAR (s.getPeaksL()[100], held - 12.0f, 0.01f);
    EXPECT_NEAR (s.getPeaksR()[100], s.getPeaksL()[100], 1e-6f);

    s.resetPeaks();
    EXPECT_EQ (s.getPeaksL()[100], -180.0f);

    // Off, the peaks stay where they were and are not drawn.
    s.setPeakHold (false);
    s.pushSamples (tone.data(), tone.data(), 4096);
    EXPECT_EQ (s.getPeaksL()[100], -180.0f);
}

// The caption names the analysis whenever it is not the default one.
TEST (SpectrumComponent, TheCaptionDescribesTheAnalysis)
{
    using Averaging = SpectrumEngine::Averaging;
    struct Case
    {
        SpectrumEngine::Settings settings;
        const char* text;
    };
    const Case cases[] = {
        {{}, ""},
        {{8192}, "8192 points"},
        {{SpectrumEngine::multiResolution, Averaging::infinite}, "multi-resolution \xc2\xb7 infinite avg"},
        {{2048, Averaging::exponential, 0.3f, 1.0f / 3.0f}, "0.3 s avg \xc2\xb7 1/3 oct"},
        {{2048, Averaging::off, 1.0f, 1.0f, 4.5f}, "1 oct \xc2\xb7 tilt +4.5 dB/oct"},
    };
    for (const auto& c : cases)
        EXPECT_EQ (SpectrumComponent::describe (c.settings), juce::String::fromUTF8 (c.text));
}

// Mid and side in place of left and right: a mono signal is all mid (3 dB above either
// channel: (L + R) / sqrt 2), a signal with opposite channels all side; the readout
// names them.
TEST (SpectrumComponent, MidSideShowsTheCentreAndTheSides)
{
    std::vector<float> tone (8192), inverted (8192);
    for (size_t i = 0; i < tone.size(); ++i)
    {
        tone[i] = (float) (0.25 * std::sin (2.0 * M_PI * 100.0 * (double) i / 2048.0)); // bin 100
        inverted[i] = -tone[i];
    }
    for (const bool opposite : {false, true})
    {
        SpectrumComponent s;
        s.setAnalysisSettings ({2048, SpectrumEngine::Averaging::off, 1.0f, 0.0f, 0.0f, true});
        s.pushSamples (tone.data(), opposite ? inverted.data() : tone.data(), (int) tone.size());
        const float* mid = s.getEngine().levels (0);
        const float* side = s.getEngine().levels (1);
        const float expected = 20.0f * std::log10 (0.25f) + 3.0103f;
        EXPECT_NEAR (opposite ? side[100] : mid[100], expected, 0.05f);
        EXPECT_LT (opposite ? mid[100] : side[100], -120.0f);
    }
    EXPECT_TRUE (SpectrumComponent::readoutLines ({1000.0, 23.4, -10.0, -20.0, true}, 0.0f, true)[2].startsWith (
        "M -10.0 dB   S -20.0 dB"));
    EXPECT_EQ (SpectrumComponent::describe ({2048, SpectrumEngine::Averaging::off, 1.0f, 0.0f, 0.0f, true}),
               "mid/side");
}
