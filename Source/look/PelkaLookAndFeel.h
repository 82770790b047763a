// The window's look: JUCE's V4 look with the embedded typefaces, so captions
// and symbols render the same on every machine.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class PelkaLookAndFeel : public juce::LookAndFeel_V4
{
public:
    PelkaLookAndFeel();

    juce::Typeface::Ptr getTypefaceForFont (const juce::Font& font) override;
    juce::Font getTextButtonFont (juce::TextButton& button, int buttonHeight) override;
};
