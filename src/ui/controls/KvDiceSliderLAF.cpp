/*
 * Gives a slider's value box its transparent look and centred text: createSliderTextBox builds the
 * label, the label in turn builds and places the editor used for typing, and getLabelFont sizes
 * the text from the label's current height.
 */
#include "ui/controls/KvDiceSliderLAF.h"

#include "resources/KvFonts.h"
#include "ui/common/KvPalette.h"
#include "ui/common/KvUiHelpers.h"

namespace
{
const juce::Colour editorText (primaryText);
}

juce::TextEditor* KvDiceSliderLAF::DiceSliderTextBox::createEditorComponent()
{
    auto* editor = juce::Label::createEditorComponent();
    editor->setJustification (juce::Justification::centred);
    editor->setColour (juce::CaretComponent::caretColourId, editorText);
    return editor;
}

void KvDiceSliderLAF::DiceSliderTextBox::resized()
{
    juce::Label::resized();
    if (auto* editor = getCurrentTextEditor())
    {
        // The base layout fits the editor to the label, so the growth has to follow it. m is about
        // 3% of the height: a box 100 high gets an editor reaching roughly 3 above and below it.
        const int m = nearestEven (getHeight() * 0.03);
        editor->setBounds (0, -m, getWidth(), getHeight() + 2 * m);
    }
}

juce::Label* KvDiceSliderLAF::createSliderTextBox (juce::Slider& slider)
{
    // The slider that asked for the box takes ownership of it.
    auto* box = new DiceSliderTextBox();
    box->setJustificationType (juce::Justification::centred);
    box->setKeyboardType (juce::TextInputTarget::decimalKeyboard);
    box->setColour (juce::Label::textColourId, slider.findColour (juce::Slider::textBoxTextColourId));
    for (auto id : { (int) juce::Label::backgroundColourId, (int) juce::Label::outlineColourId, (int) juce::Label::outlineWhenEditingColourId,
                     (int) juce::TextEditor::backgroundColourId, (int) juce::TextEditor::shadowColourId,
                     (int) juce::TextEditor::outlineColourId, (int) juce::TextEditor::focusedOutlineColourId })
        box->setColour (id, juce::Colours::transparentBlack);
    box->setColour (juce::TextEditor::textColourId, editorText);
    box->setColour (juce::TextEditor::highlightedTextColourId, editorText);
    return box;
}

juce::Font KvDiceSliderLAF::getLabelFont (juce::Label& label)
{
    return getMainFont ((float) label.getHeight() * fontHeightPercent / 100.0f, 0.1f);
}
