// Wait-free drop-oldest stereo frame ring between the audio thread and the editor.
#include "audio/AnalysisSampleQueue.h"

#include <algorithm>

namespace
{
void storeSample (float& slot, float value) noexcept
{
    std::atomic_ref<float> (slot).store (value, std::memory_order_relaxed);
}

float loadSample (float& slot) noexcept
{
    return std::atomic_ref<float> (slot).load (std::memory_order_relaxed);
}
} // namespace

AnalysisSampleQueue::AnalysisSampleQueue (int capacityInFrames) :
    capacity (juce::jmax (1, capacityInFrames)), left ((size_t) capacity, 0.0f), right ((size_t) capacity, 0.0f)
{
}

void AnalysisSampleQueue::reset() noexcept
{
    // Counters never move backwards, so a reset cannot confuse a consumer that is
    // mid-drain: it simply finds nothing older than this point.
    resetPoint.store (published.load());
}

void AnalysisSampleQueue::push (const float* l, const float* r, int numFrames) noexcept
{
    if (numFrames <= 0)
        return;

    const auto start = published.load (std::memory_order_relaxed);
    const auto end = start + (std::uint64_t) numFrames;

    // Announce the overwrite before touching any slot, so a consumer that copied a
    // slot we are about to change will see the claim and discard it.
    claimed.store (end, std::memory_order_relaxed);
    std::atomic_thread_fence (std::memory_order_release);

    // Only the newest `capacity` frames of an oversized block can survive.
    const int skip = juce::jmax (0, numFrames - capacity);
    auto slot = (int) ((start + (std::uint64_t) skip) % (std::uint64_t) capacity);

    for (int i = skip; i < numFrames; ++i)
    {
        storeSample (left[(size_t) slot], l[i]);
        storeSample (right[(size_t) slot], r[i]);

        if (++slot == capacity)
            slot = 0;
    }

    published.store (end, std::memory_order_release);
}

std::uint64_t AnalysisSampleQueue::firstReadable (std::uint64_t publishedNow) const noexcept
{
    const auto cap = (std::uint64_t) capacity;
    const auto oldestHeld = publishedNow > cap ? publishedNow - cap : 0;
    return std::max ({consumed.load (std::memory_order_relaxed), oldestHeld, resetPoint.load()});
}

int AnalysisSampleQueue::drain (float* l, float* r, int maxFrames) noexcept
{
    if (maxFrames <= 0)
        return 0;

    const auto publishedNow = published.load (std::memory_order_acquire);
    const auto start = std::min (firstReadable (publishedNow), publishedNow);
    const auto count = (int) std::min<std::uint64_t> (publishedNow - start, (std::uint64_t) maxFrames);

    if (count == 0)
        return 0;

    auto slot = (int) (start % (std::uint64_t) capacity);

    for (int i = 0; i < count; ++i)
    {
        l[i] = loadSample (left[(size_t) slot]);
        r[i] = loadSample (right[(size_t) slot]);

        if (++slot == capacity)
            slot = 0;
    }

    // Any frame whose slot the producer has claimed since may have been overwritten
    // while we copied it: drop those (they are the oldest of the batch).
    std::atomic_thread_fence (std::memory_order_acquire);
    const auto claimedNow = claimed.load (std::memory_order_relaxed);
    const auto cap = (std::uint64_t) capacity;
    const auto firstIntact = claimedNow > cap ? claimedNow - cap : 0;
    const auto lost =
        (int) std::min<std::uint64_t> (firstIntact > start ? firstIntact - start : 0, (std::uint64_t) count);

    consumed.store (start + (std::uint64_t) count, std::memory_order_relaxed);

    const int kept = count - lost;

    if (lost > 0 && kept > 0)
    {
        std::move (l + lost, l + count, l);
        std::move (r + lost, r + count, r);
    }

    return kept;
}

int AnalysisSampleQueue::getNumReady() const noexcept
{
    const auto publishedNow = published.load();
    const auto start = std::min (firstReadable (publishedNow), publishedNow);
    return (int) (publishedNow - start);
}

int AnalysisSampleQueue::getWriteIndex() const noexcept
{
    return (int) (published.load() % (std::uint64_t) capacity);
}

int AnalysisSampleQueue::getReadIndex() const noexcept
{
    const auto publishedNow = published.load();
    return (int) (std::min (firstReadable (publishedNow), publishedNow) % (std::uint64_t) capacity);
}
