// The views' controls: the frequency range moves logarithmically and takes typed values.
#include "window/VisualiserControls.h"

#include <gtest/gtest.h>

TEST (VisualiserControls, TheFrequencyRangeMovesLogarithmically)
{
    VisualiserControls c;
    // Each octave the same length of the track: the geometric middle of 20 Hz - 22.05 kHz
    // is half-way along it.
    const double middle = std::sqrt (20.0 * 22050.0);
    EXPECT_NEAR (c.scopeRangeSlider.valueToProportionOfLength (middle), 0.5, 1e-3);
    EXPECT_NEAR (
        c.scopeRangeSlider.valueToProportionOfLength (40.0) - c.scopeRangeSlider.valueToProportionOfLength (20.0),
        c.scopeRangeSlider.valueToProportionOfLength (8000.0) - c.scopeRangeSlider.valueToProportionOfLength (4000.0),
        1e-6);
    EXPECT_EQ (c.scopeRangeSlider.proportionOfLengthToValue (0.0), 20.0);
    EXPECT_EQ (c.scopeRangeSlider.proportionOfLengthToValue (1.0), 22050.0);
}

TEST (VisualiserControls, ARangeCanBeTyped)
{
    struct Case
    {
        const char* text;
        std::optional<juce::Range<float>> expected;
    };
    const Case cases[] = {
        {"40 - 16k", juce::Range<float> (40.0f, 16000.0f)},
        {"40-16000 Hz", juce::Range<float> (40.0f, 16000.0f)},
        {"1.5 kHz to 3 kHz", juce::Range<float> (1500.0f, 3000.0f)},
        {"20 - 22050", juce::Range<float> (20.0f, 22050.0f)},
        {"100 - 50", std::nullopt},  // reversed
        {"10 - 500", std::nullopt},  // below 20 Hz
        {"100 - 30k", std::nullopt}, // above 22.05 kHz
        {"100", std::nullopt},       // one end
        {"a - b", std::nullopt},     // not numbers
        {"1e3 - 2e3", std::nullopt}, // not as a user writes a frequency
        {"100 - 200 - 300", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ (VisualiserControls::parseFrequencyRange (c.text), c.expected) << c.text;

    VisualiserControls controls;
    int changes = 0;
    controls.onFrequencyRangeChanged = [&] { ++changes; };
    controls.scopeRangeLabel.setText ("100 - 5k", juce::sendNotificationSync);
    EXPECT_EQ (controls.getMinFrequency(), 100.0f);
    EXPECT_EQ (controls.getMaxFrequency(), 5000.0f);
    EXPECT_GE (changes, 1);
    EXPECT_EQ (controls.scopeRangeLabel.getText(), "Scope: 100 - 5.0k Hz");

    controls.scopeRangeLabel.setText ("nonsense", juce::sendNotificationSync);
    EXPECT_EQ (controls.getMinFrequency(), 100.0f) << "unchanged";
    EXPECT_EQ (controls.scopeRangeLabel.getText(), "Scope: 100 - 5.0k Hz") << "its own text back";
}
