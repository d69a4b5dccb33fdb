#include "ui/pianoroll/KvBendShapeSelector.h"

void KvEnvelopePainter::drawEnvelope (juce::Graphics& g, juce::Rectangle<float> area, const juce::Path& unitPath)
{
    const float pad = 0.15f * area.getHeight();
    const auto inner = area.reduced (juce::jmin (pad, area.getWidth() / 2.0f), juce::jmin (pad, area.getHeight() / 2.0f));
    const float side = 0.65f * juce::jmin (inner.getWidth(), inner.getHeight());
    if (side <= 0.0f || unitPath.isEmpty())
        return;
    const auto square = juce::Rectangle<float> (side, side).withCentre (inner.getCentre());

    juce::Graphics::ScopedSaveState state (g);
    g.addTransform (juce::AffineTransform::scale (side).translated (square.getX(), square.getY()));
    g.strokePath (unitPath, juce::PathStrokeType (0.007f * side, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

//==============================================================================
BendShapeButton::BendShapeButton()
{
    setClickingTogglesState (true);
    setTooltip ("Selects which bend shapes can be used for a new riff. Click and drag a shape to the seqencer to create a bend manually.");
    setShapeIndex (0);
}

void BendShapeButton::setShapeIndex (int index) { setComponentID (juce::String (index)); }

void BendShapeButton::mouseDrag (const juce::MouseEvent& e)
{
    juce::TextButton::mouseDrag (e);
    auto* container = juce::DragAndDropContainer::findParentDragContainerFor (this);
    if (container == nullptr || container->isDragAndDropActive())
        return;

    // The dragged picture shows the shape unselected, whatever the button's state.
    const bool wasOn = getToggleState();
    setToggleState (false, juce::dontSendNotification);
    lastDragImage = createComponentSnapshot (getLocalBounds(), true, 1.0f);
    setToggleState (wasOn, juce::dontSendNotification);

    container->startDragging (dragDescription (getShapeIndex()), this, juce::ScaledImage (lastDragImage, 1.0), false);
}

void BendShapeButton::mouseUp (const juce::MouseEvent& e)
{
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
    for (int i = 0; i < kvNumPitchShapes; ++i)
        getButton (i).setLookAndFeel (nullptr);
}

void SquareBendShapeSelector::resized()
{
    const int H = getHeight();
    const double gap = (getWidth() - (double) kvNumPitchShapes * H) / (kvNumPitchShapes - 1);
    for (int i = 0; i < kvNumPitchShapes; ++i)
        getButton (i).setBounds (juce::roundToInt (i * (H + gap)), 0, H, H);
}
