// The grid lines and labels of the spectrum's and the sonogram's axes: level lines at
// a step chosen from the range, frequency lines for a linear or logarithmic axis, and
// label boxes kept whole inside the view and clear of each other.
#pragma once

#include "views/FrequencyAxis.h"

#include <juce_graphics/juce_graphics.h>

#include <vector>

namespace AxisGrid
{
struct Line
{
    float position; // x or y in the view
    juce::String label;
};

/** Lines at every multiple of a step (1, 2, 3, 5, 6, 10, 12, 20, 24, 30 or 60 dB, the
    finest that keeps them minSpacing apart) within the range, top to bottom, 0 dB
    among them when it is in the range. */
std::vector<Line> levelLines (float minDb, float maxDb, float height, float minSpacing = 18.0f);

/** Frequency lines: on a logarithmic axis 20, 50, 100, 200, 500 Hz, 1, 2, 5, 10 and
    20 kHz (with the range's ends when none of them falls inside); on a linear axis the
    range in eight equal parts. */
std::vector<Line> frequencyLines (const FrequencyAxis& axis, float width);

/** Where a frequency label goes: centred on its line, moved inside the view at its
    ends. */
juce::Rectangle<float> frequencyLabelBox (float x, float viewWidth, float bottom);

/** The labels of these lines that can be drawn without touching each other, in order:
    a label is left out where it would overlap the one before. */
std::vector<Line> readableFrequencyLabels (const std::vector<Line>& lines, float viewWidth);

/** Where a level label goes: at the view's right edge, centred on its line, moved
    inside the view at the top and bottom. */
juce::Rectangle<float> levelLabelBox (float y, float viewWidth, float viewHeight);

constexpr float frequencyLabelWidth = 44.0f, frequencyLabelHeight = 12.0f, levelLabelWidth = 45.0f,
                levelLabelHeight = 10.0f, labelMargin = 3.0f;
} // namespace AxisGrid
