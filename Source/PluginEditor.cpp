// The plug-in window.
#include "PluginEditor.h"

// Opens a resizable window of 950×800, limited to between 650×500 and 4096×4096. It paints the
// window in one dark colour and lays out nothing when resized.
PelkaDravishAudioProcessorEditor::PelkaDravishAudioProcessorEditor (PelkaDravishAudioProcessor& p) :
    juce::AudioProcessorEditor (&p), audioProcessor (p)
{
    setResizable (true, true);
    setResizeLimits (650, 500, 4096, 4096);
    setSize (950, 800);
}

PelkaDravishAudioProcessorEditor::~PelkaDravishAudioProcessorEditor() = default;

void PelkaDravishAudioProcessorEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff0b0e14));
}

void PelkaDravishAudioProcessorEditor::resized() {}
