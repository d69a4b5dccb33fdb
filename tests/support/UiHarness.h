#pragma once

// The harness of the interface tests (lurvex_gui_tests, label gui, on the display in DISPLAY).
//
//   DesktopWindow    puts any component on the desktop as a borderless window of its own, so it
//                    has a native peer, paints and takes focus like the program's window.
//   PeerInput        sends mouse presses, drags, releases, wheel turns and keys through that
//                    window's peer (juce::ComponentPeer::handleMouseEvent, handleMouseWheel,
//                    handleKeyPress): hit tests, stock buttons, drags and key focus behave as
//                    for a user. Positions are given in any component's own coordinates.
//   EditorFixture    a ProcessorRig (real processor, scripted MIDI devices, offline blocks) with
//                    its KvEditor on the desktop and a PeerInput on it.
//   PopupSink        records what is queued with KvManager::addPopupMessage and answers it, for
//                    tests of panels without an editor.
//   ChooserSeam      answers the program's file dialogs (Kv::launchFileChooser) in place of the
//                    native ones, which a headless display may lack; FileDragSeam records the
//                    operating system's file drags (Kv::startExternalFileDrag) instead of starting them.
//   saveScreenshot   draws a component into an image and writes it as PNG into the build tree
//                    (LURVEX_SCREENSHOT_DIR, "<build>/screenshots"); the test then checks pixels
//                    of the returned image.
//
// Tests that need the X server itself (focus between windows, menus, title bars) start their
// own VirtualDisplay (support/LaunchedProcess.h), with a window manager when they need one, and
// drive it with xdotool. Only operating-system file drops call the component's handlers directly.
#include "engine/host/ProcessorRig.h"
#include "support/LaunchedProcess.h"
#include "support/PngFile.h"
#include "support/RequiredProgram.h"
#include "support/TestSupport.h"
#include "ui/common/KvEditor.h"
#include "ui/sequencer/KvMidiExport.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace lurvex::test
{
inline juce::File screenshotFolder()
{
#ifdef LURVEX_SCREENSHOT_DIR
    return juce::File (LURVEX_SCREENSHOT_DIR);
#else
    return testHome().getChildFile ("screenshots");
#endif
}

// The component as it paints itself (children included), at one image pixel per component pixel.
inline juce::Image snapshotOf (juce::Component& c)
{
    return c.createComponentSnapshot (c.getLocalBounds(), true, 1.0f);
}

// Writes the snapshot to <screenshots>/<name>.png and returns it (invalid when it could not be
// written).
inline juce::Image saveScreenshot (juce::Component& c, const juce::String& name)
{
    auto image = snapshotOf (c);
    return writePng (image, screenshotFolder().getChildFile (name + ".png")) ? image : juce::Image();
}

// A component on the desktop as a borderless top-level window, removed again when this goes.
class DesktopWindow
{
public:
    DesktopWindow (juce::Component& c, juce::Point<int> position = { 0, 0 }) : component (c)
    {
        parkRealPointer();
        component.setTopLeftPosition (position);
        component.addToDesktop (0);
        component.setVisible (true);
        pumpMessages (10);
    }

    ~DesktopWindow()
    {
        if (component.isOnDesktop())
            component.removeFromDesktop();
    }

    juce::ComponentPeer& peer() const
    {
        auto* p = component.getPeer();
        jassert (p != nullptr);
        return *p;
    }

    DesktopWindow (const DesktopWindow&) = delete;
    DesktopWindow& operator= (const DesktopWindow&) = delete;

    // Whether the display's real pointer may be somewhere other than where parkRealPointer puts
    // it: at the start, and after a test clicked through the display.
    static bool& realPointerAway()
    {
        static bool away = true;
        return away;
    }

    // Moves the display's real pointer to the screen's bottom-right corner when it may be
    // elsewhere. Windows mapped under the real pointer (ours, or those of a test process running
    // beside this one) send it crossing and motion events, which would move the mouse that
    // PeerInput drives and let go of the button it holds down (a drag would end without a drop).
    static void parkRealPointer()
    {
        if (! realPointerAway())
            return;
        const auto area = juce::Desktop::getInstance().getDisplays().getTotalBounds (false);
        runAndRead ({ "xdotool", "mousemove", "--sync", juce::String (area.getRight() - 1), juce::String (area.getBottom() - 1) });
        realPointerAway() = false;
    }

private:
    juce::Component& component;
};

// Tests of what only a window manager does (title bars, frames, menus as windows of their own):
// the test runs again as a child process of this binary on a display of its own (2400 x 1800)
// with twm, so nothing else ever maps a window there, and it is driven with xdotool. The child
// sees `childVariable` set; the parent waits for it with a time limit and ends it by its process
// id when it hangs (a window manager waiting for the user holds the whole display). Without
// Xvfb, twm, xdotool or xwininfo the test is skipped (in CI it fails, naming the package).
//
//     if (! isOwnDisplayChild (childVariable))
//         return runOnOwnDisplayWithWindowManager (childVariable);
//     ... the scenario, on the display in DISPLAY ...
inline bool isOwnDisplayChild (const char* childVariable)
{
    return juce::SystemStats::getEnvironmentVariable (childVariable, {}).isNotEmpty();
}

inline void runOnOwnDisplayWithWindowManager (const char* childVariable, int timeoutMs = 90000)
{
    LURVEX_REQUIRE_PROGRAM ("/usr/bin/Xvfb", "xvfb");
    LURVEX_REQUIRE_PROGRAM ("/usr/bin/twm", "twm");
    LURVEX_REQUIRE_PROGRAM ("/usr/bin/xdotool", "xdotool");
    // The display is only known to be managed once twm's windows show in xwininfo's list.
    LURVEX_REQUIRE_PROGRAM ("/usr/bin/xwininfo", "x11-utils");

    VirtualDisplay display;
    ASSERT_TRUE (display.start (10000, 2400, 1800)) << "Xvfb did not start";
    ASSERT_TRUE (display.startWindowManager()) << "twm did not start";

    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    const auto name = std::string (info->test_suite_name()) + "." + info->name();
    const auto self = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName().toStdString();
    const auto log = juce::File::createTempFile ("own-display.log");
    LaunchedProcess child;
    ASSERT_TRUE (child.start ({ self, "--gtest_filter=" + name },
                              { display.environmentEntry(), std::string (childVariable) + "=1" },
                              log.getFullPathName().toStdString()));
    const bool finished = child.waitForExit (timeoutMs);
    if (! finished)
        child.kill();
    EXPECT_TRUE (finished) << "the child hung and was ended:\n"
                           << log.loadFileAsString();
    if (finished)
    {
        EXPECT_EQ (child.exitCode(), 0) << log.loadFileAsString();
    }
    log.deleteFile();
}

// A real press and release of a mouse button at a screen position, through the X server (the
// display in DISPLAY); the message loop runs after each step.
inline void realClick (juce::Point<int> screen, int button = 1)
{
    runAndRead ({ "xdotool", "mousemove", "--sync", juce::String (screen.x), juce::String (screen.y) }, 2000);
    pumpMessages (50);
    runAndRead ({ "xdotool", "click", juce::String (button) }, 2000);
    pumpMessages (100);
    DesktopWindow::realPointerAway() = true; // the next window parks it again
}

// Pointer and keyboard input through the peer of a desktop component.
class PeerInput
{
public:
    explicit PeerInput (juce::Component& topLevel) : top (topLevel) {}

    // Positions: a point in target's coordinates (target null: the top-level component's).
    void move (juce::Point<float> p, juce::Component* target = nullptr) { send (toPeer (p, target), {}); }

    // The left button, unless mods name another (rightButtonModifier: a right click).
    void press (juce::Point<float> p, juce::Component* target = nullptr, juce::ModifierKeys mods = {})
    {
        const auto at = toPeer (p, target);
        const auto down = mods.isAnyMouseButtonDown() ? mods : mods.withFlags (juce::ModifierKeys::leftButtonModifier);
        send (at, mods.withoutMouseButtons());
        send (at, down);
        buttonMods = down;
    }

    void dragTo (juce::Point<float> p, juce::Component* target = nullptr) { send (toPeer (p, target), buttonMods); }

    void release (juce::Point<float> p, juce::Component* target = nullptr)
    {
        send (toPeer (p, target), buttonMods.withoutMouseButtons());
        buttonMods = {};
    }

    // Press and release at the centre of target (or at p in its coordinates).
    void click (juce::Component& target, juce::ModifierKeys mods = {})
    {
        click (target.getLocalBounds().getCentre().toFloat(), &target, mods);
    }

    void click (juce::Point<float> p, juce::Component* target = nullptr, juce::ModifierKeys mods = {})
    {
        press (p, target, mods);
        release (p, target);
    }

    void wheel (juce::Point<float> p, float deltaY, juce::Component* target = nullptr)
    {
        juce::MouseWheelDetails details;
        details.deltaX = 0.0f;
        details.deltaY = deltaY;
        details.isReversed = false;
        details.isSmooth = false;
        details.isInertial = false;
        peer().handleMouseWheel (juce::MouseInputSource::InputSourceType::mouse, toPeer (p, target), now(), details);
    }

    // A key as the peer hands it to the focused component (or the window); true when used.
    bool key (int keyCode, juce::ModifierKeys mods = {}, juce::juce_wchar character = 0)
    {
        return peer().handleKeyPress (juce::KeyPress (keyCode, mods, character));
    }

    juce::ComponentPeer& peer() const
    {
        auto* p = top.getPeer();
        jassert (p != nullptr);
        return *p;
    }

private:
    juce::Point<float> toPeer (juce::Point<float> p, juce::Component* target) const
    {
        return target == nullptr || target == &top ? p : top.getLocalPoint (target, p);
    }

    void send (juce::Point<float> at, juce::ModifierKeys mods)
    {
        peer().handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, mods,
                                 juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation, now());
    }

    static juce::int64 now()
    {
        // Strictly increasing, so no two events look simultaneous to the framework.
        static juce::int64 last = 0;
        last = juce::jmax (last + 1, juce::Time::currentTimeMillis());
        return last;
    }

    juce::Component& top;
    juce::ModifierKeys buttonMods;
};

// "" when every edge of r, one pixel inside, has exactly the fill colour and one pixel outside
// (where the image has one) has another; otherwise a description of the first mismatch.
inline juce::String checkFilledRectangle (const juce::Image& image, juce::Rectangle<int> r, juce::Colour fill)
{
    const auto c = r.getCentre();
    const juce::Point<int> inside[] = { { c.x, r.getY() + 1 }, { c.x, r.getBottom() - 2 }, { r.getX() + 1, c.y }, { r.getRight() - 2, c.y } };
    const juce::Point<int> outside[] = { { c.x, r.getY() - 1 }, { c.x, r.getBottom() }, { r.getX() - 1, c.y }, { r.getRight(), c.y } };
    for (auto p : inside)
        if (image.getPixelAt (p.x, p.y) != fill)
            return "inside at " + p.toString() + ": " + image.getPixelAt (p.x, p.y).toDisplayString (true);
    for (auto p : outside)
        if (image.getBounds().contains (p) && image.getPixelAt (p.x, p.y) == fill)
            return "outside at " + p.toString() + " has the fill too";
    return {};
}

// Gives c the keyboard focus and waits until it has it. Test processes running beside this one
// take the focus whenever they open a window, so a test grabs it right before sending keys.
inline bool focusForKeys (juce::Component& c)
{
    if (! c.hasKeyboardFocus (false))
        c.grabKeyboardFocus();
    return pumpMessagesUntil ([&] {
        if (! c.hasKeyboardFocus (false))
            c.grabKeyboardFocus();
        return c.hasKeyboardFocus (false);
    },
                              3000);
}

// The framework's own focus request can lose against the X server's focus time stamps on a bare
// display; the X server is then asked directly before the keyboard focus is taken.
inline bool focusWindowFor (juce::Component& c)
{
    static bool displayGivesFocus = true; // asked once per run: a refusal costs seconds
    if (! displayGivesFocus)
        return false;
    if (auto* peer = c.getPeer(); peer != nullptr && ! peer->isFocused())
        runAndRead ({ "xdotool", "windowfocus", "--sync", juce::String ((juce::pointer_sized_int) peer->getNativeHandle()) }, 1000);
    displayGivesFocus = focusForKeys (c);
    return displayGivesFocus;
}

// Stands in for the editor's popup layer where a test has none: takes every message queued with
// the manager's popup controller (those already queued first), records its type and text, and
// lets the test answer it as the user would.
class PopupSink : private KvPopupController::Listener
{
public:
    struct Message
    {
        KvPopupType type;
        juce::String text;
        std::function<void (int)> callback;
        bool answered = false;
    };

    explicit PopupSink (KvPopupController& c) : controller (c)
    {
        popupMessageAdded();
        controller.listeners.add (this);
    }

    ~PopupSink() { controller.listeners.remove (this); }

    // Runs the message's callback (when it has one) with the answer; false when there is no such
    // message or it was answered already.
    bool answer (size_t index, int value)
    {
        if (index >= messages.size() || messages[index].answered)
            return false;
        messages[index].answered = true;
        if (auto callback = messages[index].callback)
            callback (value);
        return true;
    }

    std::vector<Message> messages;

private:
    void popupMessageAdded() override
    {
        Message m;
        while (controller.popMessage (m.type, m.text, m.callback))
            messages.push_back (m);
    }

    KvPopupController& controller;
};

// While it lives, every file dialog of the program is answered with `answer` (none: cancelled)
// on the message loop, as a dialog answers; the requests are recorded.
class ChooserSeam
{
public:
    ChooserSeam()
    {
        Kv::setFileChooserLauncher ([this] (const Kv::FileChooserRequest& request, std::function<void (const juce::File&)> done) {
            requests.push_back (request);
            juce::MessageManager::callAsync ([done, chosen = answer] { done (chosen); });
        });
    }

    ~ChooserSeam() { Kv::setFileChooserLauncher ({}); }

    ChooserSeam (const ChooserSeam&) = delete;
    ChooserSeam& operator= (const ChooserSeam&) = delete;

    juce::File answer;
    std::vector<Kv::FileChooserRequest> requests;
};

// While it lives, the operating system's file drags are recorded and reported as started.
class FileDragSeam
{
public:
    struct Drag
    {
        juce::StringArray files;
        bool canMoveFiles = false;
    };

    FileDragSeam()
    {
        Kv::setExternalFileDragStarter ([this] (const juce::StringArray& files, bool canMove) {
            drags.push_back ({ files, canMove });
            return true;
        });
    }

    ~FileDragSeam() { Kv::setExternalFileDragStarter ({}); }

    FileDragSeam (const FileDragSeam&) = delete;
    FileDragSeam& operator= (const FileDragSeam&) = delete;

    std::vector<Drag> drags;
};

// A real processor (scripted MIDI devices, offline blocks) and its editor on the desktop.
struct EditorFixture
{
    explicit EditorFixture (juce::Point<int> editorSize = { 1024, 768 })
    {
        rig.manager().editorSize = { editorSize.x, editorSize.y };
        editor.reset (dynamic_cast<KvEditor*> (rig.proc().createEditorIfNeeded()));
        window = std::make_unique<DesktopWindow> (*editor);
        input = std::make_unique<PeerInput> (*editor);
    }

    ~EditorFixture()
    {
        input.reset();
        window.reset();
        // The editor goes before its processor, as in the host.
        editor.reset();
    }

    KvManager& manager() { return rig.manager(); }

    ProcessorRig rig;
    std::unique_ptr<KvEditor> editor;
    std::unique_ptr<DesktopWindow> window;
    std::unique_ptr<PeerInput> input;
};
} // namespace lurvex::test
