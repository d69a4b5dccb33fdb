/*
 * Each list row ties one MIDI command to a KEY/CC switch and a box for the note or controller
 * number. The model creates or reuses row components and points their callbacks at the row's
 * command. User input is written to the mapping, and the row's listener method brings the controls
 * back in line with what the mapping holds. A row also serves as the look-and-feel of its own two
 * controls.
 */
#include "ui/common/KvMidiMappingsModel.h"

#include "model/manager/KvMidiCommand.h"
#include "ui/common/KvPitchRangeMatrixControl.h"

namespace
{
using SettingsColours::plainText;
const juce::Colour& boxBody = SettingsColours::rowBody;
const juce::Colour& switchFrame = SettingsColours::switchOn;
const juce::Colour& switchInside = SettingsColours::darkBody;

// The framework reserves item ID 0 for no selection, so the IDs start at 1 and the numbers 0 to
// 127 become 2 to 129.
constexpr int unboundItem = 1;
constexpr int firstNumberItem = 2;

juce::String itemText (bool isNote, int number) { return isNote ? pitchRangeNoteName (number) : "CC" + juce::String (number); }
} // namespace

//==================================================================================================
void MidiMappingsModel::MappingComboBox::showPopup()
{
    // The hook runs before the popup opens, so the items can be rebuilt for the binding as it is
    // at that moment.
    if (onShowPopup)
        onShowPopup();
    juce::ComboBox::showPopup();
}

//==================================================================================================
MidiMappingsModel::MidiMappingsModel (KvMidiMapping& m) : mapping (m) {}

MidiMappingsModel::~MidiMappingsModel() = default;

int MidiMappingsModel::getNumRows() { return (int) kvNumMidiCommands; }

juce::String MidiMappingsModel::bindingText (KvMidiMapping::Mapping binding)
{
    // Unbound is tested first, whatever the kind. After that a note above 127 gives an empty text,
    // and controller 64 gives "CC64".
    if (binding.number == KvMidiMapping::Mapping::unbound)
        return "--";
    if (binding.isNote)
        return binding.number < 128 ? pitchRangeNoteName (binding.number) : juce::String();
    return "CC" + juce::String (binding.number);
}

juce::Component* MidiMappingsModel::refreshComponentForRow (int row, bool, juce::Component* existing)
{
    if (row < 0 || row >= getNumRows())
    {
        // The list hands over ownership of the old component, so one that is not returned has to
        // be deleted here. Deleting null is harmless.
        delete existing;
        return nullptr;
    }

    const auto& command = commandTable[(size_t) row];
    auto* component = dynamic_cast<MidiMappingComponent*> (existing);
    if (component == nullptr)
    {
        delete existing;
        component = new MidiMappingComponent (mapping, command.id, command.name);
    }

    // A reused component may have shown another command, so everything that depends on the row is
    // set again. Its listener registration stays as it is, because midiMappingChanged compares
    // against this field.
    component->command = command.id;
    component->displayName = command.name;
    component->keyCcSwitch.setVisible (command.acceptsNote != 0);
    component->keyCcSwitch.setToggleState (mapping.getMapping (command.id).isNote, juce::dontSendNotification);

    auto& model = mapping;
    const auto id = command.id;
    // The click inverts the stored kind instead of reading the switch, which has already toggled
    // itself by then.
    component->keyCcSwitch.onClick = [&model, id] { model.setMappingIsNote (id, ! model.getMapping (id).isNote); };
    // The raw component pointer is fine to hold because the callback belongs to that component's
    // own box.
    component->valueBox.onChange = [&model, component, id] {
        const int selected = component->valueBox.getSelectedId();
        if (selected == unboundItem)
            model.clearMapping (id);
        else if (selected >= firstNumberItem && selected < firstNumberItem + 128)
        {
            // Item 62 means number 60, stored as a note or as a controller depending on the kind
            // the mapping holds now. An ID of 0, for text that matches no item, falls through both
            // branches.
            const auto number = (std::uint8_t) (selected - firstNumberItem);
            if (model.getMapping (id).isNote)
                model.assignNote (id, number);
            else
                model.assignController (id, number);
        }
    };

    component->updateComboText();
    component->repaint();
    return component;
}

//==================================================================================================
MidiMappingsModel::MidiMappingComponent::MidiMappingComponent (KvMidiMapping& m, KvMidiCommandId id, const juce::String& name)
    : mapping (m), command (id), displayName (name)
{
    keyCcSwitch.setClickingTogglesState (true);
    keyCcSwitch.setLookAndFeel (this);
    addAndMakeVisible (keyCcSwitch);

    valueBox.setLookAndFeel (this);
    valueBox.setColour (juce::ComboBox::textColourId, plainText);
    valueBox.setColour (juce::ComboBox::backgroundColourId, boxBody);
    valueBox.onShowPopup = [this] { fillComboItems(); };
    addAndMakeVisible (valueBox);

    // Registration comes last, when both controls are set up to be updated by a change.
    mapping.addListener (this);
}

MidiMappingsModel::MidiMappingComponent::~MidiMappingComponent()
{
    // Listening stops first, so no change reaches a row that is being taken apart. The controls
    // then let go of the look-and-feel, which is this row itself.
    mapping.removeListener (this);
    keyCcSwitch.setLookAndFeel (nullptr);
    valueBox.setLookAndFeel (nullptr);
}

void MidiMappingsModel::MidiMappingComponent::midiMappingChanged (KvMidiCommandId id)
{
    // Changes to other commands arrive here too and are ignored. The updates below send no
    // notification, so they do not run the callbacks that write to the mapping.
    if (id != command)
        return;
    keyCcSwitch.setToggleState (mapping.getMapping (command).isNote, juce::dontSendNotification);
    updateComboText();
}

void MidiMappingsModel::MidiMappingComponent::updateComboText()
{
    valueBox.setText (bindingText (mapping.getMapping (command)), juce::dontSendNotification);
}

void MidiMappingsModel::MidiMappingComponent::fillComboItems()
{
    // The list is rebuilt at opening because its entries are note names or controller numbers
    // depending on the current kind.
    const auto binding = mapping.getMapping (command);
    valueBox.clear (juce::dontSendNotification);
    valueBox.addItem ("--", unboundItem);
    for (int n = 0; n < 128; ++n)
        valueBox.addItem (itemText (binding.isNote, n), n + firstNumberItem);
    // A number above 127 has no item of its own, so "--" is selected; number 60 selects item 62.
    const bool assigned = binding.number < 128;
    valueBox.setSelectedId (assigned ? binding.number + firstNumberItem : unboundItem, juce::dontSendNotification);
}

void MidiMappingsModel::MidiMappingComponent::resized()
{
    const int w = getWidth(), h = getHeight();
    // The controls share the right 35 percent, half each. A row 400 wide and 30 high gives them
    // 140 from x 260: the switch lies at 268 and the box at 338, both 54 wide and 22 high. The
    // vertical margin, 4 here, comes from the width.
    const int rw = juce::jmin (w, truncatedWholePercent (w, 35)), x0 = w - rw;
    const int hw = juce::jmin (rw, truncatedWholePercent (rw, 50));
    const int dx = truncatedWholePercent (w, 2), dy = w / 100;
    keyCcSwitch.setBounds (x0 + dx, dy, juce::jmax (0, hw - 2 * dx), juce::jmax (0, h - 2 * dy));
    valueBox.setBounds (x0 + hw + dx, dy, juce::jmax (0, rw - hw - 2 * dx), juce::jmax (0, h - 2 * dy));
}

void MidiMappingsModel::MidiMappingComponent::paint (juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();
    const int x = truncatedWholePercent (w, 5);
    g.setColour (plainText);
    g.setFont (settingsFont (h * 40.0 / 100.0));
    // The name ends at 60 percent of the width, before the controls begin at 65.
    g.drawFittedText (displayName, x, 0, juce::jmax (0, juce::jmin (w, truncatedWholePercent (w, 60)) - x), h, juce::Justification::centredLeft, 1, 1.0f);
}

void MidiMappingsModel::MidiMappingComponent::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&, bool, bool)
{
    const float w = (float) button.getWidth(), h = (float) button.getHeight();
    const bool on = button.getToggleState();
    g.setColour (switchFrame);
    g.fillRoundedRectangle (0.0f, 0.0f, w, h, h * 10.0f / 100.0f);
    // In the KEY state a darker shape one pixel smaller on each side leaves just a thin frame; in
    // the CC state the fill stays solid.
    if (on)
    {
        g.setColour (switchInside);
        g.fillRoundedRectangle (1.0f, 1.0f, juce::jmax (0.0f, w - 2.0f), juce::jmax (0.0f, h - 2.0f), (h - 2.0f) * 10.0f / 100.0f);
    }
    g.setColour (plainText);
    g.setFont (settingsFont (h * 37.5 / 100.0));
    g.drawFittedText (on ? "KEY" : "CC", button.getLocalBounds(), juce::Justification::centred, 1, 1.0f);
}

void MidiMappingsModel::MidiMappingComponent::drawComboBox (juce::Graphics& g, int width, int height, bool isButtonDown, int buttonX,
                                                            int buttonY, int buttonW, int buttonH, juce::ComboBox& box)
{
    // The colour is written only when it differs, so an ordinary repaint does not change the box.
    if (box.findColour (juce::ComboBox::backgroundColourId) != boxBody)
        box.setColour (juce::ComboBox::backgroundColourId, boxBody);
    MappingComboLAF::drawComboBox (g, width, height, isButtonDown, buttonX, buttonY, buttonW, buttonH, box);
}

juce::PopupMenu::Options MidiMappingsModel::MidiMappingComponent::getOptionsForComboBoxPopupMenu (juce::ComboBox& box, juce::Label& label)
{
    // The popup holds 129 entries, so six columns bring it down to about 22 rows.
    return MappingComboLAF::getOptionsForComboBoxPopupMenu (box, label).withMinimumNumColumns (6);
}
