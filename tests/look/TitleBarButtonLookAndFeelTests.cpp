// Title-bar buttons: an outline when idle, a faint fill added on hover.
#include "look/Theme.h"
#include "look/TitleBarButtonLookAndFeel.h"

#include <gtest/gtest.h>

namespace
{
// Draws only the background of a 26x35 button into a cleared, fully transparent image, so any
// alpha in it came from drawButtonBackground; the checks compare channels with the theme's
// foreground, not with the colour passed in.
juce::Image drawBackground (bool highlighted)
{
    TitleBarButtonLookAndFeel laf;
    juce::TextButton button;
    button.setSize (26, 35);
    juce::Image image (juce::Image::ARGB, 26, 35, true, juce::SoftwareImageType());
    juce::Graphics g (image);
    laf.drawButtonBackground (g, button, juce::Colours::red, highlighted, false);
    return image;
}
} // namespace

TEST (TitleBarButtonLookAndFeel, IdleDrawsOnlyTheOutlineAndHoverAddsTheFaintFill)
{
    for (const bool light : {false, true})
    {
        // Theme::isLightTheme is a global shared by every test in the process, so it is set back
        // to false after the loop.
        Theme::isLightTheme = light;
        const auto foreground = light ? juce::Colours::black : juce::Colours::white;

        const auto idle = drawBackground (false);
        // (13, 17) is the centre of the 26x35 image and (0, 17) the middle of its left edge.
        EXPECT_EQ (idle.getPixelAt (13, 17).getAlpha(), 0) << "idle centre must stay empty";
        const auto edge = idle.getPixelAt (0, 17);
        EXPECT_GT (edge.getAlpha(), 0);
        EXPECT_LE (edge.getAlpha(), 0x26);
        EXPECT_EQ (edge.getRed(), foreground.getRed());

        const auto hover = drawBackground (true);
        const auto centre = hover.getPixelAt (13, 17);
        // On hover the centre gets a faint fill of about alpha 0x0d in the foreground colour,
        // allowing one step of rounding.
        EXPECT_NEAR (centre.getAlpha(), 0x0d, 1);
        EXPECT_EQ (centre.getRed(), foreground.getRed());
        EXPECT_EQ (centre.getGreen(), foreground.getGreen());
    }
    Theme::isLightTheme = false;
}

TEST (TitleBarButtonLookAndFeel, GlyphUsesTheOffTextColourWhateverTheState)
{
    TitleBarButtonLookAndFeel laf;
    juce::TextButton button ("#");
    button.setSize (26, 35);
    button.setColour (juce::TextButton::textColourOffId, juce::Colours::red);
    button.setColour (juce::TextButton::textColourOnId, juce::Colours::blue);
    // Toggled on, hovered and pressed, the state where an 'on' text colour would apply if the look
    // used it; any blue at all in the image would show that it did.
    button.setToggleState (true, juce::dontSendNotification);

    juce::Image image (juce::Image::ARGB, 26, 35, true, juce::SoftwareImageType());
    juce::Graphics g (image);
    laf.drawButtonText (g, button, true, true);

    int red = 0, blue = 0;
    for (int y = 0; y < 35; ++y)
        for (int x = 0; x < 26; ++x)
        {
            const auto c = image.getPixelAt (x, y);
            // A pixel counts as red only if it is drawn at all; the empty pixels have zero alpha
            // and zero red, so the count is of glyph pixels only.
            red += c.getAlpha() > 0 && c.getRed() > 0 ? 1 : 0;
            blue += c.getBlue() > 0 ? 1 : 0;
        }
    EXPECT_GT (red, 5);
    EXPECT_EQ (blue, 0);
}
