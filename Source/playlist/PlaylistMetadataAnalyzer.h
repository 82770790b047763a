// Background thread that measures each newly imported playlist file once, in
// playlist order: duration, rate, layout, RMS level and crest factor of its first
// seconds; then, once every file has those, each file's whole-file loudness.
#pragma once

#include "playlist/Playlist.h"

#include <functional>
#include <optional>

/** How long one file may take to measure before it counts as unreadable. */
constexpr double defaultMeasurementBudgetSeconds = 10.0;

/** Measures a file with the given format manager: duration, rate, layout, and the
    RMS level and crest factor of its first `secondsToMeasure` seconds over all
    channels together, in one pass in double precision. Opens the file through
    AudioFileValidation, so a header it refuses counts as unreadable with the reason;
    so does a file whose reading takes longer than `budgetSeconds`. Reads in bounded
    chunks; returns nothing if `shouldAbort` says so between chunks. */
std::optional<AudioFileMeasurement> measureAudioFile (juce::AudioFormatManager& formats, const juce::File& file,
                                                      double secondsToMeasure = 5.0,
                                                      const std::function<bool()>& shouldAbort = {},
                                                      double budgetSeconds = defaultMeasurementBudgetSeconds);

class PlaylistMetadataAnalyzer : private juce::Thread, private Playlist::Listener
{
public:
    /** The level and crest of each row are of its first this many seconds (the whole-file
        loudness is measured after). */
    static constexpr double firstSeconds = 5.0;

    /** Starts measuring when the first files arrive, not before: hosts construct
        plug-ins they never run. */
    explicit PlaylistMetadataAnalyzer (Playlist& playlistToMeasure);
    ~PlaylistMetadataAnalyzer() override;

    bool isRunning() const { return isThreadRunning(); }

private:
    void run() override;
    void playlistChanged() override;

    Playlist& playlist;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PlaylistMetadataAnalyzer)
};
