#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Stand-in for the instrument selector of the dice strip.
class KvInstrumentSelector : public juce::Component
{
public:
    // Opens the hosted instrument's window.
    void showPluginWindow() { ++pluginWindowRequests; }

    int pluginWindowRequests = 0;
};
