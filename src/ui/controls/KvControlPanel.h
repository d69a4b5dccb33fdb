#pragma once

#include "model/manager/KvManager.h"
#include "model/generate/KvPerformanceManager.h"
#include "ui/common/KvDrawableButton.h"
#include "ui/common/KvUiHelpers.h"
#include "ui/controls/KvDiceStripButtons.h"
#include "ui/plugins/KvInstrumentSelector.h"
#include "ui/sequencer/KvMultiToggle.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>

// The dice strip between the header and the sequencer panel: the trigger-mode toggle (Playback
// or Keyboard), CREATE and REMIX on one pill with a sliding highlight, the big dice button, INSTANT
// (randomises the selected riffs while held, restores them on release), EDIT (opens the piano
// roll through onEditRiff) and the instrument selector. Every control registers its MIDI-learn box
// with the MIDI-learn overlay.
class KvControlPanel : public juce::Component,
                       public KvManager::Listener,
                       public KvPerformanceManager::Listener,
                       private juce::Timer,
                       public KvMultiToggle::Listener
{
public:
    static constexpr int modeRadioGroup = 10000;
    static constexpr int highlightTickMs = 16;
    static constexpr double highlightSlideMs = 120.0;

    explicit KvControlPanel (KvManager& manager);
    ~KvControlPanel() override;

    // The dice button's action: one undo step that generates the selected and linked riffs. With
    // the default engine the first unlocked riff is generated and every other one copies it; with
    // the legacy engine each is generated on its own and the global lanes are renewed. Holds the
    // processor's callback lock for the whole roll, since copying takes two riffs' locks.
    void rollDice();

    // Repaints the CREATE/REMIX pill, grown by 8 px and clipped to the panel.
    void repaintModeArea();

    // The pill behind INSTANT and EDIT: the outer pill, then the raised inner pill inset by s with
    // its shadow, fill and rim, darkened by the factor 1 / (1 + darkening).
    // With a shadow cache, the part's shadow is drawn through it.
    static void drawRaisedPill (juce::Graphics&, juce::Rectangle<float> r, float inset, float darkening,
                                KvCachedDropShadow* shadowCache = nullptr);
    // Only the raised part, on the rectangle itself.
    static void drawRaisedPart (juce::Graphics&, juce::Rectangle<float> q, float factor, KvCachedDropShadow* shadowCache = nullptr);

    void paint (juce::Graphics&) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void visibilityChanged() override;
    void parentHierarchyChanged() override;

    void timerCallback() override;
    bool isHighlightSliding() const { return isTimerRunning(); }

    void diceModeChanged (KvDiceMode mode) override;
    void sequencerModeChanged (KvSequencerMode mode) override;
    void multiToggleChanged (KvMultiToggle* toggle, int index) override;

    // Whether INSTANT's randomisation is in force (pressed and not yet restored).
    bool isInstantRandomHeld() const noexcept { return instantHeld; }

    //==============================================================================================
    std::function<void()> onEditRiff;
    KvManager& manager;

    DiceButtonLAF diceButtonLookAndFeel;
    DiceModeButtonLAF diceModeButtonLookAndFeel;
    EditRiffButtonLAF editRiffButtonLookAndFeel;

    KvMultiToggle triggerModeToggle;
    ControlDrawableButton createButton { "CREATE" };
    ControlDrawableButton remixButton { "REMIX" };
    ControlDrawableButton instantButton { "INSTANT" };
    KvDrawableButton editButton { "editRiff", juce::DrawableButton::ImageFitted };
    ControlDrawableButton diceButton { "dice" };
    std::unique_ptr<KvInstrumentSelector> instrumentSelector;

    // 0 on CREATE, 1 on REMIX.
    float modeHighlightPosition = 0.0f;
    float modeHighlightStart = 0.0f;
    float modeHighlightTarget = 0.0f;
    double modeHighlightStartTime = 0.0;

    // Milliseconds for the highlight animation; tests replace it with their own clock.
    std::function<double()> clock = [] { return juce::Time::getMillisecondCounterHiRes(); };

private:
    // The scale of the design size (2048 x 1536) for the editor's size.
    double designScale() const;
    void repaintAround (juce::Rectangle<int> bounds);

    void beginInstantRandom();
    // Restores the riffs when INSTANT's randomisation is in force; also when the press ended
    // without a release (INSTANT hidden, the mouse lost, the panel destroyed).
    void endInstantRandom();

    // Polls a held INSTANT: the framework sends no release to a press that ends otherwise.
    struct InstantWatch : juce::Timer
    {
        std::function<void()> tick;
        void timerCallback() override { tick(); }
    };

    bool instantHeld = false;
    InstantWatch instantWatch;
    // The shadows of the raised CREATE/REMIX highlight, INSTANT and EDIT, each blurred once.
    std::array<KvCachedDropShadow, 3> raisedShadows;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KvControlPanel)
};
