// The playlist's items behind one lock, and the coalesced change messages.
#include "playlist/Playlist.h"

#include "playlist/DroppedFileScanner.h"

#include <algorithm>
#include <utility>

Playlist::Playlist() = default;

Playlist::~Playlist()
{
    // A pending change message is cancelled so listeners are not called for a playlist that is
    // gone.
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
            // Duplicates are judged by canonical key against the list and against earlier files of
            // the same call: the same file twice in one drop is added once and counts one
            // duplicate.
            if (!keys.insert (fileKeys[(size_t) i]).second)
            {
                ++result.duplicates;
                continue;
            }
            items.push_back ({files.getReference (i), false, {}, {}});
            itemKeys.push_back (std::move (fileKeys[(size_t) i]));
            ++result.added;
        }
    }

    // The event is signalled only when something new needs measuring; listeners still hear of
    // every call, added or not.
    if (result.added > 0)
        addedEvent.signal();

    // handleAsyncUpdate reads and clears this flag in one step, so several changes before it runs
    // are announced once.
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
    // A copy, so the caller holds nothing that a later change could move.
    return items[(size_t) index];
}

std::vector<Playlist::Item> Playlist::getItems() const
{
    const juce::ScopedLock sl (lock);
    return items;
}

int Playlist::indexOf (const juce::File& file) const
{
    const auto key = DroppedFileScanner::canonicalKey (file);
    const juce::ScopedLock sl (lock);
    const auto found = std::find (itemKeys.begin(), itemKeys.end(), key);
    // A linear search through the keys, which stay parallel to items; -1 when the file is not
    // listed.
    return found == itemKeys.end() ? -1 : (int) (found - itemKeys.begin());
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
        // -1 is accepted and means no selection; setting the same index again still sends a
        // selection message.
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
    // The cursor stands on the first row not yet analysed; see advanceCursors.
    if (firstUnmeasured >= (int) items.size())
        return std::nullopt;
    return std::make_pair (firstUnmeasured, items[(size_t) firstUnmeasured].file);
}

void Playlist::clear()
{
    {
        const juce::ScopedLock sl (lock);
        items.clear();
        itemKeys.clear();
        keys.clear();
        // The last removal is dropped too, so nothing can be undone after a clear.
        removed = {};
        selected = -1;
        referenceRow = -1;
        firstUnmeasured = 0;
        firstWithoutLoudness = 0;
    }

    contentChanged = true;
    selectionChanged = true;
    triggerAsyncUpdate();
}

int Playlist::remove (std::vector<int> rows)
{
    Removal taken, previous;
    {
        const juce::ScopedLock sl (lock);
        // Rows are normalised first: {3, 1, 3, 9} on five items becomes {1, 3}.
        std::sort (rows.begin(), rows.end());
        rows.erase (std::unique (rows.begin(), rows.end()), rows.end());
        rows.erase (
            std::remove_if (rows.begin(), rows.end(), [this] (int r) { return r < 0 || r >= (int) items.size(); }),
            rows.end());
        if (rows.empty())
            return 0;

        if (rows.size() == items.size())
        {
            // Every row: the containers move whole.
            taken.everything = true;
            taken.indices = std::move (rows);
            taken.items = std::exchange (items, {});
            taken.itemKeys = std::exchange (itemKeys, {});
            taken.keys = std::exchange (keys, {});
            if (selected >= 0)
                selectionChanged = true;
            selected = -1;
        }
        else
        {
            // One pass: the kept rows move down over the gaps.
            taken.items.reserve (rows.size());
            taken.itemKeys.reserve (rows.size());
            size_t next = 0, write = 0;
            int newSelected = selected;
            for (size_t read = 0; read < items.size(); ++read)
            {
                // Rows are sorted, so one index into them follows the read position. The selection
                // follows its row: with row 4 selected and rows 1 and 3 removed it drops to 2; a
                // removed selection becomes -1 and stays so.
                if (next < rows.size() && (int) read == rows[next])
                {
                    ++next;
                    if ((int) read == selected)
                        newSelected = -1;
                    else if ((int) read < selected && newSelected >= 0)
                        --newSelected;
                    // Only this path erases keys one by one, so taken.keys stays empty here; undo
                    // puts keys back from taken.itemKeys.
                    keys.erase (itemKeys[read]);
                    taken.items.push_back (std::move (items[read]));
                    taken.itemKeys.push_back (std::move (itemKeys[read]));
                    continue;
                }
                if (write != read)
                {
                    items[write] = std::move (items[read]);
                    itemKeys[write] = std::move (itemKeys[read]);
                }
                ++write;
            }
            items.resize (write);
            itemKeys.resize (write);
            taken.indices = std::move (rows);
            if (newSelected != selected)
                selectionChanged = true;
            selected = newSelected;
        }
        // Indices have shifted, so the reference row is found again and both cursors are rebuilt
        // from the start.
        findReferenceRow();
        firstUnmeasured = firstWithoutLoudness = 0;
        advanceCursors();
        // Only one removal is kept for undo: this one replaces the earlier.
        previous = std::exchange (removed, std::move (taken));
    }
    // What an earlier removal kept is freed outside the lock.
    previous = {};

    contentChanged = true;
    triggerAsyncUpdate();
    // The count is read again under the lock after the messages are triggered.
    const juce::ScopedLock sl (lock);
    return (int) removed.indices.size();
}

bool Playlist::setReference (int index)
{
    {
        const juce::ScopedLock sl (lock);
        if (index < -1 || index >= (int) items.size())
            return false;
        // At most one row carries the reference flag: the old one is cleared before the new one is
        // set, and -1 just clears it.
        if (referenceRow >= 0)
            items[(size_t) referenceRow].reference = false;
        if (index >= 0)
            items[(size_t) index].reference = true;
        referenceRow = index;
    }
    contentChanged = true;
    triggerAsyncUpdate();
    return true;
}

int Playlist::getReferenceIndex() const
{
    const juce::ScopedLock sl (lock);
    return referenceRow;
}

void Playlist::findReferenceRow()
{
    const auto found = std::find_if (items.begin(), items.end(), [] (const Item& i) { return i.reference; });
    referenceRow = found == items.end() ? -1 : (int) (found - items.begin());
}

std::vector<int> Playlist::missingOrUnreadableRows() const
{
    const juce::ScopedLock sl (lock);
    std::vector<int> rows;
    for (size_t i = 0; i < items.size(); ++i)
        if (items[i].analysed && (items[i].measurement.missing || !items[i].measurement.readable))
            rows.push_back ((int) i);
    return rows;
}

int Playlist::getNumUndoableRows() const
{
    const juce::ScopedLock sl (lock);
    return (int) removed.indices.size();
}

int Playlist::undoRemoval()
{
    int restored = 0;
    Removal undone;
    {
        const juce::ScopedLock sl (lock);
        if (removed.indices.empty())
            return 0;
        // Taking the removal out leaves nothing to undo a second time.
        undone = std::exchange (removed, {});
        // A reference marked since the removal stays the one.
        if (referenceRow >= 0)
            for (auto& item : undone.items)
                item.reference = false;

        // The whole-container path needs an empty list: any row added since forces the merge.
        if (undone.everything && items.empty())
        {
            // Nothing was added since: the containers move back whole.
            items = std::move (undone.items);
            itemKeys = std::move (undone.itemKeys);
            keys = std::move (undone.keys);
            restored = (int) items.size();
        }
        else
        {
            // Merge: each removed row goes back to its old index among the rows now there
            // (in ascending order, so earlier ones are in place when later ones arrive).
            std::vector<Item> merged;
            std::vector<std::string> mergedKeys;
            merged.reserve (items.size() + undone.items.size());
            mergedKeys.reserve (items.size() + undone.items.size());
            size_t kept = 0;
            // keep() records where the selected kept row lands in the merged list; -1 stays -1.
            int newSelected = selected;
            const auto keep = [&]
            {
                if ((int) kept == selected)
                    newSelected = (int) merged.size();
                merged.push_back (std::move (items[kept]));
                mergedKeys.push_back (std::move (itemKeys[kept]));
                ++kept;
            };
            for (size_t k = 0; k < undone.indices.size(); ++k)
            {
                // Example: rows 1 and 3 of A B C D E removed, leaving A C E: A is kept, B goes to
                // 1, C is kept, D goes to 3, then E follows. With fewer rows now than the old
                // index, the removed row lands at the end.
                while ((int) merged.size() < undone.indices[k] && kept < items.size())
                    keep();
                if (!keys.insert (undone.itemKeys[k]).second)
                    continue; // added again since
                merged.push_back (std::move (undone.items[k]));
                mergedKeys.push_back (std::move (undone.itemKeys[k]));
                ++restored;
            }
            while (kept < items.size())
                keep();
            items = std::move (merged);
            itemKeys = std::move (mergedKeys);
            if (newSelected != selected)
                selectionChanged = true;
            selected = newSelected;
        }
        findReferenceRow();
        // Restored rows may be unmeasured, so both cursors restart at zero.
        firstUnmeasured = firstWithoutLoudness = 0;
        advanceCursors();
    }

    if (restored > 0)
        addedEvent.signal(); // rows removed before they were measured are measured now
    contentChanged = true;
    triggerAsyncUpdate();
    return restored;
}

void Playlist::storeMeasurement (int index, const juce::File& file, const AudioFileMeasurement& measurement,
                                 const juce::Image& artwork)
{
    {
        const juce::ScopedLock sl (lock);
        // Rows may have moved since nextToMeasure handed out index and file: a result whose row no
        // longer holds that file is dropped.
        if (index < 0 || index >= (int) items.size() || items[(size_t) index].file != file)
            return;

        auto& item = items[(size_t) index];
        item.measurement = measurement;
        // An unreadable file always carries a reason to show.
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
        // Done even when loudness is empty, so a file that could not be measured is not handed out
        // again.
        item.loudnessDone = true;
        advanceCursors();
    }

    contentChanged = true;
    triggerAsyncUpdate();
}

void Playlist::advanceCursors()
{
    // Both cursors only move forward; callers that shift rows reset them to zero first. Example:
    // analysed T T F, with row 0 done and row 1 unreadable: firstUnmeasured stops at 2 and
    // firstWithoutLoudness steps over 0 and 1 to 2, so nextForLoudness gives nothing.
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
    // Content is announced before selection; each flag is read and cleared in one step, so a
    // change made during the calls is announced by its own later message.
    if (contentChanged.exchange (false))
        listeners.call ([] (Listener& l) { l.playlistChanged(); });
    if (selectionChanged.exchange (false))
        listeners.call ([] (Listener& l) { l.playlistSelectionChanged(); });
}
