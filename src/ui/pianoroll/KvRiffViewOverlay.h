#pragma once

#include "model/manager/KvManager.h"
#include "model/manager/KvMidiCommandId.h"
#include "ui/controls/KvMidiMappingBox.h"
#include "ui/common/KvDrawableButton.h"
#include "ui/pianoroll/KvBendShapeSelector.h"
#include "ui/pianoroll/KvOverlayContainers.h"
#include "ui/pianoroll/KvOverlayWidgets.h"
#include "ui/pianoroll/KvRiffView.h"
#include "ui/pianoroll/KvUnitLane.h"
#include "ui/sequencer/KvGategridControls.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

// The piano-roll editor the editor lays over its sequencer area: a top bar of riff, pitch, volume
// and bend controls, a bar of note tools, the note grid with its zoom and arrow column, and the
// three unit lanes under it. It edits one focused riff at a time.
//
// It follows riff index 0 (whose settings the lanes and the step range stand for), the focused
// riff and all six dice; its own controls change one riff at a time, each user action one undo
// step. While MIDI learn is on it lays its own mapping boxes over its controls.
class KvRiffViewOverlay : public juce::Component,
                          public juce::DragAndDropContainer,
                          public KvSequencer::Listener,
                          public KvDice::Listener,
                          public juce::Slider::Listener,
                          public juce::Button::Listener,
                          public KvIncDecButtons::Listener,
                          public KvMidiMapping::Listener
{
public:
    explicit KvRiffViewOverlay (KvManager& m);
    ~KvRiffViewOverlay() override;

    void setVisible (bool shouldBeVisible) override;
    bool hitTest (int x, int y) override;
    void paint (juce::Graphics&) override;
    // In MIDI-learn mode, the labels too large for their boxes, beside the boxes.
    void paintOverChildren (juce::Graphics&) override;
    void resized() override;

    // Shows or hides the overlay's own MIDI-learn boxes; switching off ends any learning.
    void setMidiLearnMode (bool on);
    void placeMidiMappingBoxes();
    // Where each shown box's label goes, inside it or beside it (KvMidiMappingBox::placeLabels).
    void placeMidiMappingLabels();

    // The overlay's dice over the selected and linked riffs, with the three global lanes renewed;
    // the remix dice generates in Remix without touching the manager's dice mode.
    void triggerGlobalDice();
    void triggerRemixDice();
    // direction -1 zooms in, +1 out, two pitches at a time around the centre.
    void zoomVisiblePitchRange (int direction);
    // The visible range becomes every riff's locked generation pitch range.
    void applyVisiblePitchRangeToGeneration();

    void focusRiff (std::uint8_t riff);
    void refreshFromModel (bool keepVisibleRange);
    static juce::Range<int> computeVisiblePitchRange (KvManager& manager, std::uint8_t riff);
    void updatePitchScrollSlider (juce::Range<int> range);
    void updatePitchRangeReadout();
    void syncStepRangeControl();
    void syncDurationControls();

    // The widest read-out text at font height 1, measured once per process.
    static float measureReadoutWidth();

    std::function<void()> onClose;
    KvManager& manager;
    std::uint8_t focusedRiff = 0;

    juce::Rectangle<int> topBar, secondBar, laneArea;
    int collapsedSaving = 0;

    std::unique_ptr<juce::Label> pitchLabel;
    std::unique_ptr<KvDrawableButton> pitchInfinityButton;
    std::unique_ptr<InfinityStepsSlider> pitchLoopsSlider;
    std::unique_ptr<InfinityContainer> pitchInfinityBlock;
    std::unique_ptr<KvIncDecButtons> volumeStepButtons;
    std::unique_ptr<juce::Label> volumeLabel;
    std::unique_ptr<KvDrawableButton> volumeInfinityButton;
    std::unique_ptr<InfinityStepsSlider> volumeLoopsSlider;
    std::unique_ptr<InfinityContainer> volumeInfinityBlock;
    std::unique_ptr<SquareBendShapeSelector> bendShapeSelector;
    std::unique_ptr<juce::Label> bendLabel;
    std::unique_ptr<KvDrawableButton> bendInfinityButton;
    std::unique_ptr<InfinityStepsSlider> bendLoopsSlider;
    std::unique_ptr<InfinityContainer> bendInfinityBlock;
    std::unique_ptr<juce::ComboBox> riffSelector;
    std::unique_ptr<RiffSelectorLAF> riffSelectorLook;
    std::unique_ptr<KvDrawableButton> randomButton, remixButton;
    std::unique_ptr<juce::TextButton> pitchRangeLockButton;
    std::unique_ptr<KvDrawableButton> closeButtonPtr;
    KvDrawableButton& closeButton;
    std::unique_ptr<juce::Slider> pitchScrollSlider;
    std::unique_ptr<KvPitchScrollSliderLAF> pitchScrollLook;
    std::unique_ptr<RepeatTextButton> zoomInButton, zoomOutButton;
    std::unique_ptr<SideButtonLAF> sideLook;
    std::unique_ptr<RoundButtonLAF> roundLook;
    std::unique_ptr<juce::TextButton> foldButton, fitButton, autoSelectButton;
    std::unique_ptr<PitchRangeReadoutLabel> pitchReadout;
    std::unique_ptr<GategridLengthTextControl> stepRangeControl;
    std::unique_ptr<juce::TextButton> noteLockButton, noteLockResetButton;
    std::unique_ptr<NoteDurationSlider> durationSlider;
    std::unique_ptr<juce::TextButton> durationLinkButton;
    std::unique_ptr<KvDrawableButton> transposeUpButton, shiftRightButton, shiftLeftButton, transposeDownButton;
    std::unique_ptr<juce::Component> wheelSink;
    std::unique_ptr<KvRiffView> riffView;
    juce::Range<int> visiblePitchRange { 48, 84 };
    std::unique_ptr<InfinityNumberSliderLAF> loopsSliderLook;
    std::unique_ptr<InfinityButtonLAF> firstInfinityLook, secondInfinityLook;
    std::unique_ptr<KvUnitLanesContainer> lanesContainer;
    std::unique_ptr<KvUnitLane> volumeLane, bendLane, stutterLane;
    bool midiLearnMode = false;
    std::map<KvMidiCommandId, std::unique_ptr<KvMidiMappingBox>> mappingBoxes;
    float outerMargin = 0.0f;

    //==============================================================================================
    // Model callbacks
    void stepsChanged() override;
    void stepRangeChanged (std::uint8_t riff, const KvSequencerRange& range) override;
    void volumeInfinityActiveChanged (std::uint8_t riff, bool active) override;
    void volumeInfinityLoopsChanged (std::uint8_t riff, std::uint8_t loops) override;
    void volumeInfinityPositionChanged (std::uint8_t riff, std::uint8_t position) override;
    void pitchInfinityActiveChanged (std::uint8_t riff, bool active) override;
    void pitchInfinityLoopsChanged (std::uint8_t riff, std::uint8_t loops) override;
    void pitchInfinityPositionChanged (std::uint8_t riff, std::uint8_t position) override;
    void bendInfinityActiveChanged (std::uint8_t riff, bool active) override;
    void bendInfinityLoopsChanged (std::uint8_t riff, std::uint8_t loops) override;
    void bendInfinityPositionChanged (std::uint8_t riff, std::uint8_t position) override;
    void volumeLaneEnabledChanged (std::uint8_t riff, bool enabled) override;
    void densityBypassChanged (std::uint8_t riff, bool bypass) override;
    void bendBypassChanged (std::uint8_t riff, bool bypass) override;
    void blocksChanged (std::uint8_t riff) override;
    void fillChanged (std::uint8_t riff) override;

    void pitchRangeLockChanged (std::uint8_t riff, bool locked) override;
    void pitchRangeChanged (std::uint8_t riff, const juce::Range<int>& range) override;
    void volumeRangeChanged (std::uint8_t riff, const juce::Range<int>& range) override;
    void densityRangeChanged (std::uint8_t riff, const juce::Range<int>& range) override;
    void bendRangeChanged (std::uint8_t riff, const juce::Range<int>& range) override;
    void volumeFullRangeChanged (std::uint8_t riff, bool on) override;
    void densityNoteAmountChanged (std::uint8_t riff, std::uint8_t amount) override;
    void bendNoteAmountChanged (std::uint8_t riff, std::uint8_t amount) override;

    void midiMappingChanged (KvMidiCommandId command) override;
    void midiMapUpdated() override;

private:
    void buttonClicked (juce::Button*) override;
    void sliderValueChanged (juce::Slider*) override;
    void incDecButtonsChanged (KvIncDecButtons* source, int delta) override;
    void incDecGestureStarted() override;
    void incDecGestureEnded() override;
    void bendShapeClicked (juce::Button* shapeButton);
    // The overlay's dice over the selected and linked riffs, then the three global lanes.
    void rollSelectedRiffs (bool remix);
    void setupMidiMappingBoxes();
    void switchMappingBoxesOff();
    // The undo steps this overlay holds open across a press or a drag; hiding closes them.
    void endOpenGestures();

    // The constructor's steps, in the order it takes them.
    void createLooks();
    void createLaneBarControls();
    void createRiffAndSideButtons();
    void createPitchScrollControls();
    void createToolButtons();
    void createRollAndLanes();
    void showChildren();
    void connectControls();
    void attachToModel();
    std::vector<juce::Button*> listenedButtons();
    std::vector<juce::Slider*> listenedSliders();
    KvSequencer* sequencer (std::uint8_t riff) const;
    // Each of the six riffs that exists, in index order.
    template <typename Fn>
    void forEachRiff (Fn&& fn);
    void syncInfinityBlock (InfinityContainer& block, InfinityStepsSlider& slider, const KvLaneInfinity& lane);
    void followPitchRange();
    void refreshLaneForRiffOne (std::uint8_t riff, KvUnitLane& lane);
    // The inner area paint() fills with the background, and the left column's rectangle in it.
    juce::Rectangle<int> innerArea() const;
    juce::Rectangle<int> columnArea() const;
    // Tells each lane whether only the background fill lies under it (see KvUnitLane::setBackdrop).
    void updateLaneBackdrops();

    bool volumePressActive = false;
    bool volumeGestureOpen = false;
    bool durationDragOpen = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KvRiffViewOverlay)
};
