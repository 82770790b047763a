// The spectrum's settings panel: each choice gives its settings, values no choice holds
// are shown as they are, and every control explains itself.
#include "window/SpectrumSettingsPanel.h"

#include "helpers/TestAudioFiles.h"

#include <gtest/gtest.h>

namespace
{
using Settings = SpectrumEngine::Settings;
using Averaging = SpectrumEngine::Averaging;
} // namespace

// Each case builds a new panel, picks one item by its id on one box, and checks that the callback
// and the panel's getter both give the full settings.
TEST (SpectrumSettingsPanel, EachChoiceGivesItsSettings)
{
    struct Case
    {
        const char* name;
        // A pointer to member lets one table drive any of the panel's boxes.
        juce::ComboBox SpectrumSettingsPanel::*box;
        int id;
        Settings expected;
    };
    // Expected values leave out trailing fields, so those fields take Settings' defaults; this
    // holds only if the boxes a case does not touch report those same defaults.
    const Case cases[] = {
        {"8192 points", &SpectrumSettingsPanel::resolutionBox, 3, {8192}},
        {"multi-resolution", &SpectrumSettingsPanel::resolutionBox, 6, {SpectrumEngine::multiResolution}},
        {"average 0.3 s", &SpectrumSettingsPanel::averagingBox, 3, {2048, Averaging::exponential, 0.3f}},
        {"average 10 s", &SpectrumSettingsPanel::averagingBox, 6, {2048, Averaging::exponential, 10.0f}},
        {"infinite", &SpectrumSettingsPanel::averagingBox, 7, {2048, Averaging::infinite}},
        {"1/24 octave", &SpectrumSettingsPanel::smoothingBox, 2, {2048, Averaging::off, 1.0f, 1.0f / 24.0f}},
        {"1 octave", &SpectrumSettingsPanel::smoothingBox, 6, {2048, Averaging::off, 1.0f, 1.0f}},
        {"tilt 4.5", &SpectrumSettingsPanel::tiltBox, 4, {2048, Averaging::off, 1.0f, 0.0f, 4.5f}},
        {"mid and side", &SpectrumSettingsPanel::channelsBox, 2, {2048, Averaging::off, 1.0f, 0.0f, 0.0f, true}},
    };
    for (const auto& c : cases)
    {
        SpectrumSettingsPanel panel;
        // This stays empty until onChange fires, so a missing callback can be told apart from one
        // that reports default settings.
        std::optional<Settings> got;
        panel.onChange = [&] (const Settings& s) { got = s; };
        (panel.*c.box).setSelectedId (c.id, juce::sendNotificationSync);
        // ASSERT ends the whole test here rather than letting the next line dereference an empty
        // optional.
        ASSERT_TRUE (got.has_value()) << c.name;
        EXPECT_EQ (*got, c.expected) << c.name;
        // The panel must keep what it reported, not just pass it on.
        EXPECT_EQ (panel.getSettings(), c.expected) << c.name;
    }
}

TEST (SpectrumSettingsPanel, ShowsAnySettingsAndExplainsEveryControl)
{
    SpectrumSettingsPanel panel;
    // The expected texts below show each format: seconds to two decimals, octaves to three and
    // tilt to one.
    panel.setSettings ({16384, Averaging::exponential, 2.5f, 0.5f, 2.0f});
    EXPECT_EQ (panel.resolutionBox.getText(), "16384 points");
    EXPECT_EQ (panel.averagingBox.getText(), "2.50 s");
    EXPECT_EQ (panel.smoothingBox.getText(), "0.500 octave");
    EXPECT_EQ (panel.tiltBox.getText(), "2.0 dB/oct");
    // Exponential averaging has something to reset.
    EXPECT_TRUE (panel.resetButton.isEnabled());
    panel.setSettings ({});
    EXPECT_FALSE (panel.resetButton.isEnabled()) << "nothing to reset without averaging";

    // Every control in this list derives from SettableTooltipClient, so one loop checks each
    // tooltip.
    for (auto* c : std::initializer_list<juce::SettableTooltipClient*>{&panel.channelsBox, &panel.resolutionBox,
                                                                       &panel.averagingBox, &panel.smoothingBox,
                                                                       &panel.tiltBox, &panel.resetButton})
        EXPECT_FALSE (c->getTooltip().isEmpty());

    int resets = 0;
    panel.onResetAverage = [&] { ++resets; };
    // Infinite averaging enables the button again.
    panel.setSettings ({2048, Averaging::infinite});
    panel.resetButton.triggerClick();
    // JUCE's triggerClick delivers the click through the message loop, so the loop must run before
    // the count is checked.
    testhelpers::pumpMessages (20);
    EXPECT_EQ (resets, 1);
}
