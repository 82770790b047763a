// The processor: identity, buses, the render path in live and file mode, DAW sync,
// and the lifetime of the callbacks it posts.
#include "audio/PluginProcessor.h"
#include "formats/AudioFileValidation.h"
#include "playlist/LoudnessMeter.h"

#include "helpers/AllocationCounter.h"
#include "helpers/TestAudioFiles.h"

#include <gtest/gtest.h>

#include <ebur128.h>

#include <iostream>
#include <thread>

using testhelpers::FakePlayHead;
using Processor = PelkaDravishAudioProcessor;

namespace
{
constexpr double hostRate = 48000.0;
constexpr int blockSize = 512;

juce::AudioProcessor::BusesLayout layoutOf (const juce::AudioChannelSet& in, const juce::AudioChannelSet& out)
{
    juce::AudioProcessor::BusesLayout l;
    if (!in.isDisabled())
        l.inputBuses.add (in);
    l.outputBuses.add (out);
    return l;
}

void prepare (Processor& p, const juce::AudioChannelSet& set = juce::AudioChannelSet::stereo())
{
    ASSERT_TRUE (p.setBusesLayout (layoutOf (set, set)));
    p.setRateAndBufferSizeDetails (hostRate, blockSize);
    p.prepareToPlay (hostRate, blockSize);
}

std::vector<std::pair<float, float>> drainQueue (Processor& p)
{
    std::vector<std::pair<float, float>> frames;
    std::vector<float> l (8192), r (8192);
    while (const int n = p.getAnalysisQueue().drain (l.data(), r.data(), 8192))
        for (int i = 0; i < n; ++i)
            frames.emplace_back (l[(size_t) i], r[(size_t) i]);
    return frames;
}

juce::AudioBuffer<float> noiseBlock (int channels, int seed)
{
    juce::Random rng (seed);
    return testhelpers::makeBuffer (channels, blockSize, [&] (int, int) { return rng.nextFloat() * 2.0f - 1.0f; });
}
} // namespace

//==============================================================================
// Channel counts rather than juce::AudioChannelSet: gtest keeps parameters in statics
// that outlive JUCE's leak detector. 0 channels = no bus.
struct LayoutCase
{
    const char* name;
    int in, out;
    bool accepted;
    friend void PrintTo (const LayoutCase& c, std::ostream* os) { *os << c.name; }
};

class BusLayouts : public ::testing::TestWithParam<LayoutCase>
{
};

TEST_P (BusLayouts, OnlyMatchingMonoOrStereo)
{
    Processor p;
    const auto& c = GetParam();
    const auto set = [] (int n)
    { return n == 0 ? juce::AudioChannelSet::disabled() : juce::AudioChannelSet::canonicalChannelSet (n); };
    EXPECT_EQ (p.isBusesLayoutSupported (layoutOf (set (c.in), set (c.out))), c.accepted);
}

INSTANTIATE_TEST_SUITE_P (Processor, BusLayouts,
                          ::testing::Values (LayoutCase{"MonoMono", 1, 1, true}, LayoutCase{"StereoStereo", 2, 2, true},
                                             LayoutCase{"MonoInStereoOut", 1, 2, false},
                                             LayoutCase{"StereoInMonoOut", 2, 1, false},
                                             LayoutCase{"Quad", 4, 4, false}, LayoutCase{"OutputOnly", 0, 2, false}),
                          [] (const auto& info) { return std::string (info.param.name); });

TEST (Processor, IdentityProgramsAndState)
{
    Processor p;
    EXPECT_EQ (p.getName(), "PelkaDravish");
    EXPECT_FALSE (p.acceptsMidi());
    EXPECT_FALSE (p.producesMidi());
    EXPECT_FALSE (p.isMidiEffect());
    EXPECT_EQ (p.getTailLengthSeconds(), 0.0);
    EXPECT_TRUE (p.hasEditor());
    EXPECT_EQ (p.getNumPrograms(), 1);
    EXPECT_EQ (p.getCurrentProgram(), 0);
    EXPECT_TRUE (p.getProgramName (0).isEmpty());
    EXPECT_TRUE (p.getParameters().isEmpty());
    EXPECT_EQ (p.getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (p.getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (p.getMainBusNumInputChannels(), 2);
    EXPECT_EQ (p.getMainBusNumOutputChannels(), 2);

    // The saved state itself is tested with the state's own tests.
    juce::MemoryBlock state;
    p.getStateInformation (state);
    EXPECT_GT (state.getSize(), 0u);
}

//==============================================================================
class LivePassThrough : public ::testing::TestWithParam<int>
{
};

TEST_P (LivePassThrough, IsBitExactAndFeedsTheQueue)
{
    const int channels = GetParam();
    Processor p;
    prepare (p, juce::AudioChannelSet::canonicalChannelSet (channels));

    const auto input = noiseBlock (channels, 7);
    auto buffer = input;
    juce::MidiBuffer midi;
    p.processBlock (buffer, midi);

    for (int c = 0; c < channels; ++c)
        EXPECT_EQ (std::memcmp (buffer.getReadPointer (c), input.getReadPointer (c), sizeof (float) * blockSize), 0);

    const auto frames = drainQueue (p);
    ASSERT_EQ (frames.size(), (size_t) blockSize);
    for (int i = 0; i < blockSize; ++i)
    {
        EXPECT_EQ (frames[(size_t) i].first, input.getSample (0, i));
        EXPECT_EQ (frames[(size_t) i].second, input.getSample (channels - 1, i));
    }
}

INSTANTIATE_TEST_SUITE_P (Processor, LivePassThrough, ::testing::Values (1, 2),
                          [] (const auto& info) { return info.param == 1 ? "Mono" : "Stereo"; });

TEST (Processor, LiveRenderAllocatesNothingAndTakesNoLock)
{
    if (!testhelpers::countingAvailable())
        GTEST_SKIP() << "allocation counting is off in sanitizer builds";

    Processor p;
    prepare (p);
    FakePlayHead head;
    head.set (true, 1.0);
    p.setPlayHead (&head);
    p.getFilePlayer().setDawSync (true); // no file loaded: sync must stay out of the way

    auto buffer = noiseBlock (2, 3);
    juce::MidiBuffer midi;
    p.processBlock (buffer, midi); // warm-up

    testhelpers::ScopedAllocationCounter counter;
    for (int i = 0; i < 200; ++i) // also overflows the queue
        p.processBlock (buffer, midi);
    const auto counts = counter.get();

    EXPECT_EQ (counts.allocations, 0);
    EXPECT_EQ (counts.locks, 0);
    EXPECT_EQ (head.queries.load(), 0) << "play head queried with no file loaded";
}

TEST (Processor, AllocationCounterSeesAllocationsAndLocks)
{
    if (!testhelpers::countingAvailable())
        GTEST_SKIP();

    juce::CriticalSection cs;
    testhelpers::ScopedAllocationCounter counter;
    auto* v = new std::vector<int> (100);
    {
        const juce::ScopedLock sl (cs);
    }
    char byte = 0;
    if (auto* f = std::fopen ("/proc/self/stat", "r"))
    {
        byte = (char) std::fread (&byte, 1, 1, f);
        std::fclose (f);
    }
    const auto counts = counter.get();
    delete v;
    EXPECT_GE (counts.allocations, 2);
    EXPECT_GE (counts.locks, 1);
    EXPECT_GE (counts.fileReads, 1);
}

TEST (Processor, PrepareToPlayEmptiesTheQueue)
{
    Processor p;
    prepare (p);
    auto buffer = noiseBlock (2, 1);
    juce::MidiBuffer midi;
    p.processBlock (buffer, midi);
    EXPECT_EQ (p.getAnalysisQueue().getNumReady(), blockSize);

    p.prepareToPlay (hostRate, blockSize);
    EXPECT_EQ (p.getAnalysisQueue().getNumReady(), 0);
    EXPECT_TRUE (drainQueue (p).empty());
}

//==============================================================================
class FileMode : public ::testing::Test
{
protected:
    testhelpers::TempFolder temp;
    juce::File constantFile = temp.getFile ("constant.wav");

    void SetUp() override
    {
        // 2 s at 44.1 kHz: left 0.25, right -0.5, so resampling must keep the levels.
        const auto b = testhelpers::makeBuffer (2, 88200, [] (int c, int) { return c == 0 ? 0.25f : -0.5f; });
        ASSERT_TRUE (testhelpers::writeAudioFile (constantFile, b, 44100.0));
    }
};

TEST_F (FileMode, FeedsTheQueueWithTheFileResampledToTheHostRate)
{
    Processor p;
    prepare (p);
    ASSERT_TRUE (p.getPlayback().loadFile (constantFile));
    EXPECT_EQ (p.getFilePlayer().getFileName(), "constant.wav");
    std::this_thread::sleep_for (std::chrono::milliseconds (50)); // the read-ahead decodes the start
    p.getFilePlayer().play();

    juce::MidiBuffer midi;
    const int blocks = (int) hostRate / blockSize; // about one second
    for (int b = 0; b < blocks; ++b)
    {
        auto buffer = noiseBlock (2, b); // the input must be replaced
        p.processBlock (buffer, midi);
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
        const auto frames = drainQueue (p);
        ASSERT_EQ (frames.size(), (size_t) blockSize);
        for (int i = (b == 0 ? 256 : 0); i < blockSize; ++i) // after the fade-in
        {
            ASSERT_NEAR (buffer.getSample (0, i), 0.25f, 1e-3f) << "block " << b << " sample " << i;
            ASSERT_NEAR (buffer.getSample (1, i), -0.5f, 1e-3f);
            ASSERT_EQ (frames[(size_t) i].first, buffer.getSample (0, i));
            ASSERT_EQ (frames[(size_t) i].second, buffer.getSample (1, i));
        }
    }

    // Played at host rate: the file position advanced by host time, not file samples.
    EXPECT_DOUBLE_EQ (p.getFilePlayer().getPositionSeconds(), blocks * blockSize / hostRate);
}

TEST_F (FileMode, PausedPlayerRendersSilence)
{
    Processor p;
    prepare (p);
    p.getPlayback().loadFile (constantFile);

    auto buffer = noiseBlock (2, 5);
    juce::MidiBuffer midi;
    p.processBlock (buffer, midi);
    EXPECT_EQ (buffer.getMagnitude (0, blockSize), 0.0f);
}

TEST_F (FileMode, CorruptFileAfterAGoodOneUnloadsItAndSaysWhy)
{
    const auto corrupt = temp.getFile ("broken.wav");
    ASSERT_TRUE (corrupt.replaceWithText ("RIFF this is not a wave file at all"));

    Processor p;
    prepare (p);
    ASSERT_TRUE (p.getPlayback().loadFile (constantFile));
    p.getFilePlayer().play();
    EXPECT_FALSE (p.getPlayback().loadFile (corrupt));

    // Nothing of the good file may remain: its name would claim it is still playing.
    EXPECT_EQ (p.getFilePlayer().getFileName(), "");
    EXPECT_FALSE (p.getFilePlayer().isLoaded());
    EXPECT_FALSE (p.getFilePlayer().isPlaying());
    EXPECT_TRUE (p.getPlayback().getNotice().startsWith ("Cannot read broken.wav: ")) << p.getPlayback().getNotice();

    // Back on the live input, bit for bit.
    p.getFilePlayer().play(); // nothing loaded: must not start or render
    auto buffer = noiseBlock (2, 9);
    const auto expected = buffer;
    juce::MidiBuffer midi;
    p.processBlock (buffer, midi);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < blockSize; ++i)
            ASSERT_EQ (buffer.getSample (ch, i), expected.getSample (ch, i));

    // A good file afterwards loads and clears the notice.
    EXPECT_TRUE (p.getPlayback().loadFile (constantFile));
    EXPECT_EQ (p.getPlayback().getNotice(), "");
}

TEST_F (FileMode, CorruptFileWithNothingLoadedKeepsLiveInput)
{
    const auto corrupt = temp.getFile ("broken.wav");
    ASSERT_TRUE (corrupt.replaceWithText ("garbage"));

    Processor p;
    prepare (p);
    p.getPlayback().loadFile (corrupt);
    EXPECT_FALSE (p.getFilePlayer().isLoaded());
    EXPECT_TRUE (p.getFilePlayer().getFileName().isEmpty());

    const auto input = noiseBlock (2, 4);
    auto buffer = input;
    juce::MidiBuffer midi;
    p.processBlock (buffer, midi);
    EXPECT_EQ (std::memcmp (buffer.getReadPointer (1), input.getReadPointer (1), sizeof (float) * blockSize), 0);
}

//==============================================================================
// The whole render path in file mode under DAW sync, as a host drives it.
TEST_F (FileMode, SyncedRenderAllocatesNothingTakesNoLockAndReadsNoFile)
{
    if (!testhelpers::countingAvailable())
        GTEST_SKIP() << "allocation counting is off in sanitizer builds";

    Processor p;
    prepare (p);
    FakePlayHead head;
    p.setPlayHead (&head);
    ASSERT_TRUE (p.getPlayback().loadFile (constantFile));
    p.getFilePlayer().setDawSync (true);
    std::this_thread::sleep_for (std::chrono::milliseconds (50));

    juce::MidiBuffer midi;
    auto buffer = noiseBlock (2, 3);
    testhelpers::AllocationCounts total;
    for (int i = 0; i < 400; ++i)
    {
        // Rolling, a jump every 100 blocks, stopped for a while in the middle.
        head.setSamples (i < 150 || i > 250, (i % 100) * blockSize + (i / 100) * 20000, hostRate);
        testhelpers::ScopedAllocationCounter counter;
        p.processBlock (buffer, midi);
        total += counter.get();
    }
    EXPECT_EQ (total.allocations, 0);
    EXPECT_EQ (total.locks, 0);
    EXPECT_EQ (total.fileReads, 0);
    EXPECT_GT (head.queries.load(), 0);
}

TEST (DawSyncWithoutFile, PlayHeadIsNotQueriedAndInputPassesThrough)
{
    Processor p;
    prepare (p);
    FakePlayHead head;
    head.set (true, 1.0);
    p.setPlayHead (&head);
    p.getFilePlayer().setDawSync (true);

    const auto input = noiseBlock (2, 2);
    auto buffer = input;
    juce::MidiBuffer midi;
    p.processBlock (buffer, midi);
    EXPECT_EQ (head.queries.load(), 0);
    EXPECT_EQ (std::memcmp (buffer.getReadPointer (0), input.getReadPointer (0), sizeof (float) * blockSize), 0);
}

//==============================================================================
namespace
{
/** A stereo 1 kHz sine at -23 dBFS (or the level given), blocks of the sizes given in turn. */
void playReferenceTone (Processor& p, double rate, double seconds, const std::vector<int>& blocks, double dbfs = -23.0)
{
    const double amplitude = std::pow (10.0, dbfs / 20.0);
    juce::MidiBuffer midi;
    const auto total = (juce::int64) (seconds * rate);
    juce::int64 at = 0;
    for (size_t b = 0; at < total; ++b)
    {
        const int n = (int) std::min<juce::int64> (blocks[b % blocks.size()], total - at);
        juce::AudioBuffer<float> buffer (2, n);
        for (int i = 0; i < n; ++i)
            for (int ch = 0; ch < 2; ++ch)
                buffer.setSample (ch, i,
                                  (float) (amplitude * std::sin (2.0 * M_PI * 1000.0 * (double) (at + i) / rate)));
        p.processBlock (buffer, midi);
        at += n;
    }
}
} // namespace

// The meters see every frame that leaves the plug-in, without a window: EBU's reference
// tone reads -23.0 LUFS through processBlock at every rate and in hosts' block sizes.
TEST (LiveMeters, EveryFrameThroughProcessBlockIsMetered)
{
    for (const double rate : {44100.0, 48000.0, 96000.0})
        for (const auto& blocks : std::vector<std::vector<int>>{{32}, {64}, {512}, {4096}, {17, 4096, 1, 640}})
        {
            Processor p;
            p.prepareToPlay (rate, 4096);
            playReferenceTone (p, rate, 10.0, blocks);
            p.getLiveMeter().drain();
            const auto f = p.getLiveMeter().figures();
            EXPECT_NEAR (f.integrated, -23.0, 0.02) << rate << ", blocks of " << blocks[0];
            EXPECT_NEAR (f.momentary, -23.0, 0.1) << rate;
            EXPECT_NEAR (f.shortTerm, -23.0, 0.1) << rate;
            EXPECT_NEAR (f.correlation, 1.0, 0.01) << rate;
            EXPECT_NEAR (f.secondsCounted, 10.0, 0.11) << rate;
        }
}

// Counting only while the host's transport plays: a stopped transport keeps the figures.
TEST (LiveMeters, IntegrateOnlyWhileTheHostPlays)
{
    Processor p;
    p.prepareToPlay (48000.0, 512);
    FakePlayHead head;
    p.setPlayHead (&head);
    p.getLiveMeter().setIntegrateOnlyWhilePlaying (true);
    head.set (true, 0.0);
    playReferenceTone (p, 48000.0, 5.0, {512});
    head.set (false, 5.0);
    playReferenceTone (p, 48000.0, 5.0, {512});
    p.getLiveMeter().drain();
    EXPECT_NEAR (p.getLiveMeter().figures().secondsCounted, 5.0, 0.11);
}

// Following the transport: a pause and a resume where it stopped go on counting; playing
// again from where counting began starts afresh, exactly (no block straddles the restart).
TEST (LiveMeters, ARestartFromTheBeginningStartsAfresh)
{
    Processor p;
    p.prepareToPlay (48000.0, 512);
    FakePlayHead head;
    p.setPlayHead (&head);
    p.getLiveMeter().setIntegrateOnlyWhilePlaying (true);
    auto& meter = p.getLiveMeter();

    head.set (true, 2.0); // counting begins at 2 s
    playReferenceTone (p, 48000.0, 4.03, {512}, -10.0);
    head.set (false, 6.0);
    playReferenceTone (p, 48000.0, 1.0, {512}, -10.0);
    head.set (true, 6.0); // resumed where it paused
    playReferenceTone (p, 48000.0, 2.0, {512}, -10.0);
    EXPECT_NEAR (meter.figures().secondsCounted, 6.0, 0.11);

    head.set (false, 8.0);
    playReferenceTone (p, 48000.0, 0.57, {512}, -10.0);
    head.set (true, 2.0); // from the beginning again, quieter
    playReferenceTone (p, 48000.0, 5.0, {512}, -30.0);
    const auto f = meter.figures();
    EXPECT_NEAR (f.secondsCounted, 5.0, 0.11);
    EXPECT_NEAR (f.integrated, -30.0, 0.02);
    EXPECT_NEAR (f.maxMomentary, -30.0, 0.05);

    // A reset makes the next start the beginning.
    meter.reset();
    head.set (false, 7.0);
    playReferenceTone (p, 48000.0, 0.5, {512});
    head.set (true, 4.0);
    playReferenceTone (p, 48000.0, 3.0, {512});
    head.set (false, 7.0);
    playReferenceTone (p, 48000.0, 0.5, {512});
    head.set (true, 3.0); // earlier than the beginning before the reset, later than 2 s
    playReferenceTone (p, 48000.0, 2.0, {512}, -30.0);
    EXPECT_NEAR (meter.figures().secondsCounted, 2.0, 0.11);
}

// Without a window no one asks for the figures: the meters' own thread takes the records
// before the ring (two minutes) fills. Five minutes of audio lose none.
TEST (LiveMeters, TheirThreadKeepsUpWithoutAWindow)
{
    Processor p;
    p.prepareToPlay (48000.0, 4096);
    for (int minute = 0; minute < 5; ++minute)
    {
        playReferenceTone (p, 48000.0, 60.0, {4096});
        std::this_thread::sleep_for (std::chrono::milliseconds (20)); // as long as a minute's processing in a host
    }
    EXPECT_EQ (p.getLiveMeter().getDroppedRecords(), 0);
    EXPECT_NEAR (p.getLiveMeter().figures().secondsCounted, 300.0, 0.11);
}

// A file played through the plug-in: the live integrated loudness equals the playlist
// row's whole-file figure.
TEST (LiveMeters, AFilePlayedThroughReadsItsWholeFileLoudness)
{
    testhelpers::TempFolder temp;
    const auto file = temp.getFile ("music-like.wav");
    constexpr double rate = 48000.0;
    juce::Random rng (9);
    const auto b =
        testhelpers::makeBuffer (2, (int) (12.0 * rate),
                                 [&] (int ch, int i)
                                 {
                                     const double t = i / rate;
                                     const double swell = 0.3 + 0.25 * std::sin (2.0 * M_PI * 0.2 * t);
                                     return (float) (swell * std::sin (2.0 * M_PI * (ch == 0 ? 220.0 : 330.0) * t) +
                                                     0.05 * (rng.nextDouble() - 0.5));
                                 });
    ASSERT_TRUE (testhelpers::writeAudioFile (file, b, rate, 32));
    juce::AudioFormatManager formats;
    AudioFileValidation::registerFormats (formats);
    const auto whole = LoudnessMeter::measure (formats, file);
    ASSERT_TRUE (whole.has_value());

    Processor p;
    p.prepareToPlay (rate, 512);
    p.setNonRealtime (true); // each block waits for the file rather than playing silence
    ASSERT_TRUE (p.getPlayback().loadFile (file));
    p.getFilePlayer().play();
    juce::MidiBuffer midi;
    for (int block = 0; block < (int) (12.0 * rate) / 512 + 1; ++block)
    {
        juce::AudioBuffer<float> buffer (2, 512);
        buffer.clear();
        p.processBlock (buffer, midi);
    }
    p.getLiveMeter().drain();
    const auto live = p.getLiveMeter().figures().integrated;
    std::cout << "whole file " << whole->integratedLufs << " LUFS, played through " << live << " LUFS\n";
    EXPECT_NEAR (live, whole->integratedLufs, 0.1);
}

//==============================================================================
// The mix against a reference row: switched without a click, within 10 ms, nothing
// allocated, locked or read on the audio thread; matched in loudness.
namespace
{
/** Renders `seconds` (at 48 kHz) of a host signal through the processor in blocks of 512,
    calling `atBlock` before each; returns the left output. */
std::vector<float> render (Processor& p, double seconds, const std::function<float (juce::int64)>& host,
                           const std::function<void (int)>& atBlock = {},
                           testhelpers::AllocationCounts* counts = nullptr)
{
    constexpr int n = 512;
    std::vector<float> out;
    juce::MidiBuffer midi;
    juce::AudioBuffer<float> buffer (2, n);
    for (int b = 0; b < (int) (seconds * 48000.0) / n; ++b)
    {
        for (int i = 0; i < n; ++i)
            for (int ch = 0; ch < 2; ++ch)
                buffer.setSample (ch, i, host ((juce::int64) b * n + i));
        if (atBlock)
            atBlock (b);
        {
            testhelpers::ScopedAllocationCounter counter;
            p.processBlock (buffer, midi);
            if (counts != nullptr)
                *counts += counter.get();
        }
        out.insert (out.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + n);
    }
    return out;
}

/** Integrated loudness by libebur128, another tool than the meters, of a mono-in-both signal. */
double ebuIntegrated (const std::vector<float>& x, double rate)
{
    auto* state = ebur128_init (2, (unsigned long) rate, EBUR128_MODE_I);
    std::vector<float> interleaved (x.size() * 2);
    for (size_t i = 0; i < x.size(); ++i)
        interleaved[2 * i] = interleaved[2 * i + 1] = x[i];
    ebur128_add_frames_float (state, interleaved.data(), x.size());
    double lufs = 0.0;
    ebur128_loudness_global (state, &lufs);
    ebur128_destroy (&state);
    return lufs;
}
} // namespace

TEST (ReferenceComparison, SwitchesWithoutAClickAndNothingOnTheAudioThread)
{
    testhelpers::TempFolder temp;
    constexpr double rate = 48000.0;
    const auto file = temp.getFile ("reference.wav");
    ASSERT_TRUE (testhelpers::writeAudioFile (
        file,
        testhelpers::makeBuffer (2, (int) (4 * rate),
                                 [] (int, int i) { return 0.3f * (float) std::sin (2.0 * M_PI * 1500.0 * i / rate); }),
        rate, 32));

    Processor p;
    p.prepareToPlay (rate, 512);
    p.setNonRealtime (true); // the reference's beginning is decoded before the block that needs it
    p.getPlaylist().add ({file});
    auto& comparison = p.getComparison();
    ASSERT_TRUE (comparison.setReference (0));
    EXPECT_EQ (p.getPlaylist().getReferenceIndex(), 0);
    comparison.setMatching (false);

    const auto mix = [] (juce::int64 i) { return 0.5f * (float) std::sin (2.0 * M_PI * 1000.0 * (double) i / rate); };
    render (p, 0.1, mix); // warmed
    testhelpers::AllocationCounts counts;
    const int toReference = 40, toMix = 120;
    const auto out = render (
        p, 1.5, mix,
        [&] (int b)
        {
            if (b == toReference || b == toMix)
                comparison.toggle();
        },
        &counts);

    const double ownStep = 0.5 * 2.0 * M_PI * 1000.0 / rate;
    double largest = 0.0;
    for (size_t i = 1; i < out.size(); ++i)
        largest = std::max (largest, (double) std::abs (out[i] - out[i - 1]));
    EXPECT_LE (largest, ownStep + 1.0e-5);

    // Within 10 ms of the block it was asked in: the reference alone, from its start; then the mix again.
    const int within = (int) (0.010 * rate);
    const int refStart = toReference * 512;
    for (int i = refStart + within; i < toMix * 512; ++i)
        ASSERT_NEAR (out[(size_t) i], 0.3f * (float) std::sin (2.0 * M_PI * 1500.0 * (i - refStart) / rate), 1.0e-4)
            << "frame " << i;
    for (int i = toMix * 512 + within; i < (int) out.size(); ++i)
        ASSERT_EQ (out[(size_t) i], 0.5f * (float) std::sin (2.0 * M_PI * 1000.0 * (double) i / rate)) << "frame " << i;

    if (testhelpers::countingAvailable())
    {
        EXPECT_EQ (counts.allocations, 0);
        EXPECT_EQ (counts.locks, 0);
        EXPECT_EQ (counts.fileReads, 0);
    }

    // Heard again, it goes on from where it was.
    comparison.toggle();
    const auto again = render (p, 0.1, mix);
    const auto heardFor = toMix * 512 - refStart;
    EXPECT_NEAR (again.back(), 0.3f * (float) std::sin (2.0 * M_PI * 1500.0 * (heardFor + 0.1 * rate - 1) / rate),
                 1e-3);
}

TEST (ReferenceComparison, TheReferencePlaysAtTheMixsLoudness)
{
    testhelpers::TempFolder temp;
    constexpr double rate = 48000.0;
    const auto file = temp.getFile ("quiet reference.wav");
    juce::Random rng (17);
    ASSERT_TRUE (testhelpers::writeAudioFile (
        file,
        testhelpers::makeBuffer (2, (int) (20 * rate), [&] (int, int) { return 0.05f * (rng.nextFloat() - 0.5f); }),
        rate, 32));

    Processor p;
    p.prepareToPlay (rate, 512);
    p.setNonRealtime (true);
    p.getPlaylist().add ({file});
    ASSERT_TRUE (testhelpers::pumpMessagesUntil ([&] { return p.getPlaylist().getItem (0)->loudnessDone; }, 20000))
        << "the background analyser measures the whole file";
    p.getPlayback().clear(); // the first row was loaded in place of the input: the host's mix again
    auto& comparison = p.getComparison();
    ASSERT_TRUE (comparison.setReference (0));
    ASSERT_TRUE (comparison.isMatching()) << "on by default";

    // The mix: louder noise shaped by a slow swell, counted by the meters for 10 s.
    juce::Random mixRng (3);
    const auto mixSignal = [&] (juce::int64 i)
    { return (0.3f + 0.1f * (float) std::sin ((double) i / rate)) * (mixRng.nextFloat() - 0.5f); };
    const auto mixOut = render (p, 10.0, mixSignal);
    const double mixLufs = ebuIntegrated (mixOut, rate);

    comparison.toggle();
    const auto gain = comparison.matchingGainDb();
    ASSERT_TRUE (gain.has_value());
    auto heard = render (p, 10.0, mixSignal);
    heard.erase (heard.begin(), heard.begin() + (int) (0.05 * rate)); // past the switch
    const double referenceLufs = ebuIntegrated (heard, rate);
    EXPECT_NEAR (referenceLufs, mixLufs, 0.1) << "matched by " << *gain << " dB";
    std::cout << "mix " << mixLufs << " LUFS, reference heard at " << referenceLufs << " LUFS (gain " << *gain
              << " dB)\n";

    comparison.setMatching (false);
    comparison.toggle();
    comparison.toggle();
    heard = render (p, 5.0, mixSignal);
    heard.erase (heard.begin(), heard.begin() + (int) (0.05 * rate));
    EXPECT_LT (ebuIntegrated (heard, rate), mixLufs - 10.0) << "unmatched, it plays as it is";
}
