// The views at their size in the editor's default layout (620 x 206): one 16 ms
// tick of 48 kHz stereo noise pushed in, one paint with live-looking data, one
// waterfall row. Baselines: a plain copy of the tick, and filling the view's area.
#include "analysis/ReferenceSpectrum.h"
#include "formats/AudioFileValidation.h"
#include "views/OscilloscopeComponent.h"
#include "views/SpectrumComponent.h"
#include "views/WaterfallComponent.h"

#include "helpers/TestAudioFiles.h"

#include <benchmark/benchmark.h>

namespace
{
// Every paint draws into an image of this size and every painted view is sized to it, so each
// paint compares with BM_FillViewBaseline over the same 127 720 pixels.
constexpr int viewWidth = 620, viewHeight = 206;
// Every push, and both channels of Tick and MusicTick, use this many left/right pairs, so push
// costs are per tick rather than per sample.
constexpr int tickPairs = 768; // 16 ms at 48 kHz

// Full-scale white noise: nextFloat in [0, 1) scaled by 2 and shifted by -1 gives samples in [-1,
// 1), and the same seed always gives the same samples.
struct Tick
{
    std::vector<float> left, right;
    explicit Tick (int seed) : left (tickPairs), right (tickPairs)
    {
        juce::Random rng (seed);
        for (int i = 0; i < tickPairs; ++i)
        {
            left[(size_t) i] = rng.nextFloat() * 2.0f - 1.0f;
            right[(size_t) i] = rng.nextFloat() * 2.0f - 1.0f;
        }
    }
};

// Music-like material for the paints: a few partials with some noise, the right
// channel quieter and brighter.
struct MusicTick
{
    std::vector<float> left, right;
    // The index seeds the noise and also offsets time by index * tickPairs frames, so consecutive
    // ticks join into one continuous signal: tick 2 starts at 1536 / 48000 = 0.032 s.
    explicit MusicTick (int index) : left (tickPairs), right (tickPairs)
    {
        juce::Random rng (index);
        for (int i = 0; i < tickPairs; ++i)
        {
            const double t = (double) (index * tickPairs + i) / 48000.0;
            const double tone = std::sin (juce::MathConstants<double>::twoPi * 220.0 * t) +
                                0.5 * std::sin (juce::MathConstants<double>::twoPi * 661.0 * t) +
                                0.25 * std::sin (juce::MathConstants<double>::twoPi * 1870.0 * t);
            // The partials peak at 0.45 * (1 + 0.5 + 0.25) = 0.7875, and the noise adds at most
            // 0.025, so the left channel stays below 0.82.
            left[(size_t) i] = (float) (0.45 * tone) + 0.05f * (rng.nextFloat() - 0.5f);
            // 3.01 * 220 = 662.2 Hz at 0.3, plus noise of up to 0.05, so the right channel peaks
            // near 0.35.
            right[(size_t) i] = (float) (0.3 * std::sin (juce::MathConstants<double>::twoPi * 3.01 * 220.0 * t)) +
                                0.1f * (rng.nextFloat() - 0.5f);
        }
    }
};

// Starts at tick 0 on every call, so each view fed this way sees the same signal: feed (view, 8)
// pushes 8 * 768 = 6144 pairs, 128 ms.
template <typename View> void feed (View& view, int ticks)
{
    for (int t = 0; t < ticks; ++t)
    {
        MusicTick tick (t);
        view.pushSamples (tick.left.data(), tick.right.data(), tickPairs);
    }
}

// Worst case for the traces: full-scale white noise.
template <typename View> void feedNoise (View& view, int ticks)
{
    for (int t = 0; t < ticks; ++t)
    {
        Tick tick (t);
        view.pushSamples (tick.left.data(), tick.right.data(), tickPairs);
    }
}

// A cleared software-backed image, so each paint is rendered by JUCE's software renderer.
juce::Image canvas()
{
    return juce::Image (juce::Image::ARGB, viewWidth, viewHeight, true, juce::SoftwareImageType());
}

// The image is reused across iterations and only the view's own paint is called, so child
// components are not drawn; a new Graphics is made each iteration, as in the fill baseline.
void paintRepeatedly (benchmark::State& state, juce::Component& view)
{
    auto image = canvas();
    for (auto _ : state)
    {
        juce::Graphics g (image);
        view.paint (g);
    }
}

// The floor for a push is moving both 768-sample channels once; DoNotOptimize on both destinations
// keeps the compiler from dropping the copies.
void BM_TickCopyBaseline (benchmark::State& state)
{
    Tick tick (1);
    std::vector<float> l (tickPairs), r (tickPairs);
    for (auto _ : state)
    {
        std::copy (tick.left.begin(), tick.left.end(), l.begin());
        std::copy (tick.right.begin(), tick.right.end(), r.begin());
        benchmark::DoNotOptimize (l.data());
        benchmark::DoNotOptimize (r.data());
    }
}

// The same noise tick is pushed in every iteration, so the view always receives the worst-case
// content.
void BM_OscilloscopePushTick (benchmark::State& state)
{
    OscilloscopeComponent view;
    Tick tick (1);
    for (auto _ : state)
        view.pushSamples (tick.left.data(), tick.right.data(), tickPairs);
}

// pushSamples returns a value here, and DoNotOptimize keeps the compiler from discarding the call.
void BM_SpectrumPushTick (benchmark::State& state)
{
    SpectrumComponent view;
    Tick tick (1);
    for (auto _ : state)
        benchmark::DoNotOptimize (view.pushSamples (tick.left.data(), tick.right.data(), tickPairs));
}

// The analysis alone, one tick at a time, in its modes (the argument): 0 the default
// 2048 points; 1 multi-resolution; 2 multi-resolution with a 1 s average, 1/3-octave
// smoothing and tilt; 3 32768 points with the same.
void BM_SpectrumEngineTick (benchmark::State& state)
{
    using Averaging = SpectrumEngine::Averaging;
    const SpectrumEngine::Settings modes[] = {
        {},
        {SpectrumEngine::multiResolution},
        {SpectrumEngine::multiResolution, Averaging::exponential, 1.0f, 1.0f / 3.0f, 3.0f},
        {32768, Averaging::exponential, 1.0f, 1.0f / 3.0f, 3.0f},
    };
    SpectrumEngine engine;
    // state.range (0) comes from DenseRange (0, 3) and indexes modes directly, so adding a mode
    // also means widening that range at registration.
    engine.prepare (48000.0, modes[state.range (0)]);
    // Builds 64 distinct ticks ahead of time, so making them stays out of the timed loop; cycling
    // through them feeds the engine a signal that changes from tick to tick.
    std::vector<MusicTick> ticks;
    for (int t = 0; t < 64; ++t)
        ticks.emplace_back (t);
    size_t next = 0;
    for (auto _ : state)
    {
        // Wraps after 64 ticks (about 1.02 s of audio) and jumps back to tick 0.
        const auto& tick = ticks[next++ % ticks.size()];
        benchmark::DoNotOptimize (engine.push (tick.left.data(), tick.right.data(), tickPairs));
    }
}

void BM_WaterfallAddRow (benchmark::State& state)
{
    WaterfallComponent view;
    SpectrumComponent spectrum;
    // The spectrum is fed only once, before timing, so every addRow reads the same engine state.
    feed (spectrum, 4);
    for (auto _ : state)
        view.addRow (spectrum.getEngine());
}

// The floor for any paint is filling the whole canvas once with an opaque colour.
void BM_FillViewBaseline (benchmark::State& state)
{
    auto image = canvas();
    for (auto _ : state)
    {
        juce::Graphics g (image);
        g.fillAll (juce::Colours::black);
    }
}

void BM_OscilloscopePaint (benchmark::State& state)
{
    OscilloscopeComponent view;
    view.setSize (viewWidth, viewHeight);
    feed (view, 8);
    paintRepeatedly (state, view);
}

void BM_OscilloscopePaintNoise (benchmark::State& state)
{
    OscilloscopeComponent view;
    view.setSize (viewWidth, viewHeight);
    feedNoise (view, 8);
    paintRepeatedly (state, view);
}

void BM_SpectrumPaint (benchmark::State& state)
{
    SpectrumComponent view;
    view.setSize (viewWidth, viewHeight);
    // Fixed ranges of -100 to 0 dB and 20 Hz to 20 kHz at 48 kHz, so the paint maps over the full
    // audio band whatever the view's defaults are.
    view.setDbRange (-100.0f, 0.0f);
    view.setFrequencyRange (20.0f, 20000.0f);
    view.setSampleRate (48000.0);
    feed (view, 8);
    paintRepeatedly (state, view);
}

void BM_WaterfallPaint (benchmark::State& state)
{
    WaterfallComponent view;
    SpectrumComponent spectrum;
    view.setSize (viewWidth, viewHeight);
    view.setDbRange (-100.0f, 0.0f);
    view.setSampleRate (48000.0);
    // Fills 256 rows before timing; feed restarts at tick 0 on each call, so every row is added
    // after the same first tick has been pushed again.
    for (int row = 0; row < 256; ++row)
    {
        feed (spectrum, 1);
        view.addRow (spectrum.getEngine());
    }
    paintRepeatedly (state, view);
}
} // namespace

BENCHMARK (BM_TickCopyBaseline);
BENCHMARK (BM_OscilloscopePushTick);
BENCHMARK (BM_SpectrumPushTick);
BENCHMARK (BM_SpectrumEngineTick)->DenseRange (0, 3);
BENCHMARK (BM_WaterfallAddRow);
BENCHMARK (BM_FillViewBaseline);
BENCHMARK (BM_OscilloscopePaint);
BENCHMARK (BM_OscilloscopePaintNoise);
BENCHMARK (BM_SpectrumPaint);
BENCHMARK (BM_WaterfallPaint);

//==============================================================================
// A reference's whole-file average: a 5-minute stereo WAV, from opening it to the curve,
// under the default analysis, the longest transform and multi-resolution (1/3 octave).
namespace
{
// Both statics are initialised once per process, so the 300 s file (14 400 000 frames per channel,
// 24-bit, noise within ±0.15) is written once and shared by every argument and repetition.
const juce::File& fiveMinuteFile()
{
    static testhelpers::TempFolder temp;
    static const juce::File file = []
    {
        const auto f = temp.getFile ("five minutes.wav");
        juce::Random rng (1);
        const auto audio =
            testhelpers::makeBuffer (2, 48000 * 300, [&] (int, int) { return 0.3f * (rng.nextFloat() - 0.5f); });
        testhelpers::writeAudioFile (f, audio, 48000.0, 24);
        return f;
    }();
    return file;
}

// The argument becomes the transform size; the multiResolution registration passes that constant
// as the size, and smoothing is fixed at 1/3 octave.
void BM_ReferenceSpectrumFiveMinutes (benchmark::State& state)
{
    juce::AudioFormatManager formats;
    // Registers the readers the computation opens the WAV with; each iteration times the whole
    // read from opening the file to the curve.
    AudioFileValidation::registerFormats (formats);
    SpectrumEngine::Settings settings;
    settings.transformSize = (int) state.range (0);
    settings.smoothingOctaves = 1.0f / 3.0f;
    const auto& file = fiveMinuteFile();
    for (auto _ : state)
        benchmark::DoNotOptimize (ReferenceSpectrum::compute (formats, file, settings));
}
} // namespace

BENCHMARK (BM_ReferenceSpectrumFiveMinutes)
    ->Arg (2048)
    ->Arg (32768)
    ->Arg (SpectrumEngine::multiResolution)
    ->Iterations (3)
    ->Unit (benchmark::kMillisecond);
