// Hover readouts: note names, and the spectrum's reading of a tone between bins against
// the tone that made it.
#include "views/OscilloscopeComponent.h"
#include "views/Readout.h"
#include "views/SpectrumComponent.h"
#include "views/WaterfallComponent.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

TEST (Readout, NoteNamesAcrossOctavesAndAtHalfASemitone)
{
    struct Case
    {
        double hz;
        const char* name;
    };
    const auto cents = [] (double hz, double c) { return hz * std::pow (2.0, c / 1200.0); };
    const Case cases[] = {
        {440.0, "A4 +0 ct"},
        {261.6256, "C4 +0 ct"},
        {27.5, "A0 +0 ct"},
        {4186.009, "C8 +0 ct"},
        {cents (440.0, 3.0), "A4 +3 ct"},
        {cents (440.0, -49.0), "A4 -49 ct"},
        {cents (440.0, 49.0), "A4 +49 ct"},
        {cents (440.0, 51.0), "A#4 -49 ct"},
        {cents (261.6256, -51.0), "B3 +49 ct"},
        {16.3516, "C0 +0 ct"},
    };
    for (const auto& c : cases)
        EXPECT_EQ (Readout::noteName (c.hz), juce::String (c.name)) << c.hz;
    EXPECT_EQ (Readout::noteName (0.0), "-");
}

// Both the spectrum's and the sonogram's readouts print through these: a silent or
// broken channel reads "-inf" in either, never "nan".
TEST (Readout, FrequenciesAndLevelsAsPrinted)
{
    EXPECT_EQ (Readout::hertz (440.0), "440.0 Hz");
    EXPECT_EQ (Readout::hertz (999.94), "999.9 Hz");
    EXPECT_EQ (Readout::hertz (2344.4), "2344 Hz");

    const struct
    {
        double left, right;
        const char* text;
    } cases[] = {
        {-12.34, 0.0, "L -12.3 dB   R 0.0 dB"},
        {-178.9, -179.0, "L -178.9 dB   R -inf dB"},
        {std::nan (""), -std::numeric_limits<double>::infinity(), "L -inf dB   R -inf dB"},
    };
    for (const auto& c : cases)
        EXPECT_EQ (Readout::levels (c.left, c.right), juce::String (c.text)) << c.text;
}

TEST (Readout, ATwoChannelToneBetweenBinsReadsItsFrequencyAndLevel)
{
    for (const double tone : {1000.0, 1011.7, 3333.3})
    {
        SpectrumComponent s;
        s.setSampleRate (48000.0);
        s.setFrequencyRange (20.0f, 20000.0f);
        s.setSize (620, 206);
        std::vector<float> l (4096), r (4096);
        for (int i = 0; i < 4096; ++i)
        {
            l[(size_t) i] = (float) (0.5 * std::sin (2.0 * M_PI * tone * i / 48000.0));
            r[(size_t) i] = (float) (0.1 * std::sin (2.0 * M_PI * tone * i / 48000.0));
        }
        s.pushSamples (l.data(), r.data(), 4096);

        // A few pixels beside the tone: the readout snaps to it.
        const float x = s.frequencyToX ((float) tone, 620.0f) + 3.0f;
        const auto reading = s.readingAt (x);
        EXPECT_TRUE (reading.onPeak) << tone;
        EXPECT_NEAR (reading.frequency, tone, 1.0) << tone;
        EXPECT_NEAR (reading.leftDb, 20.0 * std::log10 (0.5), 0.1) << tone;
        EXPECT_NEAR (reading.rightDb, 20.0 * std::log10 (0.1), 0.1) << tone;
        EXPECT_NEAR (reading.resolution, 48000.0 / 2048.0, 1e-9);
    }
}

TEST (Readout, AwayFromAnyPeakTheCursorsOwnFrequency)
{
    SpectrumComponent s;
    s.setSampleRate (48000.0);
    s.setFrequencyRange (20.0f, 20000.0f);
    s.setSize (620, 206);
    std::vector<float> quiet (4096, 0.0f);
    s.pushSamples (quiet.data(), quiet.data(), 4096);

    const auto reading = s.readingAt (310.0f);
    EXPECT_FALSE (reading.onPeak);
    EXPECT_NEAR (reading.frequency, 20.0 + 0.5 * 19980.0, 1.0);
    const auto lines = SpectrumComponent::readoutLines (reading);
    ASSERT_EQ (lines.size(), 3);
    // Above 1 kHz in whole hertz: not every digit of a double.
    EXPECT_TRUE (lines[0].upToFirstOccurrenceOf (" Hz", false, false).containsOnly ("0123456789")) << lines[0];
    EXPECT_TRUE (lines[2].contains ("-inf")) << lines[2];
}

// The readout is drawn inside the view wherever the cursor is, and goes with it.
TEST (Readout, TheBoxStaysInsideTheViewAtItsEdges)
{
    SpectrumComponent s;
    s.setSampleRate (48000.0);
    s.setSize (400, 150);
    std::vector<float> quiet (4096, 0.0f);
    s.pushSamples (quiet.data(), quiet.data(), 4096);
    const auto plain = s.createComponentSnapshot (s.getLocalBounds());

    for (const auto corner : {juce::Point<float> (2.0f, 2.0f), juce::Point<float> (398.0f, 148.0f),
                              juce::Point<float> (398.0f, 2.0f), juce::Point<float> (2.0f, 148.0f)})
    {
        s.showReadoutAt (corner);
        const auto shot = s.createComponentSnapshot (s.getLocalBounds());
        // Some pixels changed, and all of them within 170 x 60 of the cursor: the box is
        // beside it, turned back inside the view where it would leave it.
        int changed = 0;
        for (int y = 0; y < 150; ++y)
            for (int x = 0; x < 400; ++x)
                if (shot.getPixelAt (x, y) != plain.getPixelAt (x, y))
                {
                    ++changed;
                    ASSERT_LT (std::abs ((float) x - corner.x), 170.0f) << corner.toString();
                    ASSERT_LT (std::abs ((float) y - corner.y), 70.0f) << corner.toString();
                }
        EXPECT_GT (changed, 200) << corner.toString();
    }

    s.showReadoutAt (std::nullopt);
    const auto after = s.createComponentSnapshot (s.getLocalBounds());
    EXPECT_EQ (after.getPixelAt (200, 75), plain.getPixelAt (200, 75));
}

// The oscilloscope's readout: time from the trigger and both channels' values at the
// cursor's sample, against the sine that made them.
TEST (Readout, TheOscilloscopeReadsTimeFromTheTriggerAndBothValues)
{
    OscilloscopeComponent scope;
    scope.setSampleRate (48000.0);
    scope.setSize (2047, 200); // one pixel per sample

    std::vector<float> l (4096), r (4096);
    for (int i = 0; i < 4096; ++i)
    {
        l[(size_t) i] = (float) (0.8 * std::sin (2.0 * M_PI * 480.0 * i / 48000.0));
        r[(size_t) i] = -0.5f * l[(size_t) i];
    }
    scope.pushSamples (l.data(), r.data(), 4096);
    const auto trigger = scope.findTrigger();
    ASSERT_TRUE (trigger.triggered);

    for (const int j : {0, 25, 500, 2000})
    {
        const auto reading = scope.readingAt ((float) j - (float) (trigger.offset - std::floor (trigger.offset)));
        const auto sample = (size_t) std::floor (trigger.offset) + (size_t) j;
        EXPECT_NEAR (reading.milliseconds, ((double) sample - trigger.offset) / 48.0, 1.0 / 48.0) << j;
        EXPECT_EQ (reading.left, l[sample]) << j;
        EXPECT_EQ (reading.right, r[sample]) << j;
    }

    const auto lines = OscilloscopeComponent::readoutLines ({1.5, 0.5f, 0.0f});
    EXPECT_EQ (lines[0], "1.500 ms");
    EXPECT_TRUE (lines[1].contains ("0.5") && lines[1].contains ("-6.0 dBFS")) << lines[1];
    EXPECT_TRUE (lines[2].contains ("-inf dBFS")) << lines[2];
}

// The sonogram's readout: the frequency of the bin under the cursor, how long before the
// newest row its row was, and the levels the row was made from.
TEST (Readout, TheSonogramReadsFrequencyAgeAndBothLevels)
{
    WaterfallComponent waterfall;
    waterfall.setSampleRate (48000.0);
    waterfall.setSize (600, WaterfallComponent::historyRows); // one pixel per row

    // Ten rows of 768 pairs each: row k (0 newest) has -20 - k dB left, -40 - k right at bin 100.
    constexpr int toneBin = 100;
    std::vector<float> hz (1025), width (1025, 48000.0f / 2048.0f);
    for (size_t b = 0; b < hz.size(); ++b)
        hz[b] = (float) b * width[b];
    for (int age = 9; age >= 0; --age)
    {
        std::vector<float> l (1025, -120.0f), r (1025, -120.0f);
        l[toneBin] = -20.0f - (float) age;
        r[toneBin] = -40.0f - (float) age;
        waterfall.addRow (Readout::Curve{hz.data(), l.data(), r.data(), width.data(), 1025}, 768);
    }

    // A column whose cells include the tone's: it shows the tone, the loudest of them.
    int column = 0;
    while (column < 600 && waterfall.cellsForColumn (column, 600).second < toneBin)
        ++column;
    ASSERT_LT (column, 600);

    for (const int row : {0, 3, 9})
    {
        const auto reading = waterfall.readingAt ({(float) column + 0.5f, (float) row + 0.5f});
        EXPECT_DOUBLE_EQ (reading.frequency, toneBin * 48000.0 / 2048.0) << row;
        EXPECT_NEAR (reading.secondsAgo, row * 768.0 / 48000.0, 1e-9) << row;
        EXPECT_DOUBLE_EQ (reading.leftDb, -20.0 - row) << row;
        EXPECT_DOUBLE_EQ (reading.rightDb, -40.0 - row) << row;
    }

    // Below the rows seen so far there is nothing to read.
    const auto empty = waterfall.readingAt ({(float) column, 200.5f});
    EXPECT_TRUE (std::isnan (empty.secondsAgo));

    // 2343.75 Hz is 28.96 semitones above A4: D7, 4 cents flat.
    const auto lines = WaterfallComponent::readoutLines (waterfall.readingAt ({(float) column + 0.5f, 3.5f}));
    ASSERT_EQ (lines.size(), 3);
    EXPECT_TRUE (lines[0].startsWith ("2344 Hz")) << lines[0];
    EXPECT_TRUE (lines[0].contains ("D7 -4 ct")) << lines[0];
    EXPECT_EQ (lines[1], "0.05 s ago");
    EXPECT_EQ (lines[2], "L -23.0 dB   R -43.0 dB");

    // Drawn inside the view at its corner.
    const auto plain = waterfall.createComponentSnapshot (waterfall.getLocalBounds());
    waterfall.showReadoutAt (juce::Point<float> (598.0f, 254.0f));
    const auto shot = waterfall.createComponentSnapshot (waterfall.getLocalBounds());
    int changed = 0;
    for (int y = 0; y < shot.getHeight(); ++y)
        for (int x = 0; x < shot.getWidth(); ++x)
            if (shot.getPixelAt (x, y) != plain.getPixelAt (x, y))
            {
                ++changed;
                ASSERT_GT (x, 598 - 250);
                ASSERT_GT (y, 254 - 70);
            }
    EXPECT_GT (changed, 200);
}
