#pragma once

#include <juce_graphics/juce_graphics.h>

// The four embedded font faces through which every text of the interface is drawn. Each getter
// returns a font of its face at height x (1 + extraFontHeight / 100), where extraFontHeight is the
// global font-size setting in percent, with the given extra kerning factor. The typeface of each
// face is made from the embedded data on first use (thread-safe) and kept until exit.
juce::Font getExtraBoldFont (float height, float extraKerning); // display face, weight 800
juce::Font getSemiBoldFont (float height, float extraKerning);  // display face, weight 600
juce::Font getBoldFont (float height, float extraKerning);      // display face, weight 700
juce::Font getMainFont (float height, float extraKerning);      // text face, weight 700

// Where the getters read the font-size setting. The global settings install their reader at
// start-up; until then (and after a null source) the extra height is 0.
using ExtraFontHeightSource = int (*)();
void setExtraFontHeightSource (ExtraFontHeightSource source);
int getExtraFontHeight();

// height x (1 + extraFontHeight / 100).
float scaleFontHeight (float height, int extraFontHeight);

enum class KvFontFace
{
    extraBold,
    semiBold,
    bold,
    main
};

// The typeface of a face, and the embedded font file it was made from.
juce::Typeface::Ptr getFontTypeface (KvFontFace face);
juce::MemoryBlock getFontFileData (KvFontFace face);
