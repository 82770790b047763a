// Playlist panel: each row painted from a copy of that row alone, transport buttons,
// keyboard and context menu.
#include "window/PlaylistPanel.h"

#include "look/Theme.h"
#include "playlist/PlaylistMetadataAnalyzer.h"

#include <numeric>

namespace
{
// Separates the fields within one line of the tooltip text that describe builds.
const juce::String separator ("  |  ");

// The strip under the list: transport buttons on the bottom row, the playback options and
// removal above them, their widths in parts of the row.
constexpr int stripHeight = 35, optionsHeight = 22, cellPadding = 2;
// The options row is split 80 : 48 : 72 of 200. Example: 400 px wide gives play-through 160, loop
// 96, and remove takes the remaining 144.
constexpr int playThroughParts = 80, loopParts = 48, removeParts = 72;
// The row's three lines.
constexpr float nameFontHeight = 12.0f, loudnessFontHeight = 10.0f, detailsFontHeight = 9.0f;
// Width taken from the right of the name line for the reference badge.
constexpr float referenceBadgeWidth = 28.0f;

juce::Colour textBase()
{
    return Theme::colour (Theme::Role::foreground);
}
juce::Colour accent()
{
    return Theme::colour (Theme::Role::accent);
}
} // namespace

// The play/pause button switches between these two captions in refresh.
const juce::String PlaylistPanel::playSymbol = juce::String::fromUTF8 ("\xe2\x96\xb6");
const juce::String PlaylistPanel::pauseSymbol = juce::String::fromUTF8 ("\xe2\x8f\xb8");

// comparison may be null; the reference and loudness-match menu items are then left out. Each
// listener added here is removed in the destructor.
PlaylistPanel::PlaylistPanel (Playlist& p, PlaylistPlayback& b, FilePlayer& f, ReferenceComparison* c) :
    playlist (p), playback (b), player (f), comparison (c)
{
    playlist.addListener (this);
    addAndMakeVisible (listBox);
    listBox.setRowHeight (rowHeight);
    // The key listener lets Space, the arrows and Ctrl+Z reach keyPressed while the list has the
    // focus.
    listBox.addKeyListener (this);
    // Shift and ctrl extend the selection, for removing rows; a plain click loads one.
    listBox.setMultipleSelectionEnabled (true);

    playPauseButton.setButtonText (playSymbol);
    stopButton.setButtonText (juce::String::fromUTF8 ("\xe2\x96\xa0"));
    previousButton.setButtonText (juce::String::fromUTF8 ("\xe2\x8f\xae"));
    nextButton.setButtonText (juce::String::fromUTF8 ("\xe2\x8f\xad"));
    // A symbol: the word does not fit a fifth of the panel.
    revealButton.setButtonText (juce::String::fromUTF8 ("\xf0\x9f\x97\x80")); // U+1F5C0 folder

    // These colours are overwritten with theme colours by updateList at the end of the
    // constructor.
    for (auto* b : {&playPauseButton, &stopButton, &previousButton, &nextButton})
        b->setColour (juce::TextButton::textColourOffId, juce::Colour::fromString ("#ffc13cff"));
    revealButton.setColour (juce::TextButton::textColourOffId, juce::Colours::white);

    for (auto* b : {&playPauseButton, &stopButton, &previousButton, &nextButton, &revealButton, &playThroughButton,
                    &loopButton, &removeButton})
        addAndMakeVisible (*b);

    playThroughButton.setClickingTogglesState (true);
    // The toggles start from the playback state; refresh keeps them in step afterwards.
    playThroughButton.setToggleState (playback.isPlayingThrough(), juce::dontSendNotification);
    playThroughButton.setTooltip ("When a file ends, play the next readable row without a gap");
    playThroughButton.onClick = [this] { playback.setPlayThrough (playThroughButton.getToggleState()); };
    loopButton.setClickingTogglesState (true);
    loopButton.setToggleState (playback.isLooping(), juce::dontSendNotification);
    loopButton.setTooltip ("Play the file again from its start when it ends");
    loopButton.onClick = [this] { playback.setLooping (loopButton.getToggleState()); };
    removeButton.setTooltip ("Remove the selected rows from the playlist (Delete; Ctrl+Z puts them back)");
    removeButton.onClick = [this] { removeSelectedRows(); };

    playPauseButton.setTooltip ("Play or pause the selected file (Space)");
    stopButton.setTooltip ("Stop and go back to the start");
    previousButton.setTooltip ("Previous file (Up)");
    nextButton.setTooltip ("Next file (Down)");
    revealButton.setTooltip ("Show the selected file in the file manager");

    playPauseButton.onClick = [this] { togglePlayPause(); };
    stopButton.onClick = [this] { stop(); };
    previousButton.onClick = [this] { selectPrevious(); };
    nextButton.onClick = [this] { selectNext(); };
    revealButton.onClick = [this] { revealSelected(); };

    // Applies the theme colours and loads the rows.
    updateList();
}

PlaylistPanel::~PlaylistPanel()
{
    // Unregistering keeps the playlist and the list from calling back into a destroyed panel.
    playlist.removeListener (this);
    listBox.removeKeyListener (this);
}

void PlaylistPanel::playlistChanged()
{
    listBox.updateContent();
    listBox.repaint();
    // Rows may have changed, so the list re-reads its count before repainting.
    repaint(); // the empty list's words come and go
}

void PlaylistPanel::playlistSelectionChanged()
{
    // The loaded row is shown selected; rows the user selected besides it stay so.
    const int index = playlist.getSelectedIndex();
    // When the loaded row is already selected nothing changes, so a multi-selection survives;
    // otherwise selectRow with its default arguments replaces the selection. selectedRowsChanged
    // then sees the loaded row and does not load it again.
    if (index < 0)
        listBox.deselectAllRows();
    else if (!listBox.isRowSelected (index))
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
    // The transport strip gets up to 35 px, the options row up to 22 px from what is left, and the
    // list the rest; a panel shorter than 35 px is all strip.
    const int transportHeight = juce::jmin (h, stripHeight);
    const int optionsRowHeight = juce::jmin (h - transportHeight, optionsHeight);
    listBox.setBounds (0, 0, w, h - transportHeight - optionsRowHeight);

    const auto place = [] (juce::Component& c, juce::Rectangle<int> r)
    {
        // Each button is inset by the padding on every side; jmax keeps tiny cells from giving
        // negative sizes.
        c.setBounds (r.getX() + cellPadding, r.getY() + cellPadding, juce::jmax (0, r.getWidth() - 2 * cellPadding),
                     juce::jmax (0, r.getHeight() - 2 * cellPadding));
    };

    juce::Rectangle<int> options (0, h - transportHeight - optionsRowHeight, w, optionsRowHeight);
    const int parts = playThroughParts + loopParts + removeParts;
    place (playThroughButton, options.removeFromLeft (w * playThroughParts / parts));
    place (loopButton, options.removeFromLeft (w * loopParts / parts));
    place (removeButton, options);

    juce::Rectangle<int> strip (0, h - transportHeight, w, transportHeight);
    // Four transport buttons each take a fifth, and reveal takes the rest, including the rounding
    // remainder. Example: 243 px gives four cells of 48 and 51 px for reveal.
    const int cell = w / 5;
    for (auto* b : {&previousButton, &playPauseButton, &stopButton, &nextButton})
        place (*b, strip.removeFromLeft (juce::jmin (cell, strip.getWidth())));
    place (revealButton, strip);
}

void PlaylistPanel::updateList()
{
    // Re-applies every theme colour, then reloads and repaints the rows.
    for (auto* b : {&playPauseButton, &stopButton, &previousButton, &nextButton, &revealButton, &playThroughButton,
                    &loopButton, &removeButton})
        b->setColour (juce::TextButton::buttonColourId, Theme::colour (Theme::Role::button));
    for (auto* b : {&playPauseButton, &stopButton, &previousButton, &nextButton})
        b->setColour (juce::TextButton::textColourOffId, accent());
    for (auto* b : {&revealButton, &playThroughButton, &loopButton, &removeButton})
        b->setColour (juce::TextButton::textColourOffId, textBase());
    for (auto* b : {&playThroughButton, &loopButton})
    {
        b->setColour (juce::TextButton::buttonOnColourId, accent());
        b->setColour (juce::TextButton::textColourOnId, Theme::colour (Theme::Role::onAccentText));
    }

    // Below the last row the list shows its own background: the theme's too.
    listBox.setColour (juce::ListBox::backgroundColourId, Theme::colour (Theme::Role::background));
    listBox.updateContent();
    listBox.repaint();
}

int PlaylistPanel::getNumRows()
{
    return playlist.size();
}

// Examples: 0.5 gives "0.50 s", 65.7 gives "1:05", and 3725 gives "1:02:05" (hours appear only
// when above 0); NaN, infinity and negatives give "?".
juce::String PlaylistPanel::durationText (double seconds)
{
    if (!std::isfinite (seconds) || seconds < 0.0)
        return "?";
    if (seconds < 1.0)
        return juce::String (seconds, 2) + " s";
    const auto whole = (juce::int64) std::floor (seconds);
    const auto h = whole / 3600, m = (whole / 60) % 60, s = whole % 60;
    return (h > 0 ? juce::String (h) + ":" + juce::String (m).paddedLeft ('0', 2) : juce::String (m)) + ":" +
           juce::String (s).paddedLeft ('0', 2);
}

namespace
{
// Separates the fields of a row's loudness and details lines.
const juce::String dot = juce::String::fromUTF8 ("  \xc2\xb7  ");

juce::String layoutOf (int channels)
{
    return channels == 1   ? juce::String ("Mono")
           : channels == 2 ? juce::String ("Stereo")
                           : juce::String (channels) + " ch";
}

// NaN, a figure the measurement could not give, prints as "?" with its unit.
juce::String figure (double v, const char* unit)
{
    return std::isnan (v) ? juce::String ("?") + " " + unit : juce::String (v, 1) + " " + unit;
}

/** Digital silence throughout, as the whole-file pass found: no true peak at all. */
bool silentThroughout (const Playlist::Item& item)
{
    return item.loudness && std::isinf (item.loudness->truePeakDbtp) && item.loudness->truePeakDbtp < 0.0;
}

juce::String firstSecondsText (const AudioFileMeasurement& m)
{
    // A file no longer than the first-seconds window is labelled "Level" since the measure covers
    // all of it. The crest factor is shown in dB and held at least 1 (0 dB). Example: a crest
    // factor of 4 gives 12.0 dB.
    const bool shorter = m.durationSeconds <= PlaylistMetadataAnalyzer::firstSeconds;
    const auto label = shorter ? juce::String ("Level")
                               : "First " + juce::String ((int) PlaylistMetadataAnalyzer::firstSeconds) + " s";
    if (m.silent)
        return label + ": silent";
    return label + ": " + juce::String (m.rmsDb, 1) + " dB RMS, crest " +
           juce::String (20.0 * std::log10 (juce::jmax (1.0, m.crestFactor)), 1) + " dB";
}
} // namespace

// The checks run in order: not analysed, unreadable, no audio, then the loudness states. Early
// returns leave details empty, and paintListBoxItem stops after the loudness line when details are
// empty.
PlaylistPanel::RowText PlaylistPanel::rowText (const Playlist::Item& item)
{
    RowText t;
    const auto& m = item.measurement;
    if (!item.analysed)
    {
        t.loudness = "[ Analyzing... ]";
        return t;
    }
    if (m.error.isNotEmpty())
    {
        t.unreadable = true;
        t.loudness = (m.missing ? "Missing: " : "Unreadable: ") + m.error;
        return t;
    }
    const auto rate = juce::String (m.sampleRate / 1000.0, 1) + " kHz";
    if (m.noAudio)
    {
        t.loudness = "No audio frames";
        t.details = layoutOf (m.numChannels) + dot + rate;
        return t;
    }

    // For a measured file the integrated figure, range and true peak share one line; an infinite
    // integrated loudness prints as -inf LUFS, and NaN as "?".
    if (!item.loudness)
        t.loudness = item.loudnessDone ? juce::String ("Loudness unknown") : juce::String ("Measuring loudness...");
    else if (silentThroughout (item))
        t.loudness = "Silent throughout";
    else if (const auto& l = *item.loudness; std::isnan (l.integratedLufs) && std::isnan (l.truePeakDbtp))
        t.loudness = "Loudness unknown: " + l.unknownBecause;
    else
        t.loudness =
            (std::isfinite (l.integratedLufs) || std::isnan (l.integratedLufs) ? figure (l.integratedLufs, "LUFS")
                                                                               : juce::String ("-inf LUFS")) +
            dot + "LRA " + (std::isnan (l.rangeLu) ? juce::String ("?") : juce::String (l.rangeLu, 1)) + dot +
            figure (l.truePeakDbtp, "dBTP");

    // The header claims more than could be decoded. Example: 185.5 of a claimed 240 s shows "Cut
    // short: 3:05 of 4:00" in the warning colour.
    t.cutShort = m.claimedSeconds > m.durationSeconds;
    t.details =
        (t.cutShort ? "Cut short: " + durationText (m.durationSeconds) + " of " + durationText (m.claimedSeconds)
                    : durationText (m.durationSeconds)) +
        dot + layoutOf (m.numChannels) + dot + rate;
    t.firstSeconds = firstSecondsText (m);
    return t;
}

// The multi-line form for the tooltip, with the seconds to two places; getTooltipForRow calls it
// only for analysed rows.
juce::String PlaylistPanel::describe (const Playlist::Item& item)
{
    const auto& m = item.measurement;
    if (m.error.isNotEmpty())
        return (m.missing ? "Missing: " : "Unreadable: ") + m.error;

    const auto rate = juce::String (m.sampleRate / 1000.0, 1) + " kHz";
    if (m.noAudio)
        return "No audio frames" + separator + layoutOf (m.numChannels) + separator + rate;

    juce::StringArray lines;
    lines.add ("Length " + durationText (m.durationSeconds) + " (" + juce::String (m.durationSeconds, 2) + " s)" +
               separator + layoutOf (m.numChannels) + separator + rate);
    if (m.claimedSeconds > m.durationSeconds)
        lines.add ("Cut short: " + juce::String (m.durationSeconds, 2) + " s of the " +
                   juce::String (m.claimedSeconds, 2) + " s its header claims are present (what is there plays)");

    if (!item.loudness)
        lines.add (item.loudnessDone ? juce::String ("Whole file: loudness unknown")
                                     : juce::String ("Whole file: measuring loudness..."));
    else if (silentThroughout (item))
        lines.add ("Whole file: silent throughout");
    else if (const auto& l = *item.loudness; std::isnan (l.integratedLufs) && std::isnan (l.truePeakDbtp))
        lines.add ("Whole file: loudness unknown: " + l.unknownBecause);
    else
        lines.add ("Whole file: " +
                   (std::isinf (l.integratedLufs) ? juce::String ("-inf LUFS") : figure (l.integratedLufs, "LUFS")) +
                   " integrated" + separator + "LRA " + figure (l.rangeLu, "LU") + separator +
                   figure (l.truePeakDbtp, "dBTP") + " true peak" +
                   (l.unknownBecause.isNotEmpty() ? " (" + l.unknownBecause + ")" : juce::String()));

    lines.add (firstSecondsText (m));
    // Counts the non-finite samples the measurement replaced with silence; the line appears only
    // when there were any.
    if (m.nonFiniteSamples > 0)
        lines.add (juce::String (m.nonFiniteSamples) + " invalid samples silenced");
    return lines.joinIntoString ("\n");
}

void PlaylistPanel::paintListBoxItem (int rowNumber, juce::Graphics& g, int width, int height, bool rowIsSelected)
{
    Theme::useFor (*this);
    // Unselected rows alternate colours by even and odd index.
    const auto rowColour =
        rowIsSelected ? Theme::Role::selectedRow : (rowNumber % 2 == 0 ? Theme::Role::evenRow : Theme::Role::oddRow);
    g.fillAll (Theme::colour (rowColour));

    // A hairline at 0x0d alpha (about 5 %) along each row's bottom.
    g.setColour (textBase().withAlpha ((juce::uint8) 0x0d));
    if (width > 0)
        g.drawHorizontalLine (height - 1, 0.0f, (float) width);

    // A row with no item paints only its background and hairline.
    const auto row = playlist.getItem (rowNumber);
    if (!row)
        return;

    const auto& item = *row;
    // A 36 px square art box, 6 px from the left and centred vertically; with the artwork shown,
    // the text starts at 48 instead of 8.
    const juce::Rectangle<float> artBox (6.0f, (float) (height - 36) * 0.5f, 36.0f, 36.0f);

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
            g.fillRect (artBox);
            g.setColour (Theme::colour (Theme::Role::selectedRow));
            g.drawRect (artBox, 1.0f);
            g.setColour (accent().withAlpha ((juce::uint8) 0x66));
            g.setFont (juce::Font (14.0f, juce::Font::plain));
            g.drawText (juce::String::fromUTF8 ("\xe2\x99\xab"), artBox, juce::Justification::centred, true);
        }
    }

    const float textX = showAlbumArtwork ? 48.0f : 8.0f;
    const float textWidth = (float) width - textX - 8.0f;

    // A file that has gone since the playlist was saved stays, dimmed.
    g.setColour (item.measurement.missing ? textBase().withMultipliedAlpha (0.5f) : textBase());
    // The name line is 16 px high at the top of the row; the loudness line follows at 19 and the
    // details at 34.
    auto nameArea = juce::Rectangle<float> (textX, 3.0f, textWidth, 16.0f);
    if (item.reference)
    {
        // The reference row: a badge at the end of its name line.
        const auto badge = nameArea.removeFromRight (referenceBadgeWidth).reduced (0.0f, 2.0f);
        // A 4 px gap between the name and the badge. The colour is reset after the badge because
        // drawing the badge changed it.
        nameArea.removeFromRight (4.0f);
        g.setColour (accent());
        g.fillRoundedRectangle (badge, 3.0f);
        g.setColour (Theme::colour (Theme::Role::onAccentText));
        g.setFont (juce::Font (9.0f, juce::Font::bold));
        g.drawText ("REF", badge, juce::Justification::centred, false);
        g.setColour (item.measurement.missing ? textBase().withMultipliedAlpha (0.5f) : textBase());
    }
    g.setFont (juce::Font (nameFontHeight, juce::Font::bold));
    g.drawText (item.file.getFileName(), nameArea, juce::Justification::left, true);

    // The whole file's loudness, then the length and format: the figures read at a glance.
    const auto text = rowText (item);
    // The loudness line is in the accent colour while analysing, in the warning colour when
    // unreadable, and at 0xcc alpha otherwise.
    g.setFont (juce::Font (loudnessFontHeight, juce::Font::plain));
    g.setColour (!item.analysed    ? accent()
                 : text.unreadable ? Theme::colour (Theme::Role::warning)
                                   : textBase().withAlpha ((juce::uint8) 0xcc));
    g.drawText (text.loudness, juce::Rectangle<float> (textX, 19.0f, textWidth, 14.0f), juce::Justification::left,
                true);

    // Rows still analysing, unreadable or missing have no details line.
    if (text.details.isEmpty())
        return;
    const juce::Font detailsFont (detailsFontHeight, juce::Font::plain);
    g.setFont (detailsFont);
    g.setColour (text.cutShort ? Theme::colour (Theme::Role::warning) : textBase().withAlpha ((juce::uint8) 0x99));
    // The first seconds' level where the row is wide enough (always in the tooltip).
    const auto withLevel = text.details + dot + text.firstSeconds;
    // The first seconds' level is added only when the whole line fits the measured width;
    // otherwise the details appear alone.
    g.drawText (detailsFont.getStringWidthFloat (withLevel) <= textWidth ? withLevel : text.details,
                juce::Rectangle<float> (textX, 34.0f, textWidth, 13.0f), juce::Justification::left, true);
}

// A row index with no item gets no tooltip.
juce::String PlaylistPanel::getTooltipForRow (int row)
{
    const auto item = playlist.getItem (row);
    if (!item)
        return {};
    // The whole line, which the row may have to cut, and where the file is.
    return item->file.getFullPathName() + "\n" + (item->analysed ? describe (*item) : juce::String ("Analysing..."));
}

void PlaylistPanel::listBoxItemClicked (int row, const juce::MouseEvent& e)
{
    // Only popup-menu clicks are handled here; a plain click loads a row through
    // selectedRowsChanged.
    if (!e.mods.isPopupMenu())
        return;

    // The menu answers asynchronously; the SafePointer drops the choice if the panel is gone by
    // then.
    juce::Component::SafePointer<PlaylistPanel> safeThis (this);
    menuFor (row).showMenuAsync (juce::PopupMenu::Options(),
                                 [safeThis, row] (int result)
                                 {
                                     if (safeThis != nullptr)
                                         safeThis->menuItemChosen (result, row);
                                 });
}

// Selecting an unselected row with deselectOthersFirst leaves it as the only selection, which
// makes selectedRowsChanged load it.
juce::PopupMenu PlaylistPanel::menuFor (int row)
{
    // A right click on a row outside the selection acts on that row alone.
    if (row >= 0 && !listBox.isRowSelected (row))
        listBox.selectRow (row, false, true);
    const int selected = listBox.getNumSelectedRows();

    juce::PopupMenu menu;
    // The caption counts the selected rows; the item is disabled when none are selected.
    menu.addItem (removeItem, selected > 1 ? "Remove " + juce::String (selected) + " Rows" : "Remove", selected > 0);
    menu.addItem (removeUnreadableItem, "Remove Missing and Unreadable", !playlist.missingOrUnreadableRows().empty());
    menu.addItem (clearItem, "Clear List", playlist.size() > 0);
    // The caption counts the rows an undo would restore.
    const int undoable = playlist.getNumUndoableRows();
    menu.addItem (undoItem,
                  undoable > 0 ? "Undo Removal of " + juce::String (undoable) + (undoable == 1 ? " Row" : " Rows")
                               : juce::String ("Undo Removal"),
                  undoable > 0);
    if (comparison != nullptr)
    {
        menu.addSeparator();
        const auto item = playlist.getItem (row);
        // Ticked when the row is already the reference; disabled when the click had no row.
        menu.addItem (referenceItem, "Use as Reference", item.has_value(), item && item->reference);
        menu.addItem (matchItem, "Match Reference Loudness", playlist.getReferenceIndex() >= 0,
                      comparison->isMatching());
    }
    menu.addSeparator();
    menu.addItem (exportItem, "Export Report...", playlist.size() > 0 && onExportReport != nullptr);
    menu.addItem (revealItem, "Show in File Manager", playlist.getItem (row).has_value());
    menu.addItem (artworkItem, "Show Album Artwork", true, showAlbumArtwork);
    return menu;
}

void PlaylistPanel::menuItemChosen (int item, int row)
{
    switch (item)
    {
    case removeItem:
        removeSelectedRows();
        break;
    case removeUnreadableItem:
        removeMissingAndUnreadableRows();
        break;
    case clearItem:
        clearList();
        break;
    case undoItem:
        undoRemoval();
        break;
    case revealItem:
        if (const auto r = playlist.getItem (row))
            r->file.revealToUser();
        break;
    case artworkItem:
        toggleArtworkColumn();
        break;
    case referenceItem:
        if (comparison == nullptr)
            break;
        // Choosing it on the current reference turns the reference off.
        if (playlist.getReferenceIndex() == row)
            comparison->setReference (-1);
        else
        {
            // The mix is what the plug-in outputs otherwise: the host's signal, not this row.
            if (playlist.getSelectedIndex() == row)
                playback.clear();
            // The loaded row is unloaded before it becomes the reference.
            comparison->setReference (row);
        }
        break;
    case exportItem:
        if (onExportReport)
            onExportReport();
        break;
    case matchItem:
        if (comparison != nullptr)
            comparison->setMatching (!comparison->isMatching());
        break;
    default:
        break;
    }
}

// Expands the list's selected ranges into single indices for playback.remove.
void PlaylistPanel::removeSelectedRows()
{
    const auto ranges = listBox.getSelectedRows();
    std::vector<int> rows;
    rows.reserve ((size_t) ranges.size());
    for (int r = 0; r < ranges.getNumRanges(); ++r)
        for (auto row = ranges.getRange (r).getStart(); row < ranges.getRange (r).getEnd(); ++row)
            rows.push_back (row);
    if (rows.empty())
        return;
    // Deselecting first keeps the list from holding indices of rows about to go.
    listBox.deselectAllRows();
    playback.remove (rows);
    // The list reads the playlist's size when it repaints; its rows went now.
    listBox.updateContent();
}

void PlaylistPanel::removeMissingAndUnreadableRows()
{
    listBox.deselectAllRows();
    playback.remove (playlist.missingOrUnreadableRows());
    listBox.updateContent();
}

void PlaylistPanel::clearList()
{
    // Every index from 0 to size - 1 goes through the same removal as the other commands.
    std::vector<int> rows ((size_t) playlist.size());
    std::iota (rows.begin(), rows.end(), 0);
    listBox.deselectAllRows();
    playback.remove (rows);
    listBox.updateContent();
}

void PlaylistPanel::undoRemoval()
{
    // After an undo the rows are back; re-syncing shows the loaded row selected again.
    playback.undoRemoval();
    listBox.updateContent();
    playlistSelectionChanged();
}

void PlaylistPanel::deleteKeyPressed (int)
{
    removeSelectedRows();
}

void PlaylistPanel::toggleArtworkColumn()
{
    showAlbumArtwork = !showAlbumArtwork;
    listBox.updateContent();
    listBox.repaint();
}

// Loads without the play flag; double-click passes true, which togglePlayPause also uses to play.
// Skipping the loaded row keeps playlistSelectionChanged's own selectRow from reloading it.
void PlaylistPanel::selectedRowsChanged (int lastRowSelected)
{
    // One row chosen loads it; a selection of several is for removing.
    if (listBox.getNumSelectedRows() == 1 && lastRowSelected >= 0 && lastRowSelected < getNumRows() &&
        lastRowSelected != playlist.getSelectedIndex())
        playback.select (lastRowSelected, false);
}

void PlaylistPanel::listBoxItemDoubleClicked (int row, const juce::MouseEvent&)
{
    if (row >= 0 && row < getNumRows())
        playback.select (row, true);
}

// Unhandled keys return false, so Shift with the arrows falls through to the list.
bool PlaylistPanel::keyPressed (const juce::KeyPress& key, juce::Component*)
{
    if (key == juce::KeyPress (juce::KeyPress::spaceKey))
        togglePlayPause();
    else if (key == juce::KeyPress (juce::KeyPress::upKey))
        selectPrevious(); // as the buttons do: a playing file goes on playing
    else if (key == juce::KeyPress (juce::KeyPress::downKey))
        selectNext();
    else if (key == juce::KeyPress ('z', juce::ModifierKeys::commandModifier, 0))
        undoRemoval();
    else
        return false; // shift with the arrows extends the selection: the list's own
    return true;
}

// The caption and tooltip are set only when the playing state flips; the toggles follow the
// playback state without notification so their onClick does not fire back.
void PlaylistPanel::refresh()
{
    // Changed only when the state changes: the tick must not allocate.
    if (const bool playing = player.isPlaying(); playing != showsPause)
    {
        showsPause = playing;
        playPauseButton.setButtonText (playing ? pauseSymbol : playSymbol);
        playPauseButton.setTooltip (playing ? "Pause (Space)" : "Play or pause the selected file (Space)");
    }
    playThroughButton.setToggleState (playback.isPlayingThrough(), juce::dontSendNotification);
    loopButton.setToggleState (playback.isLooping(), juce::dontSendNotification);
}

void PlaylistPanel::togglePlayPause()
{
    // Nothing loaded (the file was cleared): play the selected row, or the first.
    if (!player.isLoaded())
    {
        // getSelectedRow gives -1 when nothing is selected, which jmax turns into the first row;
        // on an empty list 0 < 0 fails and nothing happens.
        if (const int row = juce::jmax (0, listBox.getSelectedRow()); row < playlist.size())
            playback.select (row, true);
        return;
    }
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
    // With nothing selected the row is -1, getItem finds nothing and nothing is revealed.
    const int row = listBox.getSelectedRow();
    if (const auto item = playlist.getItem (row))
        item->file.revealToUser();
}
