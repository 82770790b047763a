// The live meters' figures from the audio thread's 100 ms records: momentary,
// short-term and gated integrated loudness, loudness range, true peaks, PLR and PSR,
// correlation and balance, and the recent history, as EBU R128 and Tech 3342 define them.
#pragma once

#include "analysis/LoudnessTap.h"

#include <vector>

class LiveLoudness
{
public:
    /** Everything shown at a moment; loudness in LUFS, ranges in LU, peaks in dBTP;
        -inf where there is nothing (silence, or nothing counted yet). */
    struct Figures
    {
        double momentary, shortTerm, integrated, range;
        double maxMomentary, maxShortTerm;
        double truePeakLeft, truePeakRight, truePeakMax;
        double plr, psr;
        double correlation, balanceDb;
        double secondsCounted;
    };

    LiveLoudness();

    /** Takes one record (in order, without gaps). */
    void add (const LoudnessTap::Record& record);

    /** Starts the integrated figures, maxima and range afresh; the windows go on. */
    void reset();

    Figures figures() const;

    /** The short-term (or momentary) loudness of each 100 ms, oldest first, over the last
        historySeconds. */
    static constexpr int historySeconds = 300;
    std::vector<float> history (bool shortTerm) const;

private:
    static double loudnessOf (double meanSquares);

    // The last 30 records' K-weighted mean squares (summed over channels) and frames,
    // a ring, for the 400 ms and 3 s windows.
    std::vector<double> recentEnergy;
    std::vector<int> recentFrames;
    std::vector<float> recentPeak;
    int recentTop = 0, recentFilled = 0;
    double momentaryNow = 0.0, shortTermNow = 0.0; // mean squares
    double correlationNow = 0.0, balanceNow = 0.0;

    // What has been counted since the reset: every 400 ms block's and every 3 s
    // window's mean squares, each 100 ms.
    std::vector<double> blocks, shortTermBlocks;
    double maxMomentary = 0.0, maxShortTerm = 0.0;
    float truePeak[2]{};
    double counted = 0.0;

    std::vector<float> momentaryHistory, shortTermHistory;
    int historyTop = 0, historyFilled = 0;
};
