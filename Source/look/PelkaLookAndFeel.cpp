// Embedded typefaces for every font the window resolves.
#include "look/PelkaLookAndFeel.h"

#include "look/EmbeddedFonts.h"

PelkaLookAndFeel::PelkaLookAndFeel() = default;

// The symbol name maps to Symbola, and the default sans-serif name maps to DejaVu Sans in the
// font's style. Every other name goes to JUCE's V4 look.
juce::Typeface::Ptr PelkaLookAndFeel::getTypefaceForFont (const juce::Font& font)
{
    if (font.getTypefaceName() == EmbeddedFonts::symbolsName)
        return EmbeddedFonts::symbols();

    if (font.getTypefaceName() == juce::Font::getDefaultSansSerifFontName())
        return EmbeddedFonts::sans (font.getStyleFlags());

    return juce::LookAndFeel_V4::getTypefaceForFont (font);
}

// Keeps V4's height and style for the button, but switches to Symbola when the caption has a glyph
// DejaVu Sans lacks.
juce::Font PelkaLookAndFeel::getTextButtonFont (juce::TextButton& button, int buttonHeight)
{
    const auto base = juce::LookAndFeel_V4::getTextButtonFont (button, buttonHeight);
    return EmbeddedFonts::fontFor (button.getButtonText(), base.getHeight(), base.getStyleFlags());
}
