// The bend-shape selector (its squares, toggles and the "bend shape N" drag onto a drop target),
// the aggregate row it is built on, the infinity blocks, the lane container and the unit slider,
// each in a real window driven through the window's peer, and a gallery of all of them at their
// overlay sizes for both editor sizes.
#include "support/UiHarness.h"

#include "ui/pianoroll/KvBendShapeSelector.h"
#include "ui/pianoroll/KvOverlayContainers.h"
#include "ui/pianoroll/KvUnitSlider.h"

#include <gtest/gtest.h>

using namespace lurvex::test;

namespace
{
// The framework hands back both flags in one call. Only the component's own flag is the answer
// here; the one for its children is read and dropped.
bool takesClicks (const juce::Component& c)
{
    bool self = false, children = false;
    c.getInterceptsMouseClicks (self, children);
    return self;
}

juce::Colour pixel (const juce::Image& image, int x, int y) { return image.getPixelAt (x, y); }

// Matches the whole ARGB value exactly, so a pixel blended by anti-aliasing does not count. A
// colour is found only where a shape or a glyph covers at least one pixel completely.
bool imageHasColour (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour)
{
    // Clipping first lets callers pass an area that sticks out of the picture. An area wholly
    // outside becomes empty, the loops do not run and the answer is false.
    area = area.getIntersection (image.getBounds());
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (image.getPixelAt (x, y) == colour)
                return true;
    return false;
}

// Looks at alpha alone, so a fully transparent pixel counts as blank whatever its colour. An image
// without pixels is blank too.
bool isBlank (const juce::Image& image)
{
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y).getAlpha() != 0)
                return false;
    return true;
}

// A drag-and-drop host (as the overlay is) with the selector and a drop target beside it.
struct DropHost : juce::Component, juce::DragAndDropContainer
{
    // Stands in for whatever accepts a bend and keeps what each drop delivered, so that a test can
    // look at it after the drag has ended.
    struct Target : juce::Component, juce::DragAndDropTarget
    {
        bool isInterestedInDragSource (const SourceDetails& d) override
        {
            // Accepts by the start of the text only, which lets all shape numbers through. The
            // number itself is checked on the stored description.
            return d.description.toString().startsWith ("bend shape");
        }
        void itemDropped (const SourceDetails& d) override
        {
            dropped.push_back (d.description.toString());
            // Kept as a plain pointer for comparing identity; it must not be followed once the
            // selector is gone.
            source = d.sourceComponent.get();
        }
        std::vector<juce::String> dropped;
        juce::Component* source = nullptr;
    };

    DropHost()
    {
        setSize (600, 200);
        // Thirteen squares of 30 pixels and twelve gaps of 4 make a width of 438, so each button
        // is a 30 by 30 square and there is room between neighbours.
        selector.setBounds (10, 10, 13 * 30 + 12 * 4, 30);
        // The target starts 60 pixels below the selector's lower edge, so a drag has to leave the
        // selector and cross empty host area before it can drop.
        target.setBounds (10, 100, 500, 80);
        addAndMakeVisible (selector);
        addAndMakeVisible (target);
    }

    // Both children are members, since adding a child component passes no ownership to the host.
    SquareBendShapeSelector selector;
    Target target;
};
} // namespace

// The squares take the full height and the rest of the width is shared by the twelve gaps: (w - 13
// * h) / 12. For 320 by 20 that is 60 / 12 = 5, and for 200 by 20 it is -60 / 12 = -5, where
// squares overlap instead of shrinking.
TEST (BendShapeSelector, PlacesThirteenSquaresWithEqualGaps)
{
    struct Case
    {
        int w, h;
        double gap;
    };
    // Wide, exactly thirteen squares (no gaps), a fractional gap, and too narrow (overlapping).
    for (const auto& c : { Case { 320, 20, 5.0 }, Case { 260, 20, 0.0 }, Case { 300, 20, 40.0 / 12 }, Case { 200, 20, -5.0 },
                           Case { 0, 0, 0.0 } })
    {
        SquareBendShapeSelector selector;
        selector.setBounds (0, 0, c.w, c.h);
        // A component only gets this call from setBounds when its size changes. The 0 by 0 case
        // equals the initial size, so without the explicit call its layout would not run.
        selector.resized();
        for (int i = 0; i < kvNumPitchShapes; ++i)
        {
            auto& b = selector.getButton (i);
            // Each position is rounded from the exact sum, so errors do not pile up. At 300 by 20
            // the step is 23.33: square 1 sits at 23, square 2 at 47 and square 12 at 280, ending
            // exactly at the right edge.
            EXPECT_EQ (b.getBounds(), juce::Rectangle<int> (juce::roundToInt (i * (c.h + c.gap)), 0, c.h, c.h)) << c.w << " " << i;
            EXPECT_EQ (b.getComponentID(), juce::String (i));
            EXPECT_TRUE (b.isVisible());
        }
    }
    SquareBendShapeSelector selector;
    EXPECT_EQ (selector.getButton (0).getTooltip(),
               "Selects which bend shapes can be used for a new riff. Click and drag a shape to the seqencer to create a bend manually.");
}

// Clicks and drags begin with the same press on the same button, so the test does both in one
// window and uses one click counter to tell them apart.
TEST (BendShapeSelector, ClickTogglesAndDragCarriesTheShapeWithoutToggling)
{
    DropHost host;
    DesktopWindow window (host);
    PeerInput input (host);
    // Shared by all thirteen buttons. It must stand at 2 after the plain clicks and stay there
    // through all three drags, which shows that no drag is taken for a click.
    int clicks = 0;
    for (int i = 0; i < kvNumPitchShapes; ++i)
        host.selector.getButton (i).onClick = [&] { ++clicks; };

    auto& three = host.selector.getButton (3);
    // Two clicks bring the button back to off, which proves a toggle in both directions and leaves
    // shape 3 as it was.
    input.click (three);
    EXPECT_TRUE (three.getToggleState());
    input.click (three);
    EXPECT_FALSE (three.getToggleState());
    EXPECT_EQ (clicks, 2);

    // The first, a middle and the last shape; 12 also gives a description with two digits.
    for (int shape : { 0, 7, 12 })
    {
        SCOPED_TRACE (shape);
        auto& b = host.selector.getButton (shape);
        // Only shape 7 starts selected, so the loop covers a drag from both states. Setting it
        // without a notification keeps the click counter out of it.
        b.setToggleState (shape == 7, juce::dontSendNotification);
        const auto centre = b.getLocalBounds().getCentre().toFloat();
        // Points are relative to the component passed along with them, here the pressed button and
        // further down the drop target.
        input.press (centre, &b);
        // The drag grows in steps, as a real mouse would move. The second point is 40 below the
        // centre of a button 30 high, so the pointer has left the button by then.
        input.dragTo (centre + juce::Point<float> (3, 10), &b);
        input.dragTo (centre + juce::Point<float> (6, 40), &b);
        const auto onTarget = host.target.getLocalBounds().getCentre().toFloat();
        input.dragTo (onTarget, &host.target);
        // Gives the message loop time to run while the pointer is over the target, before the last
        // move and the release.
        pumpMessages (30);
        input.dragTo (onTarget + juce::Point<float> (2, 2), &host.target);
        input.release (onTarget + juce::Point<float> (2, 2), &host.target);
        // The end of the drag is awaited rather than assumed to come with the release, because the
        // container may finish it in later messages.
        ASSERT_TRUE (pumpMessagesUntil ([&] { return ! host.isDragAndDropActive(); }, 3000));

        // An assertion that stops the test, since calling back() on an empty vector in the next
        // check would be undefined.
        ASSERT_FALSE (host.target.dropped.empty());
        EXPECT_EQ (host.target.dropped.back(), "bend shape " + juce::String (shape));
        EXPECT_EQ (host.target.source, &b);
        EXPECT_EQ (b.getToggleState(), shape == 7) << "the release after a drag is no click";
        EXPECT_EQ (clicks, 2);

        // The dragged picture shows the off look, also for a selected shape.
        ASSERT_TRUE (b.lastDragImage.isValid());
        // Two pixels from the left edge at half height there is only cell background, and this is
        // the background of an unselected cell.
        EXPECT_EQ (pixel (b.lastDragImage, 2, b.getHeight() / 2), juce::Colour (0xff383b4f));
        // The bright green is the curve of a selected cell, so it must be missing from the whole
        // picture, above all for shape 7, which is selected while it is dragged.
        EXPECT_FALSE (imageHasColour (b.lastDragImage, b.lastDragImage.getBounds(), juce::Colour (0xff92ffbf)));
    }
    EXPECT_EQ (BendShapeButton::dragDescription (7), "bend shape 7");
    // "bend shape " has eleven characters including its last space, and the single digit makes
    // twelve. Shapes 10 to 12 give thirteen.
    EXPECT_EQ (BendShapeButton::dragDescription (7).length(), 12);
}

TEST (BendShapeSelector, DrawsEachShapesCurveOnItsBackground)
{
    SquareBendShapeSelector selector;
    selector.setBackgroundColour (juce::Colour (0xff2f3241));
    selector.setCorner (1, 7.0f);
    // The width is 520 for the squares plus 72 for the gaps, so cells are 40 wide and start every
    // 46 pixels: 0, 46, 92 and so on.
    selector.setBounds (0, 0, 13 * 40 + 12 * 6, 40);
    // One selected cell among twelve others checks both colour pairs in a single picture.
    selector.getButton (4).setToggleState (true, juce::dontSendNotification);
    DesktopWindow window (selector);
    const auto image = snapshotOf (selector);

    for (int i = 0; i < kvNumPitchShapes; ++i)
    {
        SCOPED_TRACE (i);
        const auto cell = selector.getButton (i).getBounds();
        const bool on = i == 4;
        // The helper returns a description of what is wrong, so an empty string means that the
        // cell is filled as expected.
        EXPECT_EQ (checkFilledRectangle (image, cell, juce::Colour (on ? 0xff3b5b56u : 0xff383b4fu)), "");
        // The curve lies inside the centred square of 0.65 of the padded cell.
        const auto inner = cell.toFloat().reduced (6.0f);
        const auto square = juce::Rectangle<float> (0.65f * inner.getHeight(), 0.65f * inner.getHeight()).withCentre (inner.getCentre());
        // Widened by one pixel because the square has fractional edges and a stroke may spill over
        // the rounded ones.
        EXPECT_TRUE (imageHasColour (image, square.toNearestInt().expanded (1), juce::Colour (on ? 0xff92ffbfu : 0xffa2a7c5u)));
        // The three leftmost columns of the cell must stay free of curve colour, which shows that
        // the curve really is inset and not stretched over the cell.
        EXPECT_FALSE (imageHasColour (image, cell.withWidth (3), juce::Colour (on ? 0xff92ffbfu : 0xffa2a7c5u)));
    }
    // The first cell ends at x 40 and the second starts at 46, so x 43 lies in the middle of the
    // first gap.
    EXPECT_EQ (pixel (image, 43, 20), juce::Colour (0xff2f3241)) << "the background in a gap";
    // The corner is given as a percentage of the height here: 7 percent of 40 is 2.8.
    EXPECT_FLOAT_EQ (selector.cornerSize(), 2.8f);
}

// Envelopes live in a unit square and are scaled when they are painted, so each shape has to fit 0
// to 1 on both axes whatever its own low and high values are.
TEST (BendShapeSelector, EnvelopesNormaliseEachShapeAndTinyAreasPaintNothing)
{
    for (int i = 0; i < kvNumPitchShapes; ++i)
    {
        const auto path = makeBendShapeEnvelope (kvPitchShapes, i);
        const auto box = path.getBounds();
        EXPECT_GE (box.getX(), 0.0f);
        // The curve has to reach the right end exactly, while on the left it is only required not
        // to start before zero.
        EXPECT_FLOAT_EQ (box.getRight(), 1.0f);
        // A small tolerance in height, since normalising in single precision can land a hair
        // outside 0 to 1.
        EXPECT_GE (box.getY(), -1.0e-4f) << i;
        EXPECT_LE (box.getBottom(), 1.0001f) << i;
    }
    // An index just below or just above the table gives an empty path instead of a read outside
    // the table.
    EXPECT_TRUE (makeBendShapeEnvelope (kvPitchShapes, -1).isEmpty());
    EXPECT_TRUE (makeBendShapeEnvelope (kvPitchShapes, 13).isEmpty());

    // A flat row (low equal to high) gives a flat line, not a division by zero.
    const KvPitchShape flat[] = { { [] (float) { return 0.5f; }, 0.5f, 0.5f, false } };
    EXPECT_FLOAT_EQ (makeBendShapeEnvelope (flat, 0).getBounds().getHeight(), 0.0f);

    // No area at all, width without height, and one pixel that is not empty but has no room for a
    // curve: all three must leave the image untouched.
    for (auto area : { juce::Rectangle<float> (0, 0, 0, 0), juce::Rectangle<float> (0, 0, 40, 0), juce::Rectangle<float> (0, 0, 1, 1) })
    {
        juce::Image image (juce::Image::ARGB, 8, 8, true);
        juce::Graphics g (image);
        // White on a cleared transparent image, so the slightest stroke would show up as alpha.
        g.setColour (juce::Colours::white);
        KvEnvelopePainter::drawEnvelope (g, area, makeBendShapeEnvelope (kvPitchShapes, 2));
        EXPECT_TRUE (isBlank (image)) << area.toString();
    }
}

TEST (AggregateComponent, SharesTheRowByWeightsInsideItsMarginAndRoundsByItsBasis)
{
    KvAggregateComponent<juce::Label, juce::ComboBox, juce::TextButton> bar;
    // The second argument is the child's share of the row and the third the share of the space
    // after it. The shares add up to 106 over 212 pixels, so one unit is 2 pixels and the widths
    // are 26, 46 and 140.
    bar.setWeights (0, 13.0f, 0.0f);
    bar.setWeights (1, 23.0f, 0.0f);
    bar.setWeights (2, 70.0f, 0.0f);
    bar.setBounds (0, 0, 212, 30);
    EXPECT_EQ (bar.getChild<0>().getBounds(), juce::Rectangle<int> (0, 0, 26, 30));
    EXPECT_EQ (bar.getChild<1>().getBounds(), juce::Rectangle<int> (26, 0, 46, 30));
    EXPECT_EQ (bar.getChild<2>().getBounds(), juce::Rectangle<int> (72, 0, 140, 30));

    // Four equal shares now: three children and the space behind the first. Inside the margin 206
    // pixels remain, 51.5 per share. Child 0 starts at 3, child 1 two shares later at 3 + 103 =
    // 106, and the width of 51.5 is cut to 51.
    bar.setWeights (0, 1.0f, 1.0f);
    bar.setWeights (1, 1.0f, 0.0f);
    bar.setWeights (2, 1.0f, 0.0f);
    bar.setInnerMargin (1, 10.0f); // 3 pixels all round
    // No new setBounds comes before this check, so changing the margin has to lay out the row by
    // itself.
    EXPECT_EQ (bar.getChild<0>().getBounds(), juce::Rectangle<int> (3, 3, 51, 24));
    EXPECT_EQ (bar.getChild<1>().getBounds(), juce::Rectangle<int> (106, 3, 51, 24)) << "after the first child's spacer";

    struct Case
    {
        int basis;
        float expected;
    };
    // The basis picks the length that the 10 percent refer to on a 212 by 30 bar: 0 the width, 1
    // the height, 2 the smaller side and 3 the larger side. Other numbers, also negative ones,
    // give zero.
    for (const auto& c : { Case { 0, 21.2f }, Case { 1, 3.0f }, Case { 2, 3.0f }, Case { 3, 21.2f }, Case { 4, 0.0f }, Case { -1, 0.0f } })
    {
        bar.setCorner (c.basis, 10.0f);
        EXPECT_FLOAT_EQ (bar.cornerSize(), c.expected) << c.basis;
        bar.setInnerMargin (c.basis, 10.0f);
        // The corner keeps its fraction but the margin is in whole pixels, so 21.2 becomes 21.
        EXPECT_EQ (bar.innerMargin(), (int) c.expected) << "margins truncate; unknown bases give none";
    }

    bar.setBackgroundColour (juce::Colour (0xff252835));
    // The loop ended with basis -1 and so with square corners. The radius has to be set again for
    // the corner pixel checked below to be cut away.
    bar.setCorner (1, 10.0f);
    DesktopWindow window (bar);
    const auto image = snapshotOf (bar);
    EXPECT_EQ (pixel (image, 0, 15), juce::Colour (0xff252835));
    EXPECT_NE (pixel (image, 0, 0), juce::Colour (0xff252835)) << "a rounded corner";

    // A repeated child type is reached by a run-time index instead of a template argument. No
    // weights are set, and the four then share the width equally: 100 / 4 = 25.
    KvAggregateComponent<KvRepeated<juce::TextButton, 4>> four;
    four.setBounds (0, 0, 100, 10);
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ (four.getChild (i).getBounds(), juce::Rectangle<int> ((int) i * 25, 0, 25, 10));
}

TEST (InfinityBlocks, LayOutSwitchArrowsAndSliderAndSwitchToSliderOnly)
{
    juce::Component editor;
    editor.setSize (2048, 1536); // scale 1 against the design size
    InfinityContainer block;
    juce::DrawableButton toggle ("inf", juce::DrawableButton::ImageFitted);
    juce::TextButton down ("<"), up (">");
    InfinityStepsSlider steps;
    // The parts are local objects handed over by address, so the block borrows them and must not
    // delete them.
    block.setToggleButton (&toggle);
    block.setDecrementButton (&down);
    block.setIncrementButton (&up);
    block.setStepsSlider (&steps);
    // The block joins the editor before it gets its size, because its layout depends on the size
    // of the editor around it.
    editor.addAndMakeVisible (block);
    block.setBounds (10, 10, 120, 30);

    // w 116, h 26: switch 49 wide at x 2 + round(4 + 3), lifted by 5 above and below.
    EXPECT_EQ (toggle.getBounds(), juce::Rectangle<int> (9, -3, 49, 36));
    EXPECT_EQ (down.getBounds(), juce::Rectangle<int> (53, 2, 14, 26));
    EXPECT_EQ (up.getBounds(), juce::Rectangle<int> (102, 2, 14, 26));
    // Two pixels stay free on both sides: the left arrow ends at 67 and the slider starts at 69,
    // the slider ends at 100 and the right arrow starts at 102.
    EXPECT_EQ (steps.getBounds(), juce::Rectangle<int> (69, 2, 31, 26));
    EXPECT_FALSE (takesClicks (steps)) << "the arrows drive it while they show";

    // One call hides both arrows, lets the slider take the mouse and lays out the block again, so
    // the slider grows from 31 to 59 pixels without a new setBounds.
    block.setSliderOnlyMode();
    EXPECT_FALSE (down.isVisible());
    EXPECT_FALSE (up.isVisible());
    EXPECT_TRUE (takesClicks (steps));
    EXPECT_EQ (steps.getBounds(), juce::Rectangle<int> (55, 2, 59, 26));

    editor.setSize (1024, 768); // half scale moves the switch in
    // Resizing the editor leaves the block's own bounds alone, so nothing would trigger its layout
    // without this call.
    block.resized();
    // The offset inside the margin drops from 7 to 5, not to half, so only a part of it follows
    // the scale.
    EXPECT_EQ (toggle.getX(), 7);

    // Degenerate sizes give empty parts, never negative ones.
    block.setBounds (0, 0, 3, 3);
    EXPECT_EQ (steps.getWidth(), 0);
    EXPECT_GE (toggle.getWidth(), 0);
}

TEST (InfinityBlocks, StepsSliderFollowsVerticalAndHorizontalDragsWithinItsRange)
{
    InfinityNumberSliderLAF look;
    InfinityStepsSlider steps;
    steps.setRange (1.0, 16.0, 1.0);
    // Without snapping a press keeps the value and only the distance dragged counts, which the
    // comparison with the plain slider relies on.
    steps.setSliderSnapsToMousePosition (false);
    steps.setLookAndFeel (&look);
    InfinityContainer block;
    block.setStepsSlider (&steps);
    // While the arrows are in use the slider refuses the mouse, so the drags below need this mode.
    block.setSliderOnlyMode();
    block.setBounds (0, 0, 100, 40);
    DesktopWindow window (block);
    PeerInput input (block);
    const auto c = steps.getLocalBounds().getCentre().toFloat();

    // Presses at the centre, moves in two equal steps and releases. It returns the value left
    // afterwards and does not reset it, so each call goes on from the previous result.
    auto drag = [&] (juce::Point<float> by) {
        input.press (c, &steps);
        input.dragTo (c + by * 0.5f, &steps);
        input.dragTo (c + by, &steps);
        input.release (c + by, &steps);
        return steps.getValue();
    };
    // Dragging up by d moves it as dragging a plain horizontal slider of that range right by d.
    juce::Slider plain (juce::Slider::LinearHorizontal, juce::Slider::NoTextBox);
    plain.setRange (1.0, 16.0, 1.0);
    plain.setSliderSnapsToMousePosition (false);
    plain.setValue (1.0);
    // The plain slider is the yardstick for the sensitivity: the expected value is measured on it
    // instead of being written down as a number.
    plain.setBounds (0, 0, 100, 40);
    // Placed 300 pixels lower so that the two windows do not cover each other.
    DesktopWindow plainWindow (plain, { 0, 300 });
    PeerInput plainInput (plain);
    plainInput.press (c, &plain);
    plainInput.dragTo (c + juce::Point<float> (100.0f, 0.0f), &plain);
    plainInput.release (c + juce::Point<float> (100.0f, 0.0f), &plain);
    // Both sliders have to start from the same value for their results to be comparable.
    steps.setValue (1.0);
    const double up = drag ({ 0.0f, -100.0f });
    EXPECT_GT (up, 1.0);
    EXPECT_EQ (up, plain.getValue());
    // The value is still the one from the drag before, and 100 pixels sideways must leave it
    // there.
    EXPECT_EQ (drag ({ 100.0f, 0.0f }), up) << "only the vertical movement counts";
    steps.setValue (8.0);
    EXPECT_LT (drag ({ 0.0f, 60.0f }), 8.0) << "down lowers";
    // A distance far beyond the range has to stop at the maximum; the same distance downwards then
    // stops at the minimum.
    EXPECT_EQ (drag ({ 0.0f, -2000.0f }), 16.0);
    EXPECT_EQ (steps.getTextFromValue (steps.getValue()), "16");
    EXPECT_EQ (drag ({ 0.0f, 2000.0f }), 1.0);
    EXPECT_EQ (steps.getTextFromValue (steps.getValue()), "1");
    // The text is rounded to a whole number, so 4.6 reads as 5 although the range's step would not
    // allow that value.
    EXPECT_EQ (steps.getTextFromValue (4.6), "5");

    // The block is disabled and not the slider, so the slider has to respect the state of its
    // parent. Setting a value by code still works.
    block.setEnabled (false);
    steps.setValue (5.0);
    EXPECT_EQ (drag ({ 0.0f, -100.0f }), 5.0) << "a disabled block ignores drags";
    steps.setLookAndFeel (nullptr);
}

TEST (InfinityBlocks, SwitchImageTakesTheActiveColourWhileOn)
{
    InfinityButtonLAF look (juce::Colour (0xff92ffbf));
    auto image = std::make_unique<juce::DrawableRectangle>();
    image->setRectangle (juce::Parallelogram<float> (juce::Rectangle<float> (0, 0, 10, 10)));
    // This blue is not expected in any check: the look replaces the image's colour in both states.
    image->setFill (juce::Colour (0xff62d9ff));
    juce::DrawableButton button ("inf", juce::DrawableButton::ImageFitted);
    // The button makes its own copy of the drawable, so the unique pointer goes on owning the
    // original.
    button.setImages (image.get());
    button.setLookAndFeel (&look);
    button.setBounds (0, 0, 40, 20);
    DesktopWindow window (button);
    EXPECT_EQ (pixel (snapshotOf (button), 20, 10), juce::Colour (0xffa2a7c5));
    button.setToggleState (true, juce::dontSendNotification);
    EXPECT_EQ (pixel (snapshotOf (button), 20, 10), juce::Colour (0xff92ffbf));
    // A square image in a 40 by 20 button can be at most 20 wide, from x 10 to 30, so x 2 has to
    // stay transparent.
    EXPECT_EQ (pixel (snapshotOf (button), 2, 10).getAlpha(), 0) << "fitted and centred, aspect ratio kept";

    // A button that was never given an image must paint nothing and must not follow a null
    // drawable.
    juce::DrawableButton empty ("none", juce::DrawableButton::ImageFitted);
    empty.setLookAndFeel (&look);
    empty.setBounds (0, 0, 20, 20);
    EXPECT_TRUE (isBlank (snapshotOf (empty)));
    empty.setLookAndFeel (nullptr);
    button.setLookAndFeel (nullptr);
}

TEST (LaneContainers, StackTheLanesAndHoldTheirContent)
{
    KvUnitLanesContainer lanes;
    juce::Component top, middle, bottom;
    lanes.topHeight = 40;
    lanes.middleHeight = 30;
    lanes.setLanes (&top, &middle, &bottom);
    struct Case
    {
        int h;
        juce::Rectangle<int> t, m, b;
    };
    // Height is handed out from the top down. At 55 the top gets its 40, the middle only the 15
    // that are left and the bottom none; at 25 even the top is cut. Lanes without height still get
    // a position below the others.
    for (const auto& c : { Case { 100, { 0, 0, 50, 40 }, { 0, 40, 50, 30 }, { 0, 70, 50, 30 } },
                           Case { 55, { 0, 0, 50, 40 }, { 0, 40, 50, 15 }, { 0, 55, 50, 0 } },
                           Case { 25, { 0, 0, 50, 25 }, { 0, 25, 50, 0 }, { 0, 25, 50, 0 } } })
    {
        lanes.setBounds (0, 0, 50, c.h);
        lanes.resized();
        EXPECT_EQ (top.getBounds(), c.t) << c.h;
        EXPECT_EQ (middle.getBounds(), c.m) << c.h;
        EXPECT_EQ (bottom.getBounds(), c.b) << c.h;
    }
    KvUnitLanesContainer partial;
    // The 40 pixels must not be reserved, because there is no top lane to use them. The middle
    // height is left at its default, which gives that lane no height here, so the bottom lane
    // fills all 100.
    partial.topHeight = 40;
    partial.setLanes (nullptr, &middle, &bottom);
    partial.setBounds (0, 0, 50, 100);
    EXPECT_EQ (middle.getBounds(), juce::Rectangle<int> (0, 0, 50, 0)) << "a missing lane takes no height";
    EXPECT_EQ (bottom.getBounds(), juce::Rectangle<int> (0, 0, 50, 100));

    RoundedBackgroundContainer holder;
    juce::Label content;
    // Handing over the content also makes it a visible child, and it fills the holder completely
    // without an inset.
    holder.setContent (&content);
    holder.setBounds (0, 0, 80, 20);
    EXPECT_EQ (content.getBounds(), holder.getLocalBounds());
    EXPECT_TRUE (content.isVisible());
    EXPECT_EQ (content.getParentComponent(), &holder);
}

TEST (UnitSlider, PlacesCaptionAndValueAndDrawsTheValueText)
{
    struct Case
    {
        const char* name;
        int w, h;
        juce::Rectangle<int> slider;
    };
    // With a name the value gets 35 percent of the width at the right end: 35 of 100, from x 65.
    // Without one it gets everything. At a width of 1 the share rounds down to nothing and the
    // slider sits at the right edge with no width.
    for (const auto& c : { Case { "AMOUNT", 100, 20, { 65, 0, 35, 20 } }, Case { "", 100, 20, { 0, 0, 100, 20 } },
                           Case { "MIN", 1, 20, { 1, 0, 0, 20 } }, Case { "MAX", 0, 0, { 0, 0, 0, 0 } } })
    {
        KvUnitSlider field (c.name, [] (int v) { return juce::String (v); });
        field.setSize (c.w, c.h);
        // Needed for the 0 by 0 case, whose size equals the initial one and so causes no layout of
        // its own.
        field.resized();
        EXPECT_EQ (field.getValueSlider().getBounds(), c.slider) << c.name << " " << c.w;
    }
    EXPECT_EQ (KvUnitSlider::captionArea ("AMOUNT", 100, 20), juce::Rectangle<int> (0, 0, 65, 20));
    // Captions such as this one are moved right by a tenth of the caption width, while AMOUNT
    // starts at 0. For a width of 65 that is 6.5, for 130 it is 13.
    EXPECT_EQ (KvUnitSlider::captionArea ("MIN", 100, 20), juce::Rectangle<int> (6, 0, 65, 20)) << "6.5 rounds to even";
    EXPECT_EQ (KvUnitSlider::captionArea ("MAX", 200, 20), juce::Rectangle<int> (13, 0, 130, 20));
    // The text area is a little smaller than the slider and stops at zero: 35 gives 31, while a
    // width of 2 or a height of 3 gives 0 and never a negative size.
    EXPECT_EQ (KvUnitSlider::SliderLAF::textArea (35, 3), juce::Rectangle<int> (0, 0, 31, 0));
    EXPECT_EQ (KvUnitSlider::SliderLAF::textArea (2, 1), juce::Rectangle<int> (0, 0, 0, 0));

    KvUnitSlider field ("AMOUNT", [] (int v) { return juce::String (v) + " st"; });
    auto& value = field.getValueSlider();
    // No step is given, so the slider keeps 2.6 as it is and the rounding can only come from the
    // text conversion.
    value.setRange (0.0, 24.0);
    value.setValue (2.6);
    EXPECT_EQ (value.getTextFromValue (value.getValue()), "3 st") << "the formatter gets the rounded value";
    EXPECT_FALSE (value.getWantsKeyboardFocus());
    EXPECT_TRUE (value.getSliderStyle() == juce::Slider::LinearVertical);

    // The value takes 70 of the 200 pixels, which puts the border between caption and value at x
    // 130.
    field.setBounds (0, 0, 200, 40);
    DesktopWindow window (field);
    PeerInput input (field);
    auto image = snapshotOf (field);
    EXPECT_EQ (pixel (image, 1, 1), juce::Colour (0xff2f3241));
    EXPECT_TRUE (imageHasColour (image, { 130, 0, 70, 40 }, juce::Colour (0xffeeeeee))) << "the value on the right";
    EXPECT_TRUE (imageHasColour (image, { 0, 0, 130, 40 }, juce::Colour (0xffa2a7c5))) << "the caption on the left";
    // The value's text must not run into the caption's part.
    EXPECT_FALSE (imageHasColour (image, { 0, 0, 130, 40 }, juce::Colour (0xffeeeeee)));

    // A drag up from anywhere on the value raises it from where it was.
    const auto c = value.getLocalBounds().getCentre().toFloat();
    input.press (c, &value);
    // Snapping to the mouse would have moved the value to the pressed point, the middle of the
    // range.
    EXPECT_EQ (value.getValue(), 2.6) << "no jump on the press";
    input.dragTo (c + juce::Point<float> (0, -30), &value);
    input.release (c + juce::Point<float> (0, -30), &value);
    EXPECT_GT (value.getValue(), 2.6);

    // Without a name the value is centred in the whole field; at 3 pixels high nothing shows.
    KvUnitSlider bare ("", [] (int v) { return juce::String (v); });
    // With a background the picture could not become blank, and the last check of this test
    // depends on that.
    bare.drawBackground = false;
    bare.getValueSlider().setRange (0.0, 127.0);
    bare.getValueSlider().setValue (64.0);
    bare.setBounds (0, 0, 200, 40);
    DesktopWindow bareWindow (bare);
    image = snapshotOf (bare);
    EXPECT_TRUE (imageHasColour (image, { 80, 0, 40, 40 }, juce::Colour (0xffeeeeee)));
    // The left part stays empty, which tells centred text from text aligned to the left.
    EXPECT_FALSE (imageHasColour (image, { 0, 0, 60, 40 }, juce::Colour (0xffeeeeee)));
    bare.setSize (200, 3);
    EXPECT_TRUE (isBlank (snapshotOf (bare)));
}

// Every widget of this file at the size it has in the overlay of a 1024 x 768 and of a
// 2048 x 1536 editor (heights from the overlay's bar layout: top-bar row items r1 - 4, second-bar
// fields b - 2v), saved as one picture whose parts are then checked.
TEST (OverlayWidgetGallery, SavesEachWidgetAtItsOverlaySizeAndShowsItsParts)
{
    for (int scale : { 1, 2 })
    {
        SCOPED_TRACE (scale);
        // The heights do not double with the scale, because the pixels taken off are fixed: the
        // row itself is 27 and 55, less 4 each time.
        const int rowH = scale == 1 ? 23 : 51;   // top-bar row item height
        const int fieldH = scale == 1 ? 27 : 55; // second-bar field height
        juce::Component gallery;
        gallery.setSize (1024 * scale, 768 * scale);
        gallery.setOpaque (false);

        SquareBendShapeSelector selector;
        selector.setBackgroundColour (juce::Colour (0xff2f3241));
        selector.setCorner (1, 7.0f);
        selector.getButton (2).setToggleState (true, juce::dontSendNotification);
        // The extra 72 pixels are twelve gaps of 6 at both scales.
        selector.setBounds (20 * scale, 20 * scale, 13 * rowH + 72, rowH);
        gallery.addAndMakeVisible (selector);

        InfinityButtonLAF infinityLook (juce::Colour (0xff94cdfa));
        InfinityNumberSliderLAF numberLook;
        InfinityContainer block;
        juce::DrawableButton toggle ("inf", juce::DrawableButton::ImageFitted);
        auto icon = std::make_unique<juce::DrawablePath>();
        juce::Path ring;
        ring.addEllipse (0, 0, 20, 10);
        icon->setPath (ring);
        icon->setFill (juce::Colour (0xff62d9ff));
        toggle.setImages (icon.get());
        toggle.setLookAndFeel (&infinityLook);
        toggle.setClickingTogglesState (true);
        toggle.setToggleState (true, juce::dontSendNotification);
        InfinityStepsSlider steps;
        steps.setRange (1.0, 16.0, 1.0);
        steps.setValue (4.0);
        steps.setLookAndFeel (&numberLook);
        block.setToggleButton (&toggle);
        block.setStepsSlider (&steps);
        // No arrow buttons were handed over in this block, so the mode has to cope with their
        // absence.
        block.setSliderOnlyMode();
        gallery.addAndMakeVisible (block);
        block.setBounds (20 * scale, 80 * scale, 60 * scale, rowH);

        KvUnitSlider lowest ("", [] (int v) { return juce::String (v); });
        // This field replaces the default vertical style; the range and the text formatter work as
        // before.
        lowest.getValueSlider().setSliderStyle (juce::Slider::LinearHorizontal);
        lowest.getValueSlider().setRange (0.0, 127.0);
        lowest.getValueSlider().setValue (36.0);
        lowest.setBounds (20 * scale, 140 * scale, 40 * scale, fieldH);
        KvUnitSlider amount ("MAX", [] (int v) { return juce::String (v) + "%"; });
        amount.getValueSlider().setRange (0.0, 100.0);
        amount.getValueSlider().setValue (80.0);
        amount.setBounds (120 * scale, 140 * scale, 120 * scale, fieldH);
        gallery.addAndMakeVisible (lowest);
        gallery.addAndMakeVisible (amount);

        DesktopWindow window (gallery);
        // Saves the picture and also returns it, so the checks run on exactly what was saved. The
        // width in the name keeps the two scales in separate files.
        const auto image = saveScreenshot (gallery, "overlay-widget-gallery-" + juce::String (1024 * scale));
        ASSERT_TRUE (image.isValid());

        for (int i = 0; i < kvNumPitchShapes; ++i)
        {
            // A child's bounds are relative to its parent, so the parent's position is added to
            // get coordinates in the picture.
            const auto cell = selector.getButton (i).getBounds() + selector.getPosition();
            EXPECT_EQ (checkFilledRectangle (image, cell, juce::Colour (i == 2 ? 0xff3b5b56u : 0xff383b4fu)), "") << "cell " << i;
        }
        const auto blockArea = block.getBounds();
        EXPECT_EQ (pixel (image, blockArea.getRight() - 2, blockArea.getCentreY()), juce::Colour (0xff383b4f)) << "block background";
        const auto switchArea = toggle.getBounds() + block.getPosition();
        EXPECT_TRUE (imageHasColour (image, switchArea, juce::Colour (0xff94cdfa))) << "the switch in its active colour";
        const auto stepsArea = steps.getBounds() + block.getPosition();
        EXPECT_GT (stepsArea.getX(), switchArea.getX() + switchArea.getWidth() / 2) << "right of the switch it may overlap";
        // The small number is anti-aliased: look for text-bright pixels on the dark block.
        bool numberShown = false;
        for (int y = stepsArea.getY(); y < stepsArea.getBottom(); ++y)
            for (int x = stepsArea.getX(); x < stepsArea.getRight(); ++x)
                numberShown = numberShown || image.getPixelAt (x, y).getBrightness() > 0.6f;
        EXPECT_TRUE (numberShown) << "the loop count";

        EXPECT_EQ (checkFilledRectangle (image, lowest.getBounds(), juce::Colour (0xff2f3241)), "");
        EXPECT_TRUE (imageHasColour (image, lowest.getBounds(), juce::Colour (0xffeeeeee)));
        const auto valueArea = amount.getValueSlider().getBounds() + amount.getPosition();
        // A width of 120 gives 42 pixels, and 240 gives 84.
        EXPECT_EQ (valueArea.getWidth(), (int) std::floor (0.35 * amount.getWidth()));
        EXPECT_EQ (valueArea.getRight(), amount.getRight());
        EXPECT_TRUE (imageHasColour (image, valueArea, juce::Colour (0xffeeeeee)));
        // Only the caption's part is searched: the field cut off where the value begins.
        EXPECT_FALSE (imageHasColour (image, amount.getBounds().withRight (valueArea.getX()), juce::Colour (0xffeeeeee)));

        toggle.setLookAndFeel (nullptr);
        steps.setLookAndFeel (nullptr);
    }
}
