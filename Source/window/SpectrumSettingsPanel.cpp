/*
 * Turns the spectrum engine's settings into five combo boxes and a reset button, and the boxes
 * back into settings. setSettings sanitises what it is given, keeps it and shows it without
 * notifications. A pick in any box runs readControls, which builds new settings from the selected
 * items over the kept ones and, only when they differ, keeps them through setSettings and passes
 * them to onChange. The reset button only calls onResetAverage.
 */
#include "window/SpectrumSettingsPanel.h"

#include "look/Theme.h"

namespace
{
using Averaging = SpectrumEngine::Averaging;

// Each row is rowHeight tall, with a labelWidth column for the label; inset is the panel's margin,
// and half of it goes around each control.
constexpr int rowHeight = 30, labelWidth = 90, inset = 4;

// A menu text and the setting value that item stands for.
struct Choice
{
    const char* text;
    float value;
};

// Item ids are the index + 1 (0 is "nothing chosen" to a combo box).
constexpr int transformSizes[] = {2048, 4096, 8192, 16384, 32768, SpectrumEngine::multiResolution};
// The averaging table encodes the mode in the value: 0 is off, -1 is infinite and a positive value
// is an exponential time constant in seconds; readControls decodes it by sign.
constexpr Choice averageChoices[] = {{"Off", 0.0f}, {"0.1 s", 0.1f}, {"0.3 s", 0.3f},    {"1 s", 1.0f},
                                     {"3 s", 3.0f}, {"10 s", 10.0f}, {"Infinite", -1.0f}};
constexpr Choice smoothingChoices[] = {{"Off", 0.0f},
                                       {"1/24 octave", 1.0f / 24.0f},
                                       {"1/12 octave", 1.0f / 12.0f},
                                       {"1/6 octave", 1.0f / 6.0f},
                                       {"1/3 octave", 1.0f / 3.0f},
                                       {"1 octave", 1.0f}};
constexpr Choice tiltChoices[] = {
    {"0 dB/oct", 0.0f}, {"1.5 dB/oct", 1.5f}, {"3 dB/oct", 3.0f}, {"4.5 dB/oct", 4.5f}, {"6 dB/oct", 6.0f}};

juce::String transformText (int size)
{
    return size == SpectrumEngine::multiResolution ? juce::String ("Multi-resolution")
                                                   : juce::String (size) + " points";
}

// Finds the first choice within 1e-4 of the value, so a float that is not bit-equal still matches:
// 0.0834 finds "1/12 octave" (0.08333) at index 2, so id 3. Returns 0 when nothing matches.
template <size_t n> int idOf (const Choice (&choices)[n], float value)
{
    for (size_t i = 0; i < n; ++i)
        if (std::abs (choices[i].value - value) < 1.0e-4f)
            return (int) i + 1;
    return 0;
}

} // namespace

SpectrumSettingsPanel::SpectrumSettingsPanel()
{
    // Every box's onChange goes to readControls, so all picks take the same path into the
    // settings.
    const auto setUp = [this] (juce::Label& label, const char* text, juce::ComboBox& box, const char* tip)
    {
        label.setText (text, juce::dontSendNotification);
        label.setJustificationType (juce::Justification::centredRight);
        label.setColour (juce::Label::textColourId, Theme::colour (Theme::Role::foreground));
        box.setTooltip (tip);
        box.onChange = [this] { readControls(); };
        addAndMakeVisible (label);
        addAndMakeVisible (box);
    };

    channelsBox.addItem ("Left / right", 1);
    channelsBox.addItem ("Mid / side", 2);
    for (size_t i = 0; i < std::size (transformSizes); ++i)
        resolutionBox.addItem (transformText (transformSizes[i]), (int) i + 1);
    for (size_t i = 0; i < std::size (averageChoices); ++i)
        averagingBox.addItem (averageChoices[i].text, (int) i + 1);
    for (size_t i = 0; i < std::size (smoothingChoices); ++i)
        smoothingBox.addItem (smoothingChoices[i].text, (int) i + 1);
    for (size_t i = 0; i < std::size (tiltChoices); ++i)
        tiltBox.addItem (tiltChoices[i].text, (int) i + 1);

    setUp (channelsLabel, "Channels", channelsBox,
           "Left and right (cyan and orange), or mid (L + R) and side (L - R) in their place, to see what a "
           "mix has in its centre and at its sides. The sonogram shows the same channels.");
    setUp (resolutionLabel, "Resolution", resolutionBox,
           "Points of the transform: more resolve the bass finer but react more slowly. Multi-resolution uses "
           "32768 points below 160 Hz, 8192 up to 640 Hz and 2048 above, blended across the crossovers.");
    setUp (averagingLabel, "Averaging", averagingBox,
           "Averages the power of each frequency over time: exponentially with this time constant, or "
           "everything since the last reset (Infinite).");
    setUp (smoothingLabel, "Smoothing", smoothingBox,
           "Averages the power over this width around each frequency, symmetric on the octave scale, to read "
           "tonal balance.");
    setUp (tiltLabel, "Tilt", tiltBox,
           "Adds this slope around 1 kHz, to the curves and the readout: +3 dB an octave shows pink noise flat.");
    resetButton.setTooltip ("Starts the average afresh from now.");
    resetButton.onClick = [this]
    {
        if (onResetAverage)
            onResetAverage();
    };
    addAndMakeVisible (resetButton);

    // Shows the default settings; setSettings selects without notification, so onChange is not
    // called while the panel is built.
    setSettings ({});
    setSize (width, height);
}

void SpectrumSettingsPanel::resized()
{
    auto area = getLocalBounds().reduced (inset);
    // The pairs' order is the rows' order from the top; the reset button then takes a sixth row
    // under the box column.
    for (auto [label, box] : {std::pair{&channelsLabel, &channelsBox}, std::pair{&resolutionLabel, &resolutionBox},
                              std::pair{&averagingLabel, &averagingBox}, std::pair{&smoothingLabel, &smoothingBox},
                              std::pair{&tiltLabel, &tiltBox}})
    {
        auto row = area.removeFromTop (rowHeight);
        label->setBounds (row.removeFromLeft (labelWidth));
        box->setBounds (row.reduced (inset / 2));
    }
    resetButton.setBounds (area.removeFromTop (rowHeight).withTrimmedLeft (labelWidth).reduced (inset / 2));
}

void SpectrumSettingsPanel::setSettings (const SpectrumEngine::Settings& s)
{
    // The boxes are set from the sanitised settings, and readControls later compares against these
    // same values.
    settings = SpectrumEngine::sanitised (s);

    channelsBox.setSelectedId (settings.midSide ? 2 : 1, juce::dontSendNotification);

    // Stays 0 when the size is not in transformSizes, which leaves nothing selected.
    int resolutionId = 0;
    for (size_t i = 0; i < std::size (transformSizes); ++i)
        if (transformSizes[i] == settings.transformSize)
            resolutionId = (int) i + 1;
    resolutionBox.setSelectedId (resolutionId, juce::dontSendNotification);

    // Maps the mode onto the table's encoding: exponential at 0.3 s gives 0.3, which selects id 3.
    const float averageValue = settings.averaging == Averaging::off        ? 0.0f
                               : settings.averaging == Averaging::infinite ? -1.0f
                                                                           : settings.averageSeconds;
    if (const int id = idOf (averageChoices, averageValue); id != 0)
        averagingBox.setSelectedId (id, juce::dontSendNotification);
    else
        averagingBox.setText (juce::String (settings.averageSeconds, 2) + " s", juce::dontSendNotification);

    if (const int id = idOf (smoothingChoices, settings.smoothingOctaves); id != 0)
        smoothingBox.setSelectedId (id, juce::dontSendNotification);
    else
        smoothingBox.setText (juce::String (settings.smoothingOctaves, 3) + " octave", juce::dontSendNotification);

    if (const int id = idOf (tiltChoices, settings.tiltDbPerOctave); id != 0)
        tiltBox.setSelectedId (id, juce::dontSendNotification);
    else
        tiltBox.setText (juce::String (settings.tiltDbPerOctave, 1) + " dB/oct", juce::dontSendNotification);

    // Resetting only means something while averaging runs.
    resetButton.setEnabled (settings.averaging != Averaging::off);
}

void SpectrumSettingsPanel::readControls()
{
    // Starts from the kept settings, so a box with no selected item leaves its field unchanged.
    auto s = settings;
    s.midSide = channelsBox.getSelectedId() == 2;
    if (const int id = resolutionBox.getSelectedId(); id > 0)
        s.transformSize = transformSizes[id - 1];
    if (const int id = averagingBox.getSelectedId(); id > 0)
    {
        const float v = averageChoices[id - 1].value;
        // averageSeconds is overwritten only by a positive time, so choosing Off or Infinite keeps
        // the last time constant.
        s.averaging = v == 0.0f ? Averaging::off : v < 0.0f ? Averaging::infinite : Averaging::exponential;
        if (v > 0.0f)
            s.averageSeconds = v;
    }
    if (const int id = smoothingBox.getSelectedId(); id > 0)
        s.smoothingOctaves = smoothingChoices[id - 1].value;
    if (const int id = tiltBox.getSelectedId(); id > 0)
        s.tiltDbPerOctave = tiltChoices[id - 1].value;

    // Re-choosing the same item ends here without calling onChange; otherwise setSettings
    // sanitises and redisplays first, and onChange receives the kept, sanitised settings.
    if (s == settings)
        return;
    setSettings (s);
    if (onChange)
        onChange (settings);
}
