#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class KvManager;

// Stand-in for the MIDI-learn view over the whole editor. It is itself a button: a click on it
// ends the learning of the selected command. It will take the manager's MIDI mapping once that
// exists in the model; until then it is built from the manager.
class KvMidiMappingPanel : public juce::Button
{
public:
    explicit KvMidiMappingPanel (KvManager& m) : juce::Button ("midiMappingPanel"), manager (m) {}

    // Registers a learn box over the target control while a MIDI-learn panel exists; the
    // stand-in keeps no boxes.
    template <typename Command>
    static void addMidiMappingBox (const Command&, juce::Component*) {}

    void paintButton (juce::Graphics& g, bool, bool) override
    {
        g.setColour (juce::Colours::black.withAlpha (0.3f));
        g.fillRect (shadedArea);
    }

    void clicked() override { ++clickCount; }

    KvManager& manager;
    juce::Rectangle<int> shadedArea; // editor coordinates, set by the editor's layout
    int clickCount = 0;
};
