// The program's main window on a display of its own with twm, a window manager that puts a title
// bar above every window without saying how large its frame is: after idle spells long enough for
// the framework to let go of the window's back buffer, a hover and a click leave the window where
// it was, and the click lands on the control it pressed; resized by the editor's corner, it keeps
// its top left corner.
#include "app/KvStandaloneWindow.h"
#include "support/UiHarness.h"
#include "support/XScreen.h"
#include "ui/common/KvEditor.h"
#include "ui/controls/KvHeaderPanel.h"

#include <gtest/gtest.h>

using namespace lurvex::test;

namespace
{
const std::string display = juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).toStdString();

// Where the X server has the window's client area.
juce::Rectangle<int> onScreen (juce::Component& window)
{
    const auto a = windowAreaOnScreen (display, (unsigned long) (juce::pointer_sized_int) window.getPeer()->getNativeHandle());
    return a.size() == 4 ? juce::Rectangle<int> (a[0], a[1], a[2], a[3]) : juce::Rectangle<int>();
}

// The framework lets a window's back buffer go after three seconds without a repaint.
void idle() { pumpMessages (3500); }
} // namespace

TEST (MainWindowUnderWindowManager, StaysWherePlacedThroughIdleSpellsHoversAndClicks)
{
    constexpr const char* childVariable = "LURVEX_MAIN_WINDOW_CHILD";
    if (! isOwnDisplayChild (childVariable))
        return runOnOwnDisplayWithWindowManager (childVariable);

    auto window = std::make_unique<KvStandaloneWindow> ("Lurvex 4");
    window->setVisible (true);
    auto& editor = *dynamic_cast<KvEditor*> (window->getHolder().getEditor());
    auto& button = editor.headerPanel->settingsButton;

    // Wherever twm first put it: the place it keeps for a whole second.
    juce::Rectangle<int> placed;
    int steadyChecks = 0;
    ASSERT_TRUE (pumpMessagesUntil ([&] {
        const auto now = onScreen (*window);
        steadyChecks = now == placed && ! now.isEmpty() ? steadyChecks + 1 : 0;
        placed = now;
        return steadyChecks >= 20;
    },
                                    10000))
        << placed.toString();
    ASSERT_EQ (placed.getWidth(), window->getWidth());
    EXPECT_TRUE (pumpMessagesUntil ([&] { return window->getScreenBounds() == placed; }, 2000))
        << "where the window believes it is: " << window->getScreenBounds().toString() << ", on screen " << placed.toString();

    const auto buttonOnScreen = [&] { return onScreen (*window).getPosition() + window->getLocalPoint (&button, button.getLocalBounds().getCentre()); };
    auto expectStillPlaced = [&] {
        EXPECT_EQ (onScreen (*window).toString(), placed.toString());
        EXPECT_EQ (window->getScreenBounds().toString(), placed.toString()) << "where the window believes it is";
    };

    for (const auto view : { KvEditor::Settings, KvEditor::Main })
    {
        SCOPED_TRACE (view);

        // The pointer comes to rest on the button: its hover is drawn.
        idle();
        const auto at = buttonOnScreen();
        runAndRead ({ "xdotool", "mousemove", "--sync", juce::String (at.x), juce::String (at.y) }, 2000);
        pumpMessages (300);
        expectStillPlaced();

        // Pressed there after another idle spell, and released after a moment.
        idle();
        runAndRead ({ "xdotool", "mousedown", "1" }, 2000);
        pumpMessages (250);
        runAndRead ({ "xdotool", "mouseup", "1" }, 2000);
        // A loaded machine may take a while to deliver the click: wait for it, not for a set time.
        EXPECT_TRUE (pumpMessagesUntil ([&] { return editor.currentView == view; }, 10000))
            << "the release landed on the pressed button";
        pumpMessages (300);
        expectStillPlaced();

        // And away, out of the window.
        runAndRead ({ "xdotool", "mousemove", "--sync", juce::String (placed.getRight() + 40), juce::String (placed.getY() + 40) }, 2000);
        pumpMessages (50);
    }

    // Back on the main view, the editor's corner dragged up and left in steps: each step asks for
    // a new size.
    const auto corner = placed.getBottomRight() - juce::Point<int> (4, 4);
    runAndRead ({ "xdotool", "mousemove", "--sync", juce::String (corner.x), juce::String (corner.y) }, 2000);
    pumpMessages (100);
    runAndRead ({ "xdotool", "mousedown", "1" }, 2000);
    pumpMessages (100);
    for (int step = 1; step <= 4; ++step)
    {
        runAndRead ({ "xdotool", "mousemove", "--sync", juce::String (corner.x - 20 * step), juce::String (corner.y - 15 * step) }, 2000);
        pumpMessages (150);
    }
    runAndRead ({ "xdotool", "mouseup", "1" }, 2000);
    // A loaded machine may take a while to apply the drag: wait until the window is smaller, the
    // window manager and the window agree on it, and it has stayed so for a while.
    juce::Rectangle<int> last;
    int steady = 0;
    pumpMessagesUntil ([&] {
        const auto now = onScreen (*window);
        steady = now == last && now.getWidth() < placed.getWidth() && window->getScreenBounds() == now ? steady + 1 : 0;
        last = now;
        return steady >= 20;
    },
                       10000);
    const auto resized = onScreen (*window);
    EXPECT_EQ (resized.getPosition().toString(), placed.getPosition().toString());
    EXPECT_LT (resized.getWidth(), placed.getWidth()) << "the drag resized the window";
    EXPECT_EQ (window->getScreenBounds().toString(), resized.toString()) << "where the window believes it is";

    window.reset();
    pumpMessages (20);
}
