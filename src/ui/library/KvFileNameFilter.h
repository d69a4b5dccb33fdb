#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Lets through only letters, digits and the given extra characters, so that a typed or pasted
// name can name a file. Letters of every script pass, whatever the process locale.
class KvFileNameFilter : public juce::TextEditor::InputFilter
{
public:
    explicit KvFileNameFilter (const juce::String& extra) : extraCharacters (extra) {}

    juce::String filterNewText (juce::TextEditor&, const juce::String& newInput) override;

    // The filter's rule on a text of its own, without an editor.
    static juce::String filter (const juce::String& input, const juce::String& extraCharacters);

    juce::String extraCharacters;
};
