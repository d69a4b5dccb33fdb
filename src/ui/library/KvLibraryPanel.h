#pragma once

#include "ui/library/KvPresetList.h"
#include "ui/library/KvSavePresetPanel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class KvManager;

// Stand-in for the library view: the members the editor uses, with a close button in the top
// right corner and the save panel along the bottom.
class KvLibraryPanel : public juce::Component
{
public:
    class RiffLane;

    explicit KvLibraryPanel (KvManager& m) : manager (m), presetList (m)
    {
        closeButton.setComponentID ("libraryClose");
        genreFilterButton.setClickingTogglesState (true);
        for (auto* c : std::initializer_list<juce::Component*> { &presetList, &closeButton, &genreFilterButton })
            addAndMakeVisible (c);
        addChildComponent (savePresetPanel);
        savePresetPanel.closeButton.onClick = [this] { showSavePanel (false); };
        savePresetPanel.onPresetSaved = [this] { showSavePanel (false); if (onCloseRequested) onCloseRequested(); };
        addChildComponent (genreFilterPopup);
    }

    // Re-reads the library and re-selects the current browser entry.
    void refresh()
    {
        ++refreshCount;
        presetList.rebuildPresetList (false);
        presetList.selectPreset (presetList.presetManager.currentPresetKey);
    }

    // With true shows the save panel, with false hides it.
    void showSavePanel (bool saveMode) { savePresetPanel.setVisible (saveMode); }

    void resized() override
    {
        auto r = getLocalBounds();
        const int band = juce::jmax (1, r.getHeight() / 16);
        auto top = r.removeFromTop (band);
        presetList.rowUnitHeight = r.getHeight();
        closeButton.setBounds (top.removeFromRight (band * 2));
        genreFilterButton.setBounds (top.removeFromLeft (band * 3));
        genreFilterPopup.setBounds (r.withHeight (band * 4));
        savePresetPanel.setBounds (r.removeFromBottom (band * 3));
        presetList.setBounds (r);
    }

    KvManager& manager;
    KvPresetList presetList;
    juce::TextButton closeButton { "X" };
    KvSavePresetPanel savePresetPanel { manager, &presetList };
    juce::Component genreFilterPopup;
    juce::TextButton genreFilterButton { "GENRE" };
    std::function<void()> onCloseRequested;
    int refreshCount = 0;
};
