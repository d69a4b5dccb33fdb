// The arrow pair: clicks through the window's peer run the stored actions (or nothing), both
// layouts, and the texts only in the normal style.
#include "WidgetStage.h"

#include "ui/common/KvDualButtonControl.h"

#include <gtest/gtest.h>

using namespace lurvex::test;

TEST (DualButtonControl, ArrowClicksRunTheActionStoredAtThatMoment)
{
    KvDualButtonControl control ("SHIFT", nullptr);
    WidgetStage stage (control, { 10, 10, 200, 40 });
    juce::StringArray log;

    stage.input->click (*control.leftButton); // empty actions: nothing, no error
    stage.input->click (*control.rightButton);
    EXPECT_TRUE (log.isEmpty());

    control.setLeftAction ([&] { log.add ("left"); });
    control.setRightAction ([&] { log.add ("right"); });
    stage.input->click (*control.leftButton);
    stage.input->click (*control.rightButton);
    control.setRightAction ([&] { log.add ("other right"); });
    stage.input->click (*control.rightButton);
    control.setLeftAction ({});
    stage.input->click (*control.leftButton);
    // The last click met an emptied action and added nothing. "other right" is one entry with a
    // space in it, so the log holds three entries, not four.
    EXPECT_EQ (log.joinIntoString (" "), "left right other right");

    // A press released outside the arrow is no click.
    stage.input->press (control.leftButton->getLocalBounds().getCentre().toFloat(), control.leftButton.get());
    stage.input->release ({ 100.0f, 20.0f }, &control);
    control.setLeftAction ([&] { log.add ("left"); });
    EXPECT_EQ (log.size(), 3);
    EXPECT_EQ (control.leftButton->getName(), "shiftLeft");
    EXPECT_EQ (control.rightButton->getName(), "shiftRight");
}

TEST (DualButtonControl, LaysOutBothStyles)
{
    KvDualButtonControl control ({}, nullptr);
    // setSize lays the arrows out at once, so their bounds can be read without a window or a
    // message loop.
    control.setSize (200, 40);
    // b = 36, m = 24: arrows at the sides, the right one ending 24 px from the edge.
    EXPECT_EQ (control.leftButton->getBounds(), juce::Rectangle<int> (24, 0, 36, 40));
    // The right arrow starts at 200 - 24 - 36 = 140, which leaves 80 px between the arrows.
    EXPECT_EQ (control.rightButton->getBounds(), juce::Rectangle<int> (140, 0, 36, 40));

    // The style change has to lay out again by itself, as the size stays 200 x 40.
    control.setFilledStyle();
    // d = 36, p = 3, h2 = 20: stacked.
    EXPECT_EQ (control.leftButton->getBounds(), juce::Rectangle<int> (32, 5, 128, 14));
    // Each arrow is 20 - 2 * 3 = 14 high; the upper covers y 5 to 18 and the lower 21 to 34, so
    // both keep 5 px to the control's edge.
    EXPECT_EQ (control.rightButton->getBounds(), juce::Rectangle<int> (32, 21, 128, 14));
    EXPECT_EQ (control.leftButton->imageInsetPercent, 34);

    KvDualButtonControl unlaid ({}, nullptr);
    unlaid.setFilledStyle(); // not laid out yet: only repaints
    EXPECT_TRUE (unlaid.leftButton->getBounds().isEmpty());
    // Style first and size second must give the same rectangle as size first did above.
    unlaid.setSize (200, 40);
    EXPECT_EQ (unlaid.leftButton->getBounds(), juce::Rectangle<int> (32, 5, 128, 14));
}

TEST (DualButtonControl, DrawsItsTextsOnlyInTheNormalStyle)
{
    HeldImageRegistry images;
    // Counts exact colour matches, so blended pixels at glyph edges are left out; the right and
    // bottom limits are exclusive.
    const auto textPixels = [] (const juce::Image& shot, juce::Colour colour, juce::Rectangle<int> area) {
        int n = 0;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                n += shot.getPixelAt (x, y) == colour ? 1 : 0;
        return n;
    };
    const juce::Colour text (0xffa2a7c5);
    KvDualButtonControl control ("SHIFT", nullptr);
    control.setTextColour (text);
    control.setTextScale (1.2f);
    control.setSize (200, 60);
    const auto middle = juce::Rectangle<int> (60, 0, 80, 60);

    const auto normal = saveScreenshot (control, "dual-button-normal");
    const int captionOnly = textPixels (normal, text, middle);
    EXPECT_GT (captionOnly, 0);
    // The caption stays clear of the top 18 rows, so text pixels that show up there later must
    // come from the value text.
    EXPECT_EQ (textPixels (normal, text, { 60, 0, 80, 18 }), 0) << "the value text is empty";

    control.valueText = "+3";
    control.repaint();
    const auto both = saveScreenshot (control, "dual-button-value");
    EXPECT_GT (textPixels (both, text, { 60, 0, 80, 18 }), 0) << "the value text sits above the caption";

    control.setFilledStyle();
    const auto filled = saveScreenshot (control, "dual-button-filled");
    // The whole control is searched and both texts are still set, so zero means they were not
    // drawn, rather than empty or moved.
    EXPECT_EQ (textPixels (filled, text, control.getLocalBounds()), 0) << "no texts in the filled style";
}
