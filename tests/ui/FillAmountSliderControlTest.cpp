// The fill slider driven through its window's peer: layout, typed values (filter, clamping,
// escape), when the editor opens, drags on the track, the LINK toggle and what it draws.
#include "WidgetStage.h"

#include "ui/sequencer/KvFillAmountSliderControl.h"

#include <gtest/gtest.h>

using namespace lurvex::test;

namespace
{
using Control = KvFillAmountSliderControl;

// The control gets this as its text function, so a slider value of 20 makes the editor open with
// "20%".
juce::String percent (int v) { return juce::String (v) + "%"; }

// Member order matters: control is declared before stage because the stage is built around it. The
// log is declared last and so is destroyed first, which is why the destructor has to take it off
// the slider while both still exist.
struct Rig
{
    explicit Rig (juce::Rectangle<int> bounds = { 0, 0, 254, 50 }) : stage (control, bounds)
    {
        control.slider->setRange (0.0, 100.0, 1.0);
        control.slider->setDoubleClickReturnValue (true, 0.0);
        // The listener goes on after the range is set, so nothing done while configuring the
        // slider can show up in the log.
        control.slider->addListener (&log);
        control.textEntryEnabled = true;
    }
    ~Rig() { control.slider->removeListener (&log); }

    // The point is horizontally centred in the value text and 10 px down. At the default size the
    // track spans y 22.75 to 27.25, so a click here misses it although the x lies within the
    // track's width.
    juce::Point<float> onValueText() const { return control.getValueTextBounds().getCentre().withY (10.0f); }

    // Keys through the peer when the window can take the keyboard focus; on a bare display
    // that refuses it, straight to the editor's key handling (same filter, same callbacks).
    void key (int code, juce::juce_wchar ch = 0)
    {
        if (hasFocus)
            stage.input->key (code, {}, ch);
        else
            control.valueEditor.keyPressed (juce::KeyPress (code, {}, ch));
    }

    // Sends one key per character, so the editor's filter sees them singly, as with real typing,
    // and not as one pasted string.
    void type (const juce::String& text)
    {
        for (auto ch : text)
            key ((int) ch, ch);
    }

    // Stays false until a test has opened the editor and asked for the focus; keys sent before
    // that go straight to the editor.
    bool hasFocus = false;

    Control control { "FILL", percent };
    WidgetStage stage;
    SliderLog log;
};
} // namespace

TEST (FillAmountSliderControl, LayoutInDesignUnits)
{
    // At 254 x 50 the unit is 1. The track is centred vertically (22.75 + 4.5 / 2 = 25) and ends
    // at 20.54 + 159.72 = 180.26, which is also where the value text ends (129.46 + 50.8).
    const auto l = Control::computeLayout (254.0f, 50.0f);
    EXPECT_FLOAT_EQ (l.u, 1.0f);
    EXPECT_NEAR (l.trackX, 20.54f, 1e-3);
    EXPECT_NEAR (l.trackW, 159.72f, 1e-3);
    EXPECT_FLOAT_EQ (l.trackH, 4.5f);
    EXPECT_FLOAT_EQ (l.trackY, 22.75f);
    EXPECT_NEAR (l.valueText.getX(), 129.46f, 1e-3);
    EXPECT_NEAR (l.valueText.getWidth(), 50.8f, 1e-3);
    EXPECT_EQ (l.caption, juce::Rectangle<float> (19, 34, 57, 12));

    // With no area the track width falls to 0, but its height keeps a floor of 2.
    const auto none = Control::computeLayout (0.0f, 0.0f);
    EXPECT_EQ (none.trackW, 0.0f);
    EXPECT_EQ (none.trackH, 2.0f);

    Control c ("FILL", percent);
    // Twice the design size in both directions, set without a window: setSize alone must place the
    // button. It is centred vertically, 33 + 34 / 2 = 50.
    c.setSize (508, 100);
    EXPECT_EQ (c.linkButton->getBounds(), juce::Rectangle<int> (400, 33, 70, 34));
}

TEST (FillAmountSliderControl, TypedTextParsing)
{
    struct Case
    {
        const char* text;
        std::optional<double> value;
    };
    // Blanks in front are skipped and reading stops at the first character that cannot continue
    // the number, so "12%3" gives 12 while "  %12" has no number at all. No number is nullopt,
    // which differs from 0: "-5" does parse and is clamped to 0. Fractions are kept, not rounded
    // to the slider's step.
    for (const auto& c : { Case { "35%", 35.0 }, Case { " 35 ", 35.0 }, Case { "35 %", 35.0 }, Case { "", std::nullopt },
                           Case { "%", std::nullopt }, Case { "  %12", std::nullopt }, Case { "250", 100.0 },
                           Case { "12%3", 12.0 }, Case { "-5", 0.0 }, Case { "7.6", 7.6 } })
        EXPECT_EQ (Control::parseTypedValue (c.text, 0.0, 100.0), c.value) << "'" << c.text << "'";
}

TEST (FillAmountSliderControl, TypedValuesThroughTheEditor)
{
    struct Case
    {
        const char* keys;
        int finish; // return or escape
        int expected;
        const char* log;
    };
    const Case cases[] = {
        { "35%", juce::KeyPress::returnKey, 35, "value 35" },
        { "250", juce::KeyPress::returnKey, 100, "value 100" },
        { "4a-.2", juce::KeyPress::returnKey, 42, "value 42" },   // letters, signs and points are filtered out
        { "12345", juce::KeyPress::returnKey, 100, "value 100" }, // four characters at most: 1234
        { "%", juce::KeyPress::returnKey, 20, "" },
        { "77", juce::KeyPress::escapeKey, 20, "" },
    };
    for (const auto& k : cases)
    {
        Rig rig;
        // Set silently, so the log holds only what the editor commits.
        rig.control.slider->setValue (20.0, juce::dontSendNotification);
        rig.stage.input->click (rig.onValueText(), &rig.control);
        ASSERT_TRUE (rig.control.valueEditor.isVisible()) << k.keys;
        EXPECT_EQ (rig.control.valueEditor.getText(), "20%");
        // Gives posted messages a chance to run; the editor must not be closed again by something
        // left over from the click.
        pumpMessages (50);
        ASSERT_TRUE (rig.control.valueEditor.isVisible()) << "still open";
        rig.hasFocus = focusWindowFor (rig.control.valueEditor);
        // The first typed character then replaces the old text. Without this "20%" would already
        // use three of the four characters allowed.
        rig.control.valueEditor.selectAll();
        rig.type (k.keys);
        rig.key (k.finish);
        pumpMessages (50); // the editor posts its return and escape callbacks
        EXPECT_FALSE (rig.control.valueEditor.isVisible()) << k.keys;
        EXPECT_EQ (juce::roundToInt (rig.control.slider->getValue()), k.expected) << k.keys;
        // The whole log is compared, so a second value event or a drag event around the commit
        // would fail too. For "%" and for escape it must be empty: the old value is not sent
        // again.
        EXPECT_EQ (rig.log.events.joinIntoString (" "), k.log) << k.keys;
    }
}

// Four conditions are checked, each with a fresh rig: entry must be enabled, the pointer must move
// less than 3 px between press and release, the click must not be the second of a double click,
// and it must land on the value text.
TEST (FillAmountSliderControl, WhenTheEditorOpens)
{
    {
        Rig rig;
        rig.control.textEntryEnabled = false;
        rig.stage.input->click (rig.onValueText(), &rig.control);
        EXPECT_FALSE (rig.control.valueEditor.isVisible()) << "entry disabled";
    }
    {
        Rig rig;
        const auto p = rig.onValueText();
        rig.stage.input->press (p, &rig.control);
        rig.stage.input->dragTo (p + juce::Point<float> (3, 0), &rig.control);
        rig.stage.input->release (p + juce::Point<float> (3, 0), &rig.control);
        EXPECT_FALSE (rig.control.valueEditor.isVisible()) << "a drag of 3 px";
        // The pause keeps the next press from being joined with the one before it into a double
        // click, which would not open the editor.
        pumpMessages (600);
        rig.stage.input->press (p, &rig.control);
        rig.stage.input->dragTo (p + juce::Point<float> (2, 0), &rig.control);
        rig.stage.input->release (p + juce::Point<float> (2, 0), &rig.control);
        EXPECT_TRUE (rig.control.valueEditor.isVisible()) << "2 px is still a click";
        rig.control.hideValueEditor (false);
    }
    {
        Rig rig;
        const auto p = rig.onValueText();
        rig.stage.input->click (p, &rig.control);
        // With the editor hidden again the second click reaches the control itself, and a visible
        // editor afterwards could only mean it was reopened. No messages are pumped in between, so
        // the two clicks count as a double click.
        rig.control.hideValueEditor (false);
        rig.stage.input->click (p, &rig.control);
        EXPECT_FALSE (rig.control.valueEditor.isVisible()) << "a double click";
    }
    {
        Rig rig;
        rig.stage.input->click ({ 5.0f, 45.0f }, &rig.control);
        EXPECT_FALSE (rig.control.valueEditor.isVisible()) << "outside the value text";
    }
}

TEST (FillAmountSliderControl, TrackDragLinkToggleAndDrawing)
{
    Rig rig;
    auto& c = rig.control;
    const auto l = Control::computeLayout (254.0f, 50.0f);
    // 22.75 + 2.25 = 25, the middle of the track, used for both the pointer and the sampled
    // pixels.
    const float y = l.trackY + l.trackH / 2.0f;

    const auto shotAt = [&] (const char* name) { return saveScreenshot (c, name); };
    auto shot = shotAt ("fill-zero");
    const juce::Colour thumb (0xff94cdfa);
    EXPECT_EQ (shot.getPixelAt (juce::roundToInt (l.trackX), juce::roundToInt (y)), thumb) << "thumb centred on the left end";
    EXPECT_EQ (shot.getPixelAt (juce::roundToInt (l.trackX + l.trackW / 2), juce::roundToInt (y)), juce::Colour (0xff373b4e)) << "track";

    // A press does not move the value; a drag does, by its travel.
    rig.stage.input->press ({ l.trackX + 40.0f, y }, &c);
    EXPECT_EQ (c.slider->getValue(), 0.0);
    // The pointer travels 360 px, more than the track's 159.72, so the value must stop at the
    // maximum. The press at 40 px from the left end adds nothing.
    rig.stage.input->dragTo ({ l.trackX + 400.0f, y }, &c);
    rig.stage.input->release ({ l.trackX + 400.0f, y }, &c);
    EXPECT_EQ (c.slider->getValue(), 100.0);
    EXPECT_EQ (rig.log.events[0], "start");
    shot = shotAt ("fill-full");
    EXPECT_EQ (shot.getPixelAt (juce::roundToInt (l.trackX + l.trackW), juce::roundToInt (y)), thumb) << "thumb on the right end";
    // The middle has the same colour at 100 as at 0: the track draws no filled part behind the
    // thumb.
    EXPECT_EQ (shot.getPixelAt (juce::roundToInt (l.trackX + l.trackW / 2), juce::roundToInt (y)), juce::Colour (0xff373b4e));

    // Counts exact colour matches only. Blended glyph edges do not count, so a result above 0
    // needs at least one pixel fully in the text colour.
    const auto textPixels = [] (const juce::Image& s, juce::Rectangle<int> r, juce::Colour colour) {
        int n = 0;
        for (int yy = r.getY(); yy < r.getBottom(); ++yy)
            for (int x = r.getX(); x < r.getRight(); ++x)
                n += s.getPixelAt (x, yy) == colour ? 1 : 0;
        return n;
    };
    const auto link = c.linkButton->getBounds();
    EXPECT_FALSE (c.linkButton->getToggleState());
    EXPECT_GT (textPixels (shot, link, juce::Colour (0xffa2a7c5)), 0) << "LINK off";
    EXPECT_EQ (checkFilledRectangle (shot, { link.getX() + 3, link.getY() + 3, link.getWidth() - 6, 2 }, juce::Colour (0xff373b4e)).isEmpty(), false);
    rig.stage.input->click (*c.linkButton);
    EXPECT_TRUE (c.linkButton->getToggleState());
    shot = shotAt ("fill-link-on");
    EXPECT_GT (textPixels (shot, link, thumb), 0) << "LINK on";
    EXPECT_GT (textPixels (shot, l.caption.toNearestInt(), juce::Colour (0xffa2a7c5)), 0) << "caption";
    EXPECT_GT (textPixels (shot, l.valueText.toNearestInt(), juce::Colour (0xffeeeeee)), 0) << "value text";

    // Painting is called directly on a control without area. The image starts out cleared, so any
    // drawing at the sampled pixel, such as a track at its minimum height of 2, would leave alpha
    // there.
    c.setSize (0, 0);
    juce::Image empty (juce::Image::ARGB, 4, 4, true);
    juce::Graphics g (empty);
    c.paint (g);
    EXPECT_EQ (empty.getPixelAt (1, 1).getAlpha(), 0);
}
