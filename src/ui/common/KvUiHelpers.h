#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Small drawing and animation helpers shared by the panels.

// Shows c through the desktop's component animator, from alpha 0 to 1 in the given time. Does
// nothing for null, or when c is already visible at full alpha.
void fadeIn (juce::Component* c, int milliseconds, bool useProxy);

// Fades c out through the desktop's animator when it is showing and the time is at least 1 ms,
// and hides it at once in every case. With useProxy the animator fades an image of c; without,
// the alpha of the hidden component runs down unseen.
void fadeOut (juce::Component* c, int milliseconds, bool useProxy);

// The integer nearest to x, ties to even (the rounding of the proportional layouts).
int nearestEven (double x);

// "+12" for positive values, "0" and "-24" otherwise.
juce::String formatSigned (int value);

// The closed outline of r with corners that are cubic curves: each corner runs from rx (along the
// horizontal edge) or ry (along the vertical edge) away from the corner to the matching point on
// the other edge, with both control points 0.45 of the radius from the corner. Starts at
// (x, y + ry) and runs clockwise. A corner listed in squareCorners stays a right angle
// (juce::Path's corner flags, e.g. the top corners of a button that sits on a box's lower edge).
juce::Path makeSoftRoundedRectangle (juce::Rectangle<float> r, float rx, float ry,
                                     bool roundTopLeft = true, bool roundTopRight = true,
                                     bool roundBottomLeft = true, bool roundBottomRight = true);

// The shadow of a soft rounded box whose corner radius is cornerPercent of r's height (each
// radius limited to half the side it runs along). When a top-level window is active, the
// shadow's offset is first set from that window's size (0.1 % of its width, 0.5 % of its height).
void drawSoftRoundedShadow (juce::Graphics& g, juce::DropShadow& shadow, juce::Rectangle<float> r, float cornerPercent);

// juce::DropShadow::drawForPath that keeps the blurred outline it draws. While the shadow's radius
// and offset, the path and the area they cover stay the same, later calls only lay the kept
// outline down in the shadow's colour, which is the framework's own last step, so the pixels are
// the same as drawing afresh. Under a clip that cuts into the shadow the framework blurs a cut
// outline instead, so those calls draw afresh (and keep nothing).
class KvCachedDropShadow
{
public:
    void drawForPath (juce::Graphics&, const juce::DropShadow&, const juce::Path&);

private:
    juce::Image outline;
    juce::Path outlinePath;
    int outlineRadius = 0;
    juce::Point<int> outlineOffset;
};

// Five translucent black rounded boxes growing out from r, the widest and faintest first.
void drawLayeredShadow (juce::Graphics& g, juce::Rectangle<float> r, float corner);
// The box every layer of that shadow lies in.
juce::Rectangle<float> layeredShadowBounds (juce::Rectangle<float> r);

// A grid with equal row and column gaps in pixels whose items and content are all stretched.
juce::Grid makeStretchedGrid (int gap);

// Whether a button shows as on: its toggle state when a click toggles it, else while it is held down.
bool isButtonOn (const juce::Button& button);

// Gives the keyboard focus back to the editor that holds c (now, and once more from the message
// loop, in case the component that had it takes it back while it goes), so that the space bar
// keeps starting and stopping the transport. Nothing happens outside an editor.
void restoreEditorKeyboardFocus (juce::Component& c);

// Draws at the origin an image kept at the context's physical resolution (scale pixels per unit),
// one image pixel per physical pixel: a plain copy at whole scales.
void drawAtPhysicalScale (juce::Graphics& g, const juce::Image& image, float scale);
