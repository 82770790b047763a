// The import thread: one drop at a time, a folder's files at a time.
#include "playlist/PlaylistImporter.h"

#include "playlist/DroppedFileScanner.h"

namespace
{
constexpr int stopTimeoutMs = 5000;
} // namespace

PlaylistImporter::PlaylistImporter (Playlist& p) : juce::Thread ("Playlist import"), playlist (p) {}

PlaylistImporter::~PlaylistImporter()
{
    // Waits up to stopTimeoutMs for run to see threadShouldExit. run checks it between jobs, the
    // scanner is handed it as its abort test, and runRestore checks it before each path.
    stopThread (stopTimeoutMs);
}

void PlaylistImporter::import (const juce::StringArray& paths)
{
    enqueue ({paths, false});
}

void PlaylistImporter::restore (const juce::StringArray& paths)
{
    enqueue ({paths, true});
}

void PlaylistImporter::enqueue (Job job)
{
    {
        const juce::ScopedLock sl (queueLock);
        queue.add (std::move (job));
        // Counted under the lock before the thread can take the job, so isImporting is true from
        // the moment import returns until run has made the job's last add.
        ++pending;
    }

    // Started on the first drop: hosts construct plug-ins they never show.
    if (!isThreadRunning())
        startThread (juce::Thread::Priority::background);
    // Wakes the wait (-1) in run; a notify that arrives before run waits leaves the event set, so
    // that wait returns at once.
    notify();
}

bool PlaylistImporter::isImporting() const
{
    return pending.load() > 0;
}

juce::String PlaylistImporter::getNotice() const
{
    const juce::ScopedLock sl (queueLock);
    return notice;
}

bool PlaylistImporter::waitUntilIdle (int timeoutMs) const
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    while (isImporting())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;
        juce::Thread::sleep (1);
    }
    return true;
}

juce::String PlaylistImporter::noticeFor (const DroppedFileScanner::Result& result)
{
    juce::StringArray parts;
    if (result.reachedLimit)
        parts.add ("Added only the first " + juce::String (maxFilesPerImport) +
                   " files of the drop; the rest were left out");

    // Pluralises the count: 1 gives "1 folder", 3 gives "3 folders".
    const auto folders = [] (int n) { return juce::String (n) + (n == 1 ? " folder" : " folders"); };
    if (result.unreadableFolders > 0)
        parts.add (folders (result.unreadableFolders) + " could not be read (permissions)");
    if (result.foldersTooDeep > 0)
        parts.add (folders (result.foldersTooDeep) + " nested deeper than " +
                   juce::String (DroppedFileScanner::maxFolderDepth) + " levels were left out");
    // Limit reached and 2 unreadable folders give "Added only the first 100000 files of the drop;
    // the rest were left out; 2 folders could not be read (permissions)". A clean walk gives an
    // empty string.
    return parts.joinIntoString ("; ");
}

void PlaylistImporter::run()
{
    while (!threadShouldExit())
    {
        Job job;
        {
            const juce::ScopedLock sl (queueLock);
            if (queue.isEmpty())
            {
                // Releases queueLock while sleeping so enqueue can add; the continue then
                // re-checks threadShouldExit and the queue.
                const juce::ScopedUnlock su (queueLock);
                wait (-1); // until a drop is queued or the thread is stopped
                continue;
            }
            // Oldest job first, so drops and restores go in the order they were queued.
            job = queue.removeAndReturn (0);
        }

        if (job.restoring)
        {
            runRestore (job.paths);
            --pending;
            continue;
        }
        const auto& paths = job.paths;

        // Each batch the scanner finds is added at once, so rows appear during a long walk.
        const auto result = DroppedFileScanner::scan (
            paths, maxFilesPerImport, [&] (const juce::Array<juce::File>& batch) { playlist.add (batch); },
            [this] { return threadShouldExit(); });

        {
            const juce::ScopedLock sl (queueLock);
            // Replaced on every drop, so a clean drop clears the notice of an earlier one;
            // restores leave it as it was.
            notice = noticeFor (result);
        }

        // The last batch went in before the notice was set: announce the drop's end too.
        if (notice.isNotEmpty())
            playlist.add ({});

        // Decremented only after the adds, so waitUntilIdle returns once the rows are in.
        --pending;
    }
}

void PlaylistImporter::runRestore (const juce::StringArray& paths)
{
    constexpr int batchSize = 1000;
    juce::Array<juce::File> batch;

    for (const auto& path : paths)
    {
        if (threadShouldExit())
            return;

        const juce::File f (path);
        // Paths that exist but are not regular files are left out, while paths that no longer
        // exist are kept so their rows show as missing.
        if (f.exists() && !DroppedFileScanner::isRegularFile (f))
            continue;

        batch.add (f);
        // Adds in batches of 1000, so rows of a long saved list appear while it is still being
        // read.
        if (batch.size() == batchSize)
        {
            playlist.add (batch);
            batch.clearQuick();
        }
    }
    // The remainder, fewer than 1000 files; it may be empty.
    playlist.add (batch);
}
