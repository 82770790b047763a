// Waterfall: history scrolling and colouring, and its resampling onto the view's pixels.
#include "views/WaterfallComponent.h"
#include "look/Theme.h"

#include "views/FrequencyAxis.h"

#include "views/Readout.h"
#include "views/ViewPainting.h"

#include <cmath>
#include <cstring>

namespace
{
// Raw pixel access is exact here: the history is ARGB, its pixels either opaque or
// transparent black, which premultiplication leaves unchanged.
juce::PixelARGB* pixelRow (juce::Image::BitmapData& data, int row)
{
    return reinterpret_cast<juce::PixelARGB*> (data.getLinePointer (row));
}
} // namespace

WaterfallComponent::WaterfallComponent() :
    historyImage (juce::Image::ARGB, numBins, historyRows, false, juce::SoftwareImageType()), newRow ((size_t) numBins),
    levelsL ((size_t) (numBins * historyRows)), levelsR ((size_t) (numBins * historyRows)),
    rowEnds ((size_t) historyRows)
{
    historyImage.clear (historyImage.getBounds(), juce::Colours::black);
    setOpaque (true); // every pixel is painted: the window need not paint beneath
}

juce::PixelARGB WaterfallComponent::colourForLevels (float leftDb, float rightDb) const
{
    const auto strength = [this] (float db)
    {
        const float v = juce::jlimit (0.0f, 1.0f, ViewPainting::normalise (db, minDb, maxDb));
        return v * v;
    };

    const float a = strength (leftDb);
    const float b = strength (rightDb);
    const auto channel = [] (float v) { return (juce::uint8) juce::jlimit (0.0f, 255.0f, v); };

    return juce::PixelARGB (255, channel (255.0f * b), channel (229.0f * a + 145.0f * b), channel (255.0f * a));
}

void WaterfallComponent::addRow (const std::array<float, numBins>& leftDb, const std::array<float, numBins>& rightDb,
                                 int pairsSinceLastRow)
{
    if (sampleRate > 0.0 && pairsSinceLastRow > 0)
        audioClock += (double) pairsSinceLastRow / sampleRate;

    for (int x = 0; x < numBins; ++x)
        newRow[(size_t) x] = colourForLevels (leftDb[(size_t) x], rightDb[(size_t) x]);

    {
        // The history's rows are a ring, newest at ringTop: scrolling moves no pixels.
        juce::Image::BitmapData data (historyImage, juce::Image::BitmapData::readWrite);
        const bool sameAsTop =
            std::memcmp (pixelRow (data, ringTop), newRow.data(), sizeof (juce::PixelARGB) * (size_t) numBins) == 0;

        // Every row already shows this: scrolling would change no pixel.
        if (sameAsTop && identicalRowsOnTop >= historyRows)
            return;

        identicalRowsOnTop = sameAsTop ? identicalRowsOnTop + 1 : 1;

        ringTop = (ringTop + historyRows - 1) % historyRows;
        std::copy (leftDb.begin(), leftDb.end(), levelsL.begin() + ringTop * numBins);
        std::copy (rightDb.begin(), rightDb.end(), levelsR.begin() + ringTop * numBins);
        rowEnds[(size_t) ringTop] = audioClock;
        rowsFilled = std::min (historyRows, rowsFilled + 1);

        std::memcpy (pixelRow (data, ringTop), newRow.data(), sizeof (juce::PixelARGB) * (size_t) numBins);
    }

    shownValid = false;
    if (displayValid)
        resampleRow (ringTop);

    repaint();
}

juce::Colour WaterfallComponent::historyColourAt (int bin, int rowsAgo) const
{
    if (!juce::isPositiveAndBelow (bin, numBins) || !juce::isPositiveAndBelow (rowsAgo, historyRows))
        return {};
    return historyImage.getPixelAt (bin, (ringTop + rowsAgo) % historyRows);
}

void WaterfallComponent::clear()
{
    historyImage.clear (historyImage.getBounds(), juce::Colours::transparentBlack);
    identicalRowsOnTop = historyRows;
    rowsFilled = 0;
    invalidateDisplay();
    repaint();
}

void WaterfallComponent::invalidateDisplay()
{
    displayValid = false;
    shownValid = false;
}

void WaterfallComponent::resampleRow (int slot)
{
    juce::Image::BitmapData src (historyImage, juce::Image::BitmapData::readOnly);
    juce::Image::BitmapData dst (displayImage, juce::Image::BitmapData::writeOnly);
    const auto* from = pixelRow (src, slot);
    auto* to = reinterpret_cast<juce::PixelRGB*> (dst.getLinePointer (slot));

    // A cleared row shows the window's background through it.
    for (size_t j = 0; j < columnBins.size(); ++j)
    {
        to[j].set (displayBackground);
        to[j].blend (from[columnBins[j]]);
    }
}

void WaterfallComponent::setSampleRate (double newSampleRate)
{
    // The refresh tick sets the rate every 16 ms: repaint only when it changes, as
    // painting the traces is the costliest thing the window does.
    if (newSampleRate == sampleRate)
        return;

    sampleRate = newSampleRate;
    invalidateDisplay();
    repaint();
}

void WaterfallComponent::setDbRange (float minimum, float maximum)
{
    minDb = minimum;
    maxDb = maximum;
    repaint();
}

void WaterfallComponent::setFrequencyRange (float minimum, float maximum)
{
    minFreq = minimum;
    maxFreq = maximum;
    invalidateDisplay();
    repaint();
}

void WaterfallComponent::setLogScale (bool shouldBeLog)
{
    logScale = shouldBeLog;
    invalidateDisplay();
    repaint();
}

int WaterfallComponent::binForColumn (int column, int width) const
{
    if (!(sampleRate > 0.0) || width <= 0)
        return 0;

    // The column's centre on the spectrum's own axis, to the nearest bin: a tone lights
    // the columns around the x where the spectrum draws its peak.
    const float f = FrequencyAxis{minFreq, maxFreq, logScale}.toFrequency ((float) column + 0.5f, (float) width);
    const double bin = std::round ((double) f * 2048.0 / sampleRate);

    // Also catches a degenerate log range (NaN).
    if (!(bin > 0.0))
        return 0;
    if (bin >= (double) (numBins - 1))
        return numBins - 1;
    return (int) bin;
}

void WaterfallComponent::paint (juce::Graphics& g)
{
    Theme::useFor (*this);
    const int w = getWidth();
    const int h = getHeight();

    if (w <= 0 || h <= 0)
        return;

    // In physical pixels, so a HiDPI display gets one history column per device pixel.
    const float scale = juce::jlimit (0.25f, 8.0f, g.getInternalContext().getPhysicalPixelScaleFactor());
    const int pw = juce::jmax (1, juce::roundToInt ((float) w * scale));
    const int ph = juce::jmax (1, juce::roundToInt ((float) h * scale));

    // Opaque pixels: the renderer copies them to the window instead of blending each one.
    if (displayImage.getWidth() != pw)
    {
        displayImage = juce::Image (juce::Image::RGB, pw, historyRows, false, juce::SoftwareImageType());
        displayValid = false;
    }

    const auto background = Theme::colour (Theme::Role::background).getPixelARGB();
    if (background.getNativeARGB() != displayBackground.getNativeARGB())
    {
        displayBackground = background;
        displayValid = false;
    }

    if (!displayValid)
    {
        columnBins.resize ((size_t) pw);
        for (int j = 0; j < pw; ++j)
            columnBins[(size_t) j] = binForColumn (j, pw);

        for (int r = 0; r < historyRows; ++r)
            resampleRow (r);

        displayValid = true;
        shownValid = false;
    }

    if (shownImage.getWidth() != pw || shownImage.getHeight() != ph)
    {
        shownImage = juce::Image (juce::Image::RGB, pw, ph, false, juce::SoftwareImageType());
        // Each line shows the history row under its centre: nearest neighbour, as each
        // history pixel is a block of colour.
        rowForLine.resize ((size_t) ph);
        for (int y = 0; y < ph; ++y)
            rowForLine[(size_t) y] = juce::jmin (historyRows - 1, (int) (((double) y + 0.5) * historyRows / ph));
        shownValid = false;
    }

    // Not again when only the readout moved.
    if (!shownValid)
    {
        const juce::Image::BitmapData from (displayImage, juce::Image::BitmapData::readOnly);
        juce::Image::BitmapData to (shownImage, juce::Image::BitmapData::writeOnly);
        for (int y = 0; y < ph; ++y)
            std::memcpy (to.getLinePointer (y), from.getLinePointer ((ringTop + rowForLine[(size_t) y]) % historyRows),
                         (size_t) (pw * to.pixelStride));
        shownValid = true;
    }

    if (scale == 1.0f)
        g.drawImageAt (shownImage, 0, 0);
    else
        g.drawImageTransformed (shownImage,
                                juce::AffineTransform::scale ((float) w / (float) pw, (float) h / (float) ph));

    ViewPainting::drawOverlay (g, "SONOGRAM / WATERFALL", hover,
                               hover ? readoutLines (readingAt (*hover)) : juce::StringArray(), (float) w, (float) h);
}

WaterfallComponent::Reading WaterfallComponent::readingAt (juce::Point<float> point) const
{
    Reading r;
    const int w = getWidth(), h = getHeight();
    if (w <= 0 || h <= 0 || !(sampleRate > 0.0))
        return r;

    // The history row and bin under the point, as the picture maps them.
    const int row = juce::jlimit (0, historyRows - 1, (int) std::floor (point.y * (float) historyRows / (float) h));
    const int bin = binForColumn (juce::jlimit (0, w - 1, (int) std::floor (point.x)), w);
    r.resolution = sampleRate / 2048.0;
    r.frequency = bin * r.resolution;

    if (row >= rowsFilled)
    {
        r.secondsAgo = std::numeric_limits<double>::quiet_NaN();
        r.leftDb = r.rightDb = -std::numeric_limits<double>::infinity();
        return r;
    }

    const int slot = (ringTop + row) % historyRows;
    r.secondsAgo = rowEnds[(size_t) ringTop] - rowEnds[(size_t) slot];
    r.leftDb = levelsL[(size_t) (slot * numBins + bin)];
    r.rightDb = levelsR[(size_t) (slot * numBins + bin)];
    return r;
}

juce::StringArray WaterfallComponent::readoutLines (const Reading& r)
{
    const auto ago =
        std::isnan (r.secondsAgo) ? juce::String ("no audio yet") : juce::String (r.secondsAgo, 2) + " s ago";
    return {Readout::hertz (r.frequency) + juce::String::fromUTF8 ("  \xc2\xb1") +
                juce::String (r.resolution / 2.0, 1) + " Hz   " + Readout::noteName (r.frequency),
            ago, Readout::levels (r.leftDb, r.rightDb)};
}

void WaterfallComponent::showReadoutAt (std::optional<juce::Point<float>> cursor)
{
    hover = cursor;
    repaint();
}
