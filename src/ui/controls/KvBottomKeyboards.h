#pragma once

#include "engine/KvPlayhead.h"
#include "model/manager/KvManager.h"
#include "model/generate/KvPerformanceManager.h"
#include "ui/controls/KvKeyboardHeaders.h"
#include "ui/controls/KvPerformanceKeyboard.h"
#include "ui/controls/KvReorderableKeyboard.h"

#include <map>
#include <type_traits>

// The three keyboards of the bottom panel. Each draws what the performance manager reports; the
// manager holds the rules.

// Riffs ("TRACKS 1-6") and sequencer keyboards: by pitch class, C means all riffs, D to B riffs 1 to
// 6, black keys nothing. Their keys play into the performance manager's keyboard state, which the
// next audio block hands to the manager. The riffs keyboard refuses its C keys to the mouse (a C
// from a MIDI device still means all); the sequencer keyboard's C is "ALL".
class TriggerKeyboard : public KvPerformanceKeyboard,
                        public KvPlayhead::Listener,
                        public KvPerformanceManager::Listener
{
public:
    TriggerKeyboard (KvManager& manager, KvPerformanceManager::PerformanceFeature feature);
    ~TriggerKeyboard() override;

    bool mouseDownOnKey (int midiNoteNumber, const juce::MouseEvent&) override;
    bool mouseDraggedToKey (int midiNoteNumber, const juce::MouseEvent&) override;
    void drawKeyContent (int midiNoteNumber, juce::Graphics&, juce::Rectangle<float> area, bool isOver, bool isDown) override;

    void playingChanged (bool) override { repaint(); }
    void sequencerModeChanged (KvSequencerMode) override { repaint(); }
    void triggerHoldChanged (bool) override { repaint(); }
    void keyStatesChanged() override { repaint(); }

    // Whether the key of this pitch class shows as held (C: the all key).
    bool isKeyHeld (int pitchClass) const;

    KvPlayhead& playhead;
    KvPerformanceManager& performanceManager;
    const KvPerformanceManager::PerformanceFeature feature;
    int lowestKey = 0;
};

class RiffsKeyboard : public TriggerKeyboard
{
public:
    RiffsKeyboard (KvManager& m, RiffsHeader&) : TriggerKeyboard (m, KvPerformanceManager::Riffs) {}
};

class SequencerKeyboard : public TriggerKeyboard
{
public:
    SequencerKeyboard (KvManager& m, SequencerHeader&) : TriggerKeyboard (m, KvPerformanceManager::Sequencer) {}
};

// The 24 remix slots, one a key (white and black): slot = (note - lowest key) mod 24. In play
// mode a left click plays the key (an empty slot is stored, a filled one recalled) and a right
// click stores; the header's LOCK, CLEAR and MOVE modes lock, clear (a drag wipes every key it
// crosses) or move a slot. A store or clear of the selected riff blinks the key.
class RemixesKeyboard : public KvPerformanceKeyboard,
                        public KvManager::Listener,
                        public KvPlayhead::Listener,
                        public KvPerformanceManager::Listener
{
public:
    static constexpr float blinkStart = 0.6f;
    static constexpr float blinkStep = 0.04f;
    static constexpr int blinkIntervalMs = 10;

    RemixesKeyboard (KvManager& manager, RemixesHeader& header);
    ~RemixesKeyboard() override;

    bool mouseDownOnKey (int midiNoteNumber, const juce::MouseEvent&) override;
    bool mouseDraggedToKey (int midiNoteNumber, const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void drawKeyContent (int midiNoteNumber, juce::Graphics&, juce::Rectangle<float> area, bool isOver, bool isDown) override;

    void selectedRiffChanged (std::uint8_t) override { repaint(); }
    void playingChanged (bool) override { repaint(); }
    void remixStored (std::uint8_t riff, int slot) override;
    void remixCleared (std::uint8_t riff, int slot) override;
    void remixStateChanged (std::uint8_t riff) override;

    // The slot of a key, -1 outside 0..23.
    int slotOf (int note) const;
    // A note-on (velocity 100) or note-off on the remixes zone's channel, handed to the performance
    // manager at once; then the key repaints.
    void sendNote (int note, bool on);
    void startBlink (int note);
    // One blink tick: every blinking key repaints and fades by blinkStep; faded keys leave.
    void advanceBlinks();

    struct BlinkDispatcher : juce::Timer
    {
        explicit BlinkDispatcher (RemixesKeyboard& k) : keyboard (k) {}
        void timerCallback() override { keyboard.advanceBlinks(); }
        RemixesKeyboard& keyboard;
    };

    RemixesHeader& header;
    KvManager& manager;
    KvPlayhead& playhead;
    KvPerformanceManager& performanceManager;
    std::map<int, float> blinks;
    BlinkDispatcher blinkTimer { *this };
    bool moving = false;
    int playingNote = -1;
    int moveSource = -1;
    int moveTarget = -1;

private:
    void repaintKey (int note);
    void moveSlot (int sourceSlot, int targetSlot);
    bool isSelectedRiff (std::uint8_t riff) const { return riff == manager.selectedRiff.load(); }

    int dragNote = -1; // the key the press or the last drag was on, so a drag acts once per key
};

// A header above its keyboard, the header 27 % of the height.
template <typename Header, typename Keyboard>
class KeyboardWithHeader : public KvReorderableKeyboard
{
public:
    KeyboardWithHeader (int lowestKeyToUse, KvPerformanceManager& performanceManager, KvManager& manager)
        : header (performanceManager), keyboard (manager, header)
    {
        setLowestKey (lowestKeyToUse);
        // The editor keeps the keyboard focus (the space bar starts and stops the transport).
        keyboard.setWantsKeyboardFocus (false);
        keyboard.setMouseClickGrabsKeyboardFocus (false);
        addAndMakeVisible (header);
        addAndMakeVisible (keyboard);
    }

    int getNumKeys() const override { return keyboard.numKeys; }

    void setLowestKey (int key) override
    {
        const int lo = juce::jlimit (0, 127, key);
        const int hi = juce::jlimit (0, 127, key + keyboard.numKeys);

        if constexpr (! std::is_same_v<Keyboard, RemixesKeyboard>)
            keyboard.lowestKey = key;

        if (lo == keyboard.getRangeStart() && hi == keyboard.getRangeEnd())
            return;

        keyboard.setAvailableRange (lo, hi);
        keyboard.setLowestVisibleKey (lo);
        keyboard.resized();
        keyboard.repaint();
    }

    int getLowestKey() const override
    {
        if constexpr (std::is_same_v<Keyboard, RemixesKeyboard>)
            return keyboard.getRangeStart();
        else
            return keyboard.lowestKey;
    }

    juce::Rectangle<int> getHeaderBounds() const override { return header.getBounds(); }
    void updateHeader() override { header.update(); }

    void resized() override
    {
        const int w = getWidth(), h = getHeight();
        const int hh = juce::jmin (h, h * 27 / 100);
        const int g = juce::jmin (1, h - hh);
        header.setBounds (0, 0, w, hh);
        keyboard.setBounds (0, hh + g, w, h - hh - g);
    }

    Header header;
    Keyboard keyboard;
};

using RiffsKeyboardWithHeader = KeyboardWithHeader<RiffsHeader, RiffsKeyboard>;
using SequencerKeyboardWithHeader = KeyboardWithHeader<SequencerHeader, SequencerKeyboard>;
using RemixesKeyboardWithHeader = KeyboardWithHeader<RemixesHeader, RemixesKeyboard>;
