/*
 * Shows the live loudness and stereo figures from a LiveMeter against a delivery target the user
 * picks, with a correlation bar, a goniometer and a loudness history graph, plus controls to pick
 * the target, reset the meter and follow the host's transport. On each tick the owner calls
 * refresh, which copies the figures and both histories out of the meter and fades the goniometer
 * picture; pushPairs plots sample pairs into that picture between ticks. paint draws only from
 * these copies. The layout is derived on each call: the figures at the top, the controls at the
 * bottom, the history above the controls when there is room, and the goniometer in whatever square
 * fits between. paint and tooltipAt walk shownFigures in the same order and row height, so a row's
 * position leads to its tooltip.
 */
#include "window/MeterPanel.h"

#include "look/Theme.h"

#include <cmath>
#include <map>

namespace
{
// Layout sizes in pixels; widthFor interpolates the panel width between narrowestPanel and
// widestPanel, and minGoniometer is the smallest square worth drawing.
constexpr int inset = 6, rowHeight = 15, controlHeight = 24, historyHeight = 60, minGoniometer = 90,
              narrowestPanel = 180, widestPanel = 230, windowWidthForWidest = 1100;
// Each refresh keeps 82 % of the trail's alpha, so a point drawn once falls to about 14 % after
// ten refreshes (0.82^10 ≈ 0.137); recentPeak keeps 97 %, so after a loud passage it halves in
// about 23 refreshes and the gain climbs back gradually.
constexpr float fadePerRefresh = 0.82f, gainFallPerRefresh = 0.97f;

// Silence measures as -inf, and NaN also lands here, so any non-finite value prints as -inf rather
// than as a number.
juce::String lufs (double v)
{
    return std::isfinite (v) ? juce::String (v, 1) + " LUFS" : juce::String ("-inf LUFS");
}

juce::String lu (double v)
{
    return std::isfinite (v) ? juce::String (v, 1) + " LU" : juce::String ("-");
}

juce::String dbtp (double v)
{
    return std::isfinite (v) ? juce::String (v, 1) + " dBTP" : juce::String ("-inf dBTP");
}
} // namespace

// Combo box item IDs are the target index plus one because JUCE reserves ID 0 for "nothing
// selected"; the first target is the default.
MeterPanel::MeterPanel (LiveMeter& m) : meter (m)
{
    for (size_t i = 0; i < targets().size(); ++i)
        targetBox.addItem (targets()[i].name, (int) i + 1);
    targetBox.setSelectedId (1, juce::dontSendNotification);
    targetBox.setTooltip ("The delivery target: the integrated loudness is shown against it, the true peak "
                          "against its ceiling");
    targetBox.onChange = [this]
    {
        // jmax turns ID 0 (nothing selected) into index 0 instead of -1, which would index
        // targets() out of range.
        targetIndex = juce::jmax (0, targetBox.getSelectedId() - 1);
        repaint();
        if (onSettingsChanged)
            onSettingsChanged();
    };

    resetButton.setTooltip ("Starts the integrated loudness, range, maxima and true peaks afresh");
    resetButton.onClick = [this]
    {
        meter.reset();
        // Refreshing at once shows the cleared figures without waiting for the next tick.
        refresh();
    };

    followButton.setClickingTogglesState (true);
    followButton.setTooltip ("Count the integrated figures only while the host's transport plays (a pause keeps "
                             "them); without a transport they always count");
    followButton.onClick = [this]
    {
        meter.setIntegrateOnlyWhilePlaying (followButton.getToggleState());
        if (onSettingsChanged)
            onSettingsChanged();
    };

    for (auto* c : std::initializer_list<juce::Component*>{&targetBox, &resetButton, &followButton})
        addAndMakeVisible (*c);
}

// Linear from a 650 px window (narrowest) to 1100 px (widest), clamped at both ends. Example: 875
// gives 180 + 225 * 50 / 450 = 205; 600 gives 175 after integer division, clamped to 180; 1300 is
// clamped to 230.
int MeterPanel::widthFor (int windowWidth)
{
    return juce::jlimit (narrowestPanel, widestPanel,
                         narrowestPanel +
                             (windowWidth - 650) * (widestPanel - narrowestPanel) / (windowWidthForWidest - 650));
}

// An out-of-range index is clamped to the nearest target. dontSendNotification keeps the combo's
// onChange, and with it onSettingsChanged, from firing for a change made in code.
void MeterPanel::setTargetIndex (int index)
{
    targetIndex = juce::jlimit (0, (int) targets().size() - 1, index);
    targetBox.setSelectedId (targetIndex + 1, juce::dontSendNotification);
    repaint();
}

// Unlike a click on the button, this does not call onSettingsChanged.
void MeterPanel::setFollowsTransport (bool follows)
{
    followButton.setToggleState (follows, juce::dontSendNotification);
    meter.setIntegrateOnlyWhilePlaying (follows);
}

void MeterPanel::resized()
{
    auto area = getLocalBounds().reduced (inset);
    // Two control rows at the bottom: the target box across the whole width, then Reset in a third
    // and Follow transport in the rest.
    auto controls = area.removeFromBottom (2 * controlHeight);
    targetBox.setBounds (controls.removeFromTop (controlHeight).reduced (0, 2));
    resetButton.setBounds (controls.removeFromLeft (controls.getWidth() / 3).reduced (0, 2));
    followButton.setBounds (controls.withTrimmedLeft (4).reduced (0, 2));

    // The image is recreated (and cleared) only when the goniometer's side changes; when it no
    // longer fits (side 0), the old image is kept but not drawn.
    const int side = goniometerArea().getWidth();
    if (side > 0 && (scope.getWidth() != side))
        scope = juce::Image (juce::Image::ARGB, side, side, true, juce::SoftwareImageType());
}

juce::Rectangle<int> MeterPanel::figuresArea() const
{
    // 14 rows, the count shownFigures returns, plus 8 px for the correlation bar: 14 * 15 + 8 =
    // 218 px.
    return getLocalBounds().reduced (inset).withHeight (14 * rowHeight + 8); // and the correlation bar
}

juce::Rectangle<int> MeterPanel::historyArea() const
{
    auto area = getLocalBounds().reduced (inset);
    area.removeFromTop (figuresArea().getHeight() + inset);
    area.removeFromBottom (2 * controlHeight + inset);
    // The history takes the bottom 60 px of the space between the figures and the controls, and
    // only when that space is at least 60 px high.
    return area.getHeight() >= historyHeight ? area.removeFromBottom (historyHeight) : juce::Rectangle<int>();
}

juce::Rectangle<int> MeterPanel::goniometerArea() const
{
    // What is left between the figures and the history, if a goniometer fits there.
    auto area = getLocalBounds().reduced (inset);
    // Example for a 230 x 500 panel: the inset leaves 218 x 488; the figures take 224 and the
    // controls 54, leaving 210; the history fits and takes 66 more, leaving 144; min (218, 144) =
    // 144 >= 90, so a centred 144 px square.
    area.removeFromTop (figuresArea().getHeight() + inset);
    area.removeFromBottom (2 * controlHeight + inset + (historyArea().isEmpty() ? 0 : historyHeight + inset));
    const int side = juce::jmin (area.getWidth(), area.getHeight());
    if (side < minGoniometer)
        return {};
    return area.withSizeKeepingCentre (side, side);
}

void MeterPanel::refresh()
{
    // Copies, so paint never touches the meter and the figures only change on the tick.
    figures = meter.figures();
    shortTermHistory = meter.history (true);
    momentaryHistory = meter.history (false);

    // The goniometer's trail fades.
    if (scope.isValid())
    {
        // The gain maps the recent peak to 90 % of the half side. Example: recentPeak 0.3 gives
        // gain 3, so a mid of 0.3 lands at 0.9 * half above the centre. During silence the 1e-3
        // floor holds the gain at 900. The gain is set before the peak decays, and pushPairs
        // raises the peak again between ticks.
        scope.multiplyAllAlphas (fadePerRefresh);
        scopeGain = juce::jlimit (1.0f, 1000.0f, 0.9f / juce::jmax (1.0e-3f, recentPeak));
        recentPeak *= gainFallPerRefresh;
    }
    repaint();
}

void MeterPanel::pushPairs (const float* left, const float* right, int numPairs)
{
    // No image until resized finds room for a goniometer.
    if (!scope.isValid() || numPairs <= 0)
        return;

    // Mid up, side across; the gain follows the recent peak so the picture fills the square.
    const float half = 0.5f * (float) scope.getWidth();
    // The bitmap is written pixel by pixel while this BitmapData is alive; every point is drawn in
    // the accent colour.
    juce::Image::BitmapData pixels (scope, juce::Image::BitmapData::readWrite);
    const auto ink = Theme::colour (Theme::Role::accent).getPixelARGB();
    for (int i = 0; i < numPairs; ++i)
    {
        // Scaling by 1/sqrt(2) rotates L/R by 45 degrees: a mono signal with L = R = 0.5 gives mid
        // 0.707 and side 0, a point straight up the vertical axis.
        const float mid = (left[i] + right[i]) * 0.70710678f, side = (left[i] - right[i]) * 0.70710678f;
        // Non-finite samples are skipped so they can never make recentPeak infinite or NaN.
        if (!std::isfinite (mid) || !std::isfinite (side))
            continue;
        recentPeak = juce::jmax (recentPeak, std::abs (mid), std::abs (side));
        // Side moves right from the centre and mid moves up, because screen y grows downward.
        // Example: 144 px wide, half 72, side 0.1 at gain 3 gives x = 72 + 0.3 * 72 = 93.
        const int x = (int) (half + side * scopeGain * half), y = (int) (half - mid * scopeGain * half);
        // Points beyond the square (louder than the gain allows for) are dropped, not clamped to
        // the edge.
        if (juce::isPositiveAndBelow (x, scope.getWidth()) && juce::isPositiveAndBelow (y, scope.getHeight()))
            pixels.setPixelColour (x, y, juce::Colour (ink));
    }
}

// The insertion order here is the order of the rows on screen and in tooltipAt, and each key must
// have an entry in tooltipAt's map.
juce::StringPairArray MeterPanel::shownFigures() const
{
    const auto& f = figures;
    const auto& target = targets()[(size_t) targetIndex];
    juce::StringPairArray rows;
    rows.set ("Integrated", lufs (f.integrated));
    // A plus sign is added for zero or more because the number carries its own minus. Example:
    // -13.2 LUFS against a -14 target gives "+0.8 LU".
    rows.set ("Against target", std::isfinite (f.integrated) ? (f.integrated - target.lufs >= 0.0 ? "+" : "") +
                                                                   juce::String (f.integrated - target.lufs, 1) + " LU"
                                                             : juce::String ("-"));
    rows.set ("Momentary", lufs (f.momentary));
    rows.set ("Short-term", lufs (f.shortTerm));
    rows.set ("Max momentary", lufs (f.maxMomentary));
    rows.set ("Max short-term", lufs (f.maxShortTerm));
    rows.set ("Loudness range", lu (f.range));
    rows.set ("True peak L", dbtp (f.truePeakLeft));
    rows.set ("True peak R", dbtp (f.truePeakRight));
    rows.set ("PLR", lu (f.plr));
    rows.set ("PSR", lu (f.psr));
    rows.set ("Correlation", juce::String (f.correlation, 2));
    rows.set ("Balance", juce::String (f.balanceDb, 1) + " dB");
    rows.set ("Counted", juce::String (f.secondsCounted, 0) + " s");
    return rows;
}

void MeterPanel::paint (juce::Graphics& g)
{
    Theme::useFor (*this);
    g.setColour (Theme::colour (Theme::Role::border));
    g.drawRect (getLocalBounds(), 1);

    const auto rows = shownFigures();
    const auto& target = targets()[(size_t) targetIndex];
    auto area = figuresArea();
    g.setFont (12.0f);
    // In a short window the last rows give way to the controls, whole rows only.
    const int roomForRows = (getHeight() - 2 * inset - 2 * controlHeight - 8) / rowHeight;
    // Only whole rows that fit above the controls are drawn. Example: at 200 px high, (200 - 12 -
    // 48 - 8) / 15 = 8 rows.
    for (int i = 0; i < juce::jmin (rows.size(), roomForRows); ++i)
    {
        auto row = area.removeFromTop (rowHeight);
        const auto key = rows.getAllKeys()[i];
        g.setColour (Theme::colour (Theme::Role::caption));
        g.drawText (key, row, juce::Justification::centredLeft, true);

        // Over the target or the ceiling in the warning colour; the rest as text.
        auto ink = Theme::colour (Theme::Role::foreground);
        // Example with target -14 and tolerance 1: -12.5 is in the warning colour, -15.5 in the
        // caption grey, and -14.6 in the accent colour.
        if (key == "Against target" && std::isfinite (figures.integrated))
            ink = figures.integrated > target.lufs + target.toleranceLu   ? Theme::colour (Theme::Role::warning)
                  : figures.integrated < target.lufs - target.toleranceLu ? Theme::colour (Theme::Role::caption)
                                                                          : Theme::colour (Theme::Role::accent);
        // A true peak of -inf (silence) never exceeds the ceiling, so it keeps the plain colour.
        if ((key == "True peak L" && figures.truePeakLeft > target.truePeakCeiling) ||
            (key == "True peak R" && figures.truePeakRight > target.truePeakCeiling))
            ink = Theme::colour (Theme::Role::warning);
        g.setColour (ink);
        g.drawText (rows.getAllValues()[i], row, juce::Justification::centredRight, true);
    }

    // Correlation: a bar from -1 to +1 under the rows, when all of them fit.
    if (roomForRows < rows.size())
        return;
    // The bar sits 6 px below the last row, inset 1 px top and bottom.
    const auto bar = area.removeFromTop (6).reduced (0, 1);
    g.setColour (Theme::colour (Theme::Role::foreground, 0x30));
    g.fillRect (bar);
    const float centre = (float) bar.getCentreX();
    // The bar grows from the centre toward the correlation's side. Example: -0.5 on a 200 px bar
    // ends 50 px left of the centre; the min/max on the next lines covers both directions.
    const float to = centre + (float) figures.correlation * 0.5f * (float) bar.getWidth();
    g.setColour (figures.correlation < 0.0 ? Theme::colour (Theme::Role::warning)
                                           : Theme::colour (Theme::Role::accent));
    g.fillRect (juce::Rectangle<float>::leftTopRightBottom (juce::jmin (centre, to), (float) bar.getY(),
                                                            juce::jmax (centre, to), (float) bar.getBottom()));

    // Returning early above, when the rows are cut, also leaves out the goniometer and the
    // history.
    if (const auto gonio = goniometerArea(); !gonio.isEmpty())
        paintGoniometer (g, gonio);
    if (const auto history = historyArea(); !history.isEmpty())
        paintHistory (g, history);
}

void MeterPanel::paintGoniometer (juce::Graphics& g, juce::Rectangle<int> area)
{
    g.setColour (Theme::colour (Theme::Role::foreground, 0x20));
    // A crosshair marks the zero of mid and side under the trail.
    g.drawVerticalLine (area.getCentreX(), (float) area.getY(), (float) area.getBottom());
    g.drawHorizontalLine (area.getCentreY(), (float) area.getX(), (float) area.getRight());
    if (scope.isValid())
        g.drawImageAt (scope, area.getX(), area.getY());
    g.setColour (Theme::colour (Theme::Role::caption));
    g.setFont (10.0f);
    g.drawText ("M", area.withHeight (12), juce::Justification::centredTop, false);
    // "S" sits at the right edge at half height, where positive side ends up.
    g.drawText ("S", area.withTrimmedTop (area.getHeight() / 2 - 6).withHeight (12), juce::Justification::right, false);
}

void MeterPanel::paintHistory (juce::Graphics& g, juce::Rectangle<int> area)
{
    g.setColour (Theme::colour (Theme::Role::foreground, 0x10));
    g.fillRect (area);
    // Maps 0 LUFS to the top and -50 LUFS to the bottom pixel, and sends non-finite values to the
    // bottom. Example: -23 LUFS on a 60 px graph gives t = 0.46 and y = top + 0.46 * 59 ≈ top +
    // 27.
    const auto yOf = [&] (double lufs)
    {
        const double t =
            (historyTopLufs - (std::isfinite (lufs) ? lufs : historyBottomLufs)) / (historyTopLufs - historyBottomLufs);
        return (float) area.getY() + (float) juce::jlimit (0.0, 1.0, t) * (float) (area.getHeight() - 1);
    };
    g.setColour (Theme::colour (Theme::Role::caption));
    g.drawHorizontalLine ((int) yOf (targets()[(size_t) targetIndex].lufs), (float) area.getX(),
                          (float) area.getRight());
    g.setFont (9.0f);
    // Integer division: the label shows whole minutes.
    g.drawText (juce::String (historySpanSeconds / 60) + " min", area.reduced (2, 0), juce::Justification::bottomLeft,
                false);

    // A fixed time scale, the newest at the right edge: each column is the loudest of the
    // 100 ms values it covers, the momentary as a faint band under the short-term line.
    const int width = area.getWidth();
    // The history holds ten values a second, so a column covers span * 10 / width values, possibly
    // a fraction.
    const double recordsPerColumn = historySpanSeconds * 10.0 / juce::jmax (1, width);
    const auto columnPeak = [&] (const std::vector<float>& values, int column, bool& any)
    {
        const int n = (int) values.size();
        // Columns count back from the newest value at the right edge. With 2.5 values per column,
        // the last column covers the newest 2, the one before it the next 3; floor makes the
        // counts alternate. Indices below 0 (before the history began) are skipped, which leaves
        // `any` false.
        const int fromEnd = (int) std::floor ((width - column) * recordsPerColumn);
        const int toEnd = (int) std::floor ((width - 1 - column) * recordsPerColumn);
        float peak = -std::numeric_limits<float>::infinity();
        any = false;
        for (int k = n - fromEnd; k < n - toEnd; ++k)
            if (k >= 0)
            {
                any = true;
                peak = std::max (peak, values[(size_t) k]);
            }
        return peak;
    };

    // The short-term line starts at the first column that has values and skips any column that
    // covers none; the momentary band is drawn only for finite peaks.
    juce::Path shortTerm;
    bool started = false;
    g.setColour (Theme::colour (Theme::Role::accent).withMultipliedAlpha (0.35f));
    for (int column = 0; column < width; ++column)
    {
        bool any = false;
        const float x = (float) (area.getX() + column);
        if (const float m = columnPeak (momentaryHistory, column, any); any && std::isfinite (m))
            g.fillRect (juce::Rectangle<float>::leftTopRightBottom (x, yOf (m), x + 1.0f, (float) area.getBottom()));
        const float s = columnPeak (shortTermHistory, column, any);
        if (!any)
            continue;
        if (!started)
            shortTerm.startNewSubPath (x, yOf (s));
        else
            shortTerm.lineTo (x, yOf (s));
        started = true;
    }
    g.setColour (Theme::colour (Theme::Role::accent));
    g.strokePath (shortTerm, juce::PathStrokeType (1.0f));
}

juce::String MeterPanel::tooltipAt (juce::Point<int> point) const
{
    // Every key that shownFigures sets has an entry here; at() would throw for a row without one.
    static const std::map<juce::String, juce::String> meaning{
        {"Integrated", "Integrated loudness: the gated mean (EBU R128) of everything counted since the last reset"},
        {"Against target", "Integrated loudness minus the delivery target: in the warning colour more than 1 LU "
                           "over it, grey more than 1 LU under it, in the accent colour on it"},
        {"Momentary", "Momentary loudness: the last 400 ms"},
        {"Short-term", "Short-term loudness: the last 3 s"},
        {"Max momentary", "The loudest 400 ms since the last reset"},
        {"Max short-term", "The loudest 3 s since the last reset"},
        {"Loudness range", "Loudness range (EBU Tech 3342): the spread of the short-term loudness, 10th to 95th "
                           "percentile of the gated 3 s windows"},
        {"True peak L", "The left channel's highest true peak (4x oversampled) since the last reset, in the "
                        "warning colour over the target's ceiling"},
        {"True peak R", "The right channel's highest true peak (4x oversampled) since the last reset, in the "
                        "warning colour over the target's ceiling"},
        {"PLR", "Peak to loudness ratio: the highest true peak minus the integrated loudness"},
        {"PSR", "Peak to short-term loudness ratio: the highest true peak of the last 3 s minus the short-term "
                "loudness"},
        {"Correlation", "Phase correlation of left and right over the last 100 ms: +1 mono, 0 unrelated, -1 "
                        "opposite polarity (cancels in mono)"},
        {"Balance", "Left against right: their level difference over the last 100 ms"},
        {"Counted", "How long the integrated figures have counted since the last reset"}};

    // Steps through the rows with the same origin and height as paint, so the point finds the row
    // drawn there.
    auto area = figuresArea();
    const auto keys = shownFigures().getAllKeys();
    for (const auto& key : keys)
        if (area.removeFromTop (rowHeight).contains (point))
            return meaning.at (key);
    // The 6 px correlation bar directly below the rows.
    if (area.removeFromTop (6).contains (point))
        return "Correlation from -1 (left) to +1 (right)";
    if (goniometerArea().contains (point))
        return "Goniometer: mid (L + R) up, side (L - R) across, scaled to the recent peak; a mono signal is a "
               "vertical line, wide or out-of-phase material spreads sideways";
    if (historyArea().contains (point))
        return "The last " + juce::String (historySpanSeconds / 60) +
               " minutes, 0 to -50 LUFS: short-term loudness (line) over the momentary (band), the target as a "
               "grey line";
    // Anywhere else: the panel's own description.
    return "Live loudness (EBU R128) and stereo of everything the plug-in outputs";
}
