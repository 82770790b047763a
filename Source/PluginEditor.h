// The plug-in window: hosts the views, the controls and the playlist panel.
#pragma once

#include "PluginProcessor.h"

#include <juce_gui_extra/juce_gui_extra.h>

class PelkaDravishAudioProcessorEditor : public juce::AudioProcessorEditor
{
public:
    explicit PelkaDravishAudioProcessorEditor (PelkaDravishAudioProcessor&);
    ~PelkaDravishAudioProcessorEditor() override;

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    PelkaDravishAudioProcessor& audioProcessor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PelkaDravishAudioProcessorEditor)
};
