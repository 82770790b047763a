// Shared test helpers: a scoped temporary folder, audio file writers, signal makers,
// a fake play head and a message-loop pump.
#pragma once

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <functional>
#include <optional>

namespace testhelpers
{
/** A fresh folder under the system temp folder, deleted with everything in it. */
class TempFolder
{
public:
    TempFolder();
    ~TempFolder();
    juce::File getFile (const juce::String& relativePath) const { return folder.getChildFile (relativePath); }
    const juce::File& get() const { return folder; }

private:
    juce::File folder;
};

/** Fills channel c, sample i. */
using SampleFunction = std::function<float (int channel, int sample)>;

juce::AudioBuffer<float> makeBuffer (int numChannels, int numSamples, const SampleFunction& fn);

/** Writes a buffer with JUCE's writers; the format follows the extension (.wav, .flac, .aiff). */
bool writeAudioFile (const juce::File& file, const juce::AudioBuffer<float>& buffer, double sampleRate,
                     int bitsPerSample = 24);

/** Writes a WAV, then encodes it to MP3 with Debian's lame and the given options
    (128 kbit/s CBR by default; a mono buffer makes a mono MP3). */
bool writeMp3File (const juce::File& file, const juce::AudioBuffer<float>& buffer, double sampleRate,
                   const juce::StringArray& lameOptions = {"-b", "128"});

/** Decodes an MP3 with lame's own decoder (lame --decode): the independent reference. */
std::optional<juce::AudioBuffer<float>> decodeWithLame (const juce::File& mp3);

/** Reads up to maxFrames from the start; true when every sample read is finite. */
bool readsOnlyFiniteSamples (juce::AudioFormatReader& reader, int maxFrames = 1 << 16);

float sine (double frequency, double sampleRate, int sample, float amplitude = 1.0f);

/** How often the threads of this process with that name (as the kernel keeps it: its
    first 15 characters) have gone to sleep and woken so far. */
long threadWakeUps (const juce::String& threadName);

/** Runs the message loop until the condition holds or the time is up. */
bool pumpMessagesUntil (const std::function<bool()>& condition, int timeoutMs = 2000);
void pumpMessages (int milliseconds = 50);

/** A play head whose answer the test sets; counts how often it was asked. */
class FakePlayHead : public juce::AudioPlayHead
{
public:
    juce::Optional<PositionInfo> getPosition() const override
    {
        ++queries;
        if (!hasPosition)
            return {};
        return info;
    }

    void set (bool playing, std::optional<double> seconds)
    {
        hasPosition = true;
        info = {};
        info.setIsPlaying (playing);
        if (seconds)
            info.setTimeInSeconds (*seconds);
    }

    /** As a host that counts in samples: both the sample and the time in seconds. */
    void setSamples (bool playing, juce::int64 samples, double sampleRate)
    {
        set (playing, (double) samples / sampleRate);
        info.setTimeInSamples (samples);
    }

    bool hasPosition = false;
    PositionInfo info;
    mutable std::atomic<int> queries{0};
};
} // namespace testhelpers
