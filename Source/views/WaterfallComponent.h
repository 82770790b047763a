// Sonogram view: a 256-row history of coloured spectra (left cyan, right orange,
// newest row on top), resampled onto the view's pixels when painted.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <optional>
#include <vector>

class WaterfallComponent : public juce::Component
{
public:
    static constexpr int numBins = 1025;
    static constexpr int historyRows = 256;

    WaterfallComponent();
    ~WaterfallComponent() override = default;

    void paint (juce::Graphics&) override;
    void resized() override {}

    /** Scrolls the history down one row and colours the new top row from the two
        dB spectra with the current level range; the row stands for the last
        pairsSinceLastRow pairs of audio. A row like every row already shown changes
        nothing and repaints nothing. */
    void addRow (const std::array<float, numBins>& leftDb, const std::array<float, numBins>& rightDb,
                 int pairsSinceLastRow = 0);

    /** Makes the history transparent. */
    void clear();

    void setSampleRate (double newSampleRate);
    void setDbRange (float minimum, float maximum);
    void setFrequencyRange (float minimum, float maximum);
    void setLogScale (bool shouldBeLog);

    /** What the view shows under a point: the bin's frequency, how long before the newest
        row its row was, and both channels' levels there. */
    struct Reading
    {
        double frequency = 0.0, resolution = 0.0;
        double secondsAgo = 0.0; // NaN: no row there yet
        double leftDb = 0.0, rightDb = 0.0;
    };
    Reading readingAt (juce::Point<float> point) const;
    /** The readout's lines for a reading, as drawn. */
    static juce::StringArray readoutLines (const Reading& reading);
    /** Shows the readout for a cursor at this point, or hides it. */
    void showReadoutAt (std::optional<juce::Point<float>> cursor);
    void mouseMove (const juce::MouseEvent& e) override { showReadoutAt (e.position); }
    void mouseExit (const juce::MouseEvent&) override { showReadoutAt (std::nullopt); }

    /** History column (bin) shown in display column j of a view w wide. */
    int binForColumn (int column, int width) const;

    /** Colour of a history pixel for a left and a right level. */
    juce::PixelARGB colourForLevels (float leftDb, float rightDb) const;

    bool logScale = false;
    float minDb = -180.0f, maxDb = 0.0f;
    float minFreq = 20.0f, maxFreq = 20000.0f;
    double sampleRate = 44100.0;

    /** The colour the history holds for a bin, rowsAgo rows before the newest. */
    juce::Colour historyColourAt (int bin, int rowsAgo) const;

private:
    // The rows' colours, one column per bin: a ring of rows, newest at ringTop.
    juce::Image historyImage;

    /** The history resampled onto the view's columns must be made again from scratch. */
    void invalidateDisplay();
    void resampleRow (int slot);

    // The history resampled onto the view's columns, in the same ring order: only a new
    // row is resampled, unless the size, a range, the scale or the rate changed.
    juce::Image displayImage;
    std::vector<int> columnBins;
    juce::PixelARGB displayBackground{0, 0, 0, 0}; // what cleared rows show: the window's background

    // The view's pixels: each row a copy of the display row it falls on, so painting is a
    // plain blit rather than a scaling of the whole picture.
    juce::Image shownImage;
    std::vector<int> rowForLine;
    bool shownValid = false;
    bool displayValid = false;
    std::vector<juce::PixelARGB> newRow;
    int identicalRowsOnTop = 0;

    // The levels behind the picture, for the readout: a ring of rows, newest at ringTop,
    // with the audio time at which each row ended.
    std::vector<float> levelsL, levelsR;
    std::vector<double> rowEnds;
    int ringTop = 0, rowsFilled = 0;
    double audioClock = 0.0;
    std::optional<juce::Point<float>> hover;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WaterfallComponent)
};
