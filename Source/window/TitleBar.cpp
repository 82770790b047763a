// The title bar's icon, title and buttons.
#include "window/TitleBar.h"

#include "look/EmbeddedFonts.h"
#include "look/Theme.h"

namespace
{
// These three glyphs are button texts: the dark-theme sun, the light-theme sun and the full-screen
// sign. setLightTheme swaps the first two on the theme button.
const juce::String sunGlyph = juce::String::fromUTF8 ("\xe2\x98\x80");        // U+2600
const juce::String lightSunGlyph = juce::String::fromUTF8 ("\xe2\x98\xbc");   // U+263C
const juce::String fullscreenGlyph = juce::String::fromUTF8 ("\xe2\x9b\xb6"); // U+26F6

// The build's own version, from the CMake project: one source of truth.
const juce::String version (JucePlugin_VersionString);

// Where the bar's parts sit, from the window's edges.
constexpr int margin = 15, barHeight = 35, buttonSize = 26, buttonTop = 4, buttonGap = 8, titleWidth = 300,
              titleIndent = 34, freezeWidth = 70, peakHoldWidth = 85, spectrumWidth = 69, metersWidth = 59,
              freezeTop = 6, freezeHeight = 22;
// The icon's 24-pixel square starts at x 15, the same as the bar's margin, and ends at x 39.
// titleIndent of 34 then starts the title text at x 49, just right of the icon.
const juce::Rectangle<float> iconArea (15.0f, 6.0f, 24.0f, 24.0f);

// Colour::fromString reads the text's hex digits as AARRGGBB, so "#ff121214" is an opaque colour.
juce::Colour fromHex (const char* argb)
{
    return juce::Colour::fromString (argb);
}
} // namespace

TitleBar::TitleBar()
{
    // The icon is drawn once here and kept, so paint only blits it.
    appIcon = createAppIconImage();

    titleLabel.setText (titleText(), juce::dontSendNotification);
    titleLabel.setFont (juce::Font (20.0f, juce::Font::bold));
    titleLabel.setJustificationType (juce::Justification::left);
    addAndMakeVisible (titleLabel);

    fullscreenButton.setLookAndFeel (&buttonLook);
    fullscreenButton.setButtonText (fullscreenGlyph);
    fullscreenButton.setTooltip ("Full screen");
    themeButton.setLookAndFeel (&buttonLook);
    themeButton.setButtonText (sunGlyph);
    themeButton.setTooltip ("Light or dark theme");
    addAndMakeVisible (fullscreenButton);
    addAndMakeVisible (themeButton);

    // A toggling button flips its state before onClick runs, so a handler can read the new state
    // through getToggleState.
    peakHoldButton.setClickingTogglesState (true);
    peakHoldButton.setTooltip ("Hold each bin's peak on the spectrum; click the spectrum to start again");
    peakHoldButton.onClick = [this]
    {
        // Each handler tests its std::function, so an unset callback is skipped rather than called
        // empty.
        if (onPeakHoldClicked)
            onPeakHoldClicked();
    };
    addAndMakeVisible (peakHoldButton);

    spectrumButton.setTooltip ("The spectrum's resolution, averaging, smoothing and tilt");
    spectrumButton.onClick = [this]
    {
        if (onSpectrumClicked)
            onSpectrumClicked();
    };
    addAndMakeVisible (spectrumButton);

    metersButton.setClickingTogglesState (true);
    metersButton.setTooltip ("Live loudness and stereo meters beside the views");
    metersButton.onClick = [this]
    {
        if (onMetersClicked)
            onMetersClicked();
    };
    addAndMakeVisible (metersButton);

    // Freeze gets no onClick; its state is only read through isFrozen.
    freezeButton.setClickingTogglesState (true);
    freezeButton.setTooltip ("Hold the views on their picture; the audio passes on");
    addAndMakeVisible (freezeButton);

    fullscreenButton.onClick = [this]
    {
        if (onFullScreenClicked)
            onFullScreenClicked();
    };
    themeButton.onClick = [this]
    {
        if (onThemeClicked)
            onThemeClicked();
    };
}

// The buttons keep a pointer to buttonLook, which is declared after them and so is destroyed
// first. Clearing the pointer here, before any member is destroyed, stops them from using a dead
// look-and-feel.
TitleBar::~TitleBar()
{
    fullscreenButton.setLookAndFeel (nullptr);
    themeButton.setLookAndFeel (nullptr);
}

void TitleBar::paint (juce::Graphics& g)
{
    Theme::useFor (*this);
    // An image that failed to build is simply not drawn.
    if (appIcon.isValid())
        g.drawImage (appIcon, iconArea);
}

void TitleBar::resized()
{
    // The bar is laid out from the right edge inward. At a width of 950, the bar runs from x 15 to
    // x 935, so the full-screen button sits at x 909. The right-hand cluster takes 375 pixels:
    // 26+8+26+8+70+8+85+8+69+8+59.
    juce::Rectangle<int> bar (margin, margin, getWidth() - 2 * margin, barHeight);
    // withY sets the button's y inside the whole component, not inside the bar. A value of 4
    // places the button above the bar's own top at 15.
    fullscreenButton.setBounds (bar.removeFromRight (buttonSize).withY (buttonTop));
    bar.removeFromRight (buttonGap);
    themeButton.setBounds (bar.removeFromRight (buttonSize).withY (buttonTop));
    bar.removeFromRight (buttonGap);
    freezeButton.setBounds (bar.removeFromRight (freezeWidth).withY (freezeTop).withHeight (freezeHeight));
    bar.removeFromRight (buttonGap);
    peakHoldButton.setBounds (bar.removeFromRight (peakHoldWidth).withY (freezeTop).withHeight (freezeHeight));
    bar.removeFromRight (buttonGap);
    spectrumButton.setBounds (bar.removeFromRight (spectrumWidth).withY (freezeTop).withHeight (freezeHeight));
    bar.removeFromRight (buttonGap);
    metersButton.setBounds (bar.removeFromRight (metersWidth).withY (freezeTop).withHeight (freezeHeight));
    // Whatever is left on the left goes to the title. It is at most 300 wide, with 34 trimmed off
    // for the icon, so the label spans x 49 to 315.
    titleLabel.setBounds (bar.removeFromLeft (titleWidth).withTrimmedLeft (titleIndent));
}

void TitleBar::setLightTheme (bool light)
{
    using Theme::Role;
    themeButton.setButtonText (light ? lightSunGlyph : sunGlyph);
    // The icon is rebuilt and the component repainted below, so the new picture and colours show
    // at once.
    appIcon = createAppIconImage();
    titleLabel.setColour (juce::Label::textColourId, Theme::colour (Role::accent));
    fullscreenButton.setColour (juce::TextButton::textColourOffId, Theme::colour (Role::foreground));
    themeButton.setColour (juce::TextButton::textColourOffId, Theme::colour (Role::foreground));
    freezeButton.setColour (juce::TextButton::buttonColourId, Theme::colour (Role::button));
    peakHoldButton.setColour (juce::TextButton::buttonColourId, Theme::colour (Role::button));
    spectrumButton.setColour (juce::TextButton::buttonColourId, Theme::colour (Role::button));
    spectrumButton.setColour (juce::TextButton::textColourOffId, Theme::colour (Role::foreground));
    metersButton.setColour (juce::TextButton::buttonColourId, Theme::colour (Role::button));
    metersButton.setColour (juce::TextButton::textColourOnId, Theme::colour (Role::onAccentText));
    metersButton.setColour (juce::TextButton::textColourOffId, Theme::colour (Role::foreground));
    metersButton.setColour (juce::TextButton::buttonOnColourId, Theme::colour (Role::accent));
    freezeButton.setColour (juce::TextButton::textColourOnId, Theme::colour (Role::onAccentText));
    freezeButton.setColour (juce::TextButton::textColourOffId, Theme::colour (Role::foreground));
    freezeButton.setColour (juce::TextButton::buttonOnColourId, Theme::colour (Role::accent));
    peakHoldButton.setColour (juce::TextButton::textColourOnId, Theme::colour (Role::onAccentText));
    peakHoldButton.setColour (juce::TextButton::textColourOffId, Theme::colour (Role::foreground));
    peakHoldButton.setColour (juce::TextButton::buttonOnColourId, Theme::colour (Role::accent));
    repaint();
}

// version comes from JucePlugin_VersionString at build time, so both texts change only with a
// rebuild.
juce::String TitleBar::titleText()
{
    return "Pelka Dravish v" + version;
}

juce::String TitleBar::iconVersionText()
{
    return "v" + version + " (Release)";
}

juce::Image TitleBar::createAppIconImage()
{
    // The 128×128 ARGB image starts fully transparent, so only the disc and its contents are
    // opaque.
    juce::Image image (juce::Image::ARGB, 128, 128, true);
    juce::Graphics g (image);

    // The disc is inset 4 pixels on each side, leaving room for the 2-pixel outline drawn around
    // it.
    const juce::Rectangle<float> disc (4.0f, 4.0f, 120.0f, 120.0f);
    g.setColour (fromHex ("#ff121214"));
    g.fillEllipse (disc);
    // An alpha of 0x66 is 102 of 255, about 40 %.
    g.setColour (fromHex ("#ffc13cff").withAlpha ((juce::uint8) 0x66));
    g.drawEllipse (disc, 2.0f);

    juce::Path arrow;
    // This is a chevron pointing up. The apex is at (64, 28.16), the outer corners are at x 44.8
    // and 83.2 on y 67.84, and the notch point is at (64, 58.88), all centred on x 64.
    arrow.startNewSubPath (64.0f, 28.16f);
    arrow.lineTo (44.8f, 67.84f);
    arrow.lineTo (64.0f, 58.88f);
    arrow.lineTo (83.2f, 67.84f);
    arrow.closeSubPath();
    const auto green = fromHex ("#ff00ff66");
    // The arrow is first filled faintly at 0x26, about 15 % alpha, and then outlined at full
    // strength.
    g.setColour (green.withAlpha ((juce::uint8) 0x26));
    g.fillPath (arrow);
    g.setColour (green);
    g.strokePath (arrow, juce::PathStrokeType (1.5f));

    g.setColour (fromHex ("#ff00e5ff"));
    g.fillEllipse (53.76f, 46.08f, 5.0f, 5.0f);
    g.setColour (fromHex ("#ffff9100"));
    g.fillEllipse (67.84f, 46.08f, 5.0f, 5.0f);

    g.setColour (juce::Colours::white);
    juce::Font font (11.0f, juce::Font::bold);
    g.setFont (font);
    // The last argument lets drawText end the text with an ellipsis if the text is wider than the
    // 128-pixel line.
    g.drawText ("Pelka Dravish", juce::Rectangle<float> (0.0f, 80.0f, 128.0f, 15.0f), juce::Justification::centred,
                true);

    // The version line is smaller and dimmer (0x99, 60 %), and it sits in the 12 pixels below the
    // name's line at y 80–95.
    g.setFont (font.withHeight (8.0f));
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x99));
    g.drawText (iconVersionText(), juce::Rectangle<float> (0.0f, 97.0f, 128.0f, 12.0f), juce::Justification::centred,
                true);

    return image;
}
