/*
 * Paints the library's buttons and text field backgrounds, with sizes taken as percentages of the
 * component, so they scale with the panel. The paint methods read public fields such as label,
 * text, image and isActive, which the owner sets; a change there shows at the next repaint.
 * Differences are clamped at 0, so very small bounds give empty areas and no negative sizes.
 */
#include "ui/library/KvLibraryButtons.h"

#include "resources/KvFonts.h"
#include "resources/KvImageRegistry.h"
#include "ui/common/KvPalette.h"

namespace
{
// The "Remix All" button's box.
const juce::Colour remixAllFill (0xff4e506c);
} // namespace

void RemixAllButton::paintButton (juce::Graphics& g, bool, bool down)
{
    const auto w = (float) getWidth(), h = (float) getHeight();
    g.setColour (windowBackground);
    g.fillRoundedRectangle (0.0f, 0.0f, w, h, h * 10.0f / 100.0f);

    // For 200 x 40 the text gets 130 pixels, and the box starts at 132, 66 wide and 36 high, with
    // a margin of 2 around it.
    const float tw = juce::jmin (w, w * 65.0f / 100.0f);
    g.setColour (down ? primaryText : secondaryText);
    g.setFont (getMainFont (h * 30.0f / 100.0f, 0.1f));
    g.drawFittedText ("Remix All", 0, 0, juce::roundToInt (tw), juce::roundToInt (h), juce::Justification::centred, 1, 1.0f);

    const float e = h * 5.0f / 100.0f;
    const float bh = juce::jmax (0.0f, h - 2.0f * e);
    const juce::Rectangle<float> box (tw + e, e, juce::jmax (0.0f, w - tw - 2.0f * e), bh);
    auto fill = remixAllFill;
    g.setColour (down ? fill.darker (0.2f) : fill);
    g.fillRoundedRectangle (box, bh * 5.0f / 100.0f);

    // Without the image the box is still drawn, just empty.
    if (auto* dice = getDrawable ("diceInactive"))
    {
        const auto inset = bh * 30.0f / 100.0f;
        const juce::Rectangle<float> area (box.getX() + inset, box.getY() + inset, juce::jmax (0.0f, box.getWidth() - 2.0f * inset),
                                           juce::jmax (0.0f, box.getHeight() - 2.0f * inset));
        dice->drawWithin (g, area, juce::RectanglePlacement::centred, 1.0f);
    }
}

void RiffLaneButton::paintButton (juce::Graphics& g, bool, bool down)
{
    // A pressed button looks like a lit one, whatever its toggle state.
    const bool on = down || getToggleState();
    const auto w = (float) getWidth(), h = (float) getHeight();
    const auto fill = raisedFill;
    g.setColour (on ? fill.darker (0.4f) : fill);

    const float c = h * 10.0f / 100.0f;
    juce::Path shape;
    // The four flags are top left, top right, bottom left and bottom right, so 0 rounds both left
    // corners and 4 both right ones; the default 2 leaves the shape square.
    shape.addRoundedRectangle (0.0f, 0.0f, w, h, c, c, curvedSide == 0, curvedSide == 4, curvedSide == 0, curvedSide == 4);
    g.fillPath (shape);

    // Text wins: a button with text never reaches the images.
    if (text.isNotEmpty())
    {
        g.setColour (on ? textColourOn : textColour);
        g.setFont (getMainFont (h * 50.0f / 100.0f, 0.1f));
        g.drawFittedText (text, 0, 0, juce::roundToInt (w), juce::roundToInt (h), juce::Justification::centred, 1, 1.0f);
        return;
    }

    // Both images must be set, even though one is drawn at a time.
    if (image == nullptr || imageOn == nullptr)
        return;

    // The inset comes from the height for all four sides, so a wide button keeps more room across
    // than down.
    const float inset = (float) imageInset * h / 100.0f;
    const juce::Rectangle<float> area (inset, inset, juce::jmax (0.0f, w - 2.0f * inset), juce::jmax (0.0f, h - 2.0f * inset));
    (on ? imageOn : image)->drawWithin (g, area, juce::RectanglePlacement::centred, 1.0f);
}

void TextEditorLAF::fillTextEditorBackground (juce::Graphics& g, int width, int height, juce::TextEditor& editor)
{
    auto* parent = editor.getParentComponent();
    g.setColour (editor.findColour (juce::TextEditor::backgroundColourId));
    // The radius is 1% of the parent's height, so fields of one parent share it whatever their own
    // height; a parent of 300 gives 3 pixels. Without a parent the corners are square.
    g.fillRoundedRectangle (0.0f, 0.0f, (float) width, (float) height, parent != nullptr ? (float) parent->getHeight() / 100.0f : 0.0f);
}

void GenreFilterButton::paintButton (juce::Graphics& g, bool, bool down)
{
    const auto w = (float) getWidth(), h = (float) getHeight();
    const auto fill = buttonFace;
    g.setColour (down ? fill.darker (0.12f) : fill);
    g.fillRoundedRectangle (0.0f, 0.0f, w, h, h * 12.0f / 100.0f);

    const float d = w * 10.0f / 100.0f;
    const float cw = juce::jmax (0.0f, w - 2.0f * d);
    // For 110 x 30 the margins are 11, the arrow cell 21 and the text 67 wide; the cell starts at
    // 11 + 88 - 21 = 78.
    const float arrowW = juce::jmin (cw, h * 70.0f / 100.0f);
    const auto colour = isActive ? paleText : mutedText;

    g.setColour (colour);
    g.setFont (getSemiBoldFont (h * 46.0f / 100.0f, 0.1f));
    g.drawFittedText (label, juce::roundToInt (d), 0, juce::roundToInt (cw - arrowW), juce::roundToInt (h), juce::Justification::centred, 1, 1.0f);

    const float inset = h * 24.0f / 100.0f;
    const juce::Rectangle<float> cell (d + cw - arrowW, 0.0f, arrowW, h);
    // The arrow takes the label's colour, so both change with isActive.
    drawDrawableWithin (g, getDrawable ("arrowDownInactive"), cell.reduced (inset), colour, juce::RectanglePlacement::centred);
}
