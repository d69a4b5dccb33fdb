#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

// Where the display server has a desktop window's client area, how far that lies below and right
// of the corner of the frame a window manager put around it (nought where there is none), and the
// client area's size. Asked of the server itself: what the framework believes of the window's
// place and size can lag behind.
struct KvNativeFramePlacement
{
    juce::Point<int> clientOnScreen, frameOffset, clientSize;
};

// Empty where the platform or the server cannot tell.
std::optional<KvNativeFramePlacement> queryNativeFramePlacement (juce::ComponentPeer& peer);

// When the framework's idea of where the window is, or of its size, differs from the display
// server's, makes it ask the server again (through the notice a window manager sends when it
// moves a window).
// Returns whether it differed.
bool refreshFrameworkPlacement (juce::ComponentPeer& peer);
