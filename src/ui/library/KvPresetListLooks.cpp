/*
 * Draws the genre-tag boxes and their popup menus in sizes proportional to the component, and
 * turns pointer drags into viewport scrolling. The scroller is idle until startTracking registers
 * it as a global mouse listener. From then on the primary pointer's drags feed an animated offset,
 * whose change callback moves the viewport relative to where the drag began. The release
 * unregisters the listener, but the offset may keep changing while it glides.
 */
#include "ui/library/KvPresetListLooks.h"

#include "resources/KvFonts.h"
#include "ui/common/KvPalette.h"

namespace
{
const juce::Colour controlFill (buttonFace);
const juce::Colour hoveredFill (highlightFill);
const juce::Colour popupBody (popupBodyFill);

// The radius is limited to half the shorter side, so a rectangle 10 high asked for a radius of 8
// gets 5, and an empty one gets 0.
void fillClampedRoundedRectangle (juce::Graphics& g, juce::Rectangle<float> r, float radius)
{
    radius = juce::jmax (0.0f, juce::jmin (radius, r.getWidth() * 0.5f, r.getHeight() * 0.5f));
    g.fillRoundedRectangle (r, radius);
}
} // namespace

void KvPresetTagComboLAF::drawComboBox (juce::Graphics& g, int width, int height, bool, int, int, int, int, juce::ComboBox&)
{
    g.setColour (juce::Colour (controlFill));
    g.fillRoundedRectangle (0.0f, 0.0f, (float) width, (float) height, 0.10f * (float) height);
}

void KvPresetTagComboLAF::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    label.setColour (juce::Label::textColourId, paleText);
    label.setFont (getMainFont (0.40f * (float) box.getHeight(), 0.1f));
    label.setJustificationType (juce::Justification::centred);
    label.setBounds (0, 0, box.getWidth(), box.getHeight());
}

// The menu becomes a child of the box's top-level component, and its item height follows that
// component: 3.8 percent of a height of 1000 gives rows of 38 pixels.
juce::PopupMenu::Options KvPresetTagComboLAF::getOptionsForComboBoxPopupMenu (juce::ComboBox& box, juce::Label& label)
{
    auto* top = box.getTopLevelComponent();
    return juce::LookAndFeel_V2::getOptionsForComboBoxPopupMenu (box, label)
        .withParentComponent (top)
        .withMinimumNumColumns (5)
        .withMaximumNumColumns (8)
        .withStandardItemHeight ((int) ((double) top->getHeight() * 3.8 / 100.0));
}

void KvPresetTagComboLAF::drawPopupMenuBackgroundWithOptions (juce::Graphics& g, int width, int height, const juce::PopupMenu::Options&)
{
    // The corner radius follows the menu's height. At 400 the outer radius is 7.6, and the body
    // inside the 4 pixel border gets 3.6, which keeps both curves concentric.
    const auto r = (float) height * 1.9f / 100.0f;
    g.setColour (juce::Colour (controlFill));
    fillClampedRoundedRectangle (g, { 0.0f, 0.0f, (float) width, (float) height }, r);
    g.setColour (juce::Colour (popupBody));
    fillClampedRoundedRectangle (g, { 4.0f, 4.0f, (float) juce::jmax (0, width - 8), (float) juce::jmax (0, height - 8) },
                                 juce::jmax (0.0f, r - 4.0f));
}

void KvPresetTagComboLAF::drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area, bool, bool, bool isHighlighted,
                                             bool isTicked, bool, const juce::String& text, const juce::String&, const juce::Drawable*,
                                             const juce::Colour*)
{
    // The item is drawn inside a margin of a tenth of its height, so neighbouring highlights do
    // not touch: a height of 40 leaves 32. A ticked item keeps its own fill even while it is
    // highlighted.
    const auto a = 0.10f * (float) area.getHeight();
    const auto whole = area.toFloat();
    const juce::Rectangle<float> r (whole.getX() + a, whole.getY() + a, juce::jmax (0.0f, whole.getWidth() - 2.0f * a),
                                    juce::jmax (0.0f, whole.getHeight() - 2.0f * a));
    if (isTicked || isHighlighted)
    {
        g.setColour (juce::Colour (isTicked ? controlFill : hoveredFill));
        g.fillRoundedRectangle (r, 0.18f * r.getHeight());
    }
    g.setColour (isTicked ? paleText : mutedText);
    g.setFont (getMainFont (0.40f * r.getHeight(), 0.1f));
    const auto m = juce::jmin (5.0f, 0.05f * r.getWidth());
    g.drawFittedText (text, r.reduced (m, 0.0f).toNearestInt(), juce::Justification::centred, 1);
}

void KvPresetTagComboLAF::getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator, int standardMenuItemHeight,
                                                     int& idealWidth, int& idealHeight)
{
    KvScaleComboLAF::getIdealPopupMenuItemSize (text, isSeparator, standardMenuItemHeight, idealWidth, idealHeight);
    idealWidth = (int) (idealWidth * 1.1);
}

//==================================================================================================
KvViewportDragScroller::KvViewportDragScroller (juce::Viewport& v) : viewport (v)
{
    viewport.setScrollOnDragMode (juce::Viewport::ScrollOnDragMode::never);
    offset.behaviour.setMinimumVelocity (60.0);
    offset.addListener (this);
}

// The scroller may be destroyed in the middle of a drag, so the global registration is dropped
// here too and not just on release.
KvViewportDragScroller::~KvViewportDragScroller()
{
    juce::Desktop::getInstance().removeGlobalMouseListener (this);
    offset.removeListener (this);
}

void KvViewportDragScroller::startTracking()
{
    // Setting the offset to its own value stops a running glide without moving the view.
    offset.setPosition (offset.getPosition());
    tracking = true;
    juce::Desktop::getInstance().addGlobalMouseListener (this);
}

void KvViewportDragScroller::mouseDrag (const juce::MouseEvent& e)
{
    if (e.source.getIndex() != scrollSourceIndex)
        return;
    const auto delta = e.getOffsetFromDragStart();
    // Movement up to 8 pixels is not yet a scroll.
    if (! dragging && delta.toFloat().getDistanceFromOrigin() > 8.0f)
    {
        dragging = true;
        // The start position must be stored before the offset is zeroed: zeroing can call
        // positionChanged at once, which would otherwise move the view back to where an earlier
        // drag began.
        dragStartViewPosition = viewport.getViewPosition();
        offset.setPosition (0.0);
        offset.beginDrag();
    }
    if (dragging)
        offset.drag ((double) delta.y);
}

void KvViewportDragScroller::mouseUp (const juce::MouseEvent& e)
{
    if (e.source.getIndex() != scrollSourceIndex)
        return;
    if (dragging)
    {
        // Ending the drag hands the offset its momentum, so positionChanged can go on running
        // after the release and still needs dragStartViewPosition.
        offset.endDrag();
        dragging = false;
    }
    tracking = false;
    juce::Desktop::getInstance().removeGlobalMouseListener (this);
}

void KvViewportDragScroller::positionChanged (Offset&, double newPosition)
{
    // The content follows the pointer, so the sign is reversed: from a view at y 200, dragging
    // down by 50 shows y 150.
    viewport.setViewPosition (dragStartViewPosition.x, dragStartViewPosition.y - (int) newPosition);
}
