// Puts the playlist's selection into the file player: the first file of the first drop,
// the row the user picks, previous and next; says why a file could not be loaded.
#pragma once

#include "audio/FilePlayer.h"
#include "playlist/Playlist.h"

#include <atomic>

class PlaylistPlayback : private Playlist::Listener
{
public:
    PlaylistPlayback (Playlist& playlist, FilePlayer& player);
    ~PlaylistPlayback() override;

    // Message thread.

    /** Selects the row and loads its file from the start, playing it if asked. Rows
        that do not exist change nothing. */
    void select (int index, bool startPlayback);

    /** The row before or after the selected one, wrapping round; keeps playing if it was. */
    void selectPrevious();
    void selectNext();

    /** Loads a file that is not in the playlist (the window's "Import File..."). */
    bool loadFile (const juce::File& file);

    /** Unloads the file: the processor goes back to the live input. */
    void clear();

    /** Selects and loads this row (not playing) once the playlist has it: for a saved
        playlist that is being restored. */
    void selectWhenListed (int index);

    /** The row selectWhenListed waits for, or -1. Any thread. */
    int getPendingSelection() const { return pendingSelection.load(); }

    /** "Cannot read NAME: reason" after a failed load; empty otherwise. */
    const juce::String& getNotice() const { return notice; }

private:
    void playlistChanged() override;
    void selectRelative (int step);

    Playlist& playlist;
    FilePlayer& player;
    juce::String notice;
    std::atomic<int> pendingSelection{-1};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PlaylistPlayback)
};
