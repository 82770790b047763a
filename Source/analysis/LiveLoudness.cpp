/*
 * Turns the tap's 100 ms records into meter figures. Each record goes into a 30-slot ring of
 * K-weighted energy, frame count and peak. The 400 ms and 3 s window means are recomputed from
 * that ring on every add and pushed into a 300-second history ring. While a record is counting and
 * its window is whole, the window's mean square is also appended to the block lists. figures()
 * reads momentary and short-term values straight from the latest means. It gates the whole block
 * lists again on every call for the integrated loudness and range. Records must arrive in order,
 * since the windows are just the newest ring slots.
 */
#include "analysis/LiveLoudness.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
constexpr int momentaryRecords = 4, shortTermRecords = 30;
constexpr double absoluteGate = -70.0, relativeGate = -10.0, rangeRelativeGate = -20.0;
constexpr double minusInfinity = -std::numeric_limits<double>::infinity();

// The inverse of loudnessOf, giving the mean square for a loudness, so gates stated in LUFS can be
// compared with energies.
double energyOf (double lufs)
{
    return std::pow (10.0, (lufs + 0.691) / 10.0);
}

double toDb (double linear)
{
    return linear > 0.0 ? 20.0 * std::log10 (linear) : minusInfinity;
}

/** The mean of the energies above the absolute gate and a gate relativeLu below their
    own mean's loudness, and those energies. */
double gatedMean (const std::vector<double>& energies, double relativeLu, std::vector<double>* kept = nullptr)
{
    const double absolute = energyOf (absoluteGate);
    double sum = 0.0;
    int n = 0;
    for (const double e : energies)
        if (e > absolute)
        {
            sum += e;
            ++n;
        }
    // Nothing above -70 LUFS gives 0, which loudnessOf turns into -inf.
    if (n == 0)
        return 0.0;

    // The relative gate is the mean of the energies above the absolute gate, scaled by relativeLu.
    // For example, -10 LU multiplies that mean by 0.1 and -20 LU by 0.01.
    const double relative = (sum / n) * std::pow (10.0, relativeLu / 10.0);
    double gatedSum = 0.0;
    int m = 0;
    for (const double e : energies)
        if (e > absolute && e > relative)
        {
            gatedSum += e;
            ++m;
            if (kept != nullptr)
                kept->push_back (e);
        }
    return m > 0 ? gatedSum / m : 0.0;
}
} // namespace

LiveLoudness::LiveLoudness() :
    recentEnergy ((size_t) shortTermRecords), recentFrames ((size_t) shortTermRecords),
    recentPeak ((size_t) shortTermRecords), momentaryHistory ((size_t) (historySeconds * 10)),
    shortTermHistory ((size_t) (historySeconds * 10))
{
}

double LiveLoudness::loudnessOf (double meanSquares)
{
    return meanSquares > 0.0 ? -0.691 + 10.0 * std::log10 (meanSquares) : minusInfinity;
}

void LiveLoudness::add (const LoudnessTap::Record& record)
{
    if (record.frames <= 0)
        return;
    if (record.startsAfresh)
    {
        // The host started again from the beginning: the windows too, so no block straddles
        // the restart.
        reset();
        // reset() leaves the window ring alone, so emptying it here is what keeps pre-restart
        // records out of the 400 ms and 3 s means.
        recentFilled = 0;
    }

    recentTop = (recentTop + 1) % shortTermRecords;
    recentEnergy[(size_t) recentTop] = record.weightedSquares[0] + record.weightedSquares[1];
    recentFrames[(size_t) recentTop] = record.frames;
    recentPeak[(size_t) recentTop] = std::max (record.truePeak[0], record.truePeak[1]);
    recentFilled = std::min (shortTermRecords, recentFilled + 1);

    // The windows: the newest 4 and 30 records (fewer while they fill).
    const auto windowMean = [this] (int records)
    {
        double energy = 0.0;
        long frames = 0;
        // Walks back from the newest slot. With recentTop 1, k = 3 gives slot (1 - 3 + 30) % 30 =
        // 28. Energies are per-record sums of squares, so dividing by the summed frames gives a
        // mean square weighted by length.
        for (int k = 0; k < std::min (records, recentFilled); ++k)
        {
            const auto slot = (size_t) ((recentTop - k + shortTermRecords) % shortTermRecords);
            energy += recentEnergy[slot];
            frames += recentFrames[slot];
        }
        return frames > 0 ? energy / (double) frames : 0.0;
    };
    momentaryNow = windowMean (momentaryRecords);
    shortTermNow = windowMean (shortTermRecords);

    // Correlation and balance over this record.
    const double product = record.sumLL * record.sumRR;
    // Normalised cross-correlation of the raw channels, from +1 (identical) to -1 (inverted).
    // Silence in either channel gives 0.
    correlationNow = product > 0.0 ? juce::jlimit (-1.0, 1.0, record.sumLR / std::sqrt (product)) : 0.0;
    // Positive when the left channel carries more energy. It is 0 when either side is silent
    // rather than ±inf.
    balanceNow = record.sumLL > 0.0 && record.sumRR > 0.0 ? 10.0 * std::log10 (record.sumLL / record.sumRR) : 0.0;

    historyTop = (historyTop + 1) % (int) momentaryHistory.size();
    momentaryHistory[(size_t) historyTop] = (float) loudnessOf (momentaryNow);
    shortTermHistory[(size_t) historyTop] = (float) loudnessOf (shortTermNow);
    historyFilled = std::min ((int) momentaryHistory.size(), historyFilled + 1);

    if (!record.counting)
        return;

    // Each record stands for 100 ms, so ten counting records add one second.
    counted += 0.1;
    truePeak[0] = std::max (truePeak[0], record.truePeak[0]);
    truePeak[1] = std::max (truePeak[1], record.truePeak[1]);
    // A window counts once it is whole: every 400 ms block for the integrated loudness,
    // every 3 s one for the range.
    if (recentFilled >= momentaryRecords)
    {
        blocks.push_back (momentaryNow);
        maxMomentary = std::max (maxMomentary, momentaryNow);
    }
    if (recentFilled >= shortTermRecords)
    {
        shortTermBlocks.push_back (shortTermNow);
        maxShortTerm = std::max (maxShortTerm, shortTermNow);
    }
}

void LiveLoudness::reset()
{
    blocks.clear();
    shortTermBlocks.clear();
    maxMomentary = maxShortTerm = 0.0;
    truePeak[0] = truePeak[1] = 0.0f;
    counted = 0.0;
}

LiveLoudness::Figures LiveLoudness::figures() const
{
    Figures f{};
    f.momentary = loudnessOf (momentaryNow);
    f.shortTerm = loudnessOf (shortTermNow);
    f.integrated = loudnessOf (gatedMean (blocks, relativeGate));
    f.maxMomentary = loudnessOf (maxMomentary);
    f.maxShortTerm = loudnessOf (maxShortTerm);
    f.truePeakLeft = toDb (truePeak[0]);
    f.truePeakRight = toDb (truePeak[1]);
    f.truePeakMax = std::max (f.truePeakLeft, f.truePeakRight);
    f.plr = f.truePeakMax - f.integrated;

    float recent = 0.0f;
    for (int k = 0; k < recentFilled; ++k)
        recent = std::max (recent, recentPeak[(size_t) k]);
    // PSR compares the highest peak still held in the 30-slot ring with the current short-term
    // loudness.
    f.psr = toDb (recent) - f.shortTerm;

    // Loudness range: the short-term loudness above its gates, from its 10th to its 95th
    // percentile.
    std::vector<double> kept;
    gatedMean (shortTermBlocks, rangeRelativeGate, &kept);
    if (kept.size() >= 2)
    {
        const auto at = [&] (double p)
        {
            // Nearest-rank index: with 21 kept values, the 10th percentile is index round(0.1 ×
            // 20) = 2 and the 95th is index 19. nth_element reorders kept but still finds the
            // right element on the second call.
            auto nth = kept.begin() + (std::ptrdiff_t) std::llround (p * (double) (kept.size() - 1));
            std::nth_element (kept.begin(), nth, kept.end());
            return loudnessOf (*nth);
        };
        const double low = at (0.10), high = at (0.95);
        f.range = high - low;
    }
    else
    {
        f.range = 0.0;
    }

    f.correlation = correlationNow;
    f.balanceDb = balanceNow;
    f.secondsCounted = counted;
    return f;
}

std::vector<float> LiveLoudness::history (bool shortTerm) const
{
    const auto& ring = shortTerm ? shortTermHistory : momentaryHistory;
    // The newest entry lands at the end, so the output runs oldest first. Before the ring fills,
    // only historyFilled entries are returned.
    std::vector<float> out ((size_t) historyFilled);
    for (int k = 0; k < historyFilled; ++k)
        out[(size_t) (historyFilled - 1 - k)] =
            ring[(size_t) ((historyTop - k + (int) ring.size()) % (int) ring.size())];
    return out;
}
