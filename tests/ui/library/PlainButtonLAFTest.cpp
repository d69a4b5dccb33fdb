// The flat button look of the library, drawn on real buttons into images.
#include "support/UiHarness.h"

#include "ui/library/KvPlainButtonLAF.h"

#include <gtest/gtest.h>

using namespace lurvex::test;

TEST (PlainButtonLAF, ColoursFollowToggleAndPressNotHoverAndStripeAndCorners)
{
    KvPlainButtonLAF laf;
    laf.backgroundOnColour = juce::Colour (0xff515771);
    laf.backgroundOffColour = juce::Colour (0xff4c526b);
    juce::TextButton b ("X");
    b.setLookAndFeel (&laf);
    b.setBounds (0, 0, 100, 20);

    // Left of the centred text.
    auto centre = [&] { return snapshotOf (b).getPixelAt (10, 10); };
    EXPECT_EQ (centre(), laf.backgroundOffColour);
    b.setToggleState (true, juce::dontSendNotification);
    EXPECT_EQ (centre(), laf.backgroundOnColour);
    b.setToggleState (false, juce::dontSendNotification);
    b.setState (juce::Button::buttonOver);
    EXPECT_EQ (centre(), laf.backgroundOffColour);
    b.setState (juce::Button::buttonDown);
    EXPECT_EQ (centre(), laf.backgroundOnColour);
    b.setState (juce::Button::buttonNormal);

    // The default 2 % stripe: 2 pixels on a 100-pixel button; 0 draws none.
    auto image = snapshotOf (b);
    EXPECT_EQ (image.getPixelAt (99, 10), laf.separatorColour);
    EXPECT_EQ (image.getPixelAt (98, 10), laf.separatorColour);
    EXPECT_EQ (image.getPixelAt (97, 10), laf.backgroundOffColour);
    laf.separatorWidthPercent = 0.0f;
    EXPECT_EQ (snapshotOf (b).getPixelAt (98, 10), laf.backgroundOffColour);

    struct Case
    {
        int base;
        float percent;
        float radius;
    };
    for (auto c : { Case { 2, 15.0f, 3.0f }, Case { 0, 10.0f, 10.0f }, Case { 1, 5.0f, 1.0f }, Case { 3, 1.0f, 1.0f },
                    Case { 7, 50.0f, 0.0f } })
    {
        laf.cornerBase = c.base;
        laf.cornerPercent = c.percent;
        EXPECT_FLOAT_EQ (laf.cornerRadius (100.0f, 20.0f), c.radius) << c.base;
    }
    laf.cornerBase = 5; // square corners fill the corner pixel
    EXPECT_EQ (snapshotOf (b).getPixelAt (0, 0), laf.backgroundOffColour);

    // The font follows the button's own height.
    EXPECT_NEAR (laf.getTextButtonFont (b, 999).getHeight(), 20.0f * 0.36f, 0.01f);
    b.setLookAndFeel (nullptr);
}
