#pragma once

// Where the piano-roll overlay puts its note grid, for tests and benchmarks that place a
// KvRiffView alone: the overlay's layout with every lane expanded, reduced to the grid's rectangle.
#include <juce_graphics/juce_graphics.h>

#include <algorithm>

namespace lurvex::test
{
// The grid's rectangle inside an overlay of W x Hh whose parent is parentHeight high (0: none).
inline juce::Rectangle<int> riffViewBoundsInOverlay (int W, int Hh, int parentHeight)
{
    auto pct = [] (float p, int x) { return (int) ((double) ((float) x * p) / 100.0); };
    const int H = parentHeight > 0 ? juce::roundToInt ((double) ((float) parentHeight * 93.25f) / 100.0) : Hh;
    const float pad = (float) W * 0.35f * 0.01f;
    const int P = juce::roundToInt (pad);
    const int w = juce::roundToInt (std::max (0.0f, (float) W - 2 * pad));
    const int h = juce::roundToInt (std::max (0.0f, (float) Hh - 2 * pad));
    const int t = std::min (h, pct (6.6761365f, H));
    const int b = std::min (h - t, t);
    const int y0 = P + t + b, rest = h - t - b;
    const int lanes = std::min (rest, pct (38.991478f, H));
    const int cw = std::min (w, pct (5.5220885f, W));
    return { P + cw, y0, std::max (0, w - P - cw), rest - lanes };
}

} // namespace lurvex::test
