// The overlay's buttons and sliders in real windows, driven through the window's peer: the
// "-"/"+" pair's repeat and press gestures, the repeating zoom button, the "Duration" slider, the
// pitch read-out and the side-column looks.
#include "support/UiHarness.h"

#include "ui/pianoroll/KvOverlayWidgets.h"

#include <gtest/gtest.h>

namespace overlay_buttons_test
{

using namespace lurvex::test;

namespace
{
// Notes what the pair reports. One call adds to both lists, so times[i] is the moment at which
// deltas[i] arrived.
struct IncDecRecorder : KvIncDecButtons::Listener
{
    void incDecButtonsChanged (KvIncDecButtons* s, int delta) override
    {
        source = s;
        deltas.push_back (delta);
        times.push_back (juce::Time::getMillisecondCounterHiRes());
    }
    // Starts and ends are counted separately, so a doubled or a missing end shows up and is not
    // evened out.
    void incDecGestureStarted() override { ++started; }
    void incDecGestureEnded() override { ++ended; }

    KvIncDecButtons* source = nullptr;
    std::vector<int> deltas;
    std::vector<double> times;
    int started = 0, ended = 0;
};

// A window holding one widget at a position, with input through its peer.
struct Stage
{
    // Places the widget before the window is opened, so the window comes up with its final
    // content. The widget is only referenced: tests declare it before the stage, so it outlives
    // the stage.
    explicit Stage (juce::Component& c, juce::Rectangle<int> bounds, juce::Point<int> size = { 400, 200 })
    {
        top.setSize (size.x, size.y);
        c.setBounds (bounds);
        top.addAndMakeVisible (c);
        window = std::make_unique<DesktopWindow> (top);
        input = std::make_unique<PeerInput> (top);
    }

    // Declared first and so destroyed last: the window and the input that refer to this component
    // go before it.
    juce::Component top;
    std::unique_ptr<DesktopWindow> window;
    std::unique_ptr<PeerInput> input;
};

juce::Colour pixel (const juce::Image& image, int x, int y) { return image.getPixelAt (x, y); }

// The area is not clipped to the image here, so callers have to pass one that lies inside it. The
// match is exact, which leaves blended edge pixels out.
bool imageHasColour (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour)
{
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (image.getPixelAt (x, y) == colour)
                return true;
    return false;
}
} // namespace

TEST (OverlayIncDecButtons, LaysOutTheJoinedPairAndSharesItsTooltip)
{
    struct Case
    {
        int w, h, buttonWidth, minusX;
    };
    // Take 100 by 20: one pixel of margin on each side and one between the buttons leave 97, which
    // is halved and cut to 48. For 60 by 30 the margin is 2, and 55 gives 27. At a width of 3
    // nothing remains.
    for (const auto& c : { Case { 100, 20, 48, 1 }, Case { 60, 30, 27, 2 }, Case { 3, 20, 0, 1 }, Case { 0, 10, 0, 0 } })
    {
        KvIncDecButtons pair;
        pair.setSize (c.w, c.h);
        EXPECT_EQ (pair.getMinusButton().getBounds(), juce::Rectangle<int> (c.minusX, 0, c.buttonWidth, c.h)) << c.w;
        EXPECT_EQ (pair.getPlusButton().getBounds(), juce::Rectangle<int> (c.minusX + c.buttonWidth + 1, 0, c.buttonWidth, c.h))
            << "one pixel right of the minus button, also when both are empty";
    }
    KvIncDecButtons pair;
    // The pair has no visible area of its own for a tip apart from the two buttons, so the text
    // has to reach both of them.
    pair.setTooltip ("Volume");
    EXPECT_EQ (pair.getMinusButton().getTooltip(), "Volume");
    EXPECT_EQ (pair.getPlusButton().getTooltip(), "Volume");
    EXPECT_EQ (pair.getMinusButton().getButtonText(), "-");
    EXPECT_EQ (pair.getPlusButton().getButtonText(), "+");
}

// Follows one long press from start to release, then a short click and a click by code, with a
// single recorder throughout. The later parts therefore compare with the counts reached before.
TEST (OverlayIncDecButtons, HeldPlusStepsAtOnceThenAfterTheDelayThenAtTheIntervalInOneGesture)
{
    KvIncDecButtons pair;
    IncDecRecorder rec;
    pair.addListener (&rec);
    Stage stage (pair, { 10, 10, 100, 24 });
    auto& plus = pair.getPlusButton();

    // Taken before the press is sent. Time lost in delivering it can only lengthen the measured
    // delay, so it cannot make the lower bound fail.
    const double pressedAt = juce::Time::getMillisecondCounterHiRes();
    stage.input->press (plus.getLocalBounds().getCentre().toFloat(), &plus);
    // Stops the test if the first step is missing, because the entries read further down are
    // counted from it.
    ASSERT_EQ (rec.deltas, std::vector<int> { 1 }) << "a step on the press itself";
    EXPECT_EQ (rec.source, &pair);
    EXPECT_EQ (rec.started, 1);
    // During the first wait the timer runs with the long delay and changes to the short interval
    // only with the first repeat.
    EXPECT_EQ (pair.getRepeatInterval(), KvIncDecButtons::initialRepeatDelayMs);

    // Only messages are pumped here and the mouse does not move, so the step has to come from the
    // pair's own timer.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return rec.deltas.size() >= 2; }, 3000)) << "held by the press alone";
    EXPECT_GE (rec.times[1] - pressedAt, 480.0) << "not before the first delay";
    EXPECT_EQ (pair.getRepeatInterval(), KvIncDecButtons::repeatIntervalMs);
    // Four entries are the press, the first repeat and two more, so times[1] to times[3] spans
    // exactly two short intervals.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return rec.deltas.size() >= 4; }, 3000));
    // The framework's timer may deliver one tick late and the next one early, so two intervals
    // are checked together, with room for that jitter.
    EXPECT_GE (rec.times[3] - rec.times[1], 150.0) << "then at the interval";
    EXPECT_EQ (rec.started, 1) << "one gesture for the whole press";
    EXPECT_EQ (rec.ended, 0);

    stage.input->release (plus.getLocalBounds().getCentre().toFloat(), &plus);
    // Nothing is pumped between the release and this check, so the gesture has to end within the
    // release itself and not in a later message.
    EXPECT_EQ (rec.ended, 1);
    // An interval of zero is how the pair reports that it is not repeating.
    EXPECT_EQ (pair.getRepeatInterval(), 0);
    // How many repeats occurred depends on timing, so the count is stored and later steps are
    // measured against it.
    const auto steps = rec.deltas.size();
    pumpMessages (300);
    EXPECT_EQ (rec.deltas.size(), steps) << "nothing after the release";
    for (int d : rec.deltas)
        EXPECT_EQ (d, 1);

    // The minus button steps down, and an early release never repeats.
    stage.input->click (pair.getMinusButton());
    // The wait goes well past the 480 milliseconds used as the lower bound above, so a timer left
    // running would have had time to add a step.
    pumpMessages (650);
    EXPECT_EQ (rec.deltas.back(), -1);
    EXPECT_EQ (rec.deltas.size(), steps + 1);
    EXPECT_EQ (rec.started, 2);
    EXPECT_EQ (rec.ended, 2);

    // A programmatic click (MIDI learn, accessibility) flashes the button: one step in a gesture
    // of its own, which ends without a release.
    pair.getPlusButton().triggerClick();
    ASSERT_TRUE (pumpMessagesUntil ([&] { return rec.ended == 3; }, 3000));
    // More time after the end, so that a surplus step or a second end would still be counted.
    pumpMessages (150);
    EXPECT_EQ (rec.deltas.size(), steps + 2);
    EXPECT_EQ (rec.deltas.back(), 1);
    EXPECT_EQ (rec.started, 3);
    // The recorder is declared after the pair and therefore destroyed before it, so it has to
    // leave the list first or the pair would keep a dangling pointer.
    pair.removeListener (&rec);
}

// A started gesture needs exactly one end, even when the button cannot receive the release any
// more. Each way of losing the button is played through with a fresh pair, window and recorder.
TEST (OverlayIncDecButtons, APressThatLosesItsButtonEndsItsGestureOnceAndStopsRepeating)
{
    enum class Loss
    {
        pairHidden,
        buttonHidden,
        parentHidden,
        pairDisabled,
        pairDestroyed
    };
    for (auto loss : { Loss::pairHidden, Loss::buttonHidden, Loss::parentHidden, Loss::pairDisabled, Loss::pairDestroyed })
    {
        SCOPED_TRACE ((int) loss);
        // Declared before the pair because it must still be alive when the pair is destroyed: in
        // the last case the end is reported no later than that.
        IncDecRecorder rec;
        // An extra level between the window's content and the pair, so that a parent can be hidden
        // while the window itself stays open.
        juce::Component holder;
        // On the heap so that one case can destroy it in the middle of a press.
        auto pair = std::make_unique<KvIncDecButtons>();
        pair->addListener (&rec);
        pair->setBounds (0, 0, 100, 24);
        holder.addAndMakeVisible (*pair);
        Stage stage (holder, { 10, 10, 120, 40 });
        // Becomes dangling when the pair is destroyed, so it is not used any more after the
        // switch.
        auto& plus = pair->getPlusButton();
        stage.input->press (plus.getLocalBounds().getCentre().toFloat(), &plus);
        ASSERT_EQ (rec.started, 1);

        switch (loss)
        {
            case Loss::pairHidden: pair->setVisible (false); break;
            case Loss::buttonHidden: plus.setVisible (false); break;
            case Loss::parentHidden: holder.setVisible (false); break;
            case Loss::pairDisabled: pair->setEnabled (false); break;
            case Loss::pairDestroyed: pair.reset(); break;
        }
        // The result is ignored on purpose: if the end does not come, the check of the count below
        // reports it.
        pumpMessagesUntil ([&] { return rec.ended > 0; }, 1500);
        // Leaves time for a second end or a repeated step, either of which would change the
        // counts.
        pumpMessages (400);
        EXPECT_EQ (rec.ended, 1);
        // The one entry is the step made by the press.
        EXPECT_EQ (rec.deltas.size(), 1u) << "no repeat for a press that can no longer be released";
        // Sent without naming a component, since the button may be hidden or gone by now.
        stage.input->release ({ 0, 0 });
        pumpMessages (20);
        EXPECT_EQ (rec.ended, 1) << "the late release ends nothing more";
        EXPECT_EQ (rec.started, 1);
        if (pair != nullptr)
            pair->removeListener (&rec);
    }
}

TEST (OverlayIncDecButtons, ListenerCallsFromAnotherThreadArriveOnTheMessageThread)
{
    // The pair reports through the shared listener list, so a step reported off the message
    // thread (as the overlay's MIDI-learn path may) reaches the listener later with its values.
    struct Probe : KvIncDecButtons::Listener
    {
        void incDecButtonsChanged (KvIncDecButtons* s, int d) override
        {
            // Recorded inside the callback, because only there can the thread that delivers the
            // call be seen.
            onMessageThread = juce::MessageManager::existsAndIsCurrentThread();
            source = s;
            delta = d;
        }
        bool onMessageThread = false;
        KvIncDecButtons* source = nullptr;
        int delta = 0;
    } probe;
    // The list is used directly; the pair only supplies a pointer to compare with. The probe is
    // declared before the list and outlives it, so it need not be removed.
    KvListenerList<KvIncDecButtons::Listener> list;
    KvIncDecButtons pair;
    list.add (&probe);
    // The thread is joined before any message is pumped. The call must therefore queue its values
    // and return; waiting for the message thread here would block both for good.
    std::thread ([&] { list.call (&KvIncDecButtons::Listener::incDecButtonsChanged, &pair, -1); }).join();
    // The delta doubles as the sign of arrival: it starts at 0, the call carries -1, and the
    // callback writes it last, after the other two values.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return probe.delta != 0; }));
    EXPECT_TRUE (probe.onMessageThread);
    EXPECT_EQ (probe.source, &pair);
    EXPECT_EQ (probe.delta, -1);
}

TEST (OverlayIncDecButtons, DrawsBothHalvesInItsOwnLook)
{
    KvIncDecButtons pair;
    Stage stage (pair, { 0, 0, 100, 24 });
    const auto image = snapshotOf (pair);
    // The two samples lie near opposite corners of the pair, one in the minus button and one in
    // the plus button, away from the signs in the middle.
    EXPECT_EQ (pixel (image, 3, 2), juce::Colour (0xff383b4f));
    EXPECT_EQ (pixel (image, 96, 21), juce::Colour (0xff383b4f));
    // The minus button covers x 1 to 48 and the plus button starts at 50, so x 49 is the gap.
    EXPECT_NE (pixel (image, 49, 12), juce::Colour (0xff383b4f)) << "the one-pixel gap stays open";
    EXPECT_TRUE (imageHasColour (image, { 50, 0, 49, 24 }, juce::Colour (0xffa2a7c5))) << "the '+' in its idle colour";
}

TEST (OverlayRepeatTextButton, RepeatsAfterTheFirstDelayAtTheShortIntervalOnlyWhileHeld)
{
    RepeatTextButton button ("+");
    std::vector<double> repeats;
    // Only repeats arrive here; the ordinary click would go through the button's own callback.
    button.repeatAction = [&] { repeats.push_back (juce::Time::getMillisecondCounterHiRes()); };
    Stage stage (button, { 10, 10, 60, 30 });
    const auto centre = button.getLocalBounds().getCentre().toFloat();

    const double pressedAt = juce::Time::getMillisecondCounterHiRes();
    stage.input->press (centre, &button);
    EXPECT_EQ (button.getRepeatInterval(), RepeatTextButton::firstRepeatMs);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return repeats.size() >= 3; }, 3000));
    // A little below the nominal delay to allow for an early timer tick. As the start was noted
    // before the press, the delivery cannot shorten the measured time.
    EXPECT_GE (repeats[0] - pressedAt, 245.0);
    // Spans two intervals at once, since a single one could look too short after a late tick.
    EXPECT_GE (repeats[2] - repeats[0], 60.0);
    EXPECT_EQ (button.getRepeatInterval(), RepeatTextButton::repeatIntervalMs);
    stage.input->release (centre, &button);
    EXPECT_EQ (button.getRepeatInterval(), 0);
    // (Whether the release also clicks is the framework's ordinary button behaviour; a test
    // process beside this one taking the focus can make the framework drop the hover state.)
    const auto count = repeats.size();
    pumpMessages (150);
    EXPECT_EQ (repeats.size(), count);

    // Released before the first repeat: no repeat at all.
    repeats.clear();
    stage.input->press (centre, &button);
    pumpMessages (100);
    stage.input->release (centre, &button);
    // Waits past the point where the first repeat would have come if the timer had survived the
    // release.
    pumpMessages (400);
    EXPECT_TRUE (repeats.empty());

    // Hidden while held: the repeat stops although the release never comes.
    stage.input->press (centre, &button);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return repeats.size() >= 1; }, 3000));
    // The parent is hidden and the button's own visible flag stays set, so the button has to
    // notice that it is no longer showing.
    stage.top.setVisible (false);
    // The repeat may need a moment to stop, so the count is taken after a short wait and has to
    // stay the same from then on.
    pumpMessages (60);
    const auto atHide = repeats.size();
    pumpMessages (250);
    EXPECT_EQ (repeats.size(), atHide);
    EXPECT_EQ (button.getRepeatInterval(), 0);
    // Completes the press, so the simulated mouse does not leave the test with its button still
    // down.
    stage.input->release (centre, &button);
}

TEST (OverlayNoteDurationSlider, DragsAcrossTheTrackForTheWholeRangeAndResetsByDoubleOrAltClick)
{
    NoteDurationSlider slider;
    Stage stage (slider, { 20, 20, 320, 60 }, { 400, 120 });
    // u = 1, margin 5, content 50: the track spans x 15 .. 305 inside the slider.
    const float x0 = (float) slider.getPositionOfValue (0.0), x1 = (float) slider.getPositionOfValue (100.0);
    const float cy = 30.0f;
    EXPECT_NEAR (x1 - x0, 290.0f - 1.0f, 2.0f);
    EXPECT_EQ (slider.getMinimum(), 0.0);
    EXPECT_EQ (slider.getMaximum(), 100.0);

    // Pressed 200 pixels right of the thumb. A slider that jumps to the mouse would show about 69
    // here.
    stage.input->press ({ x0 + 200.0f, cy }, &slider);
    EXPECT_EQ (slider.getValue(), 0.0) << "a press does not jump to the mouse";
    // Half the track is added to the pressed point, which takes the pointer beyond the slider's
    // right edge. The drag must go on there and count only the distance.
    stage.input->dragTo ({ x0 + 200.0f + (x1 - x0) / 2.0f, cy }, &slider);
    EXPECT_NEAR (slider.getValue(), 50.0, 1.0) << "half the track is half the range";
    // Twice the track length would be 200 percent; the value has to stop at 100.
    stage.input->dragTo ({ x0 + 200.0f + (x1 - x0) * 2.0f, cy }, &slider);
    EXPECT_EQ (slider.getValue(), 100.0);
    stage.input->release ({ x0 + 200.0f, cy }, &slider);
    EXPECT_EQ (slider.getValue(), std::round (slider.getValue())) << "whole percents";

    // The mouse source takes the keyboard modifiers from the framework's current state.
    juce::ModifierKeys::currentModifiers = juce::ModifierKeys (juce::ModifierKeys::altModifier);
    stage.input->click ({ x0 + 10.0f, cy }, &slider, juce::ModifierKeys::altModifier);
    // This state is shared by the whole process, so it is cleared at once. Otherwise the plain
    // clicks below would count as Alt-clicks.
    juce::ModifierKeys::currentModifiers = {};
    EXPECT_EQ (slider.getValue(), 0.0) << "Alt-click resets";

    // A value other than zero, so that the reset is visible.
    slider.setValue (40.0);
    // Two clicks at the same place directly after each other make up a double-click for the
    // framework.
    stage.input->click ({ x0 + 10.0f, cy }, &slider);
    stage.input->click ({ x0 + 10.0f, cy }, &slider);
    EXPECT_EQ (slider.getValue(), 0.0) << "double-click resets";

    // A wider slider re-derives its sensitivity from its own track.
    slider.setBounds (0, 0, 200, 40);
    slider.setValue (0.0);
    const float y0 = (float) slider.getPositionOfValue (0.0), y1 = (float) slider.getPositionOfValue (100.0);
    stage.input->press ({ y0, 20.0f }, &slider);
    stage.input->dragTo ({ y0 + (y1 - y0) / 4.0f, 20.0f }, &slider);
    stage.input->release ({ y0 + (y1 - y0) / 4.0f, 20.0f }, &slider);
    EXPECT_NEAR (slider.getValue(), 25.0, 1.0);
}

TEST (OverlayNoteDurationSlider, PaintsTrackThumbCaptionAndPercentage)
{
    NoteDurationSlider slider;
    juce::Component backdrop;
    Stage stage (slider, { 0, 0, 320, 60 }, { 320, 60 });
    slider.setValue (50.0);
    // The whole stage is captured, but the slider sits at its origin with the same size, so the
    // slider's coordinates are valid in the picture.
    const auto image = snapshotOf (stage.top);
    const int thumbX = juce::roundToInt (slider.getPositionOfValue (50.0));
    EXPECT_EQ (pixel (image, thumbX, 30), juce::Colour (0xff94cdfa)) << "the thumb on the centre line";
    // At 50 percent the thumb is near the middle of 320 pixels, so x 40 shows the bare track.
    EXPECT_EQ (pixel (image, 40, 30), juce::Colour (0xff2a2d3b)) << "the track";
    // "Duration" below the track on the left, the percentage above it on the right.
    EXPECT_TRUE (imageHasColour (image, { 10, 44, 150, 16 }, juce::Colour (0xff9fa3c1)));
    EXPECT_TRUE (imageHasColour (image, { 200, 0, 110, 20 }, juce::Colours::white));
    // White belongs to the percentage alone, so the upper left must be free of it.
    EXPECT_FALSE (imageHasColour (image, { 10, 0, 150, 20 }, juce::Colours::white));

    // Degenerate sizes paint nothing and take no division by zero.
    for (auto size : { juce::Point<int> { 0, 0 }, juce::Point<int> { 320, 10 }, juce::Point<int> { 1, 60 } })
    {
        slider.setSize (size.x, size.y);
        // There is nothing to assert for these pictures; the check is that layout and painting get
        // through. Sizes without any area are only laid out, since there is no image to paint
        // into.
        if (size.x > 0 && size.y > 0)
            snapshotOf (slider);
    }
}

TEST (OverlayPitchRangeReadout, ShowsTheRangeWithADimDash)
{
    EXPECT_EQ (PitchRangeReadoutLabel::formatRange (36, 84), "36 - 84");
    PitchRangeReadoutLabel label;
    label.setText (PitchRangeReadoutLabel::formatRange (0, 127), juce::dontSendNotification);
    // Large type, so that the strokes of the dash and the digits contain fully covered pixels for
    // the exact colour match.
    label.setFont (juce::Font (40.0f));
    label.setColour (juce::Label::textColourId, juce::Colours::white);
    label.setJustificationType (juce::Justification::centred);
    Stage stage (label, { 0, 0, 300, 60 }, { 300, 60 });
    const auto image = snapshotOf (label);
    EXPECT_TRUE (imageHasColour (image, image.getBounds(), juce::Colour (0xff9fa3c1))) << "the dash";
    EXPECT_TRUE (imageHasColour (image, image.getBounds(), juce::Colours::white)) << "the numbers";
    // Only the dash is dim: the middle column of pixels of dim colour is narrow.
    int dimLeft = 300, dimRight = -1;
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 300; ++x)
            if (image.getPixelAt (x, y) == juce::Colour (0xff9fa3c1))
                dimLeft = juce::jmin (dimLeft, x), dimRight = juce::jmax (dimRight, x);
    // The dim pixels have to form one narrow group in the middle third; a dim digit would stretch
    // the group or move its edge out of that third.
    EXPECT_LT (dimRight - dimLeft, 25);
    EXPECT_GT (dimLeft, 100);
    EXPECT_LT (dimRight, 200);
}

TEST (OverlayLooks, PitchScrollThumbSitsAtMidHeightWhileDisabled)
{
    KvPitchScrollSliderLAF look;
    juce::Slider slider (juce::Slider::LinearVertical, juce::Slider::NoTextBox);
    slider.setLookAndFeel (&look);
    slider.setRange (0.0, 127.0);
    // The highest value puts the thumb at the top of the vertical track, far from the middle, so
    // the two positions cannot be mixed up.
    slider.setValue (127.0);
    Stage stage (slider, { 0, 0, 40, 200 }, { 40, 200 });
    auto image = snapshotOf (slider);
    const int thumbY = juce::roundToInt (slider.getPositionOfValue (127.0));
    EXPECT_EQ (pixel (image, 20, thumbY), juce::Colour (0xff94cdfa));
    EXPECT_NE (pixel (image, 20, 100), juce::Colour (0xff94cdfa));

    stage.top.setEnabled (false); // a disabled parent counts too
    image = snapshotOf (slider);
    EXPECT_EQ (pixel (image, 20, 100), juce::Colour (0xff94cdfa)) << "mid-height whatever the value";
    // The thumb has to leave its old place, not be drawn a second time.
    EXPECT_NE (pixel (image, 20, thumbY), juce::Colour (0xff94cdfa));
    slider.setLookAndFeel (nullptr);
}

// The component ID selects the style of a side button: which state lights it up, which colour it
// takes and whether it gets an outline. The table goes through these with different IDs and
// states.
TEST (OverlayLooks, SideButtonsFillAndOutlineByComponentId)
{
    SideButtonLAF look;
    const juce::Colour base (0xff303040), onColour (0xff506070);
    struct Case
    {
        const char* id;
        bool toggled;
        bool held;
        juce::Colour expectedFill;
        bool outline;
    };
    const Case cases[] = {
        { "pitchRangeLock", true, false, juce::Colour (0xff745c74), false },
        { "pitchRangeLock", false, false, base, false },
        { "noteLockReset", false, true, onColour, false },
        { "noteLockReset", true, false, onColour, false }, // the framework passes the on colour when toggled
        { "scaleFit", false, true, onColour, false },
        { "scaleFold", true, true, onColour, false },
        { "anythingElse", true, false, onColour, true },
        { "anythingElse", false, true, base, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.id) + (c.toggled ? " on" : " off") + (c.held ? " held" : ""));
        juce::TextButton button ("FIT");
        button.setComponentID (c.id);
        button.setLookAndFeel (&look);
        button.setColour (juce::TextButton::buttonColourId, base);
        button.setColour (juce::TextButton::buttonOnColourId, onColour);
        button.setToggleState (c.toggled, juce::dontSendNotification);
        Stage stage (button, { 0, 0, 80, 40 }, { 100, 60 });
        // The held state comes from a real press. The picture has to be taken before the release,
        // and the release has to follow so the next case starts with the mouse up.
        if (c.held)
            stage.input->press ({ 40, 20 }, &button);
        const auto image = snapshotOf (button);
        if (c.held)
            stage.input->release ({ 40, 20 }, &button);
        // Five pixels below the top edge, clear of the text in the middle of the 40 pixel height.
        EXPECT_EQ (pixel (image, 40, 5), c.expectedFill);
        // An outline is a thin line: the pixel next to the edge differs from the fill, and three
        // pixels further in the fill is back.
        const bool hasOutline = pixel (image, 1, 20) != c.expectedFill && pixel (image, 4, 20) == c.expectedFill;
        // This button has a separator at its left edge, just where the outline test takes its
        // sample, so it is checked in its own way.
        if (juce::String (c.id) != "noteLockReset")
        {
            EXPECT_EQ (hasOutline, c.outline);
        }
        else
        {
            EXPECT_EQ (pixel (image, 0, 20), juce::Colour (0xff2f3241)) << "the separator at the left edge";
            EXPECT_EQ (pixel (image, 5, 20), c.expectedFill) << "and no outline";
        }
        button.setLookAndFeel (nullptr);
    }
}

TEST (OverlayLooks, SideAndRoundButtonsDrawTheirOwnText)
{
    SideButtonLAF side;
    RandButtonLAF rand;
    juce::TextButton b ("FOLD");
    EXPECT_FLOAT_EQ (rand.getTextButtonFont (b, 100).getHeight(), rand.getTextButtonFont (b, 10).getHeight()) << "8 at any height";
    // The side look's font follows the button height in proportion, so 40 pixels give twice the
    // size of 20.
    EXPECT_FLOAT_EQ (side.getTextButtonFont (b, 40).getHeight(), side.getTextButtonFont (b, 20).getHeight() * 2.0f);

    b.setComponentID ("scaleFold");
    b.setLookAndFeel (&side);
    // Black with pure red and pure green, so that the text colours cannot be confused with the
    // background or with each other.
    b.setColour (juce::TextButton::buttonColourId, juce::Colour (0xff000000));
    b.setColour (juce::TextButton::textColourOffId, juce::Colour (0xffff0000));
    b.setColour (juce::TextButton::textColourOnId, juce::Colour (0xff00ff00));
    Stage stage (b, { 0, 0, 120, 60 }, { 120, 60 });
    auto image = snapshotOf (b);
    EXPECT_TRUE (imageHasColour (image, { 30, 15, 60, 30 }, juce::Colour (0xffff0000))) << "text centred in the off colour";
    b.setToggleState (true, juce::dontSendNotification);
    image = snapshotOf (b);
    EXPECT_TRUE (imageHasColour (image, { 30, 15, 60, 30 }, juce::Colour (0xff00ff00)));
    b.setLookAndFeel (nullptr);

    // The round look: a circle of the smaller side, darker while pressed, a little while hovered.
    EXPECT_EQ (RoundButtonLAF::shade (juce::Colour (0x80826e41), true, true), juce::Colour (0x80645532));
    EXPECT_EQ (RoundButtonLAF::shade (juce::Colour (0xff826e41), false, true), juce::Colour (0xff76643b));
    EXPECT_EQ (RoundButtonLAF::shade (juce::Colour (0xff826e41), false, false), juce::Colour (0xff826e41));
    RoundButtonLAF round;
    juce::TextButton r ("R");
    r.setLookAndFeel (&round);
    r.setColour (juce::TextButton::buttonColourId, juce::Colour (0xff336699));
    Stage roundStage (r, { 0, 0, 100, 40 }, { 100, 40 });
    image = snapshotOf (r);
    // The circle has its centre at x 50 and reaches from 30 to 70. This point is just below its
    // top and above the letter.
    EXPECT_EQ (pixel (image, 50, 2), juce::Colour (0xff336699)) << "inside the circle";
    // A button painted over its full width would cover x 20.
    EXPECT_EQ (pixel (image, 20, 20).getAlpha(), 0) << "outside the circle of diameter 40";
    r.setLookAndFeel (nullptr);
}

TEST (OverlayLooks, RecolouredImagesFollowTheButtonState)
{
    SideButtonLAF look;
    auto image = std::make_unique<juce::DrawableRectangle>();
    image->setRectangle (juce::Parallelogram<float> (juce::Rectangle<float> (0, 0, 10, 10)));
    // A third colour that neither state should show, so both checks prove that the look has
    // replaced it.
    image->setFill (juce::Colour (0xff9397b7));
    // Stretched over the whole button, so the centre pixel is certain to lie within the image.
    juce::DrawableButton button ("icon", juce::DrawableButton::ImageStretched);
    button.setImages (image.get());
    button.setLookAndFeel (&look);
    Stage stage (button, { 0, 0, 40, 40 }, { 40, 40 });
    EXPECT_EQ (pixel (snapshotOf (button), 20, 20), juce::Colour (0xffa2a7c5));
    button.setToggleState (true, juce::dontSendNotification);
    EXPECT_EQ (pixel (snapshotOf (button), 20, 20), juce::Colour (0xffc9ccdb));
    button.setLookAndFeel (nullptr);
}

TEST (OverlayLooks, RiffSelectorColoursEachRiffAndOpensOneColumn)
{
    struct Case
    {
        const char* text;
        juce::uint32 colour;
    };
    // Riffs 1 to 6 have their own colours and "Default" shares that of riff 1. A number outside
    // that range, a missing number, another name and an empty text all get the neutral colour.
    for (const auto& c : { Case { "Default", 0xff94cdfa }, Case { "Riff 1", 0xff94cdfa }, Case { "Riff 2", 0xff84f5b3 },
                           Case { "Riff 3", 0xffd5f2a3 }, Case { "Riff 4", 0xffff9ac1 }, Case { "Riff 5", 0xffc1a7ed },
                           Case { "Riff 6", 0xff92abff }, Case { "Riff 7", 0xffa2a7c5 }, Case { "Riff ", 0xffa2a7c5 },
                           Case { "Riff 0", 0xffa2a7c5 }, Case { "Bass", 0xffa2a7c5 }, Case { "", 0xffa2a7c5 } })
        EXPECT_EQ (RiffSelectorLAF::riffTextColour (c.text), juce::Colour (c.colour)) << c.text;

    RiffSelectorLAF look;
    int baseW = 0, baseH = 0, w = 0, h = 0;
    // Naming the base class calls its version directly and not the override, which gives the
    // height that the 0.9 is applied to.
    look.KvScaleComboLAF::getIdealPopupMenuItemSize ("Riff 2", false, 30, baseW, baseH);
    look.getIdealPopupMenuItemSize ("Riff 2", false, 30, w, h);
    EXPECT_EQ (h, juce::roundToInt (baseH * 0.9));

    juce::ComboBox combo;
    combo.setLookAndFeel (&look);
    for (int i = 1; i <= 6; ++i)
        combo.addItem ("Riff " + juce::String (i), i);
    combo.setSelectedId (4, juce::dontSendNotification);
    juce::Label label;
    // The label only fills the parameter. The column limits are what matters: minimum and maximum
    // are both 1, so the menu cannot split into several columns.
    const auto options = look.getOptionsForComboBoxPopupMenu (combo, label);
    EXPECT_EQ (options.getMinimumNumColumns(), 1);
    EXPECT_EQ (options.getMaximumNumColumns(), 1);

    Stage stage (combo, { 0, 0, 160, 40 }, { 160, 40 });
    const auto image = snapshotOf (combo);
    // Near the left edge at half height, where the box shows its plain background.
    EXPECT_EQ (pixel (image, 6, 20), juce::Colour (0xff383b4f));
    EXPECT_TRUE (imageHasColour (image, image.getBounds(), juce::Colour (0xffff9ac1))) << "Riff 4's colour";
    combo.setLookAndFeel (nullptr);
}

} // namespace overlay_buttons_test
