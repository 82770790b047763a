// MP3 through libmpg123: gapless (the encoder's delay and padding are not played),
// the same audio from any position, and damaged streams read as silence.
#include "formats/Mpg123Format.h"
#include "fuzz/HostileFiles.h"

#include "helpers/TestAudioFiles.h"

#include <gtest/gtest.h>

namespace
{
std::unique_ptr<juce::AudioFormatReader> open (const juce::File& f)
{
    Mpg123Format format;
    return std::unique_ptr<juce::AudioFormatReader> (format.createReaderFor (f.createInputStream().release(), true));
}

// A click every 4800 frames on silence: where the clicks land tells the alignment.
juce::AudioBuffer<float> clicks (int frames)
{
    return testhelpers::makeBuffer (2, frames, [] (int, int i) { return i % 4800 == 2400 ? 0.9f : 0.0f; });
}

int loudestFrame (const juce::AudioBuffer<float>& b, int from, int to)
{
    int best = from;
    for (int i = from; i < to; ++i)
        if (std::abs (b.getSample (0, i)) > std::abs (b.getSample (0, best)))
            best = i;
    return best;
}
} // namespace

TEST (Mpg123Format, PlaysGaplesslyWithTheSourcesLengthAndAlignment)
{
    testhelpers::TempFolder temp;
    const auto file = temp.getFile ("clicks.mp3");
    const int frames = 48000;
    ASSERT_TRUE (testhelpers::writeMp3File (file, clicks (frames), 48000.0));

    const auto reader = open (file);
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->sampleRate, 48000.0);
    EXPECT_EQ (reader->numChannels, 2u);
    EXPECT_EQ (reader->lengthInSamples, frames) << "lame's delay and padding are not part of the audio";

    juce::AudioBuffer<float> all (2, frames);
    reader->read (&all, 0, frames, 0, true, true);
    for (int click = 2400; click < frames; click += 4800)
        EXPECT_NEAR (loudestFrame (all, click - 600, click + 600), click, 2) << "click at " << click;

    // From anywhere, the same audio as read in one go.
    for (const int start : {12345, 100, 40000, 0})
    {
        juce::AudioBuffer<float> part (2, 2000);
        reader->read (&part, 0, 2000, start, true, true);
        for (int i = 0; i < 2000 && start + i < frames; ++i)
            ASSERT_NEAR (part.getSample (0, i), all.getSample (0, start + i), 1.0e-4f) << start << " + " << i;
    }
}

//==============================================================================
// Against lame's own decoder: the same length to the sample and the same audio at the
// same place, for the kinds of file people have.
struct LameCase
{
    const char* name;
    int channels;
    double rate;
    const char* options;
};

class Mpg123AgainstLame : public ::testing::TestWithParam<LameCase>
{
};

TEST_P (Mpg123AgainstLame, LengthAndSamplesMatchLameDecode)
{
    const auto& c = GetParam();
    testhelpers::TempFolder temp;
    const auto file = temp.getFile ("case.mp3");

    // 1.3 s (not a whole number of MP3 frames) of a chirp and noise, so any offset shows.
    juce::Random rng (5);
    const int frames = (int) (1.3 * c.rate);
    const auto source = testhelpers::makeBuffer (
        c.channels, frames,
        [&] (int ch, int i)
        {
            const double t = i / c.rate;
            return (float) (0.4 * std::sin (juce::MathConstants<double>::twoPi * (200.0 + 2000.0 * t) * t + ch) +
                            0.05 * (rng.nextDouble() - 0.5));
        });
    ASSERT_TRUE (testhelpers::writeMp3File (file, source, c.rate, juce::StringArray::fromTokens (c.options, false)));

    const auto reference = testhelpers::decodeWithLame (file);
    ASSERT_TRUE (reference.has_value());
    const auto reader = open (file);
    ASSERT_NE (reader, nullptr);

    EXPECT_EQ (reader->sampleRate, c.rate);
    EXPECT_EQ ((int) reader->numChannels, reference->getNumChannels());
    ASSERT_EQ (reader->lengthInSamples, reference->getNumSamples());
    EXPECT_EQ (reader->lengthInSamples, frames);

    juce::AudioBuffer<float> ours ((int) reader->numChannels, frames);
    reader->read (&ours, 0, frames, 0, true, true);

    // lame writes 16-bit: within two steps of it, everywhere.
    for (int ch = 0; ch < ours.getNumChannels(); ++ch)
        for (int i = 0; i < frames; ++i)
            ASSERT_NEAR (ours.getSample (ch, i), reference->getSample (ch, i), 2.0f / 32768.0f)
                << "channel " << ch << " frame " << i;

    // A seek lands on the sample: the same audio as reading through.
    for (const int start : {1, 1151, 1152, 20000, frames - 700})
    {
        juce::AudioBuffer<float> part ((int) reader->numChannels, 600);
        reader->read (&part, 0, 600, start, true, true);
        for (int i = 0; i < 600; ++i)
            ASSERT_NEAR (part.getSample (0, i), ours.getSample (0, start + i), 1.0e-6f) << start << " + " << i;
    }
}

INSTANTIATE_TEST_SUITE_P (
    Mpg123Format, Mpg123AgainstLame,
    ::testing::Values (LameCase{"StereoCbr44k", 2, 44100.0, "-b 128"}, LameCase{"StereoVbr44k", 2, 44100.0, "-V 2"},
                       LameCase{"MonoCbr44k", 1, 44100.0, "-b 96"}, LameCase{"MonoVbr44k", 1, 44100.0, "-V 4"},
                       LameCase{"StereoCbr48k", 2, 48000.0, "-b 192"}, LameCase{"StereoVbr48k", 2, 48000.0, "-V 0"},
                       LameCase{"MonoCbr48k", 1, 48000.0, "-b 64"}, LameCase{"MonoVbr48k", 1, 48000.0, "-V 6"}),
    [] (const auto& info) { return std::string (info.param.name); });

//==============================================================================
TEST (Mpg123Format, CutOrJunkFilledFilesPlayWhatTheyCan)
{
    testhelpers::TempFolder temp;
    const auto good = temp.getFile ("good.mp3");
    const int frames = 96000;
    ASSERT_TRUE (testhelpers::writeMp3File (good, clicks (frames), 48000.0));
    juce::MemoryBlock bytes;
    ASSERT_TRUE (good.loadFileAsData (bytes));

    juce::AudioBuffer<float> intact (2, frames);
    open (good)->read (&intact, 0, frames, 0, true, true);

    struct Damage
    {
        const char* name;
        std::function<void (juce::MemoryBlock&)> apply;
    };
    const Damage cases[] = {
        {"cut in half", [] (juce::MemoryBlock& b) { b.setSize (b.getSize() / 2); }},
        {"junk in the second half",
         [] (juce::MemoryBlock& b)
         {
             juce::Random rng (9);
             for (size_t i = b.getSize() / 2; i < b.getSize() * 3 / 4; ++i)
                 b[i] = (char) rng.nextInt (256);
         }},
    };

    for (const auto& d : cases)
    {
        auto damaged = bytes;
        d.apply (damaged);
        const auto file = temp.getFile (juce::String (d.name).replaceCharacter (' ', '-') + ".mp3");
        ASSERT_TRUE (file.replaceWithData (damaged.getData(), damaged.getSize()));

        const auto reader = open (file);
        ASSERT_NE (reader, nullptr) << d.name;

        // The first third is intact, and plays as it did.
        juce::AudioBuffer<float> got (2, frames / 3);
        reader->read (&got, 0, frames / 3, 0, true, true);
        for (int i = 0; i < frames / 3; ++i)
            ASSERT_NEAR (got.getSample (0, i), intact.getSample (0, i), 1.0e-6f) << d.name << " frame " << i;

        EXPECT_TRUE (testhelpers::readsOnlyFiniteSamples (*reader, 200000)) << d.name;
    }
}

TEST (Mpg123Format, RefusesWhatHoldsNoMpegAudio)
{
    testhelpers::TempFolder temp;
    const auto junk = temp.getFile ("junk.mp3");
    junk.replaceWithText ("ID3 but then nothing an MP3 decoder could use");
    EXPECT_EQ (open (junk), nullptr);
}

TEST (Mpg123Format, TheStreamThatBrokeJucesDecoderReadsFinite)
{
    // Found by libFuzzer: JUCE's decoder copied overlapping memory on it.
    const auto reader = open (juce::File (PELKA_FIXTURE_DIR).getChildFile ("mp3-overlapping-reservoir-copy.mp3"));
    if (reader == nullptr)
        return; // refused outright is as safe

    EXPECT_TRUE (testhelpers::readsOnlyFiniteSamples (*reader));
}

namespace
{
/** MPEG-1 Layer III frames counted by walking their headers, as the standard lays them out. */
int countLayer3Frames (const juce::MemoryBlock& mp3)
{
    static const int kbps[] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0};
    static const int rates[] = {44100, 48000, 32000, 0};
    const auto* b = static_cast<const juce::uint8*> (mp3.getData());
    size_t at = 0;
    int frames = 0;
    while (at + 4 <= mp3.getSize() && b[at] == 0xff && (b[at + 1] & 0xfe) == 0xfa)
    {
        const int bitrate = kbps[b[at + 2] >> 4] * 1000, rate = rates[(b[at + 2] >> 2) & 3];
        if (bitrate == 0 || rate == 0)
            break;
        at += (size_t) (144 * bitrate / rate + ((b[at + 2] >> 1) & 1));
        ++frames;
    }
    return frames;
}
} // namespace

// Without an encoder's Info tag the length is counted, not guessed from the file's size:
// a cover picture in front of the audio is not audio.
TEST (Mpg123Format, ALargeTagInFrontIsNotCountedAsAudio)
{
    testhelpers::TempFolder temp;
    struct Case
    {
        const char* name;
        double seconds;
        int coverBytes;
    };
    const Case cases[] = {{"1 s behind a 128 KB cover", 1.0, 128 * 1024}, {"5 s behind a 2 MB cover", 5.0, 2 << 20}};

    for (const auto& c : cases)
    {
        const auto bare = temp.getFile ("bare.mp3");
        const auto tone = testhelpers::makeBuffer (
            2, (int) (c.seconds * 44100), [] (int, int i) { return testhelpers::sine (440.0, 44100.0, i, 0.5f); });
        ASSERT_TRUE (testhelpers::writeMp3File (bare, tone, 44100.0, {"-b", "128", "-t"})) << "needs lame";

        juce::MemoryBlock audio;
        bare.loadFileAsData (audio);
        const int frames = countLayer3Frames (audio);
        ASSERT_GT (frames, (int) (c.seconds * 38)) << c.name;

        juce::Random random (7);
        juce::MemoryBlock cover ((size_t) c.coverBytes);
        random.fillBitsRandomly (cover.getData(), cover.getSize());
        // No frame sync in the picture, so only the tag's size can tell where the audio starts.
        for (size_t i = 0; i < cover.getSize(); ++i)
            if (static_cast<juce::uint8*> (cover.getData())[i] == 0xff)
                static_cast<juce::uint8*> (cover.getData())[i] = 0;
        auto tagged = fuzz::id3v23Tag ({{"APIC", 0, fuzz::apicBody (cover, "image/jpeg")}});
        tagged.append (audio.getData(), audio.getSize());
        const auto file = temp.getFile ("tagged.mp3");
        ASSERT_TRUE (file.replaceWithData (tagged.getData(), tagged.getSize()));

        const auto reader = open (file);
        ASSERT_NE (reader, nullptr) << c.name;
        EXPECT_NEAR ((double) reader->lengthInSamples, frames * 1152.0, 1152.0) << c.name;
        EXPECT_NEAR ((double) reader->lengthInSamples / 44100.0, c.seconds, 0.1) << c.name;
    }
}
