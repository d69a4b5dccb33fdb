/*
 * Builds the rows of the settings view and ties them to the performance manager and the MIDI
 * manager. Data runs both ways: a row shows the manager's value without notification, and a user's
 * choice goes back through the control's callback. Item positions carry the meaning, so the order
 * in which a box is filled must match the arithmetic that reads its index. The keyboard rows
 * listen for zone changes, the output rows read their riff once when built, and the input rows are
 * filled again whenever their list refreshes. The constructors fill the boxes and show the current
 * values before they attach the callbacks.
 */
#include "ui/common/KvSettingsRows.h"

#include "engine/host/KvMidiSystem.h"

namespace
{
using namespace SettingsColours;

juce::Font mainFont (double height) { return settingsFont (height); }

// The item at the index, the value clamped into the box's items.
void showIndex (juce::ComboBox& box, int index)
{
    // The inner jmax keeps the range valid for an empty box, where the last index would be -1.
    // Nothing is notified, so showing a value never writes it back to its owner.
    box.setSelectedItemIndex (juce::jlimit (0, juce::jmax (0, box.getNumItems() - 1), index), juce::dontSendNotification);
}

std::function<bool()>& midiSystemProbe()
{
    // One probe for the whole program, made on first use. The setter assigns through the returned
    // reference, and an empty function means that the system is asked.
    static std::function<bool()> probe;
    return probe;
}
} // namespace

juce::String noMidiDevicesText()
{
    // Asked afresh on each call, so the text follows a service that appears or goes between two
    // refreshes.
    const auto& probe = midiSystemProbe();
    const bool available = probe != nullptr ? probe() : kvIsMidiSystemAvailable();
    return available ? "No MIDI devices found" : "No MIDI devices: the ALSA sequencer is not available";
}

void setMidiSystemProbe (std::function<bool()> probe) { midiSystemProbe() = std::move (probe); }

//==================================================================================================
LayoutComponent::~LayoutComponent() = default;

juce::Component& LayoutComponent::addRow (std::unique_ptr<juce::Component> row)
{
    // The reference is taken before the move, which leaves the row pointer null.
    auto& r = *row;
    rows.push_back (std::move (row));
    addAndMakeVisible (r);
    return r;
}

void LayoutComponent::resized()
{
    // With an equal grow factor and no basis of their own the rows split the height evenly: three
    // rows in 90 pixels get 30 each.
    juce::FlexBox box;
    box.flexDirection = juce::FlexBox::Direction::column;
    box.flexWrap = juce::FlexBox::Wrap::noWrap;
    box.alignContent = juce::FlexBox::AlignContent::stretch;
    box.alignItems = juce::FlexBox::AlignItems::stretch;
    box.justifyContent = juce::FlexBox::JustifyContent::flexStart;
    for (auto& row : rows)
        box.items.add (juce::FlexItem (*row).withFlex (1.0f));
    box.performLayout (getLocalBounds());
}

//==================================================================================================
PerformanceKeyboardMappingComponent::PerformanceKeyboardMappingComponent (KvPerformanceManager& pm,
                                                                          KvPerformanceManager::PerformanceFeature k,
                                                                          const juce::String& t)
    : performanceManager (pm), keyboard (k), title (t)
{
    channelBox.setLookAndFeel (&look);
    channelBox.setColour (juce::ComboBox::textColourId, plainText);
    channelBox.setColour (juce::ComboBox::backgroundColourId, darkBody);
    channelBox.addItem ("OMNI", 1);
    // Item ids start at 1 because the combo box keeps 0 for no selection. The index is therefore
    // the zone's channel value itself: OMNI is 0 and channel 5 has id 6 at index 5.
    for (int c = 1; c <= 16; ++c)
        channelBox.addItem (juce::String (c), c + 1);

    rootBox.setLookAndFeel (&look);
    rootBox.setColour (juce::ComboBox::textColourId, accent);
    rootBox.setColour (juce::ComboBox::backgroundColourId, rowBody);
    // Eleven octave roots, C-2 to C8. Key 60 gives 60 / 12 - 2 = 3, so "C3" with id 61 at index 5,
    // and index * 12 leads back to the key.
    for (int key = 0; key <= 120; key += 12)
        rootBox.addItem ("C" + juce::String (key / 12 - 2), key + 1);

    addAndMakeVisible (channelBox);
    addAndMakeVisible (rootBox);
    showZone();

    // The channel goes through the performance manager, which the audio thread reads under its lock.
    channelBox.onChange = [this] {
        // Without a selection the index is -1, which jmax turns into 0, the OMNI value, before the
        // cast to an unsigned byte.
        performanceManager.setKeyboardZoneChannel (keyboard, (std::uint8_t) juce::jmax (0, channelBox.getSelectedItemIndex()));
    };
    rootBox.onChange = [this] {
        performanceManager.setKeyboardZoneStart (keyboard, juce::jmax (0, rootBox.getSelectedItemIndex()) * 12);
    };

    // Registered last, when both boxes hold their items, since a zone change calls showZone, which
    // selects among them.
    performanceManager.listeners.add (this);
}

PerformanceKeyboardMappingComponent::~PerformanceKeyboardMappingComponent()
{
    // Stops the zone callbacks first, so none can reach the boxes while they are taken down.
    performanceManager.listeners.remove (this);
    channelBox.setLookAndFeel (nullptr);
    rootBox.setLookAndFeel (nullptr);
}

void PerformanceKeyboardMappingComponent::showZone()
{
    // The keyboard's enum value is the index of its zone, limited to the array.
    const auto zone = performanceManager.getKeyboardZones()[(size_t) juce::jlimit (0, KvPerformanceManager::numZones - 1, (int) keyboard)];
    showIndex (channelBox, zone.channel);
    // Integer division shows a root between two octaves as the C below it: key 67 gives index 5,
    // "C3". The zone keeps its 67, because the selection is not notified.
    showIndex (rootBox, zone.lowestKey / 12);
}

void PerformanceKeyboardMappingComponent::resized()
{
    // The title has the left 45 % and the labels the top 30 %, while 20 % stays free at the
    // bottom. A row of 200 by 50 leaves the boxes an area of 110 by 25 at (90, 15).
    const int w = getWidth(), h = getHeight();
    const int x = truncatedWholePercent (w, 45), y = truncatedWholePercent (h, 30);
    const int aw = w - x < 1 ? 0 : w - x;
    const int ah = juce::jmax (0, juce::jmax (0, h - y) - truncatedWholePercent (h, 20));

    juce::FlexBox box;
    box.flexDirection = juce::FlexBox::Direction::row;
    box.flexWrap = juce::FlexBox::Wrap::noWrap;
    box.alignItems = juce::FlexBox::AlignItems::stretch;
    // Each box takes 33 % of the area's width; the remaining 34 % is spread as equal margins on
    // both sides of each box.
    box.justifyContent = juce::FlexBox::JustifyContent::spaceAround;
    for (auto* b : { &channelBox, &rootBox })
        box.items.add (juce::FlexItem (*b).withWidth (aw * 0.33f).withHeight ((float) ah));
    box.performLayout (juce::Rectangle<int> (x, y, aw, ah));
}

void PerformanceKeyboardMappingComponent::paint (juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();
    g.setColour (plainText);
    g.setFont (mainFont (h * 22.0 / 100.0));
    g.drawFittedText (title, 0, 0, juce::jmin (w, truncatedWholePercent (w, 45)), h, juce::Justification::centred, 1, 1.0f);

    g.setColour (restingText);
    g.setFont (mainFont (h * 15.0 / 100.0));
    // The labels take their place from the boxes' bounds, from the row's top down to the box, so
    // they follow whatever resized() set.
    for (const auto& [box, label] : { std::pair<juce::ComboBox*, const char*> { &channelBox, "MIDI CHANNEL" }, { &rootBox, "ROOT NOTE" } })
        g.drawFittedText (label, box->getX(), 0, box->getWidth(), box->getY(), juce::Justification::centred, 1);
}

//==================================================================================================
MidiOutputComponent::MidiOutputComponent (KvMidiManager& m, std::uint8_t r, const juce::String& t)
    : midiManager (m), riff (r), title (t)
{
    deviceBox.setLookAndFeel (&look);
    deviceBox.setColour (juce::ComboBox::backgroundColourId, juce::Colours::transparentBlack);
    deviceBox.addItem ("--", 1);
    for (const auto& device : midiManager.outputDevices)
    {
        // The identifier is added before the item, so size() already counts it: the first device
        // gets id 2 and sits at item index 1, after "--".
        itemIdentifiers.add (device.identifier);
        deviceBox.addItem (device.name, itemIdentifiers.size() + 1);
    }
    if (itemIdentifiers.isEmpty())
    {
        // The large id stays clear of the device ids. The item has no identifier behind it, so it
        // is disabled to keep it from reaching deviceChosen().
        deviceBox.addItem (noMidiDevicesText(), noDevicesItemId);
        deviceBox.setItemEnabled (noDevicesItemId, false);
    }

    channelBox.setLookAndFeel (&look);
    channelBox.setColour (juce::ComboBox::backgroundColourId, darkBody);
    for (int c = 1; c <= 16; ++c)
        channelBox.addItem ("Ch. " + juce::String (c), c);

    // The current values are only shown: applying them again would reopen the riff's output.
    int channel = 1;
    juce::String openIdentifier;
    bool open = false;
    {
        // The slot is copied under the manager's lock, and the boxes are set after its release. A
        // riff number out of range keeps the defaults, channel 1 and no device.
        const juce::ScopedLock sl (midiManager.lock);
        if (riff < KvMidiManager::numRiffs)
        {
            const auto& slot = midiManager.riffOutputs[riff];
            channel = slot.channel.load();
            open = slot.output != nullptr;
            openIdentifier = slot.device.identifier;
        }
    }
    // An open device that is not among the items leaves the box without a selection, rather than
    // showing "--" for a riff that has an output.
    if (! open)
        deviceBox.setSelectedId (1, juce::dontSendNotification);
    else if (const int index = itemIdentifiers.indexOf (openIdentifier); index >= 0)
        deviceBox.setSelectedId (index + 2, juce::dontSendNotification);
    showIndex (channelBox, channel - 1);

    deviceBox.onChange = [this] { deviceChosen(); };
    channelBox.onChange = [this] {
        // These items have no OMNI entry, so the index is one below the channel: index 9 sends
        // channel 10.
        midiManager.setRiffOutputChannel (riff, (std::uint8_t) (juce::jmax (0, channelBox.getSelectedItemIndex()) + 1));
    };

    addAndMakeVisible (deviceBox);
    addAndMakeVisible (channelBox);
}

MidiOutputComponent::~MidiOutputComponent()
{
    deviceBox.setLookAndFeel (nullptr);
    channelBox.setLookAndFeel (nullptr);
}

// Turns the chosen item into a position in the manager's present device list, counted from 1, with
// 0 for no output. If the third device item is chosen and its device now stands first in that
// list, itemIdentifiers[2] is looked up and 1 is sent.
void MidiOutputComponent::deviceChosen()
{
    const int item = deviceBox.getSelectedItemIndex();
    int deviceIndex = 0;
    if (item >= 1)
    {
        // The manager's list may have been rescanned since the items were made: the device is
        // found by its identifier. One that has gone leaves the riff without output.
        const auto& identifier = itemIdentifiers[item - 1];
        // The test on deviceIndex ends the search at the first match.
        for (int i = 0; i < midiManager.outputDevices.size() && deviceIndex == 0; ++i)
            if (midiManager.outputDevices.getReference (i).identifier == identifier)
                deviceIndex = i + 1;
        // The position travels as one byte. Without the upper limit, 256 would wrap to 0 and 257
        // would open the first device.
        if (deviceIndex == 0 || deviceIndex > 255)
        {
            deviceIndex = 0;
            deviceBox.setSelectedId (1, juce::dontSendNotification);
        }
    }
    midiManager.setRiffOutputDevice (riff, (std::uint8_t) deviceIndex);
}

void MidiOutputComponent::resized()
{
    // Title 20 %, device 50 %, and the channel cell takes what is left, so pixels lost to rounding
    // end up there. A width of 200 gives cells of 40, 100 and 60, with the boxes inset by 6 at
    // each side.
    const int w = getWidth(), h = getHeight();
    const int x0 = truncatedWholePercent (w, 20), c = juce::jmax (0, w - x0);
    const juce::Rectangle<int> deviceCell (x0, 0, juce::jmin (c, truncatedWholePercent (w, 50)), h);
    const juce::Rectangle<int> channelCell (deviceCell.getRight(), 0, juce::jmax (0, w - deviceCell.getRight()), h);
    const int dx = truncatedWholePercent (w, 3), dy = truncatedWholePercent (h, 15);
    const auto inset = [dx, dy] (juce::Rectangle<int> cell) {
        return juce::Rectangle<int> (cell.getX() + dx, cell.getY() + dy, juce::jmax (0, cell.getWidth() - 2 * dx), juce::jmax (0, cell.getHeight() - 2 * dy));
    };
    deviceBox.setBounds (inset (deviceCell));
    channelBox.setBounds (inset (channelCell));
}

void MidiOutputComponent::paint (juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();
    g.setColour (plainText);
    g.setFont (mainFont (h * 40.0 / 100.0));
    g.drawFittedText (title, 0, 0, juce::jmin (w, truncatedWholePercent (w, 20)), h, juce::Justification::centred, 1, 1.0f);
}

//==================================================================================================
MidiInputsModel::MidiInputButton::MidiInputButton() { setClickingTogglesState (true); }

// Draws the state lamp at the left and the device name beside it. The hover and pressed flags are
// ignored, so only the toggle state changes the look.
void MidiInputsModel::MidiInputButton::paintButton (juce::Graphics& g, bool, bool)
{
    const float w = (float) getWidth(), h = (float) getHeight();
    const juce::Rectangle<float> area (w * 3.0f / 100.0f, h * 15.0f / 100.0f, juce::jmax (0.0f, 0.94f * w), juce::jmax (0.0f, 0.7f * h));
    const float cellWidth = juce::jmin (area.getWidth(), area.getWidth() * 11.0f / 100.0f);
    // The lamp fills the first 11 % of the area, less 1 % of the button's width at each side. A
    // width of 200 gives an area of 188 from x = 6, and a lamp about 16.7 wide from x = 8.
    const juce::Rectangle<float> indicator (area.getX() + w / 100.0f, area.getY(), juce::jmax (0.0f, cellWidth - 2.0f * w / 100.0f),
                                            area.getHeight());
    g.setColour (getToggleState() ? switchOn : darkBody);
    g.fillRoundedRectangle (indicator, area.getHeight() * 10.0f / 100.0f);

    g.setColour (plainText);
    g.setFont (mainFont (area.getHeight() * 40.0 / 100.0));
    const juce::Rectangle<float> text (area.getX() + cellWidth, area.getY(), juce::jmax (0.0f, area.getWidth() - cellWidth), area.getHeight());
    g.drawFittedText (getButtonText(), text.toNearestInt(), juce::Justification::centred, 1, 1.0f);
}

MidiInputsModel::MidiInputsModel (KvMidiManager& m) : midiManager (m) {}

MidiInputsModel::~MidiInputsModel() = default;

// Replaces and destroys the former switches; null empties the list. The row count changes with
// this, so the list box needs updateContent() afterwards to show it.
void MidiInputsModel::setInputSwitches (std::unique_ptr<MidiInputSwitches> switches) { inputSwitches = std::move (switches); }

int MidiInputsModel::getNumRows() { return inputSwitches != nullptr ? midiManager.inputDevices.size() : 0; }

juce::Component* MidiInputsModel::refreshComponentForRow (int row, bool, juce::Component* existing)
{
    if (row < 0 || row >= getNumRows())
    {
        // The existing component is handed over with the call: it must be returned or deleted
        // here, or it would leak.
        delete existing;
        return nullptr;
    }

    // The cast also yields null for a null component, so one branch serves a new row and a
    // component of another type.
    auto* button = dynamic_cast<MidiInputButton*> (existing);
    if (button == nullptr)
    {
        delete existing;
        button = new MidiInputButton();
    }

    const auto device = midiManager.inputDevices[row];
    button->setButtonText (device.name);
    // The switches exist here, because getNumRows() gives 0 without them and the check above has
    // then returned.
    button->setToggleState (inputSwitches->isEnabled (device.identifier), juce::dontSendNotification);

    const auto identifier = device.identifier;
    // Set again at each refresh, since a reused button may now stand for another device. The
    // identifier is captured instead of the row, so a click reaches the device shown even if the
    // list was reordered. The switches are tested at click time, as they may have been replaced by
    // null. The button has already flipped its state when this runs.
    button->onClick = [this, button, identifier] {
        if (inputSwitches != nullptr)
            inputSwitches->setEnabled (identifier, button->getToggleState());
    };
    return button;
}

//==================================================================================================
MidiInputsList::MidiInputsList (MidiInputsModel& model) : juce::ListBox (juce::String(), &model), inputs (model)
{
    note.setInterceptsMouseClicks (false, false);
    note.setJustificationType (juce::Justification::centred);
    note.setColour (juce::Label::textColourId, restingText);
    // Added hidden above the list's viewport; refreshNote() decides whether it shows.
    addChildComponent (note);
    refreshNote();
}

void MidiInputsList::refreshNote()
{
    // Looks at the manager's devices, not at the row count: before the switches are installed the
    // list can be empty without a note.
    const bool none = inputs.midiManager.inputDevices.isEmpty();
    note.setText (none ? noMidiDevicesText() : juce::String(), juce::dontSendNotification);
    note.setVisible (none);
}

void MidiInputsList::resized()
{
    juce::ListBox::resized();
    // As large as the text of an input's row.
    note.setFont (mainFont (getRowHeight() * 28.0 / 100.0));
    // The 28 % font above comes from paintButton: text of 40 % in an area of 70 % of the row, 0.4
    // * 0.7 = 0.28. The side inset of 3 % matches that area too.
    note.setBounds (getLocalBounds().reduced (getWidth() * 3 / 100, 0));
}
