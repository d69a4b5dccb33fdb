#pragma once

#include "engine/KvMidiMapping.h"
#include "ui/common/KvSettingsLooks.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// The settings view's list of every MIDI-learnable command, one row per command of the command
// table, in its order: the command's name, a KEY/CC switch for commands a note may play, and a box
// with the bound note or controller. The list box makes only the visible rows and reuses them as it
// scrolls; a box builds its 129 items only when its popup opens, so no more than the open box's
// items ever exist. Every row listens to the mapping itself, so a binding made anywhere (here, by
// MIDI learn, or taken from another command) shows at once.
class MidiMappingsModel : public juce::ListBoxModel
{
public:
    // A combo box that builds its items just before its popup opens.
    class MappingComboBox : public juce::ComboBox
    {
    public:
        void showPopup() override;
        std::function<void()> onShowPopup;
    };

    class MidiMappingComponent : public juce::Component,
                                 public MappingComboLAF,
                                 private KvMidiMapping::Listener
    {
    public:
        MidiMappingComponent (KvMidiMapping& mapping, KvMidiCommandId command, const juce::String& displayName);
        ~MidiMappingComponent() override;

        void paint (juce::Graphics&) override;
        void resized() override;

        void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour&, bool, bool) override;
        void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown, int buttonX, int buttonY, int buttonW,
                           int buttonH, juce::ComboBox&) override;
        juce::PopupMenu::Options getOptionsForComboBoxPopupMenu (juce::ComboBox&, juce::Label&) override;

        // Shows the binding as the box's text, without notification.
        void updateComboText();
        // The "--" item and the 128 notes or controllers of the binding's kind, the binding selected.
        void fillComboItems();

        KvMidiMapping& mapping;
        KvMidiCommandId command;
        juce::String displayName;
        juce::TextButton keyCcSwitch;
        MappingComboBox valueBox;

    private:
        void midiMappingChanged (KvMidiCommandId id) override;
    };

    explicit MidiMappingsModel (KvMidiMapping& mapping);
    ~MidiMappingsModel() override;

    int getNumRows() override;
    void paintListBoxItem (int, juce::Graphics&, int, int, bool) override {}
    juce::Component* refreshComponentForRow (int row, bool selected, juce::Component* existing) override;

    // "--" when unbound; a note's name (empty for 128 and above) or "CC" and the controller number.
    static juce::String bindingText (KvMidiMapping::Mapping binding);

    KvMidiMapping& mapping;
};
