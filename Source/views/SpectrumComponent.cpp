// Spectrum: framing, windowing, FFT to dB, and painting of grid and curves.
#include "views/SpectrumComponent.h"

#include "views/FrequencyAxis.h"

#include <limits>

#include "look/Theme.h"
#include "views/ViewPainting.h"

#include <cmath>
#include <cstring>

namespace
{
constexpr float levelLines[] = {0.0f, -12.0f, -24.0f, -36.0f, -48.0f, -60.0f, -72.0f, -84.0f, -96.0f, -120.0f};

struct LogLine
{
    float hz;
    const char* label;
};

constexpr LogLine logLines[] = {{20.0f, "20"},     {50.0f, "50"},     {100.0f, "100"},   {200.0f, "200"},
                                {500.0f, "500"},   {1000.0f, "1.0k"}, {2000.0f, "2.0k"}, {5000.0f, "5.0k"},
                                {10000.0f, "10k"}, {20000.0f, "20k"}};

} // namespace

SpectrumComponent::SpectrumComponent() :
    pointsL ((size_t) numBins), pointsR ((size_t) numBins), peakPointsL ((size_t) numBins),
    peakPointsR ((size_t) numBins)
{
    setOpaque (true); // every pixel is painted: the window need not paint beneath

    for (int i = 0; i < fftSize; ++i)
    {
        const double r = (double) i / (double) (fftSize - 1);
        const double w = 0.35875 - 0.48829 * std::cos (2.0 * juce::MathConstants<double>::pi * r) +
                         0.14128 * std::cos (4.0 * juce::MathConstants<double>::pi * r) -
                         0.01168 * std::cos (6.0 * juce::MathConstants<double>::pi * r);
        window[(size_t) i] = (float) w;
    }

    spectrumDbL.fill (-180.0f);
    spectrumDbR.fill (-180.0f);
    peakDbL.fill (-180.0f);
    peakDbR.fill (-180.0f);
}

bool SpectrumComponent::pushSamples (const float* left, const float* right, int numSamples)
{
    bool analysed = false, changed = false;
    frameMaxDbL.fill (std::numeric_limits<float>::quiet_NaN());
    frameMaxDbR.fill (std::numeric_limits<float>::quiet_NaN());

    for (int i = 0; i < numSamples; ++i)
    {
        fftFifoL[(size_t) fifoWritePos] = left[i];
        fftFifoR[(size_t) fifoWritePos] = right[i];
        fifoWritePos = (fifoWritePos + 1) % fftSize;

        if (++samplesSinceLastFFT >= hopSize)
        {
            samplesSinceLastFFT = 0;
            changed = analyseFrame() || changed;
            analysed = true;
        }
    }

    // A settled spectrum (silence, a steady tone) draws the same curves again: leave them.
    if (changed)
        repaint();

    return analysed;
}

bool SpectrumComponent::analyseFrame()
{
    // Oldest sample first: the ring's write position is also its oldest entry.
    const auto head = (size_t) fifoWritePos;
    const auto firstPart = (size_t) fftSize - head;

    const auto windowFrame = [&] (const std::array<float, fftSize>& fifo, std::array<float, 2 * fftSize>& data)
    {
        juce::FloatVectorOperations::multiply (data.data(), fifo.data() + head, window.data(), (int) firstPart);
        juce::FloatVectorOperations::multiply (data.data() + firstPart, fifo.data(), window.data() + firstPart,
                                               (int) head);
        std::fill (data.begin() + fftSize, data.end(), 0.0f);
        forwardFFT.performFrequencyOnlyForwardTransform (data.data());
    };

    windowFrame (fftFifoL, fftDataL);
    windowFrame (fftFifoR, fftDataR);

    bool changed = false;

    for (size_t b = 0; b < (size_t) numBins; ++b)
    {
        // DC and Nyquist have no mirror image in the other half of the transform: they
        // take half the one-sided factor of 2.
        const float scale = (b == 0 || b == (size_t) numBins - 1) ? 0.5f * magnitudeScale : magnitudeScale;
        const float l = 20.0f * std::log10 (std::max (magnitudeFloor, fftDataL[b] * scale));
        const float r = 20.0f * std::log10 (std::max (magnitudeFloor, fftDataR[b] * scale));
        // Compared as bits, so a NaN bin that stays NaN counts as unchanged.
        changed = changed || std::memcmp (&l, &spectrumDbL[b], sizeof (float)) != 0 ||
                  std::memcmp (&r, &spectrumDbR[b], sizeof (float)) != 0;
        spectrumDbL[b] = l;
        spectrumDbR[b] = r;

        if (peakHold)
        {
            // Falls back by one hop's worth of the decay, unless the new level is higher.
            const auto fall = peakDecayDbPerSecond * (float) hopSize / (float) sampleRate;
            const auto hold = [fall] (float peak, float level)
            {
                const float fallen = std::max (-180.0f, peak - fall);
                return level > fallen ? level : fallen; // NaN never wins
            };
            peakDbL[b] = hold (peakDbL[b], l);
            peakDbR[b] = hold (peakDbR[b], r);
            changed = true;
        }
        // NaN never wins: a bin that was finite in any frame keeps that level.
        if (l > frameMaxDbL[b] || !(frameMaxDbL[b] == frameMaxDbL[b]))
            frameMaxDbL[b] = l;
        if (r > frameMaxDbR[b] || !(frameMaxDbR[b] == frameMaxDbR[b]))
            frameMaxDbR[b] = r;
    }

    return changed;
}

void SpectrumComponent::setPeakHold (bool shouldHold)
{
    if (shouldHold && !peakHold)
        resetPeaks();
    peakHold = shouldHold;
    repaint();
}

void SpectrumComponent::setPeakDecay (float decibelsPerSecond)
{
    if (std::isfinite (decibelsPerSecond) && decibelsPerSecond >= 0.0f)
        peakDecayDbPerSecond = decibelsPerSecond;
}

void SpectrumComponent::resetPeaks()
{
    peakDbL.fill (-180.0f);
    peakDbR.fill (-180.0f);
    repaint();
}

void SpectrumComponent::clear()
{
    resetPeaks();
    fftFifoL.fill (0.0f);
    fftFifoR.fill (0.0f);
    fftDataL.fill (0.0f);
    fftDataR.fill (0.0f);
    spectrumDbL.fill (-180.0f);
    spectrumDbR.fill (-180.0f);
    fifoWritePos = 0;
    samplesSinceLastFFT = 0;
    repaint();
}

void SpectrumComponent::setSampleRate (double newSampleRate)
{
    // The refresh tick sets the rate every 16 ms: repaint only when it changes, as
    // painting the traces is the costliest thing the window does.
    if (newSampleRate == sampleRate)
        return;

    sampleRate = newSampleRate;
    repaint();
}

void SpectrumComponent::setDbRange (float minimum, float maximum)
{
    minDb = minimum;
    maxDb = maximum;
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
    return std::isfinite (y) ? juce::jlimit (0.0f, height, y) : height;
}

std::vector<SpectrumComponent::GridLine> SpectrumComponent::getLevelGridLines (float height) const
{
    std::vector<GridLine> lines;
    for (const float level : levelLines)
        if (minDb <= level && level <= maxDb)
            lines.push_back ({levelToY (level, height), juce::String ((int) level) + " dB"});
    return lines;
}

std::vector<SpectrumComponent::GridLine> SpectrumComponent::getFrequencyGridLines (float width) const
{
    std::vector<GridLine> lines;

    if (logScale)
    {
        for (const auto& line : logLines)
            if (minFreq <= line.hz && line.hz <= maxFreq)
                lines.push_back ({frequencyToX (line.hz, width), line.label});
    }
    else
    {
        for (int i = 0; i <= 8; ++i)
        {
            const float f = minFreq + (float) i * ((maxFreq - minFreq) * 0.125f);
            lines.push_back ({frequencyToX (f, width), ViewPainting::formatFrequency (f)});
        }
    }

    return lines;
}

void SpectrumComponent::paintGrid (juce::Graphics& g, float w, float h) const
{
    const auto labelColour = Theme::colour (Theme::Role::caption);

    g.fillAll (ViewPainting::background());
    g.setFont (10.0f);

    for (const auto& line : getLevelGridLines (h))
    {
        g.setColour (ViewPainting::gridColour());
        g.drawHorizontalLine ((int) line.position, 0.0f, w);
        g.setColour (labelColour);
        g.drawText (line.label, juce::Rectangle<int> ((int) (w - 50.0f), (int) (line.position - 12.0f), 45, 10),
                    juce::Justification::right, true);
    }

    for (const auto& line : getFrequencyGridLines (w))
    {
        g.setColour (ViewPainting::gridColour());
        g.drawVerticalLine ((int) line.position, 0.0f, h);
        g.setColour (labelColour);
        g.drawText (line.label, juce::Rectangle<int> ((int) (line.position - 20.0f), (int) (h - 15.0f), 40, 12),
                    juce::Justification::centred, true);
    }
}

void SpectrumComponent::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();

    if (!canvas.begin (g, *this, [&] (juce::Graphics& bg) { paintGrid (bg, w, h); }))
        return;

    for (int b = 0; b < numBins; ++b)
    {
        const float x = frequencyToX ((float) sampleRate * (float) b * (1.0f / (float) fftSize), w);
        pointsL[(size_t) b] = {x, levelToY (spectrumDbL[(size_t) b], h)};
        pointsR[(size_t) b] = {x, levelToY (spectrumDbR[(size_t) b], h)};
    }

    if (peakHold)
    {
        for (int b = 0; b < numBins; ++b)
        {
            peakPointsL[(size_t) b] = {pointsL[(size_t) b].x, levelToY (peakDbL[(size_t) b], h)};
            peakPointsR[(size_t) b] = {pointsR[(size_t) b].x, levelToY (peakDbR[(size_t) b], h)};
        }
        canvas.drawThinLine (peakPointsL, Theme::leftChannel().withAlpha ((juce::uint8) 0x80));
        canvas.drawThinLine (peakPointsR, Theme::rightChannel().withAlpha ((juce::uint8) 0x80));
    }

    canvas.drawTrace (pointsL, Theme::leftChannel(), 0xcc);
    canvas.drawTrace (pointsR, Theme::rightChannel(), 0xcc);
    canvas.finish (g);

    ViewPainting::drawOverlay (g, "FREQUENCY DOMAIN / SPECTRUM", hover,
                               hover ? readoutLines (readingAt (hover->x)) : juce::StringArray(), w, h);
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
    hover = cursor;
    repaint();
}

Readout::SpectrumReading SpectrumComponent::readingAt (float x) const
{
    return Readout::readSpectrum (spectrumDbL.data(), spectrumDbR.data(), numBins, fftSize, sampleRate,
                                  FrequencyAxis{minFreq, maxFreq, logScale}, x, (float) getWidth());
}

juce::StringArray SpectrumComponent::readoutLines (const Readout::SpectrumReading& r)
{
    return {Readout::hertz (r.frequency) + (r.onPeak ? " (peak)" : "") + juce::String::fromUTF8 ("  \xc2\xb1") +
                juce::String (r.resolution / 2.0, 1) + " Hz",
            Readout::noteName (r.frequency), Readout::levels (r.leftDb, r.rightDb)};
}
