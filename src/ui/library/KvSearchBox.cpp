/*
 * Lays out and paints a one-line search field with a clear button. Typing and clearing both end in
 * the editor's change callback, which passes the text on and repaints. The placeholder is painted
 * by the box itself and not by the editor, so changes of text or focus have to trigger a repaint.
 */
#include "ui/library/KvSearchBox.h"

#include "resources/KvFonts.h"
#include "ui/common/KvPalette.h"
#include "ui/library/KvFileNameFilter.h"

namespace
{
constexpr juce::uint32 outlineColour = 0xffa2a7c5;
}

KvSearchBox::KvSearchBox()
{
    editor.setJustification (juce::Justification::centredLeft);
    // No border or indents: resized alone decides where the text starts.
    editor.setBorder ({});
    editor.setIndents (0, 0);
    // The editor is transparent, so the outline and placeholder painted by the parent show
    // through.
    editor.setColour (juce::TextEditor::backgroundColourId, juce::Colour (0x00000000));
    editor.setColour (juce::TextEditor::outlineColourId, juce::Colour (0x00000000));
    editor.setColour (juce::TextEditor::focusedOutlineColourId, juce::Colour (0x00000000));
    editor.setColour (juce::TextEditor::textColourId, paleText);
    editor.setColour (juce::TextEditor::highlightColourId, juce::Colour (0xff9398b7));
    editor.setColour (juce::CaretComponent::caretColourId, paleText);
    editor.setInputFilter (new KvFileNameFilter (" -_()"), true);
    editor.onTextChange = [this] {
        if (onTextChanged)
            onTextChanged (editor.getText());
        // The placeholder appears or goes when the text becomes empty or stops being so.
        repaint();
    };

    clearButton.setImagesFromRegistry ("closeGrey", "closedown");
    clearButton.imageInsetPercent = 35;
    // The true sends the change notification, so the listener hears of the cleared text as it does
    // of typing.
    clearButton.onClick = [this] { editor.setText ({}, true); };

    addAndMakeVisible (editor);
    addAndMakeVisible (clearButton);
}

// The placeholder follows the editor's focus.
void KvSearchBox::focusOfChildComponentChanged (FocusChangeType) { repaint(); }

void KvSearchBox::resized()
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    const auto s = juce::jmin (w, h);
    clearButton.setBounds (juce::roundToInt (w - s), 0, juce::roundToInt (s), juce::roundToInt (h));
    // The editor fills what the button and left inset leave. At 200 x 40 the button starts at 160
    // and the editor at 18 with a width of 142; a box too narrow gives width 0.
    editor.setBounds (juce::roundToInt (0.45f * h), 0, juce::roundToInt (juce::jmax (0.0f, w - s - 0.45f * h)), juce::roundToInt (h));
    editor.applyFontToAllText (getSemiBoldFont (0.50f * h, 0.1f));
}

void KvSearchBox::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    // The line is centred on the rectangle's edge, so an inset of one thickness keeps it inside
    // the component.
    const auto t = 0.05f * h;
    g.setColour (juce::Colour (outlineColour));
    g.drawRoundedRectangle (t, t, juce::jmax (0.0f, w - 2.0f * t), juce::jmax (0.0f, h - 2.0f * t), 0.46f * h, t);

    if (! editor.hasKeyboardFocus (false) && editor.isEmpty())
    {
        g.setFont (getSemiBoldFont (0.45f * h, 0.1f));
        g.drawText (placeholderText, juce::Rectangle<float> (0.50f * h, 0.0f, juce::jmax (0.0f, w - 0.50f * h), h),
                    juce::Justification::centredLeft, true);
    }
}
