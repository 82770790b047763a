// The spectrum's analysis, read by the spectrum view, the sonogram, the readouts and the
// peak hold: framing, Blackman-Harris windows, transforms of one size or several
// (multi-resolution), averaging and fractional-octave smoothing in power, and tilt.
#pragma once

#include <juce_dsp/juce_dsp.h>

#include <memory>
#include <vector>

class SpectrumEngine
{
public:
    enum class Averaging
    {
        off,
        exponential, // with averageSeconds as its time constant
        infinite     // everything since the last reset, each moment weighing the same
    };

    struct Settings
    {
        /** 2048 to 32768 points (a power of two), or multiResolution. */
        int transformSize = 2048;
        Averaging averaging = Averaging::off;
        float averageSeconds = 1.0f;
        /** Width of the smoothing window in octaves; 0 for none. */
        float smoothingOctaves = 0.0f;
        /** Decibels per octave added around 1 kHz. */
        float tiltDbPerOctave = 0.0f;
        /** The curves show mid (L + R) / sqrt 2 and side (L - R) / sqrt 2 instead of left
            and right; the views feed the engine accordingly. */
        bool midSide = false;

        bool operator== (const Settings&) const = default;
    };

    static constexpr int multiResolution = 0;
    static constexpr int smallestTransform = 2048, largestTransform = 32768;
    static constexpr int hopSize = 512;
    static constexpr float minAverageSeconds = 0.05f, maxAverageSeconds = 60.0f;
    static constexpr float maxSmoothingOctaves = 2.0f, maxTiltDbPerOctave = 6.0f;
    /** No level shown is lower. */
    static constexpr float floorDb = -180.0f;

    /** Settings as a saved state or a control gives them, brought into range. */
    static Settings sanitised (Settings);

    SpectrumEngine();

    /** Sizes everything for a rate and settings and starts from silence. Allocates:
        call it when one of them changes, never per tick. */
    void prepare (double sampleRate, const Settings& settings);
    double getSampleRate() const { return rate; }
    const Settings& getSettings() const { return settings; }

    /** Appends the pairs. The 2048-point transform analyses a frame every 512 of them;
        longer ones analyse their latest frame once per call when 512 or more arrived.
        Returns true when at least one frame was analysed. Allocates nothing. */
    bool push (const float* left, const float* right, int numSamples);

    /** True when the last push changed any level shown. */
    bool levelsChanged() const { return changed; }

    /** Empties the input and the averages: silence until new frames arrive. */
    void clear();
    /** Starts the averages afresh from the next frame. */
    void resetAverage();

    /** The points of the curves, in rising frequency. */
    int size() const { return (int) frequencyHz.size(); }
    const float* frequencies() const { return frequencyHz.data(); }
    /** The levels shown in dB (channel 0 left, 1 right): averaged, smoothed and tilted. */
    const float* levels (int channel) const { return shownDb[channel & 1].data(); }
    /** Each point's highest level over every frame the last push analysed, neither
        averaged, smoothed nor tilted, so a sonogram row per push loses nothing. */
    const float* pushMaximum (int channel) const { return maximumDb[channel & 1].data(); }
    /** Hertz between the bins of the transform behind each point. */
    const float* resolutions() const { return pointResolution.data(); }
    /** The transform behind the highest frequencies: how quickly the top reacts. */
    int shortestTransform() const;

private:
    struct Band
    {
        int size = 0;       // points of the transform
        int decimation = 1; // input samples a transform's sample stands for
        std::unique_ptr<juce::dsp::FFT> fft;
        std::vector<float> window;
        float scale = 0.0f; // magnitude to full-scale amplitude, one-sided
        int sincePrevious = 0;
        bool everyHop = false; // analyses each hop rather than once per push
        bool analysedThisPush = false;
        std::vector<float> work;
        std::vector<float> power[2], average[2], pushMaximum[2];
        double averageWeight = 0.0; // audio in the infinite average, in pairs

        // A decimated band's low-pass filter and its own ring of filtered samples; each
        // history holds its samples twice, so the filter reads them in one run.
        std::vector<float> taps;
        std::vector<float> history[2], ring[2];
        int historyPosition = 0, phase = 0, ringMask = 0, writePosition = 0;

        /** Hertz between bins at this input rate. */
        double binHz (double rate) const { return rate / ((double) size * decimation); }
        void prepareDecimation (double rate, double highestShown);
        void decimate (float left, float right);
        void analyse (const std::vector<float>* ring, int ringMask, int writePosition, Averaging averaging,
                      double exponentialPairs);
    };

    // Where a point's level comes from: a band's bin, blended in power with another
    // band read between its bins (across a crossover).
    struct PointSource
    {
        int band = 0, bin = 0;
        int otherBand = -1;
        float otherBin = 0.0f, otherWeight = 0.0f;
    };

    /** A band's level in dB at a place between its bins. */
    static double levelAt (const std::vector<float>& power, float bin);
    /** Every point's power from the bands' averages (or the last push's maximum); as
        power densities (per hertz) for smoothing. */
    void composite (bool fromMaximum, bool densities, int channel, std::vector<double>& out) const;
    void updateShown();

    Settings settings;
    double rate = 44100.0;
    std::vector<Band> bands;
    std::vector<float> ring[2];
    int ringMask = 0, writePosition = 0;

    std::vector<PointSource> sources;
    std::vector<float> frequencyHz, pointResolution, tiltDb;
    std::vector<float> shownDb[2], maximumDb[2];
    std::vector<double> pointPower, smoothedPower, widthSums;
    std::vector<int> smoothingFrom, smoothingTo;
    bool changed = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SpectrumEngine)
};
