#pragma once

#include "model/generate/KvDice.h"
#include "model/core/KvNote.h"
#include "model/core/KvScale.h"
#include "model/riff/KvSequencer.h"
#include "model/manager/KvUndoHistory.h"
#include "ui/pianoroll/KvSequencerSlider.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <tuple>
#include <memory>
#include <optional>
#include <vector>

class KvManager;

// The piano roll's note grid: a key column, one row per visible pitch and one column per step of
// the focused riff, with the notes of every audible riff drawn over their active gate-grid blocks,
// a playback marker, one step value slider per column and a drop hint for MIDI files. Notes are
// drawn, erased, moved, resized and locked with the mouse; each gesture is one undo step.
class KvRiffView : public juce::Component,
                   public juce::FileDragAndDropTarget,
                   public KvSequencer::Listener,
                   public KvDice::Listener,
                   public KvScale::Listener,
                   private juce::Timer
{
public:
    enum class MouseAction : int
    {
        None = 0,
        LockSteps = 1,
        Draw = 2,
        Erase = 3,
        Move = 4,
        ResizeStart = 5,
        ResizeEnd = 6
    };

    KvRiffView (KvManager& manager, juce::MouseListener* mouseListener);
    ~KvRiffView() override;

    //==============================================================================================
    // Focus, range and modes

    void setFocusedRiff (std::uint8_t riff);
    std::uint8_t getFocusedRiff() const noexcept { return focusedRiff; }
    KvSequencer* getFocusedSequencer() const noexcept { return focusedSequencer; }

    // Clamped to 0..127 and ordered; from then on the range no longer follows the riffs.
    void setVisiblePitchRange (juce::Range<int> range);
    // The explicit range, or the union of the active riffs' generation pitch ranges (48..84
    // without an active riff).
    juce::Range<int> getVisiblePitchRange() const;

    std::function<void (std::uint8_t)> onRiffClicked;
    bool scaleFold = false;
    bool autoSelectRiff = false;
    bool noteLockMode = false;

    //==============================================================================================
    // Geometry

    // The row pitches from low to high (the frozen rows while a gesture has them).
    juce::Array<int> getVisiblePitches (juce::Range<int> range) const;
    float stepToX (float step, std::uint32_t columnOffset) const;
    // Pitch of the row at a height; -1 without rows or height.
    int pitchAtY (int y) const;
    // Step column rectangle after layout (empty for a column the riff does not have).
    juce::Rectangle<float> getColumnBounds (int column) const;
    // Row rectangle of a visible pitch, empty when it has no row.
    juce::Rectangle<float> getRowBounds (int pitch) const;
    int getNumColumns() const noexcept { return (int) columnBounds.size(); }

    //==============================================================================================
    // Painting

    void paint (juce::Graphics&) override;
    void resized() override;
    void paintImpl (juce::Graphics& g, juce::Range<int> steps, int columnOffset, bool drawKeys);

    // The grid is drawn again on the next paint.
    void markDirty() noexcept { dirty = true; }
    // At one pixel per unit the note bodies are copied into the kept picture directly (true) or
    // drawn into it through a Graphics context: the same pixels, the latter slower.
    bool copiesNoteBodiesDirectly = true;
    bool isDirty() const noexcept { return dirty; }
    // Repaints the grid (and the step sliders), at once or, during a gesture in playback, on the
    // next 33 ms tick.
    void requestRepaint (bool withSliders);

    KvSequencerSlider& getStepSlider (int step) { return *stepSliders[(size_t) juce::jlimit (0, 127, step)]; }
    juce::Component& getMarker() { return *marker; }
    juce::Component& getDropHint() { return *dropHint; }
    // The marker's x in its own coordinates, -1 while nothing is followed.
    float getMarkerX() const;

    // The marker's smoothing, as a pure function of its state and one frame's input.
    struct MarkerState
    {
        double displayed = -1.0, lastTarget = -1.0;
        double lastTargetTime = 0.0, lastFrameTime = 0.0;
        double velocity = 0.0;
    };
    struct MarkerInput
    {
        bool follows = false; // a riff is active and running and the playhead has a position
        bool syncToHost = false;
        double now = 0.0;        // milliseconds
        double target = 0.0;     // play position in steps
        int first = 0, last = 0; // step range
        int stepCount = 1;
    };
    // Returns the displayed position (-1 when nothing is followed).
    static double advanceMarker (MarkerState& state, const MarkerInput& input);

    //==============================================================================================
    // Editing

    MouseAction getProposedAction (int x, int y, bool isMouseDown);
    bool hitTestNoteAtPosition (juce::Point<int> p, std::uint8_t& riff, std::uint8_t& noteIndex,
                                juce::Rectangle<float>& noteBounds, float& noteEndX);
    bool transposeSelectedNote (int direction);
    // Switches on the blocks the note overlaps (from the first active one with fromFirstActive).
    void activateBlocksForNote (std::uint8_t riff, const KvNote& note, bool fromFirstActive);

    void selectNote (std::uint8_t riff, int index);
    void clearSelection();
    // The selected riff and note index, found again by value when the indexes moved.
    std::optional<std::pair<std::uint8_t, std::uint8_t>> getSelectedNote();

    MouseAction getCurrentAction() const noexcept { return currentAction; }
    bool isGestureOpen() const noexcept { return gestureTransaction != nullptr; }
    const juce::Array<int>& getFrozenRows() const noexcept { return frozenRows; }

    // Conflict rule at the drop of a moved or resized note m: whether o goes.
    static bool conflictsOnDrop (const KvNote& moved, const KvNote& other);
    // Snapping of a resized start or end, in hundredths.
    static int snapResizeValue (int value);

    void mouseMove (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void visibilityChanged() override;
    void parentHierarchyChanged() override;
    void enablementChanged() override;

    bool isInterestedInFileDrag (const juce::StringArray& files) override;
    void fileDragEnter (const juce::StringArray& files, int x, int y) override;
    void fileDragExit (const juce::StringArray& files) override;
    void filesDropped (const juce::StringArray& files, int x, int y) override;

    //==============================================================================================
    // Model callbacks

    void sequencerActiveChanged (bool) override;
    void muteChanged (std::uint8_t, bool) override;
    void soloChanged (std::uint8_t, bool) override;
    void stepChanged (std::uint8_t step) override;
    void stepsChanged() override;
    void notesChanged() override;
    void blocksChanged (std::uint8_t) override;
    void stepCountChanged (std::uint8_t, std::uint8_t) override;
    void stepRangeChanged (std::uint8_t, const KvSequencerRange&) override;
    void quantizationChanged (std::uint8_t, KvNoteLength) override;
    void foldChanged (std::uint8_t, bool) override;
    void staccatoChanged (std::uint8_t riff, bool) override;
    void legatoChanged (std::uint8_t riff, bool) override;
    void showScaleChanged (std::uint8_t riff, bool) override;
    void pitchRangeChanged (std::uint8_t, const juce::Range<int>&) override;
    void rootChanged (std::uint8_t riff, std::uint8_t) override;
    void scaleTypeChanged (std::uint8_t riff, std::uint8_t) override;

    // What the painter reads of one riff, copied under its lock.
    struct RiffSnapshot
    {
        bool exists = false, active = false, mute = false, solo = false;
        int stepCount = 1;
        KvSequencerRange range;
        int blockCount = 1;
        std::array<bool, 16> blockActive {};
        KvNoteList notes;
        juce::Range<int> pitchRange { 48, 84 };
        bool blockActiveForStep (int step) const;
    };
    RiffSnapshot takeSnapshot (int riff) const;

private:
    // One undo step open from the press to the end of the gesture. The gesture ends on release,
    // and also when the view is hidden, disabled, loses the mouse or is destroyed: no step stays
    // open to swallow later edits.
    using GestureTransaction = KvUndoTransaction;

    void timerCallback() override;
    void endGesture();
    void dragTo (juce::Point<int> p);
    void handleCell (juce::Point<int> p);
    void releaseGesture (bool dragged);
    void removeConflictsOf (std::uint8_t riff, std::uint8_t index);
    int columnAtX (int x) const;
    float fractionalStepAtX (int x) const;
    float columnWidth() const;
    int stepCountOf (const KvSequencer* riff) const;
    struct RowLayout
    {
        juce::Array<int> pitches;
        std::vector<juce::Rectangle<float>> rows;
    };
    RowLayout layoutRows() const;

    // What the keys and cells are drawn from: when it is the same, the grid layer is reused.
    struct GridInputs
    {
        RowLayout layout;
        int width = 0, height = 0, columns = 0;
        std::uint8_t riff = 0;
        KvSequencerRange range;
        int group = 4;
        bool showScale = false;
        std::array<bool, 128> mapsToItself {};
        bool drawsSameGrid (const GridInputs& other) const;
    };
    GridInputs readGridInputs() const;
    void paintGrid (juce::Graphics& g, const GridInputs& in, juce::Range<int> steps, int offset, bool drawKeys);
    void paintNotes (juce::Graphics& g, const RowLayout& rows, juce::Range<int> steps, int offset);
    void paintNote (juce::Graphics& g, const RiffSnapshot& riff, int riffIndex, const KvNote& note, int noteIndex,
                    juce::Range<int> steps, int offset, const RowLayout& rows, const KvNote* dragged);
    void paintSegment (juce::Graphics& g, float x1, float x2, juce::Rectangle<float> row, juce::Colour colour,
                       bool locked, bool selected);
    static void drawNoteBody (juce::Graphics& g, juce::Rectangle<float> body, juce::Colour colour, bool locked,
                              bool selected, float cornerSize);
    bool isAudible (const RiffSnapshot& s, bool anySolo) const;

    // Note bodies drawn once per size, colour and state, for paints at one pixel per unit.
    struct NoteImageKey
    {
        int width, height;
        juce::uint32 argb;
        bool locked, selected;
        bool operator<(const NoteImageKey& o) const noexcept
        {
            return std::tie (width, height, argb, locked, selected) < std::tie (o.width, o.height, o.argb, o.locked, o.selected);
        }
    };
    // Each row of a body split into runs of opaque pixels, copied as they are, and the rest,
    // blended pixel by pixel as the renderer blends an image drawn at a whole position.
    struct NoteImage
    {
        struct Run
        {
            int start, end;
            bool opaque;
        };
        juce::Image argb, rgb; // rgb: the opaque pixels' colours
        std::vector<std::vector<Run>> rows;
    };
    static NoteImage makeNoteImage (juce::Image argb);
    static void copyNoteBody (juce::Image::BitmapData& dest, const NoteImage& body, int x, int y);
    std::map<NoteImageKey, NoteImage> noteImages;
    bool useNoteImages = false;
    juce::Image::BitmapData* noteTarget = nullptr;

    KvManager& manager;
    KvSequencer* focusedSequencer = nullptr;
    juce::MouseListener* mouseListener;
    std::uint8_t focusedRiff = 0;
    juce::Range<int> visibleRange { 48, 84 };
    bool explicitRange = false;
    juce::Array<int> frozenRows;

    MouseAction currentAction = MouseAction::None;
    std::uint8_t lastCellColumn = 0xff, lastCellPitch = 0xff;
    std::uint8_t dragRiff = 0, dragNote = 0;
    bool hasDragNote = false;
    juce::Point<int> mouseDownPoint;
    std::uint16_t startBeforeGesture = 0;
    std::uint16_t grabPosition = 0;
    bool clickedSelectedNote = false;
    bool movedSinceDown = false;
    std::unique_ptr<GestureTransaction> gestureTransaction;

    std::unique_ptr<juce::Component> marker;
    std::array<std::unique_ptr<KvSequencerSlider>, 128> stepSliders;
    std::unique_ptr<juce::Component> dropHint;
    std::vector<juce::Rectangle<float>> columnBounds;

    juce::Image cache, gridImage;
    GridInputs gridInputs;
    float gridScale = 0.0f;
    bool dirty = true;

    bool hasSelection = false;
    std::uint8_t selectedRiff = 0, selectedIndex = 0;
    KvNote selectedCopy;

    bool gridRepaintRequested = false, slidersRepaintRequested = false;
};
