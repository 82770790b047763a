// Waterfall: history scrolling and colouring, and its resampling onto the view's pixels.
#include "views/WaterfallComponent.h"
#include "look/Theme.h"

#include "views/AxisGrid.h"
#include "views/FrequencyAxis.h"

#include "views/Readout.h"
#include "views/ViewPainting.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
// Below every level: a row made of it is black.
constexpr float belowEverything = -1.0e9f;

// NaN never wins: a cell keeps the loudest finite level of its points.
float louder (float a, float b)
{
    return (b > a || !(a == a)) ? b : a;
}
} // namespace

WaterfallComponent::WaterfallComponent() :
    rowRanges ((size_t) historyRows, {minDb, maxDb}), rowCleared ((size_t) historyRows, 0),
    rowEnds ((size_t) historyRows),
    legendImage (juce::Image::RGB, (int) legendWidth, 2, false, juce::SoftwareImageType())
{
    // Until the first row, the cells of the default 2048-point spectrum, all black.
    std::vector<float> f (1025), res (1025, (float) (sampleRate / 2048.0)), level (1025, belowEverything);
    for (size_t b = 0; b < f.size(); ++b)
        f[b] = (float) (b * sampleRate / 2048.0);
    useCellsOf ({f.data(), level.data(), level.data(), res.data(), (int) f.size()});
    std::fill (rowCleared.begin(), rowCleared.end(), 0);

    // The legend's two bars, a channel a row: the colours from the bottom of the range
    // to its top, the same for any range.
    juce::Image::BitmapData bars (legendImage, juce::Image::BitmapData::writeOnly);
    for (int x = 0; x < legendImage.getWidth(); ++x)
    {
        const float db = minDb + (maxDb - minDb) * (float) x / (float) (legendImage.getWidth() - 1);
        bars.setPixelColour (x, 0, juce::Colour (colourForLevels (db, minDb - 1.0f).getUnpremultiplied()));
        bars.setPixelColour (x, 1, juce::Colour (colourForLevels (minDb - 1.0f, db).getUnpremultiplied()));
    }
    setOpaque (true); // every pixel is painted: the window need not paint beneath
}

void WaterfallComponent::useCellsOf (const Readout::Curve& spectrum)
{
    const int n = spectrum.size;
    if (n <= 0 || (n == gridPoints && spectrum.frequencies[0] == gridFirst && spectrum.frequencies[n - 1] == gridLast))
        return;

    gridPoints = n;
    gridFirst = spectrum.frequencies[0];
    gridLast = spectrum.frequencies[n - 1];
    pointsPerCell = (n + maxCells - 1) / maxCells;
    const int cells = (n + pointsPerCell - 1) / pointsPerCell;

    // Each cell reaches half-way to its neighbours' points, so the cells tile the axis.
    const auto* f = spectrum.frequencies;
    cellLow.resize ((size_t) cells);
    cellHigh.resize ((size_t) cells);
    cellCentre.resize ((size_t) cells);
    for (int c = 0; c < cells; ++c)
    {
        const int first = c * pointsPerCell, last = std::min (n - 1, first + pointsPerCell - 1);
        cellLow[(size_t) c] = first > 0 ? 0.5f * (f[first - 1] + f[first]) : f[0] - 0.5f * spectrum.resolutions[0];
        cellHigh[(size_t) c] =
            last < n - 1 ? 0.5f * (f[last] + f[last + 1]) : f[n - 1] + 0.5f * spectrum.resolutions[n - 1];
        cellCentre[(size_t) c] = 0.5f * (f[first] + f[last]);
    }

    newLeft.assign ((size_t) cells, belowEverything);
    newRight.assign ((size_t) cells, belowEverything);
    levelsL.assign ((size_t) (cells * historyRows), belowEverything);
    levelsR.assign ((size_t) (cells * historyRows), belowEverything);

    // Rows of other points cannot be shown on these: the history starts afresh.
    clear();
}

juce::PixelARGB WaterfallComponent::colourForLevels (float leftDb, float rightDb) const
{
    return colourForLevels (leftDb, rightDb, minDb, maxDb);
}

juce::PixelARGB WaterfallComponent::colourForLevels (float leftDb, float rightDb, float lowDb, float highDb) const
{
    const auto strength = [lowDb, highDb] (float db)
    {
        const float v = juce::jlimit (0.0f, 1.0f, ViewPainting::normalise (db, lowDb, highDb));
        return v * v;
    };

    const float a = strength (leftDb);
    const float b = strength (rightDb);
    const auto channel = [] (float v) { return (juce::uint8) juce::jlimit (0.0f, 255.0f, v); };

    return juce::PixelARGB (255, channel (255.0f * b), channel (229.0f * a + 145.0f * b), channel (255.0f * a));
}

void WaterfallComponent::addRow (const SpectrumEngine& engine, int pairsSinceLastRow)
{
    addRow ({engine.frequencies(), engine.pushMaximum (0), engine.pushMaximum (1), engine.resolutions(), engine.size()},
            pairsSinceLastRow);
}

void WaterfallComponent::addRow (const Readout::Curve& spectrum, int pairsSinceLastRow)
{
    if (spectrum.size <= 0)
        return;
    if (sampleRate > 0.0 && pairsSinceLastRow > 0)
        audioClock += (double) pairsSinceLastRow / sampleRate;

    useCellsOf (spectrum);

    const int cells = numCells();
    for (int c = 0; c < cells; ++c)
    {
        const int first = c * pointsPerCell, last = std::min (spectrum.size - 1, first + pointsPerCell - 1);
        float l = spectrum.leftDb[first], r = spectrum.rightDb[first];
        for (int p = first + 1; p <= last; ++p)
        {
            l = louder (l, spectrum.leftDb[p]);
            r = louder (r, spectrum.rightDb[p]);
        }
        newLeft[(size_t) c] = l;
        newRight[(size_t) c] = r;
    }

    // Every row already shows this: scrolling would change no pixel.
    const auto topOffset = (size_t) (ringTop * cells);
    const bool sameAsTop =
        rowCleared[(size_t) ringTop] == 0 && rowRanges[(size_t) ringTop] == std::pair{minDb, maxDb} &&
        std::memcmp (levelsL.data() + topOffset, newLeft.data(), sizeof (float) * (size_t) cells) == 0 &&
        std::memcmp (levelsR.data() + topOffset, newRight.data(), sizeof (float) * (size_t) cells) == 0;
    if (sameAsTop && identicalRowsOnTop >= historyRows)
        return;
    identicalRowsOnTop = sameAsTop ? identicalRowsOnTop + 1 : 1;

    // The rows are a ring, newest at ringTop: scrolling moves nothing.
    ringTop = (ringTop + historyRows - 1) % historyRows;
    const auto offset = (size_t) (ringTop * cells);
    std::copy (newLeft.begin(), newLeft.end(), levelsL.begin() + (std::ptrdiff_t) offset);
    std::copy (newRight.begin(), newRight.end(), levelsR.begin() + (std::ptrdiff_t) offset);
    rowRanges[(size_t) ringTop] = {minDb, maxDb};
    rowCleared[(size_t) ringTop] = 0;
    rowEnds[(size_t) ringTop] = audioClock;
    rowsFilled = std::min (historyRows, rowsFilled + 1);

    shownValid = false;
    if (displayValid)
        resampleRow (ringTop);

    repaint();
}

juce::Colour WaterfallComponent::historyColourAt (int cell, int rowsAgo) const
{
    if (!juce::isPositiveAndBelow (cell, numCells()) || !juce::isPositiveAndBelow (rowsAgo, historyRows))
        return {};
    const int slot = (ringTop + rowsAgo) % historyRows;
    if (rowCleared[(size_t) slot] != 0)
        return juce::Colours::transparentBlack;
    const auto index = (size_t) (slot * numCells() + cell);
    const auto [low, high] = rowRanges[(size_t) slot];
    return juce::Colour (colourForLevels (levelsL[index], levelsR[index], low, high).getUnpremultiplied());
}

void WaterfallComponent::clear()
{
    std::fill (rowCleared.begin(), rowCleared.end(), 1);
    identicalRowsOnTop = 0;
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
    juce::Image::BitmapData dst (displayImage, juce::Image::BitmapData::writeOnly);
    auto* to = reinterpret_cast<juce::PixelRGB*> (dst.getLinePointer (slot));

    // A cleared row shows the window's background.
    if (rowCleared[(size_t) slot] != 0)
    {
        for (size_t j = 0; j < columnCells.size(); ++j)
            to[j].set (displayBackground);
        return;
    }

    // Each column: the loudest of the cells it covers, per channel.
    const auto offset = (size_t) (slot * numCells());
    const float* l = levelsL.data() + offset;
    const float* r = levelsR.data() + offset;
    const auto [low, high] = rowRanges[(size_t) slot];
    for (size_t j = 0; j < columnCells.size(); ++j)
    {
        const auto [first, last] = columnCells[j];
        float left = l[first], right = r[first];
        for (int c = first + 1; c <= last; ++c)
        {
            left = louder (left, l[c]);
            right = louder (right, r[c]);
        }
        to[j].set (displayBackground);
        to[j].blend (colourForLevels (left, right, low, high));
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

std::pair<int, int> WaterfallComponent::cellsForColumn (int column, int width) const
{
    const int cells = numCells();
    if (cells == 0 || width <= 0)
        return {0, 0};

    // The column's span on the spectrum's own axis, and every cell reaching into it: a
    // tone lights the columns around the x where the spectrum draws its peak.
    const FrequencyAxis axis{minFreq, maxFreq, logScale};
    const float a = axis.toFrequency ((float) column, (float) width);
    const float b = axis.toFrequency ((float) column + 1.0f, (float) width);
    // Also catches a degenerate log range (NaN).
    if (!(a <= b))
        return {0, 0};

    const int first = (int) (std::upper_bound (cellHigh.begin(), cellHigh.end(), a) - cellHigh.begin());
    const int last = (int) (std::lower_bound (cellLow.begin(), cellLow.end(), b) - cellLow.begin()) - 1;
    const int from = juce::jlimit (0, cells - 1, first);
    return {from, juce::jlimit (from, cells - 1, last)};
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
        columnCells.resize ((size_t) pw);
        for (int j = 0; j < pw; ++j)
            columnCells[(size_t) j] = cellsForColumn (j, pw);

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

    paintScales (g, (float) w, (float) h);
    ViewPainting::drawOverlay (g, "SONOGRAM / WATERFALL", hover,
                               hover ? readoutLines (readingAt (*hover), midSide) : juce::StringArray(), (float) w,
                               (float) h);
}

std::vector<AxisGrid::Line> WaterfallComponent::timeLines (float height) const
{
    // A line where the rows reach each whole second before the newest, while the
    // rows seen so far last.
    std::vector<AxisGrid::Line> lines;
    if (rowsFilled == 0)
        return lines;
    const double newest = rowEnds[(size_t) ringTop];
    int second = 1;
    for (int row = 0; row < rowsFilled; ++row)
    {
        const double ago = newest - rowEnds[(size_t) ((ringTop + row) % historyRows)];
        if (ago >= second)
        {
            lines.push_back ({(float) row * height / (float) historyRows, juce::String (second) + " s"});
            second = (int) std::floor (ago) + 1;
        }
    }
    return lines;
}

void WaterfallComponent::paintScales (juce::Graphics& g, float w, float h) const
{
    g.setFont (10.0f);
    const auto ink = Theme::colour (Theme::Role::caption);
    // Labels sit on a veil of the window's background, readable over any picture.
    const auto veil = Theme::colour (Theme::Role::background).withAlpha (0.7f);
    const auto label = [&] (const juce::String& text, juce::Rectangle<float> box, juce::Justification where)
    {
        const float textWidth = juce::Font (10.0f).getStringWidthFloat (text) + 4.0f;
        auto back = box.withSizeKeepingCentre (textWidth, box.getHeight());
        if (where == juce::Justification::left)
            back.setX (box.getX());
        else if (where == juce::Justification::right)
            back.setX (box.getRight() - textWidth);
        g.setColour (veil);
        g.fillRect (back);
        g.setColour (ink);
        g.drawText (text, back, juce::Justification::centred, false);
    };

    // The spectrum's frequency axis along the bottom.
    const FrequencyAxis axis{minFreq, maxFreq, logScale};
    const auto lines = AxisGrid::frequencyLines (axis, w);
    g.setColour (ViewPainting::gridColour());
    for (const auto& line : lines)
        g.drawVerticalLine ((int) line.position, h - AxisGrid::frequencyLabelHeight - 2.0f * AxisGrid::labelMargin, h);
    for (const auto& line : AxisGrid::readableFrequencyLabels (lines, w))
        label (line.label, AxisGrid::frequencyLabelBox (line.position, w, h), juce::Justification::centred);

    // Time down the left edge, whole seconds before the newest row.
    for (const auto& line : timeLines (h))
    {
        g.setColour (ink);
        g.drawHorizontalLine ((int) line.position, 0.0f, timeTickLength);
        label (line.label, {timeTickLength + 2.0f, line.position - 5.0f, 40.0f, 10.0f}, juce::Justification::left);
    }

    // The colour scale at the top right: each channel from the range's bottom to its top.
    const juce::Rectangle<float> legend (w - legendWidth - 8.0f, 8.0f, legendWidth, 2.0f * legendBarHeight + 14.0f);
    g.setColour (veil);
    g.fillRect (legend.expanded (3.0f));
    for (int channel = 0; channel < 2; ++channel)
    {
        const auto bar =
            juce::Rectangle<float> (legend.getX() + 10.0f, legend.getY() + (float) channel * (legendBarHeight + 2.0f),
                                    legendWidth - 10.0f, legendBarHeight);
        g.drawImage (legendImage, bar.getX(), bar.getY(), bar.getWidth(), bar.getHeight(), 0, channel,
                     legendImage.getWidth(), 1);
        g.setColour (ink);
        g.drawText (channel == 0 ? (midSide ? "M" : "L") : (midSide ? "S" : "R"),
                    juce::Rectangle<float> (legend.getX(), bar.getY() - 2.0f, 10.0f, legendBarHeight + 4.0f),
                    juce::Justification::centredLeft, false);
    }
    g.setColour (ink);
    const auto ends =
        juce::Rectangle<float> (legend.getX() + 10.0f, legend.getBottom() - 11.0f, legendWidth - 10.0f, 10.0f);
    g.drawText (juce::String (juce::roundToInt (minDb)), ends, juce::Justification::left, false);
    g.drawText (juce::String (juce::roundToInt (maxDb)) + " dB", ends, juce::Justification::right, false);
}

WaterfallComponent::Reading WaterfallComponent::readingAt (juce::Point<float> point) const
{
    Reading r;
    const int w = getWidth(), h = getHeight();
    if (w <= 0 || h <= 0 || !(sampleRate > 0.0))
        return r;

    // The history row and the column's cells under the point, as the picture maps them.
    const int row = juce::jlimit (0, historyRows - 1, (int) std::floor (point.y * (float) historyRows / (float) h));
    const auto [first, last] = cellsForColumn (juce::jlimit (0, w - 1, (int) std::floor (point.x)), w);
    r.frequency = cellCentre[(size_t) first];
    r.resolution = cellHigh[(size_t) first] - cellLow[(size_t) first];

    if (row >= rowsFilled)
    {
        r.secondsAgo = std::numeric_limits<double>::quiet_NaN();
        r.leftDb = r.rightDb = -std::numeric_limits<double>::infinity();
        return r;
    }

    // The column shows the loudest of its cells: read that one.
    const int slot = (ringTop + row) % historyRows;
    const auto offset = (size_t) (slot * numCells());
    const auto level = [&] (int c) { return louder (levelsL[offset + (size_t) c], levelsR[offset + (size_t) c]); };
    int loudest = first;
    for (int c = first + 1; c <= last; ++c)
        if (level (c) > level (loudest) || !(level (loudest) == level (loudest)))
            loudest = c;

    r.frequency = cellCentre[(size_t) loudest];
    r.resolution = cellHigh[(size_t) loudest] - cellLow[(size_t) loudest];
    r.secondsAgo = rowEnds[(size_t) ringTop] - rowEnds[(size_t) slot];
    r.leftDb = levelsL[offset + (size_t) loudest];
    r.rightDb = levelsR[offset + (size_t) loudest];
    return r;
}

void WaterfallComponent::setMidSide (bool showsMidSide)
{
    midSide = showsMidSide;
    repaint();
}

juce::StringArray WaterfallComponent::readoutLines (const Reading& r, bool showsMidSide)
{
    const auto ago =
        std::isnan (r.secondsAgo) ? juce::String ("no audio yet") : juce::String (r.secondsAgo, 2) + " s ago";
    return {Readout::hertz (r.frequency) + juce::String::fromUTF8 ("  \xc2\xb1") +
                juce::String (r.resolution / 2.0, 1) + " Hz   " + Readout::noteName (r.frequency),
            ago, Readout::levels (r.leftDb, r.rightDb, showsMidSide)};
}

void WaterfallComponent::showReadoutAt (std::optional<juce::Point<float>> cursor)
{
    hover = cursor;
    repaint();
}
