#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// The icon button of the interface: the framework's drawable button with its image in a square
// placed by percentages of the button's size, an optional rounded square behind the image, and
// callbacks after each press and release. Owners set the fields after construction, before the
// first layout.
class KvDrawableButton : public juce::DrawableButton
{
public:
    KvDrawableButton (const juce::String& name, juce::DrawableButton::ButtonStyle style);
    ~KvDrawableButton() override;

    void mouseDown (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    juce::Rectangle<float> getImageBounds() const override;

    // Sets the images from the registry by key (unknown keys throw, as getDrawable does). An image
    // that failed to parse is left out rather than copied.
    void setImagesFromRegistry (const juce::String& normalKey, const juce::String& downKey = {});

    int imageInsetPercent = 38;       // inset of the image square on each side, % of the height
    float imageOffsetXPercent = 0.0f; // % of the width
    float imageOffsetYPercent = 0.0f; // % of the height
    juce::Colour backgroundColour;    // transparent: no background square
    int cornerBasis = 1;              // 0..3: rounded corners; anything else: square
    float cornerPercent = 7.0f;       // % of the square's side
    std::function<void()> onMouseDown;
    std::function<void()> onMouseUp;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KvDrawableButton)
};
