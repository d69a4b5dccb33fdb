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
#include "support/TestSupport.h"
#include "ui/common/KvEditor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace lurvex::test
{
inline juce::File screenshotFolder()
{
#ifdef LURVEX_SCREENSHOT_DIR
    return juce::File (LURVEX_SCREENSHOT_DIR);
#else
    return juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("lurvex-screenshots");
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

    // Moves the display's real pointer to the screen's bottom-right corner, once per process.
    // Windows mapped under the real pointer (ours, or those of a test process running beside
    // this one) send it crossing events, which would move the mouse that PeerInput drives.
    static void parkRealPointer()
    {
        static const bool parked = []
        {
            const auto area = juce::Desktop::getInstance().getDisplays().getTotalBounds (false);
            runAndRead ({ "xdotool", "mousemove", juce::String (area.getRight() - 1), juce::String (area.getBottom() - 1) });
            return true;
        }();
        juce::ignoreUnused (parked);
    }

private:
    juce::Component& component;
};

// Pointer and keyboard input through the peer of a desktop component.
class PeerInput
{
public:
    explicit PeerInput (juce::Component& topLevel) : top (topLevel) {}

    // Positions: a point in target's coordinates (target null: the top-level component's).
    void move (juce::Point<float> p, juce::Component* target = nullptr) { send (toPeer (p, target), {}); }

    void press (juce::Point<float> p, juce::Component* target = nullptr, juce::ModifierKeys mods = {})
    {
        const auto at = toPeer (p, target);
        send (at, mods.withoutMouseButtons());
        send (at, mods.withFlags (juce::ModifierKeys::leftButtonModifier));
        buttonMods = mods.withFlags (juce::ModifierKeys::leftButtonModifier);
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
