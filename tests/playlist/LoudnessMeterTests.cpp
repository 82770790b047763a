// Whole-file loudness against the EBU's own test cases (Tech 3341 for integrated
// loudness, gating and true peak; Tech 3342 for loudness range), generated here.
#include "formats/AudioFileValidation.h"
#include "fuzz/HostileFiles.h"
#include "playlist/LoudnessMeter.h"
#include "playlist/Playlist.h"
#include "playlist/PlaylistImporter.h"
#include "playlist/PlaylistMetadataAnalyzer.h"
#include "window/PlaylistPanel.h"

#include "helpers/AllocationCounter.h"
#include "helpers/TestAudioFiles.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <filesystem>
#include <iostream>
#include <thread>

namespace
{
constexpr double rate = 48000.0;

/** A stereo 1 kHz sine in stretches of (seconds, dBFS), both channels alike. */
juce::AudioBuffer<float> stretches (std::initializer_list<std::pair<double, double>> parts, double frequency = 1000.0)
{
    int total = 0;
    for (const auto& [seconds, db] : parts)
        total += (int) (seconds * rate);
    juce::AudioBuffer<float> b (2, total);
    int at = 0;
    for (const auto& [seconds, db] : parts)
    {
        const double amplitude = std::pow (10.0, db / 20.0);
        for (int i = 0; i < (int) (seconds * rate); ++i, ++at)
            for (int ch = 0; ch < 2; ++ch)
                b.setSample (ch, at, (float) (amplitude * std::sin (2.0 * M_PI * frequency * at / rate)));
    }
    return b;
}

std::optional<LoudnessMeasurement> measure (const juce::AudioBuffer<float>& b, const juce::String& name)
{
    static testhelpers::TempFolder temp;
    const auto f = temp.getFile (name + ".wav");
    EXPECT_TRUE (testhelpers::writeAudioFile (f, b, rate, 32));
    juce::AudioFormatManager formats;
    AudioFileValidation::registerFormats (formats);
    return LoudnessMeter::measure (formats, f);
}
} // namespace

TEST (LoudnessMeter, Tech3341IntegratedLoudnessAndGating)
{
    struct Case
    {
        const char* name;
        juce::AudioBuffer<float> signal;
        double lufs;
    };
    const Case cases[] = {
        {"case 1: -23 dBFS", stretches ({{20.0, -23.0}}), -23.0},
        {"case 2: -33 dBFS", stretches ({{20.0, -33.0}}), -33.0},
        {"case 3: -36, -23, -36 (relative gate)", stretches ({{10.0, -36.0}, {60.0, -23.0}, {10.0, -36.0}}), -23.0},
        {"case 4: -72, -36, -23, -36, -72 (both gates)",
         stretches ({{10.0, -72.0}, {10.0, -36.0}, {60.0, -23.0}, {10.0, -36.0}, {10.0, -72.0}}), -23.0},
    };

    for (const auto& c : cases)
    {
        const auto m = measure (c.signal, juce::String (c.name).retainCharacters ("0123456789case"));
        ASSERT_TRUE (m.has_value()) << c.name;
        EXPECT_NEAR (m->integratedLufs, c.lufs, 0.1) << c.name;
    }
}

// The figures are exact, not binned: EBU's -23 LUFS reference tone reads -23.0 at every
// rate, in the figure and in the playlist row's text.
TEST (LoudnessMeter, TheReferenceToneReadsMinus23Point0AtEveryRate)
{
    for (const double r : {44100.0, 48000.0, 96000.0})
    {
        static testhelpers::TempFolder temp;
        const auto f = temp.getFile ("reference " + juce::String (r) + ".wav");
        const double amplitude = std::pow (10.0, -23.0 / 20.0);
        const auto b = testhelpers::makeBuffer (
            2, (int) (20.0 * r),
            [&] (int, int i) { return (float) (amplitude * std::sin (2.0 * M_PI * 1000.0 * i / r)); });
        ASSERT_TRUE (testhelpers::writeAudioFile (f, b, r, 32));
        juce::AudioFormatManager formats;
        AudioFileValidation::registerFormats (formats);
        const auto m = LoudnessMeter::measure (formats, f);
        ASSERT_TRUE (m.has_value()) << r;
        EXPECT_NEAR (m->integratedLufs, -23.0, 0.02) << r;
        EXPECT_EQ (juce::String (m->integratedLufs, 1), "-23.0") << r;
    }
}

TEST (LoudnessMeter, Tech3342LoudnessRange)
{
    const auto ten = measure (stretches ({{20.0, -20.0}, {20.0, -30.0}}), "lra10");
    ASSERT_TRUE (ten.has_value());
    EXPECT_NEAR (ten->rangeLu, 10.0, 1.0);

    const auto five = measure (stretches ({{20.0, -20.0}, {20.0, -15.0}}), "lra5");
    ASSERT_TRUE (five.has_value());
    EXPECT_NEAR (five->rangeLu, 5.0, 1.0);
}

TEST (LoudnessMeter, TruePeakSeesBetweenTheSamples)
{
    // A full-scale sine at a quarter of the rate, sampled 45 degrees off its peaks: every
    // sample is at -3 dB, the waveform itself reaches 0 dBTP.
    juce::AudioBuffer<float> b (2, (int) rate * 2);
    for (int i = 0; i < b.getNumSamples(); ++i)
        for (int ch = 0; ch < 2; ++ch)
            b.setSample (ch, i, (float) std::sin (M_PI / 2.0 * i + M_PI / 4.0));
    ASSERT_NEAR (b.getMagnitude (0, b.getNumSamples()), std::sqrt (0.5), 1e-6);

    const auto m = measure (b, "truepeak");
    ASSERT_TRUE (m.has_value());
    EXPECT_GT (m->truePeakDbtp, -0.4); // Tech 3341's tolerance: +0.2 / -0.4 dB
    EXPECT_LT (m->truePeakDbtp, 0.2);
}

TEST (LoudnessMeter, SilenceAndUnreadableFiles)
{
    juce::AudioBuffer<float> silence (2, (int) rate);
    silence.clear();
    const auto m = measure (silence, "silence");
    ASSERT_TRUE (m.has_value());
    EXPECT_TRUE (std::isinf (m->integratedLufs) && m->integratedLufs < 0.0);
    EXPECT_TRUE (std::isinf (m->truePeakDbtp) && m->truePeakDbtp < 0.0);

    testhelpers::TempFolder temp;
    const auto junk = temp.getFile ("junk.wav");
    ASSERT_TRUE (junk.replaceWithText ("RIFF"));
    juce::AudioFormatManager formats;
    AudioFileValidation::registerFormats (formats);
    EXPECT_FALSE (LoudnessMeter::measure (formats, junk).has_value());
    int calls = 0;
    EXPECT_FALSE (
        LoudnessMeter::measure (formats, temp.getFile ("missing.wav"), [&] { return ++calls > 0; }).has_value());
}

namespace
{
// An hour of stereo tone at 8 kHz, made as it is read, so that no test writes an hour of
// audio: 1 kHz at 10^(-23/20) in both channels.
std::atomic<juce::int64> hourFramesRead{0}, hourLargestRead{0};

class HourOfToneReader : public juce::AudioFormatReader
{
public:
    explicit HourOfToneReader (juce::InputStream* in) : juce::AudioFormatReader (in, "Hour of tone")
    {
        sampleRate = 8000.0;
        bitsPerSample = 32;
        usesFloatingPointData = true;
        numChannels = 2;
        lengthInSamples = 3600 * 8000;
    }

    bool readSamples (int* const* dest, int numDest, int offset, juce::int64 start, int n) override
    {
        hourFramesRead += n;
        hourLargestRead = std::max<juce::int64> (hourLargestRead, n);
        const double amplitude = std::pow (10.0, -23.0 / 20.0);
        for (int ch = 0; ch < numDest; ++ch)
            if (auto* d = reinterpret_cast<float*> (dest[ch]))
                for (int i = 0; i < n; ++i)
                    d[offset + i] = (float) (amplitude * std::sin (juce::MathConstants<double>::twoPi * 1000.0 *
                                                                   (double) ((start + i) % 8) / 8000.0));
        return true;
    }
};

class HourOfToneFormat : public juce::AudioFormat
{
public:
    HourOfToneFormat() : juce::AudioFormat ("Hour of tone", ".hour") {}
    juce::Array<int> getPossibleSampleRates() override { return {8000}; }
    juce::Array<int> getPossibleBitDepths() override { return {32}; }
    bool canDoStereo() override { return true; }
    bool canDoMono() override { return true; }
    juce::AudioFormatReader* createReaderFor (juce::InputStream* in, bool) override
    {
        return new HourOfToneReader (in);
    }
    juce::AudioFormatWriter* createWriterFor (juce::OutputStream*, double, unsigned int, int,
                                              const juce::StringPairArray&, int) override
    {
        return nullptr;
    }
};

/** The process's resident memory in kB. */
long residentKb()
{
    const auto status = juce::File ("/proc/self/status").loadFileAsString();
    return status.fromFirstOccurrenceOf ("VmRSS:", false, false).trim().getLargeIntValue();
}
} // namespace

// An hour-long file: measured through in bounded chunks, without memory growing with its
// length, and given up within one chunk when asked (as the analyser asks when the
// plug-in closes).
TEST (LoudnessMeter, AnHourLongFileInBoundedMemoryAndCancelledWithinAChunk)
{
    testhelpers::TempFolder temp;
    const auto file = temp.getFile ("an hour.hour");
    ASSERT_TRUE (file.replaceWithText ("generated"));
    juce::AudioFormatManager formats;
    formats.registerFormat (new HourOfToneFormat(), false);
    const juce::int64 hour = 3600 * 8000;

    // Cancelled after ten minutes' worth: nothing, and no more than one further chunk read.
    hourFramesRead = 0;
    const juce::int64 tenMinutes = 600 * 8000;
    EXPECT_FALSE (LoudnessMeter::measure (formats, file, [&] { return hourFramesRead >= tenMinutes; }).has_value());
    EXPECT_GE (hourFramesRead.load(), tenMinutes);
    EXPECT_LE (hourFramesRead.load(), tenMinutes + hourLargestRead.load());

    // The whole hour, its resident memory sampled all along. Sanitizer builds keep freed
    // memory in quarantine, so only the plain build measures it.
    if (!testhelpers::countingAvailable())
        GTEST_SKIP() << "resident memory is measured in the plain build";

    hourFramesRead = 0;
    hourLargestRead = 0;
    const long before = residentKb();
    std::atomic<long> peak{before};
    std::optional<LoudnessMeasurement> result;
    std::thread meter ([&] { result = LoudnessMeter::measure (formats, file); });
    std::atomic<bool> done{false};
    std::thread watcher (
        [&]
        {
            while (!done)
            {
                peak = std::max (peak.load(), residentKb());
                std::this_thread::sleep_for (std::chrono::milliseconds (5));
            }
        });
    meter.join();
    done = true;
    watcher.join();

    std::cout << "an hour measured: resident memory grew by " << (peak - before) << " kB at most" << std::endl;
    ASSERT_TRUE (result.has_value());
    EXPECT_EQ (hourFramesRead.load(), hour);
    EXPECT_LE (hourLargestRead.load(), 65536) << "read in bounded chunks";
    // The hour as floats would be 230 MB; the meter keeps a chunk and every block's energy.
    EXPECT_LT (peak - before, 16 * 1024) << "resident memory grew by " << (peak - before) << " kB";
    EXPECT_NEAR (result->integratedLufs, -23.0, 0.5);
}

// The analyser measures every file's first seconds, then each file's whole-file loudness.
TEST (LoudnessMeter, TheAnalyserAddsLoudnessToEveryReadableRow)
{
    testhelpers::TempFolder temp;
    const auto a = temp.getFile ("a.wav"), bad = temp.getFile ("bad.wav");
    ASSERT_TRUE (testhelpers::writeAudioFile (a, stretches ({{3.0, -23.0}}), rate, 32));
    ASSERT_TRUE (bad.replaceWithText ("RIFF, nothing more"));

    Playlist playlist;
    PlaylistMetadataAnalyzer analyser (playlist);
    playlist.add ({a, bad});
    ASSERT_TRUE (testhelpers::pumpMessagesUntil ([&] { return playlist.getItem (0)->loudnessDone; }, 20000));
    testhelpers::pumpMessages (100);

    const auto first = playlist.getItem (0);
    ASSERT_TRUE (first->loudness.has_value());
    EXPECT_NEAR (first->loudness->integratedLufs, -23.0, 0.1);
    EXPECT_FALSE (playlist.getItem (1)->loudness.has_value()) << "unreadable: no loudness";
    EXPECT_FALSE (playlist.nextForLoudness().has_value());
}

// Loudness is only what it can be: below 8 kHz the K-weighting is not defined, a float
// file whose peaks overflow the oversampling has no true peak, and a pass that outlasts
// its budget says so. None of them may pass for silence.
TEST (LoudnessMeter, UnknownFiguresAreSaidToBeUnknown)
{
    testhelpers::TempFolder temp;
    juce::AudioFormatManager formats;
    AudioFileValidation::registerFormats (formats);

    struct Case
    {
        const char* name;
        double fileRate;
        float amplitude;
        const char* reason; // empty: every figure known
    };
    const Case cases[] = {
        {"2 kHz", 2000.0, 0.5f, "not defined below 8 kHz"},
        {"7.999 kHz", 7999.0, 0.5f, "not defined below 8 kHz"},
        {"8 kHz", 8000.0, 0.5f, ""},
        {"192 kHz", 192000.0, 0.5f, ""},
        {"384 kHz", 384000.0, 0.5f, "not measured above 192 kHz"},
        {"floats at the largest float", 48000.0, std::numeric_limits<float>::max(), "overflows"},
    };

    for (const auto& c : cases)
    {
        const auto b = testhelpers::makeBuffer (
            2, (int) (c.fileRate * 2),
            [&] (int, int i) { return testhelpers::sine (997.0 * c.fileRate / 48000.0, c.fileRate, i, c.amplitude); });
        const auto f = temp.getFile (juce::String (c.name) + ".wav");
        ASSERT_TRUE (testhelpers::writeAudioFile (f, b, c.fileRate, 32));

        const auto m = LoudnessMeter::measure (formats, f);
        ASSERT_TRUE (m.has_value()) << c.name;
        EXPECT_TRUE (m->unknownBecause.contains (c.reason)) << c.name << ": " << m->unknownBecause;
        if (juce::String (c.reason).isEmpty())
        {
            EXPECT_TRUE (m->unknownBecause.isEmpty()) << c.name;
            EXPECT_NEAR (m->truePeakDbtp, 20.0 * std::log10 (0.5), 0.5) << c.name;
            EXPECT_TRUE (std::isfinite (m->integratedLufs)) << c.name;
        }
        else
        {
            EXPECT_TRUE (std::isnan (m->truePeakDbtp)) << c.name << ": " << m->truePeakDbtp;
        }

        // The row never shows an unknown figure as the silence mark.
        Playlist::Item item;
        item.measurement.readable = true;
        item.measurement.sampleRate = c.fileRate;
        item.measurement.numChannels = 2;
        item.loudness = m;
        const auto row = PlaylistPanel::describe (item);
        EXPECT_FALSE (row.contains (juce::String::fromUTF8 ("\xe2\x80\x93 dBTP"))) << row;
        if (juce::String (c.reason).isNotEmpty())
            EXPECT_TRUE (row.contains (c.reason)) << row;
    }

    // Past its budget the pass stops within a chunk and says why.
    const auto file = temp.getFile ("an hour.hour");
    ASSERT_TRUE (file.replaceWithText ("generated"));
    juce::AudioFormatManager hour;
    hour.registerFormat (new HourOfToneFormat(), false);
    hourFramesRead = 0;
    const auto timedOut = LoudnessMeter::measure (hour, file, {}, 0.05);
    ASSERT_TRUE (timedOut.has_value());
    EXPECT_TRUE (timedOut->unknownBecause.contains ("longer than")) << timedOut->unknownBecause;
    EXPECT_TRUE (std::isnan (timedOut->integratedLufs) && std::isnan (timedOut->truePeakDbtp));
    EXPECT_LT (hourFramesRead.load(), 3600 * 8000);
}

// A long file's loudness gives way to new files: their first figures come at once, not
// after the long pass.
TEST (LoudnessMeter, ALongFileDoesNotHoldUpNewFiles)
{
    testhelpers::TempFolder temp;
    // Half an hour of 48 kHz stereo silence: a header and a sparse file of zeros.
    const auto longFile = temp.getFile ("long.wav");
    const juce::int64 dataBytes = 1800LL * 48000 * 4;
    {
        const auto header =
            fuzz::pcmWavHeader (2, 48000, 16, (juce::uint32) (36 + dataBytes), (juce::uint32) dataBytes);
        ASSERT_TRUE (longFile.replaceWithData (header.getData(), header.getSize()));
        std::filesystem::resize_file (longFile.getFullPathName().toStdString(), (std::uintmax_t) (44 + dataBytes));
    }
    const auto shortFile = temp.getFile ("short.wav");
    ASSERT_TRUE (testhelpers::writeAudioFile (shortFile, stretches ({{1.0, -23.0}}), rate, 16));

    Playlist playlist;
    PlaylistMetadataAnalyzer analyser (playlist);
    playlist.add ({longFile});
    ASSERT_TRUE (testhelpers::pumpMessagesUntil ([&] { return playlist.getItem (0)->analysed; }, 20000));
    testhelpers::pumpMessages (200); // the long file's loudness pass is under way

    playlist.add ({shortFile});
    ASSERT_TRUE (testhelpers::pumpMessagesUntil ([&] { return playlist.getItem (1)->analysed; }, 20000));
    EXPECT_FALSE (playlist.getItem (0)->loudnessDone) << "the new file waited for the long one";
}

// Once every file is measured, the analyser and the import thread sleep until files come:
// a project with many idle instances pays nothing for them.
TEST (LoudnessMeter, TheAnalyserAndImporterSleepWhenEverythingIsMeasured)
{
    testhelpers::TempFolder temp;
    const auto a = temp.getFile ("a.wav");
    ASSERT_TRUE (testhelpers::writeAudioFile (a, stretches ({{1.0, -23.0}}), rate, 16));

    Playlist playlist;
    PlaylistMetadataAnalyzer analyser (playlist);
    PlaylistImporter importer (playlist);
    importer.import ({a.getFullPathName()});
    ASSERT_TRUE (testhelpers::pumpMessagesUntil (
        [&] { return playlist.size() == 1 && playlist.getItem (0)->loudnessDone; }, 20000));
    testhelpers::pumpMessages (50);

    const auto before =
        testhelpers::threadWakeUps ("Playlist analyser") + testhelpers::threadWakeUps ("Playlist import");
    std::this_thread::sleep_for (std::chrono::milliseconds (600));
    const auto after =
        testhelpers::threadWakeUps ("Playlist analyser") + testhelpers::threadWakeUps ("Playlist import");
    EXPECT_LE (after - before, 1);

    // And they wake for new files.
    const auto b = temp.getFile ("b.wav");
    ASSERT_TRUE (testhelpers::writeAudioFile (b, stretches ({{1.0, -20.0}}), rate, 16));
    importer.import ({b.getFullPathName()});
    ASSERT_TRUE (testhelpers::pumpMessagesUntil (
        [&] { return playlist.size() == 2 && playlist.getItem (1)->loudnessDone; }, 20000));
}
