// Selection to playback.
#include "playlist/PlaylistPlayback.h"

#include <utility>

PlaylistPlayback::PlaylistPlayback (Playlist& p, FilePlayer& f) : playlist (p), player (f)
{
    playlist.addListener (this);
}

PlaylistPlayback::~PlaylistPlayback()
{
    playlist.removeListener (this);
}

void PlaylistPlayback::playlistChanged()
{
    if (pendingSelection >= 0)
    {
        if (playlist.size() > pendingSelection)
            select (pendingSelection.exchange (-1), false);
        return;
    }

    // The first rows to arrive are selected and loaded, not played.
    if (playlist.getSelectedIndex() == -1 && playlist.size() > 0)
        select (0, false);
}

void PlaylistPlayback::selectWhenListed (int index)
{
    pendingSelection = index;
    playlistChanged();
}

void PlaylistPlayback::select (int index, bool startPlayback)
{
    const auto item = playlist.getItem (index);
    if (!item || !playlist.setSelectedIndex (index))
        return;

    if (loadFile (item->file) && startPlayback)
        player.play();
}

void PlaylistPlayback::selectRelative (int step)
{
    const int n = playlist.size();
    if (n == 0)
        return;

    const int k = playlist.getSelectedIndex();
    const int target = step < 0 ? (k > 0 ? k - 1 : n - 1) : (k + 1) % n;
    select (target, player.isPlaying());
}

void PlaylistPlayback::selectPrevious()
{
    selectRelative (-1);
}

void PlaylistPlayback::selectNext()
{
    selectRelative (1);
}

bool PlaylistPlayback::loadFile (const juce::File& file)
{
    const auto result = player.load (file);

    // A failed load leaves nothing of the previous file: its name would claim it is still loaded.
    notice = result.wasOk() ? juce::String() : "Cannot read " + file.getFileName() + ": " + result.getErrorMessage();
    return result.wasOk();
}

void PlaylistPlayback::clear()
{
    player.clear();
    notice = {};
}
