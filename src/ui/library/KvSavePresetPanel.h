#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Stand-in for the save panel of the library view.
class KvSavePresetPanel : public juce::Component
{
public:
    // Fills the name field from the current preset.
    void prefillPresetName() { ++prefillCount; }

    int prefillCount = 0;
};
