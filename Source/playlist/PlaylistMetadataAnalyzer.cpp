// Measures imported files on a background thread, one at a time, in playlist order.
#include "playlist/PlaylistMetadataAnalyzer.h"

#include "formats/AudioFileValidation.h"
#include "playlist/ArtworkHelper.h"
#include "playlist/LoudnessMeter.h"

#include <cmath>
#include <limits>

namespace
{
constexpr int stopTimeoutMs = 5000;
constexpr int chunkFrames = 8192;
} // namespace

std::optional<AudioFileMeasurement> measureAudioFile (juce::AudioFormatManager& formats, const juce::File& file,
                                                      double secondsToMeasure, const std::function<bool()>& shouldAbort,
                                                      double budgetSeconds)
{
    AudioFileMeasurement m;
    const auto started = juce::Time::getMillisecondCounterHiRes();

    // A restored playlist may name files that have gone since.
    if (!file.exists())
    {
        m.missing = true;
        m.error = "the file is missing";
        return m;
    }

    auto opened = AudioFileValidation::open (formats, file);

    if (opened.reader == nullptr)
    {
        m.error = opened.error;
        return m;
    }

    auto& reader = *opened.reader;
    const auto claims = AudioFileValidation::Claims::of (reader);
    const auto numChannels = (int) reader.numChannels;
    const auto length = reader.lengthInSamples;
    const auto stretch = (juce::int64) std::ceil (reader.sampleRate * juce::jmax (0.0, secondsToMeasure));
    const auto n = juce::jmin (stretch, length);

    juce::AudioBuffer<float> chunk (numChannels, (int) juce::jlimit<juce::int64> (1, chunkFrames, n));
    double sum = 0.0, peak = 0.0;
    juce::int64 finiteCount = 0;

    // One pass, every channel of each chunk at once: each frame is read and decoded once.
    for (juce::int64 pos = 0; pos < n; pos += chunk.getNumSamples())
    {
        if (shouldAbort && shouldAbort())
            return std::nullopt;

        if (juce::Time::getMillisecondCounterHiRes() - started > budgetSeconds * 1000.0)
        {
            m.error = "reading took longer than " + juce::String (budgetSeconds, 0) + " s";
            return m;
        }

        const int len = (int) juce::jmin<juce::int64> (chunk.getNumSamples(), n - pos);
        chunk.clear();
        reader.read (&chunk, 0, len, pos, true, true);

        if (!(AudioFileValidation::Claims::of (reader) == claims))
        {
            m.error = "its header changed while it was read";
            return m;
        }

        for (int ch = 0; ch < numChannels; ++ch)
        {
            const float* x = chunk.getReadPointer (ch);
            for (int i = 0; i < len; ++i)
            {
                const double v = x[i];
                if (!std::isfinite (v))
                {
                    ++m.nonFiniteSamples;
                    continue;
                }
                sum += v * v;
                peak = juce::jmax (peak, std::abs (v));
                ++finiteCount;
            }
        }
    }

    m.readable = true;
    m.sampleRate = reader.sampleRate;
    m.numChannels = numChannels;
    m.durationSeconds = (double) length / reader.sampleRate;
    m.lengthInFrames = length;
    m.bitsPerSample = (int) reader.bitsPerSample;
    m.formatName = reader.getFormatName();
    if (opened.claimedFrames > length)
        m.claimedSeconds = (double) opened.claimedFrames / reader.sampleRate;

    if (finiteCount > 0 && sum > 0.0)
    {
        const double rms = std::sqrt (sum / (double) finiteCount);
        m.rmsDb = 20.0 * std::log10 (rms);
        // No signal has a peak below its RMS; rounding of a constant could say otherwise.
        m.crestFactor = std::max (1.0, peak / rms);
    }
    else if (length == 0)
    {
        // No level at all: neither silence nor a figure.
        m.noAudio = true;
        m.rmsDb = -std::numeric_limits<double>::infinity();
        m.crestFactor = 0.0;
    }
    else
    {
        // Digital silence has no level at all: a figure like -96 dB would look louder
        // than real material recorded quieter than that.
        m.silent = true;
        m.rmsDb = -std::numeric_limits<double>::infinity();
        m.crestFactor = 0.0;
    }

    return m;
}

PlaylistMetadataAnalyzer::PlaylistMetadataAnalyzer (Playlist& p) : juce::Thread ("Playlist analyser"), playlist (p)
{
    playlist.addListener (this);
}

PlaylistMetadataAnalyzer::~PlaylistMetadataAnalyzer()
{
    playlist.removeListener (this);
    signalThreadShouldExit();
    playlist.itemsAdded().signal();
    stopThread (stopTimeoutMs);
}

void PlaylistMetadataAnalyzer::playlistChanged()
{
    if (!isThreadRunning() && playlist.nextToMeasure())
        startThread (juce::Thread::Priority::background);
}

void PlaylistMetadataAnalyzer::run()
{
    juce::AudioFormatManager formats;
    AudioFileValidation::registerFormats (formats);

    while (!threadShouldExit())
    {
        const auto next = playlist.nextToMeasure();
        if (!next)
        {
            // Every file has its first figures: then the whole-file loudness, one by one.
            if (const auto forLoudness = playlist.nextForLoudness())
            {
                const auto [index, file] = *forLoudness;
                // New files get their first figures first: a long file's loudness gives
                // way and starts again once they have them.
                bool gaveWay = false;
                const auto loudness = LoudnessMeter::measure (formats, file,
                                                              [this, &gaveWay]
                                                              {
                                                                  gaveWay = playlist.nextToMeasure().has_value();
                                                                  return threadShouldExit() || gaveWay;
                                                              });
                if (threadShouldExit())
                    return;
                if (!gaveWay)
                    playlist.storeLoudness (index, file, loudness);
                continue;
            }

            // Every file is done: sleep until files are added or the analyser goes.
            playlist.itemsAdded().wait (-1);
            continue;
        }

        const auto [index, file] = *next;
        const auto measured = measureAudioFile (formats, file, firstSeconds, [this] { return threadShouldExit(); });

        if (!measured)
            return; // asked to stop part-way: the item stays unmeasured

        // A file that is not readable audio is not worth decoding a picture from.
        const auto artwork = measured->readable ? getAudioFileArtwork (file) : juce::Image();
        playlist.storeMeasurement (index, file, *measured, artwork);
    }
}
