// The live meters as the processor owns them: the tap on the audio thread, and a thread
// of their own that turns its records into figures whether or not a window is open. It
// sleeps until the audio thread hands over a record.
#pragma once

#include "analysis/LiveLoudness.h"
#include "analysis/LoudnessTap.h"

#include <atomic>
#include <mutex>
#include <thread>

class LiveMeter
{
public:
    LiveMeter();
    ~LiveMeter();

    /** Sizes the tap for a rate (the host's prepare; not while the audio thread runs it). */
    void prepare (double sampleRate);

    /** The audio thread, after the output is final: fixed work per frame, nothing
        allocated, locked or posted; a finished record wakes the meters' thread. */
    void process (const float* left, const float* right, int numFrames, bool hostPlaying) noexcept;

    /** When on, the integrated figures count only while the host's transport plays (a
        host without a transport counts always). */
    void setIntegrateOnlyWhilePlaying (bool shouldOnlyCountPlaying) { onlyWhilePlaying = shouldOnlyCountPlaying; }
    bool isIntegratingOnlyWhilePlaying() const { return onlyWhilePlaying.load(); }

    LiveLoudness::Figures figures() const;
    std::vector<float> history (bool shortTerm) const;
    void reset();

    /** Takes every record handed over so far, now (the thread does this by itself). */
    void drain();

private:
    void run();

    LoudnessTap tap;
    std::mutex tapReader; // the thread's reads against prepare
    mutable std::mutex figuresLock;
    LiveLoudness loudness;
    std::vector<LoudnessTap::Record> scratch;

    std::atomic<bool> onlyWhilePlaying{false}, stopping{false};
    std::atomic<juce::uint32> handedOver{0};
    std::thread thread;
};
