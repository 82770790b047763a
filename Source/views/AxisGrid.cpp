/*
 * Grid lines and labels for the level and frequency axes. levelLines and frequencyLines each
 * return positions with their label text. readableFrequencyLabels thins a frequency list by
 * measuring each label around the centre that frequencyLabelBox would give it. levelLabelBox
 * places level labels independently. Nothing is shared between calls except the constant tables.
 */
#include "views/AxisGrid.h"

#include "views/ViewPainting.h"

#include <cmath>

namespace AxisGrid
{
namespace
{
constexpr float levelSteps[] = {1.0f, 2.0f, 3.0f, 5.0f, 6.0f, 10.0f, 12.0f, 20.0f, 24.0f, 30.0f, 60.0f};
constexpr float logHz[] = {20.0f, 50.0f, 100.0f, 200.0f, 500.0f, 1000.0f, 2000.0f, 5000.0f, 10000.0f, 20000.0f};
constexpr float labelGap = 4.0f;

juce::String levelText (float db)
{
    return juce::String (juce::roundToInt (db)) + " dB";
}
} // namespace

std::vector<Line> levelLines (float minDb, float maxDb, float height, float minSpacing)
{
    std::vector<Line> lines;
    const float span = maxDb - minDb;
    // A zero, negative, NaN or infinite span, or a height that is not positive, returns no lines;
    // this avoids dividing by zero and a loop that never ends.
    if (!(span > 0.0f) || !std::isfinite (span) || !(height > 0.0f))
        return lines;

    // The coarsest step is the fallback when even it falls short of minSpacing. Example: a 100 dB
    // span over 400 px with minSpacing 18 gives 4, 8 and 12 px for 1, 2 and 3 dB, and 20 px for 5
    // dB, so the step is 5. With maxDb 0 that yields lines at 0, -5, ... -100, and the 1e-3
    // tolerance keeps -100 despite float rounding.
    float step = levelSteps[std::size (levelSteps) - 1];
    for (const float s : levelSteps)
        if (s * height / span >= minSpacing)
        {
            step = s;
            break;
        }

    // From the highest multiple of the step in the range down.
    for (float db = std::floor (maxDb / step) * step; db >= minDb - 1.0e-3f; db -= step)
        lines.push_back ({(maxDb - db) / span * height, levelText (db)});
    return lines;
}

std::vector<Line> frequencyLines (const FrequencyAxis& axis, float width)
{
    std::vector<Line> lines;
    if (axis.logScale)
    {
        for (const float hz : logHz)
            if (axis.minFreq <= hz && hz <= axis.maxFreq)
                lines.push_back ({axis.toX (hz, width), ViewPainting::formatFrequency (hz)});
        // A range lying between the table's values, such as 600 to 900 Hz, would get no lines, so
        // its two ends are labelled instead.
        if (lines.empty())
            for (const float hz : {axis.minFreq, axis.maxFreq})
                lines.push_back ({axis.toX (hz, width), ViewPainting::formatFrequency (hz)});
    }
    else
    {
        for (int i = 0; i <= 8; ++i)
        {
            // Nine lines, both ends included: 0 to 16000 Hz gives a line every 2000 Hz.
            const float f = axis.minFreq + (float) i * ((axis.maxFreq - axis.minFreq) * 0.125f);
            lines.push_back ({axis.toX (f, width), ViewPainting::formatFrequency (f)});
        }
    }
    return lines;
}

juce::Rectangle<float> frequencyLabelBox (float x, float viewWidth, float bottom)
{
    // The jmax keeps the upper bound at or above the lower one in views narrower than a label plus
    // both margins. Example: x = 0 gives left = 3.
    const float left =
        juce::jlimit (labelMargin, juce::jmax (labelMargin, viewWidth - labelMargin - frequencyLabelWidth),
                      x - 0.5f * frequencyLabelWidth);
    return {left, bottom - frequencyLabelHeight - labelMargin, frequencyLabelWidth, frequencyLabelHeight};
}

std::vector<Line> readableFrequencyLabels (const std::vector<Line>& lines, float viewWidth)
{
    std::vector<Line> shown;
    if (lines.empty())
        return shown;

    // Each label's text as drawn, measured once: the text's own width decides, not the
    // box's ("20" and "50" fit closer than "2.5k").
    const juce::Font font (10.0f);
    std::vector<juce::Range<float>> spans;
    spans.reserve (lines.size());
    for (const auto& line : lines)
    {
        // Only the box's x matters here, so bottom is passed as 0.
        const float centre = frequencyLabelBox (line.position, viewWidth, 0.0f).getCentreX();
        // Half the gap on each side leaves adjacent kept labels at least labelGap apart.
        const float half = 0.5f * font.getStringWidthFloat (line.label) + 0.5f * labelGap;
        spans.emplace_back (centre - half, centre + half);
    }

    // Both ends always: they say what the range is. Between them, each label that
    // touches neither the one kept before it nor the last.
    shown.push_back (lines.front());
    auto keptSpan = spans.front();
    for (size_t i = 1; i + 1 < lines.size(); ++i)
        if (!spans[i].intersects (keptSpan) && !spans[i].intersects (spans.back()))
        {
            shown.push_back (lines[i]);
            keptSpan = spans[i];
        }
    // With a single line, front and back are the same line, so the size test stops it being added
    // twice.
    if (lines.size() > 1 && !spans.back().intersects (spans.front()))
        shown.push_back (lines.back());
    return shown;
}

juce::Rectangle<float> levelLabelBox (float y, float viewWidth, float viewHeight)
{
    // Centred on its line; the top and bottom labels moved inside the view.
    const float top =
        juce::jlimit (1.0f, juce::jmax (1.0f, viewHeight - 1.0f - levelLabelHeight), y - 0.5f * levelLabelHeight);
    // The box sits 5 px in from the right edge, and its top is clamped to at least 1.
    return {viewWidth - levelLabelWidth - 5.0f, top, levelLabelWidth, levelLabelHeight};
}
} // namespace AxisGrid
