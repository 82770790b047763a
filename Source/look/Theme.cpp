// Colour roles of the dark and light themes.
#include "look/Theme.h"

namespace Theme
{
bool isLightTheme = false;

juce::Colour colourFor (Role role, bool light)
{
    const auto pick = [light] (const char* dark, const char* lightValue)
    { return juce::Colour::fromString (light ? lightValue : dark); };

    switch (role)
    {
    case Role::background:
        return pick ("#ff121214", "#fff0f0f3");
    case Role::accent:
        return pick ("#ffc13cff", "#ff8c20d6");
    case Role::syncAccent:
        return pick ("#ff00ff66", "#ff8c20d6");
    case Role::foreground:
        return light ? juce::Colours::black : juce::Colours::white;
    case Role::onAccentText:
        return light ? juce::Colours::white : juce::Colours::black;
    case Role::selectedRow:
        return pick ("#ff3a1d5d", "#ffd6c8e3");
    case Role::evenRow:
        return pick ("#ff161619", "#ffebebee");
    case Role::oddRow:
        return pick ("#ff1b1b1f", "#fff5f5f8");
    case Role::warning:
        return pick ("#ffffb020", "#ffb03000");
    }

    return juce::Colours::transparentBlack;
}
} // namespace Theme
