#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class KvManager;

// Stand-in for the piano-roll overlay: a close button at its top right reports onClose.
class KvRiffViewOverlay : public juce::Component
{
public:
    explicit KvRiffViewOverlay (KvManager& m) : manager (m)
    {
        setWantsKeyboardFocus (true);
        closeButton.onClick = [this]
        {
            if (onClose)
                onClose();
        };
        addAndMakeVisible (closeButton);
    }

    // Shows or hides the overlay's own MIDI-learn boxes.
    void setMidiLearnMode (bool on) { midiLearnMode = on; }

    void paint (juce::Graphics& g) override { g.fillAll (juce::Colour (0xff2e3142)); }
    void resized() override
    {
        const int side = juce::jmax (1, getHeight() / 20);
        closeButton.setBounds (getWidth() - side, 0, side, side);
    }

    KvManager& manager;
    juce::TextButton closeButton { "X" };
    std::function<void()> onClose;
    bool midiLearnMode = false;
};
