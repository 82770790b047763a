// Shared drawing steps of the views.
#include "views/ViewPainting.h"

#include "look/Theme.h"

namespace ViewPainting
{
void drawTitle (juce::Graphics& g, const juce::String& text)
{
    g.setColour (Theme::colour (Theme::Role::caption));
    g.setFont (12.0f);
    g.drawText (text, juce::Rectangle<float> (15.0f, 12.0f, 200.0f, 15.0f), juce::Justification::left, true);
}

void drawBorder (juce::Graphics& g, float width, float height)
{
    g.setColour (Theme::colour (Theme::Role::border));
    g.drawRect (juce::Rectangle<float> (0.0f, 0.0f, width, height), 1.0f);
}

juce::Colour background()
{
    return Theme::colour (Theme::Role::background);
}

juce::Colour gridColour()
{
    return juce::Colours::darkgrey.withAlpha ((juce::uint8) 0x26);
}

juce::String formatFrequency (float hz)
{
    if (hz >= 1000.0f)
        return juce::String (hz / 1000.0f, 1) + "k";
    return juce::String ((int) hz);
}

float normalise (float value, float low, float high)
{
    const float span = high - low;

    if (!(span > 0.0f) || !std::isfinite (span))
        return value > low ? 1.0f : 0.0f;

    return (value - low) / span;
}
} // namespace ViewPainting
