#pragma once

#include "engine/host/KvProcessor.h"
#include "ui/controls/KvPresetController.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class KvPresetList;

// Stand-in for the top bar: logo, style selector, preset bar, undo and redo (performed here on
// the manager's undo history), MIDI learn, settings and info, in a row.
class KvHeaderPanel : public juce::Component
{
public:
    KvHeaderPanel (KvProcessor& p, KvPresetList* list) : processor (p), presetController (list)
    {
        for (auto* b : { &styleSelectorButton, &infoButton, &settingsButton, &midiLearnButton })
            b->setClickingTogglesState (true);

        // The history holds riffs only: the global lanes are read back from them afterwards.
        undoButton.onClick = [this]
        {
            processor.getManager().undoHistory.undo();
            processor.getManager().deriveGlobalLanesFromRiffs();
        };
        redoButton.onClick = [this]
        {
            processor.getManager().undoHistory.redo();
            processor.getManager().deriveGlobalLanesFromRiffs();
        };
        styleSelectorButton.onClick = [this]
        {
            if (onStyleSelectorClicked)
                onStyleSelectorClicked();
        };

        for (auto* c : getRowInOrder())
            addAndMakeVisible (c);
    }

    void resized() override
    {
        auto r = getLocalBounds();
        const auto row = getRowInOrder();
        const int w = r.getWidth() / ((int) row.size() + 1); // the preset bar takes two slots
        for (auto* c : row)
            c->setBounds (r.removeFromLeft (c == &presetController ? 2 * w : w));
    }

    KvProcessor& processor;
    juce::TextButton logoButton { "LOGO" };
    juce::TextButton styleSelectorButton { "STYLE" };
    KvPresetController presetController;
    juce::TextButton undoButton { "UNDO" };
    juce::TextButton redoButton { "REDO" };
    juce::TextButton midiLearnButton { "MIDI" };
    juce::TextButton settingsButton { "SETTINGS" };
    juce::TextButton infoButton { "INFO" };
    std::function<void()> onStyleSelectorClicked;

private:
    std::vector<juce::Component*> getRowInOrder()
    {
        return { &logoButton, &styleSelectorButton, &presetController, &undoButton, &redoButton,
                 &midiLearnButton, &settingsButton, &infoButton };
    }
};
