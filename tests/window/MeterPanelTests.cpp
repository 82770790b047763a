// The meter panel: the figures it shows come from the meters, against the chosen target,
// the goniometer draws mid up and side across, and its settings are saved.
#include "audio/PluginProcessor.h"
#include "look/Theme.h"
#include "window/MeterPanel.h"
#include "window/PluginEditor.h"

#include "helpers/Rendering.h"
#include "helpers/TestAudioFiles.h"

#include <gtest/gtest.h>

namespace
{
void play (PelkaDravishAudioProcessor& p, const std::function<std::pair<float, float> (int)>& frame, int frames)
{
    // One empty MIDI buffer is reused for every block; the meters read only the audio.
    juce::MidiBuffer midi;
    for (int at = 0; at < frames; at += 512)
    {
        juce::AudioBuffer<float> b (2, 512);
        for (int i = 0; i < 512; ++i)
        {
            // The index passed on is at + i, so the signal's phase runs on across block boundaries
            // rather than restarting every 512 samples.
            const auto [l, r] = frame (at + i);
            b.setSample (0, i, l);
            b.setSample (1, i, r);
        }
        p.processBlock (b, midi);
    }
}

// A 1 kHz sine at 48 kHz with a peak of 10^(-23/20), about 0.0708, the same in both channels. The
// panel tests expect it to read -23.0 LUFS integrated and a correlation of 1.00.
std::pair<float, float> referenceTone (int i)
{
    const float v = (float) (std::pow (10.0, -23.0 / 20.0) * std::sin (2.0 * M_PI * 1000.0 * i / 48000.0));
    return {v, v};
}
} // namespace

TEST (MeterPanel, ShowsTheFiguresAgainstTheTarget)
{
    PelkaDravishAudioProcessor p;
    p.prepareToPlay (48000.0, 512);
    // Ten seconds of the tone, so the integrated figure has settled before it is read.
    play (p, referenceTone, 48000 * 10);

    // The panel is given the processor's live meter, so it shows what the play above measured.
    MeterPanel panel (p.getLiveMeter());
    panel.setSize (230, 600);
    panel.setTargetIndex (2); // EBU R128 -23
    // refresh pulls the current values from the meter; shownFigures returns them keyed by row
    // name, as the panel writes them.
    panel.refresh();
    const auto rows = panel.shownFigures();
    EXPECT_EQ (rows["Integrated"], "-23.0 LUFS");
    // Against target is integrated minus target: -23.0 - (-23) = +0.0 LU, written with its sign.
    EXPECT_EQ (rows["Against target"], "+0.0 LU");
    EXPECT_EQ (rows["Correlation"], "1.00");
    panel.setTargetIndex (0); // streaming -14
    // No refresh is called between the target change and the read, so the figure must follow the
    // target at once: -23.0 - (-14) = -9.0 LU.
    EXPECT_EQ (panel.shownFigures()["Against target"], "-9.0 LU");

    // Reset: nothing counted.
    panel.resetButton.triggerClick();
    // Messages are pumped after the click and before the figure is read back.
    testhelpers::pumpMessages (20);
    // With nothing counted after the reset, the integrated figure reads -inf rather than a number.
    EXPECT_EQ (panel.shownFigures()["Integrated"], "-inf LUFS");

    // All three controls must carry a tooltip of their own.
    for (auto* c :
         std::initializer_list<juce::SettableTooltipClient*>{&panel.targetBox, &panel.resetButton, &panel.followButton})
        EXPECT_FALSE (c->getTooltip().isEmpty());
}

// Each figure, the goniometer and the history say what they are where the mouse points.
TEST (MeterPanel, EachFigureHasATooltipOfItsOwn)
{
    PelkaDravishAudioProcessor p;
    p.prepareToPlay (48000.0, 512);
    MeterPanel panel (p.getLiveMeter());
    // The panel is 800 high here, taller than the 600 used elsewhere.
    panel.setSize (230, 800);
    panel.refresh();
    juce::StringArray seen;
    // The loop walks the rows in the order of shownFigures' keys and assumes the rows are laid out
    // on screen in that same order.
    const auto keys = panel.shownFigures().getAllKeys();
    for (int i = 0; i < keys.size(); ++i)
    {
        // Rows are taken as 15 px tall starting 6 px down, so 6 + 15 * i + 7 is the middle of row
        // i. For example, row 2 is probed at y = 43, and x = 100 lies within the row.
        const auto tip = panel.tooltipAt ({100, 6 + 15 * i + 7});
        EXPECT_FALSE (tip.isEmpty()) << keys[i];
        // Each tip is checked against every tip seen before it, so any two rows sharing one fails.
        EXPECT_FALSE (seen.contains (tip)) << keys[i] << " shares its tooltip";
        seen.add (tip);
    }
    ASSERT_FALSE (panel.historyArea().isEmpty());
    // The history's own tooltip is asked for at the centre of its area; a figure's tip would not
    // contain this word.
    EXPECT_TRUE (panel.tooltipAt (panel.historyArea().getCentre()).contains ("momentary"));
    // The point (115, 500) lies in the goniometer at this size.
    EXPECT_TRUE (panel.tooltipAt ({115, 500}).contains ("Goniometer"));
}

// The history: a fixed time scale with the newest at the right, the short-term loudness as
// a line at its level and the momentary as a band under it; nothing where no audio was.
TEST (MeterPanel, TheHistoryShowsTheLastMinutesAtTheirLevel)
{
    PelkaDravishAudioProcessor p;
    p.prepareToPlay (48000.0, 512);
    play (p, referenceTone, 48000 * 20);
    // Both panels read the same meter, but the empty one is never refreshed. Subtracting its
    // rendering leaves only what refresh adds to the picture.
    MeterPanel empty (p.getLiveMeter()), panel (p.getLiveMeter());
    for (auto* m : {&empty, &panel})
        m->setSize (230, 600);
    panel.refresh();
    const auto area = panel.historyArea();
    ASSERT_FALSE (area.isEmpty());
    // Both are rendered on the same black background, so any pixel that differs was drawn by the
    // history.
    const auto before = testhelpers::renderComponent (empty, 230, 600, juce::Colours::black);
    const auto image = testhelpers::renderComponent (panel, 230, 600, juce::Colours::black);

    // Maps a loudness to a pixel row, linearly, with historyTopLufs on the area's first row and
    // historyBottomLufs on its last. For example, with a top of 0 and a bottom of -60 over 121
    // rows, -23 lands 23/60 * 120 = 46 rows down.
    const auto yOf = [&] (double lufs)
    {
        return area.getY() + (int) std::lround ((MeterPanel::historyTopLufs - lufs) /
                                                (MeterPanel::historyTopLufs - MeterPanel::historyBottomLufs) *
                                                (area.getHeight() - 1));
    };
    // Seconds covered by one pixel column: the whole span divided by the area's width.
    const double columnSeconds = (double) MeterPanel::historySpanSeconds / area.getWidth();
    // The number of columns the 20 s of audio fills, counted from the right. For example, 1 s per
    // column gives 20 columns; 1.5 s per column gives ceil(13.3) = 14.
    const int audioColumns = (int) std::ceil (20.0 / columnSeconds);
    int lineColumns = 0;
    for (int x = area.getX(); x < area.getRight(); ++x)
    {
        // A margin of one column is left on each side of the edge between audio and no audio,
        // where the rounding of time to columns may fall either way. Columns within that margin
        // are checked neither way.
        const bool recent = x >= area.getRight() - audioColumns + 1, old = x < area.getRight() - audioColumns - 1;
        int lit = 0, litBelow = 0;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            if (image.getPixelAt (x, y) != before.getPixelAt (x, y))
            {
                ++lit;
                // Counts changed pixels more than 2 rows below the -23 line, which is where the
                // momentary band is drawn.
                litBelow += y > yOf (-23.0) + 2 ? 1 : 0;
            }
        if (old)
            EXPECT_EQ (lit, 0) << "column " << x << " is older than the audio";
        // The last two columns are left out of the line and band checks.
        if (recent && x < area.getRight() - 2)
        {
            // The line at -23 LUFS, the band from there down.
            bool line = false;
            // The line may be drawn one row above or below the computed row, so three rows are
            // searched.
            for (int y = yOf (-23.0) - 1; y <= yOf (-23.0) + 1; ++y)
                line = line || image.getPixelAt (x, y) != before.getPixelAt (x, y);
            lineColumns += line ? 1 : 0;
            // More than half of the rows between the line and the area's bottom must be lit, which
            // shows a band rather than a scattering of points.
            EXPECT_GT (litBelow, (area.getBottom() - yOf (-23.0)) / 2) << "column " << x;
        }
    }
    // Up to four audio columns may lack the line, allowing for the columns skipped or partly
    // filled at either end.
    EXPECT_GE (lineColumns, audioColumns - 4);
}

// Over, on and under the target read in three colours, in both themes.
TEST (MeterPanel, OverOnAndUnderTheTargetAreColouredApart)
{
    PelkaDravishAudioProcessor p;
    p.prepareToPlay (48000.0, 512);
    // A tone peaking at 10^(-16/20), about 0.158, that is 7 dB louder than the reference tone.
    const auto at16 = [] (int i)
    {
        const float v = (float) (std::pow (10.0, -16.0 / 20.0) * std::sin (2.0 * M_PI * 1000.0 * i / 48000.0));
        return std::pair{v, v};
    };
    play (p, at16, 48000 * 5);
    for (const bool light : {false, true})
    {
        // The theme flag is global; the setter puts it back at the end of each pass so the next
        // pass and other tests see it unchanged.
        const juce::ScopedValueSetter<bool> theme (Theme::isLightTheme, light);
        std::vector<juce::Colour> inks;
        for (const int target : {0, 1, 2}) // -14 (under), -16 (on), -23 (over)
        {
            // A fresh panel for each target, so every picture starts from nothing.
            MeterPanel panel (p.getLiveMeter());
            panel.setSize (230, 600);
            panel.setTargetIndex (target);
            panel.refresh();
            const auto image = testhelpers::renderComponent (panel, 230, 600, Theme::colour (Theme::Role::background));
            // The value's ink: its pixel furthest from the background.
            const auto row = juce::Rectangle<int> (120, 6 + 15, 104, 15);
            const auto background = Theme::colour (Theme::Role::background);
            juce::Colour ink = background;
            float best = 0.0f;
            for (int y = row.getY(); y < row.getBottom(); ++y)
                for (int x = row.getX(); x < row.getRight(); ++x)
                {
                    const auto c = image.getPixelAt (x, y);
                    // The distance is the sum of per-channel differences from the background. The
                    // farthest pixel is the solid text colour rather than an antialiased edge.
                    const float distance = std::abs (c.getFloatRed() - background.getFloatRed()) +
                                           std::abs (c.getFloatGreen() - background.getFloatGreen()) +
                                           std::abs (c.getFloatBlue() - background.getFloatBlue());
                    if (distance > best)
                    {
                        best = distance;
                        ink = c;
                    }
                }
            inks.push_back (ink);
            if (target == 2)
                EXPECT_EQ (panel.shownFigures()["Against target"], "+7.0 LU");
        }
        // All three pairs are compared, so no two of the three states may share a colour.
        EXPECT_NE (inks[0].getARGB(), inks[1].getARGB()) << "light " << light;
        EXPECT_NE (inks[1].getARGB(), inks[2].getARGB()) << "light " << light;
        EXPECT_NE (inks[0].getARGB(), inks[2].getARGB()) << "light " << light;
    }
}

// Mid up, side across: a mono signal draws on the vertical axis, a side-only signal on the
// horizontal one.
TEST (MeterPanel, TheGoniometerDrawsMidUpAndSideAcross)
{
    PelkaDravishAudioProcessor p;
    p.prepareToPlay (48000.0, 512);
    for (const bool mono : {true, false})
    {
        MeterPanel plain (p.getLiveMeter()), panel (p.getLiveMeter());
        plain.setSize (230, 600);
        panel.setSize (230, 600);
        // 4800 samples are 0.1 s at 48 kHz, which is 44 cycles of a 440 Hz sine peaking at 0.5.
        std::vector<float> l (4800), r (4800);
        for (size_t i = 0; i < l.size(); ++i)
        {
            l[i] = 0.5f * (float) std::sin (2.0 * M_PI * 440.0 * (double) i / 48000.0);
            // In the mono pass both channels are equal, so their difference (side) is zero. In the
            // other pass the right channel is the negated left, so their sum (mid) is zero.
            r[i] = mono ? l[i] : -l[i];
        }
        // The plain panel is refreshed but given no pairs, so its picture holds everything except
        // the trace.
        plain.refresh();
        panel.pushPairs (l.data(), r.data(), (int) l.size()); // finds the signal's peak
        panel.refresh();                                      // sets the gain from it
        panel.pushPairs (l.data(), r.data(), (int) l.size());
        const auto before = testhelpers::renderComponent (plain, 230, 600, juce::Colours::black);
        const auto image = testhelpers::renderComponent (panel, 230, 600, juce::Colours::black);

        // The pixels the trace lit: all on one axis through the square's centre.
        std::vector<juce::Point<int>> lit;
        for (int y = 0; y < 600; ++y)
            for (int x = 0; x < 230; ++x)
                if (image.getPixelAt (x, y) != before.getPixelAt (x, y))
                    lit.push_back ({x, y});
        ASSERT_GT (lit.size(), 20u) << mono;
        // The starting values lie outside the 230 x 600 image, so the first lit pixel replaces all
        // four.
        int minX = 1000, maxX = -1, minY = 1000, maxY = -1;
        for (const auto& pt : lit)
        {
            minX = std::min (minX, pt.x);
            maxX = std::max (maxX, pt.x);
            minY = std::min (minY, pt.y);
            maxY = std::max (maxY, pt.y);
        }
        if (mono)
        {
            // The trace may spread up to 2 px across its axis but must span more than 100 px along
            // it.
            EXPECT_LE (maxX - minX, 2) << "a mono signal is a vertical line";
            EXPECT_GT (maxY - minY, 100);
        }
        else
        {
            EXPECT_LE (maxY - minY, 2) << "a side-only signal is a horizontal line";
            EXPECT_GT (maxX - minX, 100);
        }
    }
}

// Shown beside the views at the default and the minimum size: inside the window, clear of
// the views, every figure's name and value side by side within the panel; the choice is
// saved and comes back.
TEST (MeterPanel, FitsBesideTheViewsAndIsSaved)
{
    PelkaDravishAudioProcessor p;
    p.prepareToPlay (48000.0, 512);
    play (p, referenceTone, 48000 * 4);
    // The default window size and the smallest one the editor is tested at elsewhere.
    for (const auto [w, h] : {std::pair{950, 800}, std::pair{650, 500}})
    {
        PelkaDravishAudioProcessorEditor editor (p);
        editor.setSize (w, h);
        // The title bar's meters button shows the panel; messages are pumped so the layout has run
        // before bounds are read.
        editor.titleBar.metersButton.triggerClick();
        testhelpers::pumpMessages (10);
        ASSERT_TRUE (editor.meterPanel.isVisible());
        const auto panel = editor.meterPanel.getBounds();
        EXPECT_TRUE (editor.getLocalBounds().contains (panel)) << w;
        // Each entry is cast to Component* so the braced list has a single element type.
        for (auto* view : {(juce::Component*) &editor.oscilloscope, (juce::Component*) &editor.spectrum,
                           (juce::Component*) &editor.waterfall, (juce::Component*) &editor.dbRangeSlider})
            EXPECT_FALSE (view->getBounds().intersects (panel)) << w;
        // Showing the panel is recorded in the processor's view settings, which is how the choice
        // is kept.
        EXPECT_TRUE (p.getViewSettings().metersShown);

        editor.meterPanel.refresh();
        const auto rows = editor.meterPanel.shownFigures();
        // Each row's name and value, drawn in a 12 px font with an 8 px gap between them, must fit
        // within the panel's width less 12 px of margins.
        const juce::Font font (12.0f);
        for (int i = 0; i < rows.size(); ++i)
            EXPECT_LE (font.getStringWidthFloat (rows.getAllKeys()[i]) +
                           font.getStringWidthFloat (rows.getAllValues()[i]) + 8.0f,
                       (float) panel.getWidth() - 12.0f)
                << rows.getAllKeys()[i] << " at " << w;

        editor.titleBar.metersButton.triggerClick(); // hidden again for the next size
        testhelpers::pumpMessages (10);
        EXPECT_FALSE (p.getViewSettings().metersShown);
    }
}
