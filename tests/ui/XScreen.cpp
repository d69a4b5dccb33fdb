// Test support (see support/XScreen.h). Kept apart from the framework's headers: Xlib's macros
// clash with its names.
#include "support/XScreen.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <dlfcn.h>

namespace lurvex::test
{
namespace
{
// The Xlib functions used here, looked up when the program runs, so it needs no link to libX11.
// Calls must go through these pointers, and only when handle is set and ok is true.
struct Xlib
{
    Xlib() : handle (::dlopen ("libX11.so.6", RTLD_LAZY | RTLD_LOCAL))
    {
        // ok stays true here, which is why Connection tests the handle as well.
        if (handle == nullptr)
            return;
        load (openDisplay, "XOpenDisplay");
        load (closeDisplay, "XCloseDisplay");
        load (getImage, "XGetImage");
        load (internAtom, "XInternAtom");
        load (sendEvent, "XSendEvent");
        load (sync, "XSync");
        load (translate, "XTranslateCoordinates");
        load (attributes, "XGetWindowAttributes");
    }

    ~Xlib()
    {
        if (handle != nullptr)
            ::dlclose (handle);
    }

    template <typename F>
    void load (F& f, const char* name)
    {
        // The pointer's declared type is taken on trust, so each declaration below must match the
        // function in Xlib.h.
        f = reinterpret_cast<F> (::dlsym (handle, name));
        // One missing function makes ok false for good.
        ok = ok && f != nullptr;
    }

    void* handle;
    bool ok = true;
    Display* (*openDisplay) (const char*) = nullptr;
    int (*closeDisplay) (Display*) = nullptr;
    XImage* (*getImage) (Display*, Drawable, int, int, unsigned, unsigned, unsigned long, int) = nullptr;
    Atom (*internAtom) (Display*, const char*, Bool) = nullptr;
    Status (*sendEvent) (Display*, Window, Bool, long, XEvent*) = nullptr;
    int (*sync) (Display*, Bool) = nullptr;
    Bool (*translate) (Display*, Window, Window, int, int, int*, int*, Window*) = nullptr;
    Status (*attributes) (Display*, Window, XWindowAttributes*) = nullptr;
};

// One connection of its own for the call, closed again.
struct Connection
{
    // display is null when the library or one of its functions is missing or the display cannot be
    // opened; callers need only test that.
    explicit Connection (const Xlib& x, const std::string& name)
        : xlib (x), display (x.handle != nullptr && x.ok ? x.openDisplay (name.c_str()) : nullptr)
    {
    }
    ~Connection()
    {
        if (display != nullptr)
            xlib.closeDisplay (display);
    }

    // Only a reference: the Xlib must be declared before the Connection, so that closeDisplay is
    // still loaded when the connection ends.
    const Xlib& xlib;
    Display* display;
};
} // namespace

// Returns the pixels row by row, the one at (col, row) at index row * width + col, or nothing on
// failure.
std::vector<std::uint32_t> grabScreenArea (const std::string& name, int x, int y, int width, int height)
{
    Xlib xlib;
    Connection c (xlib, name);
    // Sizes are checked before the casts below, which would turn -1 into a huge number.
    if (c.display == nullptr || width <= 0 || height <= 0)
        return {};

    // The area has to lie wholly on the screen, as XGetImage demands.
    auto* image = xlib.getImage (c.display, DefaultRootWindow (c.display), x, y, (unsigned) width, (unsigned) height,
                                 AllPlanes, ZPixmap);
    if (image == nullptr)
        return {};

    std::vector<std::uint32_t> pixels;
    pixels.reserve ((size_t) width * (size_t) height);
    // Keeps the low 24 bits and sets the top byte: 0x00123456 becomes 0xff123456.
    for (int row = 0; row < height; ++row)
        for (int col = 0; col < width; ++col)
            pixels.push_back (0xff000000u | (std::uint32_t) (XGetPixel (image, col, row) & 0xffffffu));
    // Frees the pixels too. Like XGetPixel, this is a macro calling through the image itself, so
    // neither has to be loaded.
    XDestroyImage (image);
    return pixels;
}

std::vector<int> windowAreaOnScreen (const std::string& name, unsigned long window)
{
    Xlib xlib;
    Connection c (xlib, name);
    XWindowAttributes a {};
    int x = 0, y = 0;
    Window child = 0;
    // The window's origin is translated to the root, since the position in its attributes is
    // relative to its parent, which may be a window manager's frame.
    if (c.display == nullptr || xlib.attributes (c.display, window, &a) == 0
        || ! xlib.translate (c.display, window, DefaultRootWindow (c.display), 0, 0, &x, &y, &child))
        return {};
    return { x, y, a.width, a.height };
}

// True means the request was sent, not that the window has closed.
bool sendCloseRequest (const std::string& name, unsigned long window)
{
    Xlib xlib;
    Connection c (xlib, name);
    if (c.display == nullptr)
        return false;

    XEvent event {};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = xlib.internAtom (c.display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = (long) xlib.internAtom (c.display, "WM_DELETE_WINDOW", False);
    event.xclient.data.l[1] = CurrentTime;
    xlib.sendEvent (c.display, window, False, NoEventMask, &event);
    // Waits until the server has handled the request.
    xlib.sync (c.display, False);
    return true;
}
} // namespace lurvex::test
