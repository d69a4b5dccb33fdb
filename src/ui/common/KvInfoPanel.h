#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Stand-in for the info view. It is itself a button: a click anywhere on it reaches the editor.
class KvInfoPanel : public juce::Button
{
public:
    KvInfoPanel() : juce::Button ("infoPanel") {}

    void paintButton (juce::Graphics& g, bool, bool) override { g.fillAll (juce::Colour (0xff252835)); }
};
