#pragma once

#include "model/KvPopupController.h"

#include <juce_gui_basics/juce_gui_basics.h>

// Stand-in for the popup layer over the editor's inner area. It shows no boxes yet: queued
// messages stay in the controller.
class KvPopupComponent : public juce::Component
{
public:
    explicit KvPopupComponent (KvPopupController& c) : controller (c) {}

    // Shows the layer over the editor when popups are open; with none it stays hidden.
    void bringToFront() {}

    KvPopupController& controller;
};
