// Colour roles of the dark and light themes.
#include "look/Theme.h"

namespace Theme
{
// One value shared by every window; whichever setWindowTheme or useFor call ran last decides what
// the next paint uses.
bool isLightTheme = false;

namespace
{
const juce::Identifier lightThemeProperty ("pelkaLightTheme");
}

void setWindowTheme (juce::Component& window, bool light)
{
    // Stored as a component property, so useFor can find it by walking up from any child.
    window.getProperties().set (lightThemeProperty, light);
    isLightTheme = light;
}

void useFor (const juce::Component& component)
{
    // The walk starts at the component itself and moves outward; the nearest marked ancestor wins.
    for (auto* c = &component; c != nullptr; c = c->getParentComponent())
        if (const auto* light = c->getProperties().getVarPointer (lightThemeProperty))
        {
            isLightTheme = (bool) *light;
            return;
        }
}

juce::Colour colourFor (Role role, bool light)
{
    // Each string is parsed as ARGB hex on every call; no colour is cached.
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
    case Role::caption:
        return pick ("#ffa8a8b0", "#ff4a4a52");
    case Role::button:
        return pick ("#4ca9a9a9", "#ffd8d8de");
    case Role::border:
        return pick ("#26ffffff", "#40000000"); // see-through: a trace on the edge stays visible
    }

    // Only reached for a value outside the listed roles.
    return juce::Colours::transparentBlack;
}
} // namespace Theme
