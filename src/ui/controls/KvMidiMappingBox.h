#pragma once

#include "engine/KvMidiMapping.h"
#include "model/manager/KvMidiCommand.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

// The learn box over one MIDI-learnable control while MIDI learn is shown: tinted and labelled
// ("CC74", "C3") when its command is mapped, outlined in red while its command is being learnt.
// A press reports a click at once (the owner decides what it selects); holding it for a second, a
// double-click or its small remove button clears the command's mapping.
//
// The box never toggles itself: its toggle state means "my command is being learnt" and only its
// owner sets it. It reads the mapping table and writes to it only to clear its own command and to
// end its own command's learning.
//
// The covered control is held through a safe pointer: a control may die before the box does.
class KvMidiMappingBox : public juce::Button, private juce::Timer, private juce::ComponentListener
{
public:
    static constexpr int longPressMs = 1000;

    // target may be null: the owner then places the box itself.
    KvMidiMappingBox (const KvMidiCommand& command, juce::Component* target, KvMidiMapping& mapping);
    ~KvMidiMappingBox() override;

    // Repaints and shows the remove button exactly when the command is mapped.
    void refresh();

    // The label of a mapping: "CC" and the controller number, or the note name and octave (60 is
    // "C3"); empty when unmapped or when the number lies outside 0..127.
    static juce::String labelFor (KvMidiMapping::Mapping mapping);
    // A note or controller mapping (a number other than "unbound").
    static bool isMapped (KvMidiMapping::Mapping mapping) noexcept;

    // The height of the label's font in a box whose parent is parentHeight high: 2 % of it, so a
    // label reads the same on a large control and on a small one.
    static int labelFontHeight (int parentHeight);
    // The label's text, "" when the command is unmapped.
    juce::String getLabel() const;
    // Whether the label is too large for the box: the owner then shows it beside the box.
    bool labelGoesBeside() const;
    // The strip inside the box that holds its label, in the parent's coordinates; empty when none.
    juce::Rectangle<int> insideLabelArea() const;
    // Decides where the labels of the given boxes show, and stores it in each box's labelBeside:
    // inside its box when it fits there and no earlier box's label already lies there, otherwise
    // beside it, inside area: right of it, else left, below or above, else further out, the first
    // place that covers no label placed before it. The owner runs it after every layout and
    // mapping change, and draws the labels beside boxes over its children.
    static void placeLabels (const std::vector<KvMidiMappingBox*>& boxes, juce::Rectangle<int> area);
    // Draws the label into labelBeside (the parent's graphics context); nothing when that is empty.
    void paintLabelBeside (juce::Graphics& parentGraphics) const;
    // Where the owner shows this box's label beside it, in the parent's coordinates; empty: inside.
    juce::Rectangle<int> labelBeside;

    juce::Component* getTarget() const noexcept { return target.getComponent(); }
    // Whether the box was given a control that has since been deleted.
    bool hasLostTarget() const noexcept { return hadTarget && target == nullptr; }

    void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;

    // The long-press tick, the double-click and the remove button: clears the mapping, ends this
    // command's learning and stops the long-press timer.
    void timerCallback() override;
    bool isLongPressPending() const { return isTimerRunning(); }

    const KvMidiCommandId commandId;

    // Told after a removal ended this command's learning, so the owner can update the other boxes
    // of the command and its hint.
    std::function<void()> onLearningEnded;
    // Told when the covered control is deleted.
    std::function<void()> onTargetDeleted;

    juce::DrawableButton removeButton { {}, juce::DrawableButton::ImageFitted };

private:
    void componentBeingDeleted (juce::Component&) override;
    int parentHeight() const;
    juce::Font labelFont() const;

    juce::Component::SafePointer<juce::Component> target;
    bool hadTarget = false;
    KvMidiMapping* mapping;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KvMidiMappingBox)
};
