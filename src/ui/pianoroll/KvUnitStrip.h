#pragma once

#include "model/core/KvNote.h"
#include "ui/pianoroll/KvGestureEndWatcher.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <functional>
#include <vector>

class KvManager;
class KvSequencer;

// The per-step part of a lane under the piano roll: one column per step of the reference riff and
// the lane's value at each step as a bar with a label. VOLUME and STUTTER are drawn with the
// mouse (one press-drag-release is one undo step; skipped steps are filled by interpolation);
// BEND only shows how many global bend regions cover each step. Values travel as 0..1.
class KvUnitStrip : public juce::Component
{
public:
    KvUnitStrip (KvManager& manager, std::uint8_t riff, KvMode mode, juce::Colour laneColour);
    ~KvUnitStrip() override;

    void refreshFromSequencer (KvSequencer* sequencer);
    void setValueFormatter (std::function<juce::String (float)> formatter);
    void setCollapsed (bool shouldBeCollapsed);
    bool isCollapsed() const noexcept { return collapsed; }

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void visibilityChanged() override;
    void parentHierarchyChanged() override;
    void enablementChanged() override;

    // Everything the strip's picture is drawn from: two equal inputs give the same pixels.
    struct PaintInputs
    {
        int width = 0, height = 0, steps = 1, group = 4;
        bool collapsed = false;
        KvMode mode = KvMode::Volume;
        juce::uint32 laneArgb = 0;
        int formatterVersion = 0;
        std::vector<float> values; // 0..1 per step
        bool operator== (const PaintInputs& o) const;
    };
    PaintInputs readPaintInputs() const;
    void paintFrom (juce::Graphics&, const PaintInputs&) const;
    // Set by the lane while it draws this part of the strip (in its coordinates) as part of its own.
    juce::Rectangle<int> paintedByOwner;

    // The velocity that sounds at a step (0..1 of 127): the first audible riff with an active
    // note on the step decides.
    float getDisplayedVelocity (int step) const;

    // The label texts of the three lanes.
    static std::function<juce::String (float)> formatterFor (KvMode mode);

    bool isDragging() const noexcept { return dragTransactionOpen; }

    std::function<float (int)> valueGetter;
    std::function<void (int, float)> valueSetter;
    int stepCount = 0;
    juce::Colour laneColour;
    int lastStep = -1;
    float lastValue = 0.0f;
    bool dragTransactionOpen = false;

private:
    void createStrip();
    bool editable() const;
    bool pointToStepValue (const juce::MouseEvent&, int& step, float& value) const;
    void applyValueAt (int step, float value);
    void openTransaction();
    // Ends a gesture that is still open (release, collapse, hiding, loss of the mouse, destruction).
    void endGesture();
    int groupSize() const;

    // Only set through setValueFormatter, which counts the changes for PaintInputs.
    std::function<juce::String (float)> valueFormatter;
    int formatterVersion = 0;

    KvManager& manager;
    std::uint8_t riff;
    KvMode mode;
    bool collapsed = false;
    KvGestureEndWatcher hideWatcher { *this, [this] { endGesture(); } };

    JUCE_DECLARE_NON_COPYABLE (KvUnitStrip)
};
