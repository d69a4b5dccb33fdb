// The pitch range bar driven through its window's peer: the piecewise scale, which end a press
// takes, drags that never invert the range and keep a moved range's span, gestures that always
// end, and what it draws.
#include "WidgetStage.h"

#include "ui/common/KvPitchRangeMatrixControl.h"

#include <gtest/gtest.h>

namespace pitch_range_matrix_control_test
{

using namespace lurvex::test;

namespace
{
using Control = KvPitchRangeMatrixControl;

// Takes the track from the control's own geometry, so the tests aim at notes without fixed pixel
// positions and keep working when the margins change.
float pixelOf (const Control& c, int value)
{
    const auto t = c.getTrackGeometry();
    return t.x0 + (float) c.valueToPosition (value) * t.trackW;
}

// The values are set silently and before the log is attached, so the log holds only what the
// pointer causes. It listens to the start slider alone, yet drags that move just the end are
// expected to show a gesture there too.
struct Rig
{
    explicit Rig (int start, int end, juce::Rectangle<int> bounds = { 0, 0, 300, 60 })
        : stage (control, bounds)
    {
        control.startSlider->setValue (start, juce::dontSendNotification);
        control.endSlider->setValue (end, juce::dontSendNotification);
        control.startSlider->addListener (&log);
    }
    // The log is declared after the control and dies before it, so it has to be detached first.
    ~Rig() { control.startSlider->removeListener (&log); }

    // A press at x (control coordinates) on the track's height, moved by dx and released.
    void drag (float x, float dx)
    {
        const float y = (float) control.getHeight() / 2.0f;
        stage.input->press ({ x, y }, &control);
        // Two moves rather than one, so the control also has to handle an intermediate position
        // within the same gesture.
        stage.input->dragTo ({ x + dx / 2.0f, y }, &control);
        stage.input->dragTo ({ x + dx, y }, &control);
        stage.input->release ({ x + dx, y }, &control);
    }

    Control control { 0, 127, pitchRangeNoteName };
    WidgetStage stage;
    SliderLog log;
};
} // namespace

TEST (PitchRangeMatrixControl, PiecewiseScaleAndItsInverse)
{
    struct Case
    {
        int value;
        double position;
    };
    // Values 0 to 36 share the first 0.13 of the track, 36 to 84 the middle 0.74 and 84 to 127 the
    // last 0.13. So 18 lies at 0.13 / 2 = 0.065 and 60 at 0.13 + 0.37 = 0.5. Values outside the
    // range are clamped to its ends.
    for (const auto& c : { Case { 0, 0.0 }, Case { 18, 0.065 }, Case { 36, 0.13 }, Case { 60, 0.5 }, Case { 84, 0.87 },
                           Case { 127, 1.0 }, Case { -5, 0.0 }, Case { 200, 1.0 } })
        EXPECT_NEAR (Control::valueToPosition (c.value, 0, 127), c.position, 1e-9) << c.value;
    // Converting back has to round to the same note even in the compressed parts, where one note
    // takes only about 0.003 of the track.
    for (int v = 0; v <= 127; ++v)
        EXPECT_EQ (Control::positionToValue (Control::valueToPosition (v, 0, 127), 0, 127), v);
    EXPECT_EQ (Control::positionToValue (-1.0, 0, 127), 0);
    EXPECT_EQ (Control::positionToValue (2.0, 0, 127), 127);

    // Ranges that end inside or below the compressed parts divide by nothing.
    for (const auto& [lo, hi] : { std::pair (0, 20), std::pair (50, 50), std::pair (40, 70), std::pair (90, 100) })
        for (int v = lo; v <= hi; ++v)
        {
            const double p = Control::valueToPosition (v, lo, hi);
            // A division of zero by zero would give NaN, which fails both comparisons and so is
            // caught here as well. The range 50..50 is the case without any span.
            EXPECT_TRUE (p >= 0.0 && p <= 1.0) << lo << ".." << hi << " " << v;
            EXPECT_EQ (Control::positionToValue (p, lo, hi), v) << lo << ".." << hi;
        }

    // The octave is value / 12 - 2 and the remainder picks the name: 60 gives C3, and 127 = 10 *
    // 12 + 7 gives G8.
    EXPECT_EQ (pitchRangeNoteName (60), "C3");
    EXPECT_EQ (pitchRangeNoteName (0), "C-2");
    EXPECT_EQ (pitchRangeNoteName (127), "G8");
    EXPECT_EQ (pitchRangeNoteName (61), "C#3");
}

TEST (PitchRangeMatrixControl, APressChoosesWhatItsDragMoves)
{
    Rig rig (40, 80);
    auto& c = rig.control;
    const auto [startZone, endZone] = c.getGrabZones();
    const float xs = pixelOf (c, 40), xe = pixelOf (c, 80);
    // For the height of 60 this is max (27, 8) = 27 pixels around each end. The assertion below
    // makes sure that the range is wide enough to leave a middle that belongs to neither end.
    const float tolerance = juce::jmax (0.45f * 60.0f, 8.0f);
    ASSERT_GT (xe - xs, 2.0f * tolerance + 10.0f);
    // The expected mode is 1 for the start, 2 for the end and 3 for the whole range; 0 means that
    // no drag is running.
    struct Case
    {
        const char* what;
        float x, y;
        int mode;
    };
    const Case cases[] = {
        { "start zone", startZone.getCentreX(), 30, 1 },
        { "end zone", endZone.getCentreX(), 30, 2 },
        { "start zone reaches into the range", startZone.getRight() - 1, 30, 1 },
        { "near the start, above the zones", xs, 5, 1 },
        { "near the end, above the zones", xe, 5, 2 },
        { "middle of the range", (xs + xe) / 2, 30, 3 },
        { "empty track left of the start", 2, 30, 1 },
        { "empty track right of the end", 298, 30, 2 },
    };
    for (const auto& k : cases)
    {
        rig.stage.input->press ({ k.x, k.y }, &c);
        EXPECT_EQ (c.getDragMode(), k.mode) << k.what;
        rig.stage.input->release ({ k.x, k.y }, &c);
        EXPECT_EQ (c.getDragMode(), 0) << k.what;
        // This holds for the empty track too: the end chosen there jumps to the pointer with the
        // first drag, not with the press.
        EXPECT_EQ (c.getRange(), std::pair (40, 80)) << "a press alone changes nothing: " << k.what;
    }
}

TEST (PitchRangeMatrixControl, DragsNeverInvertTheRangeAndKeepAMovedSpan)
{
    // The press lands on the pixel of the value from, so 40 and 80 grab an end, while 60, halfway
    // between them, grabs the whole range.
    struct Case
    {
        const char* what;
        int start, end;
        float from; // as a value, turned into its pixel
        float dx;
        std::pair<int, int> expected;
    };
    // The distances overshoot on purpose, as the whole control is only 300 pixels wide. A moved
    // range keeps its span of 40, so at the top it stops at 127 - 40 = 87.
    const Case cases[] = {
        { "start past the end stops at the end", 40, 80, 40, 250, { 80, 80 } },
        { "end past the start stops at the start", 40, 80, 80, -250, { 40, 40 } },
        { "start to the far left", 40, 80, 40, -300, { 0, 80 } },
        { "end to the far right", 40, 80, 80, 300, { 40, 127 } },
        { "whole range stops at 0 with its span", 40, 80, 60, -300, { 0, 40 } },
        { "whole range stops at 127 with its span", 40, 80, 60, 300, { 87, 127 } },
    };
    for (const auto& k : cases)
    {
        Rig rig (k.start, k.end);
        const float x = pixelOf (rig.control, (int) k.from);
        rig.drag (x, k.dx);
        EXPECT_EQ (rig.control.getRange(), k.expected) << k.what;
        EXPECT_EQ (rig.log.events[0], "start") << k.what;
        EXPECT_EQ (rig.log.events[rig.log.events.size() - 1], "end") << k.what;
        // indexOf finds the first "end", so being equal to the last index means that there is
        // exactly one.
        EXPECT_EQ (rig.log.events.indexOf ("end"), rig.log.events.size() - 1) << "one gesture: " << k.what;
    }
}

TEST (PitchRangeMatrixControl, GrabbedEndsFollowTheTravelAndEmptyTrackJumps)
{
    {
        Rig rig (40, 80);
        auto& c = rig.control;
        // Pressing beside the start's pixel leaves an offset between pointer and value. If the
        // drag ignored that offset, the first small move would already change the start.
        const float x = c.getGrabZones().first.getRight() - 2; // right of the start's pixel
        const float y = 30;
        rig.stage.input->press ({ x, y }, &c);
        rig.stage.input->dragTo ({ x + 1, y }, &c);
        EXPECT_EQ (c.getRange().first, 40) << "no jump to the pointer";
        // The middle part holds 48 notes on 0.74 of the track, so a tenth of the track is 0.1 /
        // 0.74 * 48 = 6.49 notes. The start stays below 84, where the scale changes.
        const float travel = 0.1f * c.getTrackGeometry().trackW;
        rig.stage.input->dragTo ({ x + travel, y }, &c);
        EXPECT_NEAR (c.getRange().first, 40 + 6.5, 1.0) << "10 % of the middle part is about 6.5 notes";
        rig.stage.input->release ({ x + travel, y }, &c);
    }
    {
        Rig rig (60, 72);
        const auto t = rig.control.getTrackGeometry();
        const float x = t.x0 + 0.01f; // empty track far left of the start
        rig.stage.input->press ({ x, 30 }, &rig.control);
        rig.stage.input->dragTo ({ x + 1, 30 }, &rig.control);
        // On the empty track there is no offset to keep: the start takes the value under the
        // pointer, and the end stays at 72.
        EXPECT_EQ (rig.control.getRange(), std::pair (Control::positionToValue ((x + 1 - t.x0) / t.trackW, 0, 127), 72));
        rig.stage.input->release ({ x + 1, 30 }, &rig.control);
    }
    {
        Rig rig (80, 40); // an inverted pair set by the owner
        // Reading the range raises the end to the start. The sliders themselves are still 80 and
        // 40 at this point.
        EXPECT_EQ (rig.control.getRange(), std::pair (80, 80));
        rig.drag (pixelOf (rig.control, 80) + 60, 1);
        // Compares the sliders directly, because getRange returns an ordered pair even when they
        // are not.
        EXPECT_LE (rig.control.startSlider->getValue(), rig.control.endSlider->getValue()) << "written back ordered";
    }
}

// A gesture that was begun must be ended even when no release reaches the control, whether it is
// hidden or deleted in the middle of the drag.
TEST (PitchRangeMatrixControl, ADragCutShortStillEndsItsGesture)
{
    for (const bool destroy : { false, true })
    {
        // Held by pointer so that it can be deleted while the stage and the pressed pointer still
        // exist.
        auto control = std::make_unique<Control> (0, 127, pitchRangeNoteName);
        control->startSlider->setValue (40, juce::dontSendNotification);
        control->endSlider->setValue (80, juce::dontSendNotification);
        SliderLog log;
        control->startSlider->addListener (&log);
        WidgetStage stage (*control, { 0, 0, 300, 60 });
        const float x = pixelOf (*control, 60);
        stage.input->press ({ x, 30 }, control.get());
        stage.input->dragTo ({ x + 40, 30 }, control.get());
        // Both conditions are needed for the test to mean anything: the gesture is open, and
        // nothing has ended it before the control goes away.
        ASSERT_EQ (log.events[0], "start");
        ASSERT_EQ (log.events.indexOf ("end"), -1);
        if (destroy)
            control.reset();
        else
            control->setVisible (false);
        EXPECT_EQ (log.events[log.events.size() - 1], "end") << (destroy ? "destroyed" : "hidden");
        const int n = log.events.size();
        // The rest of the drag is sent without naming the control, which may be gone by now.
        stage.input->dragTo ({ x + 80, 30 });
        stage.input->release ({ x + 80, 30 });
        EXPECT_EQ (log.events.size(), n) << "nothing after the end";
        // A control that was only hidden outlives the log, which is declared after it, so the
        // listener has to be removed here.
        if (control != nullptr)
            control->startSlider->removeListener (&log);
    }
}

TEST (PitchRangeMatrixControl, DrawsTrackSelectionAndNoteLabels)
{
    HeldImageRegistry images;
    Control c (0, 127, pitchRangeNoteName);
    c.setSize (300, 60);
    c.startSlider->setValue (60);
    c.endSlider->setValue (72);
    const auto shot = saveScreenshot (c, "pitch-range");
    const auto t = c.getTrackGeometry();
    const int midY = juce::roundToInt (t.ty + t.th / 2);
    // Halfway between the two ends the track has the selection's colour; at 30 and 100, on either
    // side of the range, it has the plain one.
    EXPECT_EQ (shot.getPixelAt (juce::roundToInt ((pixelOf (c, 60) + pixelOf (c, 72)) / 2), midY), juce::Colour (0xff94cdfa));
    EXPECT_EQ (shot.getPixelAt (juce::roundToInt (pixelOf (c, 30)), midY), juce::Colour (0xff373b4e));
    EXPECT_EQ (shot.getPixelAt (juce::roundToInt (pixelOf (c, 100)), midY), juce::Colour (0xff373b4e));

    // Counts exact matches of a colour, with the area clipped to the 300 by 60 image because the
    // label areas may reach past its edges.
    const auto countColour = [&] (juce::Rectangle<int> area, juce::Colour colour) {
        int n = 0;
        for (int y = juce::jmax (0, area.getY()); y < juce::jmin (60, area.getBottom()); ++y)
            for (int x = juce::jmax (0, area.getX()); x < juce::jmin (300, area.getRight()); ++x)
                n += shot.getPixelAt (x, y) == colour ? 1 : 0;
        return n;
    };
    // "C3" below from the start's pixel on, "C4" above around the end's.
    const int xs = juce::roundToInt (pixelOf (c, 60)), xe = juce::roundToInt (pixelOf (c, 72));
    // The note's letter and its octave are drawn in different colours, so each is looked for on
    // its own.
    EXPECT_GT (countColour ({ xs, midY + 3, 60, 30 }, juce::Colour (0xffc9ccdb)), 0) << "start's name";
    EXPECT_GT (countColour ({ xs, midY + 3, 60, 30 }, juce::Colour (0xff94cdfa)), 0) << "start's octave";
    EXPECT_EQ (countColour ({ 0, midY + 3, xs - 1, 30 }, juce::Colour (0xffc9ccdb)), 0) << "begins at the start";
    EXPECT_GT (countColour ({ xe - 30, 0, 60, midY - 3 }, juce::Colour (0xffc9ccdb)), 0) << "end's name";

    // A one-note range still shows a dot as wide as the track is thick.
    c.endSlider->setValue (60);
    const auto dot = saveScreenshot (c, "pitch-range-one-note");
    EXPECT_EQ (dot.getPixelAt (juce::roundToInt (pixelOf (c, 60)), midY), juce::Colour (0xff94cdfa));

    // Nothing to draw and nothing to divide by at size zero.
    c.setSize (0, 0);
    // The image starts out transparent, so an alpha of 0 after paint shows that nothing was drawn.
    juce::Image empty (juce::Image::ARGB, 4, 4, true);
    juce::Graphics g (empty);
    c.paint (g);
    EXPECT_EQ (empty.getPixelAt (1, 1).getAlpha(), 0);
    EXPECT_EQ (c.getRange(), std::pair (60, 60));
}

TEST (PitchRangeMatrixControl, ALabelTooWideForItsBoxShrinksInsteadOfBeingCut)
{
    HeldImageRegistry images;
    // Gives names of ten characters: "Note100000" for 0 and "Note227127" for 127.
    Control c (0, 127, [] (int v) { return "Note" + juce::String (100000 + v * 1001); });
    c.setSize (200, 60);
    c.startSlider->setValue (0); // label box from the start's pixel: lw = max(54, 24) = 54
    c.endSlider->setValue (127);
    const auto shot = saveScreenshot (c, "pitch-range-long-labels");
    const auto t = c.getTrackGeometry();
    // Only the rows beneath the track are searched. The start's label is drawn there and the end's
    // above, so the two cannot be confused.
    const int top = juce::roundToInt (t.ty + t.th), bottom = 60;
    // Starting values no pixel can have: if no text is found, rightmost stays at -1 and the
    // assertion below stops the test.
    int rightmost = -1, leftmost = 1000;
    for (int y = top; y < bottom; ++y)
        for (int x = 0; x < 200; ++x)
            if (shot.getPixelAt (x, y).getBrightness() > 0.3f)
            {
                rightmost = juce::jmax (rightmost, x);
                leftmost = juce::jmin (leftmost, x);
            }
    ASSERT_GE (rightmost, 0) << "the start label is drawn";
    const int boxLeft = juce::roundToInt (pixelOf (c, 0));
    // One pixel of tolerance on each side allows for rounding and for the soft edges of the
    // glyphs.
    EXPECT_GE (leftmost, boxLeft - 1) << "from the start's position";
    EXPECT_LE (rightmost, boxLeft + 54 + 1) << "inside its box";
    EXPECT_GT (rightmost - leftmost, 40) << "the whole text, smaller, not a cut-off start";
}

} // namespace pitch_range_matrix_control_test
