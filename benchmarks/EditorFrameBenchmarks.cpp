// One editor frame as a host sees it: the 16 ms tick draining 768 pairs of 48 kHz
// stereo audio, then the repaint of whatever the views asked to repaint, with JUCE's
// software renderer into an image. Each signal and size is measured with the views'
// rasterised traces and with the reference renderer (strokePath) in the same run.
#include "window/PluginEditor.h"

#include "helpers/ReferenceTraces.h"
#include "helpers/RepaintRecorder.h"

#include <benchmark/benchmark.h>

namespace
{
constexpr double rate = 48000.0;
constexpr int tickPairs = 768;

enum class Signal
{
    silence,
    sine1k,
    sine997, // drifts against the samples: the scope's picture moves every frame
    pinkNoise
};

/** Produces the signal tick after tick, without discontinuities. */
class Source
{
public:
    explicit Source (Signal s) : signal (s) {}

    void next (std::vector<float>& l, std::vector<float>& r)
    {
        for (int i = 0; i < tickPairs; ++i)
        {
            float v = 0.0f, w = 0.0f;
            if (signal == Signal::sine1k || signal == Signal::sine997)
            {
                const double hz = signal == Signal::sine1k ? 1000.0 : 997.0;
                v = (float) (0.5 * std::sin (juce::MathConstants<double>::twoPi * hz * (double) n / rate));
                w = v * 0.7f;
            }
            else if (signal == Signal::pinkNoise)
            {
                v = pink (stateL);
                w = pink (stateR);
            }
            l[(size_t) i] = v;
            r[(size_t) i] = w;
            ++n;
        }
    }

private:
    struct Pink
    {
        double b0 = 0, b1 = 0, b2 = 0;
    };

    // Paul Kellet's economy pink filter.
    float pink (Pink& s)
    {
        const double white = rng.nextFloat() * 2.0 - 1.0;
        s.b0 = 0.99765 * s.b0 + white * 0.0990460;
        s.b1 = 0.96300 * s.b1 + white * 0.2965164;
        s.b2 = 0.57000 * s.b2 + white * 1.0526913;
        return (float) (0.25 * (s.b0 + s.b1 + s.b2 + white * 0.1848));
    }

    Signal signal;
    juce::int64 n = 0;
    juce::Random rng{42};
    Pink stateL, stateR;
};

void BM_EditorFrame (benchmark::State& state, int width, int height, Signal signal, bool reference,
                     bool peakHold = false, bool readout = false, SpectrumEngine::Settings analysis = {},
                     bool meters = false)
{
    PelkaDravishAudioProcessor processor;
    processor.setRateAndBufferSizeDetails (rate, 512);
    processor.prepareToPlay (rate, tickPairs);
    PelkaDravishAudioProcessorEditor editor (processor);
    editor.setSize (width, height);
    editor.spectrum.setSampleRate (rate);
    editor.spectrum.setAnalysisSettings (analysis);
    if (meters)
    {
        editor.titleBar.metersButton.setToggleState (true, juce::dontSendNotification);
        editor.titleBar.onMetersClicked();
    }
    editor.spectrum.setPeakHold (peakHold);
    if (readout)
        editor.spectrum.showReadoutAt (juce::Point<float> (300.0f, 100.0f));

    if (reference)
    {
        editor.oscilloscope.setTraceDrawer (testhelpers::strokeTrace);
        editor.spectrum.setTraceDrawer (testhelpers::strokeTrace);
    }

    juce::Component* views[] = {&editor.oscilloscope, &editor.spectrum, &editor.waterfall, &editor.meterPanel};
    testhelpers::RepaintRecorder* recorders[4];
    for (int v = 0; v < 4; ++v)
        recorders[v] = &testhelpers::RepaintRecorder::attach (*views[v]);

    juce::Image image (juce::Image::ARGB, width, height, true, juce::SoftwareImageType());
    Source source (signal);
    std::vector<float> l (tickPairs), r (tickPairs);
    juce::MidiBuffer midi;
    juce::AudioBuffer<float> block (2, tickPairs);

    const auto frame = [&]
    {
        source.next (l, r);
        // Through processBlock, as a host would, so the meters get the audio too.
        block.copyFrom (0, 0, l.data(), tickPairs);
        block.copyFrom (1, 0, r.data(), tickPairs);
        processor.processBlock (block, midi);
        editor.timerCallback();

        // Paint what was asked for, as the host's window would.
        juce::Rectangle<int> dirty;
        for (int v = 0; v < 4; ++v)
            dirty = dirty.getUnion (recorders[v]->takeDirtyArea() + views[v]->getPosition());
        if (!dirty.isEmpty())
        {
            juce::Graphics g (image);
            g.reduceClipRegion (dirty);
            editor.paintEntireComponent (g, false);
        }
        return dirty.getWidth() * dirty.getHeight();
    };

    // Fill the views' history first: a settled picture is part of what is measured.
    for (int i = 0; i < 300; ++i)
        frame();

    juce::int64 painted = 0;
    for (auto _ : state)
        painted += frame();

    state.counters["pixels painted per frame"] = (double) painted / (double) state.iterations();
}
} // namespace

#define PELKA_FRAME_BENCHMARK(name, w, h, signal)                                                                      \
    BENCHMARK_CAPTURE (BM_EditorFrame, name##_rasterised, w, h, Signal::signal, false)                                 \
        ->Unit (benchmark::kMillisecond);                                                                              \
    BENCHMARK_CAPTURE (BM_EditorFrame, name##_reference, w, h, Signal::signal, true)->Unit (benchmark::kMillisecond);

PELKA_FRAME_BENCHMARK (950x800_silence, 950, 800, silence)
PELKA_FRAME_BENCHMARK (950x800_sine1k, 950, 800, sine1k)
PELKA_FRAME_BENCHMARK (950x800_sine997, 950, 800, sine997)
PELKA_FRAME_BENCHMARK (950x800_pink, 950, 800, pinkNoise)
PELKA_FRAME_BENCHMARK (1600x1200_silence, 1600, 1200, silence)
PELKA_FRAME_BENCHMARK (1600x1200_sine1k, 1600, 1200, sine1k)
PELKA_FRAME_BENCHMARK (1600x1200_pink, 1600, 1200, pinkNoise)

// What the spectrum's peak-hold traces add to a frame.
BENCHMARK_CAPTURE (BM_EditorFrame, 950x800_pink_peak_hold, 950, 800, Signal::pinkNoise, false, true)
    ->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (BM_EditorFrame, 950x800_pink_readout, 950, 800, Signal::pinkNoise, false, false, true)
    ->Unit (benchmark::kMillisecond);
// The meter panel shown beside the views (its refresh every sixth frame included).
BENCHMARK_CAPTURE (BM_EditorFrame, 950x800_pink_meters, 950, 800, Signal::pinkNoise, false, false, false,
                   SpectrumEngine::Settings{}, true)
    ->Unit (benchmark::kMillisecond);
// The costliest analysis: multi-resolution, a 1 s average, 1/3-octave smoothing, tilt.
BENCHMARK_CAPTURE (BM_EditorFrame, 950x800_pink_multiresolution, 950, 800, Signal::pinkNoise, false, false, false,
                   SpectrumEngine::Settings{SpectrumEngine::multiResolution, SpectrumEngine::Averaging::exponential,
                                            1.0f, 1.0f / 3.0f, 3.0f})
    ->Unit (benchmark::kMillisecond);
