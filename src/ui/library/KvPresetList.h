#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class KvManager;

// Stand-in for the preset list of the library view; the preset bar of the header steps through
// it. It shows nothing yet.
class KvPresetList : public juce::Component
{
public:
    explicit KvPresetList (KvManager& m) : manager (m) {}

    KvManager& manager;
};
