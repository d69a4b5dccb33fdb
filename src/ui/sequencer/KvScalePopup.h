#pragma once

#include "model/core/KvNote.h"
#include "model/core/KvScale.h"
#include "model/riff/KvSequencerState.h"
#include "ui/sequencer/KvScaleGrid.h"
#include "ui/sequencer/KvScalePopupLook.h"
#include "ui/sequencer/KvScaleTargets.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <cstdint>
#include <functional>

class KvManager;

// The sequencer panel's scale picker. A click on a scale previews it on all six riffs; SELECT (or
// a double-click) commits the preview as one undo step; CLOSE, or hiding the popup any other way,
// puts the six riffs back. SAVE CUSTOM SCALE turns the list into twelve keys and a name field:
// each key change previews the custom scale on all six riffs (and plays the key while the
// transport is stopped), SAVE stores it as a user scale and commits it, CANCEL or Escape puts the
// notes back. REMOVE deletes the selected user scale.
//
// The popup keeps its own snapshot of the six riffs; the riffs' shared preview stash is left to
// other features. Every change of the six riffs runs under the processor's callback lock, taken
// around that change only: the owner's callback, the manager's announcements and the popup's own
// layout run after it is released.
class KvScalePopup : public juce::Component, private KvScalePopupLook
{
public:
    KvScalePopup (KvManager& manager, std::function<void()> onClose);
    ~KvScalePopup() override;

    // Called by the owner before each showing: list mode, the selected riff's scale on and in
    // view, the six riffs taken as they are now.
    void prepareToShow();
    // Undoes a preview that was not selected (riffs back as they were when prepared).
    void revertPreview();
    // Leaves the custom editor without saving, putting the riffs' notes back.
    void cancelCustomScaleEdit();
    // Puts root, scale, steps, notes and pitch range of the six riffs back from the snapshot.
    void restoreScaleTargets();

    bool isEditingCustomScale() const noexcept { return editingCustomScale; }
    bool isPreviewActive() const noexcept { return previewActive; }
    std::uint16_t getInitialScaleId() const noexcept { return initialScaleId; }
    std::uint16_t getPreviewScaleId() const noexcept { return previewScaleId; }
    const KvScaleDegrees& getEditDegrees() const noexcept { return editDegrees; }

    ScaleGrid& getGrid() noexcept { return grid; }
    juce::Viewport& getViewport() noexcept { return viewport; }
    juce::TextButton& getSaveCustomScaleButton() noexcept { return saveCustomScaleButton; }
    juce::TextEditor& getNameEditor() noexcept { return nameEditor; }
    juce::TextButton& getSaveButton() noexcept { return saveButton; }
    juce::TextButton& getRemoveButton() noexcept { return removeButton; }
    juce::TextButton& getSelectButton() noexcept { return selectButton; }
    juce::TextButton& getCloseButton() noexcept { return closeButton; }
    juce::TextButton& getCancelButton() noexcept { return cancelButton; }
    juce::TextButton& getKeyButton (int pitchClass) noexcept { return keyButtons[(std::size_t) pitchClass]; }

    // The panel and the inset content of a popup of this size.
    static juce::Rectangle<float> panelBounds (float w, float h);
    static juce::Rectangle<float> contentBounds (float w, float h);
    // Places the list and its grid in a popup of this size; returns the button row below them.
    static juce::Rectangle<int> layoutScaleList (juce::Viewport& viewport, ScaleGrid& grid, float w, float h);

    static constexpr const char* nameTakenTooltip = "A scale with this name already exists.";
    static constexpr const char* namePlaceholder = "Scale name";
    static constexpr const char* saveFailedTooltip = "Could not save the scale. Check the user scales folder is writable.";

    void resized() override;
    void paint (juce::Graphics&) override;
    void visibilityChanged() override;

private:
    void stashScaleTargets();
    void applyScaleToTargets (std::uint16_t id);
    void previewScale (bool isBuiltIn, std::uint16_t id);
    void select();
    void close();
    void remove();
    void updateRemoveButton();
    // Whether the six riffs differ from the snapshot in anything a preview changes.
    bool riffsDifferFromTargets() const;

    void setCustomScaleEditing (bool editing);
    void beginCustomScaleEdit();
    void toggleScaleKey (int key);
    void previewCustomScale();
    void validateScaleName();
    void saveCustomScale();
    void cancelAudition();
    void setNameOutline (juce::Colour colour);
    static bool isBlackKey (int key);

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour&, bool highlighted, bool down) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool highlighted, bool down) override;
    void fillTextEditorBackground (juce::Graphics&, int width, int height, juce::TextEditor&) override;

    KvManager& manager;
    std::uint16_t initialScaleId = 0;
    std::uint16_t previewScaleId = 0;
    ScaleGrid grid;
    juce::Viewport viewport;
    juce::TextButton saveCustomScaleButton { "SAVE CUSTOM SCALE" };
    juce::TextEditor nameEditor;
    juce::TextButton saveButton { "SAVE" };
    juce::TextButton removeButton { "REMOVE" };
    juce::TextButton selectButton { "SELECT" };
    juce::TextButton closeButton { "CLOSE" };
    juce::TextButton cancelButton { "CANCEL" };
    std::array<juce::TextButton, 12> keyButtons;
    std::array<KvNoteList, 6> noteCopies;
    KvScaleDegrees editDegrees;
    std::uint8_t editRoot = 0;
    bool editingCustomScale = false;
    bool previewActive = false;
    // Set once a preview changed the riffs since they were taken; only then is there anything to
    // put back or to commit.
    bool previewApplied = false;
    KvScaleTargets scaleTargets;
    juce::DropShadowEffect shadow;
    std::function<void()> onClose;

    JUCE_DECLARE_NON_COPYABLE (KvScalePopup)
};
