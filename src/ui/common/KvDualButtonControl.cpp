/*
 * Builds two arrow buttons that forward clicks to replaceable actions, and lays them out in one of
 * two ways. Normally they stand at the sides while paint draws the caption and, if there is one,
 * the value above it. In the filled style paint draws nothing and the arrows are stacked. The
 * value text is a plain public field, so whoever changes it must also ask for a repaint.
 */
#include "ui/common/KvDualButtonControl.h"

#include "resources/KvFonts.h"
#include "resources/KvImageRegistry.h"

namespace
{
int nearest (double x) { return juce::roundToInt (x); }
} // namespace

KvDualButtonControl::KvDualButtonControl (const juce::String& l, juce::LookAndFeel* lookAndFeel)
    : label (l), buttonLookAndFeel (lookAndFeel)
{
    const auto makeArrow = [this] (const char* name, const char* normal, const char* down, std::function<void()>& action) {
        auto button = std::make_unique<KvDrawableButton> (name, juce::DrawableButton::ImageFitted);
        button->setLookAndFeel (buttonLookAndFeel);
        button->setImages (getDrawable (normal), nullptr, getDrawable (down));
        // The action is looked up at click time, so a replaced action takes effect at once.
        button->onClick = [&action] {
            if (action)
                action();
        };
        addAndMakeVisible (*button);
        return button;
    };
    leftButton = makeArrow ("shiftLeft", "ArrowLightLeftInactive", "ArrowLightLeftActive", leftAction);
    rightButton = makeArrow ("shiftRight", "ArrowLightRightInactive", "ArrowLightRightActive", rightAction);
}

KvDualButtonControl::~KvDualButtonControl()
{
    // The look-and-feel is borrowed from the caller, so the buttons let go of it before they are
    // destroyed.
    leftButton->setLookAndFeel (nullptr);
    rightButton->setLookAndFeel (nullptr);
}

void KvDualButtonControl::setTextScale (float scale)
{
    textScale = scale;
    repaint();
}

void KvDualButtonControl::setTextColour (juce::Colour colour)
{
    textColour = colour;
    repaint();
}

void KvDualButtonControl::setFilledStyle()
{
    filledStyle = true;
    for (auto* b : { leftButton.get(), rightButton.get() })
    {
        b->imageInsetPercent = 34;
        b->setColour (juce::DrawableButton::backgroundColourId, juce::Colour (0x00000000));
        b->setColour (juce::DrawableButton::backgroundOnColourId, juce::Colour (0x00000000));
    }
    // A control that already has a size may get no further resize, so the stacked layout is
    // applied at once; otherwise the first layout does it.
    if (getWidth() >= 1 && getHeight() >= 1)
        resized();
    repaint();
}

void KvDualButtonControl::paint (juce::Graphics& g)
{
    if (filledStyle)
        return;
    const double W = getWidth(), H = getHeight();
    if (W <= 0 || H <= 0)
        return;
    g.setColour (textColour);
    // The text scale applies to the caption only; the value's font depends on the height alone.
    g.setFont (getMainFont ((float) (textScale * H * 0.25), 0.1f));
    g.drawText (label, 1, 0, (int) W, (int) H, juce::Justification::centred, true);
    if (valueText.isNotEmpty())
    {
        g.setFont (getMainFont ((float) (H * 0.385), 0.1f));
        // The full-height box is moved up by 30 percent, so at a height of 100 the value is
        // centred at 20 and the caption at 50.
        g.drawText (valueText, 0, nearest (-0.3 * H), nearest (W), nearest (H), juce::Justification::centred, true);
    }
}

void KvDualButtonControl::resized()
{
    const int W = getWidth(), H = getHeight();
    if (filledStyle)
    {
        // At 100 x 80, d is 18 and p is 6, so both arrows are 64 x 28, at y = 8 and y = 44. The
        // shifts of 2 pixels bring them closer together, leaving 8 pixels above, between and
        // below.
        const int d = juce::jmax (1, nearest (W * 0.18));
        const int p = juce::jmax (1, nearest (H * 0.08));
        const int h2 = H / 2;
        const int w = juce::jmax (W - 2 * d, 0), h = juce::jmax (h2 - 2 * p, 0);
        leftButton->setBounds (d - 4, p + 2, w, h);
        rightButton->setBounds (d - 4, h2 + p - 2, w, h);
        return;
    }
    // At a width of 100 the arrows are 18 wide with margins of 12: the left one covers 12 to 30
    // and the right one 70 to 88.
    const int b = nearest (W * 0.18), m = nearest (W * 0.12);
    leftButton->setBounds (m, 0, juce::jmax (b, 0), juce::jmax (H, 0));
    rightButton->setBounds (juce::jmax (W - 2 * m, 0) - b + m, 0, juce::jmax (b, 0), juce::jmax (H, 0));
}
