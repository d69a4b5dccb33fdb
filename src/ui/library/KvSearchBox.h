#pragma once

#include "ui/common/KvDrawableButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// The library's search field: a borderless editor inside a rounded outline, a "Search.."
// placeholder while it is empty and unfocused, and a button that clears it.
class KvSearchBox : public juce::Component
{
public:
    KvSearchBox();

    void paint (juce::Graphics&) override;
    void resized() override;
    void focusOfChildComponentChanged (FocusChangeType) override;

    juce::String getText() const { return editor.getText(); }

    static constexpr const char* placeholderText = "Search..";

    // Called with the whole text after every change.
    std::function<void (juce::String)> onTextChanged;
    juce::TextEditor editor;
    KvDrawableButton clearButton { {}, juce::DrawableButton::ImageFitted };

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KvSearchBox)
};
