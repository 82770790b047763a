// Embedded typefaces and the glyph-coverage check.
#include "look/EmbeddedFonts.h"

#include "PelkaDravishFonts.h"

#include <map>

namespace EmbeddedFonts
{
namespace
{
juce::Typeface::Ptr load (const char* data, int size)
{
    return juce::Typeface::createSystemTypefaceFor (data, (size_t) size);
}
} // namespace

juce::Typeface::Ptr sans (int styleFlags)
{
    static const auto regular = load (PelkaDravishFonts::DejaVuSans_ttf, PelkaDravishFonts::DejaVuSans_ttfSize);
    static const auto bold = load (PelkaDravishFonts::DejaVuSansBold_ttf, PelkaDravishFonts::DejaVuSansBold_ttfSize);
    static const auto oblique =
        load (PelkaDravishFonts::DejaVuSansOblique_ttf, PelkaDravishFonts::DejaVuSansOblique_ttfSize);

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

namespace
{
juce::Path outlineOf (juce::Typeface& typeface, juce::juce_wchar c)
{
    juce::Array<int> glyphs;
    juce::Array<float> offsets;
    typeface.getGlyphPositions (juce::String::charToString (c), glyphs, offsets);

    juce::Path outline;
    if (!glyphs.isEmpty())
        typeface.getOutlineForGlyph (glyphs.getFirst(), outline);
    return outline;
}
} // namespace

bool hasGlyphs (const juce::Font& font, const juce::String& text)
{
    auto typeface = font.getTypefacePtr();
    if (typeface == nullptr)
        return false;

    // A missing character comes back as the typeface's "missing glyph" box rather
    // than as an error, so compare with the box drawn for a character no typeface has.
    const auto missing = outlineOf (*typeface, (juce::juce_wchar) 0x10fffd);

    for (auto p = text.getCharPointer(); !p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        if (juce::CharacterFunctions::isWhitespace (c))
            continue;

        const auto outline = outlineOf (*typeface, c);
        if (outline.isEmpty() || outline == missing)
            return false;
    }

    return true;
}

juce::Font fontFor (const juce::String& text, float height, int styleFlags)
{
    // Buttons ask on every repaint; the answer depends only on the text and style.
    // Called on the message thread only, like all painting.
    static std::map<std::pair<juce::String, int>, bool> textTypefaceCovers;

    const auto key = std::make_pair (text, styleFlags);
    auto known = textTypefaceCovers.find (key);
    if (known == textTypefaceCovers.end())
        known = textTypefaceCovers.emplace (key, hasGlyphs (juce::Font (height, styleFlags), text)).first;

    return known->second ? juce::Font (height, styleFlags) : juce::Font (symbolsName, height, styleFlags);
}
} // namespace EmbeddedFonts
