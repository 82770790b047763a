// Reads FLAC files through libFLAC, refusing every frame that disagrees with the
// stream's own header (JUCE's reader trusts each frame's channel count and reads
// through pointers libFLAC never set when a damaged frame has fewer channels).
#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

class SafeFlacFormat : public juce::AudioFormat
{
public:
    SafeFlacFormat();

    juce::Array<int> getPossibleSampleRates() override;
    juce::Array<int> getPossibleBitDepths() override;
    bool canDoStereo() override { return true; }
    bool canDoMono() override { return true; }
    bool isCompressed() override { return true; }

    /** A reader of the stream, or nullptr (and the stream deleted if asked) when it is
        not FLAC or its header cannot be read. */
    juce::AudioFormatReader* createReaderFor (juce::InputStream* sourceStream,
                                              bool deleteStreamIfOpeningFails) override;

    /** Reading only: FLAC files are written with JUCE's own format. */
    juce::AudioFormatWriter* createWriterFor (juce::OutputStream*, double, unsigned int, int,
                                              const juce::StringPairArray&, int) override
    {
        return nullptr;
    }
};
