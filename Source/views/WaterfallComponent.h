// Sonogram view: a 256-row history of spectra (left cyan, right orange, newest row on
// top), each view column showing the loudest of the history cells it covers.
#pragma once

#include "analysis/SpectrumEngine.h"
#include "views/AxisGrid.h"
#include "views/Readout.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <optional>
#include <vector>

class WaterfallComponent : public juce::Component
{
public:
    static constexpr int historyRows = 256;
    /** The history keeps at most this many cells a row: finer spectra are pooled, each
        cell keeping the loudest of its points. */
    static constexpr int maxCells = 2049;

    WaterfallComponent();
    ~WaterfallComponent() override = default;

    void paint (juce::Graphics&) override;
    void resized() override {}

    /** Scrolls the history down one row and makes the new top row from a spectrum (the
        levels in dB at its points) with the current level range; the row stands for the
        last pairsSinceLastRow pairs of audio. Spectra on other points than the rows
        before start the history afresh. A row like every row already shown changes
        nothing and repaints nothing. */
    void addRow (const Readout::Curve& spectrum, int pairsSinceLastRow = 0);
    /** A row from the loudest levels of the engine's last push. */
    void addRow (const SpectrumEngine& engine, int pairsSinceLastRow = 0);

    /** Makes the history transparent. */
    void clear();

    void setSampleRate (double newSampleRate);
    void setDbRange (float minimum, float maximum);
    void setFrequencyRange (float minimum, float maximum);
    void setLogScale (bool shouldBeLog);

    /** What the view shows under a point: the loudest cell of the column's, its
        frequency and width, how long before the newest row its row was, and both
        channels' levels there. */
    struct Reading
    {
        double frequency = 0.0, resolution = 0.0;
        double secondsAgo = 0.0; // NaN: no row there yet
        double leftDb = 0.0, rightDb = 0.0;
    };
    Reading readingAt (juce::Point<float> point) const;
    /** The readout's lines for a reading, as drawn. */
    static juce::StringArray readoutLines (const Reading& reading, bool midSide = false);
    /** The rows are mid and side rather than left and right (the spectrum's choice). */
    void setMidSide (bool showsMidSide);
    /** Shows the readout for a cursor at this point, or hides it. */
    void showReadoutAt (std::optional<juce::Point<float>> cursor);
    void mouseMove (const juce::MouseEvent& e) override { showReadoutAt (e.position); }
    void mouseExit (const juce::MouseEvent&) override { showReadoutAt (std::nullopt); }

    /** The history cells display column j of a view w wide covers, first and last. */
    std::pair<int, int> cellsForColumn (int column, int width) const;
    int numCells() const { return (int) cellLow.size(); }

    /** Colour of a history pixel for a left and a right level, in the current range. */
    juce::PixelARGB colourForLevels (float leftDb, float rightDb) const;

    bool logScale = false, midSide = false;
    float minDb = -180.0f, maxDb = 0.0f;
    float minFreq = 20.0f, maxFreq = 20000.0f;
    double sampleRate = 44100.0;

    /** The time scale: a line (y in a view this high) where the rows reach each whole
        second before the newest row. */
    std::vector<AxisGrid::Line> timeLines (float height) const;

    /** The colour the history holds for a cell, rowsAgo rows before the newest. */
    juce::Colour historyColourAt (int cell, int rowsAgo) const;

private:
    /** The frequency axis, the time scale and the colour legend over the picture. */
    void paintScales (juce::Graphics& g, float w, float h) const;
    static constexpr float timeTickLength = 6.0f, legendWidth = 110.0f, legendBarHeight = 6.0f;

    /** Takes a spectrum's points as the history's cells, if they are not already. */
    void useCellsOf (const Readout::Curve& spectrum);
    juce::PixelARGB colourForLevels (float leftDb, float rightDb, float lowDb, float highDb) const;

    /** The history resampled onto the view's columns must be made again from scratch. */
    void invalidateDisplay();
    void resampleRow (int slot);

    // The cells: each a run of the spectrum's points, with its frequency span and
    // centre; pointsPerCell points each (1 unless pooled).
    std::vector<float> cellLow, cellHigh, cellCentre;
    int pointsPerCell = 1, gridPoints = 0;
    float gridFirst = 0.0f, gridLast = 0.0f;
    std::vector<float> newLeft, newRight;

    // The history: levels per cell, a ring of rows, newest at ringTop, each row with the
    // level range its colours were made in and the audio time at which it ended.
    std::vector<float> levelsL, levelsR;
    std::vector<std::pair<float, float>> rowRanges;
    std::vector<char> rowCleared;
    std::vector<double> rowEnds;
    int ringTop = 0, rowsFilled = 0, identicalRowsOnTop = 0;
    double audioClock = 0.0;
    std::optional<juce::Point<float>> hover;
    juce::Image legendImage;

    // The history resampled onto the view's columns, in the same ring order: only a new
    // row is resampled, unless the size, a range, the scale or the cells changed.
    juce::Image displayImage;
    std::vector<std::pair<int, int>> columnCells;
    juce::PixelARGB displayBackground{0, 0, 0, 0}; // what cleared rows show: the window's background

    // The view's pixels: each row a copy of the display row it falls on, so painting is a
    // plain blit rather than a scaling of the whole picture.
    juce::Image shownImage;
    std::vector<int> rowForLine;
    bool shownValid = false;
    bool displayValid = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WaterfallComponent)
};
