// Read-ahead, resampling and the audio thread's side of file playback.
#include "audio/FilePlayer.h"

#include "formats/AudioFileValidation.h"
#include "formats/FiniteSampleReader.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <thread>
#include <vector>

namespace
{
// Host positions are kept within this many frames of the file (about 260 days at
// 48 kHz), so no sum of a position and a block can overflow, whatever a host reports.
constexpr juce::int64 farthestFrame = juce::int64 (1) << 40;

// Window play and pause ramp the level over this many frames so they do not click.
// DAW sync cuts exactly where the host does.
constexpr int fadeFrames = 256;

// An offline render waits at most this long for the read-ahead before a block goes out
// short (a file on a stalled network share must not hang the host's export).
constexpr double offlineWaitLimitMs = 2000.0;

// Windowed-sinc resampling: this many zero crossings each side of the centre, with the
// cutoff just under the lower of the two Nyquist frequencies, so a file at another rate
// neither aliases nor images into the views.
constexpr int sincZeroCrossings = 16;
constexpr int sincTableResolution = 512; // steps per zero crossing
constexpr double sincCutoff = 0.95;
constexpr double kaiserBeta = 9.0;

double besselI0 (double x)
{
    double sum = 1.0, term = 1.0;
    for (int k = 1; k < 50; ++k)
    {
        term *= (x / (2.0 * k)) * (x / (2.0 * k));
        sum += term;
        if (term < sum * 1e-17)
            break;
    }
    return sum;
}

/** sinc(x) times a Kaiser window, for x from 0 to sincZeroCrossings, one extra entry for interpolation. */
const std::vector<float>& sincTable()
{
    static const std::vector<float> table = []
    {
        std::vector<float> t ((size_t) (sincZeroCrossings * sincTableResolution + 2));
        const double norm = besselI0 (kaiserBeta);
        for (size_t i = 0; i < t.size(); ++i)
        {
            const double x = (double) i / sincTableResolution;
            const double u = x / sincZeroCrossings;
            const double window = u >= 1.0 ? 0.0 : besselI0 (kaiserBeta * std::sqrt (1.0 - u * u)) / norm;
            const double sinc =
                x == 0.0 ? 1.0 : std::sin (juce::MathConstants<double>::pi * x) / (juce::MathConstants<double>::pi * x);
            t[i] = (float) (sinc * window);
        }
        return t;
    }();
    return table;
}

std::optional<juce::int64> hostFrameOf (const juce::AudioPlayHead::PositionInfo& position, double hostRate)
{
    if (const auto samples = position.getTimeInSamples())
        return juce::jlimit (-farthestFrame, farthestFrame, (juce::int64) *samples);

    if (const auto seconds = position.getTimeInSeconds(); seconds && std::isfinite (*seconds))
        return (juce::int64) std::llround (
            juce::jlimit (-(double) farthestFrame, (double) farthestFrame, *seconds * hostRate));

    return std::nullopt;
}
} // namespace

//==============================================================================
/** One loaded file: its reader, the ring of decoded chunks at the host's rate, and the
    positions each thread keeps. */
class FilePlayer::Session
{
public:
    Session (std::unique_ptr<juce::AudioFormatReader> fileReader, const juce::File& source, double hostSampleRate,
             int maximumBlockSize) :
        reader (std::move (fileReader)),
        file (source), fileName (source.getFileName()), fileRate (reader->sampleRate),
        fileLength (juce::jlimit ((juce::int64) 0, farthestFrame, reader->lengthInSamples))
    {
        setHostRate (hostSampleRate, maximumBlockSize);
    }

    /** Sizes everything for the host's rate and starts decoding at the same time in the
        file. Only while neither the audio thread nor the read-ahead uses the session. */
    void setHostRate (double rate, int maximumBlockSize)
    {
        const double seconds = hostRate > 0.0 ? (double) playPosition / hostRate : 0.0;

        hostRate = rate;
        ratio = fileRate / hostRate;
        resampling = ratio != 1.0;
        length = resampling ? (juce::int64) std::llround ((double) fileLength / ratio) : fileLength;

        numChunks = std::max ({8, (int) std::ceil (readAheadSeconds * hostRate / chunkFrames),
                               4 * (juce::jmax (1, maximumBlockSize) + chunkFrames - 1) / chunkFrames});
        chunks.assign ((size_t) numChunks, {});
        ringAudio.setSize (2, numChunks * chunkFrames);
        written.store (0);
        consumed.store (0);

        cutoff = sincCutoff * juce::jmin (1.0, 1.0 / ratio);
        halfWidth = sincZeroCrossings / cutoff;
        sourceWindow.setSize (2, (int) std::ceil (chunkFrames * ratio + 2.0 * halfWidth) + 8);
        windowCount = 0;

        playPosition = juce::jlimit (-farthestFrame, length, (juce::int64) std::llround (seconds * hostRate));
        publishedPosition.store (playPosition);
        requestDecodeFrom (juce::jlimit ((juce::int64) 0, length, playPosition));
    }

    //==============================================================================
    // Read-ahead thread.

    /** Decodes one chunk if there is room and something to decode; false when idle. */
    bool produce()
    {
        const auto gen = targetGeneration.load();
        const auto target = targetPosition.load();
        if (gen != targetGeneration.load())
            return true; // moved again meanwhile: look once more

        if (gen != producerGeneration)
        {
            producerGeneration = gen;
            nextFrame = juce::jlimit ((juce::int64) 0, length, target);
            windowCount = 0;
        }

        if (nextFrame >= length)
            return false;

        const auto w = written.load();
        if (w - consumed.load() >= (juce::uint64) numChunks)
            return false;

        const int slot = (int) (w % (juce::uint64) numChunks);
        const int frames = (int) juce::jmin ((juce::int64) chunkFrames, length - nextFrame);
        const int offset = slot * chunkFrames;

        if (resampling)
            resampleInto (offset, frames);
        else
            reader->read (&ringAudio, offset, frames, nextFrame, true, true);

        // Resampling can overflow extreme but finite samples.
        for (int ch = 0; ch < 2; ++ch)
        {
            auto* d = ringAudio.getWritePointer (ch, offset);
            for (int i = 0; i < frames; ++i)
                if (!std::isfinite (d[i]))
                    d[i] = 0.0f;
        }

        chunks[(size_t) slot] = {gen, nextFrame, frames};
        written.store (w + 1);
        nextFrame += frames;
        return true;
    }

    //==============================================================================
    // Audio thread.

    /** Moves the play position. What is decoded stays when the new position lies within
        it (or is where decoding goes on); otherwise the read-ahead starts again there. */
    void moveTo (juce::int64 frame)
    {
        frame = juce::jlimit (-farthestFrame, length, frame);
        if (frame == playPosition)
            return;

        playPosition = frame;
        discardStale();

        // Before the file's start the decoding starts at frame 0.
        const auto decodeAt = juce::jlimit ((juce::int64) 0, length, frame);
        const auto r = consumed.load(), w = written.load();
        if (r < w)
            decodedUpTo = juce::jmax (decodedUpTo, lastChunk (w).start + lastChunk (w).frames);
        const auto from = r < w ? chunks[(size_t) (r % (juce::uint64) numChunks)].start : decodedUpTo;

        if (decodeAt < from || decodeAt > decodedUpTo)
            requestDecodeFrom (decodeAt);
    }

    /** Drops chunks decoded for an abandoned position, so the read-ahead has room for the new one. */
    void discardStale()
    {
        auto r = consumed.load();
        const auto w = written.load();
        while (r < w && chunks[(size_t) (r % (juce::uint64) numChunks)].generation != generation)
            ++r;
        consumed.store (r);
    }

    /** Writes n frames from the play position into the buffer from `start` on; false
        when the read-ahead fell behind audio it was already delivering. */
    bool consume (juce::AudioBuffer<float>& buffer, int start, int n)
    {
        const int outChannels = juce::jmin (2, buffer.getNumChannels());
        auto r = consumed.load();
        const auto w = written.load();
        bool complete = true;
        int done = start;
        n += start;

        const auto silence = [&] (int frames)
        {
            for (int ch = 0; ch < outChannels; ++ch)
                juce::FloatVectorOperations::clear (buffer.getWritePointer (ch, done), frames);
            done += frames;
        };

        while (done < n)
        {
            const auto want = playPosition + done - start;

            if (want < 0)
            {
                silence ((int) juce::jmin ((juce::int64) (n - done), -want));
                continue;
            }
            if (want >= length)
            {
                silence (n - done);
                break;
            }
            if (r == w)
            {
                // The gap while a new position is first decoded is expected; running dry
                // once audio flows is not.
                complete = !deliveredSinceMove;
                silence (n - done);
                break;
            }

            const auto& c = chunks[(size_t) (r % (juce::uint64) numChunks)];
            if (c.generation == generation)
                decodedUpTo = juce::jmax (decodedUpTo, c.start + c.frames);
            if (c.generation != generation || c.start + c.frames <= want)
            {
                ++r;
                continue;
            }
            if (c.start > want)
            {
                silence ((int) juce::jmin ((juce::int64) (n - done), c.start - want));
                continue;
            }

            const int from = (int) (want - c.start);
            const int frames = juce::jmin (n - done, c.frames - from);
            const int slotOffset = (int) (r % (juce::uint64) numChunks) * chunkFrames;
            for (int ch = 0; ch < outChannels; ++ch)
                juce::FloatVectorOperations::copy (buffer.getWritePointer (ch, done),
                                                   ringAudio.getReadPointer (ch, slotOffset + from), frames);
            done += frames;
            deliveredSinceMove = true;
            if (from + frames == c.frames)
                ++r;
        }

        consumed.store (r);
        return complete;
    }

    void advance (int n) { playPosition = juce::jmin (length, playPosition + n); }

    /** The frames the next n from the play position need (those within the file) are decoded. */
    bool isDecodedAhead (int n) const
    {
        const auto to = juce::jmin (length, playPosition + n);
        auto covered = juce::jmax ((juce::int64) 0, playPosition);
        for (auto r = consumed.load(), w = written.load(); r < w && covered < to; ++r)
        {
            const auto& c = chunks[(size_t) (r % (juce::uint64) numChunks)];
            if (c.generation != generation || c.start + c.frames <= covered)
                continue;
            if (c.start > covered)
                return false;
            covered = c.start + c.frames;
        }
        return covered >= to;
    }

    /** Changes whenever the audio thread makes room in the ring or asks for another place. */
    std::pair<juce::uint64, juce::uint32> readAheadCue() const { return {consumed.load(), targetGeneration.load()}; }

    //==============================================================================
    const std::unique_ptr<juce::AudioFormatReader> reader;
    const juce::File file;
    const juce::String fileName;
    const double fileRate;
    const juce::int64 fileLength;

    double hostRate = 0.0;
    juce::int64 length = 0; // in host frames

    // Audio thread.
    juce::int64 playPosition = 0;
    bool wasPlaying = false;
    bool hostRolling = false; // as the host last reported
    std::atomic<juce::uint32> appliedSeekSerial{0};

    // Read by the message thread.
    std::atomic<juce::int64> publishedPosition{0};
    std::atomic<bool> hostPlaying{false};

private:
    struct Chunk
    {
        juce::uint32 generation = 0;
        juce::int64 start = 0;
        int frames = 0;
    };

    void requestDecodeFrom (juce::int64 frame)
    {
        ++generation;
        deliveredSinceMove = false;
        decodedUpTo = frame;
        targetPosition.store (frame);
        targetGeneration.store (generation);
    }

    const Chunk& lastChunk (juce::uint64 w) const { return chunks[(size_t) ((w - 1) % (juce::uint64) numChunks)]; }

    void resampleInto (int offset, int frames)
    {
        const double firstSource = (double) nextFrame * ratio;
        const double lastSource = (double) (nextFrame + frames - 1) * ratio;
        const auto lo = (juce::int64) std::floor (firstSource - halfWidth);
        const auto hi = (juce::int64) std::floor (lastSource + halfWidth) + 2;

        fillSourceWindow (lo, hi);

        const auto& table = sincTable();
        const double step = cutoff * sincTableResolution;

        for (int i = 0; i < frames; ++i)
        {
            const double s = (double) (nextFrame + i) * ratio;
            const auto first = juce::jmax (windowStart, (juce::int64) std::ceil (s - halfWidth));
            const auto last = juce::jmin (windowStart + windowCount - 1, (juce::int64) std::floor (s + halfWidth));

            double sumL = 0.0, sumR = 0.0, weights = 0.0;
            const float* left = sourceWindow.getReadPointer (0);
            const float* right = sourceWindow.getReadPointer (1);

            for (auto k = first; k <= last; ++k)
            {
                const double x = std::abs (s - (double) k) * step;
                const auto index = (size_t) x;
                if (index + 1 >= table.size())
                    continue;
                const double frac = x - (double) index;
                const double wgt = table[index] + (table[index + 1] - table[index]) * frac;
                const auto at = (size_t) (k - windowStart);
                sumL += wgt * left[at];
                sumR += wgt * right[at];
                weights += wgt;
            }

            // Normalised by the weights' sum, so a constant stays exactly constant.
            const double g = weights != 0.0 ? 1.0 / weights : 0.0;
            ringAudio.setSample (0, offset + i, (float) (sumL * g));
            ringAudio.setSample (1, offset + i, (float) (sumR * g));
        }
    }

    /** Keeps the file's frames [lo, hi) in the source window, reading only those not there yet. */
    void fillSourceWindow (juce::int64 lo, juce::int64 hi)
    {
        if (windowCount == 0 || lo < windowStart || lo > windowStart + windowCount)
        {
            windowStart = lo;
            windowCount = 0;
        }
        else if (lo > windowStart)
        {
            const int drop = (int) (lo - windowStart);
            for (int ch = 0; ch < 2; ++ch)
            {
                auto* d = sourceWindow.getWritePointer (ch);
                std::memmove (d, d + drop, sizeof (float) * (size_t) (windowCount - drop));
            }
            windowStart = lo;
            windowCount -= drop;
        }

        const int want = (int) juce::jmin ((juce::int64) sourceWindow.getNumSamples(), hi - windowStart) - windowCount;
        if (want > 0)
        {
            reader->read (&sourceWindow, windowCount, want, windowStart + windowCount, true, true);
            windowCount += want;
        }
    }

    double ratio = 1.0; // file frames per host frame
    bool resampling = false;
    double cutoff = sincCutoff, halfWidth = sincZeroCrossings;

    // The ring: the read-ahead writes chunk `written`, the audio thread reads from `consumed`.
    int numChunks = 0;
    std::vector<Chunk> chunks;
    juce::AudioBuffer<float> ringAudio;
    std::atomic<juce::uint64> written{0}, consumed{0};

    // Where the audio thread wants decoding to start: the position is written before
    // the generation, and the read-ahead checks the generation did not change meanwhile.
    juce::uint32 generation = 0; // audio thread's copy
    bool deliveredSinceMove = false;
    juce::int64 decodedUpTo = 0; // where decoding for this generation has got to, as far as the audio thread has seen
    std::atomic<juce::uint32> targetGeneration{0};
    std::atomic<juce::int64> targetPosition{0};

    // Read-ahead thread.
    juce::uint32 producerGeneration = 0;
    juce::int64 nextFrame = 0;
    juce::AudioBuffer<float> sourceWindow;
    juce::int64 windowStart = 0;
    int windowCount = 0;
};

//==============================================================================
class FilePlayer::ReadAheadThread : public juce::Thread
{
public:
    explicit ReadAheadThread (FilePlayer& p) : juce::Thread ("File read-ahead"), owner (p) {}

    void run() override
    {
        while (!threadShouldExit())
        {
            // Taken before looking for work, so a wake-up that comes meanwhile is not lost.
            const auto seen = owner.wakeWord.load (std::memory_order_acquire);
            bool busy = false;
            owner.collectRetired();
            {
                // The playing file first; then the beginning of the one queued after it.
                const std::lock_guard<std::mutex> lock (owner.producerMutex);
                if (auto* s = owner.active.load())
                    busy = s->produce();
                if (auto* q = owner.queued.load(); q != nullptr && !busy)
                    busy = q->produce();
            }
            // Nothing to decode: sleep until the audio thread makes room or moves, a file
            // is loaded, or the player goes; no polling.
            if (!busy && !threadShouldExit())
                owner.wakeWord.wait (seen, std::memory_order_acquire);
        }
    }

private:
    FilePlayer& owner;
};

//==============================================================================
FilePlayer::FilePlayer (juce::AudioFormatManager& f) : formats (f) {}

FilePlayer::~FilePlayer()
{
    if (readAhead != nullptr)
    {
        readAhead->signalThreadShouldExit();
        wakeReadAhead();
        readAhead->stopThread (4000);
    }
    cancelPendingUpdate();
    delete active.exchange (nullptr);
    delete queued.exchange (nullptr);
    delete retired.exchange (nullptr);
}

void FilePlayer::collectRetired()
{
    if (retired.load() == nullptr)
        return;
    {
        const std::lock_guard<std::mutex> lock (producerMutex);
        delete retired.exchange (nullptr);
    }
    triggerAsyncUpdate();
}

void FilePlayer::handleAsyncUpdate()
{
    if (onAdvanced)
        onAdvanced();
}

void FilePlayer::startReadAhead()
{
    if (readAhead == nullptr)
        readAhead = std::make_unique<ReadAheadThread> (*this);
    if (!readAhead->isThreadRunning())
        readAhead->startThread (juce::Thread::Priority::high);
}

void FilePlayer::wakeReadAhead()
{
    // Lock-free, and a system call only when the read-ahead is asleep: safe on the audio thread.
    wakeWord.fetch_add (1, std::memory_order_release);
    wakeWord.notify_one();
}

void FilePlayer::install (std::unique_ptr<Session> next)
{
    if (next != nullptr)
        next->appliedSeekSerial.store (seekRequestSerial.load());

    Session* old = nullptr;
    std::unique_ptr<Session> oldQueued;
    {
        // What was queued followed the old file, not this one.
        const std::lock_guard<std::mutex> lock (producerMutex);
        old = active.exchange (next.release());
        oldQueued.reset (queued.exchange (nullptr));
    }

    // A render that picked up the old session (or looked at the queued one) finishes within
    // one block.
    while (audioUsers.load() != 0)
        std::this_thread::yield();

    delete old;
    oldQueued.reset();
    wakeReadAhead();
}

juce::Result FilePlayer::load (const juce::File& file)
{
    wantPlaying.store (false);
    install (nullptr);

    auto result = juce::Result::ok();
    auto session = open (file, result);
    if (session == nullptr)
        return result;

    install (std::move (session));
    startReadAhead();
    return result;
}

std::unique_ptr<FilePlayer::Session> FilePlayer::open (const juce::File& file, juce::Result& result)
{
    auto opened = AudioFileValidation::open (formats, file);
    if (opened.reader == nullptr)
    {
        result = juce::Result::fail (opened.error);
        return nullptr;
    }
    auto reader = std::make_unique<FiniteSampleReader> (std::move (opened.reader));
    result = juce::Result::ok();
    return std::make_unique<Session> (std::move (reader), file, hostRate, maxBlockSize);
}

juce::Result FilePlayer::queueNext (const juce::File& file)
{
    auto result = juce::Result::ok();
    auto session = open (file, result);
    if (session == nullptr)
    {
        unqueueNext();
        return result;
    }
    {
        const std::lock_guard<std::mutex> lock (producerMutex);
        session.reset (queued.exchange (session.release())); // the one replaced, freed below
    }
    // A render may be looking at the one replaced.
    while (audioUsers.load() != 0)
        std::this_thread::yield();
    session.reset();
    startReadAhead();
    wakeReadAhead();
    return result;
}

void FilePlayer::unqueueNext()
{
    std::unique_ptr<Session> old;
    {
        const std::lock_guard<std::mutex> lock (producerMutex);
        old.reset (queued.exchange (nullptr));
    }
    // A render may be looking at it.
    while (audioUsers.load() != 0)
        std::this_thread::yield();
}

juce::File FilePlayer::getQueuedFile() const
{
    // Only the message thread replaces or frees a queued session; the audio thread may
    // take it (it then becomes the active one, freed only by the message thread too).
    const std::lock_guard<std::mutex> lock (const_cast<std::mutex&> (producerMutex));
    const auto* q = queued.load();
    return q != nullptr ? q->file : juce::File();
}

juce::File FilePlayer::getFile() const
{
    const auto* s = active.load();
    return s != nullptr ? s->file : juce::File();
}

void FilePlayer::clear()
{
    wantPlaying.store (false);
    install (nullptr);
}

bool FilePlayer::isLoaded() const
{
    return active.load() != nullptr;
}

juce::String FilePlayer::getFileName() const
{
    const auto* s = active.load();
    return s != nullptr ? s->fileName : juce::String();
}

double FilePlayer::getLengthSeconds() const
{
    const auto* s = active.load();
    return s != nullptr ? (double) s->length / s->hostRate : 0.0;
}

double FilePlayer::getPositionSeconds() const
{
    const auto* s = active.load();
    if (s == nullptr)
        return 0.0;

    // A seek the audio thread has not carried out yet already shows.
    const auto frame = !dawSync.load() && seekRequestSerial.load() != s->appliedSeekSerial.load()
                           ? seekRequestFrame.load()
                           : s->publishedPosition.load();
    return (double) juce::jlimit ((juce::int64) 0, s->length, frame) / s->hostRate;
}

bool FilePlayer::isPlaying() const
{
    const auto* s = active.load();
    if (s == nullptr)
        return false;
    return dawSync.load() ? s->hostPlaying.load() : wantPlaying.load();
}

void FilePlayer::play()
{
    const auto* s = active.load();
    if (s == nullptr || dawSync.load())
        return;

    if (getPositionSeconds() * s->hostRate >= (double) s->length)
        requestSeekFrames (0);
    wantPlaying.store (true);
}

void FilePlayer::pause()
{
    if (!dawSync.load())
        wantPlaying.store (false);
}

void FilePlayer::togglePlayPause()
{
    if (isPlaying())
        pause();
    else
        play();
}

void FilePlayer::stop()
{
    if (active.load() == nullptr || dawSync.load())
        return;
    wantPlaying.store (false);
    requestSeekFrames (0);
}

void FilePlayer::seek (double seconds)
{
    const auto* s = active.load();
    if (s == nullptr || dawSync.load() || !std::isfinite (seconds))
        return;
    const double clamped = juce::jlimit (0.0, (double) s->length, seconds * s->hostRate);
    requestSeekFrames ((juce::int64) std::llround (clamped));
}

void FilePlayer::requestSeekFrames (juce::int64 frame)
{
    seekRequestFrame.store (frame);
    seekRequestSerial.fetch_add (1);
}

void FilePlayer::setDawSync (bool shouldFollowHost)
{
    wantPlaying.store (false);
    dawSync.store (shouldFollowHost);
}

bool FilePlayer::isDawSynced() const
{
    return dawSync.load();
}

void FilePlayer::prepare (double hostSampleRate, int maximumBlockSize)
{
    if (!(hostSampleRate > 0.0) || !std::isfinite (hostSampleRate))
        return;

    hostRate = hostSampleRate;
    maxBlockSize = maximumBlockSize;
    startReadAhead();

    const std::lock_guard<std::mutex> lock (producerMutex);
    while (audioUsers.load() != 0)
        std::this_thread::yield();
    if (auto* s = active.load())
        s->setHostRate (hostRate, maxBlockSize);
    if (auto* q = queued.load())
        q->setHostRate (hostRate, maxBlockSize);
    wakeReadAhead();
}

//==============================================================================
bool FilePlayer::render (juce::AudioBuffer<float>& buffer, juce::AudioPlayHead* playHead, bool offline)
{
    audioUsers.fetch_add (1);
    auto* s = active.load();
    if (s == nullptr)
    {
        audioUsers.fetch_sub (1);
        return false;
    }
    const auto cueBefore = s->readAheadCue();

    const int n = buffer.getNumSamples();
    const bool synced = dawSync.load();
    bool playing = false;

    if (synced)
    {
        // Some hosts (LV2's time:Position) report the transport only when it changes:
        // in between, the file runs on from where the last report put it.
        if (playHead != nullptr)
        {
            if (const auto position = playHead->getPosition())
            {
                // Every report lands where the host is, to the sample, rolling or not, so
                // a start after a locate while stopped is already decoded.
                if (const auto frame = hostFrameOf (*position, s->hostRate))
                    s->moveTo (*frame);
                s->hostRolling = position->getIsPlaying();
            }
        }
        playing = s->hostRolling;
        s->hostPlaying.store (playing);
    }
    else
    {
        if (const auto serial = seekRequestSerial.load(); serial != s->appliedSeekSerial.load())
        {
            s->moveTo (seekRequestFrame.load());
            s->appliedSeekSerial.store (serial);
        }
        playing = wantPlaying.load();
    }

    s->discardStale();

    // The window's pause plays one more block fading out; DAW sync stops at once.
    const bool fadingOut = !synced && !playing && s->wasPlaying;
    const bool fadingIn = !synced && playing && !s->wasPlaying;

    if (playing || fadingOut)
    {
        // The file ends within this block and another is queued: it goes on from its
        // first frame right after the last one (the previous one is freed by the
        // read-ahead, which runs again only once it has been).
        // It stays queued (so the read-ahead decodes it) until its beginning is there or the
        // wait gives up; the message thread frees a queued session only once no render runs.
        Session* following = nullptr;
        int first = n, advanceBy = n;
        if (!synced && playing && s->playPosition >= 0 && s->playPosition + n > s->length && retired.load() == nullptr)
            if ((following = queued.load()) != nullptr)
                first = (int) (s->length - s->playPosition);

        // A render that is not real time (an export, a freewheeling bounce) waits for the
        // file instead of playing silence where it is not decoded yet.
        const auto decoded = [&]
        { return s->isDecodedAhead (first) && (following == nullptr || following->isDecodedAhead (n - first)); };
        if (offline && !decoded())
        {
            // Once woken, the read-ahead decodes until the ring is full or the file ends.
            wakeReadAhead();
            const auto started = juce::Time::getMillisecondCounterHiRes();
            while (!decoded() && juce::Time::getMillisecondCounterHiRes() - started < offlineWaitLimitMs)
                std::this_thread::sleep_for (std::chrono::microseconds (50));
        }

        if (auto* expected = following; following != nullptr && !queued.compare_exchange_strong (expected, nullptr))
        {
            following = nullptr; // replaced meanwhile: this file ends here
            first = n;
        }

        if (!s->consume (buffer, 0, first))
            underruns.fetch_add (1);
        if (following != nullptr)
        {
            s->advance (first);
            s->publishedPosition.store (s->playPosition);
            following->appliedSeekSerial.store (seekRequestSerial.load());
            if (!following->consume (buffer, first, n - first))
                underruns.fetch_add (1);
            if (auto* expected = s; active.compare_exchange_strong (expected, following))
            {
                following->wasPlaying = true;
                retired.store (s);
                s = following;
                advanceBy = n - first; // in the file now playing
            }
            else
            {
                retired.store (following); // a load replaced the file meanwhile
            }
            wakeReadAhead();
        }

        for (int ch = 2; ch < buffer.getNumChannels(); ++ch)
            buffer.clear (ch, 0, n);

        const int fade = juce::jmin (n, fadeFrames);
        if (fadingIn)
            for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
                buffer.applyGainRamp (ch, 0, fade, 0.0f, 1.0f);
        if (fadingOut)
        {
            for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
                buffer.applyGainRamp (ch, 0, fade, 1.0f, 0.0f);
            if (n > fade)
                buffer.clear (fade, n - fade);
        }

        s->advance (advanceBy);

        // At the end: stop, unless a queued file takes over with the next block.
        if (!synced && s->playPosition >= s->length && queued.load() == nullptr)
        {
            bool expected = true;
            wantPlaying.compare_exchange_strong (expected, false);
            playing = false;
        }
    }
    else
    {
        buffer.clear();
    }

    s->wasPlaying = playing;
    s->publishedPosition.store (s->playPosition);
    const bool readAheadHasWork = s->readAheadCue() != cueBefore;
    audioUsers.fetch_sub (1);

    if (readAheadHasWork)
        wakeReadAhead();
    return true;
}
