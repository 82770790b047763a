// The playlist beside the views: one row per imported file with its measurements
// and cover art, a transport strip, play-through, loop and removal, the keys and the
// row menu.
#pragma once

#include "audio/FilePlayer.h"
#include "playlist/Playlist.h"
#include "playlist/PlaylistPlayback.h"
#include "playlist/ReferenceComparison.h"

#include <juce_gui_basics/juce_gui_basics.h>

class PlaylistPanel : public juce::Component,
                      public juce::ListBoxModel,
                      public juce::KeyListener,
                      private Playlist::Listener
{
public:
    /** Without a comparison the row menu has no reference items. */
    PlaylistPanel (Playlist& playlist, PlaylistPlayback& playback, FilePlayer& player,
                   ReferenceComparison* comparison = nullptr);
    ~PlaylistPanel() override;

    void paint (juce::Graphics&) override;
    void paintOverChildren (juce::Graphics&) override;

    /** What the empty list says. */
    inline static const juce::String emptyTitle{"Drop audio files or folders here"};
    inline static const juce::String emptyHint{"Drag them from your file manager onto this list: WAV, AIFF, FLAC and "
                                               "MP3, folders with everything in them"};
    void resized() override;

    int getNumRows() override;
    void paintListBoxItem (int rowNumber, juce::Graphics&, int width, int height, bool rowIsSelected) override;
    void listBoxItemClicked (int row, const juce::MouseEvent&) override;
    juce::String getTooltipForRow (int row) override;
    void selectedRowsChanged (int lastRowSelected) override;
    void listBoxItemDoubleClicked (int row, const juce::MouseEvent&) override;
    void deleteKeyPressed (int lastRowSelected) override;

    bool keyPressed (const juce::KeyPress& key, juce::Component* originatingComponent) override;

    /** Re-applies the theme's button colours and refreshes the rows. */
    void updateList();

    /** Everything known of a row, each figure labelled, a line each: what its tooltip says
        under the path. */
    static juce::String describe (const Playlist::Item& item);

    /** What the row shows under the name: the whole file's loudness (or why there is
        none), then the length, channels and rate (and that it was cut short), then the
        first seconds' level where the row is wide enough. */
    struct RowText
    {
        juce::String loudness, details, firstSeconds;
        bool unreadable = false, cutShort = false;
    };
    static RowText rowText (const Playlist::Item& item);

    /** "4:05", "1:02:03"; under a second "0.25 s". */
    static juce::String durationText (double seconds);

    /** The rows' height: the name and two lines of figures. */
    static constexpr int rowHeight = 52;

    /** Actions of the transport buttons (and the Space key for play/pause). */
    void togglePlayPause();
    void stop();
    void selectPrevious();
    void selectNext();
    void revealSelected();

    /** Removes the rows selected in the list (Delete, Backspace, the menu, the button). */
    void removeSelectedRows();
    void removeMissingAndUnreadableRows();
    void clearList();
    void undoRemoval();

    /** The tick: the play button shows pause while a file plays. */
    void refresh();

    /** Flips the artwork column, as the context menu's item does. */
    void toggleArtworkColumn();

    /** The row menu's items, in order, for the row the user clicked on. */
    enum MenuItem
    {
        removeItem = 1,
        removeUnreadableItem,
        clearItem,
        undoItem,
        revealItem,
        artworkItem,
        referenceItem,
        matchItem,
        exportItem
    };

    /** The menu's "Export Report...": the window asks where and writes it. */
    std::function<void()> onExportReport;
    juce::PopupMenu menuFor (int row);
    void menuItemChosen (int item, int row);

    /** The texts of the play button. */
    static const juce::String playSymbol, pauseSymbol;

    juce::ListBox listBox{"PlaylistListBox", this};
    juce::TextButton playPauseButton, stopButton, previousButton, nextButton, revealButton;
    juce::TextButton playThroughButton{"Play through"}, loopButton{"Loop"}, removeButton{"Remove"};
    bool showAlbumArtwork = true;

private:
    void playlistChanged() override;
    void playlistSelectionChanged() override;

    Playlist& playlist;
    PlaylistPlayback& playback;
    FilePlayer& player;
    ReferenceComparison* comparison;
    bool showsPause = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PlaylistPanel)
};
