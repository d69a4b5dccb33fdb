// The preset list's drag scroller, driven by synthetic events of the primary pointer (a second
// pointer cannot be made on X11), and the measuring rule of the tag popup's items.
#include "support/UiHarness.h"

#include "ui/library/KvPresetListLooks.h"

#include <gtest/gtest.h>

using namespace lurvex::test;

namespace
{
// Positions are relative to c, which is both the event's component and its originator. The event
// carries from as the press position and to as the present one, so the travel a handler reads is
// to - from, with no mouse button set in the modifiers.
juce::MouseEvent primaryEvent (juce::Component& c, juce::Point<float> from, juce::Point<float> to)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), to, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, now,
                             from, now, 1, true);
}
} // namespace

TEST (ViewportDragScroller, ScrollsVerticallyOnlyPastEightPixels)
{
    juce::Viewport viewport;
    juce::Component content;
    content.setSize (300, 3000);
    // The false keeps ownership here: content is a local, so the viewport must not delete it.
    viewport.setViewedComponent (&content, false);
    viewport.setBounds (0, 0, 300, 400);
    KvViewportDragScroller scroller (viewport);
    EXPECT_EQ (viewport.getScrollOnDragMode(), juce::Viewport::ScrollOnDragMode::never);

    struct Case
    {
        juce::Point<float> move;
        int expectedY;
    };
    // Once past the threshold the whole travel counts, not the excess: 9 px down from 500 gives
    // 491, not 499. The move of 40 across and 10 down gives 490 and leaves x at 0.
    for (const auto& c : { Case { { 0.0f, 8.0f }, 500 }, Case { { 5.0f, -6.0f }, 500 }, Case { { 0.0f, 9.0f }, 491 },
                           Case { { 0.0f, -30.0f }, 530 }, Case { { 40.0f, 10.0f }, 490 } })
    {
        // Each case needs the same start, since the case before has moved the view.
        viewport.setViewPosition (0, 500);
        scroller.startTracking();
        EXPECT_TRUE (scroller.isTracking());
        const juce::Point<float> start (100.0f, 100.0f);
        scroller.mouseDrag (primaryEvent (content, start, start + c.move));
        EXPECT_EQ (viewport.getViewPositionY(), c.expectedY) << c.move.toString();
        EXPECT_EQ (viewport.getViewPositionX(), 0);
        scroller.mouseUp (primaryEvent (content, start, start + c.move));
        pumpMessagesUntil ([] { return false; }, 300); // let any glide end
        EXPECT_FALSE (scroller.isTracking());
        EXPECT_FALSE (scroller.isDragging());
    }
}

TEST (PresetTagComboLAF, ItemsAreTallerAndWiderThanTheScaleCombos)
{
    KvPresetTagComboLAF tags;
    KvScaleComboLAF scales;
    int w = 0, h = 0, baseW = 0, baseH = 0;
    tags.getIdealPopupMenuItemSize ("Synthwave", false, 29, w, h);
    scales.getIdealPopupMenuItemSize ("Synthwave", false, 29, baseW, baseH);
    EXPECT_EQ (h, 35) << "768 px top-level: 29 px standard height, 1.2 times rounded";
    // The width is cut to a whole number, while the height is rounded: 29 * 1.2 = 34.8 becomes 35.
    EXPECT_EQ (w, (int) (baseW * 1.1));

    juce::Component top;
    juce::ComboBox box;
    top.setSize (1024, 768);
    top.addAndMakeVisible (box);
    box.setBounds (10, 10, 80, 20);
    juce::Label label;
    const auto options = tags.getOptionsForComboBoxPopupMenu (box, label);
    EXPECT_EQ (options.getParentComponent(), &top);
    EXPECT_EQ (options.getStandardItemHeight(), 29);
    EXPECT_EQ (options.getMinimumNumColumns(), 5);
    EXPECT_EQ (options.getMaximumNumColumns(), 8);

    juce::Image image (juce::Image::ARGB, 100, 40, true);
    {
        // The Graphics object ends with this block, so the drawing is finished before the pixel is
        // read.
        juce::Graphics g (image);
        // The flags say: no separator, active, highlighted, ticked, no submenu.
        tags.drawPopupMenuItem (g, { 0, 0, 100, 40 }, false, true, true, true, false, "Pop", {}, nullptr, nullptr);
    }
    EXPECT_EQ (image.getPixelAt (10, 20), juce::Colour (0xff4c526b)) << "ticked wins over highlighted";
}
