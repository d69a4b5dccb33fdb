#pragma once

#include "model/KvManager.h"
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
#include <memory>

// The piano-roll editor the editor lays over its sequencer area: a top bar of riff, pitch, volume
// and bend controls, a bar of note tools, the note grid with its zoom and arrow column, and the
// three unit lanes under it. It edits one focused riff at a time.
class KvRiffViewOverlay : public juce::Component, public juce::DragAndDropContainer
{
public:
    explicit KvRiffViewOverlay (KvManager& m);
    ~KvRiffViewOverlay() override;

    void setVisible (bool shouldBeVisible) override;
    bool hitTest (int x, int y) override;
    void paint (juce::Graphics&) override;
    void resized() override;

    // Shows or hides the overlay's own MIDI-learn boxes.
    void setMidiLearnMode (bool on) { midiLearnMode = on; }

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
    float outerMargin = 0.0f;

private:
    void updatePitchRangeReadout();
    void syncStepRangeControl();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KvRiffViewOverlay)
};
