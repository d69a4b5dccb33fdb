/*
 * Measures a desktop window's client area and frame by asking the X server, and nudges the
 * framework when its own idea differs. A lazily made XQueries holds the looked-up X functions and
 * the connection; its answers are physical pixels, which queryNativeFramePlacement turns into
 * logical units for refreshFrameworkPlacement to compare with the peer's bounds. Both public
 * functions belong on the message thread; off Linux they just answer empty and false.
 */
#include "ui/common/KvNativeFrame.h"

#if JUCE_LINUX
#include <X11/Xlib.h>

namespace
{
// The framework loads the X library at run time rather than linking it, so its functions are
// looked up the same way here; the connection is one of this module's own, for queries only, and
// left open to the process's end (closing it then, after the server may have gone, would fail).
struct XQueries
{
    XQueries()
    {
        if (! library.open ("libX11.so.6"))
            return;
        openDisplay = (decltype (openDisplay)) library.getFunction ("XOpenDisplay");
        queryTree = (decltype (queryTree)) library.getFunction ("XQueryTree");
        freeData = (decltype (freeData)) library.getFunction ("XFree");
        getGeometry = (decltype (getGeometry)) library.getFunction ("XGetGeometry");
        translateCoordinates = (decltype (translateCoordinates)) library.getFunction ("XTranslateCoordinates");
        sendEvent = (decltype (sendEvent)) library.getFunction ("XSendEvent");
        flush = (decltype (flush)) library.getFunction ("XFlush");
        // One missing function leaves the display null, as does a server that cannot be reached.
        // That null is what both methods below test before they call through the pointers.
        if (openDisplay != nullptr && queryTree != nullptr && freeData != nullptr
            && getGeometry != nullptr && translateCoordinates != nullptr && sendEvent != nullptr && flush != nullptr)
            display = openDisplay (nullptr);
    }

    std::optional<KvNativeFramePlacement> query (::Window window) const
    {
        if (display == nullptr || window == 0)
            return {};

        // The frame is the window's ancestor that is a child of the root window.
        ::Window root = 0, parent = 0, frame = window;
        // Each pass climbs one parent. For a client directly inside a frame, the first pass moves
        // to the frame and the second stops there; an unframed window stops at once, with frame
        // still equal to window. The bound keeps the climb finite.
        for (int depth = 0; depth < 16; ++depth)
        {
            ::Window* children = nullptr;
            unsigned int numChildren = 0;
            if (queryTree (display, frame, &root, &parent, &children, &numChildren) == 0)
                return {};
            if (children != nullptr)
                freeData (children);
            if (parent == root || parent == 0)
                break;
            frame = parent;
        }

        // XGetGeometry gives a position relative to the parent, which for a framed window is not
        // the root, so the client's origin is translated instead. The root used here was filled in
        // by the walk above.
        int clientX = 0, clientY = 0;
        ::Window child = 0;
        if (translateCoordinates (display, window, root, 0, 0, &clientX, &clientY, &child) == 0)
            return {};

        ::Window geometryRoot = 0;
        int frameX = 0, frameY = 0, unusedX = 0, unusedY = 0;
        unsigned int width = 0, height = 0, border = 0, depth = 0, clientWidth = 0, clientHeight = 0;
        if (getGeometry (display, window, &geometryRoot, &unusedX, &unusedY, &clientWidth, &clientHeight, &border, &depth) == 0)
            return {};
        const juce::Point<int> clientSize ((int) clientWidth, (int) clientHeight);
        if (frame == window)
            return KvNativeFramePlacement { { clientX, clientY }, {}, clientSize };
        if (getGeometry (display, frame, &geometryRoot, &frameX, &frameY, &width, &height, &border, &depth) == 0)
            return {};
        // Measured from inside the frame's own border: that is the corner twm puts where a place is asked.
        const auto inside = juce::Point<int> (frameX, frameY) + juce::Point<int> ((int) border, (int) border);
        // With the frame at (100, 50), a border of 2 and the client at (106, 74), the inside
        // corner is (102, 52) and the offset (4, 22).
        return KvNativeFramePlacement { { clientX, clientY }, juce::Point<int> (clientX, clientY) - inside, clientSize };
    }

    // The synthetic ConfigureNotify a window manager sends after moving a window's frame: the
    // framework answers every ConfigureNotify by asking the server where the window is.
    void sendMovedNotice (::Window window, juce::Rectangle<int> physical) const
    {
        if (display == nullptr || window == 0)
            return;
        XEvent event {};
        event.xconfigure.type = ConfigureNotify;
        event.xconfigure.send_event = True;
        event.xconfigure.display = display;
        event.xconfigure.event = window;
        event.xconfigure.window = window;
        event.xconfigure.x = physical.getX();
        event.xconfigure.y = physical.getY();
        event.xconfigure.width = physical.getWidth();
        event.xconfigure.height = physical.getHeight();
        // The event reaches the clients that selected structure events on this window, whichever
        // connection they use; False keeps it from passing up to ancestors.
        sendEvent (display, window, False, StructureNotifyMask, &event);
        // Xlib buffers requests and this one waits for no reply, so without the flush it could sit
        // until the next query.
        flush (display);
    }

    juce::DynamicLibrary library;
    Display* (*openDisplay) (const char*) = nullptr;
    Status (*queryTree) (Display*, ::Window, ::Window*, ::Window*, ::Window**, unsigned int*) = nullptr;
    int (*freeData) (void*) = nullptr;
    Status (*getGeometry) (Display*, Drawable, ::Window*, int*, int*, unsigned int*, unsigned int*, unsigned int*, unsigned int*) = nullptr;
    Bool (*translateCoordinates) (Display*, ::Window, ::Window, int, int, int*, int*, ::Window*) = nullptr;
    Status (*sendEvent) (Display*, ::Window, Bool, long, XEvent*) = nullptr;
    int (*flush) (Display*) = nullptr;
    Display* display = nullptr;
};

const XQueries& xQueries()
{
    // Never deleted, so no destructor unloads the library at exit while the connection is open. It
    // is made once: a failed set-up stays failed for the rest of the run.
    static const auto& queries = *new XQueries();
    return queries;
}
} // namespace

std::optional<KvNativeFramePlacement> queryNativeFramePlacement (juce::ComponentPeer& peer)
{
    JUCE_ASSERT_MESSAGE_THREAD
    auto placement = xQueries().query ((::Window) (juce::pointer_sized_int) peer.getNativeHandle());
    if (placement)
    {
        const auto& displays = juce::Desktop::getInstance().getDisplays();
        // The corner is converted as a position and the offset taken later as a difference,
        // because the conversion maps places, not distances. At scale 2 with the display at the
        // origin, client (212, 148) and offset (8, 44) give corner (102, 52), client (106, 74) and
        // offset (4, 22). It has to come before clientOnScreen is overwritten.
        const auto frameCorner = displays.physicalToLogical (placement->clientOnScreen - placement->frameOffset);
        const auto client = displays.physicalToLogical (juce::Rectangle<int> (placement->clientOnScreen.x, placement->clientOnScreen.y,
                                                                              placement->clientSize.x, placement->clientSize.y));
        placement->clientOnScreen = client.getPosition();
        placement->clientSize = { client.getWidth(), client.getHeight() };
        placement->frameOffset = placement->clientOnScreen - frameCorner;
    }
    return placement;
}

// False means either that both agree or that no placement could be had. The peer is not changed
// here, so its bounds may still be the old ones when this returns true.
bool refreshFrameworkPlacement (juce::ComponentPeer& peer)
{
    JUCE_ASSERT_MESSAGE_THREAD
    const auto placement = queryNativeFramePlacement (peer);
    const auto believed = peer.getBounds();
    if (! placement
        || (placement->clientOnScreen == believed.getPosition()
            && placement->clientSize == juce::Point<int> (believed.getWidth(), believed.getHeight())))
        return false;

    // The notice carries the bounds the framework already believes, not the measured ones, since
    // it only prompts the framework to ask for itself.
    const auto physical = juce::Desktop::getInstance().getDisplays().logicalToPhysical (peer.getBounds());
    xQueries().sendMovedNotice ((::Window) (juce::pointer_sized_int) peer.getNativeHandle(), physical);
    return true;
}

#else

std::optional<KvNativeFramePlacement> queryNativeFramePlacement (juce::ComponentPeer&)
{
    return {};
}

bool refreshFrameworkPlacement (juce::ComponentPeer&)
{
    return false;
}

#endif
