// The gate-grid area's controls in a real window: the range control's normalisation, its drags,
// wheel turns and double-click through the window's peer; the RATE popup opened through the peer;
// and a gallery of all five at two sizes, saved and checked by pixel.
#include "ui/WidgetStage.h"

#include "ui/common/KvDrawableButton.h"
#include "ui/common/KvDropShadower.h"
#include "ui/sequencer/KvGategridControls.h"

#include <gtest/gtest.h>

namespace gategrid_controls_test
{

using namespace lurvex::test;

namespace
{
using Range = std::pair<int, int>;

// Every report of the control, in order.
struct RangeLog
{
    // The callback captures this, so the log must stay at one address and still exist whenever the
    // control reports; it also replaces any handler set before.
    explicit RangeLog (GategridLengthTextControl& c)
    {
        c.onRangeChanged = [this] (int f, int e) { reports.push_back ({ f, e }); };
    }
    // Hands the reports out and leaves the list empty, so a check after a step sees just what came
    // in since the previous take().
    std::vector<Range> take() { return std::exchange (reports, {}); }
    std::vector<Range> reports;
};

Range rangeOf (const GategridLengthTextControl& c) { return { c.getFirst(), c.getEnd() }; }

// The area is cut to the image first, so getPixelAt is not asked for a point outside it, and an
// area that misses the image altogether counts 0.
int countPixels (const juce::Image& image, juce::Rectangle<int> area, std::function<bool (juce::Colour)> match)
{
    int n = 0;
    area = area.getIntersection (image.getBounds());
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            n += match (image.getPixelAt (x, y)) ? 1 : 0;
    return n;
}

// Exact equality, alpha included: the blended edge pixels of antialiased text do not count, so a
// text check needs at least one fully covered pixel.
int countColour (const juce::Image& image, juce::Rectangle<int> area, juce::Colour c)
{
    return countPixels (image, area, [c] (juce::Colour p) { return p == c; });
}

// A button that always draws itself pressed, for the gallery.
struct HeldDownButton : public juce::TextButton
{
    // The real down state is dropped and true passed on, so the look draws its pressed form with
    // no mouse involved; the hover state goes through as it is.
    void paintButton (juce::Graphics& g, bool over, bool) override { juce::TextButton::paintButton (g, over, true); }
};

// Compares red, green and blue one by one, a difference equal to the tolerance still passing.
// Alpha is not compared.
bool near (juce::Colour a, juce::Colour b, int tolerance)
{
    return std::abs (a.getRed() - b.getRed()) <= tolerance && std::abs (a.getGreen() - b.getGreen()) <= tolerance
        && std::abs (a.getBlue() - b.getBlue()) <= tolerance;
}
} // namespace

TEST (GategridLengthTextControl, KeepsEveryRangeNonEmptyInsideTheMaximum)
{
    struct Case
    {
        int maximum, first, end;
        Range expected;
    };
    // The expected values follow from bringing the end into 1..maximum first and then the first
    // number into 0..end - 1. So 5, 5 keeps its end and becomes 4, 5; 7, 3 becomes 2, 3; 9, 9
    // becomes 8 for the end and 7 for the first. A maximum of 0 counts as 1, which leaves 0, 1 as
    // the one possible range.
    const Case cases[] = {
        { 8, 0, 8, { 0, 8 } },
        { 8, 3, 5, { 3, 5 } },
        { 8, 5, 5, { 4, 5 } },
        { 8, 7, 3, { 2, 3 } },
        { 8, -2, 4, { 0, 4 } },
        { 8, 2, 12, { 2, 8 } },
        { 8, 2, 0, { 0, 1 } },
        { 8, 0, -3, { 0, 1 } },
        { 8, 9, 9, { 7, 8 } },
        { 1, 0, 8, { 0, 1 } },
        { 0, 3, 5, { 0, 1 } },
        { 16, 15, 16, { 15, 16 } },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (GategridLengthTextControl::normaliseRange (c.first, c.end, c.maximum), c.expected)
            << c.maximum << " " << c.first << " " << c.end;
        GategridLengthTextControl control;
        RangeLog log (control);
        // The maximum has to go in before the range: a new control ends at 8, so 15, 16 set first
        // would be cut down before the 16 arrived.
        control.setMaximum (c.maximum);
        control.setRange (c.first, c.end);
        EXPECT_EQ (rangeOf (control), c.expected) << c.maximum << " " << c.first << " " << c.end;
        EXPECT_TRUE (log.reports.empty()) << "the model's values are never reported back";
    }

    GategridLengthTextControl control;
    RangeLog log (control);
    EXPECT_EQ (rangeOf (control), Range (0, 8));
    control.setRange (5, 7);
    // The end drops from 7 to 4, and the first number, 5, must then stay below it and becomes 3.
    control.setMaximum (4);
    EXPECT_EQ (rangeOf (control), Range (3, 4)) << "a lower maximum pulls both numbers in";
    // Zero is stored as 1, because a range that holds at least one block needs a maximum of at
    // least one.
    control.setMaximum (0);
    EXPECT_EQ (control.getMaximum(), 1);
    EXPECT_EQ (rangeOf (control), Range (0, 1));
    EXPECT_TRUE (log.reports.empty());
}

TEST (GategridLengthTextControl, HitPartsAroundTheTwoNumbers)
{
    GategridLengthTextControl control;
    control.setSize (150, 100); // band 10..90, hits 4..96; left part below 51, right from 99
    struct Case
    {
        float x, y;
        // 1 is the first number, 2 the last, 0 neither of them.
        int part;
    };
    // The rows stand in pairs 0.1 pixel either side of an edge, far enough for float rounding not
    // to matter. The left part, 0..51, grown by 4 pixels reaches from -4 to 55, and the right
    // part, 99..150, from 95 to 154. What lies between 55 and 95 belongs to no number.
    const Case cases[] = {
        { 25, 50, 1 },
        { -3.9f, 50, 1 },
        { -4.1f, 50, 0 },
        { 54.9f, 50, 1 },
        { 55.1f, 50, 0 },
        { 75, 50, 0 },
        { 94.9f, 50, 0 },
        { 95.1f, 50, 2 },
        { 153.9f, 50, 2 },
        { 154.1f, 50, 0 },
        { 25, 4.1f, 1 },
        { 25, 3.9f, 0 },
        { 125, 95.9f, 2 },
        { 125, 96.1f, 0 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (control.getPartAt ({ c.x, c.y }), c.part) << c.x << "," << c.y;
}

TEST (GategridLengthTextControl, DragsThroughThePeerCountFromThePress)
{
    GategridLengthTextControl control;
    WidgetStage stage (control, { 20, 60, 150, 40 }); // one step every 7.2 pixels
    RangeLog log (control);
    auto& input = *stage.input;
    // The middles of the two number parts at a width of 150: half of 0..51 and half of 99..150.
    // The y is half the height of 40.
    const float left = 25.5f, right = 124.5f, y = 20.0f;
    // Turns a distance from the press into a point. Negative is upwards, which raises a number.
    const auto at = [&] (float x, float dy) { return juce::Point<float> (x, y + dy); };

    control.setRange (2, 6);
    input.press (at (left, 0), &control);
    // 3 / 7.2 is 0.42 of a step and rounds to none.
    input.dragTo (at (left, -3.0f), &control);
    EXPECT_TRUE (log.take().empty()) << "less than half a step";
    input.dragTo (at (left, -7.2f), &control);
    EXPECT_EQ (log.take(), std::vector<Range> ({ { 3, 6 } }));
    // 36 / 7.2 is five steps, and 2 + 5 = 7 would pass the end; the first number is held at 6 - 1
    // = 5.
    input.dragTo (at (left, -36.0f), &control);
    EXPECT_EQ (log.take(), std::vector<Range> ({ { 5, 6 } })) << "the first number stops at the last";
    // Three steps below the press, 2 - 3 = -1, held at 0. The distance is taken from the press and
    // not from the previous event, so the steps cut off at 5 are not owed here.
    input.dragTo (at (left, 21.6f), &control);
    EXPECT_EQ (log.take(), std::vector<Range> ({ { 0, 6 } }));
    input.dragTo (at (left, 0), &control);
    EXPECT_EQ (log.take(), std::vector<Range> ({ { 2, 6 } })) << "back at the press, back to the start";
    input.release (at (left, 0), &control);

    input.press (at (right, 0), &control);
    // Five steps down take the last number from 6 to 1; the first, at 2, has to give way to 0 to
    // keep the range non-empty.
    input.dragTo (at (right, 36.0f), &control);
    EXPECT_EQ (log.take(), std::vector<Range> ({ { 0, 1 } })) << "the last number pulls the first down";
    // Ten steps would give -4, which is held at 1 again. The range is the same as after the
    // previous event, so there is no second report.
    input.dragTo (at (right, 72.0f), &control);
    EXPECT_TRUE (log.take().empty()) << "never below one block";
    // The first number returns to 2 as well, since the drag works from the whole range held at the
    // press and not from the 0 it was pushed to.
    input.dragTo (at (right, 0), &control);
    EXPECT_EQ (log.take(), std::vector<Range> ({ { 2, 6 } }));
    // Four steps up would be 10; the end stops at the maximum of 8.
    input.dragTo (at (right, -28.8f), &control);
    EXPECT_EQ (log.take(), std::vector<Range> ({ { 2, 8 } })) << "never past the maximum";
    input.release (at (right, -28.8f), &control);

    // The separator takes no drags.
    input.press (at (75, 0), &control);
    // The press at 75 hit part 0, so even more than four steps of movement change nothing.
    input.dragTo (at (75, -30), &control);
    input.release (at (75, -30), &control);
    EXPECT_TRUE (log.take().empty());
    EXPECT_EQ (rangeOf (control), Range (2, 8));
}

TEST (GategridLengthTextControl, WheelStepsAndDoubleClickThroughThePeer)
{
    GategridLengthTextControl control;
    WidgetStage stage (control, { 20, 60, 150, 100 });
    RangeLog log (control);
    auto& input = *stage.input;

    struct Step
    {
        const char* what;
        juce::Point<float> at;
        float deltaY;
        // The exact list expected from one turn. It is empty where the range stays as it was, as a
        // turn without effect makes no report.
        std::vector<Range> reports;
    };
    // The rows share one control and build on each other, so their order matters: 0, 8 becomes 1,
    // 8, then 1, 7, then 1, 8 and finally 0, 8. Turns of 0.1, 0.5 and 1.0 all move a number by
    // one; the sign alone decides the direction.
    const Step steps[] = {
        { "up over the first", { 25, 50 }, 0.5f, { { 1, 8 } } },
        { "down over the last", { 125, 50 }, -0.5f, { { 1, 7 } } },
        { "up over the last", { 125, 50 }, 0.1f, { { 1, 8 } } },
        { "up over the last at the maximum", { 125, 50 }, 0.5f, {} },
        { "over the separator", { 75, 50 }, 0.5f, {} },
        { "above the band", { 25, 2 }, 0.5f, {} },
        { "down over the first", { 25, 50 }, -1.0f, { { 0, 8 } } },
        { "down over the first at 0", { 25, 50 }, -1.0f, {} },
    };
    for (const auto& s : steps)
    {
        input.move (s.at, &control);
        input.wheel (s.at, s.deltaY, &control);
        EXPECT_EQ (log.take(), s.reports) << s.what;
    }

    // A purely horizontal turn.
    juce::MouseWheelDetails sideways {};
    // Vertical movement stays 0 from the braces. The stage's wheel() is given a vertical amount
    // alone, so this event goes straight to the peer.
    sideways.deltaX = 0.5f;
    // The peer works in the coordinates of the stage's top component, so the point is converted
    // from the control's own.
    input.peer().handleMouseWheel (juce::MouseInputSource::InputSourceType::mouse,
                                   stage.top.getLocalPoint (&control, juce::Point<float> (25, 50)), juce::Time::currentTimeMillis() + 10,
                                   sideways);
    EXPECT_TRUE (log.take().empty()) << "horizontal";

    // A range that is not full, so that the double-click has something to restore.
    control.setRange (3, 5);
    input.click ({ 75, 50 }, &control);
    // The second click at the same place within the double-click time makes the pair a
    // double-click. It lands on the separator, where drags and wheel turns do nothing.
    input.click ({ 75, 50 }, &control);
    EXPECT_EQ (log.take(), std::vector<Range> ({ { 0, 8 } })) << "a double-click restores the full range";
    // Without the pause JUCE would count the next clicks on from the last two instead of starting
    // a new pair.
    pumpMessages (600); // past the double-click time
    input.click ({ 75, 50 }, &control);
    input.click ({ 75, 50 }, &control);
    EXPECT_TRUE (log.take().empty()) << "already full";
}

TEST (GategridRateComboLAF, MeasuresItemsAndPlacesThePopupLeftOfTheBox)
{
    float scale = 6.0f;
    // The look keeps the pointer itself and no copy of the number, so the scale has to live as
    // long as the look.
    GategridRateComboLAF look (&scale);
    EXPECT_EQ (look.uiScale, &scale);
    for (auto id : { juce::ScrollBar::backgroundColourId, juce::ScrollBar::thumbColourId, juce::ScrollBar::trackColourId })
        EXPECT_EQ (look.findColour (id), juce::Colour (0x00000000));

    int w = 0, h = 0;
    look.getIdealPopupMenuItemSize ("1/16T", false, 34, w, h);
    EXPECT_EQ (juce::Point<int> (w, h), juce::Point<int> (60, 34));
    // A standard height of 0 makes the look choose the height itself, where the 34 above was taken
    // over unchanged.
    look.getIdealPopupMenuItemSize ("1/16T", false, 0, w, h);
    EXPECT_EQ (h, 36);

    // For a box 100 wide the area is 224 wide and ends 29 pixels past the box's right edge: 500 +
    // 100 + 29 - 224 = 405. Top and height are the box's own. A box of no width, on the next line,
    // brings both the width and the overhang down to 0.
    EXPECT_EQ (GategridRateComboLAF::popupTargetArea ({ 500, 300 }, 100, 20), juce::Rectangle<int> (500 + 100 + 29 - 224, 300, 224, 20));
    EXPECT_EQ (GategridRateComboLAF::popupTargetArea ({ 0, 0 }, 0, 10), juce::Rectangle<int> (0, 0, 0, 10));

    // The items as drawn: a ticked one lighter even unhighlighted, a highlighted one only while active.
    struct Case
    {
        const char* what;
        bool separator, active, highlighted, ticked;
        juce::Colour fill;
    };
    const juce::Colour none (0x00000000);
    // A tick fills the item without a highlight, a highlight needs an active item, and a separator
    // draws no fill even with all the other flags set.
    const Case cases[] = {
        { "ticked", false, true, false, true, juce::Colour (GategridRateComboLAF::tickedFill) },
        { "highlighted", false, true, true, false, juce::Colour (GategridRateComboLAF::highlightedFill) },
        { "highlighted but inactive", false, false, true, false, none },
        { "plain", false, true, false, false, none },
        { "separator", true, true, true, true, none },
    };
    for (const auto& c : cases)
    {
        // Cleared to transparent, so a pixel equal to none was not drawn on.
        juce::Image image (juce::Image::ARGB, 120, 40, true);
        {
            // The context ends with this block, before the pixels are read, as some JUCE contexts
            // finish their drawing when they are destroyed.
            juce::Graphics g (image);
            look.drawPopupMenuItem (g, { 0, 0, 120, 40 }, c.separator, c.active, c.highlighted, c.ticked, false, "1/8", {}, nullptr,
                                    nullptr);
        }
        EXPECT_EQ (image.getPixelAt (12, 20), c.fill) << c.what;
        EXPECT_EQ (image.getPixelAt (3, 20), none) << c.what << ": the item is inset 6 pixels";
        EXPECT_EQ (image.getPixelAt (60, 2), none) << c.what << ": and 3.5 at the top";
        const auto text = juce::Colour (c.ticked ? GategridRateComboLAF::tickedText : GategridRateComboLAF::itemText);
        // The inactive item still has to show its text. The separator is passed a text and a tick
        // too, and must draw neither.
        EXPECT_EQ (countColour (image, image.getBounds(), text) > 0, ! c.separator) << c.what;
    }
}

TEST (GategridRateComboLAF, PopupOpensThroughThePeerAtItsTargetArea)
{
    GategridRateComboLAF look;
    juce::ComboBox combo;
    combo.setLookAndFeel (&look);
    for (int i = 0; i < 4; ++i)
        combo.addItem (juce::StringArray ("1/4", "1/8", "1/16", "1/32")[i], i + 1);
    combo.addSeparator();
    combo.addItem ("1/64", 5);
    // Id 3 is "1/16", which makes it the ticked entry the column check further down looks for.
    combo.setSelectedId (3, juce::dontSendNotification);
    WidgetStage stage (combo, { 500, 300, 100, 20 }, { 800, 600 });

    // The box: centred text in its own colour, no background.
    EXPECT_EQ (combo.getChildComponent (0)->getBounds(), combo.getLocalBounds());
    const auto box = snapshotOf (combo);
    EXPECT_GT (countColour (box, box.getBounds(), juce::Colour (GategridRateComboLAF::boxText)), 0);
    EXPECT_EQ (box.getPixelAt (2, 2).getAlpha(), 0);

    juce::Label label;
    // The label has no size here, so the item height of 34 comes from the box: 1.7 times its 20
    // pixels.
    const auto options = look.getOptionsForComboBoxPopupMenu (combo, label);
    const auto area = GategridRateComboLAF::popupTargetArea (combo.getScreenPosition(), 100, 20);
    EXPECT_EQ (options.getTargetScreenArea(), area);
    EXPECT_EQ (options.getMinimumWidth(), 224);
    EXPECT_EQ (options.getStandardItemHeight(), 34);
    EXPECT_EQ (options.getMaximumNumColumns(), 1);
    // With a parent component the menu becomes a child of the stage's top component and no desktop
    // window, which is why the search below goes through the children of top.
    EXPECT_EQ (options.getParentComponent(), &stage.top);

    stage.input->click (combo);
    juce::Component* popup = nullptr;
    // The menu opens from the message loop, so the click alone does not show it. The shadow's
    // windows are children of top too and must not be mistaken for it.
    ASSERT_TRUE (pumpMessagesUntil ([&] {
        for (auto* c : stage.top.getChildren())
            if (c != &combo && dynamic_cast<KvDropShadower::ShadowWindow*> (c) == nullptr)
                popup = c;
        return popup != nullptr;
    },
                                    2000));
    // While the menu is still partly transparent its colours are mixed with what lies behind, and
    // an exact colour match would fail.
    pumpMessagesUntil ([&] { return popup->getAlpha() == 1.0f; }, 2000);
    // The target area is in screen coordinates; a null source component makes JUCE convert from
    // the screen.
    const auto target = stage.top.getLocalArea (nullptr, area);
    EXPECT_NEAR (popup->getX(), target.getX(), 4) << "opens to the left of the box";
    EXPECT_GT (popup->getRight(), combo.getRight()) << "its right edge past the box's";
    EXPECT_GE (popup->getWidth(), 224);
    int tall = 0;
    // Five entries and the separator make six rows of 34 pixels. Children of another height are
    // left out of the count.
    for (auto* item : popup->getChildren())
        tall += item->getHeight() == 34 ? 1 : 0;
    EXPECT_EQ (tall, 6) << "items 1.7 times as tall as the box; the separator an empty row as tall";

    const auto shot = saveScreenshot (stage.top, "gategrid-rate-popup");
    // One pixel wide and 10 in from the left, past the 6-pixel inset of an item's fill, so more
    // than ten matches mean a solid stretch of the ticked entry.
    const auto column = juce::Rectangle<int> (popup->getX() + 10, popup->getY(), 1, popup->getHeight());
    EXPECT_GT (countColour (shot, column, juce::Colour (GategridRateComboLAF::tickedFill)), 10) << "the ticked entry";
    juce::PopupMenu::dismissAllActiveMenus();
    // Menus close through the message loop as well. One child left means the combo alone, so menu
    // and shadows are gone before the look is taken away.
    pumpMessagesUntil ([&] { return stage.top.getNumChildComponents() <= 1; }, 2000);
    combo.setLookAndFeel (nullptr);
}

TEST (GategridRandomButtonLAF, PressedDarkensTheInnerDiscOnly)
{
    // Channels 84, 90 and 116 become 80, 86 and 111, roughly 4 % less. Black stays black, and the
    // last case shows that alpha is kept.
    EXPECT_EQ (GategridRandomButtonLAF::pressed (juce::Colour (0xff545a74)), juce::Colour (0xff50566f));
    EXPECT_EQ (GategridRandomButtonLAF::pressed (juce::Colour (0xff000000)), juce::Colour (0xff000000));
    EXPECT_EQ (GategridRandomButtonLAF::pressed (juce::Colour (0x80ffffff)), juce::Colour (0x80f5f5f5));
}

// The five controls side by side, at the design size and twice it.
TEST (GategridControls, GalleryAtTwoSizes)
{
    // Declared outside the loop, so it lives through both rounds and is destroyed after all the
    // controls made in them.
    HeldImageRegistry images;
    for (const int k : { 1, 2 })
    {
        // The looks are declared before the controls and are therefore destroyed after them.
        GategridValueSliderLAF sliderLook;
        GategridRateComboLAF comboLook;
        GategridRandomButtonLAF randomLook;
        ExportAllButtonLAF exportLook;

        juce::Component top;
        top.setSize (700 * k, 120 * k);
        GategridLengthTextControl range, compact;
        compact.backgroundColour = juce::Colour (0xff383b4f);
        compact.cornerSize = 3.0f;
        compact.compactSeparator = true;
        compact.numberColour = compact.separatorColour = juce::Colours::white;
        // The maximum first again: against the starting 8 the end of 20 would be cut.
        compact.setMaximum (32);
        compact.setRange (4, 20);

        juce::Slider blocks (juce::Slider::LinearHorizontal, juce::Slider::NoTextBox);
        blocks.setRange (0, 2, 1);
        blocks.setValue (1, juce::dontSendNotification);
        // Values 0, 1 and 2 read "4", "8" and "16". The limit keeps the shift count valid for
        // values outside the slider's range; at 1 the gallery shows "8".
        blocks.textFromValueFunction = [] (double v) { return juce::String (4 << juce::jlimit (0, 2, juce::roundToInt (v))); };
        blocks.setLookAndFeel (&sliderLook);

        juce::ComboBox rate;
        rate.addItem ("1/16", 1);
        rate.setSelectedId (1, juce::dontSendNotification);
        rate.setLookAndFeel (&comboLook);

        juce::TextButton up;
        HeldDownButton down;
        up.setLookAndFeel (&randomLook);
        down.setLookAndFeel (&randomLook);

        KvDrawableButton exportAll ("exportGategrid", juce::DrawableButton::ImageFitted);
        exportAll.setImagesFromRegistry ("exportAll", "exportAllActive");
        exportAll.setLookAndFeel (&exportLook);

        // Matched to the next array by index, so the order of both has to stay the same.
        // Multiplying a rectangle by k scales position and size alike.
        const juce::Rectangle<int> bounds[] = { { 10, 10, 120, 40 }, { 10, 60, 120, 24 }, { 150, 10, 100, 40 }, { 150, 60, 80, 24 }, { 270, 10, 90, 90 }, { 380, 10, 90, 90 }, { 500, 10, 80, 80 } };
        juce::Component* controls[] = { &range, &compact, &blocks, &rate, &up, &down, &exportAll };
        for (size_t i = 0; i < std::size (controls); ++i)
        {
            controls[i]->setBounds (bounds[i] * k);
            top.addAndMakeVisible (controls[i]);
        }
        DesktopWindow window (top);
        const auto name = "gategrid-controls-x" + juce::String (k);
        const auto shot = saveScreenshot (top, name);
        ASSERT_TRUE (shot.isValid()) << name;
        // Takes start and width as fractions of the control's width, so the same checks serve both
        // sizes. For a range control 120 wide the slices below are 0..41, 41..79 and 79..120.
        const auto areaOf = [&] (juce::Component& c, float x, float w) // a vertical slice of a control
        {
            return juce::Rectangle<int> (c.getX() + juce::roundToInt (x * (float) c.getWidth()), c.getY(),
                                         juce::roundToInt (w * (float) c.getWidth()), c.getHeight());
        };

        // Range: the numbers in theirs, "<>" in its colour between them.
        const juce::Colour number (0xff94cdfa), separator (0xffa2a7c5);
        EXPECT_GT (countColour (shot, areaOf (range, 0.0f, 0.34f), number), 0) << name;
        EXPECT_GT (countColour (shot, areaOf (range, 0.66f, 0.34f), number), 0) << name;
        EXPECT_GT (countColour (shot, areaOf (range, 0.34f, 0.32f), separator), 0) << name;
        EXPECT_EQ (countColour (shot, areaOf (range, 0.34f, 0.32f), number), 0) << name;
        EXPECT_EQ (shot.getPixelAt (compact.getX() + compact.getWidth() / 2, compact.getY() + 1), juce::Colour (0xff383b4f)) << name;
        EXPECT_GT (countColour (shot, compact.getBounds(), juce::Colours::white), 0) << name;
        // A tenth of the width, 12 pixels of 120, round the centre. The compact numbers are white
        // too, and a wider area could find them instead of the separator.
        const auto middle = compact.getBounds().withSizeKeepingCentre (juce::roundToInt (0.1f * (float) compact.getWidth()), compact.getHeight());
        EXPECT_GT (countColour (shot, middle, juce::Colours::white), 0) << name << ": the compact \"<>\" whole in the middle";

        // Block count: icon, then the value; no track across the slider.
        const float W = (float) blocks.getWidth();
        // At 100 x 40 the icon starts 5 pixels in and is min (24.8, 38) = 24.8 wide, cut to 24;
        // the lower limits of 2 and 8 apply to much smaller sliders.
        const float p = juce::jmax (2.0f, W * 0.05f), isz = juce::jmax (8.0f, juce::jmin (0.62f * (float) blocks.getHeight(), 0.38f * W));
        const auto iconArea = juce::Rectangle<int> (blocks.getX() + (int) p, blocks.getY(), (int) isz, blocks.getHeight());
        EXPECT_GT (countPixels (shot, iconArea, [] (juce::Colour c) { return c.getAlpha() > 0; }), 0) << name;
        const auto textArea = juce::Rectangle<int> (iconArea.getRight() + 1, blocks.getY(), blocks.getRight() - iconArea.getRight() - 1,
                                                    blocks.getHeight());
        EXPECT_GT (countColour (shot, textArea, juce::Colour (GategridValueSliderLAF::textColour)), 0) << name;
        // The last pixel column must stay fully transparent, while a track drawn across the slider
        // would reach into it.
        EXPECT_EQ (countPixels (shot, { blocks.getRight() - 1, blocks.getY(), 1, blocks.getHeight() },
                                [] (juce::Colour c) { return c.getAlpha() > 0; }),
                   0)
            << name;

        // RATE: text only.
        EXPECT_GT (countColour (shot, rate.getBounds(), juce::Colour (GategridRateComboLAF::boxText)), 0) << name;
        EXPECT_EQ (shot.getPixelAt (rate.getX() + 1, rate.getY() + 1).getAlpha(), 0) << name;

        // Random: the inner disc about 4 % darker when pressed; the outer disc's top unchanged.
        const auto centreOf = [&] (juce::Component& c) { return shot.getPixelAt (c.getX() + c.getWidth() / 2, c.getY() + c.getHeight() / 2); };
        const auto upCentre = centreOf (up), downCentre = centreOf (down);
        // The centre is expected halfway between the two colours; for red that is (84 + 64) / 2 =
        // 74. The tolerance absorbs rounding in the drawing.
        EXPECT_TRUE (near (upCentre, juce::Colour (0xff545a74).interpolatedWith (juce::Colour (0xff40455b), 0.5f), 3))
            << name << " " << upCentre.toDisplayString (true);
        // Measured against the colour just read from the other button and not against a constant,
        // so the check is about the darkening alone.
        EXPECT_TRUE (near (downCentre, GategridRandomButtonLAF::pressed (upCentre), 2)) << name << " " << downCentre.toDisplayString (true);
        // A point 84/180 of the height above the centre: 45 - 42 = 3 pixels below the top at a
        // height of 90, and 90 - 84 = 6 at 180.
        const int outerTop = up.getHeight() / 2 - 84 * up.getHeight() / 180;
        EXPECT_EQ (shot.getPixelAt (up.getX() + up.getWidth() / 2, up.getY() + outerTop),
                   shot.getPixelAt (down.getX() + down.getWidth() / 2, down.getY() + outerTop))
            << name;
        EXPECT_TRUE (near (shot.getPixelAt (up.getX() + up.getWidth() / 2, up.getY() + outerTop), juce::Colour (0xff383c4f), 3)) << name;
        // Hovering changes nothing.
        juce::Image hovered (juce::Image::ARGB, up.getWidth(), up.getHeight(), true), plain = hovered.createCopy();
        {
            juce::Graphics g (hovered), h (plain);
            // Both calls draw the same button and differ in the highlighted flag alone, onto two
            // images that start out equally transparent.
            randomLook.drawButtonBackground (g, up, {}, true, false);
            randomLook.drawButtonBackground (h, up, {}, false, false);
        }
        int differing = 0;
        for (int y = 0; y < up.getHeight(); ++y)
            for (int x = 0; x < up.getWidth(); ++x)
                differing += hovered.getPixelAt (x, y) != plain.getPixelAt (x, y) ? 1 : 0;
        EXPECT_EQ (differing, 0) << name;

        // Export: "EXPORT" in the bottom quarter only.
        const int q = exportAll.getHeight() / 4;
        const juce::Colour exportText (ExportAllButtonLAF::textColour);
        EXPECT_GT (countColour (shot, exportAll.getBounds().withTrimmedTop (exportAll.getHeight() - q), exportText), 0) << name;
        EXPECT_GT (countPixels (shot, exportAll.getBounds().withTrimmedBottom (q), [] (juce::Colour c) { return c.getAlpha() > 0; }), 0)
            << name << ": the button's own image";

        // The looks live in this round of the loop; the controls let go of them before either side
        // is destroyed. For the range controls, which were given none, it changes nothing.
        for (auto* c : controls)
            c->setLookAndFeel (nullptr);
    }
}

} // namespace gategrid_controls_test
