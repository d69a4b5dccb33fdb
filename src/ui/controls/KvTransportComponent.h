#pragma once

#include "engine/KvPlayhead.h"
#include "ui/common/KvDrawableButton.h"
#include "ui/controls/KvDiceSliderLAF.h"
#include "ui/pianoroll/KvGestureEndWatcher.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class KvManager;
class KvUndoTransaction;

// The transport of the header: a play/stop button (also the space bar) and the tempo as a bar
// with editable text. The button asks the audio thread for a start or stop and follows the
// playhead; every tempo change goes straight to the playhead, one undo step per drag or typed
// entry, and hands the keyboard focus back to the editor so the space bar keeps working.
class KvTransportComponent : public juce::Component,
                             private KvPlayhead::Listener,
                             private juce::Slider::Listener,
                             private juce::Timer
{
public:
    // The tempo field: a left press opens the typed entry, any other button drags in whole BPM.
    class KvTransportSlider : public juce::Slider
    {
    public:
        void mouseDown (const juce::MouseEvent&) override;
        double snapValue (double attemptedValue, juce::Slider::DragMode) override;
        // A text without a number leaves the tempo as it is (the framework would read 0).
        double getValueFromText (const juce::String& text) override;
    };

    explicit KvTransportComponent (KvManager& manager);
    ~KvTransportComponent() override;

    void resized() override;

    // Whether a tempo gesture holds its undo step open.
    bool isTempoTransactionOpen() const noexcept { return tempoTransaction != nullptr; }

    KvManager& manager;
    KvDiceSliderLAF sliderLookAndFeel;
    KvDrawableButton playButton { "playButton", juce::DrawableButton::ImageStretched };
    KvTransportSlider tempoSlider;

private:
    // Holds one undo step open from the start of a tempo gesture to its end.
    using TempoTransaction = KvUndoTransaction;

    void playButtonClicked();
    bool isTransportOn() const;
    void endTempoGesture();

    void playingChanged (bool) override;
    void bpmChanged (double bpm) override;

    void sliderValueChanged (juce::Slider*) override;
    void sliderDragStarted (juce::Slider*) override;
    void sliderDragEnded (juce::Slider*) override;

    // Ends a drag whose release never arrived (the button let go outside any window of ours).
    void timerCallback() override;

    std::unique_ptr<TempoTransaction> tempoTransaction;
    KvGestureEndWatcher hideWatcher { tempoSlider, [this] { endTempoGesture(); } };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KvTransportComponent)
};
