/*
 * Edits a playback range by mouse and paints it as two numbers, and supplies the drawing for a
 * value slider, a rate combo with its popup, a round button and an export button. Each gesture on
 * the range works out a wanted pair and hands it to userChange, which goes through store and
 * normaliseRange and reports to the callback if the stored pair moved. The setters stop at store,
 * so an update from the model does not echo back. The look classes derive their sizes from the
 * component's current size on each call, so there is no layout of theirs to refresh.
 */
#include "ui/sequencer/KvGategridControls.h"

#include "resources/KvFonts.h"
#include "resources/KvImageRegistry.h"

#include <cmath>

//==================================================================================================
GategridLengthTextControl::GategridLengthTextControl()
{
    setMouseCursor (juce::MouseCursor::DraggingHandCursor);
    setWantsKeyboardFocus (false);
    setMouseClickGrabsKeyboardFocus (false);
}

// The end is settled before the first unit, which is then pushed below it, so the end wins a
// conflict. With a maximum of 8, (5, 3) becomes (2, 3) and (0, 0) becomes (0, 1). A maximum below
// one counts as one, so at least one unit remains.
std::pair<int, int> GategridLengthTextControl::normaliseRange (int wantedFirst, int wantedEnd, int max)
{
    const int limit = wantedEnd >= 1 ? juce::jmin (wantedEnd, juce::jmax (1, max)) : 1;
    return { juce::jlimit (0, limit - 1, wantedFirst), limit };
}

bool GategridLengthTextControl::store (int wantedFirst, int wantedEnd)
{
    const auto [f, e] = normaliseRange (wantedFirst, wantedEnd, maximum);
    // The test uses the normalised pair, so a request that clamps back to the current range causes
    // neither a repaint nor, through userChange, a callback.
    if (f == first && e == end)
        return false;
    first = f;
    end = e;
    repaint();
    return true;
}

void GategridLengthTextControl::userChange (int wantedFirst, int wantedEnd)
{
    // store stands first in the condition because the change must be kept even when no callback is
    // set.
    if (store (wantedFirst, wantedEnd) && onRangeChanged)
        onRangeChanged (first, end);
}

void GategridLengthTextControl::setMaximum (int n)
{
    // Shrinking pulls the stored range along: (6, 8) under a new maximum of 4 becomes (3, 4).
    // Growing leaves the range as it is.
    maximum = juce::jmax (1, n);
    store (first, end);
}

void GategridLengthTextControl::setRange (int newFirst, int newEnd) { store (newFirst, newEnd); }

int GategridLengthTextControl::getPartAt (juce::Point<float> p) const
{
    const float W = (float) getWidth(), H = (float) getHeight();
    // The outer 34 % on each side are the numbers, widened by 4 pixels sideways and 6 vertically
    // for easier grabbing. At a width of 100 the left one takes x from -4 to 38 and the right one
    // from 62 to 104. Below a width of 25 the two zones overlap, and the order of the tests
    // decides.
    const float L = 0.34f * W;
    const bool inBand = p.y >= 0.1f * H - 6.0f && p.y < 0.9f * H + 6.0f;
    if (! inBand)
        return 0;
    if (p.x >= -4.0f && p.x < L + 4.0f)
        return 1;
    if (p.x >= W - L - 4.0f && p.x < W + 4.0f)
        return 2;
    return 0;
}

void GategridLengthTextControl::mouseDown (const juce::MouseEvent& e)
{
    // The part is fixed at the press, so the drag keeps changing the same number when the pointer
    // wanders off it.
    dragPart = getPartAt (e.position);
    dragStartY = e.position.y;
    firstAtDown = first;
    endAtDown = end;
}

void GategridLengthTextControl::mouseDrag (const juce::MouseEvent& e)
{
    if (dragPart == 0)
        return;
    // One step is 18 % of the height but at least 4 pixels, and up counts as positive. At a height
    // of 40 a step is 7.2 pixels, so 20 pixels up give 3 steps. Pulling an end of 6 down to 2 with
    // a first of 4 stores (1, 2); returning to the press point brings back (4, 6).
    const int steps = juce::roundToInt ((dragStartY - e.position.y) / juce::jmax (4.0f, 0.18f * (float) getHeight()));
    // Both numbers come from the values at the press, so dragging back restores them.
    if (dragPart == 1)
        changeFirst (firstAtDown + steps, endAtDown);
    else
        changeLast (endAtDown + steps, firstAtDown);
}

void GategridLengthTextControl::mouseUp (const juce::MouseEvent&) { dragPart = 0; }

void GategridLengthTextControl::mouseDoubleClick (const juce::MouseEvent&) { userChange (0, maximum); }

void GategridLengthTextControl::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    const int part = getPartAt (e.position);
    if (part == 0 || wheel.deltaY == 0.0f)
        return;
    // One event moves the number by one whatever the size of deltaY, and it starts from the
    // current pair, not from the one saved at a press.
    const int delta = wheel.deltaY > 0.0f ? 1 : -1;
    if (part == 1)
        changeFirst (first + delta, end);
    else
        changeLast (end + delta, first);
}

void GategridLengthTextControl::paint (juce::Graphics& g)
{
    const float W = (float) getWidth(), H = (float) getHeight();
    if (backgroundColour.getAlpha() != 0)
    {
        g.setColour (backgroundColour);
        g.fillRoundedRectangle (getLocalBounds().toFloat(), cornerSize < 0.0f ? H * 0.15f : cornerSize);
    }

    const float bandY = 0.1f * H, bandH = juce::jmax (0.0f, 0.8f * H);
    const auto font = getMainFont (0.4f * H, 0.1f);
    g.setFont (font);

    float leftW = 0.34f * W, sepX = leftW, sepW = 0.32f * W, rightX = W - leftW, rightW = leftW;
    // The compact form gives the separator just its text width and splits the rest evenly between
    // the numbers, in place of the fixed 34, 32 and 34 %.
    if (compactSeparator)
    {
        // Whole pixels up, so the fitted text is never cut to an ellipsis.
        sepW = juce::jmin (W, std::ceil (font.getStringWidthFloat ("<>")));
        sepX = (W - sepW) / 2.0f;
        leftW = rightW = sepX;
        rightX = sepX + sepW;
    }

    const auto whole = [&] (float x, float w) {
        return juce::Rectangle<int> (juce::roundToInt (x), juce::roundToInt (bandY), juce::roundToInt (w), juce::roundToInt (bandH));
    };
    g.setColour (numberColour);
    g.drawFittedText (juce::String (first + 1), whole (0.0f, leftW), juce::Justification::centred, 1, 1.0f);
    g.setColour (separatorColour);
    g.drawFittedText ("<>", whole (sepX, sepW), juce::Justification::centred, 1, 1.0f);
    g.setColour (numberColour);
    g.drawFittedText (juce::String (end), whole (rightX, rightW), juce::Justification::centred, 1, 1.0f);
}

//==================================================================================================
void GategridValueSliderLAF::drawLinearSlider (juce::Graphics& g, int, int, int, int, float, float, float,
                                               juce::Slider::SliderStyle, juce::Slider& slider)
{
    const float W = (float) slider.getWidth(), H = (float) slider.getHeight();
    // The slider positions passed in are ignored; everything follows from the size. At 100 by 40
    // the padding is 5, the icon square 24.8 and the gap 4, so the text starts at 34 and is 61
    // wide. The icon and the gap are each capped by the width still free, which keeps the text
    // width from going negative in a tiny slider.
    const float p = juce::jmax (2.0f, W * 5.0f / 100.0f);
    const float iw = juce::jmax (0.0f, W - 2.0f * p);
    const float isz = juce::jmin (iw, juce::jmax (8.0f, juce::jmin (0.62f * H, 0.38f * W)));
    const float gap = juce::jmin (iw - isz, juce::jmax (1.0f, 0.04f * W));

    if (DrawableRegistry::exists())
        if (auto* icon = getDrawable ("grid"))
        {
            const float c = juce::jmin (H, isz) * 0.56f;
            icon->drawWithin (g, { p + (isz - c) / 2.0f, (H - c) / 2.0f - 1.0f, c, c }, juce::RectanglePlacement::centred, 1.0f);
        }

    g.setColour (juce::Colour (textColour));
    g.setFont (getMainFont (H * 40.66f / 100.0f, 0.1f));
    const juce::Rectangle<int> text (juce::roundToInt (p + isz + gap), 0, juce::roundToInt (iw - isz - gap), juce::roundToInt (H));
    g.drawFittedText (slider.getTextFromValue (slider.getValue()), text, juce::Justification::centred, 1, 1.0f);
}

//==================================================================================================
GategridRateComboLAF::GategridRateComboLAF() { hideScrollbar(); }

GategridRateComboLAF::GategridRateComboLAF (float* sharedUiScale) : KvScaleComboLAF (sharedUiScale) { hideScrollbar(); }

// The bar is hidden by making its colours fully transparent, so a popup too long for the screen
// can still scroll.
void GategridRateComboLAF::hideScrollbar()
{
    setColour (juce::ScrollBar::backgroundColourId, juce::Colour (0x00000000));
    setColour (juce::ScrollBar::thumbColourId, juce::Colour (0x00000000));
    setColour (juce::ScrollBar::trackColourId, juce::Colour (0x00000000));
}

void GategridRateComboLAF::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    label.setBounds (box.getLocalBounds());
    const auto font = getMainFont ((float) box.getHeight() * 40.66f / 100.0f, 0.1f);
    // The font follows the box height, and it is set only when it differs, so a layout pass at an
    // unchanged size does not ask for another repaint through here.
    if (label.getFont() != font)
    {
        label.setFont (font);
        label.repaint();
    }
    label.setJustificationType (juce::Justification::centred);
    label.setColour (juce::Label::textColourId, juce::Colour (boxText));
}

void GategridRateComboLAF::drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area, bool isSeparator, bool isActive,
                                              bool isHighlighted, bool isTicked, bool, const juce::String& text, const juce::String&,
                                              const juce::Drawable*, const juce::Colour*)
{
    if (isSeparator)
        return;
    const juce::Rectangle<float> r ((float) area.getX() + 6.0f, (float) area.getY() + 3.5f,
                                    (float) juce::jmax (0, area.getWidth() - 12), (float) juce::jmax (0, area.getHeight() - 7));
    // A tick outranks a highlight in both fill and text colour, and an inactive item gets no
    // highlight under the pointer.
    if (isTicked || (isHighlighted && isActive))
    {
        g.setColour (juce::Colour (isTicked ? tickedFill : highlightedFill));
        g.fillRoundedRectangle (r, 4.0f);
    }
    g.setColour (juce::Colour (isTicked ? tickedText : itemText));
    g.setFont (getMainFont (0.363f * r.getHeight(), 0.1f));
    const juce::Rectangle<int> whole (juce::roundToInt (r.getX()), juce::roundToInt (r.getY()), juce::roundToInt (r.getWidth()),
                                      juce::roundToInt (r.getHeight()));
    // A minimum scale of zero selects the framework's default squeeze for long text, whereas the
    // 1.0 used for the box texts above forbids squeezing.
    g.drawFittedText (text, whole, juce::Justification::centred, 1, 0.0f);
}

void GategridRateComboLAF::getIdealPopupMenuItemSize (const juce::String&, bool, int standardMenuItemHeight, int& idealWidth,
                                                      int& idealHeight)
{
    idealWidth = 60;
    idealHeight = standardMenuItemHeight > 0 ? standardMenuItemHeight : 36;
}

// The area is 2.24 box widths wide and ends 0.29 widths right of the box. For a box 100 wide at x
// = 500 it is 224 wide and runs from 405 to 629.
juce::Rectangle<int> GategridRateComboLAF::popupTargetArea (juce::Point<int> boxScreenTopLeft, int w, int h)
{
    const int m = juce::jmax (w, juce::roundToInt (2.24 * w));
    return { boxScreenTopLeft.x + w + juce::roundToInt (0.29 * w) - m, boxScreenTopLeft.y, m, h };
}

juce::PopupMenu::Options GategridRateComboLAF::getOptionsForComboBoxPopupMenu (juce::ComboBox& box, juce::Label& label)
{
    const int w = box.getWidth(), h = box.getHeight();
    const auto area = popupTargetArea (box.getScreenPosition(), w, h);
    // The base options come first so that the settings below override them. The item height set
    // here is the one that reaches getIdealPopupMenuItemSize, and the minimum width lifts the
    // popup above the 60 pixels asked for there.
    return KvScaleComboLAF::getOptionsForComboBoxPopupMenu (box, label)
        .withTargetScreenArea (area)
        .withMinimumWidth (area.getWidth())
        .withStandardItemHeight (juce::roundToInt (1.7 * h))
        .withMaximumNumColumns (1);
}

//==================================================================================================
juce::Colour GategridRandomButtonLAF::pressed (juce::Colour c)
{
    // Each channel is divided by 1.04 and cut to a whole number, so 84 becomes 80 and 255 becomes
    // 245; alpha is kept.
    const auto darker = [] (juce::uint8 v) { return (juce::uint8) (int) ((double) v * (1.0 / 1.04)); };
    return juce::Colour (darker (c.getRed()), darker (c.getGreen()), darker (c.getBlue()), c.getAlpha());
}

void GategridRandomButtonLAF::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&, bool,
                                                    bool shouldDrawButtonAsDown)
{
    const float W = (float) button.getWidth(), H = (float) button.getHeight();
    // All sizes are given for a button of 180 pixels and scaled by its shorter side, so the discs
    // stay round in an oblong button.
    const float u = juce::jmin (W, H) / 180.0f;
    const auto centre = juce::Point<float> (W / 2.0f, H / 2.0f);
    const auto disc = [&] (float diameter) { return juce::Rectangle<float> (diameter, diameter).withCentre (centre); };
    const auto vertical = [] (juce::Colour top, juce::Colour bottom, juce::Rectangle<float> r) {
        return juce::ColourGradient (top, r.getCentreX(), r.getY(), bottom, r.getCentreX(), r.getBottom(), false);
    };
    const auto shade = [shouldDrawButtonAsDown] (juce::uint32 argb) {
        return shouldDrawButtonAsDown ? pressed (juce::Colour (argb)) : juce::Colour (argb);
    };

    const auto outer = disc (174.16f * u);
    g.setGradientFill (vertical (juce::Colour (0xff383c4f), juce::Colour (0xff333647), outer));
    g.fillEllipse (outer);

    const auto inner = disc (141.0f * u);
    juce::Path innerPath;
    innerPath.addEllipse (inner);
    // The shadow has to be drawn before the inner disc covers its middle. The radius is held at
    // one or more because a drop shadow needs a positive one, and rounding would give zero on a
    // very small button.
    innerShadow.drawForPath (g, juce::DropShadow (juce::Colour (0x66000000), juce::jmax (1, juce::roundToInt (13.0f * u)), { 0, juce::roundToInt (4.0f * u) }),
                             innerPath);

    g.setGradientFill (vertical (shade (0xff545a74), shade (0xff40455b), inner));
    g.fillPath (innerPath);

    const float t = juce::jlimit (1.0f, 2.0f, 2.0f * u);
    g.setGradientFill (vertical (shade (0xff626883), shade (0xff454b62), inner));
    // The stroke is centred on its path, so pulling the ellipse in by half the thickness keeps the
    // rim inside the disc.
    g.drawEllipse (inner.reduced (t / 2.0f), t);
}

//==================================================================================================
void ExportAllButtonLAF::drawDrawableButton (juce::Graphics& g, juce::DrawableButton& button, bool, bool)
{
    const int W = button.getWidth(), H = button.getHeight();
    // Whole-number division: a height of 90 gives a strip of 22 pixels from y = 68. The text may
    // be squeezed to 82 % before it is shortened.
    const int q = H / 4;
    g.setColour (juce::Colour (textColour));
    g.setFont (getMainFont ((float) H * 15.48f / 100.0f, 0.1f));
    g.drawFittedText ("EXPORT", { 0, H - q, W, juce::jmax (0, q) }, juce::Justification::centred, 1, 0.82f);
}
