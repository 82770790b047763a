// The file player: the window's transport, DAW sync to the sample, host positions
// outside the file, resampling, and a render path that never allocates, locks or reads.
#include "audio/FilePlayer.h"
#include "formats/AudioFileValidation.h"

#include "helpers/AllocationCounter.h"
#include "helpers/TestAudioFiles.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>

using testhelpers::FakePlayHead;

namespace
{
constexpr double rate = 48000.0;
constexpr int block = 480;                 // 10 ms
constexpr juce::int64 fileFrames = 480000; // 10 s

// Each sample tells which frame of the file it is: (frame + 1) / 2^20 on the left and
// its negative on the right, exact in 32-bit float. Silence reads as frame -1.
constexpr double codeScale = 1048576.0;

float codeOf (juce::int64 frame)
{
    return (float) ((double) (frame + 1) / codeScale);
}

juce::int64 frameOf (float sample)
{
    return (juce::int64) std::llround (sample * codeScale) - 1;
}

/** Coded from `firstCode` on: a file coded on from where another ends continues its frames. */
bool writeFrameCodedFile (const juce::File& f, double sampleRate, juce::int64 frames, juce::int64 firstCode = 0)
{
    const auto b = testhelpers::makeBuffer (2, (int) frames,
                                            [firstCode] (int c, int i)
                                            { return c == 0 ? codeOf (firstCode + i) : -codeOf (firstCode + i); });
    return testhelpers::writeAudioFile (f, b, sampleRate, 32);
}

void pause (int ms)
{
    std::this_thread::sleep_for (std::chrono::milliseconds (ms));
}

class PlayerTest : public ::testing::Test
{
protected:
    testhelpers::TempFolder temp;
    juce::AudioFormatManager formats;
    FilePlayer player{formats};
    FakePlayHead head;
    juce::File coded = temp.getFile ("coded.wav");

    void SetUp() override
    {
        AudioFileValidation::registerFormats (formats);
        ASSERT_TRUE (writeFrameCodedFile (coded, rate, fileFrames));
        player.prepare (rate, block);
        ASSERT_TRUE (player.load (coded).wasOk());
    }

    /** One block over noise, which the player must replace. */
    juce::AudioBuffer<float> render (int n = block, juce::AudioPlayHead* playHead = nullptr)
    {
        juce::Random rng (n);
        auto buffer = testhelpers::makeBuffer (2, n, [&] (int, int) { return rng.nextFloat() + 2.0f; });
        EXPECT_TRUE (player.render (buffer, playHead));
        return buffer;
    }

    /** Takes blocks from nextBlock (given how many came before) a few ms apart until one
        has file audio; returns the frames of silence before it. */
    template <typename NextBlock>
    juce::int64 silenceBeforeAudio (NextBlock&& nextBlock, juce::AudioBuffer<float>& audible)
    {
        juce::int64 silent = 0;
        for (int i = 0; i < 500; ++i)
        {
            audible = nextBlock (i);
            for (int s = 0; s < block; ++s)
                if (audible.getSample (0, s) != 0.0f)
                    return silent + s;
            silent += block;
            pause (2);
        }
        return silent;
    }

    /** Renders blocks until one has file audio; returns the frames of silence before it. */
    juce::int64 renderUntilAudio (juce::AudioPlayHead* playHead, juce::AudioBuffer<float>& audible)
    {
        return silenceBeforeAudio ([&] (int) { return render (block, playHead); }, audible);
    }

    /** Every sample of the block is the file's frame `first + i`, on both channels. */
    static ::testing::AssertionResult playsFrames (const juce::AudioBuffer<float>& b, juce::int64 first, int from = 0)
    {
        for (int i = from; i < b.getNumSamples(); ++i)
        {
            const auto l = frameOf (b.getSample (0, i)), r = frameOf (-b.getSample (1, i));
            if (l != first + i || r != first + i)
                return ::testing::AssertionFailure()
                       << "sample " << i << ": frame " << l << "/" << r << ", expected " << first + i;
        }
        return ::testing::AssertionSuccess();
    }
};
} // namespace

//==============================================================================
TEST_F (PlayerTest, LoadsPausedAtTheStartWithTheFilesLength)
{
    EXPECT_TRUE (player.isLoaded());
    EXPECT_EQ (player.getFileName(), "coded.wav");
    EXPECT_DOUBLE_EQ (player.getLengthSeconds(), 10.0);
    EXPECT_EQ (player.getPositionSeconds(), 0.0);
    EXPECT_FALSE (player.isPlaying());

    const auto b = render();
    EXPECT_EQ (b.getMagnitude (0, block), 0.0f) << "paused renders silence in place of the input";
}

TEST_F (PlayerTest, PlaysEveryFrameInOrderAfterAFadeIn)
{
    pause (50); // the read-ahead has decoded the start
    player.play();
    ASSERT_TRUE (player.isPlaying());

    auto first = render();
    EXPECT_LT (std::abs (first.getSample (0, 0)), codeOf (1)) << "starts from silence";
    EXPECT_TRUE (playsFrames (first, 0, 256));

    for (int b = 1; b < 200; ++b)
    {
        ASSERT_TRUE (playsFrames (render(), (juce::int64) b * block)) << "block " << b;
        pause (1);
    }
    EXPECT_NEAR (player.getPositionSeconds(), 200.0 * block / rate, 1e-9);
    EXPECT_EQ (player.getUnderrunCount(), 0);
}

TEST_F (PlayerTest, PauseFadesOutWithinOneBlockAndResumesWhereItStopped)
{
    pause (50);
    player.play();
    render();
    player.pause();
    const auto fading = render();
    EXPECT_GT (std::abs (fading.getSample (0, 0)), 0.0f);
    EXPECT_EQ (fading.getMagnitude (256, block - 256), 0.0f);
    EXPECT_EQ (render().getMagnitude (0, block), 0.0f);

    const double stoppedAt = player.getPositionSeconds();
    EXPECT_NEAR (stoppedAt, 2.0 * block / rate, 1e-9);
    player.play();
    EXPECT_TRUE (playsFrames (render(), 2 * block, 256));
}

TEST_F (PlayerTest, WindowSeeksLandOnTheExactFrameWithinFiftyMilliseconds)
{
    player.play();
    for (const double seconds : {2.5, 7.25, 0.5, 9.5})
    {
        player.seek (seconds);
        EXPECT_DOUBLE_EQ (player.getPositionSeconds(), seconds) << "shown before the audio thread runs";

        const auto target = (juce::int64) std::llround (seconds * rate);
        juce::AudioBuffer<float> audible;
        const auto silent = renderUntilAudio (nullptr, audible);
        EXPECT_LE (silent, (juce::int64) (0.05 * rate)) << seconds;
        // Time runs on while decoding: the first audible frame is where the clock has got to.
        const auto firstFrame = frameOf (audible.getSample (0, (int) (silent % block)));
        EXPECT_EQ (firstFrame, target + silent) << seconds;
    }
}

TEST_F (PlayerTest, StopsAtTheEndAndPlayStartsAgainFromTheBeginning)
{
    player.seek (9.95);
    player.play();
    for (int i = 0; i < 100 && player.isPlaying(); ++i)
    {
        render();
        pause (1);
    }
    EXPECT_FALSE (player.isPlaying());
    EXPECT_DOUBLE_EQ (player.getPositionSeconds(), 10.0);

    player.play();
    EXPECT_EQ (player.getPositionSeconds(), 0.0);
    juce::AudioBuffer<float> audible;
    renderUntilAudio (nullptr, audible);
    EXPECT_LT (frameOf (audible.getSample (0, block - 1)), (juce::int64) (0.1 * rate));
}

// A queued file goes on from its first frame in the block where the playing one ends,
// in real time (its beginning is decoded ahead) and offline; the same file queued loops.
TEST_F (PlayerTest, AQueuedFilePlaysOnWithoutAGap)
{
    const auto second = temp.getFile ("second.wav");
    ASSERT_TRUE (writeFrameCodedFile (second, rate, 24000, fileFrames)); // frames 480000 on
    int advanced = 0;
    player.onAdvanced = [&] { ++advanced; };

    for (const bool offline : {false, true})
    {
        ASSERT_TRUE (player.load (coded).wasOk());
        ASSERT_TRUE (player.queueNext (second).wasOk());
        EXPECT_EQ (player.getQueuedFile(), second);
        player.seek (9.9);
        render();   // paused: takes the seek
        pause (50); // real time: both are decoded by the time the end comes
        player.play();
        const juce::int64 start = fileFrames - 4800;
        render();
        // Blocks that do not divide the files' lengths: the join falls inside one.
        juce::int64 at = start + block;
        for (int b = 0; b < 30; ++b)
        {
            auto buffer = testhelpers::makeBuffer (2, 333, [] (int, int) { return 2.0f; });
            ASSERT_TRUE (player.render (buffer, nullptr, offline));
            ASSERT_TRUE (playsFrames (buffer, at)) << "offline " << offline << ", block " << b;
            at += 333;
            if (!offline)
                pause (1);
        }
        EXPECT_EQ (player.getFile(), second);
        EXPECT_EQ (player.getQueuedFile(), juce::File());
        EXPECT_NEAR (player.getPositionSeconds(), (double) (at - fileFrames) / rate, 1e-9);
        EXPECT_TRUE (player.isPlaying());
        ASSERT_TRUE (testhelpers::pumpMessagesUntil ([&] { return advanced == (offline ? 2 : 1); }))
            << "told on the message thread";
    }
    EXPECT_EQ (player.getUnderrunCount(), 0);

    // Loop: the same file queued again after itself.
    ASSERT_TRUE (player.load (second).wasOk());
    ASSERT_TRUE (player.queueNext (second).wasOk());
    player.seek (0.49);
    render();
    pause (50);
    player.play();
    render (333);
    auto buffer = testhelpers::makeBuffer (2, block, [] (int, int) { return 2.0f; });
    ASSERT_TRUE (player.render (buffer, nullptr));
    const int before = 24000 - 23520 - 333; // frames left in the file before this block
    for (int i = 0; i < block; ++i)
        ASSERT_EQ (frameOf (buffer.getSample (0, i)), fileFrames + (i < before ? 23853 + i : i - before)) << i;
}

// Nothing queued, or a queue dropped by a load: the file stops at its end as before.
TEST_F (PlayerTest, LoadingDropsTheQueue)
{
    const auto second = temp.getFile ("second.wav");
    ASSERT_TRUE (writeFrameCodedFile (second, rate, 4800, fileFrames));
    ASSERT_TRUE (player.queueNext (second).wasOk());
    ASSERT_TRUE (player.load (coded).wasOk());
    EXPECT_EQ (player.getQueuedFile(), juce::File());
    EXPECT_FALSE (player.queueNext (temp.getFile ("absent.wav")).wasOk());
    EXPECT_EQ (player.getQueuedFile(), juce::File());
}

TEST_F (PlayerTest, StopPausesAndRewinds)
{
    player.seek (3.0);
    player.play();
    render();
    player.stop();
    EXPECT_FALSE (player.isPlaying());
    EXPECT_EQ (player.getPositionSeconds(), 0.0);
}

TEST_F (PlayerTest, ClearAndFailedLoadsLeaveTheInputAlone)
{
    const auto junk = temp.getFile ("junk.wav");
    ASSERT_TRUE (junk.replaceWithText ("RIFF and nothing else"));

    const auto result = player.load (junk);
    EXPECT_FALSE (result.wasOk());
    EXPECT_TRUE (result.getErrorMessage().isNotEmpty());
    EXPECT_FALSE (player.isLoaded());
    EXPECT_EQ (player.getFileName(), "");

    juce::AudioBuffer<float> buffer (2, block);
    buffer.clear();
    buffer.setSample (0, 3, 0.5f);
    EXPECT_FALSE (player.render (buffer, &head));
    EXPECT_EQ (buffer.getSample (0, 3), 0.5f);
    EXPECT_EQ (head.queries.load(), 0);

    ASSERT_TRUE (player.load (coded).wasOk());
    player.clear();
    EXPECT_FALSE (player.isLoaded());
    EXPECT_FALSE (player.render (buffer, &head));
}

//==============================================================================
// DAW sync: the host's position is the file's position.
class SyncTest : public PlayerTest
{
protected:
    void SetUp() override
    {
        PlayerTest::SetUp();
        player.setDawSync (true);
    }

    juce::AudioBuffer<float> hostBlock (bool playing, juce::int64 frame)
    {
        head.setSamples (playing, frame, rate);
        return render (block, &head);
    }

    /** Rolls the host on from `host` until a block has file audio; leaves `host` at that
        block's start and returns the frames of silence before the audio. */
    juce::int64 rollUntilAudio (juce::int64& host, juce::AudioBuffer<float>& audible)
    {
        return silenceBeforeAudio (
            [&] (int before)
            {
                if (before > 0)
                    host += block;
                return hostBlock (true, host);
            },
            audible);
    }
};

TEST_F (SyncTest, TheWindowsTransportDoesNothingWhileTheHostDrives)
{
    player.play();
    EXPECT_FALSE (player.isPlaying());
    player.seek (5.0);
    hostBlock (false, 0);
    EXPECT_EQ (player.getPositionSeconds(), 0.0);

    hostBlock (true, 0);
    EXPECT_TRUE (player.isPlaying());
    player.pause();
    EXPECT_TRUE (player.isPlaying());

    player.setDawSync (false);
    EXPECT_FALSE (player.isPlaying()) << "turning sync off pauses";
}

TEST_F (SyncTest, HostJumpsPlayTheHostsFrameAfterAtMostFiftyMillisecondsOfSilence)
{
    // Real-time pacing: one 10 ms block every 10 ms, a jump every half second.
    juce::Random rng (7);
    auto next = std::chrono::steady_clock::now();
    juce::int64 host = 0;

    for (int jump = 0; jump < 8; ++jump)
    {
        host = rng.nextInt ((int) fileFrames - 60000);
        juce::int64 silent = 0;
        bool heard = false;

        for (int b = 0; b < 50; ++b, host += block)
        {
            std::this_thread::sleep_until (next += std::chrono::milliseconds (10));
            const auto out = hostBlock (true, host);
            int firstAudible = -1;
            for (int i = 0; i < block && firstAudible < 0; ++i)
                if (out.getSample (0, i) != 0.0f)
                    firstAudible = i;

            if (!heard)
            {
                if (firstAudible < 0)
                {
                    silent += block;
                    continue;
                }
                heard = true;
                silent += firstAudible;
                ASSERT_TRUE (playsFrames (out, host, firstAudible)) << "jump " << jump;
            }
            else
            {
                ASSERT_TRUE (playsFrames (out, host)) << "jump " << jump << " block " << b;
            }
        }
        EXPECT_TRUE (heard);
        EXPECT_LE (silent, (juce::int64) (0.05 * rate)) << "jump " << jump;
    }
}

TEST_F (SyncTest, StopIsImmediateAndStartResumesAtTheHostsFrame)
{
    pause (50);
    juce::int64 host = 0;
    for (; host < 10 * block; host += block)
        ASSERT_TRUE (playsFrames (hostBlock (true, host), host));

    // Stopped: silence at once, and the file's position is the host's.
    EXPECT_EQ (hostBlock (false, host).getMagnitude (0, block), 0.0f);
    EXPECT_EQ (hostBlock (false, host).getMagnitude (0, block), 0.0f);
    EXPECT_DOUBLE_EQ (player.getPositionSeconds(), (double) host / rate);
    EXPECT_FALSE (player.isPlaying());

    // Started again at the same place: no lead, no lag, no silence.
    ASSERT_TRUE (playsFrames (hostBlock (true, host), host));
    host += block;

    // A one-cycle "stopped" blip (as hosts send around a locate), then rolling on.
    EXPECT_EQ (hostBlock (false, host).getMagnitude (0, block), 0.0f);
    ASSERT_TRUE (playsFrames (hostBlock (true, host), host));
    host += block;

    // Located while stopped: by the time the host starts, that position is decoded.
    hostBlock (false, 300000);
    pause (50);
    EXPECT_TRUE (playsFrames (hostBlock (true, 300000), 300000));

    // Small steps in either direction are followed to the sample.
    host = 300000;
    for (const auto step : {juce::int64 (1), juce::int64 (-1), juce::int64 (37), juce::int64 (-2000)})
    {
        host += block + step;
        juce::AudioBuffer<float> audible;
        const auto silent = rollUntilAudio (host, audible);
        EXPECT_LE (silent, (juce::int64) (0.05 * rate));
        EXPECT_TRUE (playsFrames (audible, host, (int) (silent % block))) << step;
        host += block;
    }
}

TEST_F (SyncTest, HostPositionsOutsideTheFilePlaySilenceAndNeverCrash)
{
    struct Case
    {
        const char* name;
        std::optional<juce::int64> samples;
        std::optional<double> seconds;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    const Case cases[] = {
        {"just past the end", fileFrames, std::nullopt},
        {"2^31 past the end", fileFrames + (juce::int64 (1) << 31), std::nullopt},
        {"JACK's wrapped negative locate", juce::int64 (4294919296), std::nullopt},
        {"2^63 - 1", std::numeric_limits<juce::int64>::max(), std::nullopt},
        {"most negative", std::numeric_limits<juce::int64>::min(), std::nullopt},
        {"2^63 frames in seconds", std::nullopt, std::ldexp (1.0, 63) / rate},
        {"-1e300 s", std::nullopt, -1.0e300},
        {"infinity", std::nullopt, inf},
        {"NaN", std::nullopt, nan},
    };

    for (const auto& c : cases)
    {
        head.set (true, c.seconds);
        if (c.samples)
            head.info.setTimeInSamples (*c.samples);
        for (int b = 0; b < 3; ++b)
        {
            const auto out = render (block, &head);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < block; ++i)
                    ASSERT_TRUE (std::isfinite (out.getSample (ch, i))) << c.name;
            if (c.samples || std::isfinite (*c.seconds))
                EXPECT_EQ (out.getMagnitude (0, block), 0.0f) << c.name;
        }
        const double position = player.getPositionSeconds();
        EXPECT_TRUE (position >= 0.0 && position <= 10.0) << c.name << ": " << position;
    }
}

TEST_F (SyncTest, PreRollPlaysSilenceUntilTheHostReachesTheFilesStart)
{
    pause (50);
    juce::int64 host = -3 * block - 100;
    for (; host < 0; host += block)
    {
        const auto out = hostBlock (true, host);
        const int silentFrames = (int) juce::jmin ((juce::int64) block, -host);
        EXPECT_EQ (out.getMagnitude (0, silentFrames), 0.0f);
        if (silentFrames < block)
            EXPECT_TRUE (playsFrames (out, host, silentFrames));
    }
    EXPECT_TRUE (playsFrames (hostBlock (true, host), host));
}

TEST_F (SyncTest, HostsThatGiveOnlySecondsLandOnTheNearestFrame)
{
    // 52801 / 48000 s times 48000 is 52800.99999... in binary floating point: truncating
    // lands a frame early.
    const double seconds = 52801.0 / rate;
    ASSERT_LT (seconds * rate, 52801.0);
    head.set (false, seconds);
    render (block, &head);
    pause (50);
    render (block, &head);
    head.set (true, seconds);
    EXPECT_TRUE (playsFrames (render (block, &head), 52801));
}

//==============================================================================
class FilePlayerResampling : public ::testing::Test
{
protected:
    testhelpers::TempFolder temp;
    juce::AudioFormatManager formats;
    FilePlayer player{formats};

    void SetUp() override
    {
        AudioFileValidation::registerFormats (formats);
        player.prepare (rate, block);
    }
};

TEST_F (FilePlayerResampling, AFileAtAnotherRateKeepsItsLevelsPitchAndLength)
{

    // 2 s at 44.1 kHz: a 1 kHz sine at 0.5 on the left, a constant -0.25 on the right.
    const auto f = temp.getFile ("tone.wav");
    ASSERT_TRUE (testhelpers::writeAudioFile (
        f,
        testhelpers::makeBuffer (
            2, 88200, [] (int c, int i) { return c == 0 ? testhelpers::sine (1000.0, 44100.0, i, 0.5f) : -0.25f; }),
        44100.0, 32));
    ASSERT_TRUE (player.load (f).wasOk());
    EXPECT_DOUBLE_EQ (player.getLengthSeconds(), 2.0);

    pause (50);
    player.play();
    std::vector<float> left;
    for (int b = 0; b < 100; ++b) // 1 s
    {
        juce::AudioBuffer<float> buffer (2, block);
        ASSERT_TRUE (player.render (buffer, nullptr));
        for (int i = b == 0 ? 256 : 0; i < block; ++i)
            ASSERT_NEAR (buffer.getSample (1, i), -0.25f, 1e-4f) << "block " << b;
        left.insert (left.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + block);
        pause (1);
    }

    // Against the source sine at host time, in double precision.
    double err = 0.0;
    for (size_t i = 1000; i < left.size() - 1000; ++i)
        err = std::max (err, std::abs ((double) left[i] - 0.5 * std::sin (2.0 * juce::MathConstants<double>::pi *
                                                                          1000.0 * (double) i / rate)));
    EXPECT_LT (err, 1e-3);
}

TEST_F (FilePlayerResampling, ASeekPlaysTheSameSamplesAsPlayingThrough)
{

    juce::Random rng (3);
    const auto f = temp.getFile ("noise.wav");
    ASSERT_TRUE (testhelpers::writeAudioFile (
        f, testhelpers::makeBuffer (2, 44100 * 3, [&] (int, int) { return rng.nextFloat() - 0.5f; }), 44100.0, 32));
    ASSERT_TRUE (player.load (f).wasOk());
    pause (50);
    player.play();

    std::vector<float> through;
    for (int b = 0; b < 250; ++b)
    {
        juce::AudioBuffer<float> buffer (2, block);
        player.render (buffer, nullptr);
        through.insert (through.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + block);
        pause (1);
    }
    ASSERT_EQ (player.getUnderrunCount(), 0);

    player.seek (1.5);
    juce::AudioBuffer<float> buffer (2, block);
    buffer.clear();
    int silent = 0;
    for (; silent < 100 && buffer.getSample (0, block - 1) == 0.0f; ++silent)
    {
        pause (5);
        player.render (buffer, nullptr);
    }
    const auto start = (size_t) (1.5 * rate) + (size_t) silent * block - block;
    for (int i = 0; i < block; ++i)
        if (buffer.getSample (0, i) != 0.0f)
            ASSERT_EQ (buffer.getSample (0, i), through[start + (size_t) i]) << i;
}

TEST_F (FilePlayerResampling, ANewHostRateKeepsThePositionInSeconds)
{
    const auto f = temp.getFile ("coded.wav");
    ASSERT_TRUE (writeFrameCodedFile (f, rate, 96000));
    ASSERT_TRUE (player.load (f).wasOk());

    player.seek (1.25);
    juce::AudioBuffer<float> buffer (2, block);
    player.render (buffer, nullptr);
    player.prepare (96000.0, 256);
    EXPECT_DOUBLE_EQ (player.getPositionSeconds(), 1.25);
    EXPECT_DOUBLE_EQ (player.getLengthSeconds(), 2.0);
}

//==============================================================================
// Everything the audio thread does, in every mode: no allocation, no lock, no file read.
TEST_F (SyncTest, RenderingNeverAllocatesLocksOrReadsInAnyMode)
{
    if (!testhelpers::countingAvailable())
        GTEST_SKIP() << "counting is off in sanitizer builds";

    juce::AudioBuffer<float> buffer (2, 64);
    pause (50);
    std::vector<testhelpers::AllocationCounts> counts;
    const auto step = [&] (auto&& action)
    {
        for (int i = 0; i < 400; ++i) // 0.53 s of 64-frame blocks
        {
            testhelpers::ScopedAllocationCounter counter;
            action (i);
            player.render (buffer, &head);
            counts.push_back (counter.get());
            if (i % 40 == 0)
                pause (1); // lets the read-ahead decode, as real time would
        }
    };

    // DAW sync: rolling, a jump every 0.5 s, a host stop and start, a locate while stopped.
    juce::int64 host = 1000;
    step (
        [&] (int i)
        {
            head.setSamples (true, host += 64, rate);
            if (i == 200)
                host = 400000;
        });
    step ([&] (int i) { head.setSamples (i < 100 || i > 300, host += (i < 100 || i > 300) ? 64 : 0, rate); });
    step ([&] (int i) { head.setSamples (i > 200, i == 100 ? (host = 5000) : host += (i > 200 ? 64 : 0), rate); });

    // The window's transport: play, seeks, pause, play to the end.
    player.setDawSync (false);
    player.play();
    step (
        [&] (int i)
        {
            if (i % 100 == 0)
                player.seek (i * 0.02);
        });
    player.pause();
    step ([] (int) {});
    // On into a queued file (the loop queues the file itself), then to the end.
    ASSERT_TRUE (player.queueNext (coded).wasOk());
    pause (50);
    player.seek (9.9);
    player.play();
    step ([] (int) {});
    EXPECT_GT (player.getPositionSeconds(), 0.0);
    EXPECT_LT (player.getPositionSeconds(), 1.0) << "went on into the queued file";
    player.seek (9.9);
    step ([] (int) {});

    // An offline render under DAW sync, which waits for the read-ahead after each jump.
    player.setDawSync (true);
    for (int i = 0; i < 200; ++i)
    {
        head.setSamples (true, i % 50 == 0 ? (host = 1000 * i) : host += 64, rate);
        testhelpers::ScopedAllocationCounter counter;
        player.render (buffer, &head, true);
        counts.push_back (counter.get());
    }

    testhelpers::AllocationCounts total;
    for (const auto& c : counts)
        total += c;
    EXPECT_EQ (total.allocations, 0);
    EXPECT_EQ (total.locks, 0);
    EXPECT_EQ (total.fileReads, 0);
    EXPECT_GT (head.queries.load(), 0);
}

// LV2 hosts send the transport only when it changes; blocks in between have no position.
TEST_F (SyncTest, BlocksWithoutAReportRunOnFromTheLastOne)
{
    pause (50);
    ASSERT_TRUE (playsFrames (hostBlock (true, 1000), 1000));

    head.hasPosition = false;
    for (int b = 1; b < 20; ++b)
        ASSERT_TRUE (playsFrames (render (block, &head), 1000 + b * block)) << b;
    EXPECT_TRUE (player.isPlaying());

    // Stopped, with no reports after: silence.
    hostBlock (false, 1000 + 20 * block);
    head.hasPosition = false;
    EXPECT_EQ (render (block, &head).getMagnitude (0, block), 0.0f);
    EXPECT_FALSE (player.isPlaying());
}

// The read-ahead sleeps until it has work: idle players on a big project cost nothing.
TEST_F (PlayerTest, TheReadAheadSleepsUntilItHasWork)
{
    const auto wakeUpsOver = [] (int ms)
    {
        const auto before = testhelpers::threadWakeUps ("File read-ahead");
        pause (ms);
        return testhelpers::threadWakeUps ("File read-ahead") - before;
    };

    // A file loaded and paused, its start decoded.
    pause (100);
    EXPECT_LE (wakeUpsOver (300), 2) << "paused with the ring full";

    // Playing: it wakes as the audio thread makes room, and keeps up.
    player.play();
    auto next = std::chrono::steady_clock::now();
    const auto before = testhelpers::threadWakeUps ("File read-ahead");
    for (int b = 0; b < 30; ++b)
    {
        std::this_thread::sleep_until (next += std::chrono::milliseconds (10));
        render();
    }
    EXPECT_GT (testhelpers::threadWakeUps ("File read-ahead") - before, 0);
    EXPECT_EQ (player.getUnderrunCount(), 0);

    // No file at all.
    player.clear();
    pause (20);
    EXPECT_LE (wakeUpsOver (300), 1) << "no file loaded";
}

// An export or a freewheeling bounce renders as fast as it can: every render from any
// position is the file from its first sample, with no silence while it is decoded.
TEST_F (SyncTest, OfflineRendersPlayTheFileFromTheirFirstSample)
{
    juce::Random rng (11);
    for (int position = 0; position < 10; ++position)
    {
        // A locate while stopped, then the render starts at once and runs flat out.
        juce::int64 host = rng.nextInt ((int) fileFrames - 100 * block);
        head.setSamples (false, host, rate);
        auto buffer = testhelpers::makeBuffer (2, block, [] (int, int) { return 2.0f; });
        player.render (buffer, &head, true);

        for (int b = 0; b < 100; ++b, host += block)
        {
            head.setSamples (true, host, rate);
            buffer = testhelpers::makeBuffer (2, block, [] (int, int) { return 2.0f; });
            ASSERT_TRUE (player.render (buffer, &head, true));
            ASSERT_TRUE (playsFrames (buffer, host)) << "render " << position << ", block " << b;
        }
    }
}
