// The views' controls below them: the import panel's toggle, log scale, view mode and
// the frequency range, in a column beside the import section or in rows below it.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <optional>

class VisualiserControls : public juce::Component
{
public:
    VisualiserControls();

    void resized() override;

    /** Rows across the bottom (import panel hidden, or a narrow window) or a column. */
    void setRowLayout (bool row);

    /** The height the row layout needs at a width: one row, or two where one row would
        cut the controls' texts. */
    static int rowLayoutHeight (int width);

    /** 0 all three views, 1 oscilloscope, 2 spectrum, 3 sonogram. */
    int getViewMode() const;
    void setViewMode (int mode);
    bool isLogScale() const { return logScaleButton.getToggleState(); }
    void setLogScale (bool log);
    float getMinFrequency() const { return (float) scopeRangeSlider.getMinValue(); }
    float getMaxFrequency() const { return (float) scopeRangeSlider.getMaxValue(); }
    void setFrequencyRange (float minimum, float maximum);
    bool isImportPanelShown() const { return panelShown; }
    void setImportPanelShown (bool shown);

    void updateColours();

    /** A frequency range as a user types it ("40 - 16k", "40-16000 Hz", "1.5 kHz to
        3 kHz"), within 20 Hz to 22.05 kHz with its ends in order; nothing otherwise. */
    static std::optional<juce::Range<float>> parseFrequencyRange (const juce::String& text);

    /** Each called when the user changes that control. */
    std::function<void()> onViewModeChanged, onLogScaleChanged, onFrequencyRangeChanged, onImportPanelToggled;

    juce::TextButton importPanelToggle, logScaleButton{"Log Scale"};
    juce::ComboBox viewModeBox;
    juce::Slider scopeRangeSlider;
    juce::Label scopeRangeLabel;

private:
    void showRangeText();

    bool rowLayout = false, panelShown = true;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VisualiserControls)
};
