#include "analysis/SpectrumEngine.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
constexpr double pi = juce::MathConstants<double>::pi;
// Amplitude floor before the logarithm: no level shown is below -180 dB.
constexpr double floorPower = 1.0e-18;
// Multi-resolution: a crossover where the coarser band's bins are this share of the
// frequency (about 1/19 octave), so resolution relative to frequency stays alike
// across the bands; each crossover blends over a third of an octave around it.
constexpr double crossoverBinsShare = 0.0366;
constexpr double crossoverHalfOctaves = 1.0 / 6.0;

double toDb (double power)
{
    // Written so a NaN reads as the floor, as the curve has always drawn it.
    return 10.0 * std::log10 (std::max (floorPower, power));
}

// The same in single precision, for every point of every tick: 10 log10 (x) as
// ln (x) times 10 / ln (10).
float toDbFast (double power)
{
    constexpr float decibelsPerNeper = 4.3429448190325182f;
    return decibelsPerNeper * std::log (std::max ((float) floorPower, (float) std::min (power, 1.0e38)));
}
} // namespace

//==============================================================================
SpectrumEngine::Settings SpectrumEngine::sanitised (Settings s)
{
    if (s.transformSize != multiResolution)
    {
        int size = smallestTransform;
        while (size < largestTransform && size < s.transformSize)
            size *= 2;
        s.transformSize = s.transformSize > 0 ? size : smallestTransform;
    }
    if (s.averaging != Averaging::off && s.averaging != Averaging::exponential && s.averaging != Averaging::infinite)
        s.averaging = Averaging::off;
    s.averageSeconds = std::isfinite (s.averageSeconds)
                           ? juce::jlimit (minAverageSeconds, maxAverageSeconds, s.averageSeconds)
                           : Settings{}.averageSeconds;
    s.smoothingOctaves =
        std::isfinite (s.smoothingOctaves) ? juce::jlimit (0.0f, maxSmoothingOctaves, s.smoothingOctaves) : 0.0f;
    s.tiltDbPerOctave =
        std::isfinite (s.tiltDbPerOctave) ? juce::jlimit (0.0f, maxTiltDbPerOctave, s.tiltDbPerOctave) : 0.0f;
    return s;
}

SpectrumEngine::SpectrumEngine()
{
    prepare (rate, settings);
}

int SpectrumEngine::shortestTransform() const
{
    return bands.empty() ? 0 : bands.back().size;
}

void SpectrumEngine::prepare (double sampleRate, const Settings& newSettings)
{
    rate = sampleRate > 0.0 && std::isfinite (sampleRate) ? sampleRate : 44100.0;
    settings = sanitised (newSettings);

    // Bands from the longest frames (lowest frequencies) to the shortest, as frame
    // lengths in input samples. Multi-resolution's long frames are 2048-point
    // transforms of the input decimated by 16 and 4: the same bins as 32768 and 8192
    // points, at a fraction of the cost.
    std::vector<int> sizes;
    if (settings.transformSize == multiResolution)
    {
        // Above 60 kHz the long bands double, so their bins stay as fine in hertz.
        const int k = rate > 60000.0 ? 2 : 1;
        sizes = {32768 * k, 8192 * k, smallestTransform};
    }
    else
    {
        sizes = {settings.transformSize};
    }
    const bool decimating = settings.transformSize == multiResolution;

    bands.clear();
    bands.resize (sizes.size());
    for (size_t i = 0; i < sizes.size(); ++i)
    {
        auto& band = bands[i];
        band.decimation = decimating ? sizes[i] / smallestTransform : 1;
        const int n = sizes[i] / band.decimation;
        band.size = n;
        band.fft = std::make_unique<juce::dsp::FFT> (juce::roundToInt (std::log2 ((double) n)));
        band.window.resize ((size_t) n);
        for (int j = 0; j < n; ++j)
        {
            // Four-term Blackman-Harris over n points, both ends equal.
            const double r = (double) j / (double) (n - 1);
            band.window[(size_t) j] = (float) (0.35875 - 0.48829 * std::cos (2.0 * pi * r) +
                                               0.14128 * std::cos (4.0 * pi * r) - 0.01168 * std::cos (6.0 * pi * r));
        }
        band.scale = (float) (2.0 / ((double) n * 0.35875));
        band.everyHop = n <= smallestTransform && band.decimation == 1;
        band.sincePrevious = 0;
        band.work.assign ((size_t) (2 * n), 0.0f);
        for (int ch = 0; ch < 2; ++ch)
        {
            band.power[ch].assign ((size_t) (n / 2 + 1), 0.0f);
            band.average[ch].assign ((size_t) (n / 2 + 1), 0.0f);
            band.pushMaximum[ch].assign ((size_t) (n / 2 + 1), 0.0f);
        }
        band.averageWeight = 0.0;
    }

    // The shared ring feeds the bands that are not decimated.
    int ringSize = 1;
    for (const auto& band : bands)
        while (band.decimation == 1 && ringSize < band.size)
            ringSize *= 2;
    for (auto& r : ring)
        r.assign ((size_t) ringSize, 0.0f);
    ringMask = ringSize - 1;
    writePosition = 0;

    // The points: every bin of a single transform; with several, each band's bins up to
    // the top of its crossover, blended with the next band across the crossover.
    sources.clear();
    frequencyHz.clear();
    pointResolution.clear();
    const double edge = std::pow (2.0, crossoverHalfOctaves);
    for (size_t i = 0; i < bands.size(); ++i)
    {
        const double binHz = bands[i].binHz (rate);
        const double lowest = i == 0 ? 0.0 : binHz / crossoverBinsShare * edge;
        const bool last = i + 1 == bands.size();
        const double crossover = last ? 0.0 : bands[i + 1].binHz (rate) / crossoverBinsShare;
        const double highest = last ? rate : crossover * edge;
        if (bands[i].decimation > 1)
            bands[i].prepareDecimation (rate, highest);

        for (int b = 0; b <= bands[i].size / 2; ++b)
        {
            const double f = b * binHz;
            if (f < lowest || (!last && f >= highest))
                continue;

            PointSource s;
            s.band = (int) i;
            s.bin = b;
            if (!last && f > crossover / edge)
            {
                // A raised cosine on the logarithmic axis: 0 at the bottom of the
                // crossover, 1 at its top.
                const double t = (std::log2 (f / crossover) + crossoverHalfOctaves) / (2.0 * crossoverHalfOctaves);
                s.otherBand = (int) i + 1;
                s.otherBin = (float) (f / bands[i + 1].binHz (rate));
                s.otherWeight = (float) (0.5 - 0.5 * std::cos (pi * juce::jlimit (0.0, 1.0, t)));
            }
            sources.push_back (s);
            frequencyHz.push_back ((float) f);
            pointResolution.push_back ((float) binHz);
        }
    }

    const auto points = sources.size();
    tiltDb.resize (points);
    for (size_t p = 0; p < points; ++p)
    {
        const double f = std::max ((double) frequencyHz[p], 0.5 * pointResolution[p]);
        tiltDb[p] = (float) (settings.tiltDbPerOctave * std::log2 (f / 1000.0));
    }

    // Each point's smoothing window: the points within half the width either side of it
    // on the logarithmic axis (a point at 0 Hz only itself).
    smoothingFrom.assign (points, 0);
    smoothingTo.assign (points, 0);
    if (settings.smoothingOctaves > 0.0f)
    {
        const double half = std::pow (2.0, 0.5 * settings.smoothingOctaves);
        size_t from = 0, to = 0;
        for (size_t p = 0; p < points; ++p)
        {
            const double lo = frequencyHz[p] / half, hi = frequencyHz[p] * half;
            while (from < p && frequencyHz[from] < lo)
                ++from;
            to = std::max (to, p);
            while (to + 1 < points && frequencyHz[to + 1] <= hi)
                ++to;
            smoothingFrom[p] = (int) from;
            smoothingTo[p] = (int) to;
        }
    }

    widthSums.assign (points + 1, 0.0);
    for (size_t p = 0; p < points; ++p)
        widthSums[p + 1] = widthSums[p] + pointResolution[p];

    pointPower.assign (points + 1, 0.0);
    smoothedPower.assign (points + 1, 0.0);
    for (int ch = 0; ch < 2; ++ch)
    {
        shownDb[ch].assign (points, floorDb);
        maximumDb[ch].assign (points, floorDb);
    }
    clear();
}

//==============================================================================
void SpectrumEngine::clear()
{
    for (auto& r : ring)
        std::fill (r.begin(), r.end(), 0.0f);
    writePosition = 0;
    for (auto& band : bands)
    {
        band.sincePrevious = 0;
        band.historyPosition = band.phase = band.writePosition = 0;
        for (int ch = 0; ch < 2; ++ch)
        {
            std::fill (band.history[ch].begin(), band.history[ch].end(), 0.0f);
            std::fill (band.ring[ch].begin(), band.ring[ch].end(), 0.0f);
            std::fill (band.power[ch].begin(), band.power[ch].end(), 0.0f);
            std::fill (band.average[ch].begin(), band.average[ch].end(), 0.0f);
            std::fill (band.pushMaximum[ch].begin(), band.pushMaximum[ch].end(), 0.0f);
        }
        band.averageWeight = 0.0;
    }
    for (int ch = 0; ch < 2; ++ch)
    {
        std::fill (shownDb[ch].begin(), shownDb[ch].end(), floorDb);
        std::fill (maximumDb[ch].begin(), maximumDb[ch].end(), floorDb);
    }
    changed = true;
}

void SpectrumEngine::resetAverage()
{
    for (auto& band : bands)
        band.averageWeight = 0.0;
}

bool SpectrumEngine::push (const float* left, const float* right, int numSamples)
{
    changed = false;
    if (numSamples <= 0)
        return false;

    bool analysed = false;
    for (auto& band : bands)
        band.analysedThisPush = false;

    const double exponentialPairs = (double) settings.averageSeconds * rate;
    auto& shortest = bands.back();

    for (int i = 0; i < numSamples; ++i)
    {
        ring[0][(size_t) writePosition] = left[i];
        ring[1][(size_t) writePosition] = right[i];
        writePosition = (writePosition + 1) & ringMask;
        for (auto& band : bands)
            if (band.decimation > 1)
                band.decimate (left[i], right[i]);

        if (shortest.everyHop && ++shortest.sincePrevious >= hopSize)
        {
            shortest.analyse (ring, ringMask, writePosition, settings.averaging, exponentialPairs);
            analysed = true;
        }
    }

    // Long transforms: their latest frame, once per push.
    for (auto& band : bands)
    {
        if (band.everyHop)
            continue;
        band.sincePrevious += numSamples;
        if (band.sincePrevious >= hopSize)
        {
            if (band.decimation > 1)
                band.analyse (band.ring, band.ringMask, band.writePosition, settings.averaging, exponentialPairs);
            else
                band.analyse (ring, ringMask, writePosition, settings.averaging, exponentialPairs);
            analysed = true;
        }
    }

    if (analysed)
        updateShown();
    return analysed;
}

void SpectrumEngine::Band::analyse (const std::vector<float>* input, int mask, int position, Averaging averaging,
                                    double exponentialPairs)
{
    const double elapsed = juce::jmax (1, sincePrevious);
    sincePrevious = 0;
    const bool first = !analysedThisPush;
    analysedThisPush = true;

    const double weight = averaging == Averaging::infinite ? elapsed / (averageWeight + elapsed)
                          : averaging == Averaging::exponential
                              ? (averageWeight > 0.0 ? 1.0 - std::exp (-elapsed / exponentialPairs) : 1.0)
                              : 1.0;
    const int bins = size / 2 + 1;

    for (int ch = 0; ch < 2; ++ch)
    {
        // Oldest sample first.
        // Oldest sample first: the ring's part from the frame's start, then its beginning.
        const auto* r = input[ch].data();
        const int start = (position - size) & mask;
        const int firstPart = juce::jmin (size, mask + 1 - start);
        juce::FloatVectorOperations::multiply (work.data(), r + start, window.data(), firstPart);
        if (firstPart < size)
            juce::FloatVectorOperations::multiply (work.data() + firstPart, r, window.data() + firstPart,
                                                   size - firstPart);
        std::fill (work.begin() + size, work.end(), 0.0f);
        fft->performRealOnlyForwardTransform (work.data(), true);

        auto& p = power[ch];
        auto& avg = average[ch];
        auto& most = pushMaximum[ch];
        const float squaredScale = scale * scale;
        for (int b = 0; b < bins; ++b)
        {
            // Power straight from the complex bin; DC and Nyquist have no mirror image:
            // half the one-sided factor of 2.
            const float re = work[(size_t) (2 * b)], im = work[(size_t) (2 * b + 1)];
            const float now = (re * re + im * im) * ((b == 0 || b == bins - 1) ? 0.25f * squaredScale : squaredScale);
            p[(size_t) b] = now;

            // NaN never wins: a bin finite in any frame of the push keeps that level.
            if (first || now > most[(size_t) b] || !(most[(size_t) b] == most[(size_t) b]))
                most[(size_t) b] = now;

            // A frame that is not finite leaves an average as it was.
            if (averaging == Averaging::off)
                avg[(size_t) b] = now;
            else if (std::isfinite (now))
                avg[(size_t) b] = (float) (avg[(size_t) b] + weight * ((double) now - avg[(size_t) b]));
        }
    }

    averageWeight += elapsed;
}

void SpectrumEngine::Band::prepareDecimation (double rate, double highestShown)
{
    // Everything that would fold onto the frequencies this band shows is first taken
    // away: the stop band starts where the first image of the highest one lies.
    const double decimatedRate = rate / decimation;
    const double stopBand = decimatedRate - highestShown;
    const double cutoff = 0.5 * (highestShown + stopBand) / rate; // cycles per input sample
    const double transition = (stopBand - highestShown) / rate;

    // A Kaiser-windowed sinc for 110 dB of stop band (Kaiser's formulas), of odd length
    // so it is symmetric about a sample.
    constexpr double attenuation = 110.0;
    const double beta = 0.1102 * (attenuation - 8.7);
    int length = (int) std::ceil ((attenuation - 7.95) / (2.285 * 2.0 * pi * transition)) + 1;
    length |= 1;
    std::vector<float> kaiser ((size_t) length);
    juce::dsp::WindowingFunction<float>::fillWindowingTables (
        kaiser.data(), (size_t) length, juce::dsp::WindowingFunction<float>::kaiser, false, (float) beta);
    taps.resize ((size_t) length);
    const int middle = length / 2;
    double sum = 0.0;
    for (int k = 0; k < length; ++k)
    {
        const double t = k - middle;
        const double sinc = t == 0.0 ? 2.0 * cutoff : std::sin (2.0 * pi * cutoff * t) / (pi * t);
        taps[(size_t) k] = (float) (sinc * kaiser[(size_t) k]);
        sum += taps[(size_t) k];
    }
    // Exactly unity at 0 Hz, so the band reads the same levels as the others.
    for (auto& t : taps)
        t = (float) (t / sum);

    for (int ch = 0; ch < 2; ++ch)
    {
        history[ch].assign (2 * taps.size(), 0.0f);
        int ringSize = 1;
        while (ringSize < size)
            ringSize *= 2;
        ring[ch].assign ((size_t) ringSize, 0.0f);
        ringMask = ringSize - 1;
    }
    historyPosition = phase = writePosition = 0;
}

void SpectrumEngine::Band::decimate (float left, float right)
{
    const auto length = (int) taps.size();
    history[0][(size_t) historyPosition] = history[0][(size_t) (historyPosition + length)] = left;
    history[1][(size_t) historyPosition] = history[1][(size_t) (historyPosition + length)] = right;
    historyPosition = historyPosition + 1 == length ? 0 : historyPosition + 1;

    if (++phase < decimation)
        return;
    phase = 0;

    // The newest sample is at historyPosition - 1: the run from historyPosition holds
    // the oldest first. The taps are symmetric, so their order does not matter.
    for (int ch = 0; ch < 2; ++ch)
    {
        const float* x = history[ch].data() + historyPosition;
        float y = 0.0f;
        for (int k = 0; k < length; ++k)
            y += taps[(size_t) k] * x[k];
        ring[ch][(size_t) writePosition] = y;
    }
    writePosition = (writePosition + 1) & ringMask;
}

//==============================================================================
double SpectrumEngine::levelAt (const std::vector<float>& power, float bin)
{
    // Between bins: a parabola through three levels in dB, which follows a window's
    // main lobe closely, so a tone read between bins keeps its level.
    const int n = (int) power.size();
    const int k = juce::jlimit (1, n - 2, (int) std::lround (bin));
    const double a = toDb (power[(size_t) (k - 1)]), b = toDb (power[(size_t) k]), c = toDb (power[(size_t) (k + 1)]);
    const double d = juce::jlimit (-1.0, 1.0, (double) bin - k);
    return b + 0.5 * d * (c - a) + 0.5 * d * d * (a - 2.0 * b + c);
}

void SpectrumEngine::composite (bool fromMaximum, bool densities, int channel, std::vector<double>& out) const
{
    const auto pick = [&] (const Band& band) -> const std::vector<float>&
    {
        if (fromMaximum)
            return band.analysedThisPush ? band.pushMaximum[channel] : band.power[channel];
        return band.average[channel];
    };

    for (size_t p = 0; p < sources.size(); ++p)
    {
        const auto& s = sources[p];
        const auto& band = bands[(size_t) s.band];
        double value = pick (band)[(size_t) s.bin];
        if (densities)
            value /= band.binHz (rate);

        if (s.otherBand >= 0 && s.otherWeight > 0.0f)
        {
            // Across a crossover the two bands' levels blend in dB: a tone, a parabola in
            // dB in both, keeps its level and place throughout.
            const auto& other = bands[(size_t) s.otherBand];
            double otherDb = levelAt (pick (other), s.otherBin);
            if (densities)
                otherDb -= 10.0 * std::log10 (other.binHz (rate));
            const double db = toDb (value) + s.otherWeight * (otherDb - toDb (value));
            value = std::pow (10.0, db / 10.0);
        }
        out[p] = value;
    }
}

void SpectrumEngine::updateShown()
{
    const auto points = sources.size();
    const bool smoothing = settings.smoothingOctaves > 0.0f;

    for (int ch = 0; ch < 2; ++ch)
    {
        composite (false, smoothing, ch, pointPower);

        if (smoothing)
        {
            // Power density averaged over the window on the logarithmic axis, read in the
            // bins of the shortest transform: with one transform, the plain mean of the
            // bins' powers; with several, noise keeps its level across the crossovers.
            // Running sums make each window one difference; a point that is not finite
            // counts as silence or the loudest density, never NaN.
            smoothedPower[0] = 0.0;
            for (size_t p = 0; p < points; ++p)
            {
                const double v = pointPower[p];
                smoothedPower[p + 1] = smoothedPower[p] + (v == v ? std::min (v, 1.0e30) : 0.0) * pointResolution[p];
            }
            const double referenceWidth = rate / shortestTransform();
            for (size_t p = 0; p < points; ++p)
            {
                const auto from = (size_t) smoothingFrom[p], to = (size_t) smoothingTo[p];
                pointPower[p] = referenceWidth * (smoothedPower[to + 1] - smoothedPower[from]) /
                                (widthSums[to + 1] - widthSums[from]);
            }
        }

        auto& shown = shownDb[ch];
        for (size_t p = 0; p < points; ++p)
        {
            const float level = toDbFast (pointPower[p]) + tiltDb[p];
            changed = changed || std::memcmp (&level, &shown[p], sizeof (float)) != 0;
            shown[p] = level;
        }

        composite (true, false, ch, pointPower);
        auto& most = maximumDb[ch];
        for (size_t p = 0; p < points; ++p)
            most[p] = toDbFast (pointPower[p]);
    }
}
