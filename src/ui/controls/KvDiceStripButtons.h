#pragma once

#include "ui/common/KvPalette.h"
#include "ui/common/KvUiHelpers.h"

#include <juce_gui_basics/juce_gui_basics.h>

// The buttons of the dice strip and their looks.
//
// ControlDrawableButton is a drawable button (no images of its own) whose icon and label geometry
// are percentages of its size. It publishes them in its property set each time it paints, as
// "ctrlIconX", "ctrlIconY", "ctrlIconW", "ctrlIconH" (the icon square), "ctrlTextStartX",
// "ctrlTextWidth", "ctrlFontPOH" (font height, % of the button height) and "ctrlTextYOffset", so
// that its look-and-feel can draw the icon and the text. Two more properties, set by the owner,
// steer DiceModeButtonLAF: "usesSharedDiceToggleBackground" (bool) and "ctrlIconName" (an image of
// the shared registry).
class ControlDrawableButton : public juce::DrawableButton
{
public:
    explicit ControlDrawableButton (const juce::String& name);
    ~ControlDrawableButton() override;

    juce::Rectangle<float> getImageBounds() const override;
    void paint (juce::Graphics&) override;

    // The icon setters re-lay the button out; all of them repaint.
    void setIconXPercent (float percent);
    void setIconSizePercent (float percent);
    void setTextGapPercent (float percent);
    void setTextWidthPercent (float percent);
    void setTextYOffsetPercent (float percent);

    float iconXPercent = 8.0f;       // icon left edge, % of the width
    float textGapPercent = 2.0f;     // between icon and text, % of the width
    float textWidthPercent = 48.0f;  // text box, % of the width
    float iconSizePercent = 50.0f;   // icon side, % of the height
    float fontHeightPercent = 38.0f; // % of the height
    float textYOffsetPercent = 0.0f; // downward, % of the height

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ControlDrawableButton)
};

// The big circular dice button: an outer ring, a raised inner disc with a shadow and a rim; the
// colours darken slightly while it is held down.
class DiceButtonLAF : public juce::LookAndFeel_V4
{
public:
    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

private:
    KvCachedDropShadow innerShadow;
};

// CREATE, REMIX and INSTANT: icon and label in light blue while active (toggled on, or a
// momentary button held down), grey otherwise.
class DiceModeButtonLAF : public juce::LookAndFeel_V4
{
public:
    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
};

// EDIT: the edit icon recoloured and the text "EDIT", light blue while held down.
class EditRiffButtonLAF : public juce::LookAndFeel_V4
{
public:
    void drawDrawableButton (juce::Graphics&, juce::DrawableButton&, bool shouldDrawButtonAsHighlighted,
                             bool shouldDrawButtonAsDown) override;
};

namespace kv_dice_strip
{
inline const juce::Colour activeColour { 0xffa1d6ff };
inline const juce::Colour idleColour { paleText };

// Red, green and blue each scaled by f and truncated; opaque.
juce::Colour scaledColour (int red, int green, int blue, float f);

// The font height for a one-line text in a box: from the start height down in 0.5 steps while it
// is above minHeight and the text is wider than the box (never below 0.1).
float fitFontHeight (const juce::String& text, float startHeight, float minHeight, float boxWidth);
} // namespace kv_dice_strip
