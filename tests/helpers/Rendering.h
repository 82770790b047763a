// Renders a component into an image with JUCE's software renderer, and reads pixels back.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace testhelpers
{
/** Paints the component (not its children) at the given size onto an image
    prefilled with `under`. */
juce::Image renderComponent (juce::Component& c, int width, int height,
                             juce::Colour under = juce::Colours::transparentBlack);

/** True when the two colours differ by at most `tolerance` in every channel. */
bool near (juce::Colour a, juce::Colour b, int tolerance = 2);

/** Rows in column x whose pixel differs from `background` by more than `tolerance`. */
std::vector<int> markedRows (const juce::Image& image, int x, juce::Colour background, int tolerance = 8);
} // namespace testhelpers
