// The processor's buses and render path.
#include "audio/PluginProcessor.h"

#include "formats/AudioFileValidation.h"
#include "window/PluginEditor.h"

PelkaDravishAudioProcessor::PelkaDravishAudioProcessor() :
    juce::AudioProcessor (BusesProperties()
                              .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                              .withOutput ("Output", juce::AudioChannelSet::stereo(), true))
{
    AudioFileValidation::registerFormats (formats);
}

PelkaDravishAudioProcessor::~PelkaDravishAudioProcessor() = default;

//==============================================================================
bool PelkaDravishAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto out = layouts.getMainOutputChannelSet();
    const auto in = layouts.getMainInputChannelSet();

    if (out != juce::AudioChannelSet::mono() && out != juce::AudioChannelSet::stereo())
        return false;

    return in == out;
}

void PelkaDravishAudioProcessor::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    filePlayer.prepare (sampleRate, samplesPerBlock);
    analysisQueue.reset();
}

void PelkaDravishAudioProcessor::releaseResources() {}

void PelkaDravishAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;

    const int numSamples = buffer.getNumSamples();

    for (int ch = getTotalNumInputChannels(); ch < getTotalNumOutputChannels(); ++ch)
        buffer.clear (ch, 0, numSamples);

    // With a file loaded its audio (or silence) replaces the input.
    filePlayer.render (buffer, getPlayHead());

    if (numSamples > 0 && buffer.getNumChannels() > 0)
    {
        const float* left = buffer.getReadPointer (0);
        const float* right = buffer.getNumChannels() > 1 ? buffer.getReadPointer (1) : left;
        analysisQueue.push (left, right, numSamples);
    }
}

//==============================================================================
juce::AudioProcessorEditor* PelkaDravishAudioProcessor::createEditor()
{
    return new PelkaDravishAudioProcessorEditor (*this);
}

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new PelkaDravishAudioProcessor();
}
