#pragma once

// Straight to the X server, past the framework (tests/ui/XScreen.cpp; libX11 is opened at run
// time, as the framework does): what a display really shows, and a window manager's close request.
#include <cstdint>
#include <string>
#include <vector>

namespace lurvex::test
{
// The screen's pixels in the given area (root coordinates) as 0xAARRGGBB, row by row; empty when
// the display cannot be opened or the area is not on the screen.
std::vector<std::uint32_t> grabScreenArea (const std::string& display, int x, int y, int width, int height);

// The window's area in root coordinates as the X server has it: x, y, width, height; empty when the
// display cannot be opened.
std::vector<int> windowAreaOnScreen (const std::string& display, unsigned long window);

// Asks a window to close as a window manager's close button does (WM_DELETE_WINDOW); false when
// the display cannot be opened.
bool sendCloseRequest (const std::string& display, unsigned long window);
} // namespace lurvex::test
