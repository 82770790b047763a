// The long-term average spectrum of a whole reference file, computed on a thread of its
// own with the spectrum's settings (every frame weighing the same) and kept per file,
// rate and settings, so the view can draw it under the live curves at once.
#pragma once

#include "analysis/SpectrumEngine.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_events/juce_events.h>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

class ReferenceSpectrum : private juce::Thread, private juce::AsyncUpdater
{
public:
    /** A whole file's average: its points' frequencies and both channels' levels in dB. */
    struct Curve
    {
        std::vector<float> frequencies;
        std::vector<float> levels[2];
        double seconds = 0.0; // of audio averaged

        /** The level at a frequency, between the points in log frequency (channels' mean
            in power for channel -1). */
        float levelAt (float hz, int channel) const;
    };

    /** Reads files with the formats given (they must outlive this). */
    explicit ReferenceSpectrum (juce::AudioFormatManager& formats);
    ~ReferenceSpectrum() override;

    /** The average of the file under these settings, computed now if it is not kept yet;
        nothing until it is ready (onReady says when). The file is analysed at its own rate. */
    std::shared_ptr<const Curve> get (const juce::File& file, const SpectrumEngine::Settings& settings);

    /** Called on the message thread when a curve asked for is ready. */
    std::function<void()> onReady;

    /** Computes a file's average here and now (the thread's work; for tests and tools).
        Nothing when the file cannot be read. */
    static std::shared_ptr<const Curve> compute (juce::AudioFormatManager& formats, const juce::File& file,
                                                 const SpectrumEngine::Settings& settings,
                                                 const std::function<bool()>& shouldStop = {});

    /** Curves kept at most (the oldest asked for goes first). */
    static constexpr size_t maxKept = 16;

private:
    void run() override;
    void handleAsyncUpdate() override;

    struct Key
    {
        juce::String path;
        SpectrumEngine::Settings settings;
        bool operator<(const Key& other) const;
    };

    juce::AudioFormatManager& formats;
    std::mutex lock;
    std::map<Key, std::shared_ptr<const Curve>> kept;
    std::vector<Key> order; // oldest first
    std::optional<Key> wanted;
    juce::WaitableEvent work;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ReferenceSpectrum)
};
