/*
 * Runs the meters on their own worker thread. The constructor readies the tap at 48 kHz and starts
 * run(). That loop sleeps on the handedOver counter and calls drain() each time the audio thread
 * bumps it. drain() moves records from the tap's ring into the LiveLoudness under tapReader,
 * taking figuresLock per batch. figures() and history() drain first, so they include every record
 * finished so far. The counter wake-up is also how the destructor stops the thread.
 */
#include "analysis/LiveMeter.h"

LiveMeter::LiveMeter() : scratch ((size_t) LoudnessTap::capacity)
{
    tap.prepare (48000.0);
    thread = std::thread ([this] { run(); });
}

LiveMeter::~LiveMeter()
{
    stopping = true;
    // The loop blocks until handedOver differs from the value it last saw, so the counter must
    // change after stopping is set or join() would never return.
    handedOver.fetch_add (1, std::memory_order_release);
    handedOver.notify_one();
    thread.join();
}

void LiveMeter::prepare (double sampleRate)
{
    drain();
    const std::lock_guard<std::mutex> lock (tapReader);
    tap.prepare (sampleRate);
}

void LiveMeter::setIntegrateOnlyWhilePlaying (bool shouldOnlyCountPlaying)
{
    // Only a real change of mode asks the audio thread to take a new counting start.
    if (onlyWhilePlaying.exchange (shouldOnlyCountPlaying) != shouldOnlyCountPlaying)
        countStartWanted = true;
}

void LiveMeter::process (const float* left, const float* right, int numFrames, const Transport& transport) noexcept
{
    bool counting = true;
    if (onlyWhilePlaying.load (std::memory_order_relaxed) && transport.known)
    {
        counting = transport.playing;
        if (transport.playing && transport.seconds)
        {
            // After a reset or mode change, the first playing block with a position becomes the
            // new start.
            if (countStartWanted.exchange (false, std::memory_order_relaxed))
                countStart = *transport.seconds;
            else if (!wasPlaying && *transport.seconds <= countStart)
            {
                // Play resuming from at or before the counting start means a replay from the
                // beginning, so the tap marks its next record to start afresh. A resume after a
                // pause, further on, does not.
                tap.startAfresh();
                countStart = *transport.seconds;
            }
        }
        wasPlaying = transport.playing;
    }
    // Wakes the worker only once half the ring waits, keeping wake-ups rare. Readers of figures()
    // drain the rest themselves.
    if (tap.process (left, right, numFrames, counting) > 0 && tap.getNumReady() >= LoudnessTap::capacity / 2)
    {
        handedOver.fetch_add (1, std::memory_order_release);
        handedOver.notify_one();
    }
}

void LiveMeter::drain()
{
    const std::lock_guard<std::mutex> lock (tapReader);
    for (int got; (got = tap.read (scratch.data(), (int) scratch.size())) > 0;)
    {
        // The figures lock is held per batch of up to scratch.size() records, not for the whole
        // drain, so a reader waits at most one batch.
        const std::lock_guard<std::mutex> figures (figuresLock);
        for (int k = 0; k < got; ++k)
            loudness.add (scratch[(size_t) k]);
    }
}

void LiveMeter::run()
{
    auto seen = handedOver.load (std::memory_order_acquire);
    while (!stopping)
    {
        handedOver.wait (seen, std::memory_order_acquire);
        // Re-reading the counter after waking means bumps that arrive during drain() trigger
        // another pass rather than being lost.
        seen = handedOver.load (std::memory_order_acquire);
        drain();
    }
}

LiveLoudness::Figures LiveMeter::figures()
{
    drain();
    const std::lock_guard<std::mutex> lock (figuresLock);
    return loudness.figures();
}

std::vector<float> LiveMeter::history (bool shortTerm)
{
    drain();
    const std::lock_guard<std::mutex> lock (figuresLock);
    return loudness.history (shortTerm);
}

void LiveMeter::reset()
{
    countStartWanted = true;
    const std::lock_guard<std::mutex> lock (figuresLock);
    loudness.reset();
}
