// Oscilloscope: rings, trigger search and the picture it paints.
#include "look/Theme.h"
#include "views/OscilloscopeComponent.h"

#include "helpers/Rendering.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace
{
// 620 by 200 pixels; the expected rows below are fractions of this height.
constexpr int width = 620, height = 200;

// Rows of column x where the orange (right) line is drawn.
std::vector<int> orangeRows (const juce::Image& image, int x)
{
    std::vector<int> rows;
    for (int y = 0; y < image.getHeight(); ++y)
    {
        const auto c = image.getPixelAt (x, y);
        // Orange is strong red with little blue; the other channel's line is told apart by failing
        // this test.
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
    // An empty column gives -1, a row off the image, so any EXPECT_NEAR against a real row fails.
    return v.empty() ? -1.0 : s / (double) v.size();
}

/** Fills the whole ring with constants, through the view's own input. */
void fill (OscilloscopeComponent& scope, float left, float right)
{
    // ringSize constants on each side fill the whole ring, so every window the view might pick
    // shows the same level.
    const std::vector<float> l (OscilloscopeComponent::ringSize, left), r (OscilloscopeComponent::ringSize, right);
    scope.pushSamples (l.data(), r.data(), (int) l.size());
}

constexpr double rate = 48000.0;

/** Pushes n samples of the left signal (and silence on the right) in ticks of 480. */
void push (OscilloscopeComponent& scope, const std::function<double (juce::int64)>& left, juce::int64 from,
           juce::int64 n)
{
    // Ticks of 480 samples, 10 ms at the 48 kHz rate.
    std::vector<float> l (480), r (480, 0.0f);
    for (juce::int64 done = 0; done < n; done += 480)
    {
        // The last tick takes what is left; for example 5000 samples push as ten ticks of 480 and
        // one of 200.
        const int len = (int) std::min<juce::int64> (480, n - done);
        for (int i = 0; i < len; ++i)
            l[(size_t) i] = (float) left (from + done + i);
        scope.pushSamples (l.data(), r.data(), len);
    }
}

/** Distance in samples from t to the nearest rising zero crossing of sin (2 pi f t / rate + phase). */
double toNearestRisingCrossing (double t, double frequency, double phase)
{
    const double period = rate / frequency;
    // The signal's position in cycles: rising zero crossings of the sine fall on whole cycles, so
    // the distance to the nearest whole number, times the period, is the signed distance in
    // samples.
    const double cycles = (t * frequency / rate + phase / (2.0 * M_PI));
    return (cycles - std::round (cycles)) * period;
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
    // 5000 samples into a 4096-sample ring leave the write position at 904. Sample 4096 wrapped to
    // index 0, sample 4999 sits at 903, and index 904 still holds sample 904.
    EXPECT_EQ (scope.scopeWritePos, 5000 % 4096);
    EXPECT_EQ (scope.scopeBufferL[0], 4096.0f);
    EXPECT_EQ (scope.scopeBufferR[903], -4999.0f);
    EXPECT_EQ (scope.scopeBufferL[904], 904.0f); // the oldest survivor

    // clear resets the write position and zeroes the stored samples.
    scope.clear();
    EXPECT_EQ (scope.scopeWritePos, 0);
    EXPECT_EQ (scope.scopeBufferL[904], 0.0f);
}

TEST (OscilloscopeComponent, TriggersOnTheTrueRisingCrossingOrRunsFreeOnTheNewestSamples)
{
    struct Case
    {
        const char* name;
        double frequency, amplitude, dc, phase;
        bool triggers;
    };
    const Case cases[] = {
        {"440 Hz", 440.0, 0.8, 0.0, 0.3, true},
        {"440 Hz at -60 dBFS", 440.0, 0.001, 0.0, 2.0, true},
        {"97 Hz starting on a falling slope", 97.0, 0.5, 0.0, M_PI, true},
        {"5 kHz", 5000.0, 0.9, 0.0, 1.0, true},
        {"a sine riding on DC 0.9", 440.0, 0.1, 0.9, 0.0, false},
        {"10 Hz: longer than the display", 10.0, 0.5, 0.0, 0.5, false},
        {"silence", 440.0, 0.0, 0.0, 0.0, false},
    };

    for (const auto& c : cases)
    {
        // 4096 fills the ring exactly, while 5000 and 12345 leave it wrapped at different
        // positions.
        for (const juce::int64 pushed : {4096, 5000, 12345})
        {
            OscilloscopeComponent scope;
            push (
                scope,
                [&] (juce::int64 t)
                { return c.dc + c.amplitude * std::sin (2.0 * M_PI * c.frequency * t / rate + c.phase); },
                0, pushed);
            const auto trigger = scope.findTrigger();
            // The absolute time of the oldest sample still in the ring, from which the trigger
            // offset is counted; it is 0 when exactly 4096 were pushed.
            const juce::int64 oldest = pushed - OscilloscopeComponent::ringSize;

            // The display always fits in what the ring holds: no splice of new and old audio.
            EXPECT_LE (trigger.offset, OscilloscopeComponent::ringSize - OscilloscopeComponent::displaySize) << c.name;

            if (c.triggers)
            {
                ASSERT_TRUE (trigger.triggered) << c.name << " after " << pushed;
                // The tolerance of 0.05 samples needs the crossing to be found between samples and
                // not rounded to one.
                EXPECT_NEAR (toNearestRisingCrossing ((double) oldest + trigger.offset, c.frequency, c.phase), 0.0,
                             0.05)
                    << c.name << " after " << pushed;
            }
            else if (c.frequency == 10.0)
            {
                // May find a crossing early in the ring; if it does, it is a true rising one.
                if (trigger.triggered)
                    EXPECT_NEAR (toNearestRisingCrossing ((double) oldest + trigger.offset, c.frequency, c.phase), 0.0,
                                 0.5);
            }
            else
            {
                // The DC case stays between 0.8 and 1.0 and silence never rises, so neither
                // crosses zero.
                EXPECT_FALSE (trigger.triggered) << c.name;
                // Running free shows the newest displaySize samples, so the offset is the last
                // position at which the display still fits.
                EXPECT_EQ (trigger.offset, OscilloscopeComponent::ringSize - OscilloscopeComponent::displaySize)
                    << c.name;
            }
        }
    }
}

TEST (OscilloscopeComponent, ANoisySineStandsStillAndNeverTriggersOnAFallingSlope)
{
    // 440 Hz with white noise about 21 dB below it, as a real recording would have.
    juce::Random rng (11);
    // The sine's RMS is amplitude times 0.7071, and dividing by 10^(21/20) puts the noise 21 dB
    // below it. Times sqrt(3) turns that RMS into the peak of uniform noise, whose RMS is peak /
    // sqrt(3).
    const double amplitude = 0.7, noise = amplitude * 0.7071 / std::pow (10.0, 21.0 / 20.0) * std::sqrt (3.0);
    // The noise is drawn once for the whole 10 seconds, so the signal gives the same value for the
    // same sample index on every call.
    std::vector<double> noiseSamples (480 * 1000);
    for (auto& n : noiseSamples)
        n = noise * (2.0 * rng.nextDouble() - 1.0);

    OscilloscopeComponent scope;
    const auto signal = [&] (juce::int64 t)
    { return amplitude * std::sin (2.0 * M_PI * 440.0 * t / rate) + noiseSamples[(size_t) t]; };

    int frames = 0, triggered = 0;
    double worst = 0.0;
    for (juce::int64 t = 0; t < 480 * 1000; t += 480)
    {
        push (scope, signal, t, 480);
        // Frames are counted only once the ring has filled.
        if (t + 480 < OscilloscopeComponent::ringSize)
            continue;
        ++frames;
        const auto trigger = scope.findTrigger();
        if (!trigger.triggered)
            continue;
        ++triggered;
        // The absolute index of the oldest sample in the ring after this push, so offsets can be
        // compared with the noise-free sine.
        const double oldest = (double) (t + 480 - OscilloscopeComponent::ringSize);
        worst = std::max (worst, std::abs (toNearestRisingCrossing (oldest + trigger.offset, 440.0, 0.0)));
    }
    // Every frame must trigger; a falling-slope trigger would show as a jitter of half a period,
    // about 54 samples, which is far above the limit.
    EXPECT_EQ (triggered, frames);
    EXPECT_LE (worst, 1.0) << "jitter against the noise-free crossing, in samples";
}

TEST (OscilloscopeComponent, PictureStartsAtTheTrigger)
{
    // The left channel crosses zero a third of the way from sample 500 to 501; the right
    // steps from +0.5 to -0.5 1024 samples later, so the step shows in the middle only
    // if the display starts at the crossing.
    std::vector<float> l (4096, 0.3f), r (4096, 0.0f);
    l[500] = -0.1f;
    l[501] = 0.2f;
    for (int j = 0; j < 2048; ++j)
        r[(size_t) (500 + j)] = j < 1024 ? 0.5f : -0.5f;
    OscilloscopeComponent scope;
    scope.pushSamples (l.data(), r.data(), 4096);

    const auto trigger = scope.findTrigger();
    ASSERT_TRUE (trigger.triggered);
    // The crossing from -0.1 to 0.2 is interpolated: 0.1 / 0.3 puts it one third of the way past
    // sample 500.
    EXPECT_NEAR (trigger.offset, 500.0 + 1.0 / 3.0, 1e-6);

    const auto image = testhelpers::renderComponent (scope, width, height);
    // A level maps to row (1 - 0.9 s) * 0.5 * height, so +0.5 falls on 0.275 * height a quarter of
    // the way in, and -0.5 falls on 0.725 * height three quarters of the way in.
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
    // By the same mapping, 0 falls on the middle, 1 falls on 0.05 * height and -1 falls on 0.95 *
    // height.
    for (const auto c :
         {Case{0.0f, 0.5 * height}, Case{0.5f, 0.275 * height}, Case{1.0f, 0.05 * height}, Case{-1.0f, 0.95 * height}})
    {
        OscilloscopeComponent scope;
        fill (scope, c.sample, c.sample);
        const auto image = testhelpers::renderComponent (scope, width, height);
        EXPECT_NEAR (meanOf (orangeRows (image, 301)), c.expectedRow, 1.0) << "sample " << c.sample;
    }

    // Levels beyond full scale would map outside the view; they must still draw, pressed against
    // the top or bottom edge.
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
    // Both channels are at 0.25, which maps to row 77; the pixel there must be orange, showing
    // that the right line is painted last.
    const auto c = image.getPixelAt (301, (int) ((1.0f - 0.9f * 0.25f) * 0.5f * height));
    EXPECT_GT (c.getRed(), 200);
    EXPECT_LT (c.getBlue(), 80);
}

TEST (OscilloscopeComponent, BackgroundFollowsTheTheme)
{
    OscilloscopeComponent scope;
    for (const bool light : {false, true})
    {
        // Theme::isLightTheme is global and is put back to dark afterwards, so other tests are not
        // affected.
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
    // NaN samples are drawn on the centre line, and infinite ones are clipped to the top edge like
    // any level above full scale.
    fill (scope, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::quiet_NaN());
    EXPECT_NEAR (meanOf (orangeRows (testhelpers::renderComponent (scope, width, height), 301)), 0.5 * height, 1.0);

    fill (scope, std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity());
    const auto rows = orangeRows (testhelpers::renderComponent (scope, width, height), 301);
    ASSERT_FALSE (rows.empty());
    EXPECT_LE (rows.back(), 2);
}
