// Software rendering helpers for picture tests.
#include "helpers/Rendering.h"

namespace testhelpers
{
// Both dimensions are kept at least 1 so that a zero-size component still gets a valid image;
// paint is called directly, so children are not drawn.
juce::Image renderComponent (juce::Component& c, int width, int height, juce::Colour under)
{
    c.setSize (width, height);
    juce::Image image (juce::Image::ARGB, juce::jmax (1, width), juce::jmax (1, height), true,
                       juce::SoftwareImageType());
    image.clear (image.getBounds(), under);
    juce::Graphics g (image);
    c.paint (g);
    return image;
}

// Alpha is compared as well, so a colour that matches in RGB but differs in opacity is not near.
bool near (juce::Colour a, juce::Colour b, int tolerance)
{
    return std::abs ((int) a.getRed() - (int) b.getRed()) <= tolerance &&
           std::abs ((int) a.getGreen() - (int) b.getGreen()) <= tolerance &&
           std::abs ((int) a.getBlue() - (int) b.getBlue()) <= tolerance &&
           std::abs ((int) a.getAlpha() - (int) b.getAlpha()) <= tolerance;
}

// Rows are collected top to bottom, so the result is in ascending order.
std::vector<int> markedRows (const juce::Image& image, int x, juce::Colour background, int tolerance)
{
    std::vector<int> rows;
    for (int y = 0; y < image.getHeight(); ++y)
        if (!near (image.getPixelAt (x, y), background, tolerance))
            rows.push_back (y);
    return rows;
}
} // namespace testhelpers
