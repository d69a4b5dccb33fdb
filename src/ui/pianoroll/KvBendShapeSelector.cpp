/*
 * Draws bend curves and lets the user pick or drag them. Curves arrive as paths in a unit square
 * and are mapped to a centred square of the target area, either stroked directly or filled from a
 * cache of stroked outlines. The buttons toggle on a click and start a drag with their shape index
 * as description, and the selector numbers them and spreads them over its width.
 */
#include "ui/pianoroll/KvBendShapeSelector.h"

#include <algorithm>

namespace
{
// The square the curve is drawn in, empty when there is no room.
juce::Rectangle<float> envelopeSquare (juce::Rectangle<float> area)
{
    // An area of 100 x 60 has a pad of 9, leaving 82 x 42, and a side of 27.3. The pad is limited
    // to half of each dimension, so a narrow area shrinks to nothing and not below.
    const float pad = 0.15f * area.getHeight();
    const auto inner = area.reduced (juce::jmin (pad, area.getWidth() / 2.0f), juce::jmin (pad, area.getHeight() / 2.0f));
    const float side = 0.65f * juce::jmin (inner.getWidth(), inner.getHeight());
    if (side <= 0.0f)
        return {};
    return juce::Rectangle<float> (side, side).withCentre (inner.getCentre());
}

juce::PathStrokeType envelopeStroke (float side)
{
    // The thickness is in unit-path coordinates and is scaled by the transform as well: a side of
    // 27.3 gives 0.19, about 5.2 pixels once drawn.
    return juce::PathStrokeType (0.007f * side, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);
}

juce::AffineTransform envelopeTransform (juce::Rectangle<float> square)
{
    // Scale first, then move, so (0, 0) lands on the square's top left and (1, 1) on its bottom
    // right.
    return juce::AffineTransform::scale (square.getWidth()).translated (square.getX(), square.getY());
}
} // namespace

void KvEnvelopePainter::drawEnvelope (juce::Graphics& g, juce::Rectangle<float> area, const juce::Path& unitPath)
{
    const auto square = envelopeSquare (area);
    if (square.isEmpty() || unitPath.isEmpty())
        return;
    juce::Graphics::ScopedSaveState state (g);
    g.addTransform (envelopeTransform (square));
    g.strokePath (unitPath, envelopeStroke (square.getWidth()));
}

void KvEnvelopePainter::drawEnvelopeCached (juce::Graphics& g, juce::Rectangle<float> area, int index,
                                            const std::function<juce::Path()>& makeUnitPath)
{
    const auto square = envelopeSquare (area);
    if (square.isEmpty())
        return;
    juce::Graphics::ScopedSaveState state (g);
    g.addTransform (envelopeTransform (square));
    // The outline is what the stroke would fill: the same pixels, made once.
    const float side = square.getWidth();
    // Read after addTransform, so that the accuracy of the outline takes the enlargement into
    // account.
    const float scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    // A hit never calls makeUnitPath, so an index must keep standing for the same curve. Side and
    // scale are compared exactly; a tiny difference only costs another outline.
    auto found = std::find_if (outlines.begin(), outlines.end(),
                               [&] (const Outline& o) { return o.index == index && o.side == side && o.scale == scale; });
    if (found == outlines.end())
    {
        // Resizing adds an entry per new size, so the cache is emptied at 64 to keep it bounded.
        if (outlines.size() >= 64)
            outlines.clear();
        Outline o { index, side, scale, {} };
        const auto unitPath = makeUnitPath();
        // An empty curve is cached as an empty outline, so it is not asked for again on every
        // paint.
        if (! unitPath.isEmpty())
            envelopeStroke (side).createStrokedPath (o.path, unitPath, {}, scale);
        outlines.push_back (std::move (o));
        found = std::prev (outlines.end());
    }
    if (! found->path.isEmpty())
        g.fillPath (found->path);
}

//==============================================================================
BendShapeButton::BendShapeButton()
{
    setClickingTogglesState (true);
    setTooltip ("Selects which bend shapes can be used for a new riff. Click and drag a shape to the seqencer to create a bend manually.");
    setShapeIndex (0);
}

// The index is kept as the component ID, so setting another ID on the button would change its
// shape.
void BendShapeButton::setShapeIndex (int index) { setComponentID (juce::String (index)); }

void BendShapeButton::mouseDrag (const juce::MouseEvent& e)
{
    juce::TextButton::mouseDrag (e);
    auto* container = juce::DragAndDropContainer::findParentDragContainerFor (this);
    // Drag events keep coming while the mouse moves; only the first may start a drag.
    if (container == nullptr || container->isDragAndDropActive())
        return;

    // The dragged picture shows the shape unselected, whatever the button's state.
    const bool wasOn = getToggleState();
    // Both switches are silent, so listeners do not take the snapshot for a change of selection.
    setToggleState (false, juce::dontSendNotification);
    lastDragImage = createComponentSnapshot (getLocalBounds(), true, 1.0f);
    setToggleState (wasOn, juce::dontSendNotification);

    container->startDragging (dragDescription (getShapeIndex()), this, juce::ScaledImage (lastDragImage, 1.0), false);
}

void BendShapeButton::mouseUp (const juce::MouseEvent& e)
{
    // The base class would treat the release as a click and toggle the shape. Skipping it means
    // the pressed look has to be reset by hand.
    if (e.mouseWasDraggedSinceMouseDown())
    {
        setState (isMouseOver() ? buttonOver : buttonNormal);
        return;
    }
    juce::TextButton::mouseUp (e);
}

//==============================================================================
SquareBendShapeSelector::SquareBendShapeSelector()
{
    for (int i = 0; i < kvNumPitchShapes; ++i)
    {
        getButton (i).setShapeIndex (i);
        getButton (i).setLookAndFeel (&look);
    }
}

SquareBendShapeSelector::~SquareBendShapeSelector()
{
    // The buttons only refer to the look member, so they are detached while it still exists.
    for (int i = 0; i < kvNumPitchShapes; ++i)
        getButton (i).setLookAndFeel (nullptr);
}

void SquareBendShapeSelector::resized()
{
    const int H = getHeight();
    // The width left over by the squares is split among the gaps between them, so the last button
    // ends at the right edge. Below the squares' total width the gap is negative and they overlap.
    const double gap = (getWidth() - (double) kvNumPitchShapes * H) / (kvNumPitchShapes - 1);
    for (int i = 0; i < kvNumPitchShapes; ++i)
        getButton (i).setBounds (juce::roundToInt (i * (H + gap)), 0, H, H);
}
