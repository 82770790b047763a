// Frequency-domain view: frames the incoming pairs every 512 samples into
// Blackman-Harris windowed 2048-point FFTs and draws both channels' dB curves.
#pragma once

#include "views/Readout.h"
#include "views/ViewCanvas.h"

#include <juce_dsp/juce_dsp.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <optional>
#include <vector>

class SpectrumComponent : public juce::Component
{
public:
    static constexpr int fftOrder = 11;
    static constexpr int fftSize = 1 << fftOrder;
    static constexpr int numBins = fftSize / 2 + 1;
    static constexpr int hopSize = 512;
    static constexpr float magnitudeScale = 0.0027221255f; // 2 / (2048 * 0.35875)
    static constexpr float magnitudeFloor = 1e-9f;

    SpectrumComponent();
    ~SpectrumComponent() override = default;

    void paint (juce::Graphics&) override;
    void resized() override {}

    /** Appends the pairs and analyses a frame every 512 of them; returns true when at
        least one frame was analysed, and repaints when a frame changed the curves. */
    bool pushSamples (const float* left, const float* right, int numSamples);

    /** Each bin's highest level over every frame the last pushSamples analysed, so a
        sonogram row per call loses nothing of the frames in between. */
    const std::array<float, numBins>& getLastPushMaximumL() const { return frameMaxDbL; }
    const std::array<float, numBins>& getLastPushMaximumR() const { return frameMaxDbR; }

    /** Empties the input rings and shows silence; display settings are kept. */
    void clear();

    /** Peak hold: a fainter trace per channel at each bin's highest level, falling back
        at the given rate; a click on the view starts it afresh. */
    void setPeakHold (bool shouldHold);
    void setPeakDecay (float decibelsPerSecond);
    void resetPeaks();
    bool isHoldingPeaks() const { return peakHold; }
    const std::array<float, numBins>& getPeaksL() const { return peakDbL; }
    const std::array<float, numBins>& getPeaksR() const { return peakDbR; }

    void mouseDown (const juce::MouseEvent&) override { resetPeaks(); }

    /** The hover readout: frequency, note and both levels under the cursor, snapped to a
        nearby peak; drawn near the cursor, inside the view. */
    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    Readout::SpectrumReading readingAt (float x) const;
    /** Shows the readout for a cursor at this point, or hides it. */
    void showReadoutAt (std::optional<juce::Point<float>> cursor);
    /** The readout's lines for a reading, as drawn. */
    static juce::StringArray readoutLines (const Readout::SpectrumReading& reading);

    void setSampleRate (double newSampleRate);
    void setDbRange (float minimum, float maximum);
    void setFrequencyRange (float minimum, float maximum);
    void setLogScale (bool shouldBeLog);

    /** x of a frequency for a view w wide; the range ends land on the edges. */
    float frequencyToX (float frequency, float width) const;

    /** y of a level for a view h high: maxDb at the top, minDb at the bottom. */
    float levelToY (float db, float height) const;

    struct GridLine
    {
        float position;
        juce::String label;
    };

    /** Level lines inside the range, top to bottom of the fixed list, with their y. */
    std::vector<GridLine> getLevelGridLines (float height) const;

    /** Frequency lines for the current axis, with their x. */
    std::vector<GridLine> getFrequencyGridLines (float width) const;

    /** Draws the traces with this instead of the rasteriser (see ViewCanvas). */
    void setTraceDrawer (ViewCanvas::TraceDrawer drawer) { canvas.setTraceDrawer (std::move (drawer)); }

    juce::dsp::FFT forwardFFT{fftOrder};
    std::array<float, fftSize> fftFifoL{}, fftFifoR{};
    int fifoWritePos = 0;
    int samplesSinceLastFFT = 0;
    std::array<float, 2 * fftSize> fftDataL{}, fftDataR{};
    std::array<float, numBins> spectrumDbL{}, spectrumDbR{};
    std::array<float, numBins> frameMaxDbL{}, frameMaxDbR{};
    std::array<float, numBins> peakDbL{}, peakDbR{};
    bool peakHold = false;
    std::optional<juce::Point<float>> hover;
    float peakDecayDbPerSecond = 12.0f;
    std::array<float, fftSize> window{};
    bool logScale = false;
    float minDb = -180.0f, maxDb = 0.0f;
    float minFreq = 20.0f, maxFreq = 20000.0f;
    double sampleRate = 44100.0;

private:
    /** Returns whether the curves changed. */
    bool analyseFrame();
    void paintGrid (juce::Graphics& g, float w, float h) const;

    ViewCanvas canvas;
    std::vector<juce::Point<float>> pointsL, pointsR, peakPointsL, peakPointsR;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SpectrumComponent)
};
