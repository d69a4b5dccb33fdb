// The infinity control driven through its window's peer: the loop-count steps (with and without
// fractions), its parts in both layouts, clicks, drags and wheel turns with paired gesture
// notifications, per-part tooltips, the loops-to-go text and what it draws.
#include "WidgetStage.h"

#include "ui/sequencer/KvInfinityController.h"

#include <gtest/gtest.h>

namespace infinity_controller_test
{

using namespace lurvex::test;

namespace
{
// Turns each notification into one word or phrase, so a test can compare the order and pairing of
// a whole gesture as a single string. Must be removed from a control that outlives it.
struct Log : KvInfinityController::Listener
{
    void infinityGestureStarted (KvInfinityController*) override { events.add ("begin"); }
    void infinityStateChanged (KvInfinityController* c, std::uint8_t mode, int count, bool active) override
    {
        // Mode, shown text, whole count, on or off: "state 0 2 2 on". The text stands beside the
        // count because with fractions it can read "1/2", which an int cannot show.
        events.add ("state " + juce::String (mode) + " " + c->getLoopCountText() + " " + juce::String (count) + (active ? " on" : " off"));
    }
    void infinityGestureEnded (KvInfinityController*) override { events.add ("end"); }

    // Empties the log as it reads, so each check sees just the events since the previous take().
    juce::String take()
    {
        auto s = events.joinIntoString (", ");
        events.clear();
        return s;
    }
    juce::StringArray events;
};

// Notes the text after each step and ignores whether the step took effect, so a step stopped at a
// limit repeats the last text.
juce::StringArray stepTexts (KvInfinityController& c, int delta, int steps)
{
    juce::StringArray texts;
    for (int i = 0; i < steps; ++i)
    {
        c.changeLoopCount (delta);
        texts.add (c.getLoopCountText());
    }
    return texts;
}
} // namespace

// Without fractions the lowest step is 1; with them the steps go on to 1/2 and 1/4. The return
// value tells whether anything changed, so a step against the limit or a delta of 0 gives false.
TEST (InfinityController, LoopCountStepsWithAndWithoutFractions)
{
    KvInfinityController plain;
    plain.setLoopCount (2);
    EXPECT_EQ (stepTexts (plain, -1, 3).joinIntoString (" "), "1 1 1");
    EXPECT_FALSE (plain.changeLoopCount (-1));
    EXPECT_FALSE (plain.changeLoopCount (0));
    plain.setLoopCount (14);
    // 14 + 5 would be 19; the count stops at 16, and the partial move still counts as a change.
    EXPECT_TRUE (plain.changeLoopCount (5)) << "applies what it can";
    EXPECT_EQ (plain.getLoopCount(), 16);

    KvInfinityController fractions;
    fractions.enableFractions();
    fractions.setLoopCount (2);
    EXPECT_EQ (stepTexts (fractions, -1, 4).joinIntoString (" "), "1 1/2 1/4 1/4");
    EXPECT_EQ (fractions.getSubdivision(), 4);
    EXPECT_EQ (stepTexts (fractions, 1, 3).joinIntoString (" "), "1/2 1 2");
    // Stepping up out of the fractions must reset the subdivision to 1, or a whole count would
    // still be shown as a fraction.
    EXPECT_EQ (fractions.getSubdivision(), 1);

    struct Sub
    {
        int given, stored;
    };
    // Stored values are 1, 2 or 4: 0 rises to 1, 3 goes up to 4, and anything larger is held at 4.
    for (const auto& s : { Sub { 0, 1 }, Sub { 1, 1 }, Sub { 2, 2 }, Sub { 3, 4 }, Sub { 200, 4 } })
    {
        fractions.setSubdivision ((std::uint8_t) s.given);
        EXPECT_EQ (fractions.getSubdivision(), s.stored) << s.given;
    }
}

TEST (InfinityController, PartsOfBothLayouts)
{
    KvInfinityController stacked;
    stacked.setSize (100, 80);
    // The array starts at 0 with the decrease arrow, then increase, icon and count. hitTestPart
    // returns the index plus one, keeping 0 for no part.
    const auto p = stacked.getPartBounds();
    EXPECT_EQ (p[0], juce::Rectangle<float> (0, 0, 18, 80));
    EXPECT_EQ (p[1], juce::Rectangle<float> (82, 0, 18, 80));
    EXPECT_EQ (p[2], juce::Rectangle<float> (18, 0, 64, 40));
    EXPECT_EQ (p[3], juce::Rectangle<float> (18, 40, 64, 40));
    EXPECT_EQ (stacked.hitTestPart ({ 5, 70 }), 1);
    EXPECT_EQ (stacked.hitTestPart ({ 90, 5 }), 2);
    // Just above the line at y = 40 that splits the middle column into icon and count.
    EXPECT_EQ (stacked.hitTestPart ({ 50, 39.9f }), 3);
    EXPECT_EQ (stacked.hitTestPart ({ 50, 60 }), 0) << "the count only when editable";
    stacked.setCountEditable();
    EXPECT_EQ (stacked.hitTestPart ({ 50, 60 }), 4);
    EXPECT_EQ (stacked.hitTestPart ({ 100, 60 }), 0) << "right edges are outside";

    KvInfinityController side;
    side.setSideBySideLayout();
    side.useCompactProportions();
    side.hideArrows();
    side.setSize (200, 50);
    const auto s = side.getPartBounds();
    // Hidden arrows keep their places in the array as empty rectangles, so the icon and count stay
    // at 2 and 3.
    EXPECT_TRUE (s[0].isEmpty() && s[1].isEmpty());
    EXPECT_EQ (s[2], juce::Rectangle<float> (5.6f, 1.5f, 96, 47));
    EXPECT_EQ (s[3], juce::Rectangle<float> (110, 1.5f, 96, 47));
    EXPECT_EQ (side.hitTestPart ({ 0, 0 }), 0) << "hidden arrows are never hit";
}

TEST (InfinityController, ClicksDragsAndWheelTurnsReportPairedGestures)
{
    KvInfinityController c;
    c.setCountEditable();
    c.setLoopCount (1);
    Log log;
    c.addListener (&log);
    // The stage puts the control at 50, 50, but the points below are passed with &c and are local
    // to it: arrows in the outer 18 pixels, icon above y = 40, count below.
    WidgetStage stage (c, { 50, 50, 100, 80 });
    auto& in = *stage.input;

    in.click ({ 9, 40 }, &c);
    EXPECT_EQ (log.take(), "begin, end") << "decrease at 1 changes nothing";
    in.click ({ 91, 40 }, &c);
    EXPECT_EQ (log.take(), "begin, state 0 2 2 off, end");
    in.click ({ 50, 20 }, &c);
    EXPECT_EQ (log.take(), "begin, state 0 2 2 on, end") << "the icon toggles";
    EXPECT_TRUE (c.isActive());

    in.press ({ 50, 20 }, &c);
    // y = 70 lies in the count half, so press and release fall on different parts.
    in.release ({ 50, 70 }, &c);
    EXPECT_EQ (log.take(), "begin, end") << "released off the icon: no toggle";
    EXPECT_TRUE (c.isActive());

    // Drag steps are 9.6 px: 9 px do nothing; 30 px more make 39, four steps in one event.
    in.press ({ 50, 60 }, &c);
    in.dragTo ({ 50, 51 }, &c);
    EXPECT_EQ (log.take(), "begin");
    // 39 px in all is four steps of 9.6 (38.4), taking the count from 2 to 6 with one notification
    // per step; 0.6 px is carried over.
    in.dragTo ({ 50, 21 }, &c);
    EXPECT_EQ (log.take(), "state 0 3 3 on, state 0 4 4 on, state 0 5 5 on, state 0 6 6 on");
    // 58 less the carried 0.6 is 57.4 px, just short of six steps (57.6), so the count goes from 6
    // to 1.
    in.dragTo ({ 50, 79 }, &c); // 58 px down with 0.6 px left over: five steps
    in.release ({ 50, 79 }, &c);
    EXPECT_EQ (log.take(), "state 0 5 5 on, state 0 4 4 on, state 0 3 3 on, state 0 2 2 on, state 0 1 1 on, end");

    in.press ({ 9, 40 }, &c);
    in.dragTo ({ 9, 0 }, &c);
    in.release ({ 9, 0 }, &c);
    EXPECT_EQ (log.take(), "begin, end") << "only the count drags; the arrow at 1 does nothing";

    // A turn as small as 0.05 still moves the count a whole step, and each turn is a complete
    // gesture of its own.
    in.wheel ({ 50, 60 }, 0.05f, &c);
    EXPECT_EQ (log.take(), "begin, state 0 2 2 on, end");
    in.wheel ({ 50, 60 }, -3.0f, &c);
    in.wheel ({ 50, 60 }, -3.0f, &c);
    // The second turn finds the count already at 1: its gesture is still opened and closed, but no
    // state is sent.
    EXPECT_EQ (log.take(), "begin, state 0 1 1 on, end, begin, end");
    in.wheel ({ 50, 20 }, 1.0f, &c);
    EXPECT_EQ (log.take(), "") << "the wheel off the count goes to the parent";
    // The log is declared after the control and so destroyed before it; the control must not keep
    // a pointer to it.
    c.removeListener (&log);
}

TEST (InfinityController, CountNotEditableNeitherDragsNorTakesTheWheel)
{
    KvInfinityController c;
    Log log;
    c.addListener (&log);
    c.setTooltip ("Infinity controls.");
    WidgetStage stage (c, { 0, 0, 100, 80 });
    stage.input->press ({ 50, 60 }, &c);
    // 60 px would be six steps on an editable count; here not even a gesture begins.
    stage.input->dragTo ({ 50, 0 }, &c);
    stage.input->release ({ 50, 0 }, &c);
    stage.input->wheel ({ 50, 60 }, 1.0f, &c);
    EXPECT_EQ (log.take(), "");
    // Never set in this test, so 4 is the count a new control starts with.
    EXPECT_EQ (c.getLoopCount(), 4);

    struct Tip
    {
        juce::Point<float> at;
        const char* text;
    };
    // The last point is on the count, which is no part while it is not editable, so the control's
    // own tooltip shows.
    for (const auto& t : { Tip { { 5, 40 }, "Decrease the infinity loop count." }, Tip { { 95, 40 }, "Increase the infinity loop count." },
                           Tip { { 50, 20 }, "Toggle the current infinity mode on or off." }, Tip { { 50, 60 }, "Infinity controls." } })
    {
        stage.input->move (t.at, &c);
        EXPECT_EQ (c.getTooltip(), t.text) << t.at.toString();
    }
    c.setCountEditable();
    // One pixel from the last position, so the pointer really moves and the tooltip is chosen
    // again now that the count is editable.
    stage.input->move ({ 50, 61 }, &c);
    EXPECT_EQ (c.getTooltip(), "Drag up or down to change the infinity loop count.");
    stage.input->move ({ 300, 200 });
    EXPECT_EQ (c.getTooltip(), "Infinity controls.") << "restored on exit";
    c.removeListener (&log);
}

// A listener that saw a gesture begin must see exactly one end, even if the control is hidden or
// destroyed before the button is released. The destructor therefore has to notify while its
// listeners are still registered.
TEST (InfinityController, ADragCutShortStillEndsItsGesture)
{
    for (const bool destroy : { false, true })
    {
        auto c = std::make_unique<KvInfinityController>();
        c->setCountEditable();
        Log log;
        c->addListener (&log);
        WidgetStage stage (*c, { 0, 0, 100, 80 });
        stage.input->press ({ 50, 60 }, c.get());
        stage.input->dragTo ({ 50, 45 }, c.get());
        // Reads the events without taking them, so the check after the cut sees the whole gesture.
        // 15 px up is one step, from the initial 4 to 5.
        ASSERT_EQ (log.events.joinIntoString (", "), "begin, state 0 5 5 off");
        if (destroy)
            c.reset();
        else
            c->setVisible (false);
        EXPECT_EQ (log.take(), "begin, state 0 5 5 off, end") << (destroy ? "destroyed" : "hidden");
        // Sent without a target component, since the control may be gone by now.
        stage.input->release ({ 50, 45 });
        EXPECT_EQ (log.take(), "") << "no second end";
        if (c != nullptr)
            c->removeListener (&log);
    }
}

TEST (InfinityController, LoopsToGoAndDrawing)
{
    HeldImageRegistry images;
    KvInfinityController c;
    c.setSize (100, 80);
    struct Case
    {
        int count, position;
        const char* toGo;
    };
    // Count less position, kept between 1 and the count: 4 - 1 gives 3, a position past the end
    // gives 1, and a negative one gives the full 8.
    for (const auto& k : { Case { 4, 1, "3" }, Case { 4, 9, "1" }, Case { 0, 0, "1" }, Case { 8, -3, "8" } })
    {
        c.setLoopCount (k.count);
        c.setPosition (k.position);
        EXPECT_EQ (c.getLoopsToGoText(), k.toGo) << k.count << " " << k.position;
    }
    c.enableFractions();
    c.setLoopCount (1);
    c.setSubdivision (2);
    EXPECT_EQ (c.getLoopsToGoText(), "1/2");

    // Counts exact colour matches, using the control's coordinates as pixel coordinates. Blended
    // edge pixels do not match, so the checks ask for a minimum rather than an exact number.
    const auto count = [] (const juce::Image& shot, juce::Rectangle<float> r, juce::Colour colour) {
        int n = 0;
        for (int y = (int) r.getY(); y < (int) r.getBottom(); ++y)
            for (int x = (int) r.getX(); x < (int) r.getRight(); ++x)
                n += shot.getPixelAt (x, y) == colour ? 1 : 0;
        return n;
    };
    // Stays valid for all three screenshots, as the size does not change until the end.
    const auto parts = c.getPartBounds();
    c.setLoopCount (4);
    c.setActive (true);
    auto shot = saveScreenshot (c, "infinity-active");
    EXPECT_GT (count (shot, parts[2], juce::Colour (0xff94cdfa)), 10) << "the active icon, tinted";
    EXPECT_GT (count (shot, parts[3], juce::Colour (0xffc9ccdb)), 10) << "the count";

    c.setActive (false);
    // Differs from the active tint, so the two counts over the icon tell which colour was really
    // used.
    c.setAccentColour (juce::Colour (0xffa2a7c5));
    shot = saveScreenshot (c, "infinity-inactive");
    EXPECT_GT (count (shot, parts[2], juce::Colour (0xffa2a7c5)), 10) << "the inactive icon in the accent";
    EXPECT_EQ (count (shot, parts[2], juce::Colour (0xff94cdfa)), 0);
    EXPECT_GT (count (shot, parts[0], juce::Colour (0xffa2a7c5)), 3) << "a dull arrow in the accent";

    // Active again, so the tint would appear if an icon were drawn; its absence comes from the
    // mode alone.
    c.setMode ((KvInfinityMode) 7);
    c.setActive (true);
    shot = saveScreenshot (c, "infinity-unknown-mode");
    EXPECT_EQ (count (shot, parts[2], juce::Colour (0xff94cdfa)), 0) << "no icon for an unknown mode";
    EXPECT_GT (count (shot, parts[3], juce::Colour (0xffc9ccdb)), 10) << "the texts still";

    // With no area, painting just has to return, and every part is empty, so even the origin hits
    // nothing.
    c.setSize (0, 0);
    juce::Image empty (juce::Image::ARGB, 4, 4, true);
    juce::Graphics g (empty);
    c.paint (g);
    EXPECT_EQ (c.hitTestPart ({ 0, 0 }), 0);
}

} // namespace infinity_controller_test
