#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The look of the value sliders that show their value as editable text over the framework's bar:
// a transparent value box with light centred text in the main font, and an editor that grows a
// little beyond the box so the text is not clipped while it is typed.
class KvDiceSliderLAF : public juce::LookAndFeel_V4
{
public:
    class DiceSliderTextBox : public juce::Label
    {
    public:
        juce::TextEditor* createEditorComponent() override;
        void resized() override;
    };

    juce::Label* createSliderTextBox (juce::Slider&) override;
    juce::Font getLabelFont (juce::Label&) override;

    float fontHeightPercent = 40.0f; // of the label's height
};
