// The window's dark and light looks: the colour roles every painter reads, each with
// a dark and a light value, and which of the two the window being painted uses.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace Theme
{
/** The theme of what is being painted now. Each window keeps its own choice (two
    plug-in instances may differ); painters call useFor (*this) first, which sets
    this from their window, as every paint runs on the message thread in turn. */
extern bool isLightTheme;

/** Marks a window's theme on its top component, for useFor. */
void setWindowTheme (juce::Component& window, bool light);

/** Sets isLightTheme from the nearest enclosing window that has marked its theme;
    leaves it alone for a component in no such window. */
void useFor (const juce::Component& component);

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
    warning, // a failed load or a drop cut short, in the status line
    caption, // the views' titles and axis labels: at least 4.5:1 against the background
    border,  // the views' outlines
    button   // the face of a plain button, under foreground text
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
