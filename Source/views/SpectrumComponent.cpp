// Spectrum: framing, windowing, FFT to dB, and painting of grid and curves.
#include "views/SpectrumComponent.h"

#include "views/AxisGrid.h"
#include "views/FrequencyAxis.h"

#include <limits>

#include "look/Theme.h"
#include "views/ViewPainting.h"

#include <cmath>
#include <cstring>

// Prepares the engine with default settings at the default sample rate, then sizes every per-point
// buffer to match, so paint and pushSamples can index by point from the first call.
SpectrumComponent::SpectrumComponent()
{
    setOpaque (true); // every pixel is painted: the window need not paint beneath
    engine.prepare (sampleRate, {});
    pointsChanged();
}

void SpectrumComponent::pointsChanged()
{
    // Every per-point buffer follows the engine's point count. Held peaks restart at the floor, so
    // any change of points discards them.
    const auto n = (size_t) engine.size();
    peakDbL.assign (n, SpectrumEngine::floorDb);
    peakDbR.assign (n, SpectrumEngine::floorDb);
    for (auto* points :
         {&pointsL, &pointsR, &peakPointsL, &peakPointsR, &referencePointsL, &referencePointsR, &differencePoints})
        points->resize (n);

    // The mix's long-term average: the same points, every frame weighing the same.
    auto averaged = engine.getSettings();
    // Same settings except the averaging, so mixAverage has the same points as the engine index
    // for index. That is what lets mixAverageAt and differenceAt share a point index with the live
    // curve.
    averaged.averaging = SpectrumEngine::Averaging::infinite;
    mixAverage.prepare (sampleRate, averaged);
    // Passing the current reference again does not restart the average (the pointer comparison in
    // setReference sees no change), but it resamples the reference at the new point frequencies.
    setReference (reference, referenceOffsetDb);
    repaint();
}

void SpectrumComponent::setReference (std::shared_ptr<const ReferenceSpectrum::Curve> curve, float offsetDb)
{
    // The comparison is by pointer: the same shared curve with only a new offset keeps the running
    // average.
    if (curve != reference)
        mixAverage.resetAverage(); // a new comparison starts its average afresh
    reference = std::move (curve);
    // A NaN or infinite offset would make every reference point non-finite, so it is treated as no
    // offset.
    referenceOffsetDb = std::isfinite (offsetDb) ? offsetDb : 0.0f;
    for (int ch = 0; ch < 2; ++ch)
    {
        // Always resized to the engine's points. Without a reference every point holds the floor,
        // so the buffers stay valid for paint.
        referenceAtPoints[ch].resize ((size_t) engine.size());
        for (int p = 0; p < engine.size(); ++p)
            referenceAtPoints[ch][(size_t) p] =
                reference != nullptr ? reference->levelAt (engine.frequencies()[p], ch) + referenceOffsetDb
                                     : SpectrumEngine::floorDb;
    }
    repaint();
}

float SpectrumComponent::mixAverageAt (int p) const
{
    // The channels are averaged as power, not as dB. For example, -10 dB and -20 dB give powers
    // 0.1 and 0.01, a mean of 0.055, so -12.6 dB rather than -15 dB. The index is not
    // range-checked here.
    const double power =
        0.5 * (std::pow (10.0, mixAverage.levels (0)[p] / 10.0) + std::pow (10.0, mixAverage.levels (1)[p] / 10.0));
    // The 1e-30 floor turns silence into -300 dB instead of minus infinity.
    return (float) (10.0 * std::log10 (juce::jmax (1.0e-30, power)));
}

std::optional<float> SpectrumComponent::differenceAt (int p) const
{
    if (reference == nullptr || p < 0 || p >= mixAverage.size())
        return std::nullopt;
    // The reference's channels are combined the same way, so a positive result means the mix is
    // louder than the reference at that point.
    const double power = 0.5 * (std::pow (10.0, referenceAtPoints[0][(size_t) p] / 10.0) +
                                std::pow (10.0, referenceAtPoints[1][(size_t) p] / 10.0));
    return mixAverageAt (p) - (float) (10.0 * std::log10 (juce::jmax (1.0e-30, power)));
}

bool SpectrumComponent::pushSamples (const float* left, const float* right, int numSamples)
{
    // Mid and side in place of left and right, a piece at a time through room made once.
    if (engine.getSettings().midSide)
    {
        bool analysed = false;
        for (int done = 0; done < numSamples;)
        {
            // Converts in pieces no larger than the scratch buffers, so nothing is allocated per
            // call. For example, 2500 samples go as 1024, 1024 and 452.
            const int n = juce::jmin (numSamples - done, (int) midScratch.size());
            for (int i = 0; i < n; ++i)
            {
                // Scaling by 1/sqrt(2) keeps the energy: mid² + side² equals left² + right².
                midScratch[(size_t) i] = (left[done + i] + right[done + i]) * 0.70710678f;
                sideScratch[(size_t) i] = (left[done + i] - right[done + i]) * 0.70710678f;
            }
            // The push is written first so the short-circuiting || never skips it once an earlier
            // piece has analysed a frame.
            analysed = pushAnalysed (midScratch.data(), sideScratch.data(), n) || analysed;
            done += n;
        }
        return analysed;
    }
    return pushAnalysed (left, right, numSamples);
}

bool SpectrumComponent::pushAnalysed (const float* left, const float* right, int numSamples)
{
    // The long-term average is fed only while a reference is shown.
    const bool analysed = engine.push (left, right, numSamples);
    if (reference != nullptr)
        mixAverage.push (left, right, numSamples);
    bool changed = engine.levelsChanged();

    if (analysed && peakHold)
    {
        // Falls back by the decay over the audio just pushed, unless the new level is higher.
        const auto fall = peakDecayDbPerSecond * (float) numSamples / (float) engine.getSampleRate();
        const auto hold = [fall] (float peak, float level)
        {
            const float fallen = std::max (SpectrumEngine::floorDb, peak - fall);
            return level > fallen ? level : fallen; // NaN never wins
        };
        const float* l = engine.levels (0);
        const float* r = engine.levels (1);
        // The peak vectors and the engine's levels share one size, which pointsChanged sets for
        // both.
        for (size_t p = 0; p < peakDbL.size(); ++p)
        {
            peakDbL[p] = hold (peakDbL[p], l[p]);
            peakDbR[p] = hold (peakDbR[p], r[p]);
        }
        // Decaying peaks move even when the live levels do not, so a repaint is forced.
        changed = true;
    }

    // A settled spectrum (silence, a steady tone) draws the same curves again: leave them.
    if (changed)
        repaint();

    return analysed;
}

void SpectrumComponent::setAnalysisSettings (const SpectrumEngine::Settings& settings)
{
    // Comparing against the sanitised form avoids a prepare when the request differs only in
    // values that sanitise to the current settings. A prepare would discard the peaks and the
    // average.
    if (SpectrumEngine::sanitised (settings) == engine.getSettings())
        return;
    engine.prepare (sampleRate, settings);
    pointsChanged();
}

void SpectrumComponent::resetAverage()
{
    engine.resetAverage();
    mixAverage.resetAverage();
}

juce::String SpectrumComponent::describe (const SpectrumEngine::Settings& s)
{
    using Averaging = SpectrumEngine::Averaging;
    juce::StringArray parts;
    if (s.midSide)
        parts.add ("mid/side");
    // The default transform size adds nothing; any other single size is named by its point count.
    if (s.transformSize == SpectrumEngine::multiResolution)
        parts.add ("multi-resolution");
    else if (s.transformSize != SpectrumEngine::Settings{}.transformSize)
        parts.add (juce::String (s.transformSize) + " points");
    if (s.averaging == Averaging::infinite)
        parts.add ("infinite avg");
    else if (s.averaging == Averaging::exponential)
        parts.add (juce::String (s.averageSeconds, s.averageSeconds < 1.0f ? 1 : 0) + " s avg");
    if (s.smoothingOctaves > 0.0f)
    {
        // Whole-number reciprocals print as fractions: 1/3 octave prints "1/3 oct" and 1 octave
        // prints "1 oct". Anything else prints with two decimals: 0.4 (reciprocal 2.5) prints
        // "0.40 oct", and 2 (reciprocal 0.5) prints "2.00 oct".
        const float inverse = 1.0f / s.smoothingOctaves;
        parts.add ((std::abs (inverse - std::round (inverse)) < 1.0e-3f
                        ? (inverse < 1.5f ? juce::String ("1") : "1/" + juce::String (juce::roundToInt (inverse)))
                        : juce::String (s.smoothingOctaves, 2)) +
                   " oct");
    }
    if (s.tiltDbPerOctave > 0.0f)
        parts.add ("tilt +" + juce::String (s.tiltDbPerOctave, 1) + " dB/oct");
    return parts.joinIntoString (juce::String::fromUTF8 (" \xc2\xb7 "));
}

void SpectrumComponent::setPeakHold (bool shouldHold)
{
    // Only turning hold on resets the peaks, so the trace starts at the floor rather than from
    // stale values. Turning it off keeps them.
    if (shouldHold && !peakHold)
        resetPeaks();
    peakHold = shouldHold;
    repaint();
}

void SpectrumComponent::setPeakDecay (float decibelsPerSecond)
{
    // A negative or non-finite rate is ignored, and the previous rate stays.
    if (std::isfinite (decibelsPerSecond) && decibelsPerSecond >= 0.0f)
        peakDecayDbPerSecond = decibelsPerSecond;
}

void SpectrumComponent::resetPeaks()
{
    std::fill (peakDbL.begin(), peakDbL.end(), SpectrumEngine::floorDb);
    std::fill (peakDbR.begin(), peakDbR.end(), SpectrumEngine::floorDb);
    repaint();
}

void SpectrumComponent::clear()
{
    resetPeaks();
    engine.clear();
    mixAverage.clear();
    repaint();
}

void SpectrumComponent::setSampleRate (double newSampleRate)
{
    // The refresh tick sets the rate every 16 ms: repaint only when it changes, as
    // painting the traces is the costliest thing the window does.
    if (newSampleRate == sampleRate)
        return;

    sampleRate = newSampleRate;
    engine.prepare (sampleRate, engine.getSettings());
    pointsChanged();
}

void SpectrumComponent::setDbRange (float minimum, float maximum)
{
    minDb = minimum;
    maxDb = maximum;
    // The grid labels depend on the range, so the cached background is redrawn.
    canvas.invalidateBackground();
    repaint();
}

void SpectrumComponent::setFrequencyRange (float minimum, float maximum)
{
    minFreq = minimum;
    maxFreq = maximum;
    canvas.invalidateBackground();
    repaint();
}

void SpectrumComponent::setLogScale (bool shouldBeLog)
{
    logScale = shouldBeLog;
    canvas.invalidateBackground();
    repaint();
}

float SpectrumComponent::frequencyToX (float frequency, float width) const
{
    return FrequencyAxis{minFreq, maxFreq, logScale}.toX (frequency, width);
}

float SpectrumComponent::levelToY (float db, float height) const
{
    // A zero-width range draws anything above it on the top edge, the rest on the bottom.
    const float y = (1.0f - ViewPainting::normalise (db, minDb, maxDb)) * height;
    // Levels outside the range are pinned to the edges, and a non-finite y goes to the bottom.
    return std::isfinite (y) ? juce::jlimit (0.0f, height, y) : height;
}

std::vector<SpectrumComponent::GridLine> SpectrumComponent::getLevelGridLines (float height) const
{
    return AxisGrid::levelLines (minDb, maxDb, height);
}

std::vector<SpectrumComponent::GridLine> SpectrumComponent::getFrequencyGridLines (float width) const
{
    return AxisGrid::frequencyLines (FrequencyAxis{minFreq, maxFreq, logScale}, width);
}

void SpectrumComponent::paintGrid (juce::Graphics& g, float w, float h) const
{
    const auto labelColour = Theme::colour (Theme::Role::caption);

    g.fillAll (ViewPainting::background());
    g.setFont (10.0f);

    // Level lines and labels come first; each level label is skipped if its box would reach into
    // the strip kept for the frequency labels.
    for (const auto& line : getLevelGridLines (h))
    {
        g.setColour (ViewPainting::gridColour());
        g.drawHorizontalLine ((int) line.position, 0.0f, w);
        // The bottom strip belongs to the frequency labels.
        const auto box = AxisGrid::levelLabelBox (line.position, w, h);
        if (box.getBottom() <= h - AxisGrid::frequencyLabelHeight - AxisGrid::labelMargin)
        {
            g.setColour (labelColour);
            g.drawText (line.label, box, juce::Justification::right, false);
        }
    }

    // Computed once: every line is drawn, but only the subset that readableFrequencyLabels returns
    // gets a label.
    const auto lines = getFrequencyGridLines (w);
    g.setColour (ViewPainting::gridColour());
    for (const auto& line : lines)
        g.drawVerticalLine ((int) line.position, 0.0f, h);
    g.setColour (labelColour);
    for (const auto& line : AxisGrid::readableFrequencyLabels (lines, w))
        g.drawText (line.label, AxisGrid::frequencyLabelBox (line.position, w, h), juce::Justification::centred, false);
}

void SpectrumComponent::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();

    // begin is handed paintGrid to draw the background. When it returns false, nothing else is
    // painted.
    if (!canvas.begin (g, *this, [&] (juce::Graphics& bg) { paintGrid (bg, w, h); }))
        return;

    const int n = engine.size();
    const float* f = engine.frequencies();
    const float* l = engine.levels (0);
    const float* r = engine.levels (1);
    // Both channels share each point's x. The peak, reference and difference traces reuse
    // pointsL's x below.
    for (int p = 0; p < n; ++p)
    {
        const float x = frequencyToX (f[p], w);
        pointsL[(size_t) p] = {x, levelToY (l[p], h)};
        pointsR[(size_t) p] = {x, levelToY (r[p], h)};
    }

    if (peakHold)
    {
        for (int p = 0; p < n; ++p)
        {
            peakPointsL[(size_t) p] = {pointsL[(size_t) p].x, levelToY (peakDbL[(size_t) p], h)};
            peakPointsR[(size_t) p] = {pointsR[(size_t) p].x, levelToY (peakDbR[(size_t) p], h)};
        }
        canvas.drawThinLine (peakPointsL, Theme::leftChannel().withAlpha ((juce::uint8) 0x80));
        canvas.drawThinLine (peakPointsR, Theme::rightChannel().withAlpha ((juce::uint8) 0x80));
    }

    // The reference under the live curves, fainter; the difference over them on its own scale.
    if (reference != nullptr)
    {
        for (int p = 0; p < n; ++p)
        {
            referencePointsL[(size_t) p] = {pointsL[(size_t) p].x, levelToY (referenceAtPoints[0][(size_t) p], h)};
            referencePointsR[(size_t) p] = {pointsL[(size_t) p].x, levelToY (referenceAtPoints[1][(size_t) p], h)};
        }
        canvas.drawThinLine (referencePointsL, Theme::leftChannel().withAlpha ((juce::uint8) 0x70));
        canvas.drawThinLine (referencePointsR, Theme::rightChannel().withAlpha ((juce::uint8) 0x70));
    }

    // Drawn after the peak and reference traces, so the live curves sit over them.
    canvas.drawTrace (pointsL, Theme::leftChannel(), 0xcc);
    canvas.drawTrace (pointsR, Theme::rightChannel(), 0xcc);

    if (reference != nullptr)
    {
        for (int p = 0; p < n; ++p)
            differencePoints[(size_t) p] = {pointsL[(size_t) p].x, differenceToY (differenceAt (p).value_or (0.0f), h)};
        canvas.drawThinLine (differencePoints, Theme::colour (Theme::Role::accent));
    }
    // Everything after finish is drawn straight onto g, over the canvas.
    canvas.finish (g);

    if (reference != nullptr)
    {
        // The difference's zero line and scale, at the left edge.
        g.setColour (Theme::colour (Theme::Role::accent, 0x50));
        g.drawHorizontalLine ((int) differenceToY (0.0f, h), 0.0f, w);
        g.setColour (Theme::colour (Theme::Role::accent));
        g.setFont (10.0f);
        // Labels +12 dB, 0 and -12 dB, their boxes kept between 2 and h - 14. For example, at h =
        // 300 the +12 label's y is 15 - 6 = 9.
        for (const float db : {differenceRangeDb, 0.0f, -differenceRangeDb})
            g.drawText ((db > 0.0f ? "+" : "") + juce::String (db, 0) + (db == 0.0f ? " mix - ref" : " dB"),
                        juce::Rectangle<float> (4.0f, juce::jlimit (2.0f, h - 14.0f, differenceToY (db, h) - 6.0f),
                                                90.0f, 12.0f),
                        juce::Justification::left, false);
    }

    // The caption says which analysis is shown when it is not the default.
    const auto about = describe (engine.getSettings());
    ViewPainting::drawOverlay (
        g, about.isEmpty() ? juce::String ("FREQUENCY DOMAIN / SPECTRUM") : "FREQUENCY DOMAIN / SPECTRUM   " + about,
        hover,
        hover ? withDifference (readoutLines (readingAt (hover->x), engine.getSettings().tiltDbPerOctave,
                                              engine.getSettings().midSide),
                                hover->x, w)
              : juce::StringArray(),
        w, h);
}

void SpectrumComponent::mouseMove (const juce::MouseEvent& e)
{
    showReadoutAt (e.position);
}

void SpectrumComponent::mouseExit (const juce::MouseEvent&)
{
    showReadoutAt (std::nullopt);
}

void SpectrumComponent::showReadoutAt (std::optional<juce::Point<float>> cursor)
{
    // Every move repaints, since the readout and its snapped peak follow the cursor.
    hover = cursor;
    repaint();
}

float SpectrumComponent::differenceToY (float db, float h) const
{
    // ±differenceRangeDb spans 45% of the height either side of mid-height, and beyond that it
    // clamps. For example, at h = 200, +6 dB lands at 100 - 0.5 × 90 = 55.
    return h * 0.5f - juce::jlimit (-1.0f, 1.0f, db / differenceRangeDb) * h * 0.45f;
}

juce::StringArray SpectrumComponent::withDifference (juce::StringArray lines, float x, float w) const
{
    if (reference == nullptr || engine.size() == 0)
        return lines;
    // The point nearest the cursor's frequency.
    const float hz = FrequencyAxis{minFreq, maxFreq, logScale}.toFrequency (x, w);
    const float* f = engine.frequencies();
    // lower_bound needs the frequencies in rising order. It takes the first point at or above the
    // cursor's frequency, clamped to the last point when the cursor lies beyond every point.
    const int p = juce::jlimit (0, engine.size() - 1, (int) (std::lower_bound (f, f + engine.size(), hz) - f));
    const float mix = mixAverageAt (p), difference = differenceAt (p).value_or (0.0f);
    // The reference's average is shown as mix minus difference, which is its channels' power mean
    // in dB.
    lines.add ("average: mix " + juce::String (mix, 1) + ", ref " + juce::String (mix - difference, 1) + " dB");
    lines.add ("mix - ref " + juce::String (difference >= 0.0f ? "+" : "") + juce::String (difference, 1) + " dB");
    return lines;
}

Readout::SpectrumReading SpectrumComponent::readingAt (float x) const
{
    // The readout works on the engine's arrays directly. The width is the component's, matching
    // the x that mouseMove gives.
    const Readout::Curve curve{engine.frequencies(), engine.levels (0), engine.levels (1), engine.resolutions(),
                               engine.size()};
    return Readout::readSpectrum (curve, FrequencyAxis{minFreq, maxFreq, logScale}, x, (float) getWidth());
}

juce::StringArray SpectrumComponent::readoutLines (const Readout::SpectrumReading& r, float tiltDbPerOctave,
                                                   bool midSide)
{
    // The first line ends with half the bin width: a resolution of 10.8 Hz prints 5.4 Hz.
    juce::StringArray lines{Readout::hertz (r.frequency) + (r.onPeak ? " (peak)" : "") +
                                juce::String::fromUTF8 ("  \xc2\xb1") + juce::String (r.resolution / 2.0, 1) + " Hz",
                            Readout::noteName (r.frequency), Readout::levels (r.leftDb, r.rightDb, midSide)};
    // The tilt note appears only for a positive tilt, matching describe.
    if (tiltDbPerOctave > 0.0f)
        lines.add ("tilted +" + juce::String (tiltDbPerOctave, 1) + " dB/oct around 1 kHz");
    return lines;
}
