#pragma once

// The drawn buttons of the library view and the look of the pack header's fields. What a click
// does is their owners' business.

#include "ui/common/KvPalette.h"

#include <juce_gui_basics/juce_gui_basics.h>

// "Remix All": the text on the left, the dice in a box on the right.
class RemixAllButton : public juce::Button
{
public:
    RemixAllButton() : juce::Button ({}) {}
    void paintButton (juce::Graphics&, bool highlighted, bool down) override;
};

// A text or image button of a riff lane; lanes string them together side by side, so only the
// outer corners of a lane are rounded.
class RiffLaneButton : public juce::Button
{
public:
    RiffLaneButton() : juce::Button ({}) {}
    void paintButton (juce::Graphics&, bool highlighted, bool down) override;

    juce::String text; // empty: the button shows an image
    juce::Colour textColour { mutedText };
    juce::Colour textColourOn { paleText };
    juce::Drawable* image = nullptr; // from the image registry, not owned
    juce::Drawable* imageOn = nullptr;
    int imageInset = 20; // % of the height on every side
    int curvedSide = 2;  // 0: left corners rounded, 4: right corners, else none
};

// The pack header's fields: a rounded background in the editor's own background colour.
class TextEditorLAF : public juce::LookAndFeel_V4
{
public:
    void fillTextEditorBackground (juce::Graphics&, int width, int height, juce::TextEditor&) override;
};

// The genre filter's button: the chosen genres (or "Genre/Style") and a down arrow.
class GenreFilterButton : public juce::Button
{
public:
    explicit GenreFilterButton (const juce::String& name) : juce::Button (name) {}
    void paintButton (juce::Graphics&, bool highlighted, bool down) override;

    juce::String label { "Genre/Style" };
    bool isActive = false;
};
