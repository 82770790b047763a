// Playlist panel: each row painted from a copy of that row alone, transport buttons,
// keyboard and context menu.
#include "window/PlaylistPanel.h"

#include "look/Theme.h"

namespace
{
const juce::String separator ("  |  ");

juce::Colour textBase()
{
    return Theme::colour (Theme::Role::foreground);
}
juce::Colour accent()
{
    return Theme::colour (Theme::Role::accent);
}
} // namespace

PlaylistPanel::PlaylistPanel (Playlist& p, PlaylistPlayback& b, FilePlayer& f) : playlist (p), playback (b), player (f)
{
    playlist.addListener (this);
    addAndMakeVisible (listBox);
    listBox.setRowHeight (44);
    listBox.addKeyListener (this);
    listBox.setMultipleSelectionEnabled (false);

    playPauseButton.setButtonText (juce::String::fromUTF8 ("\xe2\x96\xb6"));
    stopButton.setButtonText (juce::String::fromUTF8 ("\xe2\x96\xa0"));
    previousButton.setButtonText (juce::String::fromUTF8 ("\xe2\x8f\xae"));
    nextButton.setButtonText (juce::String::fromUTF8 ("\xe2\x8f\xad"));
    // A symbol: the word does not fit a fifth of the panel.
    revealButton.setButtonText (juce::String::fromUTF8 ("\xf0\x9f\x97\x80")); // U+1F5C0 folder

    for (auto* b : {&playPauseButton, &stopButton, &previousButton, &nextButton})
        b->setColour (juce::TextButton::textColourOffId, juce::Colour::fromString ("#ffc13cff"));
    revealButton.setColour (juce::TextButton::textColourOffId, juce::Colours::white);

    for (auto* b : {&playPauseButton, &stopButton, &previousButton, &nextButton, &revealButton})
        addAndMakeVisible (*b);

    playPauseButton.setTooltip ("Play or pause the selected file (Space)");
    stopButton.setTooltip ("Stop and go back to the start");
    previousButton.setTooltip ("Previous file");
    nextButton.setTooltip ("Next file");
    revealButton.setTooltip ("Show the selected file in the file manager");

    playPauseButton.onClick = [this] { togglePlayPause(); };
    stopButton.onClick = [this] { stop(); };
    previousButton.onClick = [this] { selectPrevious(); };
    nextButton.onClick = [this] { selectNext(); };
    revealButton.onClick = [this] { revealSelected(); };

    updateList();
}

PlaylistPanel::~PlaylistPanel()
{
    playlist.removeListener (this);
    listBox.removeKeyListener (this);
}

void PlaylistPanel::playlistChanged()
{
    listBox.updateContent();
    listBox.repaint();
    repaint(); // the empty list's words come and go
}

void PlaylistPanel::playlistSelectionChanged()
{
    const int index = playlist.getSelectedIndex();
    if (index != listBox.getSelectedRow())
        listBox.selectRow (index);
}

void PlaylistPanel::paint (juce::Graphics& g)
{
    Theme::useFor (*this);
    g.fillAll (Theme::colour (Theme::Role::background));
}

void PlaylistPanel::paintOverChildren (juce::Graphics& g)
{
    Theme::useFor (*this);
    if (playlist.size() > 0)
        return;

    // An empty list says what it is for.
    const auto area = listBox.getBounds().reduced (12).toFloat();
    g.setColour (textBase().withAlpha ((juce::uint8) 0xb3));
    g.setFont (juce::Font (13.0f, juce::Font::bold));
    g.drawFittedText (emptyTitle,
                      area.withHeight (40.0f).withCentre (area.getCentre().translated (0.0f, -20.0f)).toNearestInt(),
                      juce::Justification::centred, 2);
    g.setFont (juce::Font (11.0f, juce::Font::plain));
    g.drawFittedText (emptyHint,
                      area.withHeight (48.0f).withCentre (area.getCentre().translated (0.0f, 24.0f)).toNearestInt(),
                      juce::Justification::centred, 3);
}

void PlaylistPanel::resized()
{
    const int w = getWidth(), h = getHeight();
    const int stripHeight = juce::jmin (h, 35);
    listBox.setBounds (0, 0, w, h - stripHeight);

    juce::Rectangle<int> strip (0, h - stripHeight, w, stripHeight);
    const int cell = w / 5;
    const auto place = [] (juce::Component& c, juce::Rectangle<int> r)
    { c.setBounds (r.getX() + 2, r.getY() + 2, juce::jmax (0, r.getWidth() - 4), juce::jmax (0, r.getHeight() - 4)); };

    for (auto* b : {&previousButton, &playPauseButton, &stopButton, &nextButton})
        place (*b, strip.removeFromLeft (juce::jmin (cell, strip.getWidth())));
    place (revealButton, strip);
}

void PlaylistPanel::updateList()
{
    for (auto* b : {&playPauseButton, &stopButton, &previousButton, &nextButton, &revealButton})
        b->setColour (juce::TextButton::buttonColourId, Theme::colour (Theme::Role::button));
    for (auto* b : {&playPauseButton, &stopButton, &previousButton, &nextButton})
        b->setColour (juce::TextButton::textColourOffId, accent());
    revealButton.setColour (juce::TextButton::textColourOffId, textBase());

    // Below the last row the list shows its own background: the theme's too.
    listBox.setColour (juce::ListBox::backgroundColourId, Theme::colour (Theme::Role::background));
    listBox.updateContent();
    listBox.repaint();
}

int PlaylistPanel::getNumRows()
{
    return playlist.size();
}

juce::String PlaylistPanel::describe (const Playlist::Item& item)
{
    const auto& m = item.measurement;
    if (m.error.isNotEmpty())
        return (m.missing ? "Missing: " : "Unreadable: ") + m.error;

    // A dash for silence (no level at all), a question mark for a figure nobody can know.
    const auto dash = juce::String::fromUTF8 ("\xe2\x80\x93");
    const auto level = m.silent ? juce::String ("Silent") : juce::String (m.rmsDb, 1) + " dB RMS";
    const auto crest = m.silent ? dash : juce::String (m.crestFactor, 1);
    const auto layout = m.numChannels == 1   ? juce::String ("Mono")
                        : m.numChannels == 2 ? juce::String ("Stereo")
                                             : juce::String (m.numChannels) + " ch";

    const auto rate = juce::String (m.sampleRate / 1000.0, 1) + " kHz";
    if (m.noAudio)
        return "No audio frames" + separator + layout + separator + rate;

    auto text = juce::String (m.durationSeconds, 2) + " s" + separator + level + separator + "Crest " + crest +
                separator + layout + separator + rate;

    if (item.loudness)
    {
        const auto& l = *item.loudness;
        const auto figure = [&dash] (double v) {
            return std::isnan (v) ? juce::String ("?") : std::isfinite (v) ? juce::String (v, 1) : dash;
        };

        if (std::isnan (l.integratedLufs) && std::isnan (l.truePeakDbtp))
            text += separator + "Loudness unknown: " + l.unknownBecause;
        else
            text += separator + figure (l.integratedLufs) + " LUFS" + separator + "LRA " + figure (l.rangeLu) + " LU" +
                    separator + figure (l.truePeakDbtp) + " dBTP" +
                    (l.unknownBecause.isNotEmpty() ? " (" + l.unknownBecause + ")" : juce::String());
    }

    if (m.nonFiniteSamples > 0)
        text += separator + juce::String (m.nonFiniteSamples) + " invalid samples silenced";

    return text;
}

void PlaylistPanel::paintListBoxItem (int rowNumber, juce::Graphics& g, int width, int height, bool rowIsSelected)
{
    Theme::useFor (*this);
    const auto rowColour =
        rowIsSelected ? Theme::Role::selectedRow : (rowNumber % 2 == 0 ? Theme::Role::evenRow : Theme::Role::oddRow);
    g.fillAll (Theme::colour (rowColour));

    g.setColour (textBase().withAlpha ((juce::uint8) 0x0d));
    if (width > 0)
        g.drawHorizontalLine (height - 1, 0.0f, (float) width);

    const auto row = playlist.getItem (rowNumber);
    if (!row)
        return;

    const auto& item = *row;
    const juce::Rectangle<float> artBox (6.0f, 4.0f, 36.0f, 36.0f);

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
    const int m = height / 2;

    // A file that has gone since the playlist was saved stays, dimmed.
    g.setColour (item.measurement.missing ? textBase().withMultipliedAlpha (0.5f) : textBase());
    g.setFont (juce::Font (12.0f, juce::Font::bold));
    g.drawText (item.file.getFileName(), juce::Rectangle<float> (textX, 4.0f, textWidth, (float) (m - 2)),
                juce::Justification::left, true);

    g.setFont (juce::Font (9.0f, juce::Font::plain));
    const juce::Rectangle<float> second (textX, (float) m, textWidth, (float) (m - 4));
    if (item.analysed)
    {
        g.setColour (item.measurement.error.isNotEmpty() ? Theme::colour (Theme::Role::warning)
                                                         : textBase().withAlpha ((juce::uint8) 0x99));
        g.drawText (describe (item), second, juce::Justification::left, true);
    }
    else
    {
        g.setColour (accent());
        g.drawText ("[ Analyzing... ]", second, juce::Justification::left, true);
    }
}

juce::String PlaylistPanel::getTooltipForRow (int row)
{
    const auto item = playlist.getItem (row);
    if (!item)
        return {};
    // The whole line, which the row may have to cut, and where the file is.
    return item->file.getFullPathName() + "\n" + (item->analysed ? describe (*item) : juce::String ("Analysing..."));
}

void PlaylistPanel::listBoxItemClicked (int, const juce::MouseEvent& e)
{
    if (!e.mods.isPopupMenu())
        return;

    juce::PopupMenu menu;
    menu.addItem (1, "Show Album Artwork", true, showAlbumArtwork);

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
    if (lastRowSelected >= 0 && lastRowSelected < getNumRows() && lastRowSelected != playlist.getSelectedIndex())
        playback.select (lastRowSelected, false);
}

void PlaylistPanel::listBoxItemDoubleClicked (int row, const juce::MouseEvent&)
{
    if (row >= 0 && row < getNumRows())
        playback.select (row, true);
}

bool PlaylistPanel::keyPressed (const juce::KeyPress& key, juce::Component*)
{
    if (key.getKeyCode() != juce::KeyPress::spaceKey)
        return false;

    togglePlayPause();
    return true;
}

void PlaylistPanel::togglePlayPause()
{
    player.togglePlayPause();
}

void PlaylistPanel::stop()
{
    player.stop();
}

void PlaylistPanel::selectPrevious()
{
    playback.selectPrevious();
}

void PlaylistPanel::selectNext()
{
    playback.selectNext();
}

void PlaylistPanel::revealSelected()
{
    const int row = listBox.getSelectedRow();
    if (const auto item = playlist.getItem (row))
        item->file.revealToUser();
}
