#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

// The settings view's three-way switch for the size of every text: "DEFAULT", "+10%", "+20%",
// standing for the global setting extraFontHeight = 0, 10 or 20. A click stores the choice (saved
// and announced only when it changed) and then lays out and repaints the whole window at once,
// so every text takes the new size without reopening anything.
class KvFontSizeSelector : public juce::Component
{
public:
    static constexpr int radioGroup = 276;

    KvFontSizeSelector();
    ~KvFontSizeSelector() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    // Lays out and repaints the top-level component above c and all of its descendants, parents
    // before their children.
    static void relayoutWindowOf (juce::Component& c);

    std::array<juce::TextButton, 3> buttons;
};
