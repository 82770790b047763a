// The plug-in's audio processor: passes the host's audio through (or plays a file in
// its place) and taps every output frame for the views. It owns the playlist and the
// file player and hands them to the window.
#pragma once

#include "analysis/LiveMeter.h"
#include "analysis/ReferenceSpectrum.h"
#include "audio/AnalysisSampleQueue.h"
#include "audio/FilePlayer.h"
#include "audio/ReferenceSwitch.h"
#include "playlist/Playlist.h"
#include "playlist/PlaylistImporter.h"
#include "playlist/PlaylistMetadataAnalyzer.h"
#include "playlist/PlaylistPlayback.h"
#include "playlist/ReferenceComparison.h"
#include "state/PluginState.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <memory>
#include <optional>

class PelkaDravishAudioProcessor : public juce::AudioProcessor
{
public:
    PelkaDravishAudioProcessor();
    ~PelkaDravishAudioProcessor() override;

    //==============================================================================
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;
    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using juce::AudioProcessor::processBlock;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }

    const juce::String getName() const override { return "PelkaDravish"; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    bool isMidiEffect() const override { return false; }
    double getTailLengthSeconds() const override { return 0.0; }

    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}

    /** The playlist, the selection, DAW sync and the window's settings. */
    void getStateInformation (juce::MemoryBlock&) override;
    /** Restores a saved state; anything unusable in it falls back to the defaults, and
        the playlist is listed and measured again in the background. */
    void setStateInformation (const void* data, int sizeInBytes) override;

    //==============================================================================
    /** Every output frame, for the views: the audio thread pushes, the window drains. */
    AnalysisSampleQueue& getAnalysisQueue() { return analysisQueue; }
    /** The live loudness and stereo meters: they see every frame that leaves the plug-in. */
    LiveMeter& getLiveMeter() { return liveMeter; }
    FilePlayer& getFilePlayer() { return filePlayer; }
    Playlist& getPlaylist() { return playlist; }
    PlaylistImporter& getImporter() { return importer; }
    PlaylistPlayback& getPlayback() { return playback; }
    PlaylistMetadataAnalyzer& getAnalyser() { return analyser; }
    /** The mix against a reference row: which is heard, and the loudness match. */
    ReferenceComparison& getComparison() { return comparison; }
    FilePlayer& getReferencePlayer() { return referencePlayer; }
    /** Whole-file average spectra of references, kept per file and settings. */
    ReferenceSpectrum& getReferenceSpectrum() { return referenceSpectrum; }

    /** The window's settings, kept here so they outlive the window and are saved. */
    ViewSettings getViewSettings() const;
    void setViewSettings (const ViewSettings& settings);
    /** Changes whenever the settings are replaced by a restored state: an open window
        picks them up. */
    juce::uint32 getViewSettingsSerial() const { return viewSettingsSerial.load(); }

private:
    static constexpr int analysisQueueSize = 65536;

    juce::AudioFormatManager formats;
    AnalysisSampleQueue analysisQueue{analysisQueueSize};
    LiveMeter liveMeter;
    FilePlayer filePlayer{formats};
    Playlist playlist;
    PlaylistImporter importer{playlist};
    PlaylistPlayback playback{playlist, filePlayer};
    PlaylistMetadataAnalyzer analyser{playlist};
    FilePlayer referencePlayer{formats};
    ReferenceSwitch referenceSwitch;
    juce::AudioBuffer<float> referenceAudio; // the reference's block, sized in prepareToPlay
    ReferenceComparison comparison{playlist, referencePlayer, referenceSwitch, liveMeter, filePlayer};
    ReferenceSpectrum referenceSpectrum{formats};

    /** The restored playlist and selection until they are listed and applied: a state
        asked for meanwhile gives them back, not the part listed so far. */
    std::optional<PluginState::Contents> restoreInProgress() const;

    mutable juce::CriticalSection settingsLock; // hosts may save from any thread
    ViewSettings viewSettings;
    std::atomic<juce::uint32> viewSettingsSerial{0};

    // The latest restore, and the one whose playlist has been queued for listing.
    mutable std::optional<PluginState::Contents> restoring; // under settingsLock
    juce::uint32 restoreGeneration = 0;                     // under settingsLock
    std::atomic<juce::uint32> queuedGeneration{0};

    std::shared_ptr<bool> lifetime = std::make_shared<bool> (true);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PelkaDravishAudioProcessor)
};
