// The plug-in's audio processor: passes the host's audio through (or plays a file
// in its place), taps every output frame for the views, and owns the playlist.
#pragma once

#include "AnalysisSampleQueue.h"
#include "FilePlayer.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <unordered_set>

class PelkaDravishAudioProcessor : public juce::AudioProcessor
{
public:
    /** One imported file and what the background analyser measured of it. */
    struct PlaylistItem
    {
        juce::File file;
        bool analysed = false;
        double durationSeconds = 0.0;
        double rmsDb = -96.0;
        double crestFactor = 1.0;
        bool isStereo = false;
        double sampleRate = 0.0;
        int numChannels = 0;
        juce::int64 nonFiniteSamples = 0;
        juce::String error; // set when the file cannot be read, with the reason
        juce::Image artwork;
    };

    /** What one call of addFilesToPlaylist did. */
    struct ImportResult
    {
        int added = 0;
        int duplicates = 0;
        bool reachedLimit = false; // files beyond maxFilesPerImport were left out
    };

    /** One drop or import adds at most this many files; the rest are left out with a notice. */
    static constexpr int maxFilesPerImport = 100000;

    class PlaylistMetadataAnalyzer;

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

    // Nothing is saved with the host's project.
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}

    //==============================================================================
    // Playlist and file loading; message thread only.
    /** Adds the accepted files among the paths, and every accepted file found under
        folders among them (each folder once, however symbolic links loop back), skipping
        files already in the playlist under any path that resolves to the same file. */
    ImportResult addFilesToPlaylist (const juce::StringArray& paths);

    /** Opens the file for playback, paused at its start. A file that cannot be read
        unloads the current one and leaves "Cannot read NAME: reason" in statusNotice;
        returns whether it loaded. */
    bool loadFile (const juce::File& file);
    void selectPlaylistItem (int index, bool startPlayback);
    juce::Array<PlaylistItem> getPlaylistCopy() const;

    /** Post the callback to the message thread; it runs there only if it is set by
        then and the processor still exists. Safe to call from any thread. */
    void triggerPlaylistChangedCallback();
    void triggerPlaylistSelectionChangedCallback();

    /** Unloads the file and returns the render path to the live input. */
    void clearFile();

    /** Plays the loaded file in place of the input; the window drives playback through it. */
    FilePlayer& getFilePlayer() { return filePlayer; }

    //==============================================================================
    std::function<void()> onPlaylistChanged;
    std::function<void()> onPlaylistSelectionChanged;

    // Analysis sample queue: the audio thread pushes, the editor's tick drains.
    const int analysisBufferSize = 65536;
    AnalysisSampleQueue analysisQueue{analysisBufferSize};

    juce::AudioFormatManager formatManager;

    /** A message for the status line: a failed load or a drop cut short; empty when
        there is nothing to say. Message thread only. */
    juce::String statusNotice;

    juce::Array<PlaylistItem> playlist;
    int selectedIndex = -1;
    juce::CriticalSection playlistLock;

    /** Canonical paths of the playlist's files, to find duplicates in constant time. */
    std::unordered_set<std::string> playlistKeys;

    std::unique_ptr<PlaylistMetadataAnalyzer> metadataAnalyzer;

private:
    void postToMessageThread (std::function<void()> PelkaDravishAudioProcessor::*callback);

    FilePlayer filePlayer{formatManager};

    // Posted calls hold a weak reference to this and do nothing once it has gone.
    std::shared_ptr<PelkaDravishAudioProcessor*> lifetimeToken = std::make_shared<PelkaDravishAudioProcessor*> (this);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PelkaDravishAudioProcessor)
};
