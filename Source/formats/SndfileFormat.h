// Reads the WAV and AIFF families (WAV, BWF, RF64, Wave64; AIFF, AIFF-C) through
// libsndfile, whose handling of every chunk around the audio is bounded and fuzzed:
// metadata chunks are skipped by their sizes, never parsed into unbounded memory.
#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

class SndfileFormat : public juce::AudioFormat
{
public:
    /** The WAV family (RIFF, RF64, BW64, Wave64 containers). */
    static std::unique_ptr<SndfileFormat> wav();
    /** The AIFF family (AIFF, AIFF-C). */
    static std::unique_ptr<SndfileFormat> aiff();

    juce::Array<int> getPossibleSampleRates() override { return {}; }
    juce::Array<int> getPossibleBitDepths() override { return {8, 16, 24, 32, 64}; }
    bool canDoStereo() override { return true; }
    bool canDoMono() override { return true; }

    /** A reader of the stream, or nullptr (and the stream deleted if asked) when it
        does not start like this family's files or libsndfile cannot read it. The
        reader delivers floats; bitsPerSample is the file's own depth. */
    juce::AudioFormatReader* createReaderFor (juce::InputStream* sourceStream,
                                              bool deleteStreamIfOpeningFails) override;

    /** Reading only: test files are written with JUCE's own formats. */
    juce::AudioFormatWriter* createWriterFor (juce::OutputStream*, double, unsigned int, int,
                                              const juce::StringPairArray&, int) override
    {
        return nullptr;
    }

private:
    enum class Family
    {
        wav,
        aiff
    };

    SndfileFormat (Family, const juce::String& name, const juce::StringArray& extensions);

    Family family;
};
