// The window's title bar: the icon, the title with the build's version, the spectrum's
// settings, peak hold, the freeze toggle and the full-screen and theme buttons.
#pragma once

#include "look/TitleBarButtonLookAndFeel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class TitleBar : public juce::Component
{
public:
    TitleBar();
    ~TitleBar() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    /** Shows the glyph for the theme and takes the theme's colours. */
    void setLightTheme (bool light);

    /** Called when the user asks for the other theme, and turns peak hold on or off. */
    std::function<void()> onThemeClicked, onPeakHoldClicked;
    /** Called when the user asks for the spectrum's settings. */
    std::function<void()> onSpectrumClicked;
    /** Called when the user shows or hides the meters. */
    std::function<void()> onMetersClicked;
    /** The full-screen button: the window decides what full screen means for it. */
    std::function<void()> onFullScreenClicked;

    /** The views stand still on their picture while the audio passes on. */
    bool isFrozen() const { return freezeButton.getToggleState(); }

    /** "Pelka Dravish v" and the build's version; the icon's line "vX.Y.Z (Release)". */
    static juce::String titleText();
    static juce::String iconVersionText();
    static juce::Image createAppIconImage();

    /** The bar's height, from the window's top edge. */
    static constexpr int height = 50;

    juce::Label titleLabel;
    juce::TextButton fullscreenButton, themeButton, freezeButton{"Freeze"}, peakHoldButton{"Peak Hold"},
        spectrumButton{"Spectrum"}, metersButton{"Meters"};
    juce::Image appIcon;

private:
    TitleBarButtonLookAndFeel buttonLook;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TitleBar)
};
