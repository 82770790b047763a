// The analysis sample queue: order, overflow, wrap, reset, and a real producer
// thread against a real consumer thread.
#include "audio/AnalysisSampleQueue.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace
{
// The queue holds 65536 frames and each drain asks for at most 8192, so draining a full queue
// takes exactly 65536 / 8192 = 8 drains.
constexpr int capacity = 65536;
constexpr int maxDrain = 8192;

// Frame k carries k on the left and -k on the right, exactly representable up to 2^24.
void pushCounted (AnalysisSampleQueue& q, int first, int count)
{
    // Left and right go in separate buffers so a drain can show whether the two channels of one
    // slot came from the same push.
    std::vector<float> l ((size_t) count), r ((size_t) count);
    for (int i = 0; i < count; ++i)
    {
        l[(size_t) i] = (float) (first + i);
        r[(size_t) i] = -(float) (first + i);
    }
    q.push (l.data(), r.data(), count);
}

std::vector<int> drainAll (AnalysisSampleQueue& q, std::vector<int>* drainSizes = nullptr)
{
    std::vector<int> frames;
    std::vector<float> l (maxDrain), r (maxDrain);
    for (;;)
    {
        const int n = q.drain (l.data(), r.data(), maxDrain);
        // A drain that returns zero means the queue is empty, which is the only way this loop
        // ends.
        if (n == 0)
            return frames;
        if (drainSizes != nullptr)
            drainSizes->push_back (n);
        for (int i = 0; i < n; ++i)
        {
            // Frame k is (k, -k), so a right sample that is not the negated left one means the two
            // channels were taken from different frames.
            EXPECT_EQ (r[(size_t) i], -l[(size_t) i]) << "left and right from different frames";
            frames.push_back ((int) l[(size_t) i]);
        }
    }
}
} // namespace

TEST (AnalysisSampleQueue, DrainsPushedFramesInOrderWithChannelsApart)
{
    AnalysisSampleQueue q (capacity);
    pushCounted (q, 0, 512);
    EXPECT_EQ (q.getNumReady(), 512);

    std::vector<float> l (maxDrain), r (maxDrain);
    ASSERT_EQ (q.drain (l.data(), r.data(), maxDrain), 512);
    for (int i = 0; i < 512; ++i)
    {
        EXPECT_EQ (l[(size_t) i], (float) i);
        EXPECT_EQ (r[(size_t) i], -(float) i);
    }
    EXPECT_EQ (q.drain (l.data(), r.data(), maxDrain), 0);
}

TEST (AnalysisSampleQueue, OverflowKeepsTheNewestFramesAndDrainsInBoundedSteps)
{
    AnalysisSampleQueue q (capacity);
    // Pushes 70000 frames in blocks of 500, with a last block of 500 because 70000 divides evenly,
    // which overfills the queue by 4464 frames.
    for (int k = 0; k < 70000; k += 500)
        pushCounted (q, k, std::min (500, 70000 - k));

    EXPECT_EQ (q.getNumReady(), capacity);
    // The write index is 70000 mod 65536 = 4464; a full queue puts the read index on the same
    // slot, so the oldest surviving frame is 70000 - 65536 = 4464.
    EXPECT_EQ (q.getWriteIndex(), 4464);
    EXPECT_EQ (q.getReadIndex(), 4464);

    std::vector<int> sizes;
    const auto frames = drainAll (q, &sizes);
    ASSERT_EQ (frames.size(), (size_t) capacity);
    for (size_t i = 0; i < frames.size(); ++i)
        ASSERT_EQ (frames[i], 4464 + (int) i);
    for (int s : sizes)
        EXPECT_LE (s, maxDrain);
    EXPECT_EQ (sizes.size(), 8u);
}

TEST (AnalysisSampleQueue, IndicesWrapAroundTheEnd)
{
    AnalysisSampleQueue q (capacity);
    std::vector<float> l (maxDrain), r (maxDrain);

    int next = 0;
    // Pushing and draining in step moves both indices to 65526 without ever filling the queue, so
    // the next push of 20 must cross the end of the buffer.
    while (next < capacity - 10)
    {
        const int n = std::min (maxDrain, capacity - 10 - next);
        pushCounted (q, next, n);
        ASSERT_EQ (q.drain (l.data(), r.data(), maxDrain), n);
        next += n;
    }
    EXPECT_EQ (q.getWriteIndex(), capacity - 10);
    EXPECT_EQ (q.getReadIndex(), capacity - 10);

    pushCounted (q, next, 20); // crosses slot 65535 -> 0
    // 65526 + 20 = 65546, which wraps to 10.
    EXPECT_EQ (q.getWriteIndex(), 10);
    ASSERT_EQ (q.drain (l.data(), r.data(), maxDrain), 20);
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ (l[(size_t) i], (float) (next + i));
    EXPECT_EQ (q.getReadIndex(), 10);
}

TEST (AnalysisSampleQueue, ResetForgetsEverythingUntilTheNextPush)
{
    AnalysisSampleQueue q (capacity);
    // Pushes 4464 + 65536 = 70000 frames, so reset has to clear a full, overflowed queue.
    pushCounted (q, 0, 70000 % capacity + capacity);
    q.reset();
    EXPECT_EQ (q.getNumReady(), 0);

    std::vector<float> l (maxDrain), r (maxDrain);
    EXPECT_EQ (q.drain (l.data(), r.data(), maxDrain), 0);

    pushCounted (q, 100, 3);
    ASSERT_EQ (q.drain (l.data(), r.data(), maxDrain), 3);
    EXPECT_EQ (l[0], 100.0f);
}

TEST (AnalysisSampleQueue, BlockLargerThanCapacityKeepsItsNewestFrames)
{
    AnalysisSampleQueue q (1024);
    pushCounted (q, 0, 5000);
    const auto frames = drainAll (q);
    ASSERT_EQ (frames.size(), 1024u);
    // Only the last 1024 of the 5000 frames survive, so the first is 3976 and the last is 4999.
    EXPECT_EQ (frames.front(), 5000 - 1024);
    EXPECT_EQ (frames.back(), 4999);
}

// Run under ThreadSanitizer by the test script. A small ring and an uneven
// consumer make overflow during a drain happen constantly.
TEST (AnalysisSampleQueueConcurrency, ProducerAndConsumerNeverTearRepeatOrReorderFrames)
{
    constexpr int ring = 4096;
    // Three million is below 2^24, so every frame number stays exact as a float.
    constexpr int totalFrames = 3'000'000;
    AnalysisSampleQueue q (ring);

    std::atomic<bool> done{false};
    std::thread producer (
        [&]
        {
            std::vector<float> l (512), r (512);
            int k = 0;
            while (k < totalFrames)
            {
                // Block sizes cycle from 1 to 509 frames, which fits the 512-frame buffers and
                // keeps the sizes uneven.
                const int n = std::min (1 + (k % 509), totalFrames - k);
                for (int i = 0; i < n; ++i)
                {
                    l[(size_t) i] = (float) (k + i);
                    r[(size_t) i] = -(float) (k + i);
                }
                q.push (l.data(), r.data(), n);
                k += n;
            }
            done = true;
        });

    std::vector<float> l (maxDrain), r (maxDrain);
    long long delivered = 0;
    int last = -1, torn = 0, outOfOrder = 0;
    int round = 0;

    auto consume = [&]
    {
        // The request size moves in steps of 977 through the range 1 to 8192, so some drains take
        // a few frames and others take many while the producer overwrites the ring.
        const int n = q.drain (l.data(), r.data(), 1 + (round++ * 977) % maxDrain);
        for (int i = 0; i < n; ++i)
        {
            const int frame = (int) l[(size_t) i];
            torn += r[(size_t) i] != -l[(size_t) i] ? 1 : 0;
            // Overflow may skip frames, so gaps are allowed; a frame that is not greater than the
            // one before it counts as a repeat or a reorder.
            outOfOrder += frame <= last ? 1 : 0;
            last = frame;
        }
        delivered += n;
        return n;
    };

    while (!done.load())
        if (consume() == 0)
            std::this_thread::yield();

    producer.join();
    // After the producer has joined, this loop drains what is left, so the newest frame pushed
    // must be the last one the consumer sees.
    while (consume() > 0)
    {
    }

    EXPECT_EQ (torn, 0);
    EXPECT_EQ (outOfOrder, 0) << "a frame was delivered twice or out of push order";
    EXPECT_EQ (last, totalFrames - 1) << "the newest frame must be delivered last";
    EXPECT_GT (delivered, 0);
}
