// Playlist panel: rows painted from fresh playlist copies, transport buttons,
// keyboard and context menu.
#include "PlaylistPanel.h"

#include "Theme.h"

namespace
{
// Shows the processor's playlist in a list box, with a strip of transport buttons below it. Every
// row paint takes a fresh locked copy of the playlist and draws the file name over either its
// measured figures or an analysing marker, with optional cover art. Selecting a row loads the
// file, double-clicking loads and plays it, space toggles playback, and a right-click menu toggles
// the artwork column. Previous and next wrap round the list: the target is chosen under the
// playlist lock and the file is loaded outside it.
const juce::String separator ("  |  ");

// Read from the theme on every call, so a repaint picks up theme changes.
juce::Colour textBase()
{
    return Theme::colour (Theme::Role::foreground);
}
juce::Colour accent()
{
    return Theme::colour (Theme::Role::accent);
}
} // namespace

PlaylistPanel::PlaylistPanel (PelkaDravishAudioProcessor& processor) : audioProcessor (processor)
{
    addAndMakeVisible (listBox);
    listBox.setRowHeight (44);
    // Lets space reach keyPressed while the list box has focus.
    listBox.addKeyListener (this);
    listBox.setMultipleSelectionEnabled (false);

    playPauseButton.setButtonText (juce::String::fromUTF8 ("\xe2\x96\xb6"));
    stopButton.setButtonText (juce::String::fromUTF8 ("\xe2\x96\xa0"));
    previousButton.setButtonText (juce::String::fromUTF8 ("\xe2\x8f\xae"));
    nextButton.setButtonText (juce::String::fromUTF8 ("\xe2\x8f\xad"));
    revealButton.setButtonText ("Reveal");

    for (auto* b : {&playPauseButton, &stopButton, &previousButton, &nextButton})
        b->setColour (juce::TextButton::textColourOffId, juce::Colour::fromString ("#ffc13cff"));
    revealButton.setColour (juce::TextButton::textColourOffId, juce::Colours::white);

    for (auto* b : {&playPauseButton, &stopButton, &previousButton, &nextButton, &revealButton})
        addAndMakeVisible (*b);

    playPauseButton.onClick = [this] { togglePlayPause(); };
    stopButton.onClick = [this] { stop(); };
    previousButton.onClick = [this] { selectPrevious(); };
    nextButton.onClick = [this] { selectNext(); };
    revealButton.onClick = [this] { revealSelected(); };

    // Sets the theme colours, replacing the fixed button colours assigned above.
    updateList();
}

PlaylistPanel::~PlaylistPanel()
{
    // Detaches before the members, the list box included, are destroyed.
    listBox.removeKeyListener (this);
}

void PlaylistPanel::paint (juce::Graphics& g)
{
    g.fillAll (Theme::colour (Theme::Role::background));
}

void PlaylistPanel::resized()
{
    const int w = getWidth(), h = getHeight();
    // The button strip is 35 px tall, or the whole height when the panel is shorter, leaving the
    // list no room.
    const int stripHeight = juce::jmin (h, 35);
    listBox.setBounds (0, 0, w, h - stripHeight);

    juce::Rectangle<int> strip (0, h - stripHeight, w, stripHeight);
    // The four transport buttons take a fifth each and Reveal takes the rest: width 503 gives 100
    // each and 103 for Reveal.
    const int cell = w / 5;
    // Insets each button by 2 px on every side, never below zero size.
    const auto place = [] (juce::Component& c, juce::Rectangle<int> r)
    { c.setBounds (r.getX() + 2, r.getY() + 2, juce::jmax (0, r.getWidth() - 4), juce::jmax (0, r.getHeight() - 4)); };

    for (auto* b : {&previousButton, &playPauseButton, &stopButton, &nextButton})
        place (*b, strip.removeFromLeft (juce::jmin (cell, strip.getWidth())));
    place (revealButton, strip);
}

void PlaylistPanel::updateList()
{
    for (auto* b : {&playPauseButton, &stopButton, &previousButton, &nextButton})
        b->setColour (juce::TextButton::textColourOffId, accent());
    revealButton.setColour (juce::TextButton::textColourOffId, textBase());

    listBox.updateContent();
    listBox.repaint();
}

int PlaylistPanel::getNumRows()
{
    // Copies the whole playlist under its lock on each call; the count can grow between calls, so
    // row painting rechecks bounds.
    return audioProcessor.getPlaylistCopy().size();
}

juce::String PlaylistPanel::describe (const PelkaDravishAudioProcessor::PlaylistItem& item)
{
    if (item.error.isNotEmpty())
        return "Unreadable: " + item.error;

    // For example 3.5 s, -12.3 dB, crest 4.1, stereo at 44100 Hz reads "3.50 s | -12.3 dB RMS |
    // Crest 4.1 | Stereo | 44.1 kHz", with the separators padded by two spaces.
    auto text = juce::String (item.durationSeconds, 2) + " s" + separator + juce::String (item.rmsDb, 1) + " dB RMS" +
                separator + "Crest " + juce::String (item.crestFactor, 1) + separator +
                (item.isStereo ? "Stereo" : "Mono") + separator + juce::String (item.sampleRate / 1000.0, 1) + " kHz";

    if (item.nonFiniteSamples > 0)
        text += separator + juce::String (item.nonFiniteSamples) + " invalid samples silenced";

    return text;
}

void PlaylistPanel::paintListBoxItem (int rowNumber, juce::Graphics& g, int width, int height, bool rowIsSelected)
{
    const auto rowColour =
        rowIsSelected ? Theme::Role::selectedRow : (rowNumber % 2 == 0 ? Theme::Role::evenRow : Theme::Role::oddRow);
    g.fillAll (Theme::colour (rowColour));

    g.setColour (textBase().withAlpha ((juce::uint8) 0x0d));
    if (width > 0)
        g.drawHorizontalLine (height - 1, 0.0f, (float) width);

    // This copy may be longer or shorter than the row count the list box last saw, hence the
    // check.
    const auto items = audioProcessor.getPlaylistCopy();
    if (rowNumber < 0 || rowNumber >= items.size())
        return;

    const auto& item = items.getReference (rowNumber);
    const juce::Rectangle<float> artBox (6.0f, 4.0f, 36.0f, 36.0f);

    // The 36 px art box at x 6 pushes the text to x 48 instead of 8.
    if (showAlbumArtwork)
    {
        if (item.artwork.isValid())
        {
            // Opaque: the separator's 5 % colour must not fade the cover art.
            g.setOpacity (1.0f);
            g.drawImage (item.artwork, artBox, juce::RectanglePlacement::centred);
        }
        else
        {
            // With no artwork, a dark outlined square with a dim glyph holds the place.
            g.setColour (Theme::colour (Theme::Role::background));
            g.fillRect (6, 4, 36, 36);
            g.setColour (Theme::colour (Theme::Role::selectedRow));
            g.drawRect (artBox, 1.0f);
            g.setColour (accent().withAlpha ((juce::uint8) 0x66));
            g.setFont (juce::Font (14.0f, juce::Font::plain));
            g.drawText (juce::String::fromUTF8 ("\xe2\x99\xab"), artBox, juce::Justification::centred, true);
        }
    }

    const float textX = showAlbumArtwork ? 48.0f : 8.0f;
    const float textWidth = (float) width - textX - 8.0f;
    // With 44 px rows, the name box runs from y 4 and is 20 px tall; the details box starts at y
    // 22 and is 18 px tall.
    const int m = height / 2;

    g.setColour (textBase());
    g.setFont (juce::Font (12.0f, juce::Font::bold));
    g.drawText (item.file.getFileName(), juce::Rectangle<float> (textX, 4.0f, textWidth, (float) (m - 2)),
                juce::Justification::left, true);

    g.setFont (juce::Font (9.0f, juce::Font::plain));
    const juce::Rectangle<float> second (textX, (float) m, textWidth, (float) (m - 4));
    if (item.analysed)
    {
        g.setColour (item.error.isNotEmpty() ? Theme::colour (Theme::Role::warning)
                                             : textBase().withAlpha ((juce::uint8) 0x99));
        g.drawText (describe (item), second, juce::Justification::left, true);
    }
    else
    {
        g.setColour (accent());
        g.drawText ("[ Analyzing... ]", second, juce::Justification::left, true);
    }
}

void PlaylistPanel::listBoxItemClicked (int, const juce::MouseEvent& e)
{
    // Only popup-menu clicks are handled here; plain clicks reach the processor through
    // selectedRowsChanged.
    if (!e.mods.isPopupMenu())
        return;

    juce::PopupMenu menu;
    menu.addItem (1, "Show Album Artwork", true, showAlbumArtwork);

    // The menu answers later, when the panel may be gone; a dismissed menu gives result 0 and does
    // nothing.
    juce::Component::SafePointer<PlaylistPanel> safeThis (this);
    menu.showMenuAsync (juce::PopupMenu::Options(),
                        [safeThis] (int result)
                        {
                            if (safeThis != nullptr && result == 1)
                                safeThis->toggleArtworkColumn();
                        });
}

void PlaylistPanel::toggleArtworkColumn()
{
    showAlbumArtwork = !showAlbumArtwork;
    listBox.updateContent();
    listBox.repaint();
}

void PlaylistPanel::selectedRowsChanged (int lastRowSelected)
{
    // Skipping the row that is already selected avoids reloading the current file; a new selection
    // loads it paused.
    if (lastRowSelected >= 0 && lastRowSelected < getNumRows() && lastRowSelected != audioProcessor.selectedIndex)
        audioProcessor.selectPlaylistItem (lastRowSelected, false);
}

void PlaylistPanel::listBoxItemDoubleClicked (int row, const juce::MouseEvent&)
{
    if (row >= 0 && row < getNumRows())
        audioProcessor.selectPlaylistItem (row, true);
}

bool PlaylistPanel::keyPressed (const juce::KeyPress& key, juce::Component*)
{
    // Other keys return false so the list box keeps its own navigation.
    if (key.getKeyCode() != juce::KeyPress::spaceKey)
        return false;

    togglePlayPause();
    return true;
}

void PlaylistPanel::togglePlayPause()
{
    audioProcessor.getFilePlayer().togglePlayPause();
}

void PlaylistPanel::stop()
{
    audioProcessor.getFilePlayer().stop();
}

void PlaylistPanel::selectRelative (int step)
{
    int target = -1;
    {
        const juce::ScopedLock sl (audioProcessor.playlistLock);
        const int n = audioProcessor.playlist.size();
        if (n == 0)
            return;

        const int k = audioProcessor.selectedIndex;
        // Wraps round: with nothing selected (-1), previous gives n-1 and next gives 0; from n-1,
        // next gives 0. Playback continues after the move only if it was playing.
        target = step < 0 ? (k > 0 ? k - 1 : n - 1) : (k + 1) % n;
    }

    // Loading reads the file: not under the playlist's lock, which the analyser takes.
    audioProcessor.selectPlaylistItem (target, audioProcessor.getFilePlayer().isPlaying());
}

void PlaylistPanel::selectPrevious()
{
    selectRelative (-1);
}

void PlaylistPanel::selectNext()
{
    selectRelative (1);
}

void PlaylistPanel::revealSelected()
{
    // Works from a copy, so the file is revealed without holding the playlist lock.
    const int row = listBox.getSelectedRow();
    const auto items = audioProcessor.getPlaylistCopy();
    if (row >= 0 && row < items.size())
        items.getReference (row).file.revealToUser();
}
