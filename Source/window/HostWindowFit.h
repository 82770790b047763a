// How much of an editor embedded in a host's window the host actually shows.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

namespace HostWindowFit
{
/** The editor's size (in its own units) that fits inside the host's top-level window
    from where the editor sits in it, when the host shows less than all of it; nothing
    when all of it shows or the editor is not embedded in another program's window.
    Some hosts take a resize request without growing their window (jalv.qt5 resizes
    only the embedding widget), which would leave the editor cut off. */
std::optional<juce::Rectangle<int>> clippedSize (const juce::Component& editor);
} // namespace HostWindowFit
