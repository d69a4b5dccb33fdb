#pragma once

#include "ui/plugins/KvInstrumentSelector.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

class KvManager;

// Stand-in for the dice strip: the dice button, the EDIT button (reported through onEditRiff)
// and the instrument selector, in a row.
class KvControlPanel : public juce::Component
{
public:
    explicit KvControlPanel (KvManager& m) : manager (m)
    {
        instrumentSelector = std::make_unique<KvInstrumentSelector>();
        editButton.onClick = [this]
        {
            if (onEditRiff)
                onEditRiff();
        };
        addAndMakeVisible (diceButton);
        addAndMakeVisible (editButton);
        addAndMakeVisible (*instrumentSelector);
    }

    void resized() override
    {
        auto r = getLocalBounds().reduced (getHeight() / 8);
        const int w = r.getWidth() / 8;
        diceButton.setBounds (r.removeFromLeft (w));
        editButton.setBounds (r.removeFromLeft (w));
        instrumentSelector->setBounds (r.removeFromRight (w * 2));
    }

    KvManager& manager;
    juce::TextButton diceButton { "DICE" };
    juce::TextButton editButton { "EDIT" };
    std::unique_ptr<KvInstrumentSelector> instrumentSelector;
    std::function<void()> onEditRiff;
};
