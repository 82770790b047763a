// The processor: identity, buses, the render path in live and file mode, DAW sync,
// and the lifetime of the callbacks it posts.
#include "PluginProcessor.h"

#include "helpers/AllocationCounter.h"
#include "helpers/TestAudioFiles.h"

#include <gtest/gtest.h>

#include <thread>

using testhelpers::FakePlayHead;
using Processor = PelkaDravishAudioProcessor;

namespace
{
// Every prepared processor runs at 48 kHz in 512-sample blocks, so one rendered block moves a
// playing transport by 512 / 48000 ≈ 0.0107 s. The DAW sync expectations add this figure to the
// positions they expect.
constexpr double hostRate = 48000.0;
constexpr int blockSize = 512;
// The resampler reads a few samples ahead of what it has rendered.
constexpr double positionTolerance = 0.003;

// Builds a layout that always has one output bus and has an input bus only when the input set is
// not disabled. A disabled input therefore gives an output-only layout rather than a zero-channel
// input bus, which the OutputOnly case relies on.
juce::AudioProcessor::BusesLayout layoutOf (const juce::AudioChannelSet& in, const juce::AudioChannelSet& out)
{
    juce::AudioProcessor::BusesLayout l;
    if (!in.isDisabled())
        l.inputBuses.add (in);
    l.outputBuses.add (out);
    return l;
}

// Sets a matching input and output layout before the rate and prepareToPlay. Because ASSERT_TRUE
// in a void helper returns only from the helper, the caller goes on even if the layout is refused.
void prepare (Processor& p, const juce::AudioChannelSet& set = juce::AudioChannelSet::stereo())
{
    ASSERT_TRUE (p.setBusesLayout (layoutOf (set, set)));
    p.setRateAndBufferSizeDetails (hostRate, blockSize);
    p.prepareToPlay (hostRate, blockSize);
}

// Pulls frames out in passes of up to 8192 until drain returns 0, pairing the left and right
// samples of each frame. A queue holding more than 8192 frames is emptied over several passes.
std::vector<std::pair<float, float>> drainQueue (Processor& p)
{
    std::vector<std::pair<float, float>> frames;
    std::vector<float> l (8192), r (8192);
    while (const int n = p.analysisQueue.drain (l.data(), r.data(), 8192))
        for (int i = 0; i < n; ++i)
            frames.emplace_back (l[(size_t) i], r[(size_t) i]);
    return frames;
}

// Returns one block of uniform noise in [-1, 1). The same seed always gives the same samples, so a
// test can render one copy and compare it against another copy.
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
    // Lets gtest print a failing case by its name rather than dumping the struct's bytes.
    friend void PrintTo (const LayoutCase& c, std::ostream* os) { *os << c.name; }
};

class BusLayouts : public ::testing::TestWithParam<LayoutCase>
{
};

// Maps a count of 0 to a disabled set, which means no input bus, and any other count to its
// canonical set. It then compares the processor's verdict with the case; only mono in with mono
// out and stereo in with stereo out are expected to pass.
TEST_P (BusLayouts, OnlyMatchingMonoOrStereo)
{
    Processor p;
    const auto& c = GetParam();
    const auto set = [] (int n)
    { return n == 0 ? juce::AudioChannelSet::disabled() : juce::AudioChannelSet::canonicalChannelSet (n); };
    EXPECT_EQ (p.isBusesLayoutSupported (layoutOf (set (c.in), set (c.out))), c.accepted);
}

// The last argument names each instantiation after its case, so a failure reads as, for example,
// Processor/BusLayouts.OnlyMatchingMonoOrStereo/Quad.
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

    // The processor writes no state, so the saved block is empty both before and after the bad
    // restore below.
    juce::MemoryBlock state;
    p.getStateInformation (state);
    EXPECT_EQ (state.getSize(), 0u);

    // Restoring arbitrary bytes must leave everything as it was. The sync flag set just before
    // survives, no file is loaded and the playlist stays empty.
    const char junk[] = "not a state";
    p.dawSyncEnabled = true;
    p.setStateInformation (junk, (int) sizeof (junk));
    EXPECT_TRUE (p.dawSyncEnabled.load());
    EXPECT_FALSE (p.fileLoaded.load());
    EXPECT_TRUE (p.getPlaylistCopy().isEmpty());
    p.getStateInformation (state);
    EXPECT_EQ (state.getSize(), 0u);
}

//==============================================================================
class LivePassThrough : public ::testing::TestWithParam<int>
{
};

// Runs once for mono and once for stereo. With nothing loaded, the output must equal the input
// byte for byte, and every one of the blockSize input frames must reach the analysis queue.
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
        // For mono, channels - 1 is 0, so both sides of each queued frame carry the single
        // channel.
        EXPECT_EQ (frames[(size_t) i].first, input.getSample (0, i));
        EXPECT_EQ (frames[(size_t) i].second, input.getSample (channels - 1, i));
    }
}

INSTANTIATE_TEST_SUITE_P (Processor, LivePassThrough, ::testing::Values (1, 2),
                          [] (const auto& info) { return info.param == 1 ? "Mono" : "Stereo"; });

// Counts heap allocations and lock acquisitions over 200 renders that follow one warm-up call. Any
// one-time setup done in the first call is therefore left out of the count.
TEST (Processor, LiveRenderAllocatesNothingAndTakesNoLock)
{
    if (!testhelpers::countingAvailable())
        GTEST_SKIP() << "allocation counting is off in sanitizer builds";

    Processor p;
    prepare (p);
    FakePlayHead head;
    head.set (true, 1.0);
    p.setPlayHead (&head);
    p.dawSyncEnabled = true; // no file loaded: sync must stay out of the way

    auto buffer = noiseBlock (2, 3);
    juce::MidiBuffer midi;
    p.processBlock (buffer, midi); // warm-up

    // With no draining, 200 blocks push 102400 frames at the queue.
    testhelpers::ScopedAllocationCounter counter;
    for (int i = 0; i < 200; ++i) // also overflows the queue
        p.processBlock (buffer, midi);
    const auto counts = counter.get();

    EXPECT_EQ (counts.allocations, 0);
    EXPECT_EQ (counts.locks, 0);
    // Without a file the play head must not even be asked for its position, so its query count
    // stays at 0.
    EXPECT_EQ (head.queries.load(), 0) << "play head queried with no file loaded";
}

// Checks the counter itself, so that the zero counts above cannot come from counting that sees
// nothing. Allocating the vector object and its 100 ints makes at least two allocations, and the
// scoped lock makes at least one lock.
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
    const auto counts = counter.get();
    delete v;
    EXPECT_GE (counts.allocations, 2);
    EXPECT_GE (counts.locks, 1);
}

// One block leaves exactly blockSize frames ready in the queue. Calling prepareToPlay again must
// discard them, leaving nothing ready and nothing to drain.
TEST (Processor, PrepareToPlayEmptiesTheQueue)
{
    Processor p;
    prepare (p);
    auto buffer = noiseBlock (2, 1);
    juce::MidiBuffer midi;
    p.processBlock (buffer, midi);
    EXPECT_EQ (p.analysisQueue.getNumReady(), blockSize);

    p.prepareToPlay (hostRate, blockSize);
    EXPECT_EQ (p.analysisQueue.getNumReady(), 0);
    EXPECT_TRUE (drainQueue (p).empty());
}

//==============================================================================
class FileMode : public ::testing::Test
{
protected:
    testhelpers::TempFolder temp;
    // Initialised from temp, which works only because members are built in declaration order and
    // temp is declared first.
    juce::File constantFile = temp.getFile ("constant.wav");

    void SetUp() override
    {
        // 2 s at 44.1 kHz: left 0.25, right -0.5, so resampling must keep the levels.
        const auto b = testhelpers::makeBuffer (2, 88200, [] (int c, int) { return c == 0 ? 0.25f : -0.5f; });
        ASSERT_TRUE (testhelpers::writeAudioFile (constantFile, b, 44100.0));
    }
};

// Loads a 44.1 kHz file into a 48 kHz processor and starts the transport. In each block, the noise
// input must be overwritten with the file's constant levels, and the queue must receive exactly
// what was rendered.
TEST_F (FileMode, FeedsTheQueueWithTheFileResampledToTheHostRate)
{
    Processor p;
    prepare (p);
    p.loadFile (constantFile);
    ASSERT_TRUE (p.fileLoaded.load());
    ASSERT_TRUE (p.useFileSource.load());
    EXPECT_EQ (p.currentFileName, "constant.wav");
    p.transportSource.start();

    juce::MidiBuffer midi;
    // 48000 / 512 truncates to 93 blocks, which is 47616 samples or about 0.992 s, the position
    // expected at the end.
    const int blocks = (int) hostRate / blockSize; // about one second
    for (int b = 0; b < blocks; ++b)
    {
        auto buffer = noiseBlock (2, b); // the input must be replaced
        p.processBlock (buffer, midi);
        const auto frames = drainQueue (p);
        ASSERT_EQ (frames.size(), (size_t) blockSize);
        // The first 64 samples of block 0 are left unchecked, which allows for a start-up
        // transient from the resampler.
        for (int i = (b == 0 ? 64 : 0); i < blockSize; ++i)
        {
            ASSERT_NEAR (buffer.getSample (0, i), 0.25f, 1e-3f) << "block " << b << " sample " << i;
            ASSERT_NEAR (buffer.getSample (1, i), -0.5f, 1e-3f);
            // Each queued frame must equal the rendered output exactly, so the queue is fed after
            // the file has replaced the input.
            ASSERT_EQ (frames[(size_t) i].first, buffer.getSample (0, i));
            ASSERT_EQ (frames[(size_t) i].second, buffer.getSample (1, i));
        }
    }

    // Played at host rate: the file position advanced by host time, not file samples.
    EXPECT_NEAR (p.transportSource.getCurrentPosition(), blocks * blockSize / hostRate, 0.01);
}

// Loading a file without starting the transport still replaces the live input, so the noise block
// comes out as silence with magnitude 0.
TEST_F (FileMode, StoppedTransportRendersSilence)
{
    Processor p;
    prepare (p);
    p.loadFile (constantFile);

    auto buffer = noiseBlock (2, 5);
    juce::MidiBuffer midi;
    p.processBlock (buffer, midi);
    EXPECT_EQ (buffer.getMagnitude (0, blockSize), 0.0f);
}

// A failed load after a good one must leave the processor as if no file had ever been loaded, with
// a notice naming the file that could not be read.
TEST_F (FileMode, CorruptFileAfterAGoodOneUnloadsItAndSaysWhy)
{
    const auto corrupt = temp.getFile ("broken.wav");
    ASSERT_TRUE (corrupt.replaceWithText ("RIFF this is not a wave file at all"));

    Processor p;
    prepare (p);
    ASSERT_TRUE (p.loadFile (constantFile));
    p.transportSource.start();
    EXPECT_FALSE (p.loadFile (corrupt));

    // Nothing of the good file may remain: its name would claim it is still playing.
    EXPECT_EQ (p.currentFileName, "");
    EXPECT_FALSE (p.fileLoaded.load());
    EXPECT_FALSE (p.useFileSource.load());
    EXPECT_EQ (p.readerSource, nullptr);
    EXPECT_FALSE (p.transportSource.isPlaying());
    EXPECT_TRUE (p.statusNotice.startsWith ("Cannot read broken.wav: ")) << p.statusNotice;

    // Back on the live input, bit for bit.
    p.transportSource.start(); // no source: must not start or render
    auto buffer = noiseBlock (2, 9);
    const auto expected = buffer;
    juce::MidiBuffer midi;
    p.processBlock (buffer, midi);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < blockSize; ++i)
            ASSERT_EQ (buffer.getSample (ch, i), expected.getSample (ch, i));

    // A good file afterwards loads and clears the notice.
    EXPECT_TRUE (p.loadFile (constantFile));
    // A successful load empties the notice left by the failed one.
    EXPECT_EQ (p.statusNotice, "");
}

// When nothing was loaded before, a failed load leaves the processor on live pass-through. Only
// the right channel is compared here.
TEST_F (FileMode, CorruptFileWithNothingLoadedKeepsLiveInput)
{
    const auto corrupt = temp.getFile ("broken.wav");
    ASSERT_TRUE (corrupt.replaceWithText ("garbage"));

    Processor p;
    prepare (p);
    p.loadFile (corrupt);
    EXPECT_FALSE (p.fileLoaded.load());
    EXPECT_TRUE (p.currentFileName.isEmpty());

    const auto input = noiseBlock (2, 4);
    auto buffer = input;
    juce::MidiBuffer midi;
    p.processBlock (buffer, midi);
    EXPECT_EQ (std::memcmp (buffer.getReadPointer (1), input.getReadPointer (1), sizeof (float) * blockSize), 0);
}

//==============================================================================
// DAW sync: a 10 s file so seeks have room.
class DawSync : public ::testing::Test
{
protected:
    // temp is declared first, so it is built before the processor that loads its file in SetUp.
    testhelpers::TempFolder temp;
    Processor p;
    FakePlayHead head;
    juce::MidiBuffer midi;

    void SetUp() override
    {
        // 480000 samples at 48 kHz make the 10 s file the cases below assume. Because it is
        // written at the host rate, no resampling shifts positions.
        const auto f = temp.getFile ("long.wav");
        const auto b = testhelpers::makeBuffer (
            2, 480000, [] (int, int i) { return testhelpers::sine (440.0, hostRate, i, 0.5f); });
        ASSERT_TRUE (testhelpers::writeAudioFile (f, b, hostRate, 16));
        prepare (p);
        p.setPlayHead (&head);
        p.loadFile (f);
        p.dawSyncEnabled = true;
    }

    // Renders one block of fixed-seed noise. With a file loaded the input is replaced, so only the
    // transport's movement is checked.
    void render()
    {
        auto buffer = noiseBlock (2, 11);
        p.processBlock (buffer, midi);
    }
};

TEST_F (DawSync, FollowsTheHostOnlyBeyondFiftyMilliseconds)
{
    struct Case
    {
        double offset;
        bool seeks;
    };
    for (const auto c : {Case{0.04, false}, Case{0.06, true}, Case{-0.04, false}, Case{-0.06, true}})
    {
        p.transportSource.setPosition (2.0);
        p.transportSource.start();
        const double before = p.transportSource.getCurrentPosition();

        head.set (true, before + c.offset);
        render();

        const double expected = (c.seeks ? before + c.offset : before) + blockSize / hostRate;
        EXPECT_NEAR (p.transportSource.getCurrentPosition(), expected, positionTolerance) << "offset " << c.offset;
    }
}

TEST_F (DawSync, HostPositionsOutsideTheFileAreClampedToIt)
{
    // The file lasts 10 s. Pre-roll, wrapped JACK locates and absurd values.
    const double lengthSeconds = 10.0;
    struct Case
    {
        const char* name;
        double hostSeconds;
        double expectedPosition; // where the transport may be after the blocks, at most (it counts on past the end)
    };
    // Each host position is held for four blocks, about 43 ms. Pre-roll may therefore leave the
    // transport no further than 0.1 s, and positions at or past the end may let it run up to 0.2 s
    // beyond the 10 s length. 4294919296 is 2^32 minus 48000 frames.
    const Case cases[] = {
        {"pre-roll", -1.0, 0.1},
        {"far before the start", -1.0e12, 0.1},
        {"2^31 frames past the end", std::ldexp (1.0, 31) / hostRate + lengthSeconds, lengthSeconds + 0.2},
        {"2^32 frames, a wrapped negative locate", 4294919296.0 / hostRate, lengthSeconds + 0.2},
        {"2^63 frames", std::ldexp (1.0, 63) / hostRate, lengthSeconds + 0.2},
        {"infinity", std::numeric_limits<double>::infinity(), lengthSeconds + 0.2},
        {"NaN", std::numeric_limits<double>::quiet_NaN(), lengthSeconds + 0.2},
    };

    for (const auto& c : cases)
    {
        head.set (true, c.hostSeconds);
        for (int block = 0; block < 4; ++block)
        {
            auto buffer = noiseBlock (2, 11);
            p.processBlock (buffer, midi);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < blockSize; ++i)
                    ASSERT_TRUE (std::isfinite (buffer.getSample (ch, i))) << c.name;
        }
        const double position = p.transportSource.getCurrentPosition();
        // The output samples and the final position must both be finite, and the position must lie
        // between 0 and the case's limit.
        EXPECT_TRUE (std::isfinite (position) && position >= 0.0 && position <= c.expectedPosition)
            << c.name << ": " << position;
    }
}

// A single render with the host playing at 3 s must both start the transport and seek. The
// position after the block is therefore 3 + 0.0107 s rather than 0.0107 s.
TEST_F (DawSync, HostPlayStartsTheTransportAndSeeksInTheSameBlock)
{
    head.set (true, 3.0);
    render();
    EXPECT_TRUE (p.transportSource.isPlaying());
    EXPECT_NEAR (p.transportSource.getCurrentPosition(), 3.0 + blockSize / hostRate, positionTolerance);
}

// With no time in seconds, play only starts the transport from where it stood, 0, so after one
// block it sits at 0.0107 s. The stop is not expected at once; it is awaited while messages are
// pumped and blocks keep rendering.
TEST_F (DawSync, WithoutTimeInSecondsOnlyStartsAndStops)
{
    head.set (true, std::nullopt);
    render();
    EXPECT_TRUE (p.transportSource.isPlaying());
    EXPECT_NEAR (p.transportSource.getCurrentPosition(), blockSize / hostRate, positionTolerance);

    head.set (false, std::nullopt);
    render();
    ASSERT_TRUE (testhelpers::pumpMessagesUntil (
        [&]
        {
            render();
            return !p.transportSource.isPlaying();
        }));
}

// With no position, the play head is still queried but the transport stays stopped. With sync off,
// the play head is not queried at all, so its count is unchanged across a render.
TEST_F (DawSync, NoPositionOrSyncOffLeavesTheTransportAlone)
{
    head.hasPosition = false;
    render();
    EXPECT_FALSE (p.transportSource.isPlaying());
    EXPECT_GT (head.queries.load(), 0);

    p.dawSyncEnabled = false;
    head.set (true, 5.0);
    const int before = head.queries.load();
    render();
    EXPECT_FALSE (p.transportSource.isPlaying());
    EXPECT_EQ (head.queries.load(), before);
}

// DAW sync does nothing without a file: the play head is never queried and the input passes
// through byte for byte.
TEST (DawSyncWithoutFile, PlayHeadIsNotQueriedAndInputPassesThrough)
{
    Processor p;
    prepare (p);
    FakePlayHead head;
    head.set (true, 1.0);
    p.setPlayHead (&head);
    p.dawSyncEnabled = true;

    const auto input = noiseBlock (2, 2);
    auto buffer = input;
    juce::MidiBuffer midi;
    p.processBlock (buffer, midi);
    EXPECT_EQ (head.queries.load(), 0);
    EXPECT_EQ (std::memcmp (buffer.getReadPointer (0), input.getReadPointer (0), sizeof (float) * blockSize), 0);
}

// The audio thread must never wait on itself when the host stops: render on a
// real audio thread while this (message) thread keeps its loop running.
TEST_F (DawSync, HostStopDoesNotBlockTheAudioThreadAndTheTransportEndsStopped)
{
    head.set (true, 1.0);
    render();
    ASSERT_TRUE (p.transportSource.isPlaying());

    std::atomic<bool> quit{false};
    std::atomic<double> longestBlockMs{0.0};
    std::atomic<float> loudestAfterStop{0.0f};
    std::atomic<int> blocksAfterStop{0};

    head.set (false, 1.0); // set before the thread starts: the head is not thread-safe
    std::thread audio (
        [&]
        {
            while (!quit.load())
            {
                auto buffer = noiseBlock (2, 12);
                const auto t0 = juce::Time::getMillisecondCounterHiRes();
                p.processBlock (buffer, midi);
                const auto ms = juce::Time::getMillisecondCounterHiRes() - t0;
                // Only the audio thread writes this value, so a plain load, then max, then store
                // keeps the largest block time.
                longestBlockMs = std::max (longestBlockMs.load(), ms);
                if (blocksAfterStop++ > 0) // after the fade-out block
                    loudestAfterStop = std::max (loudestAfterStop.load(), buffer.getMagnitude (0, blockSize));
                std::this_thread::sleep_for (std::chrono::milliseconds (2));
            }
        });

    // Pumps the message thread for up to 3000 ms while the audio thread renders, then 30 more, so
    // work posted around the stop runs before the thread is told to quit.
    const bool stopped = testhelpers::pumpMessagesUntil ([&] { return !p.transportSource.isPlaying(); }, 3000);
    testhelpers::pumpMessages (30);
    quit = true;
    audio.join();

    EXPECT_TRUE (stopped);
    // stop() on the audio thread would hold it for about a second.
    EXPECT_LT (longestBlockMs.load(), 500.0);
    // Every block after the fade-out block must be fully silent.
    EXPECT_EQ (loudestAfterStop.load(), 0.0f) << "audio after the host stopped";

    // Playing again restarts and seeks in one block.
    head.set (true, 6.0);
    // Rendered on this thread after the join, so the audio thread no longer touches the play head.
    render();
    EXPECT_TRUE (p.transportSource.isPlaying());
    EXPECT_NEAR (p.transportSource.getCurrentPosition(), 6.0 + blockSize / hostRate, positionTolerance);
}

//==============================================================================
TEST (ProcessorCallbacks, PostedCallNeverRunsAfterTheProcessorIsDestroyed)
{
    int calls = 0;
    {
        Processor p;
        p.onPlaylistChanged = [&] { ++calls; };
        p.onPlaylistSelectionChanged = [&] { ++calls; };
        p.triggerPlaylistChangedCallback();
        p.triggerPlaylistSelectionChangedCallback();
    }
    testhelpers::pumpMessages (50);
    EXPECT_EQ (calls, 0);
}

// A posted call uses the callback as it stands when delivered, not as it stood when posted.
// Emptying onPlaylistChanged right after the second trigger keeps changed at 1, while selected,
// assigned before its trigger, reaches 1.
TEST (ProcessorCallbacks, RunOnTheMessageThreadOnlyWhileSet)
{
    Processor p;
    int changed = 0, selected = 0;
    p.onPlaylistChanged = [&]
    {
        EXPECT_TRUE (juce::MessageManager::getInstance()->isThisTheMessageThread());
        ++changed;
    };
    p.triggerPlaylistChangedCallback();
    p.triggerPlaylistSelectionChangedCallback(); // not set: nothing happens
    ASSERT_TRUE (testhelpers::pumpMessagesUntil ([&] { return changed == 1; }));

    p.triggerPlaylistChangedCallback();
    p.onPlaylistChanged = nullptr; // emptied before the posted call runs
    p.onPlaylistSelectionChanged = [&] { ++selected; };
    p.triggerPlaylistSelectionChangedCallback();
    ASSERT_TRUE (testhelpers::pumpMessagesUntil ([&] { return selected == 1; }));
    EXPECT_EQ (changed, 1);
}

// Run under ThreadSanitizer: a background thread posts while the message thread
// assigns and empties the callback.
TEST (ProcessorCallbacksConcurrency, PostingFromAnotherThreadDoesNotRaceWithAssignment)
{
    // Here the message thread sets and empties the callback in turn, 200 times with one pump per
    // step, while the poster posts about every 100 microseconds. The counts are not checked, only
    // that posts happened.
    Processor p;
    std::atomic<bool> stop{false};
    std::atomic<int> posted{0};
    int calls = 0;

    std::thread poster (
        [&]
        {
            // Bounded and paced: JUCE's message queue pops from the front of
            // an array, so an unbounded flood would swamp the message thread.
            while (!stop.load() && posted.load() < 5000)
            {
                p.triggerPlaylistChangedCallback();
                ++posted;
                std::this_thread::sleep_for (std::chrono::microseconds (100));
            }
        });

    for (int i = 0; i < 200; ++i)
    {
        if (i % 2 == 0)
            p.onPlaylistChanged = [&] { ++calls; };
        else
            p.onPlaylistChanged = nullptr;
        testhelpers::pumpMessages (1);
    }
    stop = true;
    poster.join();
    // Delivers the calls still queued from the loop before calls is reset below.
    testhelpers::pumpMessages (50);
    EXPECT_GT (posted.load(), 0);

    // Calls posted from another thread arrive while the callback is set.
    calls = 0;
    p.onPlaylistChanged = [&] { ++calls; };
    std::thread (
        [&]
        {
            for (int i = 0; i < 10; ++i)
                p.triggerPlaylistChangedCallback();
        })
        .join();
    // All 10 posts from the short-lived thread arrive while the callback is set, so calls must
    // reach exactly 10.
    ASSERT_TRUE (testhelpers::pumpMessagesUntil ([&] { return calls == 10; }));
}
