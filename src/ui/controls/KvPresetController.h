#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class KvPresetList;

// Stand-in for the preset bar of the header: the library and save buttons.
class KvPresetController : public juce::Component
{
public:
    explicit KvPresetController (KvPresetList* list) : presetList (list)
    {
        addAndMakeVisible (libraryButton);
        addAndMakeVisible (saveButton);
    }

    void resized() override
    {
        auto r = getLocalBounds();
        libraryButton.setBounds (r.removeFromLeft (r.getWidth() / 2));
        saveButton.setBounds (r);
    }

    KvPresetList* presetList;
    juce::TextButton libraryButton { "LIBRARY" };
    juce::TextButton saveButton { "SAVE" };
};
