#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The look the two scale pickers share: their framed panel, the scrolling list of scales, the
// shadow under them and their flat text buttons. Each picker is its own look-and-feel through
// this class and decides per button which of the shared fills a button gets.
class KvScalePopupLook : public juce::LookAndFeel_V4
{
protected:
    // The list scrolls by dragging anywhere in it, with a white thumb on a dark track.
    static void setUpScaleList (juce::Viewport& viewport, juce::Component& list);
    static void setUpShadow (juce::DropShadowEffect& shadow);

    // The panel: a one-pixel light frame round a dark body, both slightly rounded.
    static void paintPanel (juce::Graphics& g, juce::Rectangle<float> panel);

    // A text button's fill: SELECT stands out, a pressed or chosen button is lit, the pointer
    // brightens a resting one; a raised button (the custom editor's SAVE and CANCEL) otherwise
    // keeps SELECT's fill.
    static juce::Colour buttonFill (bool isSelect, bool isLit, bool isHighlighted, bool isRaised = false);
    static void fillButton (juce::Graphics& g, juce::Rectangle<float> bounds, juce::Colour fill);
    static juce::Font buttonFont (const juce::Button& b);
    static void fillEditorBox (juce::Graphics& g, int width, int height, juce::Colour fill);
};
