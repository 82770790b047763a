// Quiet outlined look for the two glyph buttons in the editor's title bar.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class TitleBarButtonLookAndFeel : public juce::LookAndFeel_V4
{
public:
    TitleBarButtonLookAndFeel() = default;
    ~TitleBarButtonLookAndFeel() override = default;

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool shouldDrawButtonAsHighlighted,
                         bool shouldDrawButtonAsDown) override;
};
