// The live meters' work on the audio thread: K-weighting, 4x oversampled true peak and
// the sums over each 100 ms of output, handed to the message thread losslessly as
// small records. Fixed work per sample; nothing allocated, locked or posted.
#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <vector>

class LoudnessTap
{
public:
    /** 100 ms of output (the last of a run may be shorter). */
    struct Record
    {
        std::array<double, 2> weightedSquares{};      // K-weighted, summed over the frames
        std::array<float, 2> truePeak{};              // linear, 4x oversampled
        double sumLR = 0.0, sumLL = 0.0, sumRR = 0.0; // unweighted, for correlation and balance
        int frames = 0;
        bool counting = true;      // the integrated figures take it (the host's transport plays)
        bool startsAfresh = false; // the integrated figures start again from this record
    };

    /** Records the ring holds: two minutes of 100 ms. */
    static constexpr int capacity = 1200;

    /** Sizes the filters for a rate and empties the ring. Allocates: only while the audio
        thread does not run the tap (the host's prepare). */
    void prepare (double sampleRate);

    /** The audio thread: weighs and sums the frames, handing over each 100 ms; returns
        how many records it handed over. */
    int process (const float* left, const float* right, int numFrames, bool counting) noexcept;

    /** The audio thread, between blocks: the next record starts the integrated figures
        afresh (what came before it in this record was not counted). */
    void startAfresh() noexcept;

    /** The reading side (one thread): takes up to maxRecords; returns how many. */
    int read (Record* destination, int maxRecords) noexcept;

    /** Records handed over and not read yet. */
    int getNumReady() const noexcept { return fifo.getNumReady(); }

    /** Records the ring had no room for since prepare (the reader fell two minutes behind). */
    int getDroppedRecords() const noexcept { return dropped.load(); }

    double getSampleRate() const noexcept { return rate; }

    /** The K-weighting's two stages for a rate, as BS.1770 defines them: a high shelf
        of about +4 dB above 1.5 kHz and a high-pass at 38 Hz; {b0, b1, b2, a1, a2}. */
    static std::array<double, 5> shelfCoefficients (double sampleRate);
    static std::array<double, 5> highPassCoefficients (double sampleRate);

private:
    struct Biquad
    {
        std::array<double, 5> c{};
        double z1 = 0.0, z2 = 0.0;
        double process (double x) noexcept
        {
            const double y = c[0] * x + z1;
            z1 = c[1] * x - c[3] * y + z2;
            z2 = c[2] * x - c[4] * y;
            return y;
        }
    };

    void finishRecord (bool counting) noexcept;

    double rate = 48000.0;
    int framesPerRecord = 4800;
    std::array<Biquad, 2> shelf, highPass;

    // True peak: the last taps-per-phase samples of each channel, twice over so each
    // phase's sum reads one run.
    static constexpr int phases = 4, tapsPerPhase = 12;
    std::array<std::array<float, tapsPerPhase>, phases> polyphase{};
    std::array<std::array<float, 2 * tapsPerPhase>, 2> history{};
    int historyPosition = 0;

    Record current;
    std::vector<Record> ring;
    juce::AbstractFifo fifo{capacity};
    std::atomic<int> dropped{0};
};
