// Drawing steps the three views share: caption, border, colours and the guards that
// keep degenerate ranges from producing NaN coordinates.
#pragma once

#include <juce_graphics/juce_graphics.h>

#include <optional>

namespace ViewPainting
{
/** What every view draws over its picture: the caption at the top left on a veil of
    the background, a one-pixel frame, and over both the hover readout's lines in a box
    beside the cursor (turned back inside the view where it would leave it) when there
    is a cursor. */
void drawOverlay (juce::Graphics& g, const juce::String& title, std::optional<juce::Point<float>> cursor,
                  const juce::StringArray& readout, float width, float height);

/** Background of the oscilloscope and spectrum in the current theme. */
juce::Colour background();

/** Grid lines: dark grey at alpha 0x26. */
juce::Colour gridColour();

/** A frequency as the axis labels and the range label write it: "1.5k" for 1500
    (divided in single precision, so 22050 reads "22.0k"), "950" for 950. */
juce::String formatFrequency (float hz);

/** Maps value within [low, high] to [0, 1]. A zero-width (or reversed, or
    non-finite) range becomes a step at low, so nothing divides by zero. */
float normalise (float value, float low, float high);
} // namespace ViewPainting
