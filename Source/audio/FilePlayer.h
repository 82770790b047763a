// Plays one audio file in place of the live input: decoded and resampled ahead on a
// background thread, only copied on the audio thread, and following the host's
// transport to the sample under DAW sync.
#pragma once

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

class FilePlayer : private juce::AsyncUpdater
{
public:
    /** The formats must outlive the player. Nothing starts until a file is loaded or
        prepare() is called: hosts and build tools construct plug-ins they never run. */
    explicit FilePlayer (juce::AudioFormatManager& formats);
    ~FilePlayer();

    //==============================================================================
    // Message thread.

    /** Opens the file and starts decoding its beginning; the player is paused at its
        start. A file that cannot be read unloads the current one and fails with the reason. */
    juce::Result load (const juce::File& file);

    /** Unloads the file: the processor goes back to the live input. */
    void clear();

    /** Opens the file that follows the loaded one: when the loaded file ends while the
        window's transport plays it (not under DAW sync), this one goes on from its first
        frame in the same block, its beginning decoded ahead. Replaces what was queued;
        loading or clearing unqueues it. Fails with the reason when it cannot be read. */
    juce::Result queueNext (const juce::File& file);
    void unqueueNext();
    juce::File getQueuedFile() const;

    /** Called on the message thread after playback went on into the queued file. */
    std::function<void()> onAdvanced;

    bool isLoaded() const;
    juce::File getFile() const;
    juce::String getFileName() const;
    double getLengthSeconds() const;
    double getPositionSeconds() const;
    bool isPlaying() const;

    /** The window's transport. Under DAW sync the host drives playback and these do
        nothing; play() at the end of the file starts again from its beginning. */
    void play();
    void pause();
    void togglePlayPause();
    /** Pauses and goes back to the start. */
    void stop();
    void seek (double seconds);

    /** Under DAW sync the file plays while the host plays, at the host's position.
        Turning it off pauses. */
    void setDawSync (bool shouldFollowHost);
    bool isDawSynced() const;

    //==============================================================================
    // Host set-up, while the audio thread is not rendering. Starts the read-ahead thread.
    void prepare (double hostSampleRate, int maximumBlockSize);

    //==============================================================================
    // Audio thread: never reads the file, decodes, allocates, posts or blocks.

    /** With a file loaded, writes the file's audio at the current position (or silence)
        over the buffer and returns true; otherwise leaves the buffer alone and returns
        false. The play head is asked only under DAW sync with a file loaded. When the
        host renders `offline` (not in real time), waits for the read-ahead (up to two
        seconds a block) instead of playing silence where the file is not decoded yet. */
    bool render (juce::AudioBuffer<float>& buffer, juce::AudioPlayHead* playHead, bool offline = false);

    /** Blocks where the read-ahead fell behind playback and silence was played (not
        counting the moment after a seek while the new position is first decoded). */
    juce::int64 getUnderrunCount() const { return underruns.load(); }

    /** How far ahead of the audio thread the read-ahead decodes. */
    static constexpr double readAheadSeconds = 1.5;
    static constexpr int chunkFrames = 1024;

    class Session;

private:
    class ReadAheadThread;

    void install (std::unique_ptr<Session> next);
    std::unique_ptr<Session> open (const juce::File& file, juce::Result& result);
    void handleAsyncUpdate() override;
    /** The read-ahead thread: frees a session the audio thread went on from. */
    void collectRetired();
    void wakeReadAhead();
    void startReadAhead();
    void requestSeekFrames (juce::int64 frame);

    juce::AudioFormatManager& formats;
    std::unique_ptr<ReadAheadThread> readAhead;

    // The session is swapped by the message thread. The read-ahead thread uses it
    // under producerMutex (which the audio thread never takes); the audio thread
    // announces itself in audioUsers, and an old session is deleted only once no
    // render can still hold it.
    std::atomic<Session*> active{nullptr};
    std::atomic<Session*> queued{nullptr};  // taken by the audio thread when `active` ends
    std::atomic<Session*> retired{nullptr}; // what it went on from, for the read-ahead to free
    std::atomic<int> audioUsers{0};
    std::mutex producerMutex;

    double hostRate = 44100.0;
    int maxBlockSize = 512;

    std::atomic<bool> dawSync{false};
    std::atomic<bool> wantPlaying{false};
    std::atomic<juce::int64> seekRequestFrame{0};
    std::atomic<juce::uint32> seekRequestSerial{0};
    std::atomic<juce::int64> underruns{0};
    std::atomic<juce::uint32> wakeWord{0}; // bumped whenever the read-ahead may have work

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FilePlayer)
};
