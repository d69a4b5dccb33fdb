/*
 * Gives the panels shared helpers for fading components, rounding and formatting numbers, drawing
 * shadows and scaled images, and handling buttons and focus. The free functions keep no state;
 * only the cached shadow remembers its last outline between calls. Soft shadows go from a box to a
 * curved path and then to the framework's blur, whereas the layered shadow is built from plain
 * translucent boxes whose geometry is shared with the function that reports its bounds.
 */
#include "ui/common/KvUiHelpers.h"

#include "ui/common/KvEditor.h"

#include <cmath>

// Rounds to the nearest integer, odd ones included: 2.6 gives 3, 2.5 gives 2 and 3.5 gives 4.
int nearestEven (double x)
{
    // The default floating-point rounding mode rounds ties to even.
    return (int) std::nearbyint (x);
}

void fadeIn (juce::Component* c, int milliseconds, bool useProxy)
{
    if (c == nullptr || (c->isVisible() && c->getAlpha() == 1.0f))
        return;

    // Alpha drops to 0 before the component becomes visible, so it cannot flash at its old alpha.
    // One caught partway through a fade starts again from 0. Its present bounds are the target, so
    // only the alpha moves.
    c->setAlpha (0.0f);
    c->setVisible (true);
    juce::Desktop::getInstance().getAnimator().animateComponent (c, c->getBounds(), 1.0f, milliseconds, useProxy, 1.0, 1.0);
}

void fadeOut (juce::Component* c, int milliseconds, bool useProxy)
{
    if (c == nullptr)
        return;

    // The animation has to start before the component is hidden, while the proxy can still take
    // its picture. Without a proxy the component ends at alpha 0, so showing it again takes
    // fadeIn() or a reset of the alpha, not setVisible() alone.
    if (c->isShowing() && milliseconds >= 1)
        juce::Desktop::getInstance().getAnimator().animateComponent (c, c->getBounds(), 0.0f, milliseconds, useProxy, 1.0, 1.0);

    c->setVisible (false);
}

juce::String formatSigned (int value)
{
    return value >= 1 ? "+" + juce::String (value) : juce::String (value);
}

juce::Path makeSoftRoundedRectangle (juce::Rectangle<float> r, float rx, float ry, bool roundTopLeft,
                                     bool roundTopRight, bool roundBottomLeft, bool roundBottomRight)
{
    // Close to the 0.448 that makes a cubic curve look like a quarter circle. With a radius of 10
    // the control points lie 4.5 from the corner.
    constexpr float k = 0.45f;
    const float x = r.getX(), y = r.getY(), right = r.getRight(), bottom = r.getBottom();
    juce::Path p;

    if (roundTopLeft)
        p.startNewSubPath (x, y + ry);
    else
        p.startNewSubPath (x, y);

    if (roundTopLeft)
        p.cubicTo (x, y + k * ry, x + k * rx, y, x + rx, y);

    if (roundTopRight)
    {
        // The radii are used as given: beyond half a side, this line would run backwards and the
        // outline would cross itself.
        p.lineTo (right - rx, y);
        p.cubicTo (right - k * rx, y, right, y + k * ry, right, y + ry);
    }
    else
        p.lineTo (right, y);

    if (roundBottomRight)
    {
        p.lineTo (right, bottom - ry);
        p.cubicTo (right, bottom - k * ry, right - k * rx, bottom, right - rx, bottom);
    }
    else
        p.lineTo (right, bottom);

    if (roundBottomLeft)
    {
        p.lineTo (x + rx, bottom);
        p.cubicTo (x + k * rx, bottom, x, bottom - k * ry, x, bottom - ry);
    }
    else
        p.lineTo (x, bottom);

    // The closing line is the left edge, from the bottom left corner up to the starting point.
    p.closeSubPath();
    return p;
}

void drawSoftRoundedShadow (juce::Graphics& g, juce::DropShadow& shadow, juce::Rectangle<float> r, float cornerPercent)
{
    // A height of 50 at 20 % gives a radius of 10. In a box 12 wide rx is then cut to 6 while ry
    // stays 10, so the corner becomes elliptical.
    const double radius = (double) (cornerPercent * r.getHeight()) / 100.0;
    const float rx = (float) juce::jmin ((double) r.getWidth() / 2.0, radius);
    const float ry = (float) juce::jmin ((double) r.getHeight() / 2.0, radius);
    const auto path = makeSoftRoundedRectangle (r, rx, ry);

    // Writes into the caller's shadow, so the offset outlasts the call and is kept when no window
    // is active. The casts truncate: a window of 1920 by 1080 gives (1, 5).
    if (auto* window = juce::TopLevelWindow::getActiveTopLevelWindow())
        shadow.offset = { (int) (window->getWidth() * 0.1 / 100.0), (int) (window->getHeight() * 0.5 / 100.0) };

    shadow.drawForPath (g, path);
}

void KvCachedDropShadow::drawForPath (juce::Graphics& g, const juce::DropShadow& shadow, const juce::Path& path)
{
    // The area the framework blurs over, before and after its cut to the clip.
    const auto whole = (path.getBounds().getSmallestIntegerContainer() + shadow.offset).expanded (shadow.radius + 1);
    // Such calls leave the kept outline untouched, so it still serves the next call that is not
    // clipped.
    if (shadow.radius <= 0 || whole.getIntersection (g.getClipBounds().expanded (shadow.radius + 1)) != whole
        || whole.getWidth() <= 2 || whole.getHeight() <= 2)
    {
        shadow.drawForPath (g, path);
        return;
    }

    // The colour is not compared, because it is applied only when the outline is laid down. A
    // moved path differs from the kept one and is drawn afresh.
    if (outline.isNull() || outline.getBounds() != whole.withZeroOrigin() || outlineRadius != shadow.radius
        || outlineOffset != shadow.offset || outlinePath != path)
    {
        // The framework's outline, drawn in white onto nothing, is that outline's alpha exactly.
        outline = juce::Image (juce::Image::SingleChannel, whole.getWidth(), whole.getHeight(), true);
        juce::Graphics og (outline);
        // Moves the area's top left corner to pixel (0, 0). A path at (100, 50) with radius 8 and
        // no offset covers an area from (91, 41), so the origin becomes (-91, -41).
        og.setOrigin (-whole.getPosition());
        juce::DropShadow (juce::Colours::white, shadow.radius, shadow.offset).drawForPath (og, path);
        outlinePath = path;
        outlineRadius = shadow.radius;
        outlineOffset = shadow.offset;
    }

    g.setColour (shadow.colour);
    // The last argument fills the image's alpha with the current colour instead of drawing its
    // pixels.
    g.drawImageAt (outline, whole.getX(), whole.getY(), true);
}

namespace
{
struct ShadowLayer
{
    // sx and sy widen the box at each side, dy moves it down, and alpha is the strength of its
    // black.
    float sx, sy, dy, alpha;
};
// Painted in this order, the layers add up towards the middle: where all five overlap the black
// reaches about 12 %.
constexpr ShadowLayer shadowLayers[] = {
    { 5.0f, 3.8f, 1.0f, 0.010f },
    { 3.8f, 2.9f, 1.0f, 0.016f },
    { 2.5f, 2.0f, 1.0f, 0.024f },
    { 1.4f, 1.1f, 1.0f, 0.035f },
    { 0.5f, 0.5f, 1.0f, 0.045f },
};

juce::Rectangle<float> shadowLayerBox (juce::Rectangle<float> r, const ShadowLayer& l)
{
    // For a box of 100 by 20 at (10, 10) the first layer is 110 by 27.6 at (5, 7.2).
    return { r.getX() - l.sx, r.getY() - l.sy + l.dy, juce::jmax (0.0f, r.getWidth() + 2.0f * l.sx),
             juce::jmax (0.0f, r.getHeight() + 2.0f * l.sy) };
}
} // namespace

void drawLayeredShadow (juce::Graphics& g, juce::Rectangle<float> r, float corner)
{
    for (const auto& l : shadowLayers)
    {
        g.setColour (juce::Colours::black.withAlpha (l.alpha));
        const auto box = shadowLayerBox (r, l);
        // The corner grows with the layer, which keeps the outer boxes as round as they are wide:
        // a corner of 4 becomes 7.8 in the first layer and 4.5 in the last.
        g.fillRoundedRectangle (box.getX(), box.getY(), box.getWidth(), box.getHeight(), corner + l.sy);
    }
}

juce::Rectangle<float> layeredShadowBounds (juce::Rectangle<float> r)
{
    juce::Rectangle<float> bounds;
    // The first layer seeds the union. With the present table its box already holds the others;
    // the union keeps the result right if the table changes.
    for (const auto& l : shadowLayers)
        bounds = bounds.isEmpty() ? shadowLayerBox (r, l) : bounds.getUnion (shadowLayerBox (r, l));
    return bounds;
}

juce::Grid makeStretchedGrid (int gap)
{
    // Only gaps and stretching are set; the caller still adds the tracks and items.
    juce::Grid grid;
    grid.columnGap = juce::Grid::Px (gap);
    grid.rowGap = juce::Grid::Px (gap);
    grid.justifyItems = juce::Grid::JustifyItems::stretch;
    grid.alignItems = juce::Grid::AlignItems::stretch;
    grid.justifyContent = juce::Grid::JustifyContent::stretch;
    grid.alignContent = juce::Grid::AlignContent::stretch;
    return grid;
}

bool isButtonOn (const juce::Button& button)
{
    return button.getClickingTogglesState() ? button.getToggleState() : button.isDown();
}

void restoreEditorKeyboardFocus (juce::Component& c)
{
    // The editor's own focus request does the rest: only while it shows, now and once posted,
    // holding it by a safe pointer.
    if (auto* editor = c.findParentComponentOfClass<KvEditor>())
        editor->focusEditorForKeyboardInput();
}

void drawAtPhysicalScale (juce::Graphics& g, const juce::Image& image, float scale)
{
    // Images are drawn with the context's current opacity, which an earlier translucent colour
    // would have lowered.
    g.setOpacity (1.0f);
    // At scale 1.5 an image 300 pixels wide is drawn 200 units wide, which the context turns back
    // into 300 physical pixels.
    if (scale == 1.0f)
        g.drawImageAt (image, 0, 0);
    else
        g.drawImageTransformed (image, juce::AffineTransform::scale (1.0f / scale));
}
