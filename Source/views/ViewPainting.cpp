// Shared drawing steps of the views.
#include "views/ViewPainting.h"

#include "look/Theme.h"

namespace ViewPainting
{
namespace
{
// The caption's box: clear of the level labels along the right edge.
constexpr float titleLeft = 15.0f, titleTop = 12.0f, titleHeight = 15.0f, titleRightMargin = 70.0f,
                shortestTitle = 200.0f;

// The caption box is at least 200 wide; a 400-wide view gives 400 - 15 - 70 = 315.
void drawTitle (juce::Graphics& g, const juce::String& text, float viewWidth)
{
    g.setFont (12.0f);
    const float width = juce::jmax (shortestTitle, viewWidth - titleLeft - titleRightMargin);
    // On a veil of the window's background: readable over any picture.
    const float textWidth = juce::jmin (width, g.getCurrentFont().getStringWidthFloat (text)) + 6.0f;
    // The veil starts 3 pixels left of the text and is 6 wider than it, so it pads both sides but
    // never grows past the caption box.
    g.setColour (Theme::colour (Theme::Role::background).withAlpha (0.7f));
    g.fillRect (juce::Rectangle<float> (titleLeft - 3.0f, titleTop, textWidth, titleHeight));
    g.setColour (Theme::colour (Theme::Role::caption));
    // Passing true shortens a caption that is too long for its box with an ellipsis.
    g.drawText (text, juce::Rectangle<float> (titleLeft, titleTop, width, titleHeight), juce::Justification::left,
                true);
}

void drawBorder (juce::Graphics& g, float width, float height)
{
    g.setColour (Theme::colour (Theme::Role::border));
    g.drawRect (juce::Rectangle<float> (0.0f, 0.0f, width, height), 1.0f);
}

// The box is the widest line plus 12 and 14 per line plus 8, which matches the 6 and 4 trimmed off
// each side below.
void drawReadout (juce::Graphics& g, const juce::StringArray& lines, juce::Point<float> cursor, float w, float h)
{
    const juce::Font font (11.0f);
    float boxWidth = 0.0f;
    for (const auto& line : lines)
        boxWidth = std::max (boxWidth, font.getStringWidthFloat (line));
    boxWidth += 12.0f;
    const float lineHeight = 14.0f, boxHeight = lineHeight * (float) lines.size() + 8.0f, gap = 12.0f;

    auto box = juce::Rectangle<float> (cursor.x + gap, cursor.y + gap, boxWidth, boxHeight);
    // A box that would cross the right edge flips to the cursor's left: with w = 300, cursor.x =
    // 250 and a box 100 wide, the right edge reaches 362, so x becomes 250 - 12 - 100 = 138.
    if (box.getRight() > w)
        box.setX (cursor.x - gap - boxWidth);
    if (box.getBottom() > h)
        box.setY (cursor.y - gap - boxHeight);
    // This pulls the box back inside the view when even the flipped position leaves it, for
    // example near the left or top edge.
    box = box.constrainedWithin (juce::Rectangle<float> (0.0f, 0.0f, w, h));

    g.setColour (Theme::colour (Theme::Role::background, 0xe6));
    g.fillRoundedRectangle (box, 3.0f);
    g.setColour (Theme::colour (Theme::Role::border));
    g.drawRoundedRectangle (box, 3.0f, 1.0f);
    g.setColour (Theme::colour (Theme::Role::foreground));
    g.setFont (font);
    // Each line is drawn in the trimmed box, moved down 14 pixels per earlier line.
    for (int i = 0; i < lines.size(); ++i)
        g.drawText (lines[i],
                    box.reduced (6.0f, 4.0f).withHeight (lineHeight).translated (0.0f, lineHeight * (float) i),
                    juce::Justification::left, false);
}
} // namespace

void drawOverlay (juce::Graphics& g, const juce::String& title, std::optional<juce::Point<float>> cursor,
                  const juce::StringArray& readout, float width, float height)
{
    drawTitle (g, title, width);
    drawBorder (g, width, height);
    // Last: the readout is read over everything else.
    if (cursor)
        drawReadout (g, readout, *cursor, width, height);
}

juce::Colour background()
{
    return Theme::colour (Theme::Role::background);
}

juce::Colour gridColour()
{
    // This colour is the same in both themes.
    return juce::Colours::darkgrey.withAlpha ((juce::uint8) 0x26);
}

juce::String formatFrequency (float hz)
{
    // 1500 gives "1.5k"; below 1000 the cast truncates, so 999.9 gives "999".
    if (hz >= 1000.0f)
        return juce::String (hz / 1000.0f, 1) + "k";
    return juce::String ((int) hz);
}

float normalise (float value, float low, float high)
{
    const float span = high - low;

    // !(span > 0) catches zero, reversed and NaN spans; isfinite catches infinite ones. With low =
    // high = -60, a value of -50 gives 1 and -60 gives 0.
    if (!(span > 0.0f) || !std::isfinite (span))
        return value > low ? 1.0f : 0.0f;

    // The result is not clamped: with low 0 and high 10, a value of 20 gives 2, and
    // colourForLevels clamps it itself.
    return (value - low) / span;
}
} // namespace ViewPainting
