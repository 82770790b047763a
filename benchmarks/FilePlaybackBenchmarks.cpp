// Cost of each 64-frame block in file mode, with its tail: 5-minute WAV, FLAC and MP3
// files played plainly and under DAW sync with a host that loops every 2 s, side by
// side with live input in the same run. Blocks are paced at four times real time so
// the read-ahead works as it would under a host; each block is timed on its own.
#include "audio/PluginProcessor.h"

#include "helpers/TestAudioFiles.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <thread>

namespace
{
constexpr double rate = 48000.0;
constexpr int blockFrames = 64;
constexpr double fileSeconds = 300.0;
constexpr double playedSeconds = 12.0;
constexpr double paceFactor = 4.0;
constexpr double loopSeconds = 2.0;

/** Writes the three 5-minute files once per run: music-like material (a chord and noise). */
const juce::File& benchFolder()
{
    static testhelpers::TempFolder folder;
    static const bool written = []
    {
        juce::Random rng (2);
        const auto music = testhelpers::makeBuffer (
            2, (int) (fileSeconds * rate),
            [&] (int ch, int i)
            {
                const double t = i / rate;
                return (float) (0.2 * std::sin (juce::MathConstants<double>::twoPi * 220.0 * t + ch) +
                                0.15 * std::sin (juce::MathConstants<double>::twoPi * 277.2 * t) +
                                0.1 * (rng.nextDouble() - 0.5));
            });
        return testhelpers::writeAudioFile (folder.getFile ("music.wav"), music, rate, 24) &&
               testhelpers::writeAudioFile (folder.getFile ("music.flac"), music, rate, 24) &&
               testhelpers::writeMp3File (folder.getFile ("music.mp3"), music, rate, {"-V", "2"});
    }();
    juce::ignoreUnused (written);
    return folder.get();
}

class LoopingHost : public juce::AudioPlayHead
{
public:
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setIsPlaying (true);
        info.setTimeInSamples (frame);
        info.setTimeInSeconds ((double) frame / rate);
        return info;
    }

    void advance (int frames)
    {
        frame += frames;
        if (frame >= loopEnd)
            frame = loopStart + (frame - loopEnd);
    }

    juce::int64 loopStart = (juce::int64) (60.0 * rate);
    juce::int64 loopEnd = loopStart + (juce::int64) (loopSeconds * rate);
    juce::int64 frame = loopStart;
};

/** source: 0 live, 1 WAV, 2 FLAC, 3 MP3; synced: follow a host looping every 2 s. */
void BM_FileModeBlock64 (benchmark::State& state)
{
    const int source = (int) state.range (0);
    const bool synced = state.range (1) != 0;

    PelkaDravishAudioProcessor p;
    p.setRateAndBufferSizeDetails (rate, blockFrames);
    p.prepareToPlay (rate, blockFrames);
    LoopingHost host;
    p.setPlayHead (&host);

    if (source > 0)
    {
        const char* names[] = {"", "music.wav", "music.flac", "music.mp3"};
        if (!p.getPlayback().loadFile (benchFolder().getChildFile (names[source])))
        {
            state.SkipWithError ("the file did not load");
            return;
        }
        p.getFilePlayer().setDawSync (synced);
        if (!synced)
        {
            p.getFilePlayer().seek (60.0);
            p.getFilePlayer().play();
        }
        std::this_thread::sleep_for (std::chrono::milliseconds (200));
    }

    juce::AudioBuffer<float> buffer (2, blockFrames);
    buffer.clear();
    juce::MidiBuffer midi;
    const int blocks = (int) (playedSeconds * rate / blockFrames);
    std::vector<double> micros ((size_t) blocks);
    const auto period = std::chrono::duration<double> (blockFrames / rate / paceFactor);

    for (auto _ : state)
    {
        auto next = std::chrono::steady_clock::now();
        for (int b = 0; b < blocks; ++b)
        {
            const auto t0 = std::chrono::steady_clock::now();
            p.processBlock (buffer, midi);
            const auto t1 = std::chrono::steady_clock::now();
            micros[(size_t) b] = std::chrono::duration<double, std::micro> (t1 - t0).count();
            host.advance (blockFrames);
            next += std::chrono::duration_cast<std::chrono::steady_clock::duration> (period);
            std::this_thread::sleep_until (next);
        }
    }

    std::sort (micros.begin(), micros.end());
    const auto at = [&] (double q) { return micros[(size_t) std::min ((double) blocks - 1, q * blocks)]; };
    state.counters["median_us"] = at (0.5);
    state.counters["p99.9_us"] = at (0.999);
    state.counters["max_us"] = micros.back();
    state.counters["max_of_block_%"] = 100.0 * micros.back() / (blockFrames / rate * 1.0e6);
    state.counters["underruns"] = (double) p.getFilePlayer().getUnderrunCount();
}
} // namespace

BENCHMARK (BM_FileModeBlock64)
    ->ArgNames ({"source", "synced"})
    ->Args ({0, 0})
    ->Args ({1, 0})
    ->Args ({2, 0})
    ->Args ({3, 0})
    ->Args ({1, 1})
    ->Args ({2, 1})
    ->Args ({3, 1})
    ->Iterations (1)
    ->Repetitions (3)
    ->Unit (benchmark::kMillisecond);
