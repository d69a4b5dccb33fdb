#pragma once

#include "model/generate/KvPerformanceManager.h"
#include "ui/common/KvPalette.h"
#include "ui/sequencer/KvMultiToggle.h"

#include <juce_gui_basics/juce_gui_basics.h>

// The header strips above the three bottom keyboards: a title, the keyboard's HOLD switch and, on
// the remixes header, the remix buttons. The switches write the performance manager's hold and
// quantize settings and follow them when they change elsewhere (MIDI learn, a state load); MOVE,
// LOCK and CLEAR are modes the remixes keyboard reads on every click. Every control is
// MIDI-learnable.

// The header buttons' look: a rounded fill with the text on it, lit while active (toggled on, or
// pressed for the buttons that do not toggle). Hover has no look of its own.
class KeyboardHeaderButtonLAF : public juce::LookAndFeel_V4
{
public:
    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour&, bool highlighted, bool down) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool highlighted, bool down) override;
};

class KeyboardHeader : public juce::Component
{
public:
    inline static const juce::Colour defaultTitleColour { mutedText };

    KeyboardHeader (const juce::String& title, const juce::String& iconName);

    void paint (juce::Graphics&) override;

    // Takes the performance manager's settings into the header's switches again.
    virtual void update() {}

    const juce::Drawable* icon = nullptr; // looked up, not owned, not painted
    juce::String title;
    juce::Colour titleColour { defaultTitleColour };
};

// The HOLD switch every header carries: one text option, a click on the lit option switches it off.
void setUpHoldToggle (KvMultiToggle& toggle, bool hold);

// Riffs ("TRACKS 1-6") and sequencer ("SEQUENCER") headers: the title and the HOLD switch.
class TriggerKeyboardHeader : public KeyboardHeader,
                              public KvPerformanceManager::Listener,
                              public KvMultiToggle::Listener
{
public:
    TriggerKeyboardHeader (KvPerformanceManager& performanceManager, KvPerformanceManager::PerformanceFeature feature);
    ~TriggerKeyboardHeader() override;

    void resized() override;
    void update() override;

    void multiToggleChanged (KvMultiToggle* toggle, int index) override;
    void riffsHoldChanged (bool hold) override;
    void sequencerHoldChanged (bool hold) override;

    KvPerformanceManager& performanceManager;
    const KvPerformanceManager::PerformanceFeature feature;
    KvMultiToggle holdToggle;

private:
    bool holdFlag() const;
};

class RiffsHeader : public TriggerKeyboardHeader
{
public:
    explicit RiffsHeader (KvPerformanceManager& pm) : TriggerKeyboardHeader (pm, KvPerformanceManager::Riffs) {}
};

class SequencerHeader : public TriggerKeyboardHeader
{
public:
    explicit SequencerHeader (KvPerformanceManager& pm) : TriggerKeyboardHeader (pm, KvPerformanceManager::Sequencer) {}
};

// "REMIXES": GENERATE, MOVE, LOCK, CLEAR, CLEAR ALL, Q and HOLD. MOVE, LOCK and CLEAR form a group
// in which at most one is on; all off is the play mode.
class RemixesHeader : public KeyboardHeader,
                      public KvPerformanceManager::Listener,
                      public KvMultiToggle::Listener
{
public:
    explicit RemixesHeader (KvPerformanceManager& performanceManager);
    ~RemixesHeader() override;

    void resized() override;
    void update() override;

    void multiToggleChanged (KvMultiToggle* toggle, int index) override;
    void remixQuantizeChanged (bool quantize) override;
    void remixesHoldChanged (bool hold) override;

    bool isMoveOn() const { return moveButton.getToggleState(); }
    bool isLockOn() const { return lockButton.getToggleState(); }
    bool isClearOn() const { return clearButton.getToggleState(); }

    KvPerformanceManager& performanceManager;
    KeyboardHeaderButtonLAF buttonLookAndFeel;
    KvMultiToggle holdToggle;
    juce::TextButton generateButton { "GENERATE" };
    juce::TextButton moveButton { "MOVE" };
    juce::TextButton lockButton { "LOCK" };
    juce::TextButton clearButton { "CLEAR" };
    juce::TextButton clearAllButton { "CLEAR ALL" };
    juce::TextButton quantizeButton { "Q" };

private:
    // Switching one mode on switches the other two off, without notification.
    void keepOneMode (juce::Button& switched);
};
