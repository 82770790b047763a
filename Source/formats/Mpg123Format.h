// Reads MP3 files through libmpg123: robust against damaged streams, and gapless
// (the encoder's delay and padding, when a LAME tag states them, are not played).
#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

class Mpg123Format : public juce::AudioFormat
{
public:
    Mpg123Format();

    juce::Array<int> getPossibleSampleRates() override;
    juce::Array<int> getPossibleBitDepths() override { return {}; }
    bool canDoStereo() override { return true; }
    bool canDoMono() override { return true; }
    bool isCompressed() override { return true; }

    /** A reader of the stream, or nullptr (and the stream deleted if asked) when
        libmpg123 finds no MPEG audio in it. */
    juce::AudioFormatReader* createReaderFor (juce::InputStream* sourceStream,
                                              bool deleteStreamIfOpeningFails) override;

    /** Reading only: MP3 files are made by encoders such as lame. */
    juce::AudioFormatWriter* createWriterFor (juce::OutputStream*, double, unsigned int, int,
                                              const juce::StringPairArray&, int) override
    {
        return nullptr;
    }
};
