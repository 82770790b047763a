// Carries the processor's output, one stereo frame at a time, from the audio
// thread to the editor's refresh tick, keeping the newest frames when nobody drains it.
#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <cstdint>
#include <vector>

/** A wait-free single-producer, single-consumer ring of stereo frames that drops
    its oldest frames when full.

    Frames are counted with 64-bit running totals that never wrap in practice, so
    each side writes only its own counter: the producer never waits and never
    touches the consumer's position, and the consumer works out which frames are
    still intact after it has copied them (the same check as a sequence lock).
    A frame that the producer overwrote while it was being copied is discarded, so
    the consumer never delivers a torn or repeated frame, always in push order.
    Samples are stored through relaxed atomics so that the overlap is well-defined.
*/
class AnalysisSampleQueue
{
public:
    explicit AnalysisSampleQueue (int capacityInFrames = 65536);

    /** Forgets every queued frame. Producer side: call when the audio thread is
        not rendering (construction, prepareToPlay). Safe while the consumer drains. */
    void reset() noexcept;

    /** Producer: appends numFrames frames. right may equal left (mono). Wait-free. */
    void push (const float* left, const float* right, int numFrames) noexcept;

    /** Consumer: takes out up to maxFrames of the oldest unread frames into the
        arrays, oldest first, and returns how many were taken. */
    int drain (float* left, float* right, int maxFrames) noexcept;

    int getCapacity() const noexcept { return capacity; }

    /** Frames the consumer would find now (at most the capacity). */
    int getNumReady() const noexcept;

    /** Slot the next pushed frame goes to. */
    int getWriteIndex() const noexcept;

    /** Slot of the oldest frame the consumer would take next. */
    int getReadIndex() const noexcept;

private:
    const int capacity;
    std::vector<float> left, right;

    // Producer-owned. claimed is raised before slots are overwritten, published after.
    std::atomic<std::uint64_t> claimed{0}, published{0}, resetPoint{0};
    // Consumer-owned.
    std::atomic<std::uint64_t> consumed{0};

    std::uint64_t firstReadable (std::uint64_t publishedNow) const noexcept;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AnalysisSampleQueue)
};
