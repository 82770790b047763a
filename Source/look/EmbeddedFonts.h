// The typefaces the window draws with, compiled into the binary so every glyph
// it shows exists on every machine: DejaVu Sans for text, Symbola for the
// transport and title-bar symbols DejaVu lacks.
#pragma once

#include <juce_graphics/juce_graphics.h>

namespace EmbeddedFonts
{
/** Typeface name that selects the symbol typeface through the look-and-feel. */
inline constexpr const char* symbolsName = "PelkaDravish Symbols";

/** DejaVu Sans in the given style (plain, bold, italic; bold italic falls back to bold). */
juce::Typeface::Ptr sans (int styleFlags);

/** Symbola. */
juce::Typeface::Ptr symbols();

/** True when the font's typeface has a glyph for every character of the text. */
bool hasGlyphs (const juce::Font& font, const juce::String& text);

/** A font of the given height and style for drawing `text`: the text typeface,
    or the symbol typeface when the text needs a glyph the former lacks. */
juce::Font fontFor (const juce::String& text, float height, int styleFlags = juce::Font::plain);
} // namespace EmbeddedFonts
