#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class KvManager;

// Stand-in for the settings view.
class KvSettingsPanel : public juce::Component
{
public:
    explicit KvSettingsPanel (KvManager& m) : manager (m) {}

    void paint (juce::Graphics& g) override { g.fillAll (juce::Colour (0xff252835)); }

    KvManager& manager;
};
