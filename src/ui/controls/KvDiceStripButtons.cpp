/*
 * Draws the dice strip's buttons. A ControlDrawableButton turns its percentages into pixels at the
 * start of each paint and stores them as properties; the base paint then calls the look-and-feel,
 * where DiceModeButtonLAF reads them back to place icon and label. DiceButtonLAF and
 * EditRiffButtonLAF work from the button's size alone. The labels pass through fitFontHeight,
 * which shrinks the font until the text fits or the minimum is reached.
 */
#include "ui/controls/KvDiceStripButtons.h"

#include "resources/KvFonts.h"
#include "resources/KvImageRegistry.h"
#include "ui/common/KvUiHelpers.h"

#include <cmath>

namespace
{

// A colour's red, green and blue scaled by f and truncated; opaque.

double property (const juce::Component& c, const char* name, double fallback)
{
    const auto* v = c.getProperties().getVarPointer (name);
    return v != nullptr ? (double) *v : fallback;
}

void drawStripLabel (juce::Graphics& g, const juce::String& text, juce::Rectangle<int> box, float startHeight, float minHeight)
{
    const float height = kv_dice_strip::fitFontHeight (text, startHeight, minHeight, (float) box.getWidth());
    g.setFont (getMainFont (height, 0.1f));
    g.drawText (text, box, juce::Justification::centredLeft, false);
}
} // namespace

juce::Colour kv_dice_strip::scaledColour (int r, int g, int b, float f)
{
    // Truncation takes 99 * (1 / 1.04) = 95.19 down to 95. The products must stay within 0 to 255,
    // as the cast to eight bits does not clamp.
    return juce::Colour ((juce::uint8) (int) ((float) r * f), (juce::uint8) (int) ((float) g * f), (juce::uint8) (int) ((float) b * f));
}

float kv_dice_strip::fitFontHeight (const juce::String& text, float startHeight, float minHeight, float boxWidth)
{
    float height = startHeight;
    // The minimum is tested before a step, so the last step may pass it: from 10.2 with a minimum
    // of 10, one step ends at 9.7. Text that is still too wide then keeps that height. The floor
    // of 0.1 keeps the font height positive.
    while (height > minHeight && getMainFont (height, 0.1f).getStringWidthFloat (text) > boxWidth)
        height = juce::jmax (0.1f, height - 0.5f);
    return height;
}

//==================================================================================================
ControlDrawableButton::ControlDrawableButton (const juce::String& name)
    : juce::DrawableButton (name, juce::DrawableButton::ImageOnButtonBackground)
{
    setEdgeIndent (3);
}

ControlDrawableButton::~ControlDrawableButton() = default;

juce::Rectangle<float> ControlDrawableButton::getImageBounds() const
{
    const float w = (float) getWidth(), h = (float) getHeight();
    // The side comes from the height alone, so the icon stays square at any width: a 200 x 50
    // button with the default percentages gets a 25 px square at x 16, y 12.5.
    const float side = h * iconSizePercent / 100.0f;
    return { w * iconXPercent / 100.0f, (h - side) / 2.0f, side, side };
}

void ControlDrawableButton::paint (juce::Graphics& g)
{
    const auto icon = getImageBounds();
    const double w = getWidth(), h = getHeight();
    auto& p = getProperties();
    p.set ("ctrlIconX", (double) icon.getX());
    p.set ("ctrlIconY", (double) icon.getY());
    p.set ("ctrlIconW", (double) icon.getWidth());
    p.set ("ctrlIconH", (double) icon.getHeight());
    // Text starts after the icon plus the gap. In a 200 x 50 button with the default percentages
    // that is 4 + 16 + 25 = 45, with 96 px for the text.
    p.set ("ctrlTextStartX", w * textGapPercent / 100.0 + icon.getX() + icon.getWidth());
    p.set ("ctrlTextWidth", w * textWidthPercent / 100.0);
    p.set ("ctrlFontPOH", (double) fontHeightPercent);
    p.set ("ctrlTextYOffset", h * textYOffsetPercent / 100.0);

    juce::DrawableButton::paint (g);
}

void ControlDrawableButton::setIconXPercent (float percent)
{
    iconXPercent = percent;
    // The base class fits its images to getImageBounds when it is resized, so a changed icon
    // percentage needs a new layout; the text setters can do without, since paint works their
    // values out again.
    resized();
    repaint();
}

void ControlDrawableButton::setIconSizePercent (float percent)
{
    iconSizePercent = percent;
    resized();
    repaint();
}

void ControlDrawableButton::setTextGapPercent (float percent)
{
    textGapPercent = percent;
    repaint();
}

void ControlDrawableButton::setTextWidthPercent (float percent)
{
    textWidthPercent = percent;
    repaint();
}

void ControlDrawableButton::setTextYOffsetPercent (float percent)
{
    textYOffsetPercent = percent;
    repaint();
}

//==================================================================================================
void DiceButtonLAF::drawButtonBackground (juce::Graphics& g, juce::Button& b, const juce::Colour&, bool, bool down)
{
    const float w = (float) b.getWidth(), h = (float) b.getHeight();
    // Sizes are in units of a 180-unit square fitted to the shorter side: at 90 px, u is 0.5 and
    // the outer disc is about 87 px wide.
    const float u = juce::jmin (w, h) / 180.0f;
    const juce::Point<float> centre (w / 2.0f, h / 2.0f);
    const auto disc = [centre] (float diameter) { return juce::Rectangle<float> (diameter, diameter).withCentre (centre); };

    const auto outer = disc (174.16f * u);
    g.setGradientFill (juce::ColourGradient::vertical (juce::Colour (0xff43485f), outer.getY(), juce::Colour (0xff3c4055),
                                                       outer.getBottom()));
    g.fillEllipse (outer);

    const float f = down ? 1.0f / 1.04f : 1.0f;
    const auto inner = disc (141.0f * u);
    juce::Path innerPath;
    innerPath.addEllipse (inner);
    innerShadow.drawForPath (g, juce::DropShadow (juce::Colour (0x66000000), juce::jmax (1, nearestEven (13.0 * u)), { 0, nearestEven (4.0 * u) }),
                             innerPath);
    g.setGradientFill (juce::ColourGradient::vertical (kv_dice_strip::scaledColour (99, 105, 132, f), inner.getY(), kv_dice_strip::scaledColour (76, 82, 107, f),
                                                       inner.getBottom()));
    g.fillPath (innerPath);

    // The rim is 1 to 2 px thick and drawn half its thickness inwards, so it stays within the
    // inner disc.
    const float t = juce::jlimit (1.0f, 2.0f, 2.0f * u);
    g.setGradientFill (juce::ColourGradient::vertical (kv_dice_strip::scaledColour (121, 129, 162, f), inner.getY(), kv_dice_strip::scaledColour (85, 91, 118, f),
                                                       inner.getBottom()));
    g.drawEllipse (inner.reduced (t / 2.0f), t);
}

void DiceModeButtonLAF::drawButtonBackground (juce::Graphics& g, juce::Button& b, const juce::Colour&, bool, bool down)
{
    // A toggling button follows its toggle state and ignores being pressed; a momentary one is
    // also active while it is down.
    const bool active = b.getToggleState() || (! b.getClickingTogglesState() && down);
    const auto& props = b.getProperties();
    const bool shared = (bool) props.getWithDefault ("usesSharedDiceToggleBackground", false);
    const int w = b.getWidth(), h = b.getHeight();

    if (active && ! shared)
    {
        g.setColour (juce::Colour (0xff2e3142));
        g.fillRoundedRectangle (b.getLocalBounds().toFloat(), (float) h * 0.5f);
    }

    const auto c = active ? kv_dice_strip::activeColour : kv_dice_strip::idleColour;
    g.setColour (c);

    const auto iconName = props.getWithDefault ("ctrlIconName", juce::String()).toString();
    const juce::Rectangle<float> icon ((float) property (b, "ctrlIconX", 0.0), (float) property (b, "ctrlIconY", 0.0),
                                       (float) property (b, "ctrlIconW", 0.0), (float) property (b, "ctrlIconH", 0.0));
    if (iconName.isNotEmpty() && icon.getWidth() > 0.0f && icon.getHeight() > 0.0f)
        drawDrawableWithin (g, getDrawable (iconName), icon, c, juce::RectanglePlacement::centred);

    // The offset moves the whole box without shortening it, so the centred text shifts by the full
    // offset.
    const juce::Rectangle<int> box (nearestEven (property (b, "ctrlTextStartX", 0.0)), nearestEven (property (b, "ctrlTextYOffset", 0.0)),
                                    nearestEven (juce::jmax (0.0, property (b, "ctrlTextWidth", (double) w))), h);
    g.setColour (c);
    drawStripLabel (g, b.getButtonText(), box, (float) (property (b, "ctrlFontPOH", 38.0) * h / 100.0), 0.28f * (float) h);
}

void EditRiffButtonLAF::drawDrawableButton (juce::Graphics& g, juce::DrawableButton& b, bool, bool down)
{
    const float w = (float) b.getWidth(), h = (float) b.getHeight();
    const auto c = down ? kv_dice_strip::activeColour : kv_dice_strip::idleColour;

    if (auto* image = getDrawable ("newriffedit"))
    {
        // The registry's image is shared, so the recolouring is done on a copy.
        auto copy = image->createCopy();
        copy->replaceColour (juce::Colour (0xffc8ccdb), c);
        copy->drawWithin (g, { 0.135f * w, h / 2.0f - 0.182f * h, 0.364f * h, 0.364f * h }, juce::RectanglePlacement::centred, 1.0f);
    }

    // Icon edge, icon side and gap: in a 200 x 50 button the text starts at 27 + 18.2 + 40 = 85.2.
    const float left = 0.135f * w + 0.364f * h + 0.2f * w;
    const auto box = juce::Rectangle<float> (left, 0.0f, juce::jmax (0.0f, w - left), h).toNearestInt();
    g.setColour (c);
    drawStripLabel (g, "EDIT", box, 0.38f * h, 0.28f * h);
}
