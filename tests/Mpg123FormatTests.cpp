// MP3 through libmpg123: gapless (the encoder's delay and padding are not played),
// the same audio from any position, and damaged streams read as silence.
#include "Mpg123Format.h"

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
