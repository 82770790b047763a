// The spectrum engine against references written here in double precision: a
// radix-2 transform, the averaging and smoothing definitions, sines and pink noise.
#include "analysis/SpectrumEngine.h"
#include "views/Readout.h"

#include "helpers/AllocationCounter.h"

#include <gtest/gtest.h>

#include <complex>
#include <iostream>
#include <random>

namespace
{
constexpr double pi = 3.14159265358979323846;
using Settings = SpectrumEngine::Settings;
using Averaging = SpectrumEngine::Averaging;

/** In-place radix-2 transform of a power-of-two length; inverse without the 1/n. */
void transform (std::vector<std::complex<double>>& x, bool inverse)
{
    const size_t n = x.size();
    for (size_t i = 1, j = 0; i < n; ++i)
    {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap (x[i], x[j]);
    }
    for (size_t len = 2; len <= n; len <<= 1)
    {
        const double angle = (inverse ? 2.0 : -2.0) * pi / (double) len;
        const std::complex<double> step (std::cos (angle), std::sin (angle));
        for (size_t i = 0; i < n; i += len)
        {
            std::complex<double> w (1.0, 0.0);
            for (size_t k = 0; k < len / 2; ++k, w *= step)
            {
                const auto a = x[i + k], b = x[i + k + len / 2] * w;
                x[i + k] = a + b;
                x[i + k + len / 2] = a - b;
            }
        }
    }
}

/** Power per bin of the frame ending at `end`: four-term Blackman-Harris over n points,
    scaled so a full-scale sine on a bin reads 1 (0 dB). */
std::vector<double> framePowers (const std::vector<float>& signal, size_t end, size_t n)
{
    std::vector<std::complex<double>> x (n);
    for (size_t i = 0; i < n; ++i)
    {
        const double r = (double) i / (double) (n - 1);
        const double w = 0.35875 - 0.48829 * std::cos (2 * pi * r) + 0.14128 * std::cos (4 * pi * r) -
                         0.01168 * std::cos (6 * pi * r);
        x[i] = signal[end - n + i] * w;
    }
    transform (x, false);
    std::vector<double> p (n / 2 + 1);
    for (size_t b = 0; b <= n / 2; ++b)
    {
        const double a = std::abs (x[b]) * 2.0 / ((double) n * 0.35875) * ((b == 0 || b == n / 2) ? 0.5 : 1.0);
        p[b] = a * a;
    }
    return p;
}

double db (double power)
{
    return 10.0 * std::log10 (std::max (1.0e-18, power));
}

std::vector<float> sine (double hz, double rate, size_t n, double amplitude = 1.0, double phase = 0.3)
{
    std::vector<float> x (n);
    for (size_t i = 0; i < n; ++i)
        x[i] = (float) (amplitude * std::sin (2.0 * pi * hz * (double) i / rate + phase));
    return x;
}

std::vector<float> whiteNoise (size_t n, unsigned seed)
{
    std::mt19937 rng (seed);
    std::normal_distribution<double> d (0.0, 0.2);
    std::vector<float> x (n);
    for (auto& v : x)
        v = (float) d (rng);
    return x;
}

/** Something like music: a few notes with vibrato and swelling levels over noise. */
std::vector<float> musicLike (size_t n, double rate)
{
    auto x = whiteNoise (n, 7);
    for (auto& v : x)
        v *= 0.05f;
    const double notes[] = {110.0, 220.0, 277.2, 329.6, 880.0, 2637.0};
    for (size_t k = 0; k < std::size (notes); ++k)
        for (size_t i = 0; i < n; ++i)
        {
            const double t = (double) i / rate;
            const double level = 0.1 * (1.0 + 0.8 * std::sin (2 * pi * (0.7 + 0.3 * k) * t));
            x[i] += (float) (level * std::sin (2 * pi * notes[k] * t + 2.0 * std::sin (2 * pi * 5.0 * t)));
        }
    return x;
}

/** Pink noise of exactly 1/f power: random phases, one period of n samples. */
std::vector<float> pinkNoise (size_t n, unsigned seed)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<double> phase (0.0, 2 * pi);
    std::vector<std::complex<double>> spectrum (n);
    for (size_t k = 1; k < n / 2; ++k)
    {
        spectrum[k] = std::polar (1.0 / std::sqrt ((double) k), phase (rng));
        spectrum[n - k] = std::conj (spectrum[k]);
    }
    transform (spectrum, true);
    double peak = 0.0;
    for (const auto& v : spectrum)
        peak = std::max (peak, std::abs (v.real()));
    std::vector<float> x (n);
    for (size_t i = 0; i < n; ++i)
        x[i] = (float) (0.5 * spectrum[i].real() / peak);
    return x;
}

void push (SpectrumEngine& engine, const std::vector<float>& x, size_t from, size_t to, size_t chunk)
{
    for (size_t i = from; i < to; i += chunk)
    {
        const auto n = (int) std::min (chunk, to - i);
        engine.push (x.data() + i, x.data() + i, n);
    }
}

/** What the readout says at a frequency: the peak there, interpolated. */
Readout::SpectrumReading readingAt (const SpectrumEngine& engine, double hz)
{
    const Readout::Curve curve{engine.frequencies(), engine.levels (0), engine.levels (1), engine.resolutions(),
                               engine.size()};
    const FrequencyAxis axis{1.0f, (float) (engine.getSampleRate() / 2.0), true};
    constexpr float width = 200000.0f; // a pixel is a small fraction of any bin
    return Readout::readSpectrum (curve, axis, axis.toX ((float) hz, width), width, 40.0f);
}

int pointNear (const SpectrumEngine& engine, double hz)
{
    int best = 0;
    for (int p = 1; p < engine.size(); ++p)
        if (std::abs (engine.frequencies()[p] - hz) < std::abs (engine.frequencies()[best] - hz))
            best = p;
    return best;
}
} // namespace

// Today's analysis stays the default: 1025 bins of a 2048-point frame every 512 pairs.
TEST (SpectrumEngine, DefaultIsThe2048PointFrameAgainstADoubleTransform)
{
    SpectrumEngine engine;
    engine.prepare (48000.0, {});
    const auto x = musicLike (8192, 48000.0);
    push (engine, x, 0, x.size(), 700);

    ASSERT_EQ (engine.size(), 1025);
    const auto reference = framePowers (x, x.size(), 2048);
    for (int b = 0; b < 1025; ++b)
    {
        ASSERT_FLOAT_EQ (engine.frequencies()[b], (float) (b * 48000.0 / 2048.0));
        if (db (reference[(size_t) b]) > -140.0)
            ASSERT_NEAR (engine.levels (0)[b], db (reference[(size_t) b]), 0.01) << b;
    }
}

// A full-scale sine reads 0 dB wherever it falls between bins, at every size.
TEST (SpectrumEngine, AFullScaleSineReadsZeroDbAtEverySize)
{
    for (const int size : {2048, 4096, 8192, 16384, 32768, SpectrumEngine::multiResolution})
        for (const double rate : {44100.0, 48000.0, 96000.0})
        {
            SpectrumEngine engine;
            engine.prepare (rate, {size});
            const size_t n = 70000;
            for (const double hz : {31.0, 97.3, 440.0, 1000.0, 3210.7, 12345.6})
            {
                // Closer to 0 Hz than the window's main lobe, a tone meets its own mirror image.
                if (size != SpectrumEngine::multiResolution && hz < 5.0 * rate / size)
                    continue;
                engine.clear();
                const auto x = sine (hz, rate, n);
                push (engine, x, 0, n, 4096);
                const auto r = readingAt (engine, hz);
                EXPECT_TRUE (r.onPeak) << size << " " << rate << " " << hz;
                EXPECT_NEAR (r.leftDb, 0.0, 0.1) << size << " at " << rate << " Hz, tone " << hz;
                EXPECT_NEAR (r.frequency, hz, 0.1 * r.resolution) << size << " " << rate << " " << hz;
            }
        }
}

// A slow sweep through multi-resolution's crossovers never leaves 0 +- 0.1 dB, and the
// averages, started once the tone fills every frame, settle on the same level.
TEST (SpectrumEngine, MultiResolutionSweepHoldsItsLevelAcrossTheCrossovers)
{
    for (const auto averaging : {Averaging::off, Averaging::exponential, Averaging::infinite})
    {
        SpectrumEngine engine;
        engine.prepare (48000.0, {SpectrumEngine::multiResolution, averaging, 0.2f});
        double worst = 0.0, worstHz = 0.0;
        // 48 steps an octave from 20 Hz to 20 kHz (12 with averaging, which reads the
        // same frames).
        const double step = std::pow (2.0, averaging == Averaging::off ? 1.0 / 48.0 : 1.0 / 12.0);
        for (double hz = 20.0; hz <= 20000.0; hz *= step)
        {
            engine.clear();
            const auto x = sine (hz, 48000.0, 32768 + 4 * 4096);
            push (engine, x, 0, 32768, 4096);
            engine.resetAverage();
            push (engine, x, 32768, x.size(), 4096);
            const auto r = readingAt (engine, hz);
            if (std::abs (r.leftDb) > std::abs (worst))
            {
                worst = r.leftDb;
                worstHz = hz;
            }
        }
        std::cout << "sweep, averaging " << (int) averaging << ": worst " << worst << " dB at " << worstHz << " Hz\n";
        EXPECT_LT (std::abs (worst), 0.1)
            << "worst " << worst << " dB at " << worstHz << " Hz, averaging " << (int) averaging;
    }
}

// Multi-resolution at 48 kHz: a 40 Hz tone is at most 1/6 octave wide at -6 dB, and
// bass notes two semitones apart stay apart by 6 dB or more in every frame.
TEST (SpectrumEngine, MultiResolutionResolvesTheBass)
{
    SpectrumEngine engine;
    engine.prepare (48000.0, {SpectrumEngine::multiResolution});

    auto x = sine (40.0, 48000.0, 40000);
    push (engine, x, 0, x.size(), 4096);
    const float* level = engine.levels (0);
    const int peak = pointNear (engine, 40.0);
    const double top = readingAt (engine, 40.0).leftDb;
    const auto crossing = [&] (int step)
    {
        int p = peak;
        while (level[p + step] > top - 6.0)
            p += step;
        // Linear in dB between the last point above and the first below.
        const double a = level[p] - (top - 6.0), b = level[p + step] - (top - 6.0);
        return engine.frequencies()[p] + (engine.frequencies()[p + step] - engine.frequencies()[p]) * a / (a - b);
    };
    const double octaves = std::log2 (crossing (1) / crossing (-1));
    std::cout << "40 Hz: -6 dB from " << crossing (-1) << " to " << crossing (1) << " Hz, " << octaves << " octave\n";
    EXPECT_LE (octaves, 1.0 / 6.0) << "-6 dB width " << crossing (-1) << " to " << crossing (1) << " Hz";

    std::vector<float> two (48000 + 32768);
    for (size_t i = 0; i < two.size(); ++i)
        two[i] =
            (float) (0.5 * std::sin (2 * pi * 50.0 * i / 48000.0) + 0.5 * std::sin (2 * pi * 56.0 * i / 48000.0 + 1.0));
    engine.clear();
    push (engine, two, 0, 32768, 4096);
    float leastDip = 1000.0f;
    for (size_t at = 32768; at < two.size(); at += 800)
    {
        push (engine, two, at, std::min (two.size(), at + 800), 800);
        const float* l = engine.levels (0);
        const int a = pointNear (engine, 50.0), b = pointNear (engine, 56.0);
        const float dip = *std::min_element (l + a, l + b + 1);
        const float lower =
            std::min (*std::max_element (l + a - 2, l + a + 3), *std::max_element (l + b - 2, l + b + 3));
        ASSERT_GE (lower - dip, 6.0f) << "after " << at << " pairs";
        leastDip = std::min (leastDip, lower - dip);
    }
    std::cout << "50 and 56 Hz: at least " << leastDip << " dB of dip in every frame\n";
}

// Multi-resolution's long bands see the input decimated: a full-scale tone that would
// fold onto the frequencies they show (2900 Hz onto 100 Hz, 11.4 kHz onto 600 Hz)
// must not show there.
TEST (SpectrumEngine, NothingFoldsIntoTheLongBands)
{
    for (const double hz : {2900.0, 2990.0, 11400.0, 23900.0})
    {
        SpectrumEngine engine;
        engine.prepare (48000.0, {SpectrumEngine::multiResolution});
        const auto x = sine (hz, 48000.0, 50000);
        push (engine, x, 0, x.size(), 4096);
        float loudest = -1000.0f, loudestHz = 0.0f;
        for (int p = 0; p < engine.size(); ++p)
            if (engine.frequencies()[p] > 10.0f && engine.frequencies()[p] < 700.0f && engine.levels (0)[p] > loudest)
            {
                loudest = engine.levels (0)[p];
                loudestHz = engine.frequencies()[p];
            }
        std::cout << hz << " Hz: at most " << loudest << " dB below 700 Hz\n";
        EXPECT_LT (loudest, -100.0f) << hz << " Hz shows " << loudest << " dB at " << loudestHz << " Hz";
    }
}

// Above 2 kHz multi-resolution reacts to a tone's start as soon as the 2048-point frame.
TEST (SpectrumEngine, TheTopReactsAsQuicklyAsThe2048PointFrame)
{
    const auto pairsToSettle = [] (int size)
    {
        SpectrumEngine engine;
        engine.prepare (48000.0, {size});
        std::vector<float> x (40000 + 8192, 0.0f);
        const auto tone = sine (5000.0, 48000.0, 8192);
        std::copy (tone.begin(), tone.end(), x.begin() + 40000);
        push (engine, x, 0, 40000, 768);
        for (size_t at = 40000; at < x.size(); at += 256)
        {
            push (engine, x, at, at + 256, 256);
            if (readingAt (engine, 5000.0).leftDb > -1.0)
                return (int) (at + 256 - 40000);
        }
        return -1;
    };
    const int single = pairsToSettle (2048), multi = pairsToSettle (SpectrumEngine::multiResolution);
    std::cout << "a 5 kHz tone's start is read within 1 dB after " << single << " pairs (2048), " << multi
              << " (multi-resolution)\n";
    EXPECT_GT (single, 0);
    EXPECT_EQ (multi, single);
}

// Averages and smoothing follow their definitions, computed here in double precision
// from this file's own transform: exponential (weight 1 - exp(-512 / (tau * rate)) a
// frame, the first frame taken whole), infinite (each frame weighing the same), and
// the smoothed level as the mean power of the bins within the window on the log axis.
TEST (SpectrumEngine, AveragingAndSmoothingMatchTheirDefinitions)
{
    constexpr double rate = 48000.0;
    constexpr size_t n = 2048, hop = 512;
    struct Case
    {
        const char* name;
        Averaging averaging;
        float seconds, octaves;
    };
    const Case cases[] = {
        {"exponential 0.1 s", Averaging::exponential, 0.1f, 0.0f},
        {"exponential 2 s", Averaging::exponential, 2.0f, 0.0f},
        {"infinite", Averaging::infinite, 1.0f, 0.0f},
        {"smoothing 1/24", Averaging::off, 1.0f, 1.0f / 24.0f},
        {"smoothing 1/3", Averaging::off, 1.0f, 1.0f / 3.0f},
        {"smoothing 1 octave", Averaging::off, 1.0f, 1.0f},
        {"infinite, 1/6 octave", Averaging::infinite, 1.0f, 1.0f / 6.0f},
    };

    for (const auto& signal : {whiteNoise (48000, 3), musicLike (48000, rate)})
        for (const auto& c : cases)
        {
            SpectrumEngine engine;
            engine.prepare (rate, {(int) n, c.averaging, c.seconds, c.octaves});
            push (engine, signal, 0, signal.size() - signal.size() % hop, 600);

            std::vector<double> average (n / 2 + 1, 0.0);
            double weight = 0.0;
            for (size_t end = hop; end <= signal.size() - signal.size() % hop; end += hop)
            {
                std::vector<float> padded (n, 0.0f);
                padded.insert (padded.end(), signal.begin(), signal.begin() + (std::ptrdiff_t) end);
                const auto p = framePowers (padded, padded.size(), n);
                const double k = c.averaging == Averaging::infinite ? hop / (weight + hop)
                                 : c.averaging == Averaging::exponential && weight > 0.0
                                     ? 1.0 - std::exp (-(double) hop / (c.seconds * rate))
                                     : 1.0;
                for (size_t b = 0; b < p.size(); ++b)
                    average[b] += k * (p[b] - average[b]);
                weight += hop;
            }

            const double half = std::pow (2.0, 0.5 * c.octaves);
            for (size_t b = 1; b < average.size(); ++b)
            {
                const double f = b * rate / n;
                double sum = 0.0;
                int count = 0;
                for (size_t q = 0; q < average.size(); ++q)
                    if (c.octaves == 0.0f ? q == b : (q * rate / n >= f / half && q * rate / n <= f * half))
                    {
                        sum += average[q];
                        ++count;
                    }
                const double expected = db (sum / count);
                if (expected > -130.0)
                    ASSERT_NEAR (engine.levels (0)[b], expected, 0.1) << c.name << ", bin " << b;
            }
        }
}

// Pink noise, infinite average, 1/3-octave smoothing and +3 dB an octave of tilt: flat.
TEST (SpectrumEngine, PinkNoiseReadsFlatWithThreeDbTilt)
{
    const auto pink = pinkNoise (1 << 17, 11);
    for (const int size : {8192, 32768, SpectrumEngine::multiResolution})
    {
        SpectrumEngine engine;
        engine.prepare (48000.0, {size, Averaging::infinite, 1.0f, 1.0f / 3.0f, 3.0f});
        for (int loop = 0; loop < 4; ++loop)
            push (engine, pink, 0, pink.size(), 800);

        float lowest = 1.0e9f, highest = -1.0e9f;
        for (int p = 0; p < engine.size(); ++p)
            if (engine.frequencies()[p] >= 30.0f && engine.frequencies()[p] <= 16000.0f)
            {
                lowest = std::min (lowest, engine.levels (0)[p]);
                highest = std::max (highest, engine.levels (0)[p]);
            }
        std::cout << "pink, size " << size << ": " << lowest << " to " << highest << " dB from 30 Hz to 16 kHz\n";
        EXPECT_LE (highest - lowest, 1.0f) << size << ": from " << lowest << " to " << highest << " dB";
    }
}

TEST (SpectrumEngine, TiltIsItsSlopeAroundOneKilohertz)
{
    const auto x = musicLike (16384, 48000.0);
    SpectrumEngine flat, tilted;
    flat.prepare (48000.0, {});
    tilted.prepare (48000.0, {2048, Averaging::off, 1.0f, 0.0f, 4.5f});
    push (flat, x, 0, x.size(), 512);
    push (tilted, x, 0, x.size(), 512);
    for (int b = 1; b < flat.size(); ++b)
        ASSERT_NEAR (tilted.levels (1)[b] - flat.levels (1)[b], 4.5 * std::log2 (flat.frequencies()[b] / 1000.0), 1e-3)
            << b;
}

// The infinite average starts again from the reset: a tone that stopped before it is gone.
TEST (SpectrumEngine, ResettingTheAverageForgetsWhatCameBefore)
{
    SpectrumEngine engine;
    engine.prepare (48000.0, {4096, Averaging::infinite});
    const auto loud = sine (1000.0, 48000.0, 48000);
    const auto quiet = sine (1000.0, 48000.0, 48000, 0.01);
    push (engine, loud, 0, loud.size(), 512);
    push (engine, quiet, 0, 8192, 512);
    EXPECT_GT (readingAt (engine, 1000.0).leftDb, -10.0);
    engine.resetAverage();
    push (engine, quiet, 8192, quiet.size(), 512);
    EXPECT_NEAR (readingAt (engine, 1000.0).leftDb, -40.0, 0.1);
}

// The sonogram's row: each point's loudest level over the push's frames, untouched by
// averaging, smoothing and tilt.
TEST (SpectrumEngine, PushMaximumKeepsTheLoudestFrame)
{
    SpectrumEngine engine;
    engine.prepare (48000.0, {2048, Averaging::infinite, 1.0f, 1.0f / 3.0f, 6.0f});
    std::vector<float> x (8192, 0.0f);
    const auto burst = sine (3000.0, 48000.0, 2048);
    std::copy (burst.begin(), burst.end(), x.begin() + 1024);
    push (engine, x, 0, 2048, 2048);
    engine.push (x.data() + 2048, x.data() + 2048, 6144); // the burst's frames and silence after
    const int p = pointNear (engine, 3000.0);
    EXPECT_GT (engine.pushMaximum (0)[p], -3.0f);
    EXPECT_LT (engine.levels (0)[p], engine.pushMaximum (0)[p] - 3.0f);
}

TEST (SpectrumEngine, SettingsAreBroughtIntoRange)
{
    struct Case
    {
        Settings given, expected;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {
        {{3000}, {4096}},
        {{1 << 20}, {32768}},
        {{-5}, {2048}},
        {{1024}, {2048}},
        {{SpectrumEngine::multiResolution}, {SpectrumEngine::multiResolution}},
        {{2048, (Averaging) 7, nan, nan, nan}, {2048, Averaging::off, 1.0f, 0.0f, 0.0f}},
        {{2048, Averaging::exponential, 1000.0f, 9.0f, -3.0f}, {2048, Averaging::exponential, 60.0f, 2.0f, 0.0f}},
        {{2048, Averaging::exponential, 0.0f, 0.5f, 100.0f}, {2048, Averaging::exponential, 0.05f, 0.5f, 6.0f}},
    };
    for (const auto& c : cases)
        EXPECT_EQ (SpectrumEngine::sanitised (c.given), c.expected) << c.given.transformSize;
}

// Once prepared, a push allocates nothing and takes no lock, in the costliest mode.
TEST (SpectrumEngine, PushAllocatesNothing)
{
    if (!testhelpers::countingAvailable())
        GTEST_SKIP() << "allocation counting is off in sanitizer builds";

    SpectrumEngine engine;
    engine.prepare (48000.0, {SpectrumEngine::multiResolution, Averaging::exponential, 1.0f, 1.0f / 3.0f, 3.0f});
    const auto x = musicLike (48000, 48000.0);
    push (engine, x, 0, 8192, 800);
    testhelpers::ScopedAllocationCounter counter;
    push (engine, x, 8192, x.size(), 800);
    EXPECT_EQ (counter.get().allocations, 0);
    EXPECT_EQ (counter.get().locks, 0);
}
