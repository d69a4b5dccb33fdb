#pragma once

#include "engine/KvMidiManager.h"
#include "engine/KvMidiMapping.h"
#include "model/generate/KvPerformanceManager.h"
#include "ui/common/KvFontSizeSelector.h"
#include "ui/common/KvMidiMappingsModel.h"
#include "ui/common/KvSettingsLooks.h"
#include "ui/common/KvSettingsRows.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class KvManager;
class KvStandaloneHolder;

// The settings view (view 1 of the editor): the program-wide MIDI settings (MIDI CC channel,
// which riffs reach the instrument, the MIDI inputs, the riffs' external outputs), the channel and
// root of the three performance keyboards, the MIDI mapping of every learnable command and three
// display preferences. Every control takes effect at once. The panel keeps no setting: controls
// show their owner's value when built and write every change straight back to it.
class KvSettingsPanel : public juce::Component,
                        private KvMidiManager::Listener,
                        private KvMidiMapping::Listener
{
public:
    static constexpr int mappingRowsShown = 18;

    explicit KvSettingsPanel (KvManager& manager);
    ~KvSettingsPanel() override;

    // Called by the standalone host right after it made the editor: the MIDI inputs list switches
    // the host's inputs through the switches it hands over, and is empty until then.
    void attachStandaloneHolder (KvStandaloneHolder& holder, std::unique_ptr<MidiInputSwitches> switches);

    // Refresh the inputs list and the mapping list; from another thread each posts itself to the
    // message thread, where it does nothing once the panel has gone.
    void midiInputsUpdated() override;
    void midiMapUpdated() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    // The two display switches: a changed state is stored, saved and announced.
    static void setDisplayHints (bool enabled);
    static void setGategridPreviewNotesAsDots (bool asDots);

    static juce::String previewShapeText (bool asDots);

    KvManager& manager;
    KvMidiManager& midiManager;
    KvMidiMapping& midiMapping;
    KvPerformanceManager& performanceManager;
    KvStandaloneHolder* standaloneHolder = nullptr;

    SettingsPanelLAF look;
    MidiInputsModel midiInputsModel;
    MidiMappingsModel midiMappingsModel;

    juce::ComboBox ccChannelBox;
    juce::ComboBox pluginOutputBox;
    LayoutComponent keyboardBlock;
    juce::TabbedComponent deviceTabs { juce::TabbedButtonBar::TabsAtTop };
    juce::ToggleButton hintsSwitch { "Enable hints" };
    juce::ToggleButton previewShapeSwitch;
    KvFontSizeSelector fontSizeSelector;
    juce::ListBox mappingList;
    juce::TextButton resetButton { "RESET" };
    juce::TextButton panicButton { "PANIC" };

    // Owned by the tabs.
    MidiInputsList* midiInputsList = nullptr;
    LayoutComponent* outputsBlock = nullptr;

private:
    void midiMappingChanged (KvMidiCommandId) override {}
    // Off the message thread: posts the refresh there, to run only while the panel exists.
    bool postedToMessageThread (void (KvSettingsPanel::*refresh)());
    void drawSection (juce::Graphics&, juce::Rectangle<float> child, const juce::String& title) const;
};
