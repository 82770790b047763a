// The live meters as the processor owns them: the tap on the audio thread, and a thread
// of their own that turns its records into figures whether or not a window is open. The
// records wait in the tap's ring until someone asks for the figures or the ring is half
// full (a minute of audio): the thread wakes about once a minute while audio runs.
#pragma once

#include "analysis/LiveLoudness.h"
#include "analysis/LoudnessTap.h"

#include <atomic>
#include <mutex>
#include <optional>
#include <thread>

class LiveMeter
{
public:
    LiveMeter();
    ~LiveMeter();

    /** Sizes the tap for a rate (the host's prepare; not while the audio thread runs it). */
    void prepare (double sampleRate);

    /** What the host's transport says at a block (nothing, without a transport). */
    struct Transport
    {
        bool known = false, playing = true;
        std::optional<double> seconds; // the block's position
    };

    /** The audio thread, after the output is final: fixed work per frame, nothing
        allocated, locked or posted; a half-full ring wakes the meters' thread. While
        following the transport, a start from at or before where counting began (the song
        played again from its beginning) starts the figures afresh; a pause keeps them. */
    void process (const float* left, const float* right, int numFrames, const Transport& transport) noexcept;

    /** When on, the integrated figures count only while the host's transport plays (a
        host without a transport counts always). */
    void setIntegrateOnlyWhilePlaying (bool shouldOnlyCountPlaying);
    bool isIntegratingOnlyWhilePlaying() const { return onlyWhilePlaying.load(); }

    /** The figures up to the last record handed over. */
    LiveLoudness::Figures figures();
    std::vector<float> history (bool shortTerm);
    void reset();

    /** Records lost because no one read them for two minutes (never, with the thread). */
    int getDroppedRecords() const { return tap.getDroppedRecords(); }

    /** Takes every record handed over so far, now. */
    void drain();

private:
    void run();

    LoudnessTap tap;
    std::mutex tapReader; // the thread's reads against prepare
    std::mutex figuresLock;
    LiveLoudness loudness;
    std::vector<LoudnessTap::Record> scratch;

    std::atomic<bool> onlyWhilePlaying{false}, stopping{false};

    // The audio thread's view of the transport: where counting began since the last reset
    // (taken from the next playing block once a reset asks for it).
    std::atomic<bool> countStartWanted{true};
    bool wasPlaying = false;
    double countStart = 0.0;
    std::atomic<juce::uint32> handedOver{0};
    std::thread thread;
};
