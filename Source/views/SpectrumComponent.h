// Frequency-domain view: draws both channels' curves from the spectrum engine, with the
// peak hold, the grid and the hover readout; against a reference, its long-term average
// under the live curves and the mix's long-term average minus it on a scale of its own.
#pragma once

#include "analysis/ReferenceSpectrum.h"
#include "analysis/SpectrumEngine.h"
#include "views/AxisGrid.h"
#include "views/Readout.h"
#include "views/ViewCanvas.h"

#include <juce_dsp/juce_dsp.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>
#include <vector>

class SpectrumComponent : public juce::Component
{
public:
    SpectrumComponent();
    ~SpectrumComponent() override = default;

    void paint (juce::Graphics&) override;
    void resized() override {}

    /** Appends the pairs to the analysis; returns true when at least one frame was
        analysed, and repaints when the curves changed. */
    bool pushSamples (const float* left, const float* right, int numSamples);

    /** The analysis behind the curves. */
    const SpectrumEngine& getEngine() const { return engine; }
    /** Resolution, averaging, smoothing and tilt; the curves and peaks start afresh when
        the points change. */
    void setAnalysisSettings (const SpectrumEngine::Settings& settings);
    /** Starts the average afresh (the infinite average's reset). */
    void resetAverage();
    /** What the caption adds about the analysis, e.g. "multi-resolution · 1/3 octave
        smoothing"; empty for the default. */
    static juce::String describe (const SpectrumEngine::Settings& settings);

    /** Each point's highest level over every frame the last pushSamples analysed, so a
        sonogram row per call loses nothing of the frames in between. */
    const float* getLastPushMaximumL() const { return engine.pushMaximum (0); }
    const float* getLastPushMaximumR() const { return engine.pushMaximum (1); }

    /** Empties the analysis and shows silence; display settings are kept. */
    void clear();

    /** A reference's whole-file average to draw under the live curves, offset by a gain
        (the loudness match); nothing hides it. While one is shown the view also keeps the
        mix's long-term average (every frame since the reference came or the average was
        reset, weighing the same) and draws the difference, mix minus reference. */
    void setReference (std::shared_ptr<const ReferenceSpectrum::Curve> curve, float offsetDb);
    bool hasReference() const { return reference != nullptr; }
    /** The mix's long-term average, the channels' mean in power, at a point of the curves. */
    float mixAverageAt (int point) const;
    /** Mix minus reference (both channels' mean) at a point; nothing without a reference. */
    std::optional<float> differenceAt (int point) const;
    /** The difference's scale: this many dB above and below its zero line at mid-height. */
    static constexpr float differenceRangeDb = 12.0f;

    /** Peak hold: a fainter trace per channel at each point's highest level, falling back
        at the given rate; a click on the view starts it afresh. */
    void setPeakHold (bool shouldHold);
    void setPeakDecay (float decibelsPerSecond);
    void resetPeaks();
    bool isHoldingPeaks() const { return peakHold; }
    const std::vector<float>& getPeaksL() const { return peakDbL; }
    const std::vector<float>& getPeaksR() const { return peakDbR; }

    void mouseDown (const juce::MouseEvent&) override { resetPeaks(); }

    /** The hover readout: frequency, note and both levels under the cursor, snapped to a
        nearby peak; drawn near the cursor, inside the view. */
    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    Readout::SpectrumReading readingAt (float x) const;
    /** Shows the readout for a cursor at this point, or hides it. */
    void showReadoutAt (std::optional<juce::Point<float>> cursor);
    /** The readout's lines for a reading, as drawn. */
    static juce::StringArray readoutLines (const Readout::SpectrumReading& reading, float tiltDbPerOctave = 0.0f,
                                           bool midSide = false);

    void setSampleRate (double newSampleRate);
    void setDbRange (float minimum, float maximum);
    void setFrequencyRange (float minimum, float maximum);
    void setLogScale (bool shouldBeLog);

    /** x of a frequency for a view w wide; the range ends land on the edges. */
    float frequencyToX (float frequency, float width) const;

    /** y of a level for a view h high: maxDb at the top, minDb at the bottom. */
    float levelToY (float db, float height) const;

    using GridLine = AxisGrid::Line;

    /** Level lines inside the range, top to bottom, at a step chosen from it, with their y. */
    std::vector<GridLine> getLevelGridLines (float height) const;

    /** Frequency lines for the current axis, with their x. */
    std::vector<GridLine> getFrequencyGridLines (float width) const;

    /** Draws the traces with this instead of the rasteriser (see ViewCanvas). */
    void setTraceDrawer (ViewCanvas::TraceDrawer drawer) { canvas.setTraceDrawer (std::move (drawer)); }

    bool peakHold = false;
    std::optional<juce::Point<float>> hover;
    float peakDecayDbPerSecond = 12.0f;
    bool logScale = false;
    float minDb = -180.0f, maxDb = 0.0f;
    float minFreq = 20.0f, maxFreq = 20000.0f;
    double sampleRate = 44100.0;

private:
    /** The pairs as the engine takes them: left and right, or mid and side. */
    bool pushAnalysed (const float* left, const float* right, int numSamples);
    /** Sizes the peaks and points for the engine's points. */
    void pointsChanged();
    float differenceToY (float db, float h) const;
    juce::StringArray withDifference (juce::StringArray lines, float x, float w) const;
    void paintGrid (juce::Graphics& g, float w, float h) const;

    SpectrumEngine engine;
    std::vector<float> midScratch = std::vector<float> (1024), sideScratch = std::vector<float> (1024);
    std::vector<float> peakDbL, peakDbR;
    std::shared_ptr<const ReferenceSpectrum::Curve> reference;
    float referenceOffsetDb = 0.0f;
    SpectrumEngine mixAverage;
    std::vector<float> referenceAtPoints[2]; // the reference's levels at the live points
    std::vector<juce::Point<float>> referencePointsL, referencePointsR, differencePoints;
    ViewCanvas canvas;
    std::vector<juce::Point<float>> pointsL, pointsR, peakPointsL, peakPointsR;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SpectrumComponent)
};
