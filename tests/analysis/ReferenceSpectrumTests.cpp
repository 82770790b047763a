// A reference's whole-file average against the mix's long-term average, as the spectrum
// view holds them: a file against itself played through the plug-in, pink noise against
// white, and the background computation and its keeping.
#include "analysis/ReferenceSpectrum.h"
#include "audio/PluginProcessor.h"
#include "formats/AudioFileValidation.h"
#include "views/SpectrumComponent.h"

#include "helpers/TestAudioFiles.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
constexpr double rate = 48000.0;

/** Pink noise by Paul Kellet's filter of white noise (within 0.05 dB of -3 dB/octave). */
struct Pink
{
    juce::Random rng{7};
    double b0 = 0, b1 = 0, b2 = 0, b3 = 0, b4 = 0, b5 = 0, b6 = 0;
    float next()
    {
        const double white = rng.nextDouble() * 2.0 - 1.0;
        b0 = 0.99886 * b0 + white * 0.0555179;
        b1 = 0.99332 * b1 + white * 0.0750759;
        b2 = 0.96900 * b2 + white * 0.1538520;
        b3 = 0.86650 * b3 + white * 0.3104856;
        b4 = 0.55000 * b4 + white * 0.5329522;
        b5 = -0.7616 * b5 - white * 0.0168980;
        const double pink = b0 + b1 + b2 + b3 + b4 + b5 + b6 + white * 0.5362;
        b6 = white * 0.115926;
        return (float) (pink * 0.05);
    }
};

/** Plays the pairs through the processor as the host's signal and hands what the views
    get to the spectrum, as the window's tick does. */
void playThrough (SpectrumComponent& spectrum, const juce::AudioBuffer<float>& audio)
{
    PelkaDravishAudioProcessor p;
    p.prepareToPlay (rate, 512);
    juce::MidiBuffer midi;
    std::vector<float> l (8192), r (8192);
    for (int at = 0; at + 512 <= audio.getNumSamples(); at += 512)
    {
        juce::AudioBuffer<float> block (2, 512);
        for (int ch = 0; ch < 2; ++ch)
            block.copyFrom (ch, 0, audio, ch, at, 512);
        p.processBlock (block, midi);
        const int n = p.getAnalysisQueue().drain (l.data(), r.data(), 8192);
        spectrum.pushSamples (l.data(), r.data(), n);
    }
}

/** Stereo white noise, uniform within +-amplitude / 2. */
juce::File writeNoise (const testhelpers::TempFolder& temp, const char* name, double seconds, float amplitude, int seed,
                       int bits)
{
    const auto file = temp.getFile (name);
    juce::Random rng (seed);
    EXPECT_TRUE (testhelpers::writeAudioFile (
        file,
        testhelpers::makeBuffer (2, (int) (seconds * rate),
                                 [&] (int, int) { return amplitude * (rng.nextFloat() - 0.5f); }),
        rate, bits));
    return file;
}

SpectrumEngine::Settings thirdOctave()
{
    SpectrumEngine::Settings s;
    s.smoothingOctaves = 1.0f / 3.0f;
    return s;
}
} // namespace

// A file compared with itself played live: the difference stays within 0.5 dB from
// 30 Hz to 16 kHz.
TEST (ReferenceSpectrum, AFileAgainstItselfPlayedThroughThePlugInDiffersByNothing)
{
    testhelpers::TempFolder temp;
    const auto file = temp.getFile ("mix.wav");
    Pink pink;
    juce::Random rng (5);
    const auto audio = testhelpers::makeBuffer (
        2, (int) (12 * rate), [&] (int ch, int) { return ch == 0 ? pink.next() : 0.1f * (rng.nextFloat() - 0.5f); });
    ASSERT_TRUE (testhelpers::writeAudioFile (file, audio, rate, 32));
    juce::AudioFormatManager formats;
    AudioFileValidation::registerFormats (formats);

    for (const auto transform : {2048, (int) SpectrumEngine::multiResolution})
    {
        auto settings = thirdOctave();
        settings.transformSize = transform;
        const auto curve = ReferenceSpectrum::compute (formats, file, settings);
        ASSERT_NE (curve, nullptr);
        EXPECT_NEAR (curve->seconds, 12.0, 1e-9);

        SpectrumComponent spectrum;
        spectrum.setSampleRate (rate);
        spectrum.setAnalysisSettings (settings);
        spectrum.setReference (curve, 0.0f);
        playThrough (spectrum, audio);

        const auto& engine = spectrum.getEngine();
        double worst = 0.0;
        int compared = 0;
        for (int p = 0; p < engine.size(); ++p)
            if (const float f = engine.frequencies()[p]; f >= 30.0f && f <= 16000.0f)
            {
                worst = std::max (worst, (double) std::abs (*spectrum.differenceAt (p)));
                ++compared;
            }
        EXPECT_GT (compared, 100);
        EXPECT_LE (worst, 0.5) << "transform " << transform;
        std::cout << "transform " << transform << ": worst difference " << worst << " dB\n";
    }
}

// Pink noise live against a white-noise reference: the difference falls 3 dB an octave.
TEST (ReferenceSpectrum, PinkAgainstWhiteSlopesThreeDecibelsAnOctave)
{
    testhelpers::TempFolder temp;
    const auto file = writeNoise (temp, "white.wav", 10.0, 0.2f, 11, 32);
    juce::AudioFormatManager formats;
    AudioFileValidation::registerFormats (formats);
    const auto curve = ReferenceSpectrum::compute (formats, file, thirdOctave());
    ASSERT_NE (curve, nullptr);

    Pink pinkL, pinkR;
    pinkR.rng = juce::Random (8);
    const auto live = testhelpers::makeBuffer (2, (int) (10 * rate),
                                               [&] (int ch, int) { return ch == 0 ? pinkL.next() : pinkR.next(); });
    SpectrumComponent spectrum;
    spectrum.setSampleRate (rate);
    spectrum.setAnalysisSettings (thirdOctave());
    spectrum.setReference (curve, 0.0f);
    playThrough (spectrum, live);

    // Least squares over 100 Hz to 10 kHz, against octaves.
    const auto& engine = spectrum.getEngine();
    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    int n = 0;
    for (int p = 0; p < engine.size(); ++p)
        if (const float f = engine.frequencies()[p]; f >= 100.0f && f <= 10000.0f)
        {
            const double x = std::log2 (f / 1000.0), y = *spectrum.differenceAt (p);
            sx += x;
            sy += y;
            sxx += x * x;
            sxy += x * y;
            ++n;
        }
    const double slope = (n * sxy - sx * sy) / (n * sxx - sx * sx);
    EXPECT_NEAR (slope, -3.0, 0.3);
    std::cout << "slope " << slope << " dB/octave over " << n << " points\n";
}

// Computed in the background once per file and settings, then kept; the view is told.
TEST (ReferenceSpectrum, ComputedInTheBackgroundAndKeptPerSettings)
{
    testhelpers::TempFolder temp;
    const auto file = writeNoise (temp, "ref.wav", 2.0, 1.0f, 2, 16);
    juce::AudioFormatManager formats;
    AudioFileValidation::registerFormats (formats);
    ReferenceSpectrum spectra (formats);
    int ready = 0;
    spectra.onReady = [&] { ++ready; };

    const SpectrumEngine::Settings plain, smoothed = thirdOctave();
    EXPECT_EQ (spectra.get (file, plain), nullptr) << "not ready at once";
    ASSERT_TRUE (testhelpers::pumpMessagesUntil ([&] { return ready == 1; }, 10000)) << "told when ready";
    const auto first = spectra.get (file, plain);
    auto averaged = plain;
    averaged.averaging = SpectrumEngine::Averaging::exponential;
    EXPECT_EQ (spectra.get (file, averaged), first) << "the averaging does not change a whole file's average";
    EXPECT_EQ (spectra.get (file, smoothed), nullptr) << "other smoothing: computed anew";
    ASSERT_TRUE (testhelpers::pumpMessagesUntil ([&] { return ready == 2; }, 10000));
    ASSERT_NE (spectra.get (file, smoothed), nullptr);
    EXPECT_NE (spectra.get (file, smoothed), first);

    // A file that cannot be read gives no curve and no call.
    const auto bad = temp.getFile ("bad.wav");
    ASSERT_TRUE (bad.replaceWithText ("not audio"));
    EXPECT_EQ (spectra.get (bad, plain), nullptr);
    testhelpers::pumpMessages (200);
    EXPECT_EQ (spectra.get (bad, plain), nullptr);
    EXPECT_EQ (ready, 2);
}
