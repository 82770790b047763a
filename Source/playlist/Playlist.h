// The imported files in order, what was measured of each, and the selection: shared by
// the importer, the analyser and the window, each change announced on the message thread.
#pragma once

#include "playlist/LoudnessMeter.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_events/juce_events.h>
#include <juce_graphics/juce_graphics.h>

#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

/** What the background analyser measured of one file. */
struct AudioFileMeasurement
{
    bool readable = false;
    juce::String error; // why the file is unreadable
    double durationSeconds = 0.0;
    double sampleRate = 0.0;
    int numChannels = 0;
    juce::int64 lengthInFrames = 0;
    int bitsPerSample = 0;
    juce::String formatName;          // e.g. "WAV file", as the reader names it
    double rmsDb = -96.0;             // -infinity for digital silence
    double crestFactor = 1.0;         // peak over RMS, at least 1; 0 for digital silence, which has none
    bool silent = false;              // readable, and every sample measured is zero
    bool noAudio = false;             // readable, but it holds no audio frames at all
    bool missing = false;             // the file is no longer there
    double claimedSeconds = 0.0;      // cut short: the length its header claims (0 when whole)
    juce::int64 nonFiniteSamples = 0; // NaN or infinite samples, left out of the figures
};

class Playlist : private juce::AsyncUpdater
{
public:
    /** One imported file and, once analysed, what was measured of it. */
    struct Item
    {
        juce::File file;
        bool analysed = false;
        AudioFileMeasurement measurement;
        juce::Image artwork;
        bool loudnessDone = false;                   // tried, whether or not it could be measured
        std::optional<LoudnessMeasurement> loudness; // of the whole file
        bool reference = false;                      // the row the mix is compared with
    };

    /** What one addition did. */
    struct AddResult
    {
        int added = 0;
        int duplicates = 0;
    };

    /** Told on the message thread, some time after the change (changes coalesce). */
    struct Listener
    {
        virtual ~Listener() = default;
        virtual void playlistChanged() {}
        virtual void playlistSelectionChanged() {}
    };

    Playlist();
    ~Playlist() override;

    //==============================================================================
    // Any thread.

    /** Appends the files not already in the playlist under any path to the same file
        (found by canonical path in constant time). */
    AddResult add (const juce::Array<juce::File>& files);

    int size() const;
    /** A copy of one row, or nothing past the end. */
    std::optional<Item> getItem (int index) const;
    std::vector<Item> getItems() const;

    /** The row of the file (under any path to it), or -1. */
    int indexOf (const juce::File& file) const;

    int getSelectedIndex() const;
    /** Selects a row (-1 for none); out-of-range rows are refused. */
    bool setSelectedIndex (int index);

    /** Empties the playlist and its selection, and forgets what an undo would restore
        (a playlist replaced by a saved one). */
    void clear();

    /** Takes the rows out (any order, repeats and rows past the end ignored) and keeps
        them for undoRemoval, in place of what an earlier removal kept. The selected row
        shifts with the rows before it, or goes (-1) if it was taken out. Returns how many
        were removed. */
    int remove (std::vector<int> rows);

    /** Marks the row the mix is compared with (-1: none); at most one row is. Out-of-range
        rows are refused. The mark moves with its row, and goes and comes back with it. */
    bool setReference (int index);
    int getReferenceIndex() const;

    /** The rows whose file was found missing or unreadable. */
    std::vector<int> missingOrUnreadableRows() const;

    /** Puts the rows of the last removal back where they were (those not added again
        meanwhile); returns how many. */
    int undoRemoval();
    int getNumUndoableRows() const;

    /** The first file not measured yet, in playlist order. */
    std::optional<std::pair<int, juce::File>> nextToMeasure() const;

    /** Stores what was measured of the file at that row; nothing if the row holds
        another file by now (the playlist was replaced meanwhile). */
    void storeMeasurement (int index, const juce::File& file, const AudioFileMeasurement& measurement,
                           const juce::Image& artwork);

    /** The first measured, readable file whose whole-file loudness is still to do. */
    std::optional<std::pair<int, juce::File>> nextForLoudness() const;
    void storeLoudness (int index, const juce::File& file, const std::optional<LoudnessMeasurement>& loudness);

    /** Signalled whenever files are added: the analyser waits on it. */
    juce::WaitableEvent& itemsAdded() { return addedEvent; }

    //==============================================================================
    // Message thread.
    void addListener (Listener* listener);
    void removeListener (Listener* listener);

private:
    void handleAsyncUpdate() override;

    /** Moves the measurement and loudness cursors past finished rows; under the lock. */
    void advanceCursors();
    /** Finds the reference row again after rows moved; under the lock. */
    void findReferenceRow();

    mutable juce::CriticalSection lock;
    std::vector<Item> items;
    std::vector<std::string> itemKeys;    // each item's canonical path, in step with items
    std::unordered_set<std::string> keys; // all of them, for finding duplicates
    int selected = -1;
    int referenceRow = -1;   // the row marked as the reference, kept as rows come and go
    int firstUnmeasured = 0; // every row before it is measured
    int firstWithoutLoudness = 0;

    // The last removal: the rows taken out, their keys and where they were (ascending).
    // A removal of every row moves the containers whole, so it and its undo take no time
    // whatever the size.
    struct Removal
    {
        std::vector<int> indices;
        std::vector<Item> items;
        std::vector<std::string> itemKeys;
        std::unordered_set<std::string> keys; // all the keys, when every row went
        bool everything = false;
    };
    Removal removed;

    std::atomic<bool> contentChanged{false}, selectionChanged{false};
    juce::ListenerList<Listener> listeners;
    juce::WaitableEvent addedEvent;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Playlist)
};
