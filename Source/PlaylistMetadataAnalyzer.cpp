// Measures imported files on a background thread, one at a time, in playlist order.
#include "PlaylistMetadataAnalyzer.h"

#include "ArtworkHelper.h"

#include <cmath>

namespace
{
// Sleep between playlist scans while no item is waiting to be measured.
constexpr int idlePollMs = 100;
constexpr int stopTimeoutMs = 5000;
// Frames per read. This bounds the buffer to channels × 8192 floats, for example 64 × 8192 × 4
// bytes = 2 MiB.
constexpr int chunkFrames = 8192;
constexpr int maxChannels = 64;

// Header claims beyond these are treated as an unreadable file.
bool hasSaneHeader (const juce::AudioFormatReader& reader)
{
    return reader.numChannels > 0 && reader.numChannels <= (unsigned int) maxChannels &&
           std::isfinite (reader.sampleRate) && reader.sampleRate > 0.0 && reader.sampleRate <= 10'000'000.0 &&
           reader.lengthInSamples >= 0;
}
} // namespace

// Opens the file, rejects implausible headers, and sums squares and the peak magnitude of the
// first secondsToMeasure seconds, channel by channel, in chunks. An unreadable file still yields a
// measurement, with readable false. Nothing is returned only when shouldAbort stops it.
std::optional<AudioFileMeasurement> measureAudioFile (juce::AudioFormatManager& formats, const juce::File& file,
                                                      double secondsToMeasure, const std::function<bool()>& shouldAbort)
{
    AudioFileMeasurement m;
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));

    // Here readable stays false and every figure keeps its default.
    if (reader == nullptr || !hasSaneHeader (*reader))
        return m;

    m.readable = true;
    m.sampleRate = reader->sampleRate;
    m.isStereo = reader->numChannels >= 2;
    // Duration covers the whole file, not only the measured stretch.
    m.durationSeconds = (double) reader->lengthInSamples / reader->sampleRate;

    // Both factors are truncated: a rate of 44100 with 5.0 s gives 220500 frames, and 2.5 s would
    // count as 2 s.
    const auto stretch = (juce::int64) (int) reader->sampleRate * (juce::int64) secondsToMeasure;
    // Clamping to the int range keeps the cast below in range.
    const auto length = juce::jlimit<juce::int64> (0, std::numeric_limits<int>::max(), reader->lengthInSamples);
    const auto n = (int) juce::jmin (stretch, length);

    // With zero frames to measure, the level stays at its default of -96 dB with crest 1.
    if (n <= 0)
        return m;

    const auto numChannels = (int) reader->numChannels;
    juce::AudioBuffer<float> chunk (numChannels, juce::jmin (n, chunkFrames));

    // One float accumulator over channel 0 first, each channel from its first
    // sample: the same arithmetic as one pass over a whole buffer, in bounded memory.
    float sum = 0.0f, peak = 0.0f;

    // Each chunk read fetches every channel but uses only channel ch, so the measured stretch is
    // read once per channel.
    for (int ch = 0; ch < numChannels; ++ch)
    {
        for (int pos = 0; pos < n; pos += chunk.getNumSamples())
        {
            // Checked before every chunk; a stop discards the partial sums.
            if (shouldAbort && shouldAbort())
                return std::nullopt;

            const int len = juce::jmin (chunk.getNumSamples(), n - pos);
            // Each chunk starts from silence rather than from the previous chunk's data.
            chunk.clear();
            reader->read (&chunk, 0, len, pos, true, true);

            const float* x = chunk.getReadPointer (ch);
            for (int i = 0; i < len; ++i)
            {
                sum += x[i] * x[i];
                peak = juce::jmax (peak, std::abs (x[i]));
            }
        }
    }

    // Averages over all samples of all channels: stereo with 220500 frames divides by 441000.
    const float meanSquare = sum / ((float) n * (float) numChannels);

    // Silence skips this, which avoids log10 of 0 and a division by zero.
    if (meanSquare > 0.0f)
    {
        const float rms = std::sqrt (meanSquare);
        // An RMS of 0.5 gives about -6.02 dB; a full-scale sine has peak 1 and RMS 0.707, so its
        // crest is about 1.41.
        m.rmsDb = (double) (20.0f * std::log10 (rms));
        m.crestFactor = (double) (peak / rms);
    }

    return m;
}

// The thread is only created here; addFilesToPlaylist starts it.
PelkaDravishAudioProcessor::PlaylistMetadataAnalyzer::PlaylistMetadataAnalyzer (
    PelkaDravishAudioProcessor& ownerToUse) :
    juce::Thread ("PlaylistMetadataAnalyzer"),
    owner (ownerToUse)
{
}

PelkaDravishAudioProcessor::PlaylistMetadataAnalyzer::~PlaylistMetadataAnalyzer()
{
    // Run checks threadShouldExit between items, and the abort closure checks it between chunks,
    // so the stop request is seen at the next such point.
    stopThread (stopTimeoutMs);
}

void PelkaDravishAudioProcessor::PlaylistMetadataAnalyzer::run()
{
    // Finds the first unmeasured item under the lock, then measures it outside the lock. It writes
    // the results back under the lock and posts a change notice, then repeats until asked to exit.
    while (!threadShouldExit())
    {
        int index = -1;
        juce::File file;

        {
            const juce::ScopedLock sl (owner.playlistLock);
            for (int i = 0; i < owner.playlist.size(); ++i)
            {
                if (!owner.playlist.getReference (i).analysed)
                {
                    index = i;
                    file = owner.playlist.getReference (i).file;
                    break;
                }
            }
        }

        // Nothing is pending, so it sleeps and scans again, picking up items that arrive later.
        if (index < 0)
        {
            wait (idlePollMs);
            continue;
        }

        // A separate manager with only the basic formats, so this thread never touches the
        // processor's own formatManager.
        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        const auto measured = measureAudioFile (formats, file, 5.0, [this] { return threadShouldExit(); });

        if (!measured)
            return; // asked to stop part-way: the item stays unmeasured

        const auto m = *measured;
        // Artwork is read outside the lock, like the measurement.
        const auto artwork = getAudioFileArtwork (file);

        {
            // Found again by index: appends may have moved the array meanwhile, but
            // items are never removed or reordered.
            const juce::ScopedLock sl (owner.playlistLock);
            auto& item = owner.playlist.getReference (index);
            item.durationSeconds = m.durationSeconds;
            item.sampleRate = m.sampleRate;
            item.isStereo = m.isStereo;
            item.rmsDb = m.rmsDb;
            item.crestFactor = m.crestFactor;
            item.artwork = artwork;
            // This is set even for an unreadable file, so each item is measured once and never
            // rescanned.
            item.analysed = true;
        }

        // Called after the lock is released; the notice runs on the message thread.
        owner.triggerPlaylistChangedCallback();
    }
}
