// Walks dropped files and folders on a background thread and adds what it finds to the
// playlist as it goes, so a drop of any size hands the window back at once.
#pragma once

#include "playlist/DroppedFileScanner.h"
#include "playlist/Playlist.h"

#include <juce_core/juce_core.h>

class PlaylistImporter : private juce::Thread
{
public:
    /** One drop adds at most this many files; the rest are left out with a notice. */
    static constexpr int maxFilesPerImport = 100000;

    explicit PlaylistImporter (Playlist& playlistToFill);
    ~PlaylistImporter() override;

    /** Queues the paths (files and folders) for import, in order after earlier drops.
        Returns at once; rows appear as they are found. */
    void import (const juce::StringArray& paths);

    /** Queues a saved playlist: the files as they are, in order, those that have gone
        since included (they show as missing); paths to anything but a regular file are
        left out. */
    void restore (const juce::StringArray& paths);

    /** True while drops are queued or being walked. */
    bool isImporting() const;

    /** What the last drop has to say: that it was cut short, or that folders in it
        could not be read or were nested too deep; empty otherwise. */
    juce::String getNotice() const;

    /** The notice for one walk's result. */
    static juce::String noticeFor (const DroppedFileScanner::Result& result);

    /** Waits until every queued drop is in the playlist; false on timeout. */
    bool waitUntilIdle (int timeoutMs) const;

private:
    void run() override;

    Playlist& playlist;
    mutable juce::CriticalSection queueLock;
    struct Job
    {
        juce::StringArray paths;
        bool restoring = false;
    };
    void enqueue (Job job);
    void runRestore (const juce::StringArray& paths);

    juce::Array<Job> queue;
    juce::String notice;
    std::atomic<int> pending{0};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PlaylistImporter)
};
