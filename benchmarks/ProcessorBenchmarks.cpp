// Cost of the render path per block, against a plain copy of the same block as
// the baseline measured in the same run.
#include "audio/PluginProcessor.h"

#include <benchmark/benchmark.h>

namespace
{
juce::AudioBuffer<float> noise (int numSamples)
{
    juce::Random rng (1);
    juce::AudioBuffer<float> b (2, numSamples);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < numSamples; ++i)
            b.setSample (c, i, rng.nextFloat() * 2.0f - 1.0f);
    return b;
}

// Baseline: copying the block once, the least any tap of the signal must cost.
void BM_BlockCopyBaseline (benchmark::State& state)
{
    const int n = (int) state.range (0);
    auto src = noise (n);
    juce::AudioBuffer<float> dst (2, n);
    for (auto _ : state)
    {
        for (int c = 0; c < 2; ++c)
            dst.copyFrom (c, 0, src, c, 0, n);
        benchmark::DoNotOptimize (dst.getReadPointer (0));
    }
    state.SetItemsProcessed (state.iterations() * n);
}

void BM_ProcessBlockLive (benchmark::State& state)
{
    const int n = (int) state.range (0);
    PelkaDravishAudioProcessor p;
    p.setRateAndBufferSizeDetails (48000.0, n);
    p.prepareToPlay (48000.0, n);
    auto buffer = noise (n);
    juce::MidiBuffer midi;
    for (auto _ : state)
    {
        p.processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    state.SetItemsProcessed (state.iterations() * n);
}

// The live meters' share of processBlock: the loudness tap alone on the same blocks.
void BM_LoudnessTap (benchmark::State& state)
{
    const int n = (int) state.range (0);
    LoudnessTap tap;
    tap.prepare (48000.0);
    auto buffer = noise (n);
    std::vector<LoudnessTap::Record> records (16);
    for (auto _ : state)
    {
        benchmark::DoNotOptimize (tap.process (buffer.getReadPointer (0), buffer.getReadPointer (1), n, true));
        tap.read (records.data(), (int) records.size());
    }
    state.SetItemsProcessed (state.iterations() * n);
}

void BM_QueueDrain8192 (benchmark::State& state)
{
    AnalysisSampleQueue q (65536);
    auto block = noise (8192);
    std::vector<float> l (8192), r (8192);
    for (auto _ : state)
    {
        state.PauseTiming();
        q.push (block.getReadPointer (0), block.getReadPointer (1), 8192);
        state.ResumeTiming();
        benchmark::DoNotOptimize (q.drain (l.data(), r.data(), 8192));
    }
    state.SetItemsProcessed (state.iterations() * 8192);
}
} // namespace

BENCHMARK (BM_BlockCopyBaseline)->Arg (64)->Arg (512)->Arg (4096);
BENCHMARK (BM_ProcessBlockLive)->Arg (64)->Arg (512)->Arg (4096);
BENCHMARK (BM_LoudnessTap)->Arg (64)->Arg (512)->Arg (4096);
BENCHMARK (BM_QueueDrain8192);
