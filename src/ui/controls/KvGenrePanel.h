#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class KvManager;

// Stand-in for the styles view: USE THIS and CANCEL at the bottom right.
class KvGenrePanel : public juce::Component
{
public:
    explicit KvGenrePanel (KvManager& m) : manager (m)
    {
        addAndMakeVisible (useThisButton);
        addAndMakeVisible (cancelButton);
    }

    // Before the view opens: clears the search and marks the current style.
    void prepareToShow() { ++prepareCount; }
    // Stops a running style preview.
    void stopPreview() { ++stopPreviewCount; }
    // Restores what a preview changed.
    void cancelChanges() { ++cancelCount; }

    void resized() override
    {
        auto r = getLocalBounds();
        auto row = r.removeFromBottom (juce::jmax (1, r.getHeight() / 12));
        cancelButton.setBounds (row.removeFromRight (row.getWidth() / 6));
        useThisButton.setBounds (row.removeFromRight (row.getWidth() / 5));
    }

    KvManager& manager;
    juce::TextButton useThisButton { "USE THIS" };
    juce::TextButton cancelButton { "CANCEL" };
    int prepareCount = 0, stopPreviewCount = 0, cancelCount = 0;
};
