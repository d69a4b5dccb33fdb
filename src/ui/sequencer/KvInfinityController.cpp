/*
 * Draws the control and turns mouse input into state changes. The setters only store a value and
 * repaint, so an owner can push its state in without getting a notice back. A press on a part
 * starts a gesture, the changes are reported through notifyState while it lasts, and endGesture
 * closes it exactly once, even if the control is hidden or destroyed before the release. Painting,
 * hit testing and tooltips share the rectangles from getPartBounds, so a change of the layout
 * moves the picture and the clickable areas together.
 */
#include "ui/sequencer/KvInfinityController.h"

#include "resources/KvFonts.h"
#include "resources/KvImageRegistry.h"
#include "ui/common/KvPalette.h"

#include <cmath>

namespace
{
const juce::Colour activeTint { 0xff94cdfa };
const juce::Colour textColour { paleText };

void drawImage (juce::Graphics& g, const juce::Drawable* d, juce::Rectangle<float> area)
{
    if (d != nullptr && ! area.isEmpty())
        d->drawWithin (g, area, juce::RectanglePlacement::centred, 1.0f);
}

// Recolours a copy, because replaceColour alters the drawable and the image passed in must keep
// its own colours. Only the listed colours change. They all become the same tint, so the order
// does not matter, even when the tint is itself in the list.
void drawTinted (juce::Graphics& g, const juce::Drawable* d, juce::Rectangle<float> area, juce::Colour tint)
{
    if (d == nullptr || area.isEmpty())
        return;
    auto copy = d->createCopy();
    for (auto source : { 0xff9397b7u, 0xff9398b7u, 0xff8388a9u, 0xff59edfdu, 0xff62daffu, 0xff94cdfau })
        copy->replaceColour (juce::Colour (source), tint);
    copy->drawWithin (g, area, juce::RectanglePlacement::centred, 1.0f);
}

// Insets all four sides without letting a size turn negative: a width of 20 shrunk by 12 becomes
// 0, not -4, and the drawing helpers skip an empty area.
juce::Rectangle<float> shrunk (juce::Rectangle<float> r, float by)
{
    return { r.getX() + by, r.getY() + by, juce::jmax (0.0f, r.getWidth() - 2.0f * by), juce::jmax (0.0f, r.getHeight() - 2.0f * by) };
}
} // namespace

KvInfinityController::KvInfinityController() = default;

KvInfinityController::~KvInfinityController()
{
    // Listeners that were told of a gesture's start also hear its end when the control is deleted
    // during a press.
    endGesture();
}

void KvInfinityController::setMode (KvInfinityMode m)
{
    mode = m;
    repaint();
}

void KvInfinityController::setLoopCount (int count)
{
    loopCount = count;
    repaint();
}

void KvInfinityController::setActive (bool a)
{
    active = a;
    repaint();
}

void KvInfinityController::setPosition (int p)
{
    position = p;
    repaint();
}

// Reduces any input to 1, 2 or 4, the only values stepOnce and the texts handle: 0 becomes 1, and
// 3 or more becomes 4.
void KvInfinityController::setSubdivision (std::uint8_t d)
{
    subdivision = d <= 1 ? 1 : (d == 2 ? 2 : 4);
    repaint();
}

void KvInfinityController::setSideBySideLayout()
{
    if (layout == 1)
        return;
    layout = 1;
    repaint();
}

// The vertical inset and the side margin take effect in the side-by-side layout only; the arrow
// width counts in both. The arrow inset is overwritten too, so a setArrowInset meant to last must
// come after this call.
void KvInfinityController::useCompactProportions()
{
    arrowWidthRatio = 0.14f;
    arrowInsetRatio = 0.3f;
    verticalInsetPercent = 3.0f;
    sideMarginPercent = 2.0f;
}

void KvInfinityController::setTooltip (const juce::String& text)
{
    // The text is kept apart from the tooltip currently shown, because mouseMove replaces that
    // with a hint for each part and mouseExit brings this one back.
    defaultTooltip = text;
    juce::SettableTooltipClient::setTooltip (text);
}

// Cuts the arrows off both ends, then divides the rest. With the default ratios, a stacked control
// of 200 by 50 gets arrows min(14, 36) = 14 wide, which leaves x 14 to 186 with the icon in the
// upper 25 pixels and the count below. Hidden arrows stay empty rectangles, so the array order
// holds in every case.
std::array<juce::Rectangle<float>, 4> KvInfinityController::getPartBounds() const
{
    const float W = (float) getWidth(), H = (float) getHeight();
    juce::Rectangle<float> area (0.0f, 0.0f, W, H);
    if (layout == 1 && sideMarginPercent > 0.0f)
    {
        const float m = sideMarginPercent * W / 100.0f;
        area = { m, 0.0f, juce::jmax (W - 2.0f * m, 0.0f), H };
    }
    const float arrowWidth = juce::jmin (0.28f * H, area.getWidth() * arrowWidthRatio);
    juce::Rectangle<float> decrease, increase;
    if (arrowsVisible)
    {
        const float dw = juce::jmin (area.getWidth(), arrowWidth);
        decrease = { area.getX(), 0.0f, dw, H };
        area = area.withTrimmedLeft (dw);
        const float iw = juce::jmin (area.getWidth(), arrowWidth);
        increase = { area.getRight() - iw, 0.0f, iw, H };
        area = area.withTrimmedRight (iw);
    }
    if (layout == 0)
        return { decrease, increase, { area.getX(), 0.0f, area.getWidth(), H / 2.0f }, { area.getX(), H / 2.0f, area.getWidth(), H - H / 2.0f } };

    // Side by side, the same 200 by 50 control has an inset of 3 and halves of 86. The icon starts
    // at 1.4 * 14 = 19.6 and the count at 1.1 * 100 = 110, so the count reaches 196 and overlaps
    // the increase arrow, which begins at 186.
    const float t = H * verticalInsetPercent / 100.0f, h = juce::jmax (H - 2.0f * t, 0.0f);
    const float half = area.getWidth() / 2.0f;
    return { decrease, increase, { 1.4f * area.getX(), t, half, h }, { 1.1f * (area.getX() + half), t, area.getWidth() - half, h } };
}

int KvInfinityController::hitTestPart (juce::Point<float> p) const
{
    // The array index plus one is the Part value, so the two orders must stay in step. The first
    // match wins, which gives an arrow priority where the count overlaps it. The right and bottom
    // edges are excluded, so adjoining parts do not share a point and an empty rectangle is never
    // hit.
    const auto parts = getPartBounds();
    for (int i = 0; i < 4; ++i)
    {
        if (i == 3 && ! countEditable)
            break;
        const auto& r = parts[(size_t) i];
        if (p.x >= r.getX() && p.y >= r.getY() && p.x < r.getRight() && p.y < r.getBottom())
            return i + 1;
    }
    return none;
}

// Moves one place along 1/4, 1/2, 1, 2 ... 16 and returns false at either end. The fractions are a
// loop count of 1 with a subdivision of 4 or 2, and exist only when enabled; otherwise the scale
// ends at 1. A step to another whole count resets the subdivision, so going down from 2 gives 1
// and not a fraction.
bool KvInfinityController::stepOnce (bool up)
{
    if (up)
    {
        if (fractionsEnabled && loopCount == 1 && subdivision > 1)
        {
            subdivision = subdivision == 4 ? 2 : 1;
            return true;
        }
        const int next = juce::jmin (loopCount + 1, 16);
        if (next == loopCount)
            return false;
        loopCount = next;
        subdivision = 1;
        return true;
    }
    if (fractionsEnabled && loopCount == 1)
    {
        if (subdivision >= 4)
            return false;
        subdivision = subdivision == 1 ? 2 : 4;
        return true;
    }
    const int next = juce::jmax (loopCount - 1, 1);
    if (next == loopCount)
        return false;
    loopCount = next;
    subdivision = 1;
    return true;
}

// Applies the delta step by step, since fractions make the scale uneven. From 15, a delta of 3
// ends at 16 and still returns true. Listeners are not told here; the mouse handlers call
// notifyState when the result is true.
bool KvInfinityController::changeLoopCount (int delta)
{
    bool changed = false;
    // stepOnce must stand on the left of ||, or the steps after the first successful one would be
    // skipped.
    for (int i = 0; i < std::abs (delta); ++i)
        changed = stepOnce (delta > 0) || changed;
    if (changed)
        repaint();
    return changed;
}

void KvInfinityController::notifyState()
{
    // The subdivision is not among the arguments, so a listener that needs the fraction has to ask
    // getSubdivision.
    listeners.call ([this] (Listener& l) { l.infinityStateChanged (this, (std::uint8_t) mode, loopCount, active); });
}

void KvInfinityController::mouseDown (const juce::MouseEvent& e)
{
    endGesture(); // a press that follows a lost release
    pressedPart = hitTestPart (e.position);
    lastDragY = e.position.y;
    dragAccumulator = 0.0f;
    if (pressedPart != none)
        listeners.call ([this] (Listener& l) { l.infinityGestureStarted (this); });
    repaint();
}

void KvInfinityController::mouseDrag (const juce::MouseEvent& e)
{
    if (pressedPart != loopCountArea)
        return;
    // One step per 12 percent of the height, but at least 3 pixels: 6 at a height of 50, 3 at a
    // height of 20. The minimum also keeps the loop below from running forever at zero height.
    const float step = juce::jmax (12.0f * (float) getHeight() / 100.0f, 3.0f);
    // Screen y grows downwards, so an upward drag adds to the accumulator. With a step of 6, a
    // drag of 14 pixels up gives two steps and keeps 2 pixels for the next event.
    dragAccumulator += lastDragY - e.position.y;
    lastDragY = e.position.y;
    while (std::abs (dragAccumulator) >= step)
    {
        const int direction = dragAccumulator > 0.0f ? 1 : -1;
        if (changeLoopCount (direction))
            notifyState();
        // Subtracted even when the count is at its limit, so travel past the end is not stored up
        // and turning back works at once.
        dragAccumulator -= (float) direction * step;
    }
}

void KvInfinityController::mouseUp (const juce::MouseEvent& e)
{
    // An action needs the release on the part that was pressed; sliding off cancels it. The count
    // area has no click action, as its changes were already reported during the drag.
    if (pressedPart != none && hitTestPart (e.position) == pressedPart)
    {
        bool changed = false;
        if (pressedPart == decreaseArrow)
            changed = changeLoopCount (-1);
        else if (pressedPart == increaseArrow)
            changed = changeLoopCount (1);
        else if (pressedPart == modeIcon)
        {
            active = ! active;
            changed = true;
        }
        if (changed)
            notifyState();
    }
    // Comes after notifyState, so listeners receive the change between the start and the end of
    // the gesture.
    endGesture();
    repaint();
}

void KvInfinityController::endGesture()
{
    // The pressed part is cleared before the listeners run. If one of them hides the control,
    // visibilityChanged calls this method again, finds nothing pressed and sends no second end.
    const bool wasPressed = pressedPart != none;
    pressedPart = none;
    dragAccumulator = 0.0f;
    if (wasPressed)
        listeners.call ([this] (Listener& l) { l.infinityGestureEnded (this); });
}

void KvInfinityController::visibilityChanged()
{
    // A control taken off the screen during a press may get no release, so the gesture is closed
    // here; parentHierarchyChanged does the same when an ancestor is removed.
    if (! isShowing())
        endGesture();
}

void KvInfinityController::parentHierarchyChanged()
{
    if (! isShowing())
        endGesture();
}

void KvInfinityController::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    if (countEditable && wheel.deltaY != 0.0f && getPartBounds()[3].contains (e.position))
    {
        // Each wheel event is a complete gesture of its own with at most one step, whatever the
        // size of the delta. Events elsewhere go to the base class, which lets a scrolling parent
        // have them.
        listeners.call ([this] (Listener& l) { l.infinityGestureStarted (this); });
        if (changeLoopCount (wheel.deltaY > 0.0f ? 1 : -1))
            notifyState();
        listeners.call ([this] (Listener& l) { l.infinityGestureEnded (this); });
        return;
    }
    juce::Component::mouseWheelMove (e, wheel);
}

void KvInfinityController::mouseMove (const juce::MouseEvent& e)
{
    static const char* const tips[] = { nullptr, "Decrease the infinity loop count.", "Increase the infinity loop count.",
                                        "Toggle the current infinity mode on or off.",
                                        "Drag up or down to change the infinity loop count." };
    // The tips are indexed by Part. Entry 0 is null and is not read, because "none" selects the
    // default text.
    const int part = hitTestPart (e.position);
    juce::SettableTooltipClient::setTooltip (part == none ? defaultTooltip : juce::String (tips[part]));
}

void KvInfinityController::mouseExit (const juce::MouseEvent&)
{
    juce::SettableTooltipClient::setTooltip (defaultTooltip);
}

std::pair<juce::String, juce::String> KvInfinityController::getModeImages (KvInfinityMode m)
{
    switch (m)
    {
        case KvInfinityMode::Infinity: return { "infinityActive", "infinityInactive" };
        case KvInfinityMode::Disintegration: return { "disintegrationActive", "disintegrationInactive" };
        case KvInfinityMode::Grow: return { "growActive", "growInactive" };
    }
    return {};
}

juce::String KvInfinityController::getLoopCountText() const
{
    if (isFractionShown())
        return subdivision == 4 ? "1/4" : "1/2";
    return juce::String (loopCount);
}

juce::String KvInfinityController::getLoopsToGoText() const
{
    if (isFractionShown())
        return getLoopCountText();
    // With a count of 4, position 0 shows 4 and position 3 shows 1. Position 4 would give 0 and is
    // held at 1. The upper limit is at least 1, so the limits stay in order even for a count of 0.
    return juce::String (juce::jlimit (1, juce::jmax (loopCount, 1), loopCount - position));
}

juce::Rectangle<int> KvInfinityController::getLoopCountTextBounds() const
{
    const auto count = getPartBounds()[3];
    const float shift = count.getWidth() * (layout == 0 ? 0.015f : 0.4f);
    return count.translated (shift, 0.0f).toNearestInt();
}

juce::Rectangle<float> KvInfinityController::getLoopsToGoBounds() const
{
    // For a stacked count area of 172 by 25 at x 14, the text starts at 14 + 37.84 = 51.84 and is
    // 15 high. A fraction is wider than a single digit, so it moves right by another 16 percent of
    // the remaining width.
    const auto count = getPartBounds()[3];
    float left = count.getX() + count.getWidth() * (layout == 0 ? 0.22f : 0.4f);
    const float height = count.getHeight() - count.getHeight() * (layout == 0 ? 0.4f : 0.3f);
    if (isFractionShown())
        left += (count.getRight() - left) * 0.16f;
    return { left, count.getY(), juce::jmax (0.0f, count.getRight() - left), juce::jmax (0.0f, height) };
}

void KvInfinityController::paint (juce::Graphics& g)
{
    if (getWidth() <= 0 || getHeight() <= 0)
        return;
    const auto parts = getPartBounds();
    const auto images = getModeImages (mode);

    if (arrowsVisible)
    {
        const float inset = juce::jmin (parts[0].getWidth(), parts[0].getHeight()) * arrowInsetRatio;
        // A pressed arrow shows the white image untinted. An accent colour with zero alpha means
        // that none is set, and the image keeps its own colours.
        const auto drawArrow = [&] (int part, const char* white, const char* dull) {
            const auto area = shrunk (parts[(size_t) part - 1], inset);
            const bool pressed = pressedPart == part;
            const auto* image = getDrawable (pressed ? white : dull);
            if (pressed || accentColour.getAlpha() == 0)
                drawImage (g, image, area);
            else
                drawTinted (g, image, area, accentColour);
        };
        drawArrow (decreaseArrow, "arrowwhiteleft", "arrowdullleft");
        drawArrow (increaseArrow, "arrowwhiteright", "arrowdullright");
    }

    auto icon = shrunk (parts[2], 0.22f * parts[2].getHeight());
    // The stacked icon area starts at y 0, so this scales only the inset: in a 25 pixel half, 5.5
    // becomes 12.1, which moves the icon down towards the count without resizing it.
    if (layout == 0)
        icon.setY (icon.getY() * 2.2f);
    if (active && images.first.isNotEmpty())
        drawTinted (g, getDrawable (images.first), icon, activeTint);
    else if (! active && images.second.isNotEmpty())
    {
        if (accentColour.getAlpha() == 0)
            drawImage (g, getDrawable (images.second), icon);
        else
            drawTinted (g, getDrawable (images.second), icon, accentColour);
    }

    const float countHeight = layout == 0 ? 0.5f * parts[3].getHeight() : 0.33f * (float) getHeight();
    if (countHeight <= 0.0f)
        return;
    g.setColour (textColour);
    g.setFont (getBoldFont (countHeight, 0.1f));
    g.drawFittedText (getLoopCountText(), getLoopCountTextBounds(),
                      layout == 0 ? juce::Justification::centred : juce::Justification::centredLeft, 1, 1.0f);
    if (active)
    {
        g.setFont (getBoldFont (0.7f * countHeight, 0.1f));
        g.drawFittedText (getLoopsToGoText(), getLoopsToGoBounds().toNearestInt(), juce::Justification::centred, 1, 1.0f);
    }
}
