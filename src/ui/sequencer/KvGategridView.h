#pragma once

#include "engine/KvGlobalSettingsManager.h"
#include "model/core/KvNote.h"
#include "model/riff/KvSequencer.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class KvManager;

// One riff's row of gate-grid blocks: every block a cell that is on or off, may carry a lock
// mark and shows an 8 x 5 preview of its notes; the cells fill as the playback passes. The row is
// also where blocks are clicked, blocks and riffs are dropped and MIDI files are imported.
class KvGategridView : public juce::Component,
                       public KvSequencer::Listener,
                       private KvGlobalSettingsManager::Listener,
                       public juce::DragAndDropTarget,
                       public juce::FileDragAndDropTarget
{
public:
    KvGategridView (std::uint8_t riffIndex, KvManager& manager);
    ~KvGategridView() override;

    // Geometry of n cells in a row of width w and height h with gap s (pure, for the view and
    // its tests).
    struct Geometry
    {
        float gap = 0, inset = 0, cellWidth = 0, cellHeight = 0;
        int count = 0;
        float cellX (int block) const noexcept { return (cellWidth + gap) * (float) block + gap; }
        // x of a playback position in block units; -1 when the cells have no width.
        float positionX (float position) const noexcept;
    };
    static Geometry computeGeometry (float width, float height, int blockCount, float gap);
    static float gategridCellInset (float height);

    // One preview square: block, column 0..7, row 0..4 (0 at the top) and opacity 1, 0.5 or 0.25.
    struct PreviewSquare
    {
        int block = 0, column = 0, row = 0;
        float opacity = 1.0f;
        bool operator== (const PreviewSquare& o) const noexcept
        {
            return block == o.block && column == o.column && row == o.row && opacity == o.opacity;
        }
    };
    static std::vector<PreviewSquare> computePreviewSquares (const KvNoteList& notes, int stepCount, int blockCount);

    void setLockEditMode (bool shouldToggleLocks);
    void setPlaybackPaintingSuspended (bool suspended);
    void updatePlaybackPosition();

    int getBlockAt (juce::Point<int> p) const;
    juce::Rectangle<int> getBlockBounds (int block) const;
    float getBlockGap() const;
    void setBlockGap (float pixels);
    float getCornerRadius() const;

    // juce::Component
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;

    // KvSequencer::Listener
    void stepsChanged() override;
    void notesChanged() override;
    void stepCountChanged (std::uint8_t riff, std::uint8_t count) override;
    void stepRangeChanged (std::uint8_t riff, const KvSequencerRange& range) override;
    void blocksChanged (std::uint8_t riff) override;

    // juce::DragAndDropTarget
    bool isInterestedInDragSource (const SourceDetails&) override;
    void itemDragEnter (const SourceDetails&) override;
    void itemDragMove (const SourceDetails&) override;
    void itemDragExit (const SourceDetails&) override;
    void itemDropped (const SourceDetails&) override;
    bool shouldDrawDragImageWhenOver() override { return true; }

    // juce::FileDragAndDropTarget
    bool isInterestedInFileDrag (const juce::StringArray& files) override;
    void fileDragEnter (const juce::StringArray& files, int x, int y) override;
    void fileDragExit (const juce::StringArray& files) override;
    void filesDropped (const juce::StringArray& files, int x, int y) override;

    // The answer of the MIDI-import popup for the file: one undo step around the import.
    void runMidiImportAnswer (const juce::URL& file, int answer);

    static const std::array<juce::Colour, 6> activeBlockColours, inactiveBlockColours, playedActiveBlockColours,
        playedInactiveBlockColours, activeBlockNoteColours, inactiveBlockNoteColours;

    const std::uint8_t riff;
    KvManager& manager;
    KvSequencer& sequencer;

    bool lockEditMode = false;
    float playbackPosition = -1.0f;
    bool keyHeld = false;
    bool playbackPaintingSuspended = false;
    bool riffDropHighlight = false;
    std::optional<std::uint8_t> dropTargetBlock;
    float blockGapOverride = -1.0f;

    std::uint8_t dragSourceBlock = 0;
    bool dragArmed = false;
    bool dragStarted = false;
    juce::Image dragImage;

    std::unique_ptr<juce::Component> midiDropOverlay;

private:
    void gategridPreviewNotesAsDotsChanged (bool) override;
    void repaintUnlessSuspended();

    // What paint reads of the riff, copied under its lock: the audio thread may regenerate it.
    struct Snapshot
    {
        int blockCount = 0;
        int stepCount = 32;
        KvSequencerRange range;
        double stepsPerBlock = 0;
        std::array<bool, 16> active {}, locked {};
        KvNoteList notes;
    };
    Snapshot takeSnapshot() const;

    std::unique_ptr<juce::VBlankAttachment> vBlankAttachment;
};
