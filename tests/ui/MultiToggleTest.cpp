// The segmented selector driven through its window's peer: selection and notification order,
// the reselect policies, the sliding highlight on its timer (also retargeted mid-way), the fade,
// tooltips and what it draws.
#include "WidgetStage.h"

#include "ui/sequencer/KvMultiToggle.h"

#include <gtest/gtest.h>

namespace multi_toggle_test
{

using namespace lurvex::test;

namespace
{
// Pixels are compared with these by exact equality, so all four are opaque and distinct; blended
// edges of the glyphs match none of them and are not counted.
const juce::Colour offText (0xffa2a7c5), onText (0xff94cdfa), highlight (0xff4c526b), background (0xff21232d);

// Shares one event list with the onChange lambda that Rig installs, so the joined text also shows
// which of the two routes was called first.
struct Log : KvMultiToggle::Listener
{
    void multiToggleChanged (KvMultiToggle*, int index) override { events.add ("listener " + juce::String (index)); }
    juce::StringArray events;
};

// A toggle of 300 by 40 pixels, so three options get cells 100 pixels wide. The stage refers to
// the toggle and must be declared after it. The log is declared last and therefore dies first.
struct Rig
{
    // With withHighlight false the highlight colour is fully transparent, the setting under which
    // a click selects without an animation. A count of 0 leaves the toggle without options.
    explicit Rig (int count = 3, bool withHighlight = true) : stage (toggle, { 10, 10, 300, 40 })
    {
        for (int i = 0; i < count; ++i)
        {
            KvMultiToggle::TextOption o;
            o.text = juce::String::charToString ((juce::juce_wchar) ('A' + i));
            o.fontHeight = { 1, 60.0f };
            o.offColour = offText;
            o.onColour = onText;
            o.tooltip = "option " + o.text;
            toggle.options.push_back (o);
        }
        toggle.setBackgroundStyle (background, { 1, 20.0f });
        toggle.setSegmentStyle (withHighlight ? highlight : juce::Colour (0x00000000), background, {});
        // The stage received the toggle and its bounds in the initialiser list, before any option
        // existed, so the cells are laid out again here.
        toggle.resized();
        toggle.addListener (&log);
        toggle.onChange = [this] (int i) { log.events.add ("onChange " + juce::String (i)); };
    }
    // The log is destroyed before the toggle, which would otherwise be left with a dangling
    // listener pointer.
    ~Rig() { toggle.removeListener (&log); }

    void click (int option) { stage.input->click (toggle.getCellBounds (option).getCentre(), &toggle); }
    // The animation advances on a timer, so the message loop has to run for it to finish. Returns
    // false when it is still running at the timeout, and at once with true when nothing is
    // animating.
    bool settle()
    {
        return pumpMessagesUntil ([this] { return ! toggle.isAnimating(); }, 2000);
    }
    // Empties the log as it reads it, so each check sees just the events since the previous one;
    // no events gives an empty string.
    juce::String take()
    {
        auto s = log.events.joinIntoString (", ");
        log.events.clear();
        return s;
    }

    KvMultiToggle toggle;
    HeldImageRegistry images;
    WidgetStage stage;
    Log log;
};
} // namespace

TEST (MultiToggle, ClickSlidesTheHighlightOverTenTicksAfterNotifying)
{
    Rig rig;
    auto& t = rig.toggle;
    EXPECT_EQ (t.getCellBounds (1), juce::Rectangle<float> (100, 0, 100, 40));
    rig.click (1);
    EXPECT_EQ (rig.take(), "listener 1, onChange 1") << "listeners first";
    EXPECT_TRUE (t.isAnimating());
    // The click only starts the slide. Progress leaves 0 with the first timer tick.
    EXPECT_EQ (t.getProgress(), 0.0f);
    EXPECT_FLOAT_EQ (t.getHighlightAlpha(), 0.0f) << "fades in from nothing";
    ASSERT_TRUE (rig.settle());
    EXPECT_EQ (t.getPreviousIndex(), 1);
    EXPECT_EQ (t.getSelectionBounds(), t.getCellBounds (1));

    rig.click (0);
    EXPECT_EQ (rig.take(), "listener 0, onChange 0");
    EXPECT_EQ (t.getSelectionBounds(), t.getCellBounds (1)) << "starts where it was";
    // The wait may end on a tick beyond 0.5, so the expected position is worked out from the
    // progress actually reached. The centres of options 1 and 0 lie at 150 and 50, hence 150 - 100
    // * p, which is 100 at p = 0.5.
    pumpMessagesUntil ([&] { return t.getProgress() >= 0.5f; }, 2000);
    const float p = t.getProgress();
    EXPECT_FLOAT_EQ (t.getSelectionBounds().getCentreX(), 150.0f - 100.0f * p);
    ASSERT_TRUE (rig.settle());
    EXPECT_EQ (t.getSelectionBounds(), t.getCellBounds (0));

    // The centres are 5 and 110, a quarter of the way is 5 + 0.25 * 105 = 31.25, and less half the
    // target's width of 20 that gives 21.25.
    EXPECT_EQ (KvMultiToggle::interpolateSelection ({ 0, 0, 10, 10 }, { 100, 0, 20, 10 }, 0.25f),
               juce::Rectangle<float> (21.25f, 0, 20, 10))
        << "the target's size, the centre a quarter of the way";
}

TEST (MultiToggle, ANewClickMidAnimationSlidesFromTheOldSettledOption)
{
    Rig rig;
    auto& t = rig.toggle;
    t.setSelectedIndex (0);
    EXPECT_EQ (rig.take(), "") << "no notification";
    rig.click (1);
    pumpMessagesUntil ([&] { return t.getProgress() >= 0.3f; }, 2000);
    ASSERT_TRUE (t.isAnimating());
    rig.click (2);
    // The previous index moves on only when an animation settles. Option 1 never settled, so
    // option 0 is still the origin of the slide.
    EXPECT_EQ (t.getPreviousIndex(), 0);
    EXPECT_EQ (t.getSelectedIndex(), 2);
    EXPECT_EQ (t.getProgress(), 0.0f);
    EXPECT_EQ (t.getSelectionBounds(), t.getCellBounds (0)) << "restarts from option 0";
    rig.click (2);
    EXPECT_EQ (rig.take(), "listener 1, onChange 1, listener 2, onChange 2") << "the running target again: nothing";
    t.setSelectedIndex (2); // ignored while animating towards it
    EXPECT_TRUE (t.isAnimating());
    ASSERT_TRUE (rig.settle());
    EXPECT_EQ (t.getPreviousIndex(), 2);
}

TEST (MultiToggle, ReselectPolicies)
{
    // One click on the option that is already selected: log is the text expected from Rig::take
    // and after the resulting index, with -1 for no selection.
    struct Case
    {
        const char* what;
        bool deselect, cycle, notify;
        int selected;
        const char* log;
        int after;
    };
    // A reselect that only notifies reaches the listeners but not onChange, as the index has not
    // changed. Cycling from 2, the last of three options, goes back to 0.
    const Case cases[] = {
        { "plain", false, false, false, 1, "", 1 },
        { "notify on reselect", false, false, true, 1, "listener 1", 1 },
        { "deselect", true, false, false, 1, "listener -1, onChange -1", -1 },
        { "cycle", false, true, false, 1, "listener 2, onChange 2", 2 },
        { "cycle wraps from the last", false, true, false, 2, "listener 0, onChange 0", 0 },
        { "deselect wins over cycle", true, true, true, 0, "listener -1, onChange -1", -1 },
    };
    for (const auto& k : cases)
    {
        Rig rig;
        auto& t = rig.toggle;
        t.deselectOnReselect = k.deselect;
        t.cycleOnReselect = k.cycle;
        // The flag belongs to each option rather than to the toggle. std::get throws for any other
        // kind of option, but Rig adds text options only.
        for (auto& o : t.options)
            std::get<KvMultiToggle::TextOption> (o).notifyOnReselect = k.notify;
        // Selects without animating. That matters here, because a click on the target of a running
        // animation is ignored and would never reach the policies.
        t.setSelectedIndex (k.selected);
        rig.click (k.selected);
        EXPECT_EQ (rig.take(), k.log) << k.what;
        EXPECT_EQ (t.getSelectedIndex(), k.after) << k.what;
        if (k.after == -1)
        {
            // With no new cell to slide to, the highlight keeps its place and only its alpha
            // falls, as 1 - progress.
            EXPECT_EQ (t.getSelectionBounds(), t.getCellBounds (k.selected)) << "fades out where it was";
            EXPECT_FLOAT_EQ (t.getHighlightAlpha(), 1.0f);
            pumpMessagesUntil ([&] { return t.getProgress() >= 0.5f; }, 2000);
            EXPECT_NEAR (t.getHighlightAlpha(), 1.0f - t.getProgress(), 1e-6);
        }
        ASSERT_TRUE (rig.settle());
        EXPECT_EQ (t.getPreviousIndex(), k.after) << k.what;
    }
}

TEST (MultiToggle, WithoutHighlightAClickSelectsAtOnce)
{
    Rig rig (3, false);
    auto& t = rig.toggle;
    rig.click (2);
    EXPECT_FALSE (t.isAnimating());
    EXPECT_EQ (t.getPreviousIndex(), 2);
    EXPECT_EQ (rig.take(), "listener 2, onChange 2");
    const auto shot = saveScreenshot (t, "multi-toggle-no-highlight");
    bool onSeen = false, onElsewhere = false;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 300; ++x)
        {
            // Option 2 covers x from 200 to 299, so an on-coloured pixel further left would belong
            // to an option that is not selected.
            const bool on = shot.getPixelAt (x, y) == onText;
            onSeen = onSeen || (on && x >= 200);
            onElsewhere = onElsewhere || (on && x < 200);
        }
    EXPECT_TRUE (onSeen) << "the on layer in full at the new option";
    EXPECT_FALSE (onElsewhere);
}

TEST (MultiToggle, TooltipsEmptyToggleAndDrawing)
{
    {
        Rig rig (0);
        rig.toggle.setTooltip ("the toggle");
        rig.stage.input->click ({ 150, 20 }, &rig.toggle);
        EXPECT_EQ (rig.take(), "");
        rig.stage.input->move ({ 150, 20 }, &rig.toggle);
        EXPECT_EQ (rig.toggle.getTooltip(), "the toggle");
        const auto shot = saveScreenshot (rig.toggle, "multi-toggle-empty");
        EXPECT_EQ (shot.getPixelAt (150, 20), background) << "only the background";
    }
    Rig rig;
    auto& t = rig.toggle;
    t.setTooltip ("the toggle");
    rig.stage.input->move ({ 145, 20 }, &t); // not where the pointer already is: that moves nothing
    EXPECT_EQ (t.getTooltip(), "option B");
    // The toggle is 300 wide and starts at 10, so 350 is beyond its right edge and the tooltip
    // falls back to the toggle's own.
    rig.stage.input->move ({ 350, 20 });
    EXPECT_EQ (t.getTooltip(), "the toggle");

    t.setSelectedIndex (1);
    const auto shot = saveScreenshot (t, "multi-toggle-selected");
    // The two points lie on either side of the cell boundary at x = 100, near the top edge.
    EXPECT_EQ (shot.getPixelAt (105, 3), highlight) << "the highlight over the selected cell";
    EXPECT_EQ (shot.getPixelAt (95, 3), background);
    int on = 0, off = 0;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 300; ++x)
        {
            on += (x >= 100 && x < 200 && shot.getPixelAt (x, y) == onText) ? 1 : 0;
            off += (x < 100 && shot.getPixelAt (x, y) == offText) ? 1 : 0;
        }
    EXPECT_GT (on, 0) << "selected text in its on colour";
    EXPECT_GT (off, 0) << "others in the off colour";

    // The first number picks what the percentage is taken of: 2 the first argument of resolve, 3
    // the second. An unknown one such as 9 resolves to 0.
    KvMultiToggle::RelativeLength bad { 9, 50.0f };
    EXPECT_EQ (bad.resolve (10, 20), 0.0f);
    EXPECT_EQ ((KvMultiToggle::RelativeLength { 2, 50.0f }.resolve (10, 20)), 5.0f);
    EXPECT_EQ ((KvMultiToggle::RelativeLength { 3, 50.0f }.resolve (10, 20)), 10.0f);
}

} // namespace multi_toggle_test
