// The views' controls and their two layouts.
#include "window/VisualiserControls.h"

#include "look/Theme.h"
#include "views/ViewPainting.h"

namespace
{
const juce::String hidePanelText = juce::String::fromUTF8 ("\xe2\x96\xb2 Hide Import Panel");
const juce::String showPanelText = juce::String::fromUTF8 ("\xe2\x96\xbc Show Import Panel");

// Column layout: row heights; row layout: widths from the left and the label's on the right.
constexpr int toggleRowHeight = 25, modeRowHeight = 25, labelRowHeight = 20, logButtonWidth = 90;
constexpr int rowToggleWidth = 170, rowModeWidth = 230, rowLabelWidth = 150, cellInset = 2;
constexpr int rowHeight = 35, minSliderWidth = 100;
constexpr int singleRowWidth = rowToggleWidth + rowModeWidth + logButtonWidth + rowLabelWidth + minSliderWidth;
} // namespace

VisualiserControls::VisualiserControls()
{
    // panelShown starts true, so the toggle first offers to hide the panel.
    importPanelToggle.setButtonText (hidePanelText);
    importPanelToggle.onClick = [this]
    {
        // The toggle flips its own state and text before telling the owner, so
        // onImportPanelToggled can read isImportPanelShown.
        setImportPanelShown (!panelShown);
        if (onImportPanelToggled)
            onImportPanelToggled();
    };

    logScaleButton.setClickingTogglesState (true);
    logScaleButton.setTooltip ("Logarithmic frequency axis for the spectrum and the sonogram");
    logScaleButton.onClick = [this]
    {
        if (onLogScaleChanged)
            onLogScaleChanged();
    };

    // Combo box IDs must be non-zero, so the view modes 0–3 are stored as IDs 1–4. getViewMode and
    // setViewMode convert between the two.
    viewModeBox.addItem ("Show All Panes", 1);
    viewModeBox.addItem ("Only Wavecycles (Scope)", 2);
    viewModeBox.addItem ("Only FFT (Spectrum)", 3);
    viewModeBox.addItem ("Only Waterfall (Sonogram)", 4);
    viewModeBox.setSelectedId (1, juce::dontSendNotification);
    viewModeBox.onChange = [this]
    {
        if (onViewModeChanged)
            onViewModeChanged();
    };

    scopeRangeSlider.setSliderStyle (juce::Slider::TwoValueHorizontal);
    // Logarithmic: each octave takes the same length of the track, whole hertz.
    scopeRangeSlider.setNormalisableRange (juce::NormalisableRange<double> (
        20.0, 22050.0, [] (double start, double end, double t) { return start * std::pow (end / start, t); },
        [] (double start, double end, double v) { return std::log (v / start) / std::log (end / start); },
        [] (double start, double end, double v) { return juce::jlimit (start, end, std::round (v)); }));
    // The start is 20 Hz to 20 kHz, inside the track's 20–22050 Hz. By the mapping above, the
    // track's midpoint is 20·√1102.5, about 664 Hz.
    scopeRangeSlider.setMinAndMaxValues (20.0, 20000.0, juce::dontSendNotification);
    // The slider shows no text box; scopeRangeLabel shows the range instead.
    scopeRangeSlider.setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
    scopeRangeSlider.setColour (juce::Slider::thumbColourId, juce::Colour::fromString ("#ffff9100"));
    scopeRangeSlider.setColour (juce::Slider::trackColourId, juce::Colours::darkgrey.withAlpha ((juce::uint8) 0x66));
    // This runs for a drag of either thumb and for the typed-range path below. It does not run for
    // setFrequencyRange, which sends no notification.
    scopeRangeSlider.onValueChange = [this]
    {
        showRangeText();
        if (onFrequencyRangeChanged)
            onFrequencyRangeChanged();
    };

    scopeRangeLabel.setFont (juce::Font (11.0f, juce::Font::plain));
    // The label is edited by double-click only, and losing focus discards the edit.
    scopeRangeLabel.setEditable (false, true, true);
    scopeRangeLabel.setTooltip ("The frequencies the spectrum and the sonogram show. Double-click to type a range, "
                                "for example 40 - 16k");
    scopeRangeLabel.onEditorShow = [this]
    {
        // The editor opens on the bare range, without "Scope:" and "Hz", so confirming it
        // unchanged parses back to the same range.
        if (auto* editor = scopeRangeLabel.getCurrentTextEditor())
            editor->setText (ViewPainting::formatFrequency (getMinFrequency()) + " - " +
                                 ViewPainting::formatFrequency (getMaxFrequency()),
                             false);
    };
    scopeRangeLabel.onTextChange = [this]
    {
        // A range typed in; anything else puts the range's own text back.
        if (const auto range = parseFrequencyRange (scopeRangeLabel.getText()))
            scopeRangeSlider.setMinAndMaxValues (range->getStart(), range->getEnd(), juce::sendNotificationSync);
        // This is always rewritten, because the label now holds the raw typed text whether or not
        // it parsed.
        showRangeText();
    };
    showRangeText();

    for (auto* c : std::initializer_list<juce::Component*>{&importPanelToggle, &logScaleButton, &viewModeBox,
                                                           &scopeRangeSlider, &scopeRangeLabel})
        addAndMakeVisible (*c);
}

int VisualiserControls::rowLayoutHeight (int width)
{
    // At width 739 this gives 70, two rows; at 740 it gives 35, one row.
    return width < singleRowWidth ? 2 * rowHeight : rowHeight;
}

void VisualiserControls::resized()
{
    auto area = getLocalBounds();

    if (rowLayout)
    {
        // Too narrow for one row: log scale and the frequency range get a row of their own.
        const bool oneRow = rowLayoutHeight (getWidth()) == rowHeight;
        // In one row, the toggle and the mode box are taken from the left of the whole area and
        // the rest continues in that row. In two rows, they take the first 35-pixel row, and the
        // rest fills the area below it.
        auto top = oneRow ? area : area.removeFromTop (rowHeight);
        importPanelToggle.setBounds (top.removeFromLeft (rowToggleWidth).reduced (cellInset));
        viewModeBox.setBounds (top.removeFromLeft (rowModeWidth).reduced (cellInset));
        if (oneRow)
            area = top;
        // Log scale goes at the left and the label at the right, and the slider stretches over
        // what remains, at least 100 pixels in one row.
        logScaleButton.setBounds (area.removeFromLeft (logButtonWidth).reduced (cellInset));
        scopeRangeLabel.setBounds (area.removeFromRight (rowLabelWidth).reduced (cellInset));
        scopeRangeSlider.setBounds (area.reduced (cellInset));
        return;
    }

    // The view mode's longest choice needs the column's whole width.
    auto toggleRow = area.removeFromTop (toggleRowHeight);
    logScaleButton.setBounds (toggleRow.removeFromRight (logButtonWidth).reduced (cellInset));
    importPanelToggle.setBounds (toggleRow.reduced (cellInset));
    viewModeBox.setBounds (area.removeFromTop (modeRowHeight).reduced (cellInset));
    scopeRangeLabel.setBounds (area.removeFromTop (labelRowHeight).reduced (cellInset));
    scopeRangeSlider.setBounds (area.reduced (cellInset));
}

void VisualiserControls::setRowLayout (bool row)
{
    rowLayout = row;
    // Changing the flag alone does not change the bounds, so JUCE would not call resized on its
    // own.
    resized();
}

int VisualiserControls::getViewMode() const
{
    const int id = viewModeBox.getSelectedId();
    // ID 0, meaning nothing selected, falls through to mode 0, all views.
    return id == 2 ? 1 : id == 3 ? 2 : id == 4 ? 3 : 0;
}

void VisualiserControls::setViewMode (int mode)
{
    // Out-of-range modes are clamped, so 7 selects ID 4. No notification is sent, so
    // onViewModeChanged fires only for the user's choices.
    viewModeBox.setSelectedId (juce::jlimit (0, 3, mode) + 1, juce::dontSendNotification);
}

void VisualiserControls::setLogScale (bool log)
{
    logScaleButton.setToggleState (log, juce::dontSendNotification);
}

void VisualiserControls::setFrequencyRange (float minimum, float maximum)
{
    scopeRangeSlider.setMinAndMaxValues (minimum, maximum, juce::dontSendNotification);
    // The slider was set without notification, so its onValueChange does not rewrite the label.
    // This call does it instead.
    showRangeText();
}

void VisualiserControls::setImportPanelShown (bool shown)
{
    panelShown = shown;
    importPanelToggle.setButtonText (shown ? hidePanelText : showPanelText);
}

std::optional<juce::Range<float>> VisualiserControls::parseFrequencyRange (const juce::String& text)
{
    // "40 - 16k", "40-16000 Hz", "1.5 kHz to 3 kHz".
    juce::StringArray parts;
    // For example, "1.5 kHz to 3 kHz" becomes "1.5 khz - 3 khz", which splits into "1.5 khz" and
    // "3 khz". Anything that is not exactly two non-empty parts, such as "40" or "40-100-200", is
    // rejected.
    parts.addTokens (text.toLowerCase().replace ("to", "-").replace (juce::String::fromUTF8 ("\xe2\x80\x93"), "-"), "-",
                     "");
    parts.trim();
    parts.removeEmptyStrings();
    if (parts.size() != 2)
        return std::nullopt;

    const auto frequency = [] (juce::String s) -> std::optional<float>
    {
        // The text is cut at "hz", so "16khz" and "16k hz" both leave "16k". The trailing k then
        // multiplies by 1000, giving 16000.
        s = s.trim().upToFirstOccurrenceOf ("hz", false, true).trim();
        const bool kilo = s.endsWithIgnoreCase ("k");
        if (kilo)
            s = s.dropLastCharacters (1).trim();
        // Only digits and dots are allowed, which rules out signs, words and empty parts.
        if (s.isEmpty() || !s.containsOnly ("0123456789."))
            return std::nullopt;
        const float v = s.getFloatValue() * (kilo ? 1000.0f : 1.0f);
        return std::isfinite (v) ? std::optional<float> (v) : std::nullopt;
    };
    const auto low = frequency (parts[0]), high = frequency (parts[1]);
    // Both ends must lie in 20–22050 Hz, with the low end strictly below the high end. "16k - 40"
    // and "10 - 100" are therefore rejected, as is "100 - 100".
    if (!low || !high || !(20.0f <= *low && *low < *high && *high <= 22050.0f))
        return std::nullopt;
    return juce::Range<float> (*low, *high);
}

void VisualiserControls::showRangeText()
{
    // The label always shows the slider's current values, not the text that was typed, so it stays
    // in step after clamping and rounding.
    scopeRangeLabel.setText ("Scope: " + ViewPainting::formatFrequency (getMinFrequency()) + " - " +
                                 ViewPainting::formatFrequency (getMaxFrequency()) + " Hz",
                             juce::dontSendNotification);
}

void VisualiserControls::updateColours()
{
    using Theme::Role;
    scopeRangeLabel.setColour (juce::Label::textColourId, Theme::colour (Role::foreground, 0xb2));
    // Both buttons take the plain button face and the foreground text colour. Only log scale
    // toggles, so only it gets the "on" colours further down.
    for (auto* b : {&importPanelToggle, &logScaleButton})
    {
        b->setColour (juce::TextButton::buttonColourId, Theme::colour (Role::button));
        b->setColour (juce::TextButton::textColourOffId, Theme::colour (Role::foreground));
    }
    // The view-mode box's face is a plain button's, over the window's background.
    viewModeBox.setColour (juce::ComboBox::backgroundColourId,
                           Theme::colour (Role::background).overlaidWith (Theme::colour (Role::button)));
    viewModeBox.setColour (juce::ComboBox::textColourId, Theme::colour (Role::foreground));
    viewModeBox.setColour (juce::ComboBox::arrowColourId, Theme::colour (Role::foreground));
    viewModeBox.setColour (juce::ComboBox::outlineColourId, Theme::colour (Role::foreground, 0x26));
    logScaleButton.setColour (juce::TextButton::textColourOnId, Theme::colour (Role::onAccentText));
    logScaleButton.setColour (juce::TextButton::buttonOnColourId, Theme::colour (Role::accent));
}
