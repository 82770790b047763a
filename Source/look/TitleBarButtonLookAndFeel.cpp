// Title-bar buttons: a faint fill on hover, a thin rounded outline, the glyph centred.
#include "look/TitleBarButtonLookAndFeel.h"

#include "look/EmbeddedFonts.h"
#include "look/Theme.h"

void TitleBarButtonLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                                      bool shouldDrawButtonAsHighlighted, bool)
{
    Theme::useFor (button);
    const auto bounds = button.getLocalBounds().toFloat();

    if (shouldDrawButtonAsHighlighted)
    {
        g.setColour (Theme::colour (Theme::Role::foreground, 0x0d));
        g.fillRoundedRectangle (bounds, 4.0f);
    }

    g.setColour (Theme::colour (Theme::Role::foreground, 0x26));
    g.drawRoundedRectangle (bounds, 4.0f, 1.0f);
}

void TitleBarButtonLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    // The glyphs (full screen, sun) are not in the text typeface.
    g.setFont (EmbeddedFonts::fontFor (button.getButtonText(), 16.0f, juce::Font::plain));
    g.setColour (button.findColour (juce::TextButton::textColourOffId, false));
    g.drawText (button.getButtonText(), button.getLocalBounds().toFloat(), juce::Justification::centred, true);
}
