// Playlist panel: row text, wrap-around transport, clicks, the artwork column and its painting.
#include "formats/AudioFileValidation.h"
#include "look/Theme.h"
#include "window/PlaylistPanel.h"

#include "helpers/TestAudioFiles.h"

#include <gtest/gtest.h>

#include <map>

namespace
{
// Builds a double click on c: a click count of 2, no modifiers, zero pressure and orientation,
// position (0, 0), with c both as the event component and its originator, and stamped with the
// current time.
juce::MouseEvent doubleClickOn (juce::Component& c)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                             &c, &c, now, {}, now, 2, false);
}

// Three two-second audio files in a temporary folder make up a playlist whose first row is
// selected before the panel is built. The panel therefore starts with rows and a current file.
struct PanelFixture : public ::testing::Test
{
    testhelpers::TempFolder temp;
    // Declared before the player, so it exists when the player is built from it; SetUp registers
    // the formats before anything is read.
    juce::AudioFormatManager formats;
    Playlist playlist; // rows stay as added unless a test measures them
    FilePlayer player{formats};
    // Playback works on both the playlist and the player; the panel is created in SetUp once the
    // rows exist.
    PlaylistPlayback playback{playlist, player};
    std::unique_ptr<PlaylistPanel> panel;

    void SetUp() override
    {
        AudioFileValidation::registerFormats (formats);
        player.prepare (44100.0, 512);
        juce::Array<juce::File> files;
        // Each file holds 88200 stereo samples, which is 2 s of a 220 Hz sine at 44100 Hz in 16
        // bits.
        for (const char* name : {"a.wav", "b.wav", "c.wav"})
        {
            const auto f = temp.getFile (name);
            testhelpers::writeAudioFile (
                f,
                testhelpers::makeBuffer (2, 88200, [] (int, int i) { return testhelpers::sine (220.0, 44100.0, i); }),
                44100.0, 16);
            files.add (f);
        }
        playlist.add (files);
        playback.select (0, false);
        panel = std::make_unique<PlaylistPanel> (playlist, playback, player);
        panel->setSize (250, 400);
    }

    // The panel refers to the playlist, playback and player, so it is destroyed first.
    void TearDown() override { panel.reset(); }

    // Paints one row with the panel's own row painter into a transparent 250 x 44 software image,
    // without going through the list box. This lets single pixels be checked.
    juce::Image renderRow (int row, bool selected = false)
    {
        juce::Image image (juce::Image::ARGB, 250, 44, true, juce::SoftwareImageType());
        juce::Graphics g (image);
        panel->paintListBoxItem (row, g, 250, 44, selected);
        return image;
    }
};
} // namespace

// What a row says at a glance, and its tooltip with every figure labelled.
TEST (PlaylistPanelText, RowsReadAtAGlance)
{
    // Analysed but with loudness not yet done, so the row shows its measuring text.
    Playlist::Item item;
    item.analysed = true;
    auto& m = item.measurement;
    m.readable = true;
    m.durationSeconds = 245.5;
    m.rmsDb = -14.2;
    // The crest factor is stored as a linear ratio; 20 * log10 turns it back into the 11.8 dB the
    // row must show.
    m.crestFactor = std::pow (10.0, 11.8 / 20.0);
    m.numChannels = 2;
    m.sampleRate = 44100.0;
    // The separator placed between a row's fields, with two spaces on each side.
    const auto dot = juce::String::fromUTF8 ("  \xc2\xb7  ");

    auto t = PlaylistPanel::rowText (item);
    EXPECT_EQ (t.loudness, "Measuring loudness...");
    // 245.5 s is shown as minutes and whole seconds, 4:05, and 44100 Hz as 44.1 kHz.
    EXPECT_EQ (t.details, "4:05" + dot + "Stereo" + dot + "44.1 kHz");
    EXPECT_EQ (t.firstSeconds, "First 5 s: -14.2 dB RMS, crest 11.8 dB")
        << "crest in dB, labelled as the first seconds";

    // Figures are shown to one decimal: -23.04 becomes -23.0 and -1.05 becomes -1.1 dBTP.
    item.loudness = LoudnessMeasurement{-23.04, 5.2, -1.05};
    item.loudnessDone = true;
    t = PlaylistPanel::rowText (item);
    EXPECT_EQ (t.loudness, "-23.0 LUFS" + dot + "LRA 5.2" + dot + "-1.1 dBTP");
    // The tooltip text holds three lines, with the exact length to two decimals beside the rounded
    // one.
    EXPECT_EQ (PlaylistPanel::describe (item),
               "Length 4:05 (245.50 s)  |  Stereo  |  44.1 kHz\n"
               "Whole file: -23.0 LUFS integrated  |  LRA 5.2 LU  |  -1.1 dBTP true peak\n"
               "First 5 s: -14.2 dB RMS, crest 11.8 dB");

    // Silent at the start is not silent: only a file without any true peak is.
    m.silent = true;
    // The first seconds being silent changes only the firstSeconds text; the whole-file loudness
    // stays because the true peak is still finite.
    m.rmsDb = -std::numeric_limits<double>::infinity();
    m.crestFactor = 0.0;
    t = PlaylistPanel::rowText (item);
    EXPECT_EQ (t.loudness, "-23.0 LUFS" + dot + "LRA 5.2" + dot + "-1.1 dBTP");
    EXPECT_EQ (t.firstSeconds, "First 5 s: silent");
    // Only when the integrated loudness and the true peak are both -inf does the loudness line say
    // the file is silent throughout.
    item.loudness =
        LoudnessMeasurement{-std::numeric_limits<double>::infinity(), 0.0, -std::numeric_limits<double>::infinity()};
    EXPECT_EQ (PlaylistPanel::rowText (item).loudness, "Silent throughout");

    // Layouts, short files, hours, a file cut short.
    const struct
    {
        double seconds, claimed;
        int channels;
        const char* details;
    } cases[] = {
        {0.25, 0.0, 1, "0.25 s  \xc2\xb7  Mono  \xc2\xb7  44.1 kHz"},
        {3723.9, 0.0, 6, "1:02:03  \xc2\xb7  6 ch  \xc2\xb7  44.1 kHz"},
        {1.5, 600.0, 2, "Cut short: 0:01 of 10:00  \xc2\xb7  Stereo  \xc2\xb7  44.1 kHz"},
    };
    // For example, 0.25 s is under a second and is shown to two decimals; 3723.9 s is 1:02:03; and
    // a 1.5 s file whose header claims 600 s is marked cut short as 0:01 of 10:00. cutShort is set
    // only when a claimed length is given.
    for (const auto& c : cases)
    {
        m.durationSeconds = c.seconds;
        m.claimedSeconds = c.claimed;
        m.numChannels = c.channels;
        t = PlaylistPanel::rowText (item);
        EXPECT_EQ (t.details, juce::String::fromUTF8 (c.details));
        EXPECT_EQ (t.cutShort, c.claimed > 0.0);
    }
    // The item still holds the last case, 1.5 s of a claimed 600 s, here written to two decimals.
    EXPECT_TRUE (PlaylistPanel::describe (item).contains ("Cut short: 1.50 s of the 600.00 s its header claims"));

    // With analysed false the analysing text is shown, whatever measurements the item holds.
    item.analysed = false;
    EXPECT_EQ (PlaylistPanel::rowText (item).loudness, "[ Analyzing... ]");
}

// At the default width the whole file's loudness, range and true peak fit on the row,
// their worst case included.
TEST (PlaylistPanelText, TheLoudnessLineFitsAtTheDefaultWidth)
{
    Playlist::Item item;
    item.analysed = true;
    item.measurement.readable = true;
    item.measurement.sampleRate = 192000.0;
    item.measurement.numChannels = 64;
    item.measurement.durationSeconds = 35999.0;
    // The widest figures a row may show: 64 channels, 192 kHz, almost ten hours, -70.0 LUFS, an
    // LRA of 40.5 and a true peak of -60.5 dBTP.
    item.loudness = LoudnessMeasurement{-70.0, 40.5, -60.5};
    const auto t = PlaylistPanel::rowText (item);
    // The room left for text on a 250 px row after 48 px on the left and an 8 px margin.
    const float room = 250.0f - 48.0f - 8.0f;
    EXPECT_LE (juce::Font (10.0f).getStringWidthFloat (t.loudness), room) << t.loudness;
    EXPECT_LE (juce::Font (9.0f).getStringWidthFloat (t.details), room) << t.details;
}

TEST_F (PanelFixture, PreviousAndNextWrapAndKeepThePlayingState)
{
    ASSERT_EQ (playlist.getSelectedIndex(), 0);
    // From the first of three rows, previous wraps around to the last.
    panel->selectPrevious();
    EXPECT_EQ (playlist.getSelectedIndex(), 2);
    EXPECT_FALSE (player.isPlaying());
    panel->selectNext();
    EXPECT_EQ (playlist.getSelectedIndex(), 0);

    // Once playing, next loads the following row's file and keeps playing.
    player.play();
    panel->selectNext();
    EXPECT_EQ (playlist.getSelectedIndex(), 1);
    EXPECT_EQ (player.getFileName(), "b.wav");
    EXPECT_TRUE (player.isPlaying());
}

TEST_F (PanelFixture, PlainClickOnTheCurrentRowKeepsItDoubleClickRestartsIt)
{
    player.seek (1.0);
    // Reselecting the row already current leaves the playing position at 1.0 s.
    panel->selectedRowsChanged (0); // the current row
    EXPECT_NEAR (player.getPositionSeconds(), 1.0, 0.01);

    // A double click on the current row starts it again from 0 and plays it.
    panel->listBoxItemDoubleClicked (0, doubleClickOn (panel->listBox));
    EXPECT_NEAR (player.getPositionSeconds(), 0.0, 0.01);
    EXPECT_TRUE (player.isPlaying());

    // Choosing another row through the list loads that row, and afterwards the player is not
    // playing.
    panel->listBox.selectRow (2);
    EXPECT_EQ (playlist.getSelectedIndex(), 2);
    EXPECT_FALSE (player.isPlaying());

    // A row past the end is ignored and the selection stays as it was.
    panel->selectedRowsChanged (7); // out of range
    EXPECT_EQ (playlist.getSelectedIndex(), 2);

    // A selection of several rows (shift or ctrl) loads nothing: it is for removing.
    panel->listBox.selectRow (0, false, false);
    EXPECT_EQ (playlist.getSelectedIndex(), 2);
    EXPECT_EQ (panel->listBox.getNumSelectedRows(), 2);
}

TEST_F (PanelFixture, SpaceTogglesPlaybackAndOtherKeysPassThrough)
{
    EXPECT_TRUE (panel->keyPressed (juce::KeyPress (juce::KeyPress::spaceKey), nullptr));
    EXPECT_TRUE (player.isPlaying());
    // Up and down go to the previous and next row, as the buttons do: playing goes on.
    EXPECT_TRUE (panel->keyPressed (juce::KeyPress (juce::KeyPress::downKey), nullptr));
    EXPECT_EQ (playlist.getSelectedIndex(), 1);
    EXPECT_TRUE (player.isPlaying());
    EXPECT_TRUE (panel->keyPressed (juce::KeyPress (juce::KeyPress::upKey), nullptr));
    EXPECT_EQ (playlist.getSelectedIndex(), 0);
    // Returning false leaves shift+down to the list box, which uses it to extend the selection.
    EXPECT_FALSE (
        panel->keyPressed (juce::KeyPress (juce::KeyPress::downKey, juce::ModifierKeys::shiftModifier, 0), nullptr))
        << "shift extends the list's selection";
    EXPECT_FALSE (panel->keyPressed (juce::KeyPress ('x'), nullptr));
    // Stopping also rewinds to the start.
    panel->stop();
    EXPECT_FALSE (player.isPlaying());
    EXPECT_EQ (player.getPositionSeconds(), 0.0);
}

TEST_F (PanelFixture, RowsShowAnalysingThenTheMeasurementsAndTheArtworkOpaque)
{
    const auto accent = juce::Colour (0xffc13cff);
    auto row = renderRow (1);
    bool accentText = false;
    // Searches the text area right of the 48 px artwork column, rows 22 to 39, for a pixel with
    // red above 120 and blue above 180. Such a pixel shows the analysing text drawn in the accent
    // colour.
    for (int x = 48; x < 200 && !accentText; ++x)
        for (int y = 22; y < 40; ++y)
            accentText |= row.getPixelAt (x, y).getRed() > 120 && row.getPixelAt (x, y).getBlue() > 180;
    EXPECT_TRUE (accentText) << "\"[ Analyzing... ]\" in the accent colour";
    juce::ignoreUnused (accent);

    // Give item 1 bright red cover art: it must be drawn opaque, not at the separator's 5 %.
    {
        juce::Image art (juce::Image::RGB, 8, 8, false);
        art.clear (art.getBounds(), juce::Colours::red);
        AudioFileMeasurement measured;
        measured.readable = true;
        // Stores the measurement together with the art for row 1, so the next paint has artwork to
        // draw.
        playlist.storeMeasurement (1, playlist.getItem (1)->file, measured, art);
    }
    row = renderRow (1);
    // A pixel inside the artwork column must be exactly opaque red, which it would not be if the
    // art were blended.
    EXPECT_EQ (row.getPixelAt (24, 22).getARGB(), 0xffff0000u);

    // Hiding the artwork column removes the red from that pixel; a second toggle brings the column
    // back.
    panel->toggleArtworkColumn();
    EXPECT_FALSE (panel->showAlbumArtwork);
    row = renderRow (1);
    EXPECT_NE (row.getPixelAt (24, 22).getARGB(), 0xffff0000u);
    panel->toggleArtworkColumn();
    EXPECT_TRUE (panel->showAlbumArtwork);
}

TEST_F (PanelFixture, RowsPastTheEndShowOnlyTheirBackground)
{
    const auto row = renderRow (5);
    // A row beyond the three items is painted in its background colour only.
    EXPECT_EQ (row.getPixelAt (24, 22).getARGB(), 0xff1b1b1fu); // odd row colour, no placeholder box
    EXPECT_EQ (panel->getNumRows(), 3);
}

TEST_F (PanelFixture, TransportStripAndOptionsRow)
{
    panel->setSize (250, 400);
    // At 250 x 400 the list fills the top 343 px, the options row runs from 345 to 363, and the
    // transport strip from 367 to 398, with 2 px margins.
    EXPECT_EQ (panel->listBox.getBounds(), juce::Rectangle<int> (0, 0, 250, 343));
    EXPECT_EQ (panel->playThroughButton.getBounds(), juce::Rectangle<int> (2, 345, 96, 18));
    EXPECT_EQ (panel->removeButton.getRight(), 248);
    // Transport cells are 46 px wide and 50 px apart, so the fifth cell starts at 2 + 4 * 50 =
    // 202.
    EXPECT_EQ (panel->previousButton.getBounds(), juce::Rectangle<int> (2, 367, 46, 31));
    EXPECT_EQ (panel->playPauseButton.getBounds(), juce::Rectangle<int> (52, 367, 46, 31));
    EXPECT_EQ (panel->revealButton.getBounds(), juce::Rectangle<int> (202, 367, 46, 31));

    // At 4 x 20 the sizes clamp at zero and never go negative; the reveal cell keeps its 2 px
    // inset and a 16 px height.
    panel->setSize (4, 20); // narrower than five cells, lower than the strip
    EXPECT_EQ (panel->listBox.getHeight(), 0);
    EXPECT_EQ (panel->nextButton.getWidth(), 0);
    EXPECT_EQ (panel->revealButton.getBounds(), juce::Rectangle<int> (2, 2, 0, 16));
    EXPECT_EQ (panel->removeButton.getHeight(), 0);
}

TEST (PlaylistPanelEmpty, SaysFilesCanBeDroppedAndButtonsExplainThemselves)
{
    juce::AudioFormatManager formats;
    Playlist playlist;
    FilePlayer player (formats);
    PlaylistPlayback playback (playlist, player);
    PlaylistPanel panel (playlist, playback, player);
    panel.setSize (250, 400);

    // Drawn in the list's area: text pixels differ from the empty list's background.
    const auto image = panel.createComponentSnapshot (panel.getLocalBounds(), true, 1.0f);
    const auto background = image.getPixelAt (5, 5);
    int textPixels = 0;
    // Pixels in rows 120 to 259 that differ from the pixel at (5, 5) are counted; more than 200 of
    // them show that the empty-list text was drawn.
    for (int y = 120; y < 260; ++y)
        for (int x = 0; x < 250; ++x)
            textPixels += image.getPixelAt (x, y) != background ? 1 : 0;
    EXPECT_GT (textPixels, 200);

    // Every symbol-only button says what it does.
    for (auto* b :
         {&panel.playPauseButton, &panel.stopButton, &panel.previousButton, &panel.nextButton, &panel.revealButton})
        EXPECT_TRUE (b->getTooltip().isNotEmpty()) << b->getButtonText();
}

// The row menu: removal of the rows selected (or the row clicked), of every missing and
// unreadable row, of the whole list, and the undo, each enabled only when it can act.
TEST_F (PanelFixture, TheRowMenuRemovesAndUndoes)
{
    // Messages are pumped first, which the note in the keyboard test describes as the list
    // learning of its rows.
    testhelpers::pumpMessages (20);
    // Maps each item ID to its text and enabled state, skipping entries with ID 0.
    const auto itemsOf = [] (const juce::PopupMenu& menu)
    {
        std::map<int, std::pair<juce::String, bool>> items;
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
            if (it.getItem().itemID != 0)
                items[it.getItem().itemID] = {it.getItem().text, it.getItem().isEnabled};
        return items;
    };

    // Asking for the menu on row 1, outside the current selection, also selects that row.
    auto items = itemsOf (panel->menuFor (1));
    EXPECT_EQ (items[PlaylistPanel::removeItem], std::make_pair (juce::String ("Remove"), true));
    EXPECT_FALSE (items[PlaylistPanel::removeUnreadableItem].second) << "nothing is unreadable yet";
    EXPECT_FALSE (items[PlaylistPanel::undoItem].second);
    EXPECT_TRUE (panel->listBox.isRowSelected (1)) << "a right click outside the selection selects that row";

    // With row 2 added to the selection, the remove item names both rows, and choosing it removes
    // both, leaving one row.
    panel->listBox.selectRow (2, false, false);
    EXPECT_EQ (itemsOf (panel->menuFor (2))[PlaylistPanel::removeItem].first, "Remove 2 Rows");
    panel->menuItemChosen (PlaylistPanel::removeItem, 2);
    EXPECT_EQ (playlist.size(), 1);
    items = itemsOf (panel->menuFor (0));
    // The undo item names the removal it would reverse.
    EXPECT_EQ (items[PlaylistPanel::undoItem], std::make_pair (juce::String ("Undo Removal of 2 Rows"), true));
    panel->menuItemChosen (PlaylistPanel::undoItem, 0);
    EXPECT_EQ (playlist.size(), 3);

    // A row whose file went: "Remove Missing and Unreadable" takes it alone.
    AudioFileMeasurement gone;
    gone.missing = true;
    gone.error = "the file is missing";
    // Marks row 1 (b.wav) as missing, which enables the item for missing and unreadable rows and
    // makes it remove that row alone.
    playlist.storeMeasurement (1, playlist.getItem (1)->file, gone, {});
    EXPECT_TRUE (itemsOf (panel->menuFor (0))[PlaylistPanel::removeUnreadableItem].second);
    panel->menuItemChosen (PlaylistPanel::removeUnreadableItem, 0);
    ASSERT_EQ (playlist.size(), 2);
    EXPECT_EQ (playlist.getItem (1)->file.getFileName(), "c.wav");

    // Clearing the list also unloads the player; the undo then restores the two rows that were
    // there before the clear.
    panel->menuItemChosen (PlaylistPanel::clearItem, 0);
    EXPECT_EQ (playlist.size(), 0);
    EXPECT_FALSE (player.isLoaded());
    panel->menuItemChosen (PlaylistPanel::undoItem, 0);
    EXPECT_EQ (playlist.size(), 2);
}
