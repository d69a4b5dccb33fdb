// The labelled slider driven through its window's peer: vertical drags in interval steps,
// wheel notches, reset clicks, drag notifications that always pair up, and what it draws.
#include "WidgetStage.h"

#include "ui/common/KvLabelledSlider.h"
#include "ui/common/KvUiHelpers.h"

#include <gtest/gtest.h>

using namespace lurvex::test;

namespace
{
// The grid controller's octave control.
void configureOctave (KvLabelledSlider& c)
{
    // The range has five stops, -24, -12, 0, 12 and 24, and the tests below count in these steps.
    c.slider->setRange (-24.0, 24.0, 12.0);
    c.slider->setDoubleClickReturnValue (true, 0.0, juce::ModifierKeys::altModifier);
}

const juce::Rectangle<int> octaveBounds { 20, 20, 80, 40 };
} // namespace

TEST (LabelledSlider, VerticalDragMovesTheValueByTravelInIntervalSteps)
{
    struct Case
    {
        float dx, dy;
        // Rise counts as 48 / 250 = 0.192 semitones per px and is rounded to the nearest 12: 33 px
        // give 6.3 and so 12, 30 px give 5.8 and so 0. 200 px down give -38.4, held at -24. The
        // sideways travel dx has no effect.
        int expected;
    };
    // 250 px cover the 48 semitones: +12 past 31.25 px of rise, +24 past 93.75 px.
    for (const auto& c : { Case { 0, -30, 0 }, Case { 0, -33, 12 }, Case { 0, -90, 12 }, Case { 0, -96, 24 },
                           Case { 0, -300, 24 }, Case { 0, 40, -12 }, Case { 0, 200, -24 }, Case { 150, 0, 0 },
                           Case { -150, -33, 12 } })
    {
        KvLabelledSlider control ({}, formatSigned);
        configureOctave (control);
        SliderLog log;
        control.slider->addListener (&log);
        // The control sits at y = 200 in a window 400 high, which leaves room to drag both ways.
        // The 300 px rise ends at y = -80, above the window, and must still count.
        WidgetStage stage (control, { 20, 200, 80, 40 }, { 200, 400 });
        const juce::Point<float> from (60.0f, 220.0f); // top-level coordinates, inside the value band
        stage.input->press (from);
        EXPECT_EQ (control.slider->getValue(), 0.0) << "a press alone changes nothing";
        // Two moves, because travel must add up from the press. In the 33 px case each half alone
        // is 16.5 px, or 3.2 semitones, and would round to no step at all.
        stage.input->dragTo (from + juce::Point<float> (c.dx / 2, c.dy / 2));
        stage.input->dragTo (from + juce::Point<float> (c.dx, c.dy));
        stage.input->release (from + juce::Point<float> (c.dx, c.dy));
        EXPECT_EQ (juce::roundToInt (control.slider->getValue()), c.expected) << c.dx << "," << c.dy;
        ASSERT_GE (log.events.size(), 2) << c.dy;
        EXPECT_EQ (log.events[0], "start");
        EXPECT_EQ (log.events[log.events.size() - 1], "end");
        // Holds just when the first end is also the last entry: a log of start, one value and end
        // gives 3 - 2 == 2 - 1.
        EXPECT_EQ (log.events.size() - 2, log.events.indexOf ("end") - 1) << log.events.joinIntoString (" ");
        // The log is destroyed before the control, so it must be unregistered here or the slider
        // would keep a dangling listener.
        control.slider->removeListener (&log);
    }
}

TEST (LabelledSlider, WheelNotchesStepOneIntervalWithoutDragNotifications)
{
    KvLabelledSlider control ({}, formatSigned);
    configureOctave (control);
    SliderLog log;
    control.slider->addListener (&log);
    WidgetStage stage (control, octaveBounds);
    const auto centre = control.getLocalBounds().getCentre().toFloat();

    stage.input->wheel (centre, 0.01f, &control);
    EXPECT_EQ (control.slider->getValue(), 12.0) << "the size of a notch does not count";
    stage.input->wheel (centre, 5.0f, &control);
    stage.input->wheel (centre, 5.0f, &control);
    EXPECT_EQ (control.slider->getValue(), 24.0) << "stops at the top";
    for (int i = 0; i < 5; ++i)
        stage.input->wheel (centre, -0.2f, &control);
    EXPECT_EQ (control.slider->getValue(), -24.0) << "stops at the bottom";
    // Eight notches, six entries: the two made at a limit change nothing and notify nobody, and no
    // start or end appears.
    EXPECT_EQ (log.events.joinIntoString (" "), "value 12 value 24 value 12 value 0 value -12 value -24");

    control.slider->setRange (0.0, 3.0, 0.0); // no interval: steps of one
    control.slider->setValue (1.0);
    stage.input->wheel (centre, 1.0f, &control);
    EXPECT_EQ (control.slider->getValue(), 2.0);
    control.slider->removeListener (&log);
}

TEST (LabelledSlider, DoubleClickAndAltClickReturnToTheResetValue)
{
    KvLabelledSlider control ({}, formatSigned);
    configureOctave (control);
    WidgetStage stage (control, octaveBounds);
    control.slider->setValue (24.0);
    stage.input->click (*control.slider);
    EXPECT_EQ (control.slider->getValue(), 24.0);
    stage.input->click (*control.slider);
    EXPECT_EQ (control.slider->getValue(), 0.0) << "double click";

    control.slider->setValue (-12.0);
    pumpMessages (600); // no double click with the clicks before
    // The framework reads keyboard modifiers from its global state, not from the peer's event.
    juce::ModifierKeys::currentModifiers = juce::ModifierKeys (juce::ModifierKeys::altModifier);
    stage.input->click (*control.slider, juce::ModifierKeys::altModifier);
    // The modifiers are global to the process; left set, Alt would seem to be held in the tests
    // that follow.
    juce::ModifierKeys::currentModifiers = juce::ModifierKeys();
    EXPECT_EQ (control.slider->getValue(), 0.0) << "Alt-click";
}

TEST (LabelledSlider, ADragCutShortStillEndsItsGesture)
{
    for (const bool destroy : { false, true })
    {
        auto control = std::make_unique<KvLabelledSlider> (juce::String(), formatSigned);
        configureOctave (*control);
        // The log is declared after the control, but in the destroy case the control goes first,
        // in the middle of the loop body, so its end notification still finds a live listener.
        SliderLog log;
        control->slider->addListener (&log);
        WidgetStage stage (*control, octaveBounds);
        stage.input->press ({ 40.0f, 40.0f });
        stage.input->dragTo ({ 40.0f, 0.0f });
        // 40 px of rise are 7.7 semitones, rounded to 12, so the gesture has started and changed
        // the value before it is cut short.
        ASSERT_EQ (log.events.joinIntoString (" "), "start value 12");
        if (destroy)
            control.reset();
        else
            control->setVisible (false);
        EXPECT_EQ (log.events.joinIntoString (" "), "start value 12 end") << (destroy ? "destroyed" : "hidden");
        stage.input->release ({ 40.0f, 0.0f });
        EXPECT_EQ (log.events.joinIntoString (" "), "start value 12 end") << "no second end";
        if (control != nullptr)
            control->slider->removeListener (&log);
    }
}

TEST (LabelledSlider, LayoutAndDrawing)
{
    KvLabelledSlider bare ({}, formatSigned), captioned ("OCTAVE", formatSigned);
    for (auto* c : { &bare, &captioned })
    {
        configureOctave (*c);
        c->backgroundColour = juce::Colour (0xff101010);
        c->setSize (100, 100);
    }
    // m = 8, s = 65, band 49: centred without a caption, from the top margin with one.
    EXPECT_EQ (bare.slider->getBounds(), juce::Rectangle<int> (0, 26, 100, 49));
    EXPECT_EQ (captioned.slider->getBounds(), juce::Rectangle<int> (0, 8, 100, 49));

    HeldImageRegistry images;
    bare.slider->setValue (12.0);
    const auto shot = saveScreenshot (bare, "labelled-slider-bare");
    bool lightText = false, belowBandDrawn = false;
    // The bare band covers rows 26 to 74: (100 - 49) / 2 = 25.5 is rounded to 26, and 26 + 49 =
    // 75. A pixel from row 75 down that differs from the plain background counts as drawing below
    // the band.
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 100; ++x)
        {
            const auto p = shot.getPixelAt (x, y);
            if (p.getBrightness() > 0.8f)
                lightText = lightText || (y >= 26 && y < 75);
            belowBandDrawn = belowBandDrawn || (y >= 75 && p != juce::Colour (0xff101010));
        }
    EXPECT_TRUE (lightText) << "the value is drawn in the band";
    EXPECT_FALSE (belowBandDrawn) << "nothing under the band without a caption";

    const auto withCaption = saveScreenshot (captioned, "labelled-slider-caption");
    bool captionColour = false;
    for (int y = 65; y < 100; ++y)
        for (int x = 0; x < 100; ++x)
            captionColour = captionColour || withCaption.getPixelAt (x, y) == juce::Colour (0xff9398b7);
    EXPECT_TRUE (captionColour) << "the caption in the lowest 35 %";

    EXPECT_EQ (bare.slider->getTextFromValue (-24.0), "-24");
    // 11.6 gives +12, so the value is rounded to a whole number before it is formatted; cutting
    // off the fraction would give +11.
    EXPECT_EQ (bare.slider->getTextFromValue (11.6), "+12");

    KvLabelledSlider empty ({}, formatSigned);
    empty.setSize (0, 0);
    EXPECT_TRUE (empty.slider->getBounds().isEmpty());
    EXPECT_FALSE (saveScreenshot (captioned, "labelled-slider-caption").isNull());
}

TEST (LabelledSlider, SharesTheUiScaleOfTheLookAndFeelItFinds)
{
    float scale = 3.5f;
    KvDefaultLAF look (&scale);
    juce::Component parent;
    parent.setLookAndFeel (&look);
    KvLabelledSlider control ({}, formatSigned);
    EXPECT_NE (control.sliderLAF->uiScale, &scale);
    parent.addChildComponent (control);
    // Pointers are compared, not numbers: the control must read the same float as the parent's
    // look, so that a later change of scale reaches it without a call.
    EXPECT_EQ (control.sliderLAF->uiScale, &scale) << "found through the new parent";

    float other = 2.0f;
    KvDefaultLAF otherLook (&other);
    parent.setLookAndFeel (&otherLook);
    EXPECT_EQ (control.sliderLAF->uiScale, &other) << "follows a change of look-and-feel";
    parent.removeChildComponent (&control);
    // otherLook is declared after parent and so destroyed first; a component must not keep a
    // look-and-feel that is gone.
    parent.setLookAndFeel (nullptr);
}
