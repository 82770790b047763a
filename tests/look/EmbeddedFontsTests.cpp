// Every text the window can show is drawn with a typeface that has all its glyphs.
#include "look/EmbeddedFonts.h"
#include "look/PelkaLookAndFeel.h"
#include "window/PluginEditor.h"

#include <gtest/gtest.h>

namespace
{
// Non-ASCII texts in these tests are written as UTF-8 byte literals, so they go through fromUTF8
// to become the characters the window would draw.
juce::String utf8 (const char* s)
{
    return juce::String::fromUTF8 (s);
}

// One text paired with the font it would be drawn in, so each string is checked against its own
// typeface and not a shared one.
struct Drawn
{
    juce::String text;
    juce::Font font;
};

// Each text is checked twice: the font's typeface must hold every glyph of the text, and that
// typeface must be one of the four objects EmbeddedFonts hands out, so the first check cannot pass
// through a font found only on the test machine.
void expectAllGlyphs (const std::vector<Drawn>& texts)
{
    for (const auto& d : texts)
    {
        EXPECT_TRUE (EmbeddedFonts::hasGlyphs (d.font, d.text)) << d.text << " in " << d.font.getTypefaceName();

        // The typeface really is one of the embedded ones, whatever the machine has installed.
        const auto* used = d.font.getTypefacePtr().get();
        // Compared by pointer, so an equal-looking typeface loaded from elsewhere does not count
        // as embedded.
        const bool embedded = used == EmbeddedFonts::symbols().get() ||
                              used == EmbeddedFonts::sans (juce::Font::plain).get() ||
                              used == EmbeddedFonts::sans (juce::Font::bold).get() ||
                              used == EmbeddedFonts::sans (juce::Font::italic).get();
        EXPECT_TRUE (embedded) << d.text;
    }
}
} // namespace

TEST (EmbeddedFonts, TheCheckNoticesAMissingGlyph)
{
    PelkaDravishAudioProcessor processor;
    PelkaDravishAudioProcessorEditor editor (processor); // installs the window's look
    // Neither embedded typeface has CJK ideographs.
    EXPECT_FALSE (EmbeddedFonts::hasGlyphs (juce::Font (12.0f), utf8 ("\xe6\xbc\xa2")));
    // One missing glyph in an otherwise Latin text must still fail the whole check, not only a
    // text made of nothing else.
    EXPECT_FALSE (EmbeddedFonts::hasGlyphs (juce::Font (12.0f), utf8 ("Mix \xe6\xbc\xa2")));
    // The positive control: with the symbols typeface named explicitly, a symbol text passes, so
    // the check is not simply false for every non-Latin text.
    EXPECT_TRUE (EmbeddedFonts::hasGlyphs (juce::Font (EmbeddedFonts::symbolsName, 12.0f, 0), utf8 ("\xe2\x8f\xae")));
}

TEST (EmbeddedFonts, EveryTextOfTheWindowHasItsGlyphs)
{
    PelkaDravishAudioProcessor processor;
    PelkaDravishAudioProcessorEditor editor (processor);
    // The dynamic_cast on a reference throws std::bad_cast if the editor's look is not a
    // PelkaLookAndFeel, which fails the test instead of reading fonts from some other look.
    auto& laf = dynamic_cast<PelkaLookAndFeel&> (editor.getLookAndFeel());

    std::vector<Drawn> texts;

    // Buttons drawn by the window's look, in every text they can take.
    const auto buttonFont = [&] (juce::TextButton& b, const juce::String& text)
    {
        // The text is set before asking for the font because getTextButtonFont receives the button
        // and its height, so each state's text is paired with the font used in that state.
        b.setButtonText (text);
        return Drawn{text, laf.getTextButtonFont (b, b.getHeight())};
    };
    texts.push_back (buttonFont (editor.visualiserControls.logScaleButton, "Log Scale"));
    texts.push_back (buttonFont (editor.importSection.dawSyncButton, "DAW Sync: OFF"));
    texts.push_back (buttonFont (editor.importSection.dawSyncButton, "DAW Sync: ON"));
    texts.push_back (buttonFont (editor.importSection.importButton, "Import File..."));
    texts.push_back (buttonFont (editor.importSection.clearButton, "Clear File"));
    texts.push_back (buttonFont (editor.importSection.playButton, "Play"));
    texts.push_back (buttonFont (editor.importSection.playButton, "Pause"));
    texts.push_back (buttonFont (editor.visualiserControls.importPanelToggle, utf8 ("\xe2\x96\xb2 Hide Import Panel")));
    texts.push_back (buttonFont (editor.visualiserControls.importPanelToggle, utf8 ("\xe2\x96\xbc Show Import Panel")));
    // These buttons are checked with whatever text the editor gave them, so a change of their
    // labels is covered without editing the test.
    for (auto* b :
         {&editor.playlistPanel.playPauseButton, &editor.playlistPanel.stopButton, &editor.playlistPanel.previousButton,
          &editor.playlistPanel.nextButton, &editor.playlistPanel.revealButton})
        texts.push_back (buttonFont (*b, b->getButtonText()));

    // The title-bar glyphs, through their own look.
    for (const char* glyph : {"\xe2\x9b\xb6", "\xe2\x98\x80", "\xe2\x98\xbc"})
        texts.push_back ({utf8 (glyph), EmbeddedFonts::fontFor (utf8 (glyph), 16.0f)});

    // Labels, group caption, combo items and the menu.
    texts.push_back ({TitleBar::titleText(), editor.titleBar.titleLabel.getFont()});
    // A text in the label's format with sample numbers, checked in the label's own font so that
    // digits, the unit and the separators are all covered.
    texts.push_back ({"Scope: 950 - 22.0k Hz", editor.visualiserControls.scopeRangeLabel.getFont()});
    for (const char* mode : {"Mode: Live Input (Hardware / DAW)", "File: Mix_v2 (final) [DAW Synced]"})
        texts.push_back ({mode, editor.importSection.modeLabel.getFont()});
    // Fonts built directly by size and style must also resolve to an embedded typeface, which
    // expectAllGlyphs checks by pointer.
    texts.push_back ({"Audio File Source / Offline Import", juce::Font (15.0f)});
    // Every item of the view-mode box is read back, however many items it holds.
    for (int i = 0; i < editor.visualiserControls.viewModeBox.getNumItems(); ++i)
        texts.push_back ({editor.visualiserControls.viewModeBox.getItemText (i),
                          laf.getComboBoxFont (editor.visualiserControls.viewModeBox)});
    texts.push_back ({"Show Album Artwork", laf.getPopupMenuFont()});

    // Views and playlist rows.
    for (const char* caption : {"TIME DOMAIN / OSCILLOSCOPE", "FREQUENCY DOMAIN / SPECTRUM", "SONOGRAM / WATERFALL"})
        texts.push_back ({caption, juce::Font (12.0f)});
    for (const char* label : {"-120 dB", "17.5k", "20k", "1.0k"})
        texts.push_back ({label, juce::Font (10.0f)});
    texts.push_back ({"[ Analyzing... ]", juce::Font (9.0f)});
    texts.push_back ({"12.50 s  |  -14.2 dB RMS  |  Crest 11.8  |  Stereo  |  44.1 kHz", juce::Font (9.0f)});
    texts.push_back ({"Track 01 - Intro.wav", juce::Font (12.0f, juce::Font::bold)});
    texts.push_back ({utf8 ("\xe2\x99\xab"), juce::Font (14.0f)});

    // The icon's lines.
    texts.push_back ({"Pelka Dravish", juce::Font (11.0f, juce::Font::bold)});
    // The version line of the icon is drawn at only 8 px, bold, and is checked in that style.
    texts.push_back ({TitleBar::iconVersionText(), juce::Font (8.0f, juce::Font::bold)});

    expectAllGlyphs (texts);
}
