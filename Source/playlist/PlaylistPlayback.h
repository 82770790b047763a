// Puts the playlist's selection into the file player: the first file of the first drop,
// the row the user picks, previous and next (over unreadable rows), play-through to the
// next readable row and the loop, queued ahead so they play without a gap; removal of
// rows; says why a file could not be loaded or was skipped.
#pragma once

#include "audio/FilePlayer.h"
#include "playlist/Playlist.h"

#include <atomic>
#include <functional>
#include <vector>

class PlaylistPlayback : private Playlist::Listener, private juce::AsyncUpdater
{
public:
    PlaylistPlayback (Playlist& playlist, FilePlayer& player);
    ~PlaylistPlayback() override;

    // Message thread.

    /** Selects the row and loads its file from the start, playing it if asked. Rows
        that do not exist change nothing. */
    void select (int index, bool startPlayback);

    /** The row before or after the selected one, wrapping round, over rows that cannot
        be read (each named in the notice); keeps playing if it was. */
    void selectPrevious();
    void selectNext();

    /** When the file ends while playing: on to the next readable row (play-through, the
        default) or from its start again (loop, which wins); both off stops. Any thread
        (a restored state); what follows is queued on the message thread. */
    void setPlayThrough (bool shouldPlayThrough);
    bool isPlayingThrough() const { return playThrough.load(); }
    void setLooping (bool shouldLoop);
    bool isLooping() const { return looping.load(); }

    /** Where "Import File..." opened last (kept with the project). Any thread. */
    void setImportFolder (const juce::String& folder);
    juce::String getImportFolder() const;
    /** That folder while it is there, otherwise the given place (the choosers open there). */
    juce::File importFolderOr (juce::File::SpecialLocationType otherwise) const;

    /** Removes rows from the playlist (see Playlist::remove); the loaded file is unloaded
        if its row goes. */
    int remove (const std::vector<int>& rows);
    /** Puts the last removal back; the loaded row stays loaded. */
    int undoRemoval();

    /** Loads a file that is not in the playlist. */
    bool loadFile (const juce::File& file);

    /** Adds the files to the playlist (those not there yet) and selects and loads the
        first of them, paused (the window's "Import File..."). */
    void addAndLoad (const juce::Array<juce::File>& files);

    /** Unloads the file and clears the selection: the processor goes back to the live input. */
    void clear();

    /** Selects and loads this row (not playing) once the playlist has it: for a saved
        playlist that is being restored. */
    void selectWhenListed (int index);

    /** The selected (loaded) row, or -1. */
    int getSelectedRow() const { return playlist.getSelectedIndex(); }

    /** The row selectWhenListed waits for, or -1. Any thread. */
    int getPendingSelection() const { return pendingSelection.load(); }

    /** "Cannot read NAME: reason" after a failed load, "Skipped NAME: reason" after rows
        were passed over; empty otherwise. */
    const juce::String& getNotice() const { return notice; }

    /** Called on the message thread whenever the loaded row or the notice changes. */
    std::function<void()> onChange;

private:
    void playlistChanged() override;
    void handleAsyncUpdate() override { queueFollowing(); }
    /** Queues what follows now on the message thread, or soon from another. */
    void followingChanged();
    void selectRelative (int step);
    /** Queues what follows the loaded file (the next readable row, or itself to loop). */
    void queueFollowing();
    void fileAdvanced();
    /** A row whose file is known to be unreadable or missing. */
    static bool knownUnreadable (const Playlist::Item& item);
    void changed();

    Playlist& playlist;
    FilePlayer& player;
    juce::String notice, lastLoadError;
    std::atomic<int> pendingSelection{-1};
    std::atomic<bool> playThrough{true}, looping{false};
    mutable juce::CriticalSection folderLock;
    juce::String importFolder;
    int queuedRow = -1;
    bool selectFirstArrival = true;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PlaylistPlayback)
};
