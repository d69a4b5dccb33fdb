#pragma once

#include "engine/KvMidiManager.h"
#include "model/generate/KvPerformanceManager.h"
#include "ui/common/KvSettingsLooks.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

// The rows the settings view stacks into its blocks. Each reads its values from the model when it
// is built or refreshed and writes every change straight back; none keeps a setting of its own.

// What an empty MIDI device list says: why there is no device, "No MIDI devices: the ALSA
// sequencer is not available" where the system's MIDI service is missing, else "No MIDI devices
// found". Whether it is there the system is asked (kvIsMidiSystemAvailable), unless a probe is
// installed (tests; an empty one gives the system's answer back).
juce::String noMidiDevicesText();
void setMidiSystemProbe (std::function<bool()> probe);

// Stacks its rows in a column; they share the height equally and fill the width.
class LayoutComponent : public juce::Component
{
public:
    LayoutComponent() = default;
    ~LayoutComponent() override;

    // Takes the row and shows it below the others.
    juce::Component& addRow (std::unique_ptr<juce::Component> row);

    void resized() override;

    std::vector<std::unique_ptr<juce::Component>> rows;
};

// One performance keyboard's MIDI channel and lowest key. Follows every zone change, so a row
// shows a zone that another row pushed aside.
class PerformanceKeyboardMappingComponent : public juce::Component,
                                            private KvPerformanceManager::Listener
{
public:
    PerformanceKeyboardMappingComponent (KvPerformanceManager& performanceManager, KvPerformanceManager::PerformanceFeature keyboard,
                                         const juce::String& title);
    ~PerformanceKeyboardMappingComponent() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    // Shows the zone's channel and root without notification; out-of-range values are clamped.
    void showZone();

    KvPerformanceManager& performanceManager;
    const KvPerformanceManager::PerformanceFeature keyboard;
    const juce::String title;
    MappingComboLAF look;
    juce::ComboBox channelBox;
    juce::ComboBox rootBox;

private:
    void keyboardZonesChanged() override { showZone(); }
};

// One riff's external MIDI output: the device and the channel. The device items are listed when
// the row is built; each stands for its device's identifier, so a rescan that reorders the
// manager's list meanwhile still opens the device the user saw. Without any device the list
// says why, in an item that cannot be chosen.
class MidiOutputComponent : public juce::Component
{
public:
    MidiOutputComponent (KvMidiManager& midiManager, std::uint8_t riff, const juce::String& title);
    ~MidiOutputComponent() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    KvMidiManager& midiManager;
    const std::uint8_t riff;
    const juce::String title;
    MappingComboLAF look;
    juce::ComboBox deviceBox;
    juce::ComboBox channelBox;
    // The identifier behind each device item, in item order (item id = index + 2).
    juce::StringArray itemIdentifiers;
    static constexpr int noDevicesItemId = 1 << 20;

private:
    void deviceChosen();
};

// Switches MIDI input devices on and off for the inputs list. The program's are the standalone
// host's audio device manager, with the host's processor player as the callback of every enabled
// device; tests install their own.
class KvStandaloneHolder;

class MidiInputSwitches
{
public:
    virtual ~MidiInputSwitches() = default;
    virtual bool isEnabled (const juce::String& identifier) = 0;
    virtual void setEnabled (const juce::String& identifier, bool enabled) = 0;
};

// The MIDI input devices of the MIDI manager, one toggle button each. Empty until the host is
// attached.
class MidiInputsModel : public juce::ListBoxModel
{
public:
    class MidiInputButton : public juce::TextButton
    {
    public:
        MidiInputButton();
        void paintButton (juce::Graphics&, bool, bool) override;
    };

    explicit MidiInputsModel (KvMidiManager& midiManager);
    ~MidiInputsModel() override;

    void setInputSwitches (std::unique_ptr<MidiInputSwitches> switches);

    int getNumRows() override;
    void paintListBoxItem (int, juce::Graphics&, int, int, bool) override {}
    juce::Component* refreshComponentForRow (int row, bool selected, juce::Component* existing) override;

    KvMidiManager& midiManager;
    // The host whose inputs the switches turn on and off; null until one is attached.
    KvStandaloneHolder* holder = nullptr;
    std::unique_ptr<MidiInputSwitches> inputSwitches;
};

// The MIDI inputs list, with a note over it that says why while the MIDI manager lists no input
// device.
class MidiInputsList : public juce::ListBox
{
public:
    explicit MidiInputsList (MidiInputsModel& model);

    // Shows or hides the note as the manager's device list stands now.
    void refreshNote();
    void resized() override;

    juce::Label note;

private:
    MidiInputsModel& inputs;
};
