// The bottom keyboards on the editor in a real window, driven through the window's peer: presses
// into the shared keyboard state (black bodies against their margins, the refused C), the remix
// slots stored, recalled, locked, cleared and moved by clicks and drags, the header switches, the
// blink, the order of the keyboards by their zones, a recall beside rendering blocks, and the
// layout in saved screenshots.
#include "support/UiHarness.h"

#include "ui/controls/KvBottomKeyboards.h"
#include "ui/controls/KvBottomPanel.h"
#include "ui/controls/KvHeaderPanel.h"
#include "ui/controls/KvMidiMappingPanel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace lurvex::test;

namespace
{
using R = juce::Rectangle<int>;
using P = juce::Point<float>;

struct Keys
{
    explicit Keys (juce::Point<int> size = { 1024, 768 }) : f (size) {}

    KvEditor& editor() { return *f.editor; }
    KvBottomPanel& panel() { return *f.editor->bottomPanel; }
    KvPerformanceManager& perf() { return f.manager().performanceManager; }
    RiffsKeyboard& riffs() { return panel().riffs().keyboard; }
    SequencerKeyboard& sequencer() { return panel().sequencer().keyboard; }
    RemixesKeyboard& remixes() { return panel().remixes().keyboard; }
    RemixesHeader& remixesHeader() { return panel().remixes().header; }
    PeerInput& input() { return *f.input; }

    // A white key low down, below the black keys; a black key in the middle of its drawn body.
    static P on (KvPerformanceKeyboard& k, int note)
    {
        const auto r = k.getRectangleForKey (note);
        if (KvPerformanceKeyboard::isBlackKey (note))
        {
            const auto body = k.blackKeyBody (r);
            return { body.getCentreX(), juce::jmax (1.0f, body.getBottom() - body.getHeight() / 3.0f) };
        }
        return { r.getCentreX(), r.getBottom() - 4.0f };
    }

    void click (KvPerformanceKeyboard& k, int note, juce::ModifierKeys mods = {}) { input().click (on (k, note), &k, mods); }
    void rightClick (KvPerformanceKeyboard& k, int note) { click (k, note, juce::ModifierKeys::rightButtonModifier); }

    void drag (KvPerformanceKeyboard& k, int from, int to)
    {
        input().press (on (k, from), &k);
        input().dragTo (on (k, from).translated (1.0f, 0.0f), &k);
        input().dragTo (on (k, to), &k);
        input().release (on (k, to), &k);
    }

    // Riff i gets one note of pitch base + i.
    void setPitches (int base)
    {
        for (int i = 0; i < 6; ++i)
            f.rig.setNotes (i, { makeNote (0, 100, base + i) });
    }

    int pitchOf (int riff)
    {
        auto& r = f.rig.riff (riff);
        const juce::ScopedLock sl (r.lock);
        return r.notes.empty() ? -1 : (int) r.notes.front().pitch;
    }

    int storedPitch (int slot)
    {
        const auto s = perf().getRemixSlot ((std::uint32_t) slot);
        const auto& notes = (*s.states)[0].notes;
        return notes.empty() ? -1 : (int) notes.front().pitch;
    }

    EditorFixture f;
};

struct QuantizeLog : KvPerformanceManager::Listener
{
    void remixQuantizeChanged (bool) override { ++calls; }
    int calls = 0;
};

juce::Colour blend (juce::uint32 under, juce::uint32 over, juce::uint8 alpha)
{
    return juce::Colour (under).overlaidWith (juce::Colour (over).withAlpha (alpha));
}

::testing::AssertionResult near (juce::Colour actual, juce::Colour expected)
{
    const auto d = [] (juce::uint8 a, juce::uint8 b) { return std::abs ((int) a - (int) b); };
    if (d (actual.getRed(), expected.getRed()) <= 2 && d (actual.getGreen(), expected.getGreen()) <= 2
        && d (actual.getBlue(), expected.getBlue()) <= 2)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << actual.toDisplayString (true) << " is not " << expected.toDisplayString (true);
}
} // namespace

TEST (BottomKeyboards, PressesReachTheKeyboardStateOnChannelOne)
{
    Keys k;
    auto& state = k.perf().keyboardState;
    auto& riffs = k.riffs();
    auto& sequencer = k.sequencer();
    ASSERT_EQ (riffs.getRangeStart(), 36);
    ASSERT_EQ (sequencer.getRangeStart(), 48);

    struct Case
    {
        const char* name;
        KvPerformanceKeyboard* keyboard;
        P at;
        int expected; // -1: nothing plays
    };

    const auto black = sequencer.getRectangleForKey (49);
    const auto body = sequencer.blackKeyBody (black);
    ASSERT_GT (body.getX() - black.getX(), 0.2f) << "a margin to press in";
    const auto white = riffs.getRectangleForKey (40);

    const Case cases[] = {
        { "riffs D", &riffs, Keys::on (riffs, 38), 38 },
        { "riffs C refused", &riffs, Keys::on (riffs, 36), -1 },
        { "riffs C in its upper part", &riffs, { riffs.getRectangleForKey (36).getX() + 3.0f, 4.0f }, -1 },
        { "sequencer C (ALL)", &sequencer, Keys::on (sequencer, 48), 48 },
        { "black body", &sequencer, Keys::on (sequencer, 49), 49 },
        { "black key's left margin", &sequencer, { (black.getX() + body.getX()) / 2.0f, body.getCentreY() }, 48 },
        { "black key's right margin", &sequencer, { (black.getRight() + body.getRight()) / 2.0f, body.getCentreY() }, 50 },
        { "below the black body", &sequencer, { body.getCentreX(), (body.getBottom() + black.getBottom()) / 2.0f }, 48 },
        { "white key", &riffs, { white.getCentreX(), white.getBottom() - 2.0f }, 40 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        k.input().press (c.at, c.keyboard);
        for (int n = 0; n < 128; ++n)
        {
            EXPECT_EQ (state.isNoteOn (1, n), n == c.expected) << n;
            EXPECT_FALSE (state.isNoteOnForChannels (0xfffe, n)) << "channel 1 only: " << n;
        }
        k.input().release (c.at, c.keyboard);
        EXPECT_FALSE (state.isNoteOnForChannels (0xffff, c.expected < 0 ? 0 : c.expected));
    }

    // Through a block, a riffs key is the manager's riff key.
    k.input().press (Keys::on (riffs, 43), &riffs);
    k.f.rig.block();
    EXPECT_TRUE (k.perf().riffKeys[3].load()) << "G holds riff 4";
    k.input().release (Keys::on (riffs, 43), &riffs);
    k.f.rig.block();
    EXPECT_FALSE (k.perf().riffKeys[3].load());
}

TEST (BottomKeyboards, RemixSlotsByClicksAndDrags)
{
    Keys k;
    auto& perf = k.perf();
    auto& kb = k.remixes();
    auto& header = k.remixesHeader();
    ASSERT_EQ (kb.getRangeStart(), 60);
    const auto slot = [&] (int s) { return perf.getRemixSlot ((std::uint32_t) s); };

    k.setPitches (50);
    k.click (kb, 60);
    EXPECT_TRUE (slot (0).filled) << "a left click on an empty key stores";
    EXPECT_TRUE (slot (0).userStored);
    EXPECT_EQ (k.storedPitch (0), 50);
    EXPECT_EQ (kb.blinks.count (60), 1u);
    EXPECT_EQ (kb.playingNote, -1);

    k.setPitches (70);
    k.click (kb, 60);
    EXPECT_EQ (k.pitchOf (0), 50) << "a left click on a filled key recalls";
    EXPECT_EQ (k.pitchOf (5), 55);
    EXPECT_EQ (perf.selectedRemix.load(), 0);
    EXPECT_FALSE (perf.anyRemixKeyHeld.load()) << "the release reached the manager";

    k.rightClick (kb, 61);
    EXPECT_TRUE (slot (1).filled) << "a right click stores";
    k.setPitches (80);
    k.rightClick (kb, 61);
    EXPECT_EQ (k.storedPitch (1), 80) << "and stores over a filled slot";
    EXPECT_EQ (k.pitchOf (0), 80) << "without recalling";

    // LOCK: a press toggles only the lock.
    k.input().click (header.lockButton);
    ASSERT_TRUE (header.isLockOn());
    k.click (kb, 61);
    EXPECT_TRUE (slot (1).locked);
    EXPECT_TRUE (slot (1).filled);
    k.click (kb, 62);
    EXPECT_TRUE (slot (2).locked);
    EXPECT_FALSE (slot (2).filled) << "an empty slot is locked, not stored";
    k.click (kb, 62);
    EXPECT_FALSE (slot (2).locked);
    EXPECT_EQ (k.pitchOf (0), 80) << "no recall in LOCK mode";
    k.input().click (header.lockButton);
    ASSERT_FALSE (header.isLockOn());

    k.setPitches (90);
    k.rightClick (kb, 61);
    EXPECT_EQ (k.storedPitch (1), 80) << "a right click on a locked slot changes nothing";

    // CLEAR: a locked slot is unlocked, an unlocked filled one emptied; a drag wipes what it crosses.
    k.input().click (header.clearButton);
    k.click (kb, 61);
    EXPECT_FALSE (slot (1).locked);
    EXPECT_TRUE (slot (1).filled);
    k.click (kb, 61);
    EXPECT_FALSE (slot (1).filled);
    perf.storeRemix (4);
    perf.storeRemix (5);
    perf.setRemixLocked (5, true);
    k.drag (kb, 64, 65);
    EXPECT_FALSE (slot (4).filled);
    EXPECT_FALSE (slot (5).locked) << "crossing a locked key unlocks it once";
    EXPECT_TRUE (slot (5).filled);
    k.input().click (header.clearButton);

    // MOVE carries the flags and snapshots; the selection follows.
    k.input().click (header.moveButton);
    ASSERT_TRUE (header.isMoveOn());
    perf.storeRemix (3);
    perf.setRemixLocked (3, true);
    perf.setSelectedRemix (3);
    const auto moved = slot (3).states;
    k.drag (kb, 63, 67);
    EXPECT_TRUE (slot (7).filled);
    EXPECT_TRUE (slot (7).locked);
    EXPECT_TRUE (slot (7).userStored);
    EXPECT_EQ (slot (7).states, moved);
    EXPECT_FALSE (slot (3).filled);
    EXPECT_FALSE (slot (3).locked);
    EXPECT_EQ (perf.selectedRemix.load(), 7);
    EXPECT_FALSE (kb.moving);
    EXPECT_EQ (kb.moveSource, -1);
    EXPECT_EQ (kb.moveTarget, -1);

    // From an empty key, or back onto the same key: nothing.
    const auto before8 = slot (8).states;
    k.drag (kb, 69, 68);
    EXPECT_FALSE (slot (8).filled);
    EXPECT_EQ (slot (8).states, before8);
    k.drag (kb, 67, 67);
    EXPECT_TRUE (slot (7).filled);
    EXPECT_EQ (slot (7).states, moved);

    // Onto a locked slot: replaced, lock flag included (the user moved there on purpose).
    perf.storeRemix (9);
    perf.setRemixLocked (7, false);
    perf.setRemixLocked (9, true);
    k.drag (kb, 67, 69);
    EXPECT_EQ (slot (9).states, moved);
    EXPECT_FALSE (slot (9).locked);
    EXPECT_FALSE (slot (7).filled);
    k.input().click (header.moveButton);

    // Play mode: a drag releases each key before pressing the next; the release sends one note-off.
    k.input().press (Keys::on (kb, 72), &kb);
    EXPECT_TRUE (perf.remixKeys[12].load());
    k.input().dragTo (Keys::on (kb, 74), &kb);
    EXPECT_FALSE (perf.remixKeys[12].load());
    EXPECT_TRUE (perf.remixKeys[14].load());
    EXPECT_EQ (kb.playingNote, 74);
    k.input().release (Keys::on (kb, 74), &kb);
    EXPECT_FALSE (perf.anyRemixKeyHeld.load());
    EXPECT_EQ (kb.playingNote, -1);
}

TEST (BottomKeyboards, RecallBesideRenderingChangesTheRiffsBetweenBlocks)
{
    Keys k;
    auto& kb = k.remixes();
    k.setPitches (40);
    k.perf().storeRemix (0);
    k.setPitches (70);
    k.perf().storeRemix (1);

    k.f.rig.recordEvents = false;
    k.f.rig.playhead().requestPlaying (true);
    std::atomic<bool> stop { false };
    std::atomic<int> blocks { 0 }, mixed { 0 };

    std::thread audio ([&] {
        while (! stop.load())
        {
            {
                // As the processor player does: the whole block under the callback lock.
                const juce::ScopedLock cl (k.f.rig.proc().getCallbackLock());
                const int base = k.pitchOf (0);
                for (int i = 1; i < 6; ++i)
                    if (k.pitchOf (i) != base + i)
                        ++mixed;
                k.f.rig.block();
            }
            ++blocks;
            std::this_thread::sleep_for (std::chrono::microseconds (200));
        }
    });

    for (int round = 0; round < 20; ++round)
    {
        const int seen = blocks.load();
        k.click (kb, 60 + round % 2);
        while (blocks.load() < seen + 2)
            std::this_thread::yield();
    }
    stop = true;
    audio.join();

    EXPECT_EQ (mixed.load(), 0) << "no block saw half a recall";
    EXPECT_EQ (k.pitchOf (0), 70);
    EXPECT_EQ (k.pitchOf (5), 75);
}

TEST (BottomKeyboards, HeaderSwitchesAndTheirLearnBoxes)
{
    Keys k;
    auto& perf = k.perf();
    auto& h = k.remixesHeader();

    // MOVE, LOCK and CLEAR: at most one on, all may be off.
    struct Step
    {
        juce::Button* clicked;
        bool move, lock, clear;
    };
    const Step steps[] = {
        { &h.moveButton, true, false, false },
        { &h.lockButton, false, true, false },
        { &h.clearButton, false, false, true },
        { &h.moveButton, true, false, false },
        { &h.moveButton, false, false, false },
        { &h.lockButton, false, true, false },
        { &h.lockButton, false, false, false },
    };
    for (const auto& s : steps)
    {
        k.input().click (*s.clicked);
        EXPECT_EQ (h.isMoveOn(), s.move) << s.clicked->getButtonText();
        EXPECT_EQ (h.isLockOn(), s.lock) << s.clicked->getButtonText();
        EXPECT_EQ (h.isClearOn(), s.clear) << s.clicked->getButtonText();
    }

    // CLEAR ALL keeps locked slots and leaves CLEAR off.
    perf.storeRemix (0);
    perf.storeRemix (1);
    perf.setRemixLocked (0, true);
    k.input().click (h.clearButton);
    k.input().click (h.clearAllButton);
    EXPECT_TRUE (perf.getRemixSlot (0).filled);
    EXPECT_FALSE (perf.getRemixSlot (1).filled);
    EXPECT_FALSE (h.isClearOn());

    // HOLD of each header: on latches keys, off releases every held key.
    auto& riffsHold = k.panel().riffs().header.holdToggle;
    auto& sequencerHold = k.panel().sequencer().header.holdToggle;
    auto& remixesHold = h.holdToggle;
    struct HoldCase
    {
        KvMultiToggle* toggle;
        std::atomic<bool>* flag;
        int note;
        std::atomic<bool>* key;
    };
    const HoldCase holds[] = {
        { &riffsHold, &perf.riffsHold, 38, &perf.riffKeys[0] },
        { &sequencerHold, &perf.sequencerHold, 50, &perf.sequencerKeys[0] },
        { &remixesHold, &perf.remixesHold, 62, &perf.remixKeys[2] },
    };
    for (const auto& c : holds)
    {
        SCOPED_TRACE (c.note);
        const auto settle = [&] { return pumpMessagesUntil ([&] { return ! c.toggle->isAnimating(); }, 2000); };
        k.input().click (*c.toggle);
        ASSERT_TRUE (settle());
        EXPECT_TRUE (c.flag->load());
        EXPECT_EQ (c.toggle->getSelectedIndex(), 0);
        perf.handleMidiMessage (juce::MidiMessage::noteOn (1, c.note, (juce::uint8) 100));
        perf.handleMidiMessage (juce::MidiMessage::noteOff (1, c.note));
        EXPECT_TRUE (c.key->load()) << "latched";
        k.input().click (*c.toggle);
        ASSERT_TRUE (settle());
        EXPECT_FALSE (c.flag->load());
        EXPECT_EQ (c.toggle->getSelectedIndex(), -1);
        EXPECT_FALSE (c.key->load()) << "HOLD off releases it";
    }

    // A hold changed elsewhere (MIDI learn) shows at once.
    perf.setSequencerHold (true);
    EXPECT_EQ (sequencerHold.getSelectedIndex(), 0);
    EXPECT_EQ (riffsHold.getSelectedIndex(), -1);
    perf.setSequencerHold (false);
    EXPECT_EQ (sequencerHold.getSelectedIndex(), -1);

    // Q writes the quantize flag and follows it without echoing back.
    QuantizeLog log;
    perf.listeners.add (&log);
    k.input().click (h.quantizeButton);
    EXPECT_TRUE (perf.quantizeRemixes.load());
    EXPECT_EQ (log.calls, 1);
    perf.setRemixQuantize (false);
    EXPECT_FALSE (h.quantizeButton.getToggleState());
    EXPECT_EQ (log.calls, 2) << "the button's change sent nothing back";
    perf.listeners.remove (&log);

    // Every header control has its learn box on the overlay, in the control's place.
    auto& overlay = *k.editor().midiMappingPanel;
    const std::pair<const char*, juce::Component*> learnable[] = {
        { "remixes-generate", &h.generateButton },
        { "remixes-move", &h.moveButton },
        { "remixes-lock", &h.lockButton },
        { "remixes-erase", &h.clearButton },
        { "remixes-clear", &h.clearAllButton },
        { "remixes-quantize", &h.quantizeButton },
        { "remixes-hold", &remixesHold },
        { "riffs-hold", &riffsHold },
        { "sequencer-hold", &sequencerHold },
    };
    k.input().click (k.editor().headerPanel->midiLearnButton);
    for (const auto& [key, control] : learnable)
    {
        SCOPED_TRACE (key);
        const auto range = overlay.mappingBoxes.equal_range (kvMidiCommandId (key));
        ASSERT_EQ (std::distance (range.first, range.second), 1);
        auto& box = range.first->second;
        EXPECT_EQ (box.getTarget(), control);
        EXPECT_EQ (overlay.getLocalArea (&box, box.getLocalBounds()), overlay.getLocalArea (control, control->getLocalBounds()));
    }
}

TEST (BottomKeyboards, BlinkFadesByTimerTicks)
{
    Keys k;
    auto& kb = k.remixes();
    auto& perf = k.perf();

    perf.storeRemix (2);
    ASSERT_EQ (kb.blinks.count (62), 1u);
    kb.blinkTimer.stopTimer(); // ticks by hand from here
    EXPECT_FLOAT_EQ (kb.blinks[62], 0.6f);

    kb.advanceBlinks();
    EXPECT_NEAR (kb.blinks[62], 0.56f, 1e-5f);
    for (int tick = 2; tick <= 15; ++tick)
        kb.advanceBlinks();
    ASSERT_EQ (kb.blinks.count (62), 1u) << "0.6 - 15 x 0.04 = 0, not below";
    EXPECT_NEAR (kb.blinks[62], 0.0f, 1e-5f);
    kb.advanceBlinks();
    EXPECT_TRUE (kb.blinks.empty());

    // A store restarts a running blink at 0.6; a clear blinks too.
    perf.storeRemix (2);
    kb.blinkTimer.stopTimer();
    kb.advanceBlinks();
    perf.clearRemix (2);
    EXPECT_FLOAT_EQ (kb.blinks[62], 0.6f);

    // The real timer runs it out and stops.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return kb.blinks.empty() && ! kb.blinkTimer.isTimerRunning(); }, 2000));

    // A store reported for another riff than the selected one does not blink.
    ASSERT_EQ (k.f.manager().selectedRiff.load(), 0);
    perf.listeners.call (&KvPerformanceManager::Listener::remixStored, (std::uint8_t) 3, 5);
    EXPECT_TRUE (kb.blinks.empty());
}

TEST (BottomKeyboards, PairsFollowTheZones)
{
    Keys k;
    auto& panel = k.panel();
    auto& perf = k.perf();

    const auto xs = [&] { return std::array<int, 3> { panel.riffs().getX(), panel.sequencer().getX(), panel.remixes().getX() }; };
    EXPECT_EQ (xs(), (std::array<int, 3> { 0, 251, 503 }));
    EXPECT_EQ (panel.remixes().getWidth(), 503) << "24 keys: twice as wide";

    perf.setKeyboardZoneStart (KvPerformanceManager::Remixes, 24);
    EXPECT_EQ (panel.remixes().getLowestKey(), 24);
    EXPECT_EQ (k.remixes().getRangeStart(), 24);
    EXPECT_EQ (xs()[2], 0) << "the remixes keyboard moves to the left at once";
    EXPECT_LT (xs()[0], xs()[1]);
    EXPECT_EQ (panel.riffs().getLowestKey(), perf.getKeyboardZones()[0].lowestKey);
    EXPECT_EQ (k.riffs().getRangeStart(), perf.getKeyboardZones()[0].lowestKey);

    // A slot key now lies at the new place.
    k.click (k.remixes(), 25);
    EXPECT_TRUE (perf.getRemixSlot (1).filled);

    // Keys outside 0..127 are limited.
    panel.sequencer().setLowestKey (120);
    EXPECT_EQ (k.sequencer().getRangeStart(), 120);
    EXPECT_EQ (k.sequencer().getRangeEnd(), 127);
    EXPECT_EQ (panel.sequencer().getLowestKey(), 120);

    // Shown in both trigger modes.
    perf.setSequencerMode (KvSequencerMode::Keyboard);
    for (auto& kbd : panel.keyboards)
        EXPECT_TRUE (kbd->isVisible());
    perf.setSequencerMode (KvSequencerMode::Playback);
}

// The keyboards at both design sizes with filled, locked and user slots, one held key and a MOVE
// in progress: the panel's place, the pairs, headers and keys, and their colours in the image.
TEST (BottomKeyboards, LayoutInScreenshots)
{
    struct Case
    {
        int w, h;
        R panel;
    };
    const Case cases[] = { { 1024, 768, { 9, 655, 1006, 102 } }, { 2048, 1536, { 19, 1319, 2010, 204 } } };

    for (const auto& c : cases)
    {
        const auto name = juce::String (c.w) + "x" + juce::String (c.h);
        SCOPED_TRACE (name);
        Keys k ({ c.w, c.h });
        auto& e = k.editor();
        auto& panel = k.panel();
        auto& perf = k.perf();
        ASSERT_EQ (panel.getBounds(), c.panel);

        // Pairs by flex weights 1, 1, 2 (positions truncated); header 27 %, a 1-pixel gap.
        const int W = c.panel.getWidth(), H = c.panel.getHeight();
        const int quarter = (int) (W / 4.0), half = (int) (W / 2.0);
        EXPECT_EQ (panel.riffs().getBounds(), R (0, 0, quarter, H));
        EXPECT_EQ (panel.sequencer().getBounds(), R (quarter, 0, half - quarter, H));
        EXPECT_EQ (panel.remixes().getBounds(), R (half, 0, W - half, H));
        const int hh = H * 27 / 100;
        for (auto* pair : { (KvReorderableKeyboard*) &panel.riffs(), (KvReorderableKeyboard*) &panel.remixes() })
            EXPECT_EQ (pair->getHeaderBounds(), R (0, 0, pair->getWidth(), hh));
        EXPECT_EQ (k.remixes().getBounds(), R (0, hh + 1, W - half, H - hh - 1));

        // HOLD in the right quarter of the riffs header, inset by 19 % of its height.
        const int m = hh * 19 / 100, a = quarter * 25 / 100;
        EXPECT_EQ (panel.riffs().header.holdToggle.getBounds(), R (quarter - a + m, m, a - 2 * m, hh - 2 * m));

        // The remixes row: equal buttons, Q at 0.35 of one, HOLD last, all inside the header.
        auto& h = k.remixesHeader();
        const juce::Component* row[] = { &h.generateButton, &h.moveButton, &h.lockButton, &h.clearButton, &h.clearAllButton, &h.quantizeButton, &h.holdToggle };
        for (std::size_t i = 1; i < std::size (row); ++i)
        {
            EXPECT_GT (row[i]->getX(), row[i - 1]->getRight()) << i;
            EXPECT_EQ (row[i]->getY(), m);
            EXPECT_EQ (row[i]->getHeight(), hh - 2 * m);
        }
        EXPECT_EQ (h.moveButton.getWidth(), h.generateButton.getWidth());
        EXPECT_EQ (h.holdToggle.getWidth(), h.generateButton.getWidth());
        EXPECT_NEAR (h.quantizeButton.getWidth(), 0.35 * h.generateButton.getWidth(), 1.0);
        EXPECT_LE (h.holdToggle.getRight(), h.getWidth());

        // Keys: seven white keys over a 12-key keyboard, fourteen over the remixes keyboard.
        auto& kb = k.remixes();
        EXPECT_NEAR (kb.getKeyWidth(), (W - half) / 14.0, 1e-3);
        EXPECT_NEAR (k.riffs().getKeyWidth(), quarter / 7.0, 1e-3);
        EXPECT_NEAR (kb.getRectangleForKey (83).getRight(), (float) kb.getWidth(), 0.01f) << "B ends at the right edge";

        // Slots: 0 stored by the user, 1 generated, 2 locked and filled; a held sequencer key.
        perf.storeRemix (0);
        RemixSlot generated = perf.getRemixSlot (0);
        generated.userStored = false;
        perf.setRemixSlot (1, generated);
        perf.storeRemix (2);
        perf.setRemixLocked (2, true);
        perf.handleMidiMessage (juce::MidiMessage::noteOn (1, 50, (juce::uint8) 100));
        pumpMessagesUntil ([&] { return kb.blinks.empty(); }, 2000);

        // MOVE from slot 0 onto slot 4, not yet released.
        k.input().click (h.moveButton);
        k.input().press (Keys::on (kb, 60), &kb);
        k.input().dragTo (Keys::on (kb, 64), &kb);
        ASSERT_TRUE (kb.moving);

        const auto image = saveScreenshot (e, "bottom-keyboards-" + name);
        ASSERT_TRUE (image.isValid());
        const auto pixel = [&] (KvPerformanceKeyboard& keyboard, P at) {
            const auto q = e.getLocalPoint (&keyboard, at).roundToInt();
            return image.getPixelAt (q.x, q.y);
        };
        const auto keyH = (float) kb.getHeight();
        const auto whiteBody = [&] (KvPerformanceKeyboard& keyboard, int note) { return keyboard.whiteKeyBody (keyboard.getRectangleForKey (note)); };

        // Strips: user green, generated blue; the locked slot's strip too. Sampled in the middle
        // of the strip, away from the rounded corners.
        const auto strip = [&] (int note) {
            const auto b = KvPerformanceKeyboard::isBlackKey (note) ? kb.blackKeyBody (kb.getRectangleForKey (note)) : whiteBody (kb, note);
            return P (b.getX() + 0.3f * b.getWidth(), b.getBottom() - (KvPerformanceKeyboard::isBlackKey (note) ? 2.5f : 0.0f) - 0.025f * keyH);
        };
        EXPECT_TRUE (near (pixel (kb, strip (60)), juce::Colour (0xffaec867))) << "user";
        EXPECT_TRUE (near (pixel (kb, strip (62)), juce::Colour (0xffaec867))) << "user, locked";
        EXPECT_TRUE (near (pixel (kb, strip (61)), juce::Colour (0xff94cdfa))) << "generated";

        // MOVE: the source and target keys tinted over the white key colour.
        const auto side = [&] (int note) { const auto b = whiteBody (kb, note); return P (b.getX() + 2.0f, 0.8f * keyH); };
        EXPECT_TRUE (near (pixel (kb, side (64)), blend (0xff4c526b, 0xff84f5b3, 84))) << "target";
        EXPECT_TRUE (near (pixel (kb, side (60)), blend (0xff4c526b, 0xff92abff, 84))) << "source";
        EXPECT_TRUE (near (pixel (kb, side (65)), juce::Colour (0xff4c526b))) << "an untouched key";

        // Gaps between white keys and the frame round black keys show the gap colour.
        const auto b60 = kb.getRectangleForKey (60);
        EXPECT_EQ (pixel (kb, { b60.getRight(), 0.9f * keyH }), juce::Colour (KvPerformanceKeyboard::gapColour));

        // The held sequencer key (D, riff 1) against E.
        auto& seq = k.sequencer();
        const auto seqSide = [&] (int note) { const auto b = whiteBody (seq, note); return P (b.getX() + 2.0f, 0.8f * (float) seq.getHeight()); };
        EXPECT_TRUE (near (pixel (seq, seqSide (50)), juce::Colour (0xff5c627c))) << "held";
        EXPECT_TRUE (near (pixel (seq, seqSide (52)), juce::Colour (0xff4c526b))) << "not held";
        EXPECT_TRUE (near (pixel (seq, { whiteBody (seq, 50).getCentreX(), whiteBody (seq, 50).getBottom() - 1.0f }), juce::Colour (0xff94cdfa)))
            << "riff 1's strip";

        k.input().release (Keys::on (kb, 64), &kb);
        EXPECT_TRUE (perf.getRemixSlot (4).filled);
        perf.handleMidiMessage (juce::MidiMessage::noteOff (1, 50));
    }
}
