/*
 * Joins a lane's side panel with its strip and, for Bend, an overlay for editing, and repaints
 * them when the manager reports changes. A header click flips the collapsed state, passes it to
 * the children and then tells the owner through onCollapsedChanged. Over an opaque backdrop,
 * paint() draws the lane, strip and overlay into a kept image and redraws it only when a snapshot
 * of their inputs differs. The children are told which area is already painted for them, and
 * paintOverChildren() withdraws that once they have painted.
 */
#include "ui/pianoroll/KvUnitLane.h"

#include "ui/common/KvUiHelpers.h"

#include <algorithm>
#include <cmath>

namespace
{
// Share of the lane width given to the side panel. At a width of 1000, resized() cuts it to 80
// pixels, while the painting code keeps the fraction, 80.11.
constexpr double controllerColumnPercent = 8.011;
}

juce::String KvUnitLane::titleFor (KvMode mode)
{
    return mode == KvMode::Volume ? "VOLUME" : mode == KvMode::Bend ? "BEND"
                                                                    : "STUTTER";
}

// Volume and Density use the same colours as the panel's accent in KvUnitController.cpp, so change
// them together; Bend has a darker one of its own here.
juce::Colour KvUnitLane::stripColourFor (KvMode mode)
{
    return juce::Colour (mode == KvMode::Volume ? 0xff59edfd : mode == KvMode::Bend ? 0xff3b5b56
                                                                                    : 0xffdecbff);
}

KvUnitLane::KvUnitLane (KvManager& m, std::uint8_t r, KvMode md, KvRiffView* riffView) : manager (m), riff (r), mode (md)
{
    createControllers();

    strip = std::make_unique<KvUnitStrip> (manager, riff, mode, stripColourFor (mode));
    // In a Bend lane the strip starts hidden, because the overlay takes its place until the lane
    // is collapsed.
    if (mode != KvMode::Bend)
        addAndMakeVisible (*strip);
    else
        addChildComponent (*strip);

    if (mode == KvMode::Bend && riffView != nullptr)
    {
        bendOverlay = std::make_unique<KvSequencerPitchBendOverlay> (riffView, manager, riff);
        bendOverlay->setInterceptsMouseClicks (true, true);
        addAndMakeVisible (*bendOverlay);
    }

    manager.listeners.add (this);
}

// Unregisters first, so that no manager callback can reach a lane whose children are already gone.
KvUnitLane::~KvUnitLane()
{
    manager.listeners.remove (this);
    bendOverlay.reset();
    strip.reset();
    controller.reset();
}

void KvUnitLane::createControllers()
{
    controller = std::make_unique<KvUnitController> (riff, manager, mode, titleFor (mode));
    addAndMakeVisible (*controller);
    controller->onHeaderClicked = [this] { toggleCollapsed(); };
}

void KvUnitLane::toggleCollapsed()
{
    collapsed = ! collapsed;
    if (controller != nullptr)
        controller->setCollapsed (collapsed);
    if (strip != nullptr)
    {
        strip->setCollapsed (collapsed);
        // A collapsed Bend lane swaps its overlay for the strip; the other lanes show the strip in
        // both states.
        strip->setVisible (collapsed || mode != KvMode::Bend);
    }
    if (bendOverlay != nullptr)
        bendOverlay->setVisible (! collapsed);
    // The overlay's bounds are set while expanded only.
    if (! collapsed)
        resized();
    if (onCollapsedChanged)
        onCollapsedChanged();
    repaint();
}

void KvUnitLane::refresh (KvSequencer* sequencer)
{
    if (sequencer == nullptr)
        return;
    if (controller != nullptr)
        controller->refreshFromSequencer (*sequencer);
    if (strip != nullptr)
        strip->refreshFromSequencer (sequencer);
}

// Only a collapsed lane needs a layout at once; an expanded one passes the new height to the panel
// at its next resized().
void KvUnitLane::setExpandedHeight (int height)
{
    if (height == expandedHeight)
        return;
    expandedHeight = height;
    if (collapsed)
        resized();
}

void KvUnitLane::resized()
{
    const int w = getWidth(), h = getHeight();
    const int cw = std::min (w, (int) (w * controllerColumnPercent / 100));
    const int sw = w - cw;

    if (controller != nullptr)
    {
        const int e = std::max (0, expandedHeight);
        // Uses the same margin formula as the panel's real bounds below, so the panel learns the
        // exact height it has when expanded: 200 gives margins of 2 and a height of 196.
        controller->setExpandedHeight (std::max (0, e - 2 * (int) (e * 1.46 / 100)));
        const int mx = (int) (w * 0.0625 / 100), my = (int) (h * 1.46 / 100);
        controller->setBounds (mx, my, std::max (0, cw - 2 * mx), std::max (0, h - 2 * my));
    }
    if (strip != nullptr)
        strip->setBounds (cw, 0, sw, h);
    if (bendOverlay != nullptr && ! collapsed)
    {
        bendOverlay->setBounds (cw, 0, sw, h);
        bendOverlay->toFront (false);
    }
    if (strip != nullptr)
        if (auto* seq = riff < KvManager::numRiffs ? manager.sequencers[riff].get() : nullptr)
            strip->refreshFromSequencer (seq);
}

bool KvUnitLane::PaintInputs::operator== (const PaintInputs& o) const
{
    return width == o.width && height == o.height && curvedCorner == o.curvedCorner && stripeSteps == o.stripeSteps
        && group == o.group;
}

// Bounds and inputs of a child count only while it is shown, so differences in a hidden child do
// not force the image to be redrawn.
bool KvUnitLane::Composition::operator== (const Composition& o) const
{
    return backdropArea == o.backdropArea && backdropArgb == o.backdropArgb && scale == o.scale && lane == o.lane && hasStrip == o.hasStrip
        && hasOverlay == o.hasOverlay && (! hasStrip || (stripBounds == o.stripBounds && strip == o.strip))
        && (! hasOverlay || (overlayBounds == o.overlayBounds && overlay == o.overlay));
}

KvUnitLane::PaintInputs KvUnitLane::readPaintInputs() const
{
    PaintInputs in;
    in.width = getWidth();
    in.height = getHeight();
    in.curvedCorner = curvedBottomCorner;
    auto* seq = riff < KvManager::numRiffs ? manager.sequencers[riff].get() : nullptr;
    if (mode == KvMode::Bend && ! collapsed && seq != nullptr)
    {
        // At least 1, because paintFrom() takes 0 as no stripes and otherwise divides by this
        // number.
        in.stripeSteps = std::max (1, (int) seq->stepCount);
        const int q = (int) seq->quantization;
        // Even quantization values above 2 group the steps in threes, others in fours: 4 gives 3,
        // while 2 and 3 give 4.
        in.group = q > 2 && q % 2 == 0 ? 3 : 4;
    }
    return in;
}

void KvUnitLane::paint (juce::Graphics& g)
{
    const auto own = readPaintInputs();
    const float scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    // The kept image lands on whole physical pixels only at whole scales.
    const bool keepsImage = ! backdropArea.isEmpty() && keepsImageAtScale (scale);
    // Must precede the children's own painting, which follows this method; an empty area makes
    // them draw themselves in full.
    markChildrenPaintedHere (keepsImage ? backdropArea : juce::Rectangle<int>());
    if (! keepsImage)
    {
        paintFrom (g, own);
        return;
    }

    // Each input is read once and serves both the comparison and the drawing, so the stored record
    // matches what the image shows.
    Composition now;
    now.backdropArea = backdropArea;
    now.backdropArgb = backdropColour.getARGB();
    now.scale = scale;
    now.lane = own;
    now.hasStrip = strip != nullptr && strip->isVisible();
    if (now.hasStrip)
    {
        now.stripBounds = strip->getBounds();
        now.strip = strip->readPaintInputs();
    }
    now.hasOverlay = bendOverlay != nullptr && bendOverlay->isVisible();
    if (now.hasOverlay)
    {
        now.overlayBounds = bendOverlay->getBounds();
        now.overlay = bendOverlay->readPaintInputs();
    }

    // The image covers the whole lane in physical pixels: 400 by 50 at scale 2 gives 800 by 100.
    const int pw = std::max (1, juce::roundToInt ((float) getWidth() * scale));
    const int ph = std::max (1, juce::roundToInt ((float) getHeight() * scale));
    const bool fits = composedImage.isValid() && composedImage.getWidth() == pw && composedImage.getHeight() == ph;
    if (! fits || ! (now == composed))
    {
        // Drawn as the framework draws the lane and its children: each child clipped to its
        // bounds with its origin moved there, in the children's order (the controller, drawn
        // live, lies beside the strip and the overlay).
        if (! fits)
            composedImage = juce::Image (juce::Image::RGB, pw, ph, false);
        juce::Graphics cg (composedImage);
        cg.addTransform (juce::AffineTransform::scale (scale));
        // The image is created uncleared and without alpha, so the opaque backdrop has to fill it
        // before anything else is drawn.
        cg.fillAll (backdropColour);
        paintFrom (cg, own);
        if (now.hasStrip)
        {
            const juce::Graphics::ScopedSaveState state (cg);
            if (cg.reduceClipRegion (now.stripBounds))
            {
                cg.setOrigin (now.stripBounds.getPosition());
                strip->paintFrom (cg, now.strip);
            }
        }
        if (now.hasOverlay)
        {
            const juce::Graphics::ScopedSaveState state (cg);
            if (cg.reduceClipRegion (now.overlayBounds))
            {
                cg.setOrigin (now.overlayBounds.getPosition());
                KvSequencerPitchBendOverlay::paintFrom (cg, now.overlay);
            }
        }
        composed = std::move (now);
    }
    {
        const juce::Graphics::ScopedSaveState state (g);
        if (g.reduceClipRegion (backdropArea))
            drawAtPhysicalScale (g, composedImage, scale);
    }
    // Outside the backdrop area the lane is drawn directly, and the children paint their own parts
    // there.
    const juce::Graphics::ScopedSaveState state (g);
    g.excludeClipRegion (backdropArea);
    if (! g.isClipEmpty())
        paintFrom (g, own);
}

// Shifts the area from lane to child coordinates: x = 100 in the lane becomes 20 in a strip that
// starts at 80.
void KvUnitLane::markChildrenPaintedHere (juce::Rectangle<int> area)
{
    if (strip != nullptr)
        strip->paintedByOwner = area - strip->getPosition();
    if (bendOverlay != nullptr)
        bendOverlay->paintedByOwner = area - bendOverlay->getPosition();
}

// A colour that is not opaque empties the area, which turns the kept image off. The area is
// clipped to the bounds at the time of the call and resized() does not recompute it, so set it
// again after a size change.
void KvUnitLane::setBackdrop (juce::Rectangle<int> area, juce::Colour colour)
{
    if (! colour.isOpaque())
        area = {};
    area = area.getIntersection (getLocalBounds());
    if (area == backdropArea && colour == backdropColour)
        return;
    backdropArea = area;
    backdropColour = colour;
    composedImage = {};
    repaint();
}

void KvUnitLane::paintFrom (juce::Graphics& g, const PaintInputs& in)
{
    const float w = (float) in.width, h = (float) in.height;
    const float cw = std::min (w, (float) (w * controllerColumnPercent / 100));

    g.setColour (juce::Colour (0xff383b4f));
    if (in.curvedCorner)
    {
        // The radius is at most 9 and shrinks with a narrow column or a low lane, so the curve
        // cannot exceed half of either side.
        const float rx = std::min (cw / 2, 9.0f), ry = std::min (h / 2, 9.0f);
        juce::Path p;
        p.startNewSubPath (0.0f, 0.0f);
        p.lineTo (cw, 0.0f);
        p.lineTo (cw, h);
        p.lineTo (rx, h);
        p.cubicTo (0.45f * rx, h, 0.0f, h - 0.45f * ry, 0.0f, h - ry);
        p.closeSubPath();
        g.fillPath (p);
    }
    else
    {
        g.fillRect (0.0f, 0.0f, cw, h);
    }

    const int n = in.stripeSteps;
    if (n == 0)
        return;
    const int group = in.group;
    const float sw = w - cw, stepWidth = sw / (float) n;
    for (int i = 0; i < n; ++i)
    {
        // Alternates the shade per group: with a group of 4, steps 0 to 3 are dark and 4 to 7
        // lighter.
        g.setColour (juce::Colour ((i / group) % 2 == 1 ? 0xff343648 : 0xff2e3142));
        g.fillRect (cw + (float) i * stepWidth, 0.0f, stepWidth, h);
    }
    g.setColour (juce::Colour (0xff242734));
    for (int i = 1; i < n; ++i)
    {
        const float x = cw + (float) i * stepWidth;
        g.fillRect (x - 0.5f, 0.0f, 1.0f, h);
        g.fillRect (x, 0.0f, 1.0f, h);
    }
}

void KvUnitLane::paintOverChildren (juce::Graphics& g)
{
    // The children have painted: a paint of the strip or the overlay alone draws them itself.
    markChildrenPaintedHere ({});
    const float w = (float) getWidth(), h = (float) getHeight();
    // One pixel thick up to a height of 200, then growing with the lane.
    const float t = std::max (1.0f, h * 0.005f);
    g.setColour (juce::Colour (0xff242734));
    g.fillRect (0.0f, 0.0f, w, t);
    g.fillRect ((float) (w * controllerColumnPercent / 100), 0.0f, t, h);
}

void KvUnitLane::globalVolumesChanged()
{
    if (mode == KvMode::Volume && strip != nullptr)
        strip->repaint();
}

// Only a Volume lane reacts to this, through the mode test in globalVolumesChanged().
void KvUnitLane::riffContentChanged() { globalVolumesChanged(); }

void KvUnitLane::globalDensitiesChanged()
{
    if (mode == KvMode::Density && strip != nullptr)
        strip->repaint();
}

void KvUnitLane::globalBendsChanged()
{
    if (mode != KvMode::Bend)
        return;
    if (collapsed && strip != nullptr)
        strip->repaint();
    // Repainting the lane also redraws the children inside it, so the overlay needs no call of its
    // own.
    repaint();
}
