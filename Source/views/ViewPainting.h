// Drawing steps the three views share: caption, border, colours and the guards that
// keep degenerate ranges from producing NaN coordinates.
#pragma once

#include <juce_graphics/juce_graphics.h>

namespace ViewPainting
{
/** Caption at the top left, white at alpha 0x66, 12 px. */
void drawTitle (juce::Graphics& g, const juce::String& text);

/** One-pixel frame around the view, white at alpha 0x14. */
void drawBorder (juce::Graphics& g, float width, float height);

/** A hover readout: the lines in a box beside the cursor, turned back inside a view
    width x height where it would leave it. */
void drawReadout (juce::Graphics& g, const juce::StringArray& lines, juce::Point<float> cursor, float width,
                  float height);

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
