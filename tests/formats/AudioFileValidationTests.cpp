// Damaged and hostile audio files: refused everywhere with the same reason when their
// header cannot be trusted (measurement, loading, the playlist row), or read with
// finite figures and finite output when only their contents are damaged.
#include "audio/PluginProcessor.h"
#include "formats/AudioFileValidation.h"
#include "playlist/PlaylistMetadataAnalyzer.h"
#include "window/PlaylistPanel.h"

#include "helpers/TestAudioFiles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <future>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
// Header fields for craftWav, where -1 means the value is derived from the other fields. The test
// cases fill this with C++20 designated initializers, which must follow declaration order, so
// reordering these fields breaks those initializers.
struct WavSpec
{
    // Only 3 makes craftWav write 32-bit floats. Any other tag writes 16-bit shorts, whatever
    // `bits` says, so the header and the data can disagree on purpose.
    int formatTag = 1; // 1 PCM, 3 float
    int channels = 2;
    juce::int64 rate = 48000;
    int bits = 16;
    // Left at -1, this becomes rate * frameBytes. For example, 48000 Hz stereo 16-bit gives 48000
    // * 4 = 192000.
    juce::int64 bytesPerSecond = -1; // -1: what the other fields imply
    // May exceed the bytes actually written. For example, 0xfffffff0 over one second of audio
    // makes a file that claims far more than it holds.
    juce::int64 dataSizeClaim = -1;  // -1: the real size
    std::vector<float> samples;      // interleaved; written as the format says
};

// Writes the canonical 44-byte header (RIFF, a 16-byte fmt chunk, a data chunk), then the sample
// bytes. Every size field is cast to a fixed width, so out-of-range values wrap rather than fail.
juce::MemoryBlock craftWav (const WavSpec& s)
{
    juce::MemoryOutputStream data;
    for (const float v : s.samples)
    {
        // Samples are scaled by 32767 and clamped. For example, 0.25 becomes 8191, and anything
        // beyond ±1 saturates.
        if (s.formatTag == 3)
            data.writeFloat (v);
        else
            data.writeShort ((short) juce::jlimit (-32768.0f, 32767.0f, v * 32767.0f));
    }
    // With no samples, 4096 patterned bytes keep the data chunk non-empty, so a reader gets past
    // the header to the checks the cases aim at.
    if (s.samples.empty())
        for (int i = 0; i < 4096; ++i)
            data.writeByte ((char) (i * 37));

    // For example, 2 * 16 / 8 = 4 bytes per frame. 32768 channels of 16 bits gives 65536, which
    // wraps to 0 when written as uint16.
    const auto frameBytes = (juce::int64) s.channels * s.bits / 8;
    juce::MemoryOutputStream out;
    out.write ("RIFF", 4);
    // 36 covers "WAVE" (4), the fmt chunk header and body (8 + 16) and the data chunk header (8).
    out.writeInt ((int) (36 + data.getDataSize()));
    out.write ("WAVEfmt ", 8);
    // A 16-byte fmt body is the plain layout with no extension fields.
    out.writeInt (16);
    out.writeShort ((short) s.formatTag);
    out.writeShort ((short) (juce::uint16) s.channels);
    out.writeInt ((int) (juce::uint32) s.rate);
    out.writeInt ((int) (juce::uint32) (s.bytesPerSecond >= 0 ? s.bytesPerSecond : s.rate * frameBytes));
    out.writeShort ((short) (juce::uint16) frameBytes);
    out.writeShort ((short) (juce::uint16) s.bits);
    out.write ("data", 4);
    // The claimed data size goes in as raw uint32 bits, so 0xfffffff0 survives unchanged.
    out.writeInt ((int) (juce::uint32) (s.dataSizeClaim >= 0 ? s.dataSizeClaim : (juce::int64) data.getDataSize()));
    out.write (data.getData(), data.getDataSize());
    return out.getMemoryBlock();
}

// An AIFF with a COMM chunk as given (the rate as an 80-bit extended float) and a little data.
juce::MemoryBlock craftAiff (int channels, double rate, int bits)
{
    // COMM body: channels, 1000 frames and the bit depth, followed by the 10-byte
    // extended-precision rate (2 + 4 + 2 + 10 = 18 bytes).
    juce::MemoryOutputStream comm;
    comm.writeShortBigEndian ((short) (juce::uint16) channels);
    comm.writeIntBigEndian (1000);
    comm.writeShortBigEndian ((short) bits);
    int exponent = 0;
    // For example, 44100 = 0.6729 * 2^16, so the exponent is 16.
    const double mantissa = std::frexp (rate, &exponent); // rate = mantissa * 2^exponent, 0.5 <= mantissa < 1
    // Extended floats store value = (m / 2^63) * 2^(e - 16383) with an explicit integer bit.
    // Storing e = 16382 + exponent and m = mantissa * 2^64 gives 2 * mantissa * 2^(exponent - 1) =
    // rate. For 44100 the stored exponent is 16398.
    comm.writeShortBigEndian ((short) (16382 + exponent));
    // Because the mantissa is below 1, the shifted value stays under 2^64 and has its top bit set,
    // as the explicit integer bit requires.
    const auto m = (juce::uint64) std::ldexp (mantissa, 64);
    comm.writeInt64BigEndian ((juce::int64) m);

    juce::MemoryOutputStream out;
    out.write ("FORM", 4);
    // The FORM size counts "AIFF" (4), the COMM header and body, the SSND header (8), the SSND
    // offset and block size (8) and the 4096 data bytes.
    out.writeIntBigEndian ((int) (4 + 8 + comm.getDataSize() + 8 + 8 + 4096));
    out.write ("AIFFCOMM", 8);
    out.writeIntBigEndian ((int) comm.getDataSize());
    out.write (comm.getData(), comm.getDataSize());
    out.write ("SSND", 4);
    out.writeIntBigEndian (8 + 4096);
    // The SSND offset and block size are both zero, so writing them little-endian still reads
    // correctly as big-endian.
    out.writeInt64 (0);
    for (int i = 0; i < 4096; ++i)
        out.writeByte ((char) (i * 13));
    return out.getMemoryBlock();
}

// A valid FLAC whose STREAMINFO claims about 2^36 frames.
juce::MemoryBlock flacClaimingAnAbsurdLength (const juce::File& scratch)
{
    // Encodes a real 0.1 s stereo 16-bit FLAC through the helper, so every field other than the
    // length stays valid.
    const auto f = scratch.getChildFile ("source.flac");
    testhelpers::writeAudioFile (
        f, testhelpers::makeBuffer (2, 4800, [] (int, int i) { return 0.1f * (float) (i % 7); }), 48000.0, 16);
    juce::MemoryBlock bytes;
    f.loadFileAsData (bytes);
    auto* b = static_cast<juce::uint8*> (bytes.getData());
    // STREAMINFO begins at byte 8. Its 36-bit total-frames field starts in the low nibble of byte
    // 21 and fills bytes 22..25. Setting all of it gives 2^36 - 1 frames, about 1.43 million
    // seconds at 48 kHz.
    b[21] |= 0x0f; // "fLaC", a 4-byte block header, then STREAMINFO: total frames in bits 108..143
    for (int k = 22; k < 26; ++k)
        b[k] = 0xff;
    return bytes;
}

// Each call builds its own format manager with the formats the validation registers, so tests
// share no reader state.
std::optional<AudioFileMeasurement> measure (const juce::File& f)
{
    juce::AudioFormatManager formats;
    AudioFileValidation::registerFormats (formats);
    return measureAudioFile (formats, f);
}

// `bytes` is written under `fileName`. `reason` is matched as a substring, not as the whole
// message.
struct RefusedCase
{
    const char* name;
    const char* fileName;
    juce::MemoryBlock bytes;
    const char* reason; // a part of the reason every entry point gives
};
} // namespace

// Each case is checked through three paths: measureAudioFile, the processor's loadFile, and the
// playlist rows after a bulk import.
TEST (AudioFileValidation, UntrustworthyHeadersAreRefusedEverywhereWithTheSameReason)
{
    testhelpers::TempFolder temp;
    const RefusedCase cases[] = {
        // Past 1024 channels the reader itself gives up.
        {"32768 channels", "ch32768.wav", craftWav ({.channels = 32768}), "a damaged"},
        {"4000 channels, 8000-byte frames", "ch4000.wav", craftWav ({.channels = 4000}), "a damaged"},
        {"65 channels", "ch65.wav", craftWav ({.channels = 65}), "more than 64 channels"},
        {"2 channels of 32768-bit samples", "wide.wav", craftWav ({.bits = 32767, .bytesPerSecond = 48000LL * 8192}),
         "a damaged"},
        {"AIFF with 2 channels of 32767-bit samples", "wide.aiff", craftAiff (2, 44100.0, 32767), "a damaged"},
        {"a 2.1 GHz rate", "fast.wav", craftWav ({.rate = 2100000000}), "sample rate"},
        {"64 channels at 10 MHz with a lying size", "lying.wav",
         craftWav ({.channels = 64, .rate = 10000000, .dataSizeClaim = 0xfffffff0}), "sample rate"},
        {"a zero rate", "zero.wav", craftWav ({.rate = 0}), "a damaged"},
        {"a 500 Hz rate", "slow.wav", craftWav ({.rate = 500}), "sample rate"},
        {"8-bit float", "tiny-float.wav", craftWav ({.formatTag = 3, .bits = 8}), "a damaged"},
        {"AIFF with 32768 channels", "ch.aiff", craftAiff (32768, 44100.0, 16), "a damaged"},
        {"AIFF at 2.1 GHz", "fast.aiff", craftAiff (2, 2.1e9, 16), "sample rate"},
        {"AIFF at 1 MHz", "fast2.aiff", craftAiff (2, 1.0e6, 16), "sample rate"},
        {"FLAC claiming 2^36 frames", "long.flac", flacClaimingAnAbsurdLength (temp.get()), "cannot hold"},
        {"not audio at all", "garbage.wav", juce::MemoryBlock ("RIFF....WAVE and nothing", 24), "a damaged"},
    };

    // Paths are collected so that every refused file goes through a single import after the loop.
    juce::StringArray paths;
    for (const auto& c : cases)
    {
        const auto file = temp.getFile (c.fileName);
        ASSERT_TRUE (file.replaceWithData (c.bytes.getData(), c.bytes.getSize()));
        paths.add (file.getFullPathName());

        const auto m = measure (file);
        ASSERT_TRUE (m.has_value()) << c.name;
        EXPECT_FALSE (m->readable) << c.name;
        EXPECT_TRUE (m->error.contains (c.reason)) << c.name << ": " << m->error;

        // A fresh processor per case, so one case's notice or loaded file cannot carry into the
        // next.
        PelkaDravishAudioProcessor p;
        p.prepareToPlay (48000.0, 512);
        EXPECT_FALSE (p.getPlayback().loadFile (file)) << c.name;
        EXPECT_FALSE (p.getFilePlayer().isLoaded()) << c.name;
        // The notice must equal "Cannot read <name>: " plus the exact text measurement produced,
        // which ties the loader's wording to the measurement's.
        EXPECT_EQ (p.getPlayback().getNotice(), "Cannot read " + juce::String (c.fileName) + ": " + m->error) << c.name;
    }

    // The playlist's rows say the same.
    PelkaDravishAudioProcessor p;
    // Import runs in the background, so messages are pumped until the condition holds or the
    // helper's limit of 20000 runs out.
    p.getImporter().import (paths);
    ASSERT_TRUE (testhelpers::pumpMessagesUntil (
        [&]
        {
            const auto items = p.getPlaylist().getItems();
            // Rows can exist before their analysis finishes, so first wait until there is one row
            // per path, then until every row is analysed.
            if (items.size() < (size_t) paths.size())
                return false;
            return std::all_of (items.begin(), items.end(), [] (const auto& i) { return i.analysed; });
        },
        20000));

    // Every file imported here is refused, so every row must carry an error.
    for (const auto& item : p.getPlaylist().getItems())
    {
        EXPECT_TRUE (item.measurement.error.isNotEmpty()) << item.file.getFileName();
        EXPECT_TRUE (PlaylistPanel::describe (item).startsWith ("Unreadable: " + item.measurement.error))
            << PlaylistPanel::describe (item);
    }
}

TEST (AudioFileValidation, ARecordingCutShortPlaysWhatItHolds)
{
    // A data chunk that claims 4 GB in a file that holds one second: the length is
    // what the file holds, not 12 hours.
    std::vector<float> samples (48000 * 2, 0.25f);
    // 96000 interleaved 0.25 samples make one second of stereo 16-bit audio, 192000 bytes, under a
    // claimed size of 0xfffffff0.
    const auto bytes = craftWav ({.dataSizeClaim = 0xfffffff0, .samples = samples});
    testhelpers::TempFolder temp;
    const auto file = temp.getFile ("cut.wav");
    file.replaceWithData (bytes.getData(), bytes.getSize());

    const auto m = measure (file);
    ASSERT_TRUE (m && m->readable) << (m ? m->error : "");
    // The duration comes from the bytes present: 192000 / 4 bytes per frame / 48000 Hz = 1.0 s.
    EXPECT_NEAR (m->durationSeconds, 1.0, 0.001);
    // A constant 0.25 has an RMS of 0.25, about -12.04 dB. Quantising to 8191/32767 shifts this by
    // far less than the 0.01 dB tolerance.
    EXPECT_NEAR (m->rmsDb, 20.0 * std::log10 (0.25), 0.01);
    // The claim is 4294967280 / 4 / 48000, about 22369.6 s, and it is reported separately from the
    // measured duration.
    EXPECT_NEAR (m->claimedSeconds, 0xfffffff0 / 4.0 / 48000.0, 0.001) << "what it claims is said";

    // Whole: nothing claimed beyond what is there.
    const auto whole = craftWav ({.samples = samples});
    file.replaceWithData (whole.getData(), whole.getSize());
    // Zero means the header's size matches the data, so nothing beyond the data is claimed.
    EXPECT_EQ (measure (file)->claimedSeconds, 0.0);
}

// Each kind of damage says what is wrong, from what the file's first bytes look like.
TEST (AudioFileValidation, EachDamageSaysWhatIsWrong)
{
    // Builds a valid 16-bit WAV, then overwrites the little-endian format tag at bytes 20-21 (12
    // bytes of RIFF/WAVE, then the 8-byte fmt header). For example, 0x1234 becomes 0x34 then 0x12.
    const auto wavWith = [] (int tag)
    {
        auto b = craftWav ({.formatTag = 1, .samples = std::vector<float> (64, 0.1f)});
        static_cast<juce::uint8*> (b.getData())[20] = (juce::uint8) (tag & 0xff); // the fmt chunk's format tag
        static_cast<juce::uint8*> (b.getData())[21] = (juce::uint8) (tag >> 8);
        return b;
    };
    // Appends one byte per value, the first byte of each int's storage (its low byte on
    // little-endian hosts), then zero-pads or cuts to padTo bytes.
    const auto bytes = [] (std::initializer_list<int> values, int padTo = 64)
    {
        juce::MemoryBlock b;
        for (const int v : values)
            b.append (&v, 1);
        b.setSize ((size_t) padTo, true);
        return b;
    };
    const struct
    {
        const char* name;
        juce::MemoryBlock content;
        // `says` is compared as the whole error string, unlike the substring checks elsewhere.
        const char* says;
    } cases[] = {
        {"empty.wav", {}, "the file is empty (0 bytes)"},
        {"picture.wav", bytes ({0x89, 'P', 'N', 'G', 0x0d, 0x0a, 0x1a, 0x0a}), "a PNG picture, not audio"},
        {"notes.mp3", juce::MemoryBlock ("These are my notes on the mix.\n", 31), "text, not audio"},
        {"vorbis.flac", bytes ({'O', 'g', 'g', 'S', 0, 2}),
         "an Ogg file, a format that is not supported (WAV, AIFF, FLAC and MP3 are)"},
        {"ac3.wav", wavWith (0x2000), "a WAV file in Dolby AC-3, an encoding that is not supported"},
        {"odd.wav", wavWith (0x1234), "a WAV file in format 0x1234, an encoding that is not supported"},
        {"header.wav", bytes ({'R', 'I', 'F', 'F', 0xff, 0xff, 0xff, 0x7f, 'W', 'A', 'V', 'E', 'j', 'u', 'n', 'k'}, 16),
         "a damaged WAV file (its header cannot be read)"},
        {"frames.flac", bytes ({'f', 'L', 'a', 'C', 0, 0, 0, 0x22}, 200),
         "a damaged FLAC file (its audio cannot be decoded)"},
        {"mystery.aiff", bytes ({0x00, 0x01, 0x02, 0x03, 0xfe, 0x80, 0x00, 0x11}, 300),
         "not a WAV, AIFF, FLAC or MP3 file (its contents are not recognised)"},
    };
    testhelpers::TempFolder temp;
    for (const auto& c : cases)
    {
        // The case name doubles as the file name.
        const auto file = temp.getFile (c.name);
        // (replaceWithData deletes a file for no bytes.)
        ASSERT_TRUE (c.content.isEmpty() ? file.create().wasOk()
                                         : file.replaceWithData (c.content.getData(), c.content.getSize()));
        const auto m = measure (file);
        ASSERT_TRUE (m.has_value()) << c.name;
        EXPECT_FALSE (m->readable) << c.name;
        EXPECT_EQ (m->error, c.says) << c.name;
    }
}

TEST (AudioFileValidation, NonFiniteAndHugeFloatSamplesGiveFiniteFiguresAndFiniteOutput)
{
    testhelpers::TempFolder temp;
    constexpr int frames = 48000;
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();

    // `nonFinite` is the count measurement must report.
    struct Case
    {
        const char* name;
        std::function<float (int)> sample; // interleaved index
        juce::int64 nonFinite;
    };
    // First case: interleaved indices 0-2 of every 1000 are non-finite, so 96000 samples give 96 *
    // 3 = 288. 3e38 is finite but overflows when squared in float. All-NaN leaves no finite
    // energy.
    const Case cases[] = {
        {"NaN and infinities among a 0.5 tone",
         [&] (int i) {
             return i % 1000 == 0   ? nan
                    : i % 1000 == 1 ? inf
                    : i % 1000 == 2 ? -inf
                                    : 0.5f * (i % 2 == 0 ? 1.0f : -1.0f);
         },
         3 * 96},
        {"every sample 3e38", [] (int) { return 3.0e38f; }, 0},
        {"only NaN", [&] (int) { return nan; }, 2 * frames},
    };

    for (const auto& c : cases)
    {
        // Interleaved stereo, two samples per frame.
        std::vector<float> samples ((size_t) frames * 2);
        double sum = 0.0, peak = 0.0;
        juce::int64 finite = 0;
        // The expected figures are built here the way measurement must build them: only finite
        // samples count toward the energy, the peak and the divisor.
        for (int i = 0; i < frames * 2; ++i)
        {
            samples[(size_t) i] = c.sample (i);
            if (std::isfinite (samples[(size_t) i]))
            {
                // Squaring in double keeps 3e38 exact enough: 9e76 fits in a double but not in a
                // float.
                sum += (double) samples[(size_t) i] * samples[(size_t) i];
                peak = std::max (peak, (double) std::abs (samples[(size_t) i]));
                ++finite;
            }
        }

        // Only lowercase letters are kept. For example, "only NaN" becomes "onlya.wav".
        const auto file = temp.getFile (juce::String (c.name).retainCharacters ("abcdefghijklmnopqrstuvwxyz") + ".wav");
        // Tag 3 with 32 bits writes the floats unquantised, so NaN and infinity reach the file as
        // such.
        const auto bytes = craftWav ({.formatTag = 3, .bits = 32, .samples = samples});
        file.replaceWithData (bytes.getData(), bytes.getSize());

        const auto m = measure (file);
        ASSERT_TRUE (m && m->readable) << c.name;
        EXPECT_EQ (m->nonFiniteSamples, c.nonFinite) << c.name;
        // Silent exactly when the finite energy is zero, as in the all-NaN case.
        EXPECT_EQ (m->silent, sum == 0.0) << c.name;
        if (sum > 0.0)
        {
            // In the first case every finite sample is ±0.5, so RMS 0.5, peak 0.5 and crest 1. For
            // 3e38 the RMS is 3e38 and the crest is also 1.
            const double rms = std::sqrt (sum / (double) finite);
            EXPECT_NEAR (m->rmsDb, 20.0 * std::log10 (rms), 1e-6) << c.name;
            EXPECT_NEAR (m->crestFactor, peak / rms, 1e-6) << c.name;
        }

        // Played back, nothing non-finite reaches the host.
        PelkaDravishAudioProcessor p;
        p.prepareToPlay (48000.0, 512);
        ASSERT_TRUE (p.getPlayback().loadFile (file)) << c.name;
        p.getFilePlayer().play();
        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer midi;
        // 40 blocks of 512 cover 20480 of the 48000 frames, so output is checked while the file is
        // still playing.
        for (int b = 0; b < 40; ++b)
        {
            p.processBlock (buffer, midi);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 512; ++i)
                    ASSERT_TRUE (std::isfinite (buffer.getSample (ch, i))) << c.name << " block " << b;
        }
        // Seeking to 2 s goes past the one-second file. The following block runs with the player
        // stopped.
        p.getFilePlayer().seek (2.0); // past the end: the player stops itself
        p.processBlock (buffer, midi);
    }
}

// A pipe would block whoever opens it until a writer comes, a device may never end:
// every entry point refuses them by type, before anything opens them.
TEST (AudioFileValidation, PipesDevicesAndFoldersAreRefusedWithoutBeingOpened)
{
    testhelpers::TempFolder temp;
    const auto fifo = temp.getFile ("pipe.wav");
    // The pipe, like the folder, gets a .wav name, so the extension alone cannot be what refuses
    // it.
    ASSERT_EQ (mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);
    const auto folder = temp.getFile ("folder.wav");
    ASSERT_TRUE (folder.createDirectory());

    // /dev/zero opens without blocking but never reaches an end, so it tests refusal by type, not
    // by a hang.
    const std::pair<juce::File, const char*> cases[] = {
        {fifo, "a pipe"}, {juce::File ("/dev/zero"), "a device"}, {folder, "a folder"}};

    for (const auto& [file, reason] : cases)
    {
        // On a thread of its own, so that a regression blocks this test, not the suite.
        auto measured = std::async (std::launch::async, [file = file] { return measure (file); });
        // Only the pipe's open can block, so on timeout the test opens it read-write without
        // blocking, which supplies a writer end and releases the blocked open.
        if (measured.wait_for (std::chrono::seconds (10)) != std::future_status::ready)
        {
            // Let the blocked open go: a reader and writer end meet.
            const int unblock = ::open (fifo.getFullPathName().toRawUTF8(), O_RDWR | O_NONBLOCK);
            // Waiting before the close keeps that writer end open until the measuring thread has
            // returned.
            measured.wait();
            ::close (unblock);
            FAIL() << file.getFullPathName() << " was opened";
        }
        const auto m = measured.get();
        ASSERT_TRUE (m.has_value());
        EXPECT_FALSE (m->readable);
        EXPECT_TRUE (m->error.contains (reason)) << m->error;

        // Loading must refuse the same file and name the same kind of object in its notice.
        PelkaDravishAudioProcessor p;
        p.prepareToPlay (48000.0, 512);
        EXPECT_FALSE (p.getPlayback().loadFile (file));
        EXPECT_TRUE (p.getPlayback().getNotice().contains (reason)) << p.getPlayback().getNotice();
    }
}

TEST (AudioFileValidation, AFileThatMayNotBeReadSaysSo)
{
    // Root ignores permission bits, so the file would stay readable.
    if (geteuid() == 0)
        GTEST_SKIP() << "root may read any file";

    testhelpers::TempFolder temp;
    const auto file = temp.getFile ("locked.wav");
    ASSERT_TRUE (testhelpers::writeAudioFile (file, testhelpers::makeBuffer (2, 100, [] (int, int) { return 0.1f; }),
                                              48000.0, 16));
    // Mode 0 removes every read permission from the owner, group and others.
    ASSERT_EQ (chmod (file.getFullPathName().toRawUTF8(), 0), 0);

    const auto m = measure (file);
    ASSERT_TRUE (m.has_value());
    EXPECT_FALSE (m->readable);
    EXPECT_TRUE (m->error.contains ("permission denied")) << m->error;
}
