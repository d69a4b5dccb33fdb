#pragma once

#include <juce_graphics/juce_graphics.h>

// One line of text that keeps every letter in a box too narrow for it: first squeezed, down to
// minimumHorizontalScale of its width, as the framework's fitted text does; when even that is too
// wide, the font is made smaller (same face) until the squeezed line fits. Nothing is replaced by
// an ellipsis, so a label stays whole at any window size and font-size setting.

// The font to draw text in within width: font itself when its line, squeezed, fits; otherwise
// the same font just small enough.
juce::Font fontToFit (const juce::Font& font, const juce::String& text, float width, float minimumHorizontalScale);

// Draws text into area in the graphics context's current font (or the smaller one above), with the
// justification given; the context's font is left as it was.
void drawShrinkingText (juce::Graphics& g, const juce::String& text, juce::Rectangle<int> area,
                        juce::Justification justification, float minimumHorizontalScale = 0.85f);
