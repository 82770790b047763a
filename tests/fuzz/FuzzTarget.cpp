// What every file must satisfy, whatever its bytes.
#include "fuzz/FuzzTarget.h"

#include "formats/AudioFileValidation.h"
#include "playlist/ArtworkHelper.h"
#include "playlist/LoudnessMeter.h"
#include "playlist/PlaylistMetadataAnalyzer.h"

#include <cmath>
#include <random>

namespace fuzz
{
namespace
{
// Runs one file through measurement, loudness, cover artwork and load-and-play on the given
// processor, recording each broken rule as a text problem in a DriveReport instead of stopping.
// Each stage runs inside a StepTimer whose destructor keeps the longest stage time in the report.
// Loudness runs only when measurement found the file readable, and playback only when the load
// succeeds. The seeded mt19937 picks the seek points, so a seed repeats the same run. The
// processor must be prepared beforehand, and driveFile clears its playback at the end.
constexpr int blockSize = 512;

// Measures the scope it lives in: the time is taken when the enclosing block ends, by whatever
// path it ends.
class StepTimer
{
public:
    explicit StepTimer (DriveReport& r) : report (r) {}
    ~StepTimer()
    {
        report.slowestStepMs = juce::jmax (report.slowestStepMs, juce::Time::getMillisecondCounterHiRes() - start);
    }

private:
    DriveReport& report;
    // Initialised with the object, so timing starts when the step's block begins.
    const double start = juce::Time::getMillisecondCounterHiRes();
};

void checkMeasurement (const AudioFileMeasurement& m, DriveReport& report)
{
    auto fail = [&] (const std::string& what) { report.problems.push_back ("measurement: " + what); };

    // An unreadable file passes only if it gives an error text; its other fields are not checked.
    if (!m.readable)
    {
        if (m.error.isEmpty())
            fail ("unreadable without a reason");
        return;
    }

    if (!std::isfinite (m.durationSeconds) || m.durationSeconds < 0.0)
        fail ("duration " + std::to_string (m.durationSeconds));
    if (m.sampleRate < AudioFileValidation::minSampleRate || m.sampleRate > AudioFileValidation::maxSampleRate)
        fail ("rate " + std::to_string (m.sampleRate));
    if (m.numChannels < 1 || m.numChannels > (int) AudioFileValidation::maxChannels)
        fail ("channels " + std::to_string (m.numChannels));
    // Silent or empty files must report RMS as -inf. Any file with a level needs a finite RMS and
    // a crest factor of at least 1, since a peak cannot fall below the RMS.
    const bool noLevel = m.silent || m.noAudio;
    if (noLevel ? !(std::isinf (m.rmsDb) && m.rmsDb < 0.0) : !std::isfinite (m.rmsDb))
        fail ("RMS " + std::to_string (m.rmsDb));
    if (!noLevel && (!std::isfinite (m.crestFactor) || m.crestFactor < 1.0))
        fail ("crest " + std::to_string (m.crestFactor));
    // noAudio must hold exactly when the duration is zero, in both directions.
    if (m.noAudio != (m.durationSeconds == 0.0))
        fail ("a length of " + std::to_string (m.durationSeconds) + " s, " + (m.noAudio ? "" : "not ") +
              "said to hold no audio");
}

void playSome (PelkaDravishAudioProcessor& processor, int blocks, DriveReport& report)
{
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;

    for (int b = 0; b < blocks; ++b)
    {
        // Cleared before each block, so any non-finite value found must come from this
        // processBlock call.
        buffer.clear();
        processor.processBlock (buffer, midi);

        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            for (int i = 0; i < blockSize; ++i)
                if (!std::isfinite (buffer.getSample (ch, i)))
                {
                    report.problems.push_back ("playback: a non-finite sample reached the output");
                    // One report per call is enough, so the remaining blocks are skipped.
                    return;
                }
    }
}
} // namespace

DriveReport driveFile (const juce::File& file, PelkaDravishAudioProcessor& processor, juce::uint32 seed)
{
    DriveReport report;
    std::mt19937 rng (seed);

    {
        StepTimer t (report);
        juce::AudioFormatManager formats;
        AudioFileValidation::registerFormats (formats);
        // An empty result counts as a problem, since nothing here asks the measurement to abort.
        if (const auto m = measureAudioFile (formats, file))
        {
            report.readable = m->readable;
            checkMeasurement (*m, report);
        }
        else
            report.problems.push_back ("measurement: aborted without being asked to");
    }

    if (report.readable)
    {
        StepTimer t (report);
        juce::AudioFormatManager formats;
        AudioFileValidation::registerFormats (formats);
        if (const auto l = LoudnessMeter::measure (formats, file))
        {
            // Each figure is a number, silence's -inf, or unknown with a reason.
            for (const double v : {l->integratedLufs, l->truePeakDbtp})
                if ((std::isinf (v) && v > 0.0) || (std::isnan (v) && l->unknownBecause.isEmpty()))
                    report.problems.push_back ("loudness: a figure of " + std::to_string (v) + " without a reason");
        }
    }

    {
        StepTimer t (report);
        const auto art = getAudioFileArtwork (file);
        // Artwork must come back reduced to at most thumbnailSide on each side.
        if (art.isValid() && (art.getWidth() > CoverPictureDecoder::thumbnailSide ||
                              art.getHeight() > CoverPictureDecoder::thumbnailSide))
            report.problems.push_back ("artwork: kept larger than a thumbnail");
    }

    {
        StepTimer t (report);
        const bool loaded = processor.getPlayback().loadFile (file);

        // The load result must match the player's state, and a failed load must leave a "Cannot
        // read " notice and no file name.
        if (loaded != processor.getFilePlayer().isLoaded())
            report.problems.push_back ("load: result and loaded state disagree");
        if (!loaded && (!processor.getPlayback().getNotice().startsWith ("Cannot read ") ||
                        processor.getFilePlayer().getFileName().isNotEmpty()))
            report.problems.push_back ("load: a failed load does not say so");

        if (loaded)
        {
            processor.getFilePlayer().play();
            playSome (processor, 6, report);

            // Seeks, within the file and past its end.
            const double length = processor.getFilePlayer().getLengthSeconds();
            for (int k = 0; k < 2; ++k)
            {
                // Targets range from 0 to 1.2 times the length, so some land past the end; a
                // non-finite length is treated as 0.
                processor.getFilePlayer().seek (std::uniform_real_distribution<double> (0.0, 1.2) (rng) *
                                                (std::isfinite (length) ? length : 0.0));
                playSome (processor, 3, report);
            }

            // Play past the end, where the player stops by itself.
            processor.getFilePlayer().seek ((std::isfinite (length) ? length : 0.0) + 1.0);
            playSome (processor, 2, report);
        }

        // Leaves the processor with no file, so the same processor can take the next file.
        processor.getPlayback().clear();
    }

    return report;
}
} // namespace fuzz
