// Render path, DAW sync, playlist and file loading of the plug-in's processor.
#include "PluginProcessor.h"

#include "AudioFileValidation.h"
#include "DroppedFileScanner.h"
#include "FiniteSampleReader.h"
#include "PlaylistMetadataAnalyzer.h"
#include "PluginEditor.h"

namespace
{
constexpr double maxDriftSeconds = 0.05;
} // namespace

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
    metadataAnalyzer.reset();
    lifetimeToken.reset();
    hostStopHandler.cancelPendingUpdate();
    transportSource.setSource (nullptr);
}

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
    transportSource.prepareToPlay (samplesPerBlock, sampleRate);
    analysisQueue.reset();
}

void PelkaDravishAudioProcessor::releaseResources()
{
    transportSource.releaseResources();
}

void PelkaDravishAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;

    const int numSamples = buffer.getNumSamples();

    for (int ch = getTotalNumInputChannels(); ch < getTotalNumOutputChannels(); ++ch)
        buffer.clear (ch, 0, numSamples);

    bool hostJustStopped = false;

    if (dawSyncEnabled.load() && fileLoaded.load())
        if (auto* hostPlayHead = getPlayHead())
            if (const auto position = hostPlayHead->getPosition())
                hostJustStopped = followHostTransport (*position);

    if (useFileSource.load() && fileLoaded.load())
    {
        transportSource.getNextAudioBlock (juce::AudioSourceChannelInfo (&buffer, 0, numSamples));

        // The reader already silences non-finite samples; this also catches any that
        // resampling extreme finite values could make, before they reach the host.
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        {
            auto* out = buffer.getWritePointer (ch);
            for (int i = 0; i < numSamples; ++i)
                if (!std::isfinite (out[i]))
                    out[i] = 0.0f;
        }

        if (hostJustStopped)
        {
            // Fade out as the transport's own stop would...
            const int fade = juce::jmin (256, numSamples);
            for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
                buffer.applyGainRamp (ch, 0, fade, 1.0f, 0.0f);
            if (numSamples > fade)
                buffer.clear (fade, numSamples - fade);
        }
        else if (hostStopPending.load())
        {
            // ...and stay silent until the message thread has really stopped it.
            buffer.clear();
        }
    }

    if (numSamples > 0 && buffer.getNumChannels() > 0)
    {
        const float* left = buffer.getReadPointer (0);
        const float* right = buffer.getNumChannels() > 1 ? buffer.getReadPointer (1) : left;
        analysisQueue.push (left, right, numSamples);
    }
}

bool PelkaDravishAudioProcessor::followHostTransport (const juce::AudioPlayHead::PositionInfo& position)
{
    if (position.getIsPlaying())
    {
        hostPlaying.store (true);

        if (!transportSource.isPlaying())
            transportSource.start();

        // Hosts report negative times during pre-roll and may locate anywhere (JACK wraps a
        // negative locate to 2^32 frames): only positions within the file reach the transport,
        // whose sample count would otherwise wrap and overrun the block.
        if (const auto hostTime = position.getTimeInSeconds(); hostTime && std::isfinite (*hostTime))
        {
            const double target = juce::jlimit (0.0, juce::jmax (0.0, transportSource.getLengthInSeconds()), *hostTime);
            if (std::abs (target - transportSource.getCurrentPosition()) > maxDriftSeconds)
                transportSource.setPosition (target);
        }

        return false;
    }

    hostPlaying.store (false);

    if (transportSource.isPlaying() && !hostStopPending.exchange (true))
    {
        hostStopHandler.triggerAsyncUpdate();
        return true;
    }

    return false;
}

void PelkaDravishAudioProcessor::HostStopHandler::handleAsyncUpdate()
{
    // The host may have started again before this ran; then the transport keeps going.
    if (!owner.hostPlaying.load())
        owner.transportSource.stop();

    owner.hostStopPending.store (false);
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
    const auto scanned = DroppedFileScanner::scan (paths, maxFilesPerImport);
    const auto& candidates = scanned.files;

    result.reachedLimit = scanned.reachedLimit;
    statusNotice = result.reachedLimit ? "Added only the first " + juce::String (maxFilesPerImport) +
                                             " files of the drop; the rest were left out"
                                       : juce::String();

    if (candidates.isEmpty())
        return result;

    {
        const juce::ScopedLock sl (playlistLock);

        for (const auto& candidate : candidates)
        {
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

    if (result.added == 0)
        return result;

    if (metadataAnalyzer != nullptr)
        metadataAnalyzer->startThread (juce::Thread::Priority::background);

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

void PelkaDravishAudioProcessor::detachFile()
{
    // stop() does nothing when already stopped; the source is detached before the
    // reader it reads from is destroyed.
    transportSource.stop();
    transportSource.setSource (nullptr);
    readerSource.reset();
}

void PelkaDravishAudioProcessor::clearFile()
{
    detachFile();
    currentFileName = {};
    statusNotice = {};
    fileLoaded.store (false);
    useFileSource.store (false);
}

bool PelkaDravishAudioProcessor::loadFile (const juce::File& file)
{
    detachFile();

    auto opened = AudioFileValidation::open (formatManager, file);

    if (opened.reader == nullptr)
    {
        // Nothing of the previous file may stay: its name would claim it is still loaded.
        clearFile();
        statusNotice = "Cannot read " + file.getFileName() + ": " + opened.error;
        return false;
    }

    const auto rate = opened.reader->sampleRate;
    auto* reader = new FiniteSampleReader (std::move (opened.reader));
    readerSource = std::make_unique<juce::AudioFormatReaderSource> (reader, true);
    transportSource.setSource (readerSource.get(), 0, nullptr, rate);

    currentFileName = file.getFileName();
    statusNotice = {};
    fileLoaded.store (true);
    useFileSource.store (true);
    return true;
}

void PelkaDravishAudioProcessor::selectPlaylistItem (int index, bool startPlayback)
{
    juce::File file;

    {
        const juce::ScopedLock sl (playlistLock);

        if (index < 0 || index >= playlist.size())
            return;

        selectedIndex = index;
        file = playlist.getReference (index).file;
    }

    const bool loaded = loadFile (file);
    triggerPlaylistSelectionChangedCallback();

    if (startPlayback && loaded)
        transportSource.start();
}

juce::Array<PelkaDravishAudioProcessor::PlaylistItem> PelkaDravishAudioProcessor::getPlaylistCopy() const
{
    const juce::ScopedLock sl (playlistLock);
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
