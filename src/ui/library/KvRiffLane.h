#pragma once

#include "library/KvPresetManager.h"
#include "model/riff/KvSequencer.h"
#include "ui/library/KvLibraryPanel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <memory>
#include <optional>

class KvManager;

// One riff of the library view: its colour, icon, number and the preset (and riff) it came from,
// with solo, mute, remix, lock and clear. Drag a lane onto another to copy its riff; drop a preset
// row to load the whole preset, or a row's riff preview to load that one riff. The library panel
// makes six, one per riff, and is the drag container. Message thread only.
class KvLibraryPanel::RiffLane : public juce::Component,
                                 public juce::DragAndDropTarget,
                                 public juce::FileDragAndDropTarget,
                                 public KvSequencer::Listener,
                                 public KvPresetManager::Listener
{
public:
    RiffLane (std::uint8_t riffIndex, KvLibraryPanel* owner);
    ~RiffLane() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;

    bool isInterestedInDragSource (const SourceDetails&) override;
    void itemDragEnter (const SourceDetails&) override;
    void itemDragMove (const SourceDetails&) override {}
    void itemDragExit (const SourceDetails&) override;
    void itemDropped (const SourceDetails&) override;
    bool shouldDrawDragImageWhenOver() override { return true; }

    bool isInterestedInFileDrag (const juce::StringArray&) override { return false; }
    void filesDropped (const juce::StringArray&, int, int) override {}

    void muteChanged (std::uint8_t riff, bool on) override;
    void soloChanged (std::uint8_t riff, bool on) override;
    void lockedChanged (std::uint8_t riff, bool on) override;
    void riffPresetChanged (std::uint8_t riff, const juce::String& label) override;

    // Highlights this lane, or all six for a whole-preset drag, and repaints them.
    void setDropHighlight (const SourceDetails&, bool on);
    // Shows the remix indicator over the remix button and fades it out (the panel's Remix All).
    void flashRemixIndicator();

    // The source riff of a lane drag "rd<index>", when the text is exactly that with 0..5.
    static std::optional<int> laneDragSource (const juce::String& text);
    // Riff number and key of a riff-preview drag "pR<digit> <key>", when the text has that form.
    struct PresetRiff
    {
        int number = 0; // 1..6, 0 for a riff that was stored empty
        juce::String key;
    };
    static std::optional<PresetRiff> presetRiffDrag (const juce::String& text);
    // The key of a whole-preset drag: element 0 of an array, "pF…" or "pU…".
    static std::optional<juce::String> presetDrag (const juce::var& description);

    const std::uint8_t riffIndex;
    bool dropHighlight = false;
    KvLibraryPanel* owner = nullptr;
    KvManager* manager = nullptr;
    std::unique_ptr<juce::Button> soloButton;
    std::unique_ptr<juce::Button> muteButton;
    std::unique_ptr<juce::Button> remixButton;
    std::unique_ptr<juce::Button> lockButton;
    std::unique_ptr<juce::Button> clearButton;
    std::unique_ptr<juce::Button> remixIndicator;
    bool dragStarted = false;

private:
    KvSequencer& riff() const;
    KvPresetManager& presets() const;
    void loadPresetRiff (const PresetRiff&);
    void clearRiffAndLabel();
    void withUndoStep (const std::function<void()>& change);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RiffLane)
};
