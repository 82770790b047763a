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

namespace
{
// The reference's block buffer holds at least this many frames, whatever the host announces.
constexpr int minReferenceBlock = 4096;
} // namespace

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
    referencePlayer.prepare (sampleRate, samplesPerBlock);
    referenceSwitch.prepare (sampleRate);
    referenceAudio.setSize (2, juce::jmax (samplesPerBlock, minReferenceBlock));
    analysisQueue.reset();
    liveMeter.prepare (sampleRate);
}

void PelkaDravishAudioProcessor::releaseResources() {}

void PelkaDravishAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;

    const int numSamples = buffer.getNumSamples();

    for (int ch = getTotalNumInputChannels(); ch < getTotalNumOutputChannels(); ++ch)
        buffer.clear (ch, 0, numSamples);

    // With a file loaded its audio (or silence) replaces the input.
    filePlayer.render (buffer, getPlayHead(), isNonRealtime());

    // With a reference loaded, the switch chooses (and crossfades) between that and it. A
    // block longer than the host announced is taken in parts, each after the first running
    // on from the one before.
    if (referencePlayer.isLoaded() && buffer.getNumChannels() > 0)
        for (int done = 0; done < numSamples;)
        {
            const int n = juce::jmin (numSamples - done, referenceAudio.getNumSamples());
            juce::AudioBuffer<float> reference (referenceAudio.getArrayOfWritePointers(), 2, n);
            juce::AudioBuffer<float> part (buffer.getArrayOfWritePointers(), juce::jmin (2, buffer.getNumChannels()),
                                           done, n);
            referencePlayer.render (reference, done == 0 ? getPlayHead() : nullptr, isNonRealtime());
            referenceSwitch.process (part, reference, n);
            done += n;
        }

    if (numSamples > 0 && buffer.getNumChannels() > 0)
    {
        const float* left = buffer.getReadPointer (0);
        const float* right = buffer.getNumChannels() > 1 ? buffer.getReadPointer (1) : left;
        analysisQueue.push (left, right, numSamples);

        // The host's transport is asked only when the meters count only while it plays;
        // without one (the stand-alone app, a host that reports none) they count always.
        LiveMeter::Transport transport;
        if (liveMeter.isIntegratingOnlyWhilePlaying())
            if (auto* playHead = getPlayHead())
                if (const auto position = playHead->getPosition())
                {
                    transport.known = true;
                    transport.playing = position->getIsPlaying();
                    if (const auto seconds = position->getTimeInSeconds())
                        transport.seconds = *seconds;
                    else if (const auto samples = position->getTimeInSamples())
                        transport.seconds = (double) *samples / getSampleRate();
                }
        liveMeter.process (left, right, numSamples, transport);
    }
}

//==============================================================================
ViewSettings PelkaDravishAudioProcessor::getViewSettings() const
{
    const juce::ScopedLock sl (settingsLock);
    return viewSettings;
}

void PelkaDravishAudioProcessor::setViewSettings (const ViewSettings& settings)
{
    const juce::ScopedLock sl (settingsLock);
    viewSettings = settings;
    liveMeter.setIntegrateOnlyWhilePlaying (settings.meterFollowsTransport);
}

std::optional<PluginState::Contents> PelkaDravishAudioProcessor::restoreInProgress() const
{
    const juce::ScopedLock sl (settingsLock);
    if (!restoring)
        return std::nullopt;

    // Listed once the import thread has taken every restored path and the selection is
    // in place, or can never be (its row was left out).
    const bool listed = queuedGeneration.load() == restoreGeneration && !importer.isImporting();
    const auto pending = playback.getPendingSelection();
    if (listed && (pending < 0 || pending >= playlist.size()))
        restoring.reset();
    return restoring;
}

void PelkaDravishAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    PluginState::Contents c;
    c.view = getViewSettings();
    c.dawSync = filePlayer.isDawSynced();
    c.playThrough = playback.isPlayingThrough();
    c.loop = playback.isLooping();
    c.importFolder = playback.getImportFolder();
    c.matchReferenceLoudness = comparison.isMatching();

    if (const auto restored = restoreInProgress())
    {
        c.paths = restored->paths;
        c.selected = restored->selected;
        c.reference = restored->reference;
    }
    else
    {
        for (const auto& item : playlist.getItems())
            c.paths.add (item.file.getFullPathName());
        c.selected = playlist.getSelectedIndex();
        c.reference = playlist.getReferenceIndex();
    }
    destData = PluginState::write (c);
}

void PelkaDravishAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    // Not a state of ours, or damaged beyond reading: the defaults.
    const auto c = PluginState::read (data, sizeInBytes).value_or (PluginState::Contents{});

    juce::uint32 generation = 0;
    {
        const juce::ScopedLock sl (settingsLock);
        viewSettings = c.view;
        liveMeter.setIntegrateOnlyWhilePlaying (c.view.meterFollowsTransport);
        restoring = c;
        generation = ++restoreGeneration;
    }
    ++viewSettingsSerial;

    // The stand-alone app has no host transport to follow.
    filePlayer.setDawSync (c.dawSync && wrapperType != wrapperType_Standalone);
    playback.setPlayThrough (c.playThrough);
    playback.setLooping (c.loop);
    playback.setImportFolder (c.importFolder);

    // The files are listed (and then measured) on the import thread, however many there are.
    const auto restorePlaylist = [this, paths = c.paths, selected = c.selected, reference = c.reference,
                                  match = c.matchReferenceLoudness, generation]
    {
        playback.clear();
        comparison.setReference (-1);
        comparison.setMatching (match);
        playlist.clear();
        if (!paths.isEmpty())
        {
            importer.restore (paths);
            playback.selectWhenListed (selected);
            if (reference >= 0)
                comparison.setReferenceWhenListed (reference);
        }
        queuedGeneration = generation;
    };

    // Hosts may restore from any thread; the selection belongs to the message thread,
    // and a posted restore does nothing once this processor has gone.
    if (juce::MessageManager::getInstance()->isThisTheMessageThread())
        restorePlaylist();
    else
        juce::MessageManager::callAsync (
            [alive = std::weak_ptr<bool> (lifetime), restorePlaylist]
            {
                if (alive.lock())
                    restorePlaylist();
            });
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
