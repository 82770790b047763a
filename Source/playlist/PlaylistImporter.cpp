// The import thread: one drop at a time, a folder's files at a time.
#include "playlist/PlaylistImporter.h"

#include "playlist/DroppedFileScanner.h"

namespace
{
constexpr int idleWaitMs = 500;
constexpr int stopTimeoutMs = 5000;
} // namespace

PlaylistImporter::PlaylistImporter (Playlist& p) : juce::Thread ("Playlist import"), playlist (p) {}

PlaylistImporter::~PlaylistImporter()
{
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
        ++pending;
    }

    // Started on the first drop: hosts construct plug-ins they never show.
    if (!isThreadRunning())
        startThread (juce::Thread::Priority::background);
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

void PlaylistImporter::run()
{
    while (!threadShouldExit())
    {
        Job job;
        {
            const juce::ScopedLock sl (queueLock);
            if (queue.isEmpty())
            {
                const juce::ScopedUnlock su (queueLock);
                wait (idleWaitMs);
                continue;
            }
            job = queue.removeAndReturn (0);
        }

        if (job.restoring)
        {
            runRestore (job.paths);
            --pending;
            continue;
        }
        const auto& paths = job.paths;

        bool foundAny = false;
        const auto result = DroppedFileScanner::scan (
            paths, maxFilesPerImport,
            [&] (const juce::Array<juce::File>& batch)
            {
                foundAny = true;
                playlist.add (batch);
            },
            [this] { return threadShouldExit(); });

        {
            const juce::ScopedLock sl (queueLock);
            notice = result.reachedLimit ? "Added only the first " + juce::String (maxFilesPerImport) +
                                               " files of the drop; the rest were left out"
                                         : juce::String();
        }

        // The last batch went in before the notice was set: announce the drop's end too.
        if (foundAny && result.reachedLimit)
            playlist.add ({});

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
        if (f.exists() && !DroppedFileScanner::isRegularFile (f))
            continue;

        batch.add (f);
        if (batch.size() == batchSize)
        {
            playlist.add (batch);
            batch.clearQuick();
        }
    }
    playlist.add (batch);
}
