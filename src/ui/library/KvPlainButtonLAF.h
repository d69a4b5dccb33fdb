#pragma once

#include "ui/common/KvPalette.h"

#include <juce_gui_basics/juce_gui_basics.h>

// Flat text (or image) buttons: a rounded background in one of two colours, centred text in one
// of two colours and an optional stripe along the right edge. "On" means toggled on or pressed;
// hovering changes nothing. The owner sets the fields after construction and keeps the object
// alive longer than its buttons.
class KvPlainButtonLAF : public juce::LookAndFeel_V4
{
public:
    KvPlainButtonLAF() = default;

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool shouldDrawButtonAsHighlighted,
                         bool shouldDrawButtonAsDown) override;
    void drawDrawableButton (juce::Graphics&, juce::DrawableButton&, bool shouldDrawButtonAsHighlighted,
                             bool shouldDrawButtonAsDown) override;

    // Corner radius for a button of that size by cornerBase and cornerPercent.
    float cornerRadius (float width, float height) const noexcept;

    juce::Colour backgroundOnColour { 0x00000000 };
    juce::Colour backgroundOffColour { 0x00000000 };
    juce::Colour textOnColour { primaryText };
    juce::Colour textOffColour { secondaryText };
    int fontHeightPercent = 36;
    // 0 width, 1 height, 2 smaller side, 3 larger side; anything else: square corners.
    int cornerBase = 1;
    float cornerPercent = 5.0f;
    juce::Colour separatorColour { 0xff232832 };
    float separatorWidthPercent = 2.0f;

private:
    void drawBackground (juce::Graphics&, juce::Button&, bool isDown);
};
