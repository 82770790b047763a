// Background measurement of imported files: the figures, an independent
// cross-check with SoX, order, pick-up of new items, hostile headers and shutdown.
#include "formats/AudioFileValidation.h"
#include "playlist/PlaylistMetadataAnalyzer.h"

#include "helpers/TestAudioFiles.h"

#include <gtest/gtest.h>

#include <limits>

#include <cmath>
#include <functional>

namespace
{
using testhelpers::makeBuffer;
using testhelpers::sine;

constexpr double pi = juce::MathConstants<double>::pi;

// Builds a fresh format manager with the validation formats on every call and returns
// measureAudioFile's result. The tests below expect a value even for unreadable or missing files;
// only the readable flag tells them apart.
std::optional<AudioFileMeasurement> measure (const juce::File& f)
{
    juce::AudioFormatManager formats;
    AudioFileValidation::registerFormats (formats);
    return measureAudioFile (formats, f);
}

// A WAV header claiming `channels` channels with a little data after it.
void writeCraftedWav (const juce::File& f, int channels, int sampleRate)
{
    // Writes a 44-byte canonical PCM WAV header followed by 4096 bytes of patterned data. The
    // header fields are computed from the arguments without range checks.
    juce::MemoryOutputStream out;
    const int dataBytes = 4096;
    out.write ("RIFF", 4);
    // The RIFF size is 36 plus the data length: 4 bytes of "WAVE", 8 + 16 for the fmt chunk and 8
    // for the data chunk header.
    out.writeInt (36 + dataBytes);
    out.write ("WAVEfmt ", 8);
    out.writeInt (16);
    // Format tag 1 is integer PCM; at 16 bits each frame takes channels * 2 bytes.
    out.writeShort (1);
    out.writeShort ((short) (juce::uint16) channels);
    out.writeInt (sampleRate);
    // Truncation to 32 bits is deliberate. For 65535 channels at 48000 Hz the true byte rate is
    // 6,291,360,000, which is written as 1,996,392,704.
    out.writeInt ((int) (juce::uint32) ((juce::int64) sampleRate * channels * 2)); // wraps, as a crafted header may
    // Block align is truncated to 16 bits the same way: 65535 channels give 131070, stored as
    // 65534.
    out.writeShort ((short) (juce::uint16) (channels * 2));
    out.writeShort (16);
    out.write ("data", 4);
    out.writeInt (dataBytes);
    for (int i = 0; i < dataBytes; ++i)
        out.writeByte ((char) (i * 37));
    f.replaceWithData (out.getData(), out.getDataSize());
}

// One row of the first-five-seconds table: how to write the file, and the duration, RMS in dB and
// crest factor the analyser must report.
struct MeasureCase
{
    const char* name;
    int channels;
    double rate;
    int samples;
    testhelpers::SampleFunction signal;
    double duration, rmsDb, crest;
    bool stereo;
};
} // namespace

TEST (PlaylistMetadataAnalyzer, MeasuresTheFirstFiveSecondsOverAllChannels)
{
    const auto fullSine = [] (int, int i) { return (float) std::sin (2 * pi * 1000.0 * i / 48000.0); };
    // Worked figures for each row. A full-scale sine has RMS 1/√2, which is -3.0103 dB, and crest
    // √2. A 0.5 sine gives -9.0309 dB. A full-scale square gives 0 dB and crest 1. With one silent
    // channel the mean square is (0.5 + 0) / 2 = 0.25, so RMS is 0.5 (-6.0206 dB) and crest is 1 /
    // 0.5 = 2.
    const MeasureCase cases[] = {
        {"2 s stereo at 48 kHz", 2, 48000, 96000, fullSine, 2.0, -3.0103, std::sqrt (2.0), true},
        {"only the first 220500 samples of 10 s at 44.1 kHz", 2, 44100, 441000,
         [] (int, int i) { return i < 220500 ? (float) (0.5 * std::sin (2 * pi * 441.0 * i / 44100.0)) : 1.0f; }, 10.0,
         -9.0309, std::sqrt (2.0), true},
        {"full-scale square", 2, 48000, 48000, [] (int, int i) { return (i / 24) % 2 ? 1.0f : -1.0f; }, 1.0, 0.0, 1.0,
         true},
        {"full-scale sine, mono", 1, 48000, 48000, fullSine, 1.0, -3.0103, std::sqrt (2.0), false},
        {"one silent channel", 2, 48000, 48000, [&] (int c, int i) { return c == 0 ? fullSine (c, i) : 0.0f; }, 1.0,
         -6.0206, 2.0, true},
        // No audio at all has no level: neither a figure nor silence.
        {"zero-length file", 2, 44100, 0, [] (int, int) { return 0.0f; }, 0.0, -std::numeric_limits<double>::infinity(),
         0.0, true},
    };

    testhelpers::TempFolder temp;
    for (const auto& c : cases)
    {
        // Spaces, commas and dots become underscores so each case name can serve as a file name.
        const auto f = temp.getFile (juce::String (c.name).replaceCharacters (" ,.", "___") + ".wav");
        ASSERT_TRUE (testhelpers::writeAudioFile (f, makeBuffer (c.channels, c.samples, c.signal), c.rate, 32))
            << c.name;

        const auto m = measure (f);
        ASSERT_TRUE (m.has_value());
        EXPECT_TRUE (m->readable) << c.name;
        EXPECT_DOUBLE_EQ (m->durationSeconds, c.duration) << c.name;
        EXPECT_EQ (m->sampleRate, c.rate) << c.name;
        EXPECT_EQ (m->numChannels, c.channels) << c.name;
        EXPECT_EQ (m->noAudio, c.samples == 0) << c.name;
        // An infinite expectation is compared exactly. EXPECT_NEAR would compute inf - inf, which
        // is NaN, and so fail.
        if (std::isinf (c.rmsDb))
            EXPECT_EQ (m->rmsDb, c.rmsDb) << c.name;
        else
            EXPECT_NEAR (m->rmsDb, c.rmsDb, 0.001) << c.name;
        EXPECT_NEAR (m->crestFactor, c.crest, 0.001) << c.name;
    }
}

// Formats, rates, layouts and levels against an RMS and peak computed here in double
// precision from the samples as the file stores them.
TEST (PlaylistMetadataAnalyzer, LevelsMatchADoublePrecisionReferenceAcrossFormats)
{
    struct Case
    {
        const char* name;
        int bits, channels;
        double rate;
        std::function<double (int channel, int i)> signal;
    };
    // Seeded so the noise case writes the same samples on every run.
    juce::Random rng (8);
    // The phase offset c per channel makes the channels differ, so a meter that read only one
    // channel would miss the reference.
    const auto sineAt = [] (double amplitude, double frequency, double rate)
    { return [=] (int c, int i) { return amplitude * std::sin (2 * pi * frequency * i / rate + c); }; };
    const Case cases[] = {
        {"8-bit stereo sine", 8, 2, 44100.0, sineAt (0.5, 441.0, 44100.0)},
        {"16-bit mono sine", 16, 1, 48000.0, sineAt (0.25, 1000.0, 48000.0)},
        {"24-bit 6-channel sine", 24, 6, 96000.0, sineAt (0.7, 50.0, 96000.0)},
        {"float stereo noise at -110 dB", 32, 2, 48000.0,
         [&] (int, int) { return 3.0e-6 * (2.0 * rng.nextDouble() - 1.0); }},
        {"float DC 0.3 at 192 kHz", 32, 1, 192000.0, [] (int, int) { return 0.3; }},
        {"24-bit 3-channel DC and sine", 24, 3, 88200.0,
         [] (int c, int i) { return c == 0 ? -0.5 : 0.4 * std::sin (i * 0.01); }},
    };

    testhelpers::TempFolder temp;
    for (const auto& c : cases)
    {
        // One second of frames per case, whatever the rate.
        const int frames = (int) c.rate; // one second
        juce::AudioBuffer<float> b (c.channels, frames);
        for (int ch = 0; ch < c.channels; ++ch)
            for (int i = 0; i < frames; ++i)
                b.setSample (ch, i, (float) c.signal (ch, i));

        const auto f = temp.getFile (juce::String (c.name).replaceCharacters (" -.", "___") + ".wav");
        ASSERT_TRUE (testhelpers::writeAudioFile (f, b, c.rate, c.bits)) << c.name;

        // The reference quantises as the file does: read back by a plain WAV reader.
        juce::WavAudioFormat wav;
        // The reference reads the written file back, so 8-, 16- and 24-bit quantisation is
        // included in both figures and the 1e-6 dB tolerance can hold.
        std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (f.createInputStream().release(), true));
        ASSERT_NE (reader, nullptr);
        juce::AudioBuffer<float> stored (c.channels, frames);
        reader->read (&stored, 0, frames, 0, true, true);
        double sum = 0.0, peak = 0.0;
        for (int ch = 0; ch < c.channels; ++ch)
            for (int i = 0; i < frames; ++i)
            {
                const double v = stored.getSample (ch, i);
                sum += v * v;
                peak = std::max (peak, std::abs (v));
            }
        // RMS is taken over every sample of every channel together, matching the analyser's
        // all-channels measure.
        const double rms = std::sqrt (sum / ((double) frames * c.channels));

        const auto m = measure (f);
        ASSERT_TRUE (m.has_value() && m->readable) << c.name;
        EXPECT_EQ (m->numChannels, c.channels) << c.name;
        EXPECT_EQ (m->sampleRate, c.rate) << c.name;
        EXPECT_FALSE (m->silent) << c.name;
        EXPECT_NEAR (m->rmsDb, 20.0 * std::log10 (rms), 1e-6) << c.name;
        // The crest expectation is clamped at 1. For the DC case peak and RMS are both 0.3, so the
        // expected crest is exactly 1.
        EXPECT_NEAR (m->crestFactor, std::max (1.0, peak / rms), 1e-9) << c.name;
        EXPECT_GE (m->crestFactor, 1.0) << c.name;
    }
}

TEST (PlaylistMetadataAnalyzer, DigitalSilenceIsSilentNotAnyLevel)
{
    testhelpers::TempFolder temp;
    // Zero samples must read as silent with an RMS of minus infinity at every bit depth, including
    // the 8-bit offset encoding.
    for (const int bits : {8, 16, 24, 32})
    {
        const auto f = temp.getFile ("silence-" + juce::String (bits) + ".wav");
        ASSERT_TRUE (
            testhelpers::writeAudioFile (f, makeBuffer (2, 48000, [] (int, int) { return 0.0f; }), 48000.0, bits));
        const auto m = measure (f);
        ASSERT_TRUE (m.has_value() && m->readable);
        EXPECT_TRUE (m->silent) << bits;
        EXPECT_TRUE (std::isinf (m->rmsDb) && m->rmsDb < 0.0) << bits;
    }
}

// Each of these files must come back unreadable with the default import figures: no duration, rate
// or channels, -96 dB RMS and crest 1. They must not come back with partial values from a header.
TEST (PlaylistMetadataAnalyzer, UnreadableAndHostileFilesKeepTheImportValues)
{
    testhelpers::TempFolder temp;
    const auto garbage = temp.getFile ("garbage.wav");
    garbage.replaceWithText ("RIFF....WAVE but nothing else");
    const auto manyChannels = temp.getFile ("crafted.wav");
    // 65535 channels, with the wrapped byte rate and block align shown above.
    writeCraftedWav (manyChannels, 65535, 48000);
    const auto zeroRate = temp.getFile ("zero-rate.wav");
    // A zero sample rate, which must not produce a duration or a division by it.
    writeCraftedWav (zeroRate, 2, 0);

    // A path that does not exist is also expected to yield a measurement rather than nothing.
    for (const auto& f : {garbage, manyChannels, zeroRate, temp.getFile ("missing.flac")})
    {
        const auto m = measure (f);
        ASSERT_TRUE (m.has_value());
        EXPECT_FALSE (m->readable) << f.getFileName();
        EXPECT_EQ (m->durationSeconds, 0.0);
        EXPECT_EQ (m->sampleRate, 0.0);
        EXPECT_EQ (m->numChannels, 0);
        EXPECT_EQ (m->rmsDb, -96.0);
        EXPECT_EQ (m->crestFactor, 1.0);
    }
}

TEST (PlaylistMetadataAnalyzer, AFileOverItsTimeBudgetIsUnreadable)
{
    testhelpers::TempFolder temp;
    const auto f = temp.getFile ("slow.wav");
    ASSERT_TRUE (testhelpers::writeAudioFile (
        f, makeBuffer (2, 48000, [] (int, int i) { return sine (100.0, 48000.0, i); }), 48000.0));
    juce::AudioFormatManager formats;
    AudioFileValidation::registerFormats (formats);

    // The last argument is the time budget in seconds, as the expected error text shows. A zero
    // budget fails the same file that passes with sixty seconds.
    const auto m = measureAudioFile (formats, f, 5.0, {}, 0.0);
    ASSERT_TRUE (m.has_value());
    EXPECT_FALSE (m->readable);
    EXPECT_EQ (m->error, "reading took longer than 0 s");

    const auto inTime = measureAudioFile (formats, f, 5.0, {}, 60.0);
    ASSERT_TRUE (inTime.has_value());
    EXPECT_TRUE (inTime->readable);
}

// An independent tool over the same first five seconds: SoX's overall RMS and peak.
TEST (PlaylistMetadataAnalyzer, AgreesWithSoxStats)
{
    struct Fixture
    {
        const char* name;
        int channels;
        double rate;
        int samples;
        testhelpers::SampleFunction signal;
    };

    juce::Random rng (99);
    // Seven seconds of stereo uniform noise at ±0.7, interleaved, so fixture channel c at frame i
    // reads noise[i * 2 + c]. The mono and mix fixtures reuse it as a low-level noise bed.
    std::vector<float> noise (7 * 48000 * 2);
    for (auto& x : noise)
        x = (rng.nextFloat() * 2.0f - 1.0f) * 0.7f;

    const Fixture fixtures[] = {
        {"noise-stereo.wav", 2, 48000, 7 * 48000, [&] (int c, int i) { return noise[(size_t) (i * 2 + c)]; }},
        {"noise-mono.wav", 1, 44100, 3 * 44100, [&] (int, int i) { return 0.3f * noise[(size_t) i]; }},
        {"mix-stereo.wav", 2, 44100, 6 * 44100,
         [&] (int c, int i)
         {
             const double t = i / 44100.0;
             const double env = 0.5 + 0.5 * std::sin (2 * pi * 0.7 * t);
             const double v =
                 env * (0.4 * std::sin (2 * pi * 110 * t) + 0.2 * std::sin (2 * pi * (c ? 330 : 440) * t)) +
                 0.02 * noise[(size_t) i];
             return (float) v;
         }},
        {"mix-stereo.flac", 2, 48000, 5 * 48000 + 1000,
         [&] (int c, int i)
         { return (float) (0.25 * std::sin (2 * pi * (c ? 97 : 1234) * i / 48000.0)) + 0.05f * noise[(size_t) i]; }},
    };

    testhelpers::TempFolder temp;
    for (const auto& fx : fixtures)
    {
        const auto f = temp.getFile (fx.name);
        ASSERT_TRUE (testhelpers::writeAudioFile (f, makeBuffer (fx.channels, fx.samples, fx.signal), fx.rate, 24));

        juce::ChildProcess sox;
        // trim 0 5 limits SoX to the first five seconds, the span the analyser measures; -n
        // discards output so only the stats report is produced.
        ASSERT_TRUE (sox.start (juce::StringArray{"sox", f.getFullPathName(), "-n", "trim", "0", "5", "stats"},
                                juce::ChildProcess::wantStdErr | juce::ChildProcess::wantStdOut))
            << "needs Debian's sox";
        const auto report = juce::StringArray::fromLines (sox.readAllProcessOutput());

        // Returns the first number after the given label on the first matching report line. A
        // missing label records a failure and returns 0 so the remaining checks still run.
        const auto overall = [&] (const juce::String& label)
        {
            for (const auto& line : report)
                if (line.startsWith (label))
                    return line.fromFirstOccurrenceOf (label, false, false)
                        .trim()
                        .upToFirstOccurrenceOf (" ", false, false)
                        .getDoubleValue();
            ADD_FAILURE() << "no '" << label << "' in sox output for " << fx.name;
            return 0.0;
        };

        const double soxRms = overall ("RMS lev dB");
        const double soxPeak = overall ("Pk lev dB");

        const auto m = measure (f);
        ASSERT_TRUE (m.has_value());
        EXPECT_NEAR (m->rmsDb, soxRms, 0.02) << fx.name;
        // Crest factor is peak / RMS, so in dB it is the peak level minus the RMS level. It is
        // compared that way with SoX's two figures.
        EXPECT_NEAR (20.0 * std::log10 (m->crestFactor), soxPeak - soxRms, 0.02) << fx.name;
    }
}

//==============================================================================
namespace
{
juce::StringArray writeFiles (testhelpers::TempFolder& temp, int count, int seconds, const juce::String& prefix)
{
    juce::StringArray paths;
    for (int i = 0; i < count; ++i)
    {
        const auto f = temp.getFile (prefix + juce::String (i) + ".wav");
        const float level = 0.1f * (float) (i + 1);
        EXPECT_TRUE (testhelpers::writeAudioFile (
            f, makeBuffer (2, seconds * 48000, [level] (int, int k) { return (k % 2) ? level : -level; }), 48000.0,
            32));
        paths.add (f.getFullPathName());
    }
    return paths;
}

juce::Array<juce::File> filesOf (const juce::StringArray& paths)
{
    juce::Array<juce::File> files;
    for (const auto& p : paths)
        files.add (juce::File (p));
    return files;
}

int analysedCount (const std::vector<Playlist::Item>& items)
{
    int n = 0;
    for (const auto& item : items)
        n += item.analysed ? 1 : 0;
    return n;
}

/** Records a copy of the playlist at each change it announces. */
struct Snapshots : Playlist::Listener
{
    // Registers in the constructor and unregisters in the destructor, so the playlist never calls
    // a destroyed listener.
    explicit Snapshots (Playlist& p) : playlist (p) { playlist.addListener (this); }
    ~Snapshots() override { playlist.removeListener (this); }
    // Copies the whole item list at each notification, keeping the order in which measurements
    // became visible.
    void playlistChanged() override { taken.push_back (playlist.getItems()); }
    Playlist& playlist;
    std::vector<std::vector<Playlist::Item>> taken;
};
} // namespace

TEST (PlaylistMetadataAnalyzer, MeasuresNewItemsInOrder)
{
    testhelpers::TempFolder temp;
    Playlist playlist;
    PlaylistMetadataAnalyzer analyser (playlist);
    Snapshots snapshots (playlist);

    playlist.add (filesOf (writeFiles (temp, 3, 1, "first")));
    ASSERT_TRUE (testhelpers::pumpMessagesUntil ([&] { return analysedCount (playlist.getItems()) == 3; }, 10000));
    // Lets any notifications still queued for the last item be delivered and snapshotted before
    // the checks.
    testhelpers::pumpMessages (100);

    // Whenever a change is announced, the measured items are a prefix of the playlist:
    // they were measured in order.
    ASSERT_GE (snapshots.taken.size(), 2u);
    for (const auto& items : snapshots.taken)
    {
        // If items were measured in order, the analysed flags in any snapshot are true for exactly
        // the first measured items and false after them.
        const int measured = analysedCount (items);
        for (size_t i = 0; i < items.size(); ++i)
            EXPECT_EQ (items[i].analysed, (int) i < measured) << "item " << i << " of " << measured;
    }

    const auto items = playlist.getItems();
    for (size_t i = 0; i < 3; ++i)
    {
        const auto& m = items[i].measurement;
        EXPECT_DOUBLE_EQ (m.durationSeconds, 1.0);
        EXPECT_EQ (m.numChannels, 2);
        // Expected RMS follows from writeFiles: 20 * log10 of 0.1, 0.2 and 0.3.
        EXPECT_NEAR (m.rmsDb, 20.0 * std::log10 (0.1 * (double) (i + 1)), 0.01);
        EXPECT_NEAR (m.crestFactor, 1.0, 1e-3);
    }

    // Items appended while the thread runs are picked up.
    playlist.add (filesOf (writeFiles (temp, 2, 1, "later")));
    ASSERT_TRUE (testhelpers::pumpMessagesUntil ([&] { return analysedCount (playlist.getItems()) == 5; }, 10000));
}

TEST (PlaylistMetadataAnalyzer, HostileFileIsMarkedAnalysedAndTheNextOneStillMeasured)
{
    testhelpers::TempFolder temp;
    const auto crafted = temp.getFile ("crafted.wav");
    writeCraftedWav (crafted, 65535, 48000);
    // The crafted 65535-channel file comes first, so the good file is measured only if the
    // analyser gets past the hostile one.
    auto paths = juce::StringArray{crafted.getFullPathName()};
    paths.addArray (writeFiles (temp, 1, 1, "good"));

    Playlist playlist;
    PlaylistMetadataAnalyzer analyser (playlist);
    playlist.add (filesOf (paths));
    ASSERT_TRUE (testhelpers::pumpMessagesUntil ([&] { return analysedCount (playlist.getItems()) == 2; }, 10000));

    const auto items = playlist.getItems();
    EXPECT_FALSE (items[0].measurement.readable);
    EXPECT_TRUE (items[0].measurement.error.isNotEmpty());
    EXPECT_EQ (items[0].measurement.sampleRate, 0.0);
    EXPECT_EQ (items[1].measurement.sampleRate, 48000.0);
}

TEST (PlaylistMetadataAnalyzer, NothingToMeasureStartsNoThread)
{
    Playlist playlist;
    PlaylistMetadataAnalyzer analyser (playlist);
    // Adding an empty list must not start the background thread.
    playlist.add ({});
    testhelpers::pumpMessages (50);
    EXPECT_FALSE (analyser.isRunning()) << "hosts construct plug-ins they never use";
}

TEST (PlaylistMetadataAnalyzer, DestroyingItStopsTheThreadPromptly)
{
    testhelpers::TempFolder temp;

    {
        Playlist playlist;
        auto analyser = std::make_unique<PlaylistMetadataAnalyzer> (playlist);
        playlist.add (filesOf (writeFiles (temp, 1, 1, "idle")));
        ASSERT_TRUE (testhelpers::pumpMessagesUntil ([&] { return analysedCount (playlist.getItems()) == 1; }, 10000));

        const auto t0 = juce::Time::getMillisecondCounterHiRes();
        analyser.reset();
        EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - t0, 1000.0) << "the idle wait must be cut short";
    }

    {
        Playlist playlist;
        auto analyser = std::make_unique<PlaylistMetadataAnalyzer> (playlist);
        // Second case: 20 files of six seconds each keep the thread busy. Destruction must stop it
        // mid-work within four seconds rather than after the whole list.
        playlist.add (filesOf (writeFiles (temp, 20, 6, "busy")));
        ASSERT_TRUE (testhelpers::pumpMessagesUntil ([&] { return analysedCount (playlist.getItems()) >= 1; }, 10000));

        const auto t0 = juce::Time::getMillisecondCounterHiRes();
        analyser.reset();
        EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - t0, 4000.0);
    }
}
