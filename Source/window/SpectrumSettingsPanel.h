// The spectrum's analysis settings, shown beside the title bar's button: channels, resolution,
// averaging (with its reset), smoothing and tilt.
#pragma once

#include "analysis/SpectrumEngine.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class SpectrumSettingsPanel : public juce::Component
{
public:
    SpectrumSettingsPanel();

    void resized() override;

    /** Shows these settings (a value no choice holds is shown as its own text). */
    void setSettings (const SpectrumEngine::Settings& settings);
    SpectrumEngine::Settings getSettings() const { return settings; }

    /** Called with the new settings when the user changes one, and for the reset. */
    std::function<void (const SpectrumEngine::Settings&)> onChange;
    std::function<void()> onResetAverage;

    static constexpr int width = 300, height = 198;

    juce::Label channelsLabel, resolutionLabel, averagingLabel, smoothingLabel, tiltLabel;
    juce::ComboBox channelsBox, resolutionBox, averagingBox, smoothingBox, tiltBox;
    juce::TextButton resetButton{"Reset average"};

private:
    void readControls();

    SpectrumEngine::Settings settings;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SpectrumSettingsPanel)
};
