// Render path, DAW sync, playlist and file loading of the plug-in's processor.
#include "PluginProcessor.h"

#include "AudioFileValidation.h"
#include "DroppedFileScanner.h"
#include "FiniteSampleReader.h"
#include "PlaylistMetadataAnalyzer.h"
#include "PluginEditor.h"

// Plays host audio through, or lets the file player replace it, and queues each block's first two
// channels for the views. It keeps the playlist behind playlistLock, using canonical-path keys to
// skip duplicates. After every import that adds files it starts the analyser thread, and it
// selects the first file when nothing is selected yet. Files are loaded outside the lock, and
// playlist notices reach the window through message-thread posts guarded by a weak token. The
// constructor registers the formats and creates the analyser but does not start it.
PelkaDravishAudioProcessor::PelkaDravishAudioProcessor() :
    juce::AudioProcessor (BusesProperties()
                              .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                              .withOutput ("Output", juce::AudioChannelSet::stereo(), true))
{
    AudioFileValidation::registerFormats (formatManager);
    metadataAnalyzer = std::make_unique<PlaylistMetadataAnalyzer> (*this);
}

PelkaDravishAudioProcessor::~PelkaDravishAudioProcessor()
{
    // The analyser goes first, because its thread reads the playlist and posts notices; resetting
    // the token then turns any queued notices into no-ops.
    metadataAnalyzer.reset();
    lifetimeToken.reset();
}

//==============================================================================
bool PelkaDravishAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto out = layouts.getMainOutputChannelSet();
    const auto in = layouts.getMainInputChannelSet();

    // Only mono or stereo output is accepted, and the input must match it: stereo in with mono out
    // is refused.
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
        // For mono, both channels of the queue get the same samples, so the two traces coincide.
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
PelkaDravishAudioProcessor::ImportResult PelkaDravishAudioProcessor::addFilesToPlaylist (const juce::StringArray& paths)
{
    ImportResult result;
    // The scan stops at maxFilesPerImport and reports whether it got there.
    const auto scanned = DroppedFileScanner::scan (paths, maxFilesPerImport);
    const auto& candidates = scanned.files;

    result.reachedLimit = scanned.reachedLimit;
    // Each import sets or clears the notice, so an older notice does not linger.
    statusNotice = result.reachedLimit ? "Added only the first " + juce::String (maxFilesPerImport) +
                                             " files of the drop; the rest were left out"
                                       : juce::String();

    if (candidates.isEmpty())
        return result;

    {
        const juce::ScopedLock sl (playlistLock);

        for (const auto& candidate : candidates)
        {
            // A key that is already present makes insert fail; that file is counted as a duplicate
            // and not added.
            if (!playlistKeys.insert (DroppedFileScanner::canonicalKey (candidate)).second)
            {
                ++result.duplicates;
                continue;
            }

            PlaylistItem item;
            item.file = candidate;
            playlist.add (item);
            ++result.added;
        }
    }

    // A drop of only duplicates still reports one change, as any drop of audio files does.
    triggerPlaylistChangedCallback();

    // With nothing new, the analyser is not started and the selection is left alone.
    if (result.added == 0)
        return result;

    // Starting a thread that is already running does nothing, so repeated imports are harmless.
    if (metadataAnalyzer != nullptr)
        metadataAnalyzer->startThread (juce::Thread::Priority::background);

    // The first files into an empty selection select and load item 0, paused.
    if (selectedIndex == -1)
    {
        juce::File first;

        {
            const juce::ScopedLock sl (playlistLock);
            if (playlist.isEmpty())
                return result;
            selectedIndex = 0;
            first = playlist.getReference (0).file;
        }

        loadFile (first);
        triggerPlaylistSelectionChangedCallback();
    }

    return result;
}

void PelkaDravishAudioProcessor::clearFile()
{
    filePlayer.clear();
    statusNotice = {};
}

bool PelkaDravishAudioProcessor::loadFile (const juce::File& file)
{
    const auto result = filePlayer.load (file);

    // A failed load leaves nothing of the previous file: its name would claim it is still loaded.
    statusNotice =
        result.wasOk() ? juce::String() : "Cannot read " + file.getFileName() + ": " + result.getErrorMessage();
    return result.wasOk();
}

void PelkaDravishAudioProcessor::selectPlaylistItem (int index, bool startPlayback)
{
    juce::File file;

    {
        const juce::ScopedLock sl (playlistLock);

        // An out-of-range index changes nothing: no selection, load or notice.
        if (index < 0 || index >= playlist.size())
            return;

        selectedIndex = index;
        file = playlist.getReference (index).file;
    }

    // The selection notice is posted even when the load fails; playback starts only after a
    // successful load.
    const bool loaded = loadFile (file);
    triggerPlaylistSelectionChangedCallback();

    if (startPlayback && loaded)
        filePlayer.play();
}

juce::Array<PelkaDravishAudioProcessor::PlaylistItem> PelkaDravishAudioProcessor::getPlaylistCopy() const
{
    const juce::ScopedLock sl (playlistLock);
    // Returned by value, so callers read it without holding the lock.
    return playlist;
}

//==============================================================================
void PelkaDravishAudioProcessor::postToMessageThread (std::function<void()> PelkaDravishAudioProcessor::*callback)
{
    // Always post, and look at the callback only on the message thread, where the
    // editor assigns it; the weak token keeps the call from outliving the processor.
    std::weak_ptr<PelkaDravishAudioProcessor*> token = lifetimeToken;

    juce::MessageManager::callAsync (
        [token, callback]
        {
            // The destructor resets the only owning pointer, so lock fails for calls still queued
            // after that.
            if (const auto alive = token.lock())
            {
                auto& processor = **alive;
                // A copy, so the callback may replace itself.
                if (auto fn = processor.*callback)
                    fn();
            }
        });
}

void PelkaDravishAudioProcessor::triggerPlaylistChangedCallback()
{
    // The member pointer picks which std::function the posted call runs.
    postToMessageThread (&PelkaDravishAudioProcessor::onPlaylistChanged);
}

void PelkaDravishAudioProcessor::triggerPlaylistSelectionChangedCallback()
{
    postToMessageThread (&PelkaDravishAudioProcessor::onPlaylistSelectionChanged);
}

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new PelkaDravishAudioProcessor();
}
