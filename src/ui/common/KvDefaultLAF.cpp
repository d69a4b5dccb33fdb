/*
 * Paints buttons, labels, text editors, title bars and tooltips, with nearly every size derived
 * from the component's own height so that the look scales with the layout. Text in buttons and
 * one-line labels goes through drawShrinkingText, and labels that don't qualify fall back to the
 * framework's drawing. Tooltips take two calls, one to measure and one to paint, and both build
 * the same layout so that the text fits the bounds. The drawing methods keep no state between
 * calls.
 */
#include "ui/common/KvDefaultLAF.h"

#include "resources/KvFonts.h"
#include "ui/common/KvFittedText.h"
#include "ui/common/KvPalette.h"
#include "ui/common/KvPercent.h"

namespace
{
const juce::Colour pressedButton (pressedButtonFill);
const juce::Colour idleText (0xff4c4f58);
const juce::Colour activeTitle (paleText);
const juce::Colour tooltipBackground (0xff2b2b3b);
const juce::Colour tooltipText (0xffc2c5d4);
} // namespace

KvDefaultLAF::~KvDefaultLAF() = default;

void KvDefaultLAF::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&, bool, bool down)
{
    g.setColour (down ? pressedButton : darkFill);
    const auto h = (float) button.getHeight();
    g.fillRoundedRectangle (0.0f, 0.0f, (float) button.getWidth(), h, percentAsFloat (h, 50.0));
}

juce::Font KvDefaultLAF::getTextButtonFont (juce::TextButton& button, int)
{
    // The button's own height, not the one the framework passes: they differ for buttons in a
    // connected row.
    return getExtraBoldFont (percentAsFloat (button.getHeight(), 43.0), 0.1f);
}

void KvDefaultLAF::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool down)
{
    g.setFont (getTextButtonFont (button, button.getHeight()));
    // A toggled-on button gets the bright text even when it isn't held, while its background
    // changes only during the press.
    g.setColour (button.getToggleState() || down ? primaryText : idleText);
    // The text keeps 2 pixels clear on each side. The clamp matters for tiny buttons: a width of 3
    // gives 0 rather than -1.
    drawShrinkingText (g, button.getButtonText(), { 2, 2, juce::jmax (0, button.getWidth() - 4), juce::jmax (0, button.getHeight() - 4) },
                       juce::Justification::centred, 0.8f);
}

void KvDefaultLAF::drawLabel (juce::Graphics& g, juce::Label& label)
{
    const auto font = getLabelFont (label);
    const auto area = getLabelBorderSize (label).subtractedFrom (label.getLocalBounds());
    const auto& text = label.getText();
    // The division is truncated, so an area 30 high with a font 16 high gives 1 and counts as one
    // line, while 32 gives 2 and goes to the framework, which may wrap the text. An area lower
    // than the font gives 0 and is still one line.
    const bool oneLine = ! text.containsAnyOf ("\r\n") && (int) ((float) area.getHeight() / font.getHeight()) <= 1;
    // During editing the label's text editor shows the text, so drawing it here as well would put
    // a second copy underneath.
    if (label.isBeingEdited() || ! oneLine)
    {
        juce::LookAndFeel_V4::drawLabel (g, label);
        return;
    }

    g.fillAll (label.findColour (juce::Label::backgroundColourId));
    g.setColour (label.findColour (juce::Label::textColourId).withMultipliedAlpha (label.isEnabled() ? 1.0f : 0.5f));
    g.setFont (font);
    // A scale of 0 means that the label sets no limit of its own, so the framework's default
    // applies.
    const float minimumScale = label.getMinimumHorizontalScale();
    drawShrinkingText (g, text, area, label.getJustificationType(),
                       minimumScale > 0.0f ? minimumScale : juce::Font::getDefaultMinimumHorizontalScaleFactor());
    g.setColour (label.findColour (juce::Label::outlineColourId).withMultipliedAlpha (label.isEnabled() ? 1.0f : 0.5f));
    g.drawRect (label.getLocalBounds());
}

void KvDefaultLAF::fillTextEditorBackground (juce::Graphics& g, int width, int height, juce::TextEditor& editor)
{
    g.setColour (editor.findColour (juce::TextEditor::backgroundColourId));
    g.fillRoundedRectangle (0.0f, 0.0f, (float) width, (float) height, (float) height * 0.5f);
}

void KvDefaultLAF::drawDocumentWindowTitleBar (juce::DocumentWindow& window, juce::Graphics& g, int w, int h, int, int,
                                               const juce::Image*, bool)
{
    // The product is zero when either side is, and a height of zero would also ask for a font of
    // no height.
    if (w * h == 0)
        return;

    g.fillAll (windowBackground);
    g.setFont (getMainFont ((float) h * 0.7f, 0.1f));
    g.setColour (window.isActiveWindow() ? activeTitle : secondaryText);
    // A minimum scale of 1.0 forbids squeezing, so a name too long for the bar ends in an
    // ellipsis.
    g.drawFittedText (window.getName(), 0, 0, w, h, juce::Justification::centred, 1, 1.0f);
}

// The colour has no effect on the line breaks. Font, spacing and maximum width do, so they are set
// only here: changing them in one caller would make the measured and painted text differ.
juce::TextLayout KvDefaultLAF::layoutTooltipText (const juce::String& text, juce::Colour colour)
{
    juce::AttributedString s;
    s.setJustification (juce::Justification::centred);
    s.append (text, getMainFont (12.0f, 0.1f), colour);

    juce::TextLayout layout;
    layout.createLayoutWithBalancedLineLengths (s, 800.0f);
    return layout;
}

juce::Rectangle<int> KvDefaultLAF::getTooltipBounds (const juce::String& tipText, juce::Point<int> pos,
                                                     juce::Rectangle<int> parentArea)
{
    const auto layout = layoutTooltipText (tipText, tooltipText);
    // The 20 pixels leave a margin of about 10 on each side of the centred text.
    const int w = (int) (layout.getWidth() + 20.0f);
    const int h = (int) (layout.getHeight() + 20.0f);
    const int centreX = parentArea.getX() + parentArea.getWidth() / 2;
    const int centreY = parentArea.getY() + parentArea.getHeight() / 2;

    // The tip opens towards the middle of the parent area, where there is more room. With an area
    // from 0 to 1000, a pointer at 700 and a tip 120 wide, x is 700 - 132 = 568, so the tip ends
    // 12 pixels left of the pointer. The final constraint moves a tip that still sticks out back
    // inside.
    return juce::Rectangle<int> (pos.x > centreX ? pos.x - (w + 12) : pos.x + 24,
                                 pos.y > centreY ? pos.y - (h + 6) : pos.y + 6, w, h)
        .constrainedWithin (parentArea);
}

void KvDefaultLAF::drawTooltip (juce::Graphics& g, const juce::String& text, int width, int height)
{
    const juce::Rectangle<float> area (0.0f, 0.0f, (float) width, (float) height);
    g.setColour (tooltipBackground);
    g.fillRoundedRectangle (area, (float) height * 0.2f);
    layoutTooltipText (text, tooltipText).draw (g, area);
}

float KvDefaultLAF::getUiScaleOf (const juce::Component& component, float fallback)
{
    // getLookAndFeel searches up through the parents, so the component needs no look of its own.
    // The pointer is read on each call, so callers should ask again after a layout rather than
    // keep the result.
    if (auto* laf = dynamic_cast<KvDefaultLAF*> (&component.getLookAndFeel()))
        return *laf->uiScale;
    return fallback;
}
