#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Stand-in for one performance keyboard with its header.
class KvReorderableKeyboard : public juce::Component
{
public:
    // Refreshes the header from the keyboard's zone.
    void updateHeader() { ++headerUpdates; }

    int headerUpdates = 0;
};
