// The interface test harness itself: input sent through a window's peer reaches components as a
// user's would (hit tests, drags, wheel, keys to the focused component), and a display of its own
// can run a window manager.
#include "support/LaunchedProcess.h"
#include "support/UiHarness.h"

#include <gtest/gtest.h>

using namespace lurvex::test;

namespace
{
// Writes each mouse, wheel and key event it gets into log as text, so a test can compare a whole
// sequence with one string. Positions are relative to the recorder itself, whatever its place in
// the window.
struct Recorder : juce::Component
{
    void mouseDown (const juce::MouseEvent& e) override { log.add ("down " + e.getPosition().toString()); }
    void mouseDrag (const juce::MouseEvent& e) override { log.add ("drag " + e.getPosition().toString()); }
    void mouseUp (const juce::MouseEvent& e) override { log.add ("up " + e.getPosition().toString()); }
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails& w) override
    {
        log.add ("wheel " + juce::String (w.deltaY));
    }
    bool keyPressed (const juce::KeyPress& k) override
    {
        log.add ("key " + k.getTextDescription());
        // Returning true marks the key as used, so it is not offered to the parents.
        return true;
    }
    juce::StringArray log;
};
} // namespace

TEST (UiHarness, PeerInputReachesTheComponentUnderThePointer)
{
    juce::Component top;
    Recorder a, b;
    top.setSize (200, 100);
    a.setBounds (0, 0, 100, 100);
    b.setBounds (100, 0, 100, 100);
    top.addAndMakeVisible (a);
    top.addAndMakeVisible (b);
    // Without this b would not take the keyboard focus that is grabbed for it below.
    b.setWantsKeyboardFocus (true);

    // Declared after the components, so the input and the window are destroyed before what they
    // show.
    DesktopWindow window (top, { 40, 40 });
    PeerInput input (top);

    input.press ({ 10.0f, 20.0f }, &b);
    input.dragTo ({ 30.0f, 25.0f }, &b);
    // The points are in b's coordinates: b starts at x 100, so -50 is x 50 of top, in the middle
    // of a.
    input.dragTo ({ -50.0f, 25.0f }, &b); // over a: the drag stays with b
    input.release ({ -50.0f, 25.0f }, &b);
    EXPECT_EQ (b.log.joinIntoString ("; "), "down 10, 20; drag 30, 25; drag -50, 25; up -50, 25");
    EXPECT_TRUE (a.log.isEmpty());

    input.wheel ({ 5.0f, 5.0f }, 0.5f, &a);
    EXPECT_EQ (a.log.joinIntoString ("; "), "wheel 0.5");

    b.grabKeyboardFocus();
    // Focus may arrive only through the message loop, so messages are pumped until b has it or the
    // limit is reached.
    pumpMessagesUntil ([&] { return b.hasKeyboardFocus (false); }, 1000);
    ASSERT_TRUE (b.hasKeyboardFocus (false));
    EXPECT_TRUE (input.key ('z', juce::ModifierKeys::ctrlModifier, 'z'));
    // Only the last entry is compared, as b's log still holds the drag from above.
    EXPECT_EQ (b.log[b.log.size() - 1], "key ctrl + Z");

    const auto shot = saveScreenshot (top, "harness-window");
    EXPECT_EQ (shot.getWidth(), 200);
    EXPECT_TRUE (screenshotFolder().getChildFile ("harness-window.png").existsAsFile());
}

TEST (UiHarness, OwnDisplayOfAnySizeWithAWindowManager)
{
    LURVEX_REQUIRE_PROGRAM ("/usr/bin/Xvfb", "xvfb");
    LURVEX_REQUIRE_PROGRAM ("/usr/bin/twm", "twm");
    LURVEX_REQUIRE_PROGRAM ("/usr/bin/xdotool", "xdotool");
    LURVEX_REQUIRE_PROGRAM ("/usr/bin/xwininfo", "x11-utils");
    VirtualDisplay display;
    ASSERT_TRUE (display.start (10000, 2400, 1800));
    // Asked of a separate program running on the display, so this is the size other clients see;
    // trim drops the line end.
    EXPECT_EQ (display.run ({ "xdotool", "getdisplaygeometry" }).trim(), "2400 1800");
    EXPECT_TRUE (display.startWindowManager()) << "twm (Debian package twm) did not start";
}
