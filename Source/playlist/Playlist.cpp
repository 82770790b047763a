// The playlist's items behind one lock, and the coalesced change messages.
#include "playlist/Playlist.h"

#include "playlist/DroppedFileScanner.h"

Playlist::Playlist() = default;

Playlist::~Playlist()
{
    cancelPendingUpdate();
}

Playlist::AddResult Playlist::add (const juce::Array<juce::File>& files)
{
    AddResult result;

    // Canonical paths are resolved before taking the lock: they ask the file system.
    std::vector<std::string> fileKeys;
    fileKeys.reserve ((size_t) files.size());
    for (const auto& f : files)
        fileKeys.push_back (DroppedFileScanner::canonicalKey (f));

    {
        const juce::ScopedLock sl (lock);
        for (int i = 0; i < files.size(); ++i)
        {
            if (!keys.insert (std::move (fileKeys[(size_t) i])).second)
            {
                ++result.duplicates;
                continue;
            }
            items.push_back ({files.getReference (i), false, {}, {}});
            ++result.added;
        }
    }

    if (result.added > 0)
        addedEvent.signal();

    contentChanged = true;
    triggerAsyncUpdate();
    return result;
}

int Playlist::size() const
{
    const juce::ScopedLock sl (lock);
    return (int) items.size();
}

std::optional<Playlist::Item> Playlist::getItem (int index) const
{
    const juce::ScopedLock sl (lock);
    if (index < 0 || index >= (int) items.size())
        return std::nullopt;
    return items[(size_t) index];
}

std::vector<Playlist::Item> Playlist::getItems() const
{
    const juce::ScopedLock sl (lock);
    return items;
}

int Playlist::getSelectedIndex() const
{
    const juce::ScopedLock sl (lock);
    return selected;
}

bool Playlist::setSelectedIndex (int index)
{
    {
        const juce::ScopedLock sl (lock);
        if (index < -1 || index >= (int) items.size())
            return false;
        selected = index;
    }

    selectionChanged = true;
    triggerAsyncUpdate();
    return true;
}

std::optional<std::pair<int, juce::File>> Playlist::nextToMeasure() const
{
    const juce::ScopedLock sl (lock);
    if (firstUnmeasured >= (int) items.size())
        return std::nullopt;
    return std::make_pair (firstUnmeasured, items[(size_t) firstUnmeasured].file);
}

void Playlist::clear()
{
    {
        const juce::ScopedLock sl (lock);
        items.clear();
        keys.clear();
        selected = -1;
        firstUnmeasured = 0;
        firstWithoutLoudness = 0;
    }

    contentChanged = true;
    selectionChanged = true;
    triggerAsyncUpdate();
}

void Playlist::storeMeasurement (int index, const juce::File& file, const AudioFileMeasurement& measurement,
                                 const juce::Image& artwork)
{
    {
        const juce::ScopedLock sl (lock);
        if (index < 0 || index >= (int) items.size() || items[(size_t) index].file != file)
            return;

        auto& item = items[(size_t) index];
        item.measurement = measurement;
        if (!measurement.readable && item.measurement.error.isEmpty())
            item.measurement.error = "unreadable";
        item.artwork = artwork;
        item.analysed = true;

        advanceCursors();
    }

    contentChanged = true;
    triggerAsyncUpdate();
}

std::optional<std::pair<int, juce::File>> Playlist::nextForLoudness() const
{
    const juce::ScopedLock sl (lock);
    // The cursor already stands on the first readable file still to do.
    if (firstWithoutLoudness >= firstUnmeasured)
        return std::nullopt;
    return std::make_pair (firstWithoutLoudness, items[(size_t) firstWithoutLoudness].file);
}

void Playlist::storeLoudness (int index, const juce::File& file, const std::optional<LoudnessMeasurement>& loudness)
{
    {
        const juce::ScopedLock sl (lock);
        if (index < 0 || index >= (int) items.size() || items[(size_t) index].file != file)
            return;

        auto& item = items[(size_t) index];
        item.loudness = loudness;
        item.loudnessDone = true;
        advanceCursors();
    }

    contentChanged = true;
    triggerAsyncUpdate();
}

void Playlist::advanceCursors()
{
    while (firstUnmeasured < (int) items.size() && items[(size_t) firstUnmeasured].analysed)
        ++firstUnmeasured;

    // Unreadable files never get a loudness: step over them as over finished ones.
    while (firstWithoutLoudness < firstUnmeasured && (items[(size_t) firstWithoutLoudness].loudnessDone ||
                                                      !items[(size_t) firstWithoutLoudness].measurement.readable))
        ++firstWithoutLoudness;
}

void Playlist::addListener (Listener* listener)
{
    listeners.add (listener);
}

void Playlist::removeListener (Listener* listener)
{
    listeners.remove (listener);
}

void Playlist::handleAsyncUpdate()
{
    if (contentChanged.exchange (false))
        listeners.call ([] (Listener& l) { l.playlistChanged(); });
    if (selectionChanged.exchange (false))
        listeners.call ([] (Listener& l) { l.playlistSelectionChanged(); });
}
