// Selection to playback, and what plays after the loaded file.
#include "playlist/PlaylistPlayback.h"

#include <utility>

PlaylistPlayback::PlaylistPlayback (Playlist& p, FilePlayer& f) : playlist (p), player (f)
{
    playlist.addListener (this);
    // When the player moves on to the queued file, fileAdvanced makes that file's row the
    // selection.
    player.onAdvanced = [this] { fileAdvanced(); };
}

PlaylistPlayback::~PlaylistPlayback()
{
    // Drops a queued async update and the player's callback before this object goes, so neither
    // can call into it afterwards.
    cancelPendingUpdate();
    player.onAdvanced = nullptr;
    playlist.removeListener (this);
}

void PlaylistPlayback::changed()
{
    if (onChange)
        onChange();
}

void PlaylistPlayback::playlistChanged()
{
    if (pendingSelection >= 0)
    {
        // Waits until the restored list reaches the row. With pending 3, a size of 2 waits and a
        // size of 4 selects row 3, paused. exchange (-1) makes this happen once, and select queues
        // what follows itself.
        if (playlist.size() > pendingSelection)
            select (pendingSelection.exchange (-1), false);
        return;
    }

    // The first rows to arrive in an empty list are selected and loaded, not played (but
    // not after the user unloaded the file or removed its row).
    if (playlist.size() == 0)
        selectFirstArrival = true;
    else if (selectFirstArrival && playlist.getSelectedIndex() == -1 && !player.isLoaded())
    {
        // Loads row 0 paused; select clears selectFirstArrival, so later arrivals do not reselect.
        select (0, false);
        return;
    }

    // Rows came, went or were measured: what follows the loaded file may have changed.
    queueFollowing();
}

void PlaylistPlayback::selectWhenListed (int index)
{
    pendingSelection = index;
    playlistChanged();
}

bool PlaylistPlayback::knownUnreadable (const Playlist::Item& item)
{
    // Rows not yet analysed are not known unreadable, so they are still tried.
    return item.analysed && (item.measurement.missing || !item.measurement.readable);
}

void PlaylistPlayback::select (int index, bool startPlayback)
{
    const auto item = playlist.getItem (index);
    if (!item || !playlist.setSelectedIndex (index))
        return;
    selectFirstArrival = false;

    // A failed load does not play; queueFollowing then finds nothing loaded and unqueues.
    if (loadFile (item->file) && startPlayback)
        player.play();
    queueFollowing();
    changed();
}

void PlaylistPlayback::selectRelative (int step)
{
    const int n = playlist.size();
    if (n == 0)
        return;

    const bool wasPlaying = player.isPlaying();
    juce::StringArray skipped;
    int target = playlist.getSelectedIndex();
    // At most one lap of n tries, so a list where every row fails ends instead of looping.
    for (int tries = 0; tries < n; ++tries)
    {
        // With n = 4: from -1 (none), step -1 goes to 3 and step +1 to 0; from 3, step +1 wraps to
        // 0.
        target = step < 0 ? (target > 0 ? target - 1 : n - 1) : (target + 1) % n;
        const auto item = playlist.getItem (target);
        if (!item)
            break;
        if (knownUnreadable (*item))
        {
            skipped.add (item->file.getFileName() + ": " + item->measurement.error);
            continue;
        }
        select (target, wasPlaying);
        if (player.isLoaded())
            break;
        skipped.add (item->file.getFileName() + ": " + lastLoadError);
    }
    // Only when a row ended up loaded; otherwise the notice stays the failure loadFile set.
    if (!skipped.isEmpty() && player.isLoaded())
    {
        notice = "Skipped " + skipped.joinIntoString ("; ");
        changed();
    }
}

void PlaylistPlayback::selectPrevious()
{
    selectRelative (-1);
}

void PlaylistPlayback::selectNext()
{
    selectRelative (1);
}

void PlaylistPlayback::setPlayThrough (bool shouldPlayThrough)
{
    // exchange returns the old value, so only a real change re-queues.
    if (playThrough.exchange (shouldPlayThrough) != shouldPlayThrough)
        followingChanged();
}

void PlaylistPlayback::setLooping (bool shouldLoop)
{
    if (looping.exchange (shouldLoop) != shouldLoop)
        followingChanged();
}

void PlaylistPlayback::followingChanged()
{
    // From another thread the work is deferred to handleAsyncUpdate, which runs queueFollowing on
    // the message thread.
    if (juce::MessageManager::existsAndIsCurrentThread())
        queueFollowing();
    else
        triggerAsyncUpdate();
}

void PlaylistPlayback::setImportFolder (const juce::String& folder)
{
    const juce::ScopedLock sl (folderLock);
    importFolder = folder;
}

juce::String PlaylistPlayback::getImportFolder() const
{
    const juce::ScopedLock sl (folderLock);
    return importFolder;
}

juce::File PlaylistPlayback::importFolderOr (juce::File::SpecialLocationType otherwise) const
{
    const auto path = getImportFolder();
    // A relative path or a folder that has gone falls back to the given location.
    if (juce::File::isAbsolutePath (path) && juce::File (path).isDirectory())
        return juce::File (path);
    return juce::File::getSpecialLocation (otherwise);
}

void PlaylistPlayback::queueFollowing()
{
    // Nothing is queued when no file is loaded, the player follows the DAW, or both modes are off;
    // unqueueNext is called only if something is queued.
    if (!player.isLoaded() || player.isDawSynced() || (!looping && !playThrough))
    {
        queuedRow = -1;
        if (player.getQueuedFile() != juce::File())
            player.unqueueNext();
        return;
    }

    const auto current = player.getFile();
    // Looping wins over play-through: the loaded file is queued again and its row is the selected
    // one.
    if (looping)
    {
        queuedRow = playlist.getSelectedIndex();
        if (player.getQueuedFile() != current)
            player.queueNext (current);
        return;
    }

    // The next row that may be read, from the loaded one on; none after the last row.
    juce::StringArray skipped;
    for (int row = playlist.getSelectedIndex() + 1; row < playlist.size(); ++row)
    {
        const auto item = playlist.getItem (row);
        if (!item)
            break;
        if (knownUnreadable (*item))
        {
            skipped.add (item->file.getFileName() + ": " + item->measurement.error);
            continue;
        }
        // Already queued: keep it instead of queueing it again.
        if (item->file == player.getQueuedFile())
        {
            queuedRow = row;
            return;
        }
        if (const auto result = player.queueNext (item->file); result.wasOk())
        {
            queuedRow = row;
            if (!skipped.isEmpty())
            {
                notice = "Skipped " + skipped.joinIntoString ("; ");
                changed();
            }
            return;
        }
        else
        {
            // A file that fails when queued is named and the next row is tried.
            skipped.add (item->file.getFileName() + ": " + result.getErrorMessage());
        }
    }
    // No readable row after the loaded one: playback stops when the file ends.
    queuedRow = -1;
    player.unqueueNext();
}

void PlaylistPlayback::fileAdvanced()
{
    // The queued file plays now: its row becomes the selection.
    const auto file = player.getFile();
    int row = -1;
    // queuedRow is tried first; if rows moved since, the row is found by its file.
    if (const auto item = playlist.getItem (queuedRow); item && item->file == file)
        row = queuedRow;
    else
        for (int i = 0; i < playlist.size() && row < 0; ++i)
            if (const auto other = playlist.getItem (i); other && other->file == file)
                row = i;
    if (row >= 0)
        playlist.setSelectedIndex (row);
    // A loop replays the same file, so its notice still applies; otherwise the notice was about
    // the previous file.
    if (!looping)
        notice = {};
    queueFollowing();
    changed();
}

int PlaylistPlayback::remove (const std::vector<int>& rows)
{
    const int loaded = playlist.getSelectedIndex();
    // Checked before the removal, which shifts or drops the selected index.
    const bool loadedGoes = loaded >= 0 && std::find (rows.begin(), rows.end(), loaded) != rows.end();
    const int removed = playlist.remove (rows);
    if (loadedGoes && player.isLoaded())
    {
        player.clear();
        notice = {};
    }
    queueFollowing();
    changed();
    return removed;
}

int PlaylistPlayback::undoRemoval()
{
    const int restored = playlist.undoRemoval();
    queueFollowing();
    changed();
    return restored;
}

void PlaylistPlayback::addAndLoad (const juce::Array<juce::File>& files)
{
    if (files.isEmpty())
        return;
    playlist.add (files);
    // indexOf also finds a file that was already listed and not added again, so it still gets
    // selected.
    if (const int row = playlist.indexOf (files.getFirst()); row >= 0)
        select (row, false);
}

bool PlaylistPlayback::loadFile (const juce::File& file)
{
    const auto result = player.load (file);

    // A failed load leaves nothing of the previous file: its name would claim it is still loaded.
    lastLoadError = result.getErrorMessage();
    notice = result.wasOk() ? juce::String() : "Cannot read " + file.getFileName() + ": " + lastLoadError;
    return result.wasOk();
}

void PlaylistPlayback::clear()
{
    player.clear();
    playlist.setSelectedIndex (-1);
    queuedRow = -1;
    notice = {};
    changed();
}
