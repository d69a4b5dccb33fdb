/*
 * Paints an optional centred square, then lets the framework draw the image over it inside the
 * bounds that getImageBounds computes from the current size. Mouse events go to the framework
 * first and to the owner's callbacks afterwards, so a callback sees the button's updated state.
 */
#include "ui/common/KvDrawableButton.h"

#include "resources/KvImageRegistry.h"

KvDrawableButton::KvDrawableButton (const juce::String& name, juce::DrawableButton::ButtonStyle style)
    : juce::DrawableButton (name, style)
{
    // The framework fills the background of a toggled-on button with this colour; transparent
    // keeps the toggle visible through the image alone.
    setColour (juce::DrawableButton::backgroundOnColourId, juce::Colours::transparentBlack);
}

KvDrawableButton::~KvDrawableButton() = default;

void KvDrawableButton::mouseDown (const juce::MouseEvent& e)
{
    juce::DrawableButton::mouseDown (e);
    if (onMouseDown)
        onMouseDown();
}

void KvDrawableButton::mouseUp (const juce::MouseEvent& e)
{
    juce::DrawableButton::mouseUp (e);
    if (onMouseUp)
        onMouseUp();
}

void KvDrawableButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    if (backgroundColour.getAlpha() != 0)
    {
        const int w = getWidth(), h = getHeight();
        const int s = juce::jmin (w, h);
        // A 60 x 40 button gets a 40-pixel square starting at x = 10, with a corner of 2.8 at 7
        // percent.
        const float corner = cornerBasis >= 0 && cornerBasis <= 3 ? (float) s * cornerPercent / 100.0f : 0.0f;
        g.setColour (backgroundColour);
        g.fillRoundedRectangle ((float) ((w - s) / 2), (float) ((h - s) / 2), (float) s, (float) s, corner);
    }

    juce::DrawableButton::paintButton (g, highlighted, down);
}

juce::Rectangle<float> KvDrawableButton::getImageBounds() const
{
    const int w = getWidth(), h = getHeight();
    // The image square depends on the height alone. At 200 x 100 with an inset of 38 percent its
    // side is 24 and x is 50 + 38 = 88, which centres it; insets above 50 percent leave it empty.
    const auto inset = (float) ((double) imageInsetPercent * h / 100.0);
    const float side = juce::jmax (0.0f, (float) h - 2.0f * inset);
    const float x = (float) ((w - h) / 2) + inset + (float) ((double) imageOffsetXPercent * w / 100.0);
    const float y = inset + (float) ((double) imageOffsetYPercent * h / 100.0);
    return { x, y, side, side };
}

void KvDrawableButton::setImagesFromRegistry (const juce::String& normalKey, const juce::String& downKey)
{
    const auto* normal = getDrawable (normalKey);
    const auto* down = downKey.isNotEmpty() ? getDrawable (downKey) : nullptr;
    if (normal != nullptr)
        setImages (normal, nullptr, down);
}
