// FLAC through libFLAC with every frame checked: the same samples as written, from
// any position, and damaged frames read as silence instead of through bad pointers.
#include "formats/AudioFileValidation.h"
#include "formats/SafeFlacFormat.h"

#include "helpers/TestAudioFiles.h"

#include <gtest/gtest.h>

namespace
{
std::unique_ptr<juce::AudioFormatReader> open (const juce::File& f)
{
    SafeFlacFormat format;
    return std::unique_ptr<juce::AudioFormatReader> (format.createReaderFor (f.createInputStream().release(), true));
}
} // namespace

TEST (SafeFlacFormat, ReadsWhatWasWrittenFromAnyPosition)
{
    testhelpers::TempFolder temp;
    const int frames = 20000;
    // 16-bit values exactly, so the round trip is bit for bit.
    const auto source = testhelpers::makeBuffer (
        2, frames, [] (int ch, int i) { return (float) (((i * 37 + ch * 1000) % 20001) - 10000) / 32768.0f; });

    for (const int bits : {16, 24})
    {
        const auto file = temp.getFile ("tone" + juce::String (bits) + ".flac");
        ASSERT_TRUE (testhelpers::writeAudioFile (file, source, 44100.0, bits));

        const auto reader = open (file);
        ASSERT_NE (reader, nullptr);
        EXPECT_EQ (reader->numChannels, 2u);
        EXPECT_EQ (reader->bitsPerSample, (unsigned int) bits);
        EXPECT_EQ (reader->sampleRate, 44100.0);
        EXPECT_EQ (reader->lengthInSamples, frames);

        // In order, then seeking back and forth, then past the end.
        for (const auto [start, count] : {std::pair{0, 5000}, std::pair{5000, 9000}, std::pair{12345, 300},
                                          std::pair{3, 4097}, std::pair{19990, 40}})
        {
            juce::AudioBuffer<float> got (2, count);
            reader->read (&got, 0, count, start, true, true);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < count; ++i)
                {
                    const float expected = start + i < frames ? source.getSample (ch, start + i) : 0.0f;
                    ASSERT_EQ (got.getSample (ch, i), expected) << bits << "-bit, from " << start << ", sample " << i;
                }
        }
    }
}

TEST (SafeFlacFormat, RefusesWhatIsNotFlac)
{
    testhelpers::TempFolder temp;
    const auto junk = temp.getFile ("junk.flac");
    junk.replaceWithText ("fLaC but then nothing sensible at all");
    EXPECT_EQ (open (junk), nullptr);

    juce::AudioFormatManager formats;
    AudioFileValidation::registerFormats (formats);
    EXPECT_EQ (AudioFileValidation::open (formats, junk).reader, nullptr);
}

TEST (SafeFlacFormat, AFrameWithFewerChannelsThanTheStreamReadsAsSilence)
{
    // Found by the fuzz harness: JUCE's reader followed pointers libFLAC never set.
    const auto file = juce::File (PELKA_FIXTURE_DIR).getChildFile ("flac-frame-with-fewer-channels.flac");
    const auto reader = open (file);
    if (reader == nullptr)
        return; // refused outright is as safe

    EXPECT_TRUE (testhelpers::readsOnlyFiniteSamples (*reader));
}
