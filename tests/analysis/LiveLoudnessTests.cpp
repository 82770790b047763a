// The live meters against EBU's test signals (Tech 3341 for momentary, short-term,
// integrated loudness and true peak; Tech 3342 for loudness range), generated here, fed
// through the audio thread's tap in hosts' block sizes.
#include "analysis/LiveLoudness.h"
#include "analysis/LoudnessTap.h"

#include "helpers/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>

namespace
{
constexpr double pi = 3.14159265358979323846;

/** A stereo 1 kHz sine in stretches of (seconds, dBFS peak), both channels alike. */
std::vector<float> stretches (double rate, std::initializer_list<std::pair<double, double>> parts)
{
    std::vector<float> x;
    for (const auto& [seconds, db] : parts)
    {
        const double amplitude = std::pow (10.0, db / 20.0);
        const auto n = (size_t) std::llround (seconds * rate);
        for (size_t i = 0; i < n; ++i)
            x.push_back ((float) (amplitude * std::sin (2.0 * pi * 1000.0 * (double) x.size() / rate)));
    }
    return x;
}

/** Feeds both channels through a tap in blocks of the given sizes (repeated), reading
    the records as a message thread would, and returns the figures. */
LiveLoudness::Figures measure (double rate, const std::vector<float>& left, const std::vector<float>& right,
                               const std::vector<int>& blockSizes, LiveLoudness* keep = nullptr)
{
    LoudnessTap tap;
    tap.prepare (rate);
    LiveLoudness local;
    auto& meter = keep != nullptr ? *keep : local;
    std::vector<LoudnessTap::Record> records (64);
    size_t at = 0, block = 0;
    while (at < left.size())
    {
        const auto n = std::min ((size_t) blockSizes[block++ % blockSizes.size()], left.size() - at);
        tap.process (left.data() + at, right.data() + at, (int) n, true);
        at += n;
        for (int got; (got = tap.read (records.data(), (int) records.size())) > 0;)
            for (int k = 0; k < got; ++k)
                meter.add (records[(size_t) k]);
    }
    EXPECT_EQ (tap.getDroppedRecords(), 0);
    return meter.figures();
}

const std::vector<std::vector<int>> hostBlocks = {{32}, {64}, {512}, {4096}, {1, 333, 4096, 64, 7, 1024}};
} // namespace

TEST (LiveLoudness, Tech3341MomentaryShortTermAndIntegrated)
{
    struct Case
    {
        const char* name;
        std::initializer_list<std::pair<double, double>> parts;
        double integrated;
        bool steady;    // momentary and short-term read the same at the end
        bool everyRate; // also at 44.1 and 96 kHz (the gating cases run at 48 kHz)
    };
    const Case cases[] = {
        {"case 1: -23 dBFS", {{20.0, -23.0}}, -23.0, true, true},
        {"case 2: -33 dBFS", {{20.0, -33.0}}, -33.0, true, true},
        {"case 3: -36, -23, -36", {{10.0, -36.0}, {60.0, -23.0}, {10.0, -36.0}}, -23.0, false, false},
        {"case 4: -72, -36, -23, -36, -72",
         {{10.0, -72.0}, {10.0, -36.0}, {60.0, -23.0}, {10.0, -36.0}, {10.0, -72.0}},
         -23.0,
         false,
         false},
    };
    for (const double rate : {44100.0, 48000.0, 96000.0})
        for (const auto& c : cases)
        {
            if (!c.everyRate && rate != 48000.0)
                continue;
            const auto x = stretches (rate, c.parts);
            // Every host block size for the first case; the rest in blocks of 512.
            for (const auto& blocks :
                 (c.integrated == -23.0 && c.steady) ? hostBlocks : std::vector<std::vector<int>>{{512}})
            {
                const auto f = measure (rate, x, x, blocks);
                EXPECT_NEAR (f.integrated, c.integrated, 0.1) << c.name << " at " << rate << ", blocks " << blocks[0];
                if (c.steady)
                {
                    EXPECT_NEAR (f.momentary, c.integrated, 0.1) << c.name << " at " << rate;
                    EXPECT_NEAR (f.shortTerm, c.integrated, 0.1) << c.name << " at " << rate;
                    EXPECT_NEAR (f.maxMomentary, c.integrated, 0.1) << c.name << " at " << rate;
                }
            }
        }
}

// The figures are exact, not binned: the reference tone reads -23.0 to the hundredth.
TEST (LiveLoudness, TheReferenceToneReadsMinus23Point0)
{
    for (const double rate : {44100.0, 48000.0, 96000.0})
    {
        const auto x = stretches (rate, {{20.0, -23.0}});
        const auto f = measure (rate, x, x, {512});
        EXPECT_NEAR (f.integrated, -23.0, 0.02) << rate;
        EXPECT_EQ (juce::String (f.integrated, 1), "-23.0") << rate;
    }
}

// Tech 3341's true-peak signals: sines whose peaks fall between the samples.
TEST (LiveLoudness, Tech3341TruePeak)
{
    struct Case
    {
        const char* name;
        double cyclesPerSample, phaseDegrees, peakDb;
    };
    const Case cases[] = {
        {"fs/4, 0 degrees, -6 dB", 0.25, 0.0, -6.0},
        {"fs/4, 45 degrees, -6 dB", 0.25, 45.0, -6.0},
        {"fs/6, 60 degrees, -6 dB", 1.0 / 6.0, 60.0, -6.0},
        {"fs/8, 67.5 degrees, -6 dB", 0.125, 67.5, -6.0},
        {"fs/4, 45 degrees, 0 dB (+3 dBTP over full-scale samples)", 0.25, 45.0, 0.0},
    };
    for (const double rate : {44100.0, 48000.0, 96000.0})
        for (const auto& c : cases)
        {
            // Faded in over 10 ms: a sine that starts with a step overshoots at the step,
            // as any band-limited reconstruction of it does.
            std::vector<float> x ((size_t) rate);
            const double amplitude = std::pow (10.0, c.peakDb / 20.0);
            const double fade = 0.01 * rate;
            for (size_t i = 0; i < x.size(); ++i)
                x[i] = (float) (amplitude * std::min (1.0, (double) i / fade) *
                                std::sin (2.0 * pi * c.cyclesPerSample * (double) i + c.phaseDegrees * pi / 180.0));
            const auto f = measure (rate, x, x, {512});
            // Tech 3341: +0.2 / -0.4 dB.
            EXPECT_LE (f.truePeakMax, c.peakDb + 0.2) << c.name << " at " << rate;
            EXPECT_GE (f.truePeakMax, c.peakDb - 0.4) << c.name << " at " << rate;
        }
}

TEST (LiveLoudness, Tech3342LoudnessRange)
{
    struct Case
    {
        const char* name;
        std::initializer_list<std::pair<double, double>> parts;
        double range;
    };
    const Case cases[] = {
        {"case 1: -20, -30", {{20.0, -20.0}, {20.0, -30.0}}, 10.0},
        {"case 2: -20, -15", {{20.0, -20.0}, {20.0, -15.0}}, 5.0},
        {"case 3: -40, -20", {{20.0, -40.0}, {20.0, -20.0}}, 20.0},
        {"case 4: -50, -35, -20, -35, -50",
         {{20.0, -50.0}, {20.0, -35.0}, {20.0, -20.0}, {20.0, -35.0}, {20.0, -50.0}},
         15.0},
    };
    for (const auto& c : cases)
    {
        const auto x = stretches (48000.0, c.parts);
        const auto f = measure (48000.0, x, x, {1024});
        EXPECT_NEAR (f.range, c.range, 1.0) << c.name;
    }
}

TEST (LiveLoudness, CorrelationAndBalance)
{
    const double rate = 48000.0;
    std::mt19937 rng (2);
    std::normal_distribution<float> noise (0.0f, 0.2f);
    std::vector<float> a (96000), b (96000), inverted (96000), half (96000);
    for (size_t i = 0; i < a.size(); ++i)
    {
        a[i] = noise (rng);
        b[i] = noise (rng);
        inverted[i] = -a[i];
        half[i] = 0.5f * a[i];
    }
    EXPECT_NEAR (measure (rate, a, a, {512}).correlation, 1.0, 0.01);
    EXPECT_NEAR (measure (rate, a, inverted, {512}).correlation, -1.0, 0.01);
    EXPECT_NEAR (measure (rate, a, b, {512}).correlation, 0.0, 0.05);
    EXPECT_NEAR (measure (rate, a, half, {512}).balanceDb, 20.0 * std::log10 (2.0), 0.01);
    EXPECT_NEAR (measure (rate, a, a, {512}).balanceDb, 0.0, 0.01);
}

// Integration follows the records' flag (the host's transport) and starts again at a
// reset; the windows go on regardless.
TEST (LiveLoudness, CountsOnlyWhatItIsToldToAndResets)
{
    LoudnessTap tap;
    tap.prepare (48000.0);
    LiveLoudness meter;
    const auto loud = stretches (48000.0, {{5.0, -20.0}});
    const auto quiet = stretches (48000.0, {{5.0, -30.0}});
    std::vector<LoudnessTap::Record> records (200);
    const auto feed = [&] (const std::vector<float>& x, bool counting)
    {
        tap.process (x.data(), x.data(), (int) x.size(), counting);
        const int got = tap.read (records.data(), (int) records.size());
        for (int k = 0; k < got; ++k)
            meter.add (records[(size_t) k]);
    };
    feed (loud, true);
    feed (quiet, false); // paused: not counted
    auto f = meter.figures();
    EXPECT_NEAR (f.integrated, -20.0, 0.1);
    EXPECT_NEAR (f.momentary, -30.0, 0.1) << "the windows go on";
    EXPECT_NEAR (f.secondsCounted, 5.0, 0.11);

    meter.reset();
    EXPECT_EQ (meter.figures().integrated, -std::numeric_limits<double>::infinity());
    feed (quiet, true);
    EXPECT_NEAR (meter.figures().integrated, -30.0, 0.1);
    EXPECT_EQ (meter.history (true).size(), 150u);
}

// The tap's work on the audio thread allocates nothing and takes no lock.
TEST (LiveLoudness, TheTapAllocatesNothing)
{
    if (!testhelpers::countingAvailable())
        GTEST_SKIP() << "allocation counting needs the plain build";
    LoudnessTap tap;
    tap.prepare (48000.0);
    const auto x = stretches (48000.0, {{2.0, -20.0}});
    testhelpers::ScopedAllocationCounter counter;
    for (size_t at = 0; at + 512 <= x.size(); at += 512)
        tap.process (x.data() + at, x.data() + at, 512, true);
    EXPECT_EQ (counter.get().allocations, 0);
    EXPECT_EQ (counter.get().locks, 0);
}

// Against the BS.1770 coefficients published for 48 kHz.
TEST (LiveLoudness, KWeightingAt48kHzIsTheStandardsOwn)
{
    const auto shelf = LoudnessTap::shelfCoefficients (48000.0);
    const auto highPass = LoudnessTap::highPassCoefficients (48000.0);
    const double expectedShelf[] = {1.53512485958697, -2.69169618940638, 1.19839281085285, -1.69065929318241,
                                    0.73248077421585};
    const double expectedHighPass[] = {1.0, -2.0, 1.0, -1.99004745483398, 0.99007225036621};
    for (size_t k = 0; k < 5; ++k)
    {
        EXPECT_NEAR (shelf[k], expectedShelf[k], 1e-9) << k;
        EXPECT_NEAR (highPass[k], expectedHighPass[k], 1e-9) << k;
    }
}
