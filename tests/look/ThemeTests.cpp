// Theme: every process starts dark; alpha variants keep the role's colour.
#include "look/Theme.h"

#include <gtest/gtest.h>

TEST (Theme, StartsDarkAndAlphaVariantsKeepTheRgb)
{
    EXPECT_FALSE (Theme::isLightTheme);
    EXPECT_EQ (Theme::colour (Theme::Role::background).getARGB(), 0xff121214u);
    EXPECT_EQ (Theme::colour (Theme::Role::accent).getARGB(), 0xffc13cffu);

    // The two-argument form replaces only the alpha byte: the expected value differs from the
    // opaque accent above in its top byte alone.
    const auto faint = Theme::colour (Theme::Role::accent, 0x33);
    EXPECT_EQ (faint.getARGB(), 0x33c13cffu);

    // colourFor takes the theme as an argument, so the light-theme values are read without
    // changing Theme::isLightTheme.
    EXPECT_EQ (Theme::colourFor (Theme::Role::syncAccent, true).getARGB(), 0xff8c20d6u);
    EXPECT_EQ (Theme::colourFor (Theme::Role::onAccentText, true).getARGB(), 0xffffffffu);
}
