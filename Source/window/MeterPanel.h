// The live meters beside the views: loudness against a delivery target, true peaks,
// range, PLR and PSR, the short-term and momentary history, correlation, balance and a
// goniometer.
#pragma once

#include "analysis/LiveMeter.h"
#include "playlist/PlaylistReport.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class MeterPanel : public juce::Component, public juce::TooltipClient
{
public:
    /** A delivery target: integrated loudness and true-peak ceiling (the reports' own). */
    using Target = PlaylistReport::Target;
    static const std::vector<Target>& targets() { return PlaylistReport::deliveryTargets(); }

    explicit MeterPanel (LiveMeter& meter);

    void paint (juce::Graphics&) override;
    void resized() override;

    /** Reads the meters' figures and history and repaints (the window's tick, ten times a
        second is plenty). */
    void refresh();

    /** Pairs for the goniometer (whatever the views drained; it may miss some). */
    void pushPairs (const float* left, const float* right, int numPairs);

    int getTargetIndex() const { return targetIndex; }
    void setTargetIndex (int index);
    void setFollowsTransport (bool follows);

    /** Called when the user picks a target or switches following the transport. */
    std::function<void()> onSettingsChanged;

    /** The panel's width for a window width. */
    static int widthFor (int windowWidth);

    /** The figures as shown, for the tests: name and text, e.g. {"Integrated", "-23.0 LUFS"}. */
    juce::StringPairArray shownFigures() const;

    /** What the figure, bar or graph at a point is (the tooltip there). */
    juce::String tooltipAt (juce::Point<int> point) const;
    juce::String getTooltip() override { return tooltipAt (getMouseXYRelative()); }

    /** Where the history graph is drawn (empty when the panel is too short for it): the last
        historySpanSeconds, the newest at the right. */
    juce::Rectangle<int> historyArea() const;
    static constexpr int historySpanSeconds = LiveLoudness::historySeconds;
    static constexpr double historyTopLufs = 0.0, historyBottomLufs = -50.0;

    juce::ComboBox targetBox;
    juce::TextButton resetButton{"Reset"}, followButton{"Follow transport"};
    LiveLoudness::Figures figures{};

private:
    juce::Rectangle<int> figuresArea() const;
    juce::Rectangle<int> goniometerArea() const;
    void paintGoniometer (juce::Graphics& g, juce::Rectangle<int> area);
    void paintHistory (juce::Graphics& g, juce::Rectangle<int> area);

    LiveMeter& meter;
    int targetIndex = 0;
    std::vector<float> shortTermHistory, momentaryHistory;

    // The goniometer's picture: points faded a little every refresh; its gain follows the
    // recent peak.
    juce::Image scope;
    float scopeGain = 1.0f, recentPeak = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MeterPanel)
};
