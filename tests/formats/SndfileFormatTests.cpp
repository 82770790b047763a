// The WAV and AIFF families: hostile chunks around the audio cost nothing and hide
// nothing of it, and every encoding reads the values its bytes stand for.
#include "formats/AudioFileValidation.h"
#include "fuzz/FuzzTarget.h"
#include "fuzz/HostileFiles.h"
#include "playlist/PlaylistMetadataAnalyzer.h"
#include "window/PlaylistPanel.h"

#include "helpers/TestAudioFiles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iostream>

namespace
{
// Tests that the formats AudioFileValidation registers get through the fuzz suite's hostile-chunk
// files and decode every WAV encoding to exact expected values. A helper measures a file with a
// freshly registered format manager. EncodingCase and wavOf build a minimal stereo 48 kHz WAV in
// memory from a per-sample writer and an expected-value function, so each encoding is checked
// against arithmetic rather than against another reader. The hostile-chunk test runs each file
// through measurement, the playlist description and the shared fuzz driver on one prepared
// processor. The last test checks that a FLAC renamed .wav is refused with a specific message.
std::optional<AudioFileMeasurement> measure (const juce::File& f)
{
    juce::AudioFormatManager formats;
    AudioFileValidation::registerFormats (formats);
    return measureAudioFile (formats, f);
}

/** A stereo WAV of the given encoding whose samples are given as their stored integers
    (or floats), with the values a reader must deliver for them. */
struct EncodingCase
{
    const char* name;
    // Written as the fmt chunk's format field; the 12-bit case still uses tag 1, with 16-bit
    // containers.
    int formatTag; // 1 PCM, 3 float
    int bits;
    // Called once per interleaved sample index, so even indices are left and odd ones right; it
    // must write exactly container/8 bytes, because wavOf derives byte rate and block align from
    // bits, not from what was written.
    std::function<void (juce::MemoryOutputStream&, int index)> writeSample;
    // The value the reader must return for the same interleaved index, compared within 1e-6.
    std::function<double (int index)> expected;
};

// The samples are written first so the RIFF and data sizes are known: the RIFF size is 36 plus the
// data bytes, that is 4 for WAVE, 24 for the fmt chunk and 8 for the data header.
juce::MemoryBlock wavOf (const EncodingCase& c, int frames)
{
    juce::MemoryOutputStream data;
    for (int i = 0; i < frames * 2; ++i)
        c.writeSample (data, i);

    // 12-bit samples sit in 16-bit words, so block align and byte rate use the container while the
    // bits field stays 12; for example 24-bit gives block align 6 and byte rate 48000 * 2 * 3 =
    // 288000.
    const int container = c.bits == 12 ? 16 : c.bits;
    juce::MemoryOutputStream out;
    out.write ("RIFF", 4);
    out.writeInt ((int) (36 + data.getDataSize()));
    out.write ("WAVEfmt ", 8);
    // A 16-byte fmt chunk, the plain layout with no extension.
    out.writeInt (16);
    out.writeShort ((short) c.formatTag);
    out.writeShort (2);
    out.writeInt (48000);
    out.writeInt (48000 * 2 * container / 8);
    out.writeShort ((short) (2 * container / 8));
    out.writeShort ((short) c.bits);
    out.write ("data", 4);
    out.writeInt ((int) data.getDataSize());
    out.write (data.getData(), data.getDataSize());
    return out.getMemoryBlock();
}

int pattern (int i)
{
    // Multiplying by 7919 modulo 2001 scatters consecutive indices across the range; index 1 gives
    // 7919 % 2001 = 1916, so 916.
    return (i * 7919) % 2001 - 1000; // -1000 .. 1000, both signs, odd and even
}
} // namespace

TEST (SndfileFormat, HostileChunksAroundTheAudioHideNothingOfIt)
{
    testhelpers::TempFolder temp;
    // One processor, prepared at 48 kHz with 512-frame blocks as driveFile requires, serves every
    // file because driveFile leaves it with no file loaded.
    PelkaDravishAudioProcessor processor;
    processor.prepareToPlay (48000.0, 512);

    for (const auto& c : fuzz::hostileChunkFiles())
    {
        const auto file = temp.getFile (c.fileName);
        ASSERT_TRUE (file.replaceWithData (c.bytes.getData(), c.bytes.getSize())) << c.name;

        const auto m = measure (file);
        ASSERT_TRUE (m.has_value()) << c.name;
        // Printed so the run log shows what each hostile file came to.
        std::cout << c.name << ": " << (m->readable ? juce::String (m->durationSeconds, 5) + " s" : m->error)
                  << std::endl;
        // A refusal is accepted only for files marked mayBeRefused, and it must carry a reason.
        if (!m->readable)
        {
            EXPECT_TRUE (c.mayBeRefused) << c.name << ": " << m->error;
            EXPECT_TRUE (m->error.isNotEmpty()) << c.name;
        }
        else if (c.audioFrames == 0)
        {
            // A file with no audio frames must be flagged noAudio, and the playlist text must say
            // so.
            EXPECT_TRUE (m->noAudio) << c.name;
            Playlist::Item item;
            item.measurement = *m;
            EXPECT_TRUE (PlaylistPanel::describe (item).startsWith ("No audio frames"))
                << PlaylistPanel::describe (item);
        }
        else
        {
            // Exact equality: the duration must follow from the frame count alone, whatever chunks
            // surround the audio.
            EXPECT_EQ (m->durationSeconds, (double) c.audioFrames / 48000.0) << c.name;
            EXPECT_EQ (m->numChannels, 2) << c.name;
            // The tone must look like real signal: a finite, negative RMS in dB and a crest factor
            // above 1.
            EXPECT_TRUE (std::isfinite (m->rmsDb) && m->rmsDb < 0.0) << c.name << ": " << m->rmsDb;
            EXPECT_GT (m->crestFactor, 1.0) << c.name;
        }

        // Playback with seeks, cover art and loudness, as a user's file goes.
        const auto report = fuzz::driveFile (file, processor, 7);
        for (const auto& problem : report.problems)
            ADD_FAILURE() << c.name << ": " << problem;
    }
}

TEST (SndfileFormat, EveryEncodingReadsTheValuesItsBytesStandFor)
{
    // Each expected value divides the stored integer by its type's full scale (128, 32768, 2^23,
    // 2^31). The 8-bit case is stored offset by 128 because that encoding is unsigned. The 32-bit
    // float case reaches ±2 and must come back unclipped.
    const EncodingCase cases[] = {
        {"8-bit unsigned", 1, 8, [] (auto& o, int i) { o.writeByte ((char) (128 + pattern (i) / 8)); },
         [] (int i) { return (pattern (i) / 8) / 128.0; }},
        {"12-bit in 16-bit words", 1, 12, [] (auto& o, int i) { o.writeShort ((short) (pattern (i) * 16)); },
         [] (int i) { return pattern (i) * 16 / 32768.0; }},
        {"16-bit", 1, 16, [] (auto& o, int i) { o.writeShort ((short) (pattern (i) * 32)); },
         [] (int i) { return pattern (i) * 32 / 32768.0; }},
        {"24-bit", 1, 24,
         [] (auto& o, int i)
         {
             // At most 1000 * 8000 = 8000000, which fits the 24-bit range of ±8388608; the bytes
             // go out low first, as WAV stores them.
             const int v = pattern (i) * 8000;
             o.writeByte ((char) (v & 0xff));
             o.writeByte ((char) ((v >> 8) & 0xff));
             o.writeByte ((char) ((v >> 16) & 0xff));
         },
         [] (int i) { return pattern (i) * 8000 / 8388608.0; }},
        {"32-bit", 1, 32, [] (auto& o, int i) { o.writeInt (pattern (i) * 2000000); },
         [] (int i) { return pattern (i) * 2000000 / 2147483648.0; }},
        {"32-bit float, past full scale", 3, 32, [] (auto& o, int i) { o.writeFloat ((float) pattern (i) / 500.0f); },
         [] (int i) { return (double) ((float) pattern (i) / 500.0f); }},
        {"64-bit float", 3, 64, [] (auto& o, int i) { o.writeDouble (pattern (i) / 1024.0); },
         [] (int i) { return pattern (i) / 1024.0; }},
    };

    testhelpers::TempFolder temp;
    juce::AudioFormatManager formats;
    AudioFileValidation::registerFormats (formats);
    constexpr int frames = 1000;

    for (const auto& c : cases)
    {
        // Bits plus format tag make each name unique, so the two 32-bit cases become 32-1 and
        // 32-3.
        const auto file = temp.getFile (juce::String (c.bits) + "-" + juce::String (c.formatTag) + ".wav");
        const auto bytes = wavOf (c, frames);
        ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));

        auto opened = AudioFileValidation::open (formats, file);
        ASSERT_NE (opened.reader, nullptr) << c.name << ": " << opened.error;
        EXPECT_EQ (opened.reader->lengthInSamples, frames) << c.name;
        // 12-bit files must report their 16-bit container.
        EXPECT_EQ (opened.reader->bitsPerSample, (unsigned int) c.bits == 12 ? 16u : (unsigned int) c.bits) << c.name;

        juce::AudioBuffer<float> buffer (2, frames);
        opened.reader->read (&buffer, 0, frames, 0, true, true);
        int wrong = 0;
        // The buffer is channel-major while the index is interleaved: index i is channel i % 2,
        // frame i / 2, the order in which writeSample was called.
        for (int i = 0; i < frames * 2; ++i)
            if (std::abs (buffer.getSample (i % 2, i / 2) - c.expected (i)) > 1.0e-6)
                ++wrong;
        // Mismatches are counted so a failing encoding produces one failure line instead of
        // thousands.
        EXPECT_EQ (wrong, 0) << c.name;
    }
}

TEST (SndfileFormat, OtherKindsOfFileNamedLikeTheFamilyAreNotGuessedAt)
{
    // libsndfile would recognise these by content; a ".wav" must be a WAV.
    testhelpers::TempFolder temp;
    const auto flac = temp.getFile ("real.flac");
    ASSERT_TRUE (testhelpers::writeAudioFile (
        flac, testhelpers::makeBuffer (2, 4800, [] (int, int i) { return 0.001f * (float) (i % 100); }), 48000.0, 16));
    const auto disguised = temp.getFile ("disguised.wav");
    ASSERT_TRUE (flac.copyFileTo (disguised));

    // measure goes through AudioFileValidation, and the test pins the exact refusal message.
    const auto m = measure (disguised);
    ASSERT_TRUE (m.has_value());
    EXPECT_FALSE (m->readable);
    EXPECT_EQ (m->error, "a FLAC file named .wav (renamed .flac it would be read)");
}
