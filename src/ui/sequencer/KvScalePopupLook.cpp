/*
 * Sets up and paints the shared parts of a scale picker through helpers that keep no state of
 * their own. A picker calls the setup helpers while it is built; from its button callbacks it
 * chooses a colour with buttonFill and passes it to fillButton. Corners and font heights are
 * shares of the size given, so the look grows with the popup.
 */
#include "ui/sequencer/KvScalePopupLook.h"

#include "resources/KvFonts.h"
#include "ui/common/KvPalette.h"

namespace
{
const juce::Colour panelFrame (popupFrame);
const juce::Colour panelBody (popupBodyFill);
const juce::Colour restingButton (restingFill);
const juce::Colour raisedButton (0xff383b4f);
const juce::Colour litButton (switchedOnFill);
const juce::Colour highlightedButton (highlightFill);

// Buttons and the name field share one corner: 7 % of their height.
constexpr float cornerShare = 0.07f;
} // namespace

void KvScalePopupLook::setUpScaleList (juce::Viewport& viewport, juce::Component& list)
{
    // The false keeps ownership with the caller: the list is a member of the picker, and the
    // viewport must not delete it.
    viewport.setViewedComponent (&list, false);
    viewport.setScrollOnDragMode (juce::Viewport::ScrollOnDragMode::all);
    viewport.getVerticalScrollBar().setColour (juce::ScrollBar::thumbColourId, scrollBarThumb);
    viewport.getVerticalScrollBar().setColour (juce::ScrollBar::trackColourId, darkFill);
}

void KvScalePopupLook::setUpShadow (juce::DropShadowEffect& shadow)
{
    shadow.setShadowProperties (juce::DropShadow (juce::Colours::black.withAlpha ((juce::uint8) 0x66), 5, { 3, 3 }));
}

void KvScalePopupLook::paintPanel (juce::Graphics& g, juce::Rectangle<float> panel)
{
    g.setColour (panelFrame);
    g.fillRoundedRectangle (panel, panel.getHeight() / 100.0f);
    // The frame is just the rim of the larger fill that this smaller one leaves uncovered.
    const auto inner = panel.reduced (1.0f);
    g.setColour (panelBody);
    g.fillRoundedRectangle (inner, inner.getHeight() / 100.0f);
}

juce::Colour KvScalePopupLook::buttonFill (bool isSelect, bool isLit, bool isHighlighted, bool isRaised)
{
    // The order sets the priority: SELECT keeps its fill even when lit or under the pointer, while
    // a raised button gives way to both.
    if (isSelect)
        return raisedButton;
    if (isLit)
        return litButton;
    if (isHighlighted)
        return highlightedButton;
    if (isRaised)
        return raisedButton;
    return restingButton;
}

void KvScalePopupLook::fillButton (juce::Graphics& g, juce::Rectangle<float> bounds, juce::Colour fill)
{
    g.setColour (fill);
    g.fillRoundedRectangle (bounds, bounds.getHeight() * cornerShare);
}

juce::Font KvScalePopupLook::buttonFont (const juce::Button& b) { return getMainFont ((float) b.getHeight() * 0.3f, 0.1f); }

void KvScalePopupLook::fillEditorBox (juce::Graphics& g, int width, int height, juce::Colour fill)
{
    g.setColour (fill);
    g.fillRoundedRectangle (juce::Rectangle<float> ((float) width, (float) height), (float) height * cornerShare);
}
