// Oscilloscope: ring buffers, trigger search and painting.
#include "views/OscilloscopeComponent.h"

#include "look/Theme.h"
#include "views/ViewPainting.h"

OscilloscopeComponent::OscilloscopeComponent() : pointsL ((size_t) displaySize), pointsR ((size_t) displaySize)
{
    setOpaque (true); // every pixel is painted: the window need not paint beneath
}

void OscilloscopeComponent::pushSamples (const float* left, const float* right, int numSamples)
{
    const bool wasSilent = samplesSinceSound >= ringSize;

    for (int i = 0; i < numSamples; ++i)
    {
        scopeBufferL[(size_t) scopeWritePos] = left[i];
        scopeBufferR[(size_t) scopeWritePos] = right[i];
        scopeWritePos = (scopeWritePos + 1) % ringSize;
        samplesSinceSound = (left[i] != 0.0f || right[i] != 0.0f) ? 0 : juce::jmin (ringSize, samplesSinceSound + 1);
    }

    // Silence into rings of silence draws the same flat lines again: leave them.
    // (The trigger found for such rings, free running, stays right: only samples move it.)
    if (wasSilent && samplesSinceSound >= ringSize)
        return;

    trigger = findTrigger();
    if (!keepShownWindow())
        repaint();
}

bool OscilloscopeComponent::keepShownWindow()
{
    // A steady tone triggers on the same point of its cycle every time. Its samples still
    // differ in their last bits from one cycle to the next (a generator's phase is
    // rounded), by far less than a point could move on any screen: the picture shown
    // stays until the samples move further from it than that.
    constexpr float stillLevel = 1.0e-5f;    // of full scale: under 1/100 px at 2000 px high
    constexpr double stillFraction = 1.0e-4; // of a sample: under 1/1000 px
    const int first = (int) std::floor (trigger.offset);
    const double fraction = trigger.offset - first;
    const auto at = [&] (int j) { return (size_t) ((scopeWritePos + first + j) % ringSize); };
    const auto near = [] (float a, float b) { return a == b || std::abs (a - b) <= stillLevel; };

    if (shownValid && std::abs (fraction - shownFraction) <= stillFraction)
    {
        bool same = true;
        for (int j = 0; j < displaySize && same; ++j)
            same = near (scopeBufferL[at (j)], shownL[(size_t) j]) && near (scopeBufferR[at (j)], shownR[(size_t) j]);
        if (same)
            return true;
    }

    for (int j = 0; j < displaySize; ++j)
    {
        shownL[(size_t) j] = scopeBufferL[at (j)];
        shownR[(size_t) j] = scopeBufferR[at (j)];
    }
    shownFraction = fraction;
    shownValid = true;
    return false;
}

void OscilloscopeComponent::clear()
{
    scopeBufferL.fill (0.0f);
    scopeBufferR.fill (0.0f);
    scopeWritePos = 0;
    samplesSinceSound = ringSize;
    trigger = findTrigger();
    shownValid = false;
    repaint();
}

float OscilloscopeComponent::leftAt (int offsetFromOldest) const
{
    const float v = scopeBufferL[(size_t) ((scopeWritePos + offsetFromOldest) % ringSize)];
    return std::isfinite (v) ? v : 0.0f;
}

double OscilloscopeComponent::crossingBetween (int below, int above) const
{
    // Least-squares line through the rising stretch: noise on single samples moves
    // the crossing far less than it moves the first sign change.
    const int n = above - below + 1;
    double sumT = 0.0, sumX = 0.0;
    for (int t = below; t <= above; ++t)
    {
        sumT += t;
        sumX += leftAt (t);
    }
    const double meanT = sumT / n, meanX = sumX / n;
    double covariance = 0.0, variance = 0.0;
    for (int t = below; t <= above; ++t)
    {
        covariance += (t - meanT) * (leftAt (t) - meanX);
        variance += (t - meanT) * (t - meanT);
    }

    if (variance > 0.0 && covariance > 0.0)
        return juce::jlimit ((double) below, (double) above, meanT - meanX * variance / covariance);

    // Not rising as a whole (two samples that cross): the last sign change.
    for (int t = above; t > below; --t)
        if (leftAt (t - 1) < 0.0f && leftAt (t) >= 0.0f)
        {
            const double x0 = leftAt (t - 1), x1 = leftAt (t);
            return (t - 1) + (-x0) / (x1 - x0);
        }
    return below;
}

OscilloscopeComponent::Trigger OscilloscopeComponent::findTrigger() const
{
    const Trigger freeRunning{(double) (ringSize - displaySize), false};

    float peak = 0.0f;
    for (int i = 0; i < ringSize; ++i)
        peak = std::max (peak, std::abs (leftAt (i)));
    if (!(peak > 0.0f))
        return freeRunning;

    const float upper = hysteresis * peak, lower = -upper;
    int lastBelow = -1;

    for (int i = 0; i < ringSize; ++i)
    {
        const float x = leftAt (i);
        if (x < lower)
        {
            lastBelow = i;
        }
        else if (x >= upper && lastBelow >= 0)
        {
            const double crossing = crossingBetween (lastBelow, i);
            // Later crossings leave even less than a whole display after them.
            if (crossing > (double) (ringSize - displaySize))
                return freeRunning;
            return {crossing, true};
        }
    }

    return freeRunning;
}

void OscilloscopeComponent::paintGrid (juce::Graphics& g, float w, float h) const
{
    g.fillAll (ViewPainting::background());

    g.setColour (ViewPainting::gridColour());
    for (int k = 1; k <= 9; ++k)
        g.drawVerticalLine ((int) ((float) k * (w / 10.0f)), 0.0f, h);
    for (int k = 1; k <= 5; ++k)
        g.drawHorizontalLine ((int) ((float) k * (h / 6.0f)), 0.0f, w);

    g.setColour (juce::Colours::darkgrey.withAlpha ((juce::uint8) 0x4c));
    g.drawHorizontalLine ((int) (0.5f * h), 0.0f, w);
}

void OscilloscopeComponent::makePoints (const std::array<float, ringSize>& ring, int start, float fraction, float w,
                                        float h, std::vector<juce::Point<float>>& points) const
{
    const float xStep = w / (float) (displaySize - 1);
    const float halfHeight = 0.5f * h;

    for (int j = 0; j < displaySize; ++j)
    {
        const float sample = ring[(size_t) ((start + j) % ringSize)];
        const float y = juce::jlimit (0.0f, h, (1.0f - 0.9f * sample) * halfHeight);
        // Shifted by the crossing's fraction of a sample, so the trigger sits at x = 0 exactly.
        const float x = fraction == 0.0f && j == displaySize - 1 ? w : ((float) j - fraction) * xStep;
        // NaN samples would poison the trace: draw them on the centre line.
        points[(size_t) j] = {x, std::isfinite (y) ? y : halfHeight};
    }
}

void OscilloscopeComponent::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();

    if (!canvas.begin (g, *this, [&] (juce::Graphics& bg) { paintGrid (bg, w, h); }))
        return;

    const int first = (int) std::floor (trigger.offset);
    const int start = (scopeWritePos + first) % ringSize;
    const auto fraction = (float) (trigger.offset - first);
    makePoints (scopeBufferL, start, fraction, w, h, pointsL);
    makePoints (scopeBufferR, start, fraction, w, h, pointsR);
    canvas.drawTrace (pointsL, Theme::leftChannel(), 0xe6);
    canvas.drawTrace (pointsR, Theme::rightChannel(), 0xe6);
    canvas.finish (g);

    ViewPainting::drawOverlay (g, "TIME DOMAIN / OSCILLOSCOPE", hover,
                               hover ? readoutLines (readingAt (hover->x)) : juce::StringArray(), w, h);
}

void OscilloscopeComponent::setSampleRate (double newSampleRate)
{
    if (newSampleRate > 0.0 && std::isfinite (newSampleRate))
        sampleRate = newSampleRate;
}

OscilloscopeComponent::Reading OscilloscopeComponent::readingAt (float x) const
{
    // The display's samples sit (j - fraction) steps from the left edge; take the nearest.
    const int first = (int) std::floor (trigger.offset);
    const auto fraction = trigger.offset - first;
    const double step = getWidth() > 0 ? (double) getWidth() / (double) (displaySize - 1) : 1.0;
    const int j = juce::jlimit (0, displaySize - 1, (int) std::lround ((double) x / step + fraction));

    const auto at = (size_t) ((scopeWritePos + first + j) % ringSize);
    return {((double) j - fraction) / sampleRate * 1000.0, scopeBufferL[at], scopeBufferR[at]};
}

juce::StringArray OscilloscopeComponent::readoutLines (const Reading& r)
{
    const auto value = [] (float v)
    {
        const auto db = std::abs (v) > 0.0f ? juce::String (20.0 * std::log10 (std::abs ((double) v)), 1) + " dBFS"
                                            : juce::String ("-inf dBFS");
        return juce::String (v, 4) + "  (" + db + ")";
    };
    return {juce::String (r.milliseconds, 3) + " ms", "L " + value (r.left), "R " + value (r.right)};
}

void OscilloscopeComponent::showReadoutAt (std::optional<juce::Point<float>> cursor)
{
    hover = cursor;
    repaint();
}
