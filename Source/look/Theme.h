// The window's dark and light looks: the process-wide theme flag and the colour
// roles every painter reads, each with a dark and a light value.
#pragma once

#include <juce_graphics/juce_graphics.h>

namespace Theme
{
/** False (dark) at process start; shared by every editor in the process. */
extern bool isLightTheme;

enum class Role
{
    background,
    accent,
    syncAccent,
    foreground,
    onAccentText,
    selectedRow,
    evenRow,
    oddRow,
    warning // a failed load or a drop cut short, in the status line
};

/** The role's colour in the given theme. */
juce::Colour colourFor (Role role, bool light);

/** The role's colour in the current theme. */
inline juce::Colour colour (Role role)
{
    return colourFor (role, isLightTheme);
}

/** The role's colour in the current theme with its alpha byte replaced. */
inline juce::Colour colour (Role role, juce::uint8 alpha)
{
    return colour (role).withAlpha (alpha);
}

// Theme-independent colours shared by the views and the icon.
inline juce::Colour leftChannel()
{
    return juce::Colour::fromString ("#ff00e5ff");
}
inline juce::Colour rightChannel()
{
    return juce::Colour::fromString ("#ffff9100");
}
} // namespace Theme
