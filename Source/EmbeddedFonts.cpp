// Embedded typefaces and the glyph-coverage check.
#include "EmbeddedFonts.h"

#include "PelkaDravishFonts.h"

namespace EmbeddedFonts
{
namespace
{
// Loads bundled TrueType data into typefaces, each created once and then shared, and picks a font
// that can draw a given string. sans chooses one of three cached faces by style flags, and symbols
// returns a cached symbol face. hasGlyphs checks every non-whitespace character of a string
// against a font's typeface. fontFor uses that check to keep the default font when it covers the
// text, and otherwise switches to the font named by symbolsName.
juce::Typeface::Ptr load (const char* data, int size)
{
    return juce::Typeface::createSystemTypefaceFor (data, (size_t) size);
}
} // namespace

juce::Typeface::Ptr sans (int styleFlags)
{
    // Function-local statics load on the first call only; later calls return the same typeface
    // objects.
    static const auto regular = load (PelkaDravishFonts::DejaVuSans_ttf, PelkaDravishFonts::DejaVuSans_ttfSize);
    static const auto bold = load (PelkaDravishFonts::DejaVuSansBold_ttf, PelkaDravishFonts::DejaVuSansBold_ttfSize);
    static const auto oblique =
        load (PelkaDravishFonts::DejaVuSansOblique_ttf, PelkaDravishFonts::DejaVuSansOblique_ttfSize);

    // Bold is tested first, so bold plus italic flags get the bold face, not the oblique one.
    if ((styleFlags & juce::Font::bold) != 0)
        return bold;
    if ((styleFlags & juce::Font::italic) != 0)
        return oblique;
    return regular;
}

juce::Typeface::Ptr symbols()
{
    static const auto typeface = load (PelkaDravishFonts::Symbola_hint_ttf, PelkaDravishFonts::Symbola_hint_ttfSize);
    return typeface;
}

bool hasGlyphs (const juce::Font& font, const juce::String& text)
{
    auto typeface = font.getTypefacePtr();
    if (typeface == nullptr)
        return false;

    // Empty or all-whitespace text passes the loop untouched and counts as covered.
    for (auto p = text.getCharPointer(); !p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        if (juce::CharacterFunctions::isWhitespace (c))
            continue;

        juce::Array<int> glyphs;
        juce::Array<float> offsets;
        typeface->getGlyphPositions (juce::String::charToString (c), glyphs, offsets);
        // A character with no glyph, or with glyph index 0 or below, makes the whole string
        // uncovered.
        if (glyphs.isEmpty() || glyphs.getFirst() <= 0)
            return false;
    }

    return true;
}

juce::Font fontFor (const juce::String& text, float height, int styleFlags)
{
    juce::Font textFont (height, styleFlags);
    if (hasGlyphs (textFont, text))
        return textFont;
    return juce::Font (symbolsName, height, styleFlags);
}
} // namespace EmbeddedFonts
