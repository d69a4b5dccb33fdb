#pragma once

#include "engine/KvMidiMapping.h"
#include "model/manager/KvMidiCommand.h"
#include "ui/controls/KvMidiMappingBox.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <map>

// The look of the overlay's "Clear Mappings" button: a pill with bold centred text.
class KvPanelButtonLAF : public juce::LookAndFeel_V4
{
public:
    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour&, bool highlighted, bool down) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool highlighted, bool down) override;
};

// The MIDI-learn view: a transparent layer over the whole editor with one learn box over every
// registered control, a hint line and "Clear Mappings". A click on a box selects its command for
// learning (every box of that command lights); a second click, or a click on the empty surface,
// ends the learning. The learning itself is KvMidiMapping::learningCommand, which the MIDI input
// reads.
//
// There is one overlay. The editor creates it before every panel with learnable controls and
// keeps it hidden outside its MIDI-learn view.
//
// Registering a learnable control
// -------------------------------
// A panel registers each of its learnable controls once, usually in its constructor:
//
//     KvMidiMappingPanel::addMidiMappingBox (lookupMidiCommand (kvMidiCommandId ("global-dice")), &diceButton);
//
// - The command must be a row of the command table (model/manager/KvMidiCommand.h); anything else, and a
//   null control, registers nothing.
// - Several controls may register the same command (CREATE and REMIX both carry "dice-mode"):
//   their boxes light together.
// - Without an overlay (a panel built on its own, in a tool or a test) the call does nothing.
// - The overlay places each box over its control at every layout: a hidden control gets an empty
//   box. Some commands share one control and take a part of it ("infinity-mode",
//   "infinity-counter", "infinity-active", "step-range-start", "step-range-end").
// - The overlay holds the control through a safe pointer. A control that is deleted loses its
//   box; when the command being learnt loses its last box, its learning ends.
class KvMidiMappingPanel : public juce::Button,
                           private juce::Button::Listener,
                           private KvMidiMapping::Listener,
                           private juce::AsyncUpdater
{
public:
    static constexpr const char* idleHint = "Click a control to activate MIDI learn mode.";
    static constexpr const char* noteHint = "Touch a controller or press a key on your MIDI device to assign it.\r\n"
                                            "Double-click or long tap to remove the mapping.";
    static constexpr const char* controllerHint = "Touch a controller on your MIDI device to assign it.\r\n"
                                                  "Double-click or long tap to remove the mapping.";

    explicit KvMidiMappingPanel (KvMidiMapping& mapping);
    ~KvMidiMappingPanel() override;

    // Puts a learn box for the command over the control (see above). Message thread only.
    static void addMidiMappingBox (const KvMidiCommand& command, juce::Component* control);

    // The overlay that registrations go to, or null.
    static KvMidiMappingPanel* getInstance() noexcept { return instance; }

    // The hint for the command being learnt.
    void updateHintText();

    // Drops the boxes whose control has been deleted; ends the learning of a command that lost its
    // last box.
    void dropBoxesWithoutControl();

    void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    // The labels too large for their boxes, beside the boxes.
    void paintOverChildren (juce::Graphics&) override;
    void resized() override;

    // Editor coordinates of the area painted half dark; the editor sets it at every layout.
    juce::Rectangle<int> dimmedArea;
    KvPanelButtonLAF panelButtonLookAndFeel;
    // Ordered by command id; boxes of one id stay in registration order.
    std::multimap<KvMidiCommandId, KvMidiMappingBox> mappingBoxes;
    KvMidiMapping& mapping;
    juce::Label hintLabel;
    juce::TextButton clearMappingsButton { "Clear Mappings" };

private:
    void buttonClicked (juce::Button*) override;
    void midiMappingChanged (KvMidiCommandId command) override;
    void midiMapUpdated() override;
    void handleAsyncUpdate() override;

    void setBoxesSelected (std::int32_t command, bool selected);
    // Where each box's label shows (KvMidiMappingBox::placeLabels), after a layout or a mapping change.
    void placeLabels();

    static KvMidiMappingPanel* instance;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KvMidiMappingPanel)
};

// The learn box of the command the table names key, over control. Message thread only.
inline void registerLearnBox (const char* key, juce::Component& control)
{
    KvMidiMappingPanel::addMidiMappingBox (lookupMidiCommand (kvMidiCommandId (key)), &control);
}
