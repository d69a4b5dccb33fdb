#pragma once

#include "model/manager/KvManager.h"
#include "model/riff/KvSequencer.h"
#include "ui/pianoroll/KvGestureEndWatcher.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class KvRiffView;

// The range of one bend region: a transparent inc/dec slider (1..12) over the painted number.
class BendRangeEditor : public juce::Component, public juce::LookAndFeel_V4
{
public:
    explicit BendRangeEditor (juce::Colour tint);
    ~BendRangeEditor() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    juce::Button* createSliderButton (juce::Slider&, bool isIncrement) override;

    juce::Slider& getSlider() noexcept { return slider; }

    juce::Colour tint;
    std::uint8_t firstStep = 0;
    int quantisation = 4;
    std::uint8_t stepCount = 1;

private:
    juce::Slider slider;
};

// The curve of one bend region with a close strip along its bottom.
class BendShapeEditor : public juce::Component
{
public:
    explicit BendShapeEditor (juce::Colour tint);

    void paint (juce::Graphics&) override;
    void resized() override;

    juce::TextButton& getCloseButton() noexcept { return closeButton; }

    std::uint8_t regionIndex = 0;
    juce::Colour tint;
    int shape = 0;
    std::uint8_t firstStep = 0;
    int quantisation = 4;
    std::uint8_t stepCount = 1;

private:
    juce::TextButton closeButton;
};

// The editor of the global bend regions over the BEND lane: one range and one shape editor per
// region, lined up with the piano roll's step columns. A "bend shape N" drag dropped here creates
// a region (on a free note: as long as the note) or gives a covered region the new shape; dragging
// a shape editor moves the region or one of its edges. The list changes once, at the end of a
// gesture: a gesture cut short (hidden, mouse lost, destroyed) leaves the region as it was.
class KvSequencerPitchBendOverlay : public juce::Component,
                                    public KvSequencer::Listener,
                                    public KvManager::Listener,
                                    public juce::DragAndDropTarget
{
public:
    static constexpr int poolSize = 129;

    KvSequencerPitchBendOverlay (KvRiffView* riffView, KvManager& manager, std::uint8_t riff);
    ~KvSequencerPitchBendOverlay() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void visibilityChanged() override;
    void parentHierarchyChanged() override;

    void mouseMove (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;

    bool isInterestedInDragSource (const SourceDetails&) override;
    void itemDragEnter (const SourceDetails&) override;
    void itemDragMove (const SourceDetails&) override;
    void itemDragExit (const SourceDetails&) override;
    void itemDropped (const SourceDetails&) override;

    void bendsChanged() override;
    void stepCountChanged (std::uint8_t, std::uint8_t) override;
    void globalBendsChanged() override;

    // The shape of a bend-shape drag description: only "bend shape N" with N one of the thirteen.
    static std::optional<int> parseShapeDescription (const juce::var& description);

    // The column rectangle of a step in overlay coordinates (empty past the riff view's columns).
    juce::Rectangle<float> columnRect (int step) const;

    // Everything the overlay's own picture (its children aside) is drawn from.
    struct PaintInputs
    {
        int width = 0, height = 0, group = 4;
        std::vector<juce::Rectangle<float>> columns; // one per step, empty where the step has none
        bool operator== (const PaintInputs& o) const;
    };
    PaintInputs readPaintInputs() const;
    static void paintFrom (juce::Graphics&, const PaintInputs&);
    // Set by the lane while it draws this part of the overlay's own picture (in its coordinates) as part of its own.
    juce::Rectangle<int> paintedByOwner;

    void layoutEditors();

    BendRangeEditor& getRangeEditor (int i) { return *rangeEditors[(size_t) i]; }
    BendShapeEditor& getShapeEditor (int i) { return *shapeEditors[(size_t) i]; }
    int getStepCount() const noexcept { return stepCount; }
    bool isEditDragging() const noexcept { return editMode != 0; }

private:
    struct Proposal
    {
        int start = 0, length = 1;
    };

    int mouseStep (float x) const;
    int groupSize() const;
    // The region a drop at that step makes: a free note's steps, else the step alone.
    Proposal proposalAt (int step, const std::vector<KvBendSegment>& regions) const;
    int droppedRange() const;
    std::optional<KvBendSegment> editCandidate (int delta, const std::vector<KvBendSegment>& regions) const;
    void placePair (int index, const KvBendSegment& region, float alpha);
    // Ends an edit drag: commits the preview (commit) or drops it, and closes its undo step.
    void endEditDrag (bool commit);

    KvRiffView* riffView;
    KvManager& manager;
    std::uint8_t riff;
    KvSequencer* sequencer;
    int stepCount = 0;

    std::vector<std::unique_ptr<BendRangeEditor>> rangeEditors;
    std::vector<std::unique_ptr<BendShapeEditor>> shapeEditors;

    bool dragAndDropActive = false;
    int draggedShape = 0;
    int draggedRange = 1;
    float dragX = 0.0f;

    int editMode = 0; // 1 start edge, 2 end edge, 3 whole region
    int editIndex = -1;
    KvBendSegment editOriginal;
    std::int8_t editDelta = 0;
    bool editTransactionOpen = false;
    KvGestureEndWatcher hideWatcher { *this, [this] { endEditDrag (false); } };
};
