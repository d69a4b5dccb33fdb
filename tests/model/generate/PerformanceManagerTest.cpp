/*
 * Checks how MIDI notes, holds, keyboard zones and the transport decide which riffs sound, and how
 * remix slots are stored, locked, applied and generated. Tests drive a PerformanceRig through
 * press and release or through direct calls on the performance manager, then read back key flags,
 * shouldPlay, riff notes and slot contents. RecordingListener collects the announcements on the
 * side. Some deliveries arrive through the message loop, so the tests that need them pump messages
 * before they look. Note numbers assume zones starting at 36 for riffs, 48 for the sequencer and
 * 60 for remixes, unless a test sets its own.
 */
#include "model/generate/PerformanceFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

using namespace lurvex::test;

namespace
{
// Turns callbacks into text in arrival order, so one comparison proves both that the expected
// announcements came and that no others did. Stored slots go to a separate list of numbers, which
// lets a test check delivery order without the text events mixed in.
struct RecordingListener : KvPerformanceManager::Listener
{
    void remixQuantizeChanged (bool b) override { events.push_back ("quantize " + std::to_string (b)); }
    void sequencerModeChanged (KvSequencerMode m) override { events.push_back ("mode " + std::to_string ((int) m)); }
    void triggerHoldChanged (bool b) override { events.push_back ("triggerHold " + std::to_string (b)); }
    void riffsHoldChanged (bool b) override { events.push_back ("riffsHold " + std::to_string (b)); }
    void sequencerHoldChanged (bool b) override { events.push_back ("sequencerHold " + std::to_string (b)); }
    void remixesHoldChanged (bool b) override { events.push_back ("remixesHold " + std::to_string (b)); }
    void remixStored (std::uint8_t, int slot) override { stored.push_back (slot); }
    void remixCleared (std::uint8_t, int slot) override { events.push_back ("cleared " + std::to_string (slot)); }
    void remixStateChanged (std::uint8_t) override { events.push_back ("state"); }
    void keyStatesChanged() override { ++keyStates; }
    void keyboardZonesChanged() override { events.push_back ("zones"); }

    std::vector<std::string> events;
    std::vector<int> stored;
    int keyStates = 0;
};

// googletest builds a new fixture for each test, so keys, slots and zones start from the manager's
// defaults and no test depends on another.
struct PerformanceManagerTest : ::testing::Test
{
    PerformanceManagerTest() { rig.perf().listeners.add (&listener); }
    // The listener is declared after the rig and is therefore destroyed first. Without this
    // removal the manager would still hold a pointer to it while it is being torn down.
    ~PerformanceManagerTest() override { rig.perf().listeners.remove (&listener); }

    // Collects zero-based riff indexes, so the key for riff 1 shows up as 0. Comparing whole sets
    // also catches a key that was set by mistake, not just one that is missing.
    std::set<int> riffsHeldOn (const std::array<std::atomic<bool>, 6>& keys)
    {
        std::set<int> result;
        for (int i = 0; i < 6; ++i)
            if (keys[(std::size_t) i].load())
                result.insert (i);
        return result;
    }

    // Asks each riff for its own decision through shouldPlay. No audio is processed, so the result
    // reflects only the current mode, keys, trigger and transport state.
    std::set<int> soundingRiffs()
    {
        std::set<int> result;
        for (int i = 0; i < 6; ++i)
            if (rig.riff (i).shouldPlay())
                result.insert (i);
        return result;
    }

    PerformanceRig rig;
    RecordingListener listener;
};
} // namespace

//==================================================================================================
// Keys and zones

TEST_F (PerformanceManagerTest, DefaultZonesMapEveryNoteToItsKey)
{
    struct Case
    {
        int note;
        bool consumed;
        std::set<int> riffKeys, sequencerKeys;
        bool riffsAll, sequencerAll;
    };

    // Within an octave C is the all key and the white keys D to B stand for riffs 0 to 5. Note 45
    // lies 45 - 36 = 9 semitones into the riffs zone, which is an A, the fifth white key after C,
    // so it sets riff key 4. Note 84 is the first one outside, since the remixes zone covers 60 to
    // 83.
    const std::vector<Case> cases {
        { 35, false, {}, {}, false, false },   // below every zone
        { 36, true, {}, {}, true, false },     // C: all riffs
        { 37, true, {}, {}, false, false },    // black key: swallowed
        { 38, true, { 0 }, {}, false, false }, // D: riff 1
        { 40, true, { 1 }, {}, false, false },
        { 41, true, { 2 }, {}, false, false },
        { 43, true, { 3 }, {}, false, false },
        { 45, true, { 4 }, {}, false, false },
        { 47, true, { 5 }, {}, false, false }, // B: riff 6
        { 48, true, {}, {}, false, true },     // sequencer zone from here
        { 52, true, {}, { 1 }, false, false },
        { 59, true, {}, { 5 }, false, false },
        { 84, false, {}, {}, false, false }, // above the remixes zone
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.note);
        EXPECT_EQ (rig.press (c.note), c.consumed);
        EXPECT_EQ (riffsHeldOn (rig.perf().riffKeys), c.riffKeys);
        EXPECT_EQ (riffsHeldOn (rig.perf().sequencerKeys), c.sequencerKeys);
        EXPECT_EQ (rig.perf().riffsAllKey.load(), c.riffsAll);
        EXPECT_EQ (rig.perf().sequencerAllKey.load(), c.sequencerAll);

        // Without a hold the release lets go again.
        EXPECT_EQ (rig.release (c.note), c.consumed);
        EXPECT_TRUE (riffsHeldOn (rig.perf().riffKeys).empty());
        EXPECT_FALSE (rig.perf().riffsAllKey.load() || rig.perf().sequencerAllKey.load());
    }

    // Only note messages count.
    EXPECT_FALSE (rig.perf().handleMidiMessage (juce::MidiMessage::controllerEvent (1, 38, 100)));
    EXPECT_FALSE (rig.perf().handleMidiMessage (juce::MidiMessage::aftertouchChange (1, 38, 100)));
    EXPECT_FALSE (rig.perf().riffKeys[0].load());

    // A note-on with velocity 0 is a release.
    rig.press (38);
    EXPECT_TRUE (rig.perf().handleMidiMessage (juce::MidiMessage::noteOn (1, 38, (juce::uint8) 0)));
    EXPECT_FALSE (rig.perf().riffKeys[0].load());
}

TEST_F (PerformanceManagerTest, ZoneChannelLetsOtherChannelsFallThrough)
{
    // This is a local copy, so the change to the channel takes effect only once the whole set is
    // handed back through setKeyboardZones.
    auto zones = rig.perf().getKeyboardZones();
    zones[KvPerformanceManager::Sequencer].channel = 5;
    rig.perf().setKeyboardZones (zones, false);

    EXPECT_FALSE (rig.press (52, 1)); // falls through to the remixes zone, outside it
    EXPECT_FALSE (rig.perf().sequencerKeys[1].load());
    EXPECT_TRUE (rig.press (52, 5));
    EXPECT_TRUE (rig.perf().sequencerKeys[1].load());
    EXPECT_TRUE (rig.press (38, 16)); // the riffs zone takes any channel
}

TEST_F (PerformanceManagerTest, HoldLatchesKeysAndAHoldChangeReleasesThem)
{
    // The hold has to be on before the keys are pressed, because changing a hold lets go of
    // whatever is latched.
    rig.perf().setRiffsHold (true);
    pumpMessages (5);

    rig.press (38);
    rig.release (38);
    EXPECT_TRUE (rig.perf().riffKeys[0].load()) << "a release changes nothing under a hold";
    rig.press (38);
    EXPECT_FALSE (rig.perf().riffKeys[0].load()) << "a second press lets go";

    rig.press (40);
    rig.press (36);
    // Changing the hold of the sequencer keyboard also releases keys latched on the riffs
    // keyboard. Both a single riff key (40) and the all key (36) are down here, to show that each
    // is cleared.
    rig.perf().setSequencerHold (true);
    EXPECT_FALSE (rig.perf().riffKeys[1].load());
    EXPECT_FALSE (rig.perf().riffsAllKey.load());

    // The same value again announces nothing.
    listener.events.clear();
    // The sequencer hold is already on, so this call must leave no entry. The two that follow are
    // real changes and appear in call order.
    rig.perf().setSequencerHold (true);
    rig.perf().setRemixesHold (true);
    rig.perf().setTriggerHold (true);
    EXPECT_EQ (listener.events, (std::vector<std::string> { "remixesHold 1", "triggerHold 1" }));
}

TEST_F (PerformanceManagerTest, KeyboardModeStartsAndStopsTheTransportWithTheKeys)
{
    rig.perf().setSequencerMode (KvSequencerMode::Keyboard);
    EXPECT_TRUE (rig.playhead.isKeyboardSequencerMode());
    // A position other than 0 makes the rewind visible: the first key pressed must bring it back
    // to 0.
    rig.playhead.setPosition (12345);

    rig.press (38);
    EXPECT_EQ (rig.playhead.getPosition(), 0);
    EXPECT_TRUE (rig.playhead.isKeyboardPlaying());
    EXPECT_TRUE (rig.playhead.isEffectivelyPlaying());

    // A second key while one is held keeps the place.
    rig.playhead.setPosition (777);
    rig.press (40);
    EXPECT_EQ (rig.playhead.getPosition(), 777);

    rig.release (38);
    EXPECT_TRUE (rig.playhead.isKeyboardPlaying());
    rig.release (40);
    EXPECT_FALSE (rig.playhead.isKeyboardPlaying());

    // Releasing every key stops keyboard playback in this mode.
    rig.press (36);
    // No release is sent for note 36. Changing the hold clears the key, and with no key left the
    // keyboard playback has to end as well.
    rig.perf().setRiffsHold (true);
    EXPECT_FALSE (rig.playhead.isKeyboardPlaying());
    EXPECT_FALSE (rig.perf().riffsAllKey.load());
}

TEST_F (PerformanceManagerTest, ShouldPlayAndForcedBlocksFollowModeKeysAndTrigger)
{
    struct Case
    {
        const char* name;
        KvSequencerMode mode;
        bool transport;
        std::vector<int> notes; // held
        std::int8_t triggered;
        std::set<int> sounding;
    };

    const std::set<int> all { 0, 1, 2, 3, 4, 5 };
    const auto none = KvPlayhead::noTriggeredRiff;

    const std::vector<Case> cases {
        { "stopped, nothing held", KvSequencerMode::Playback, false, {}, none, {} },
        { "running, nothing held", KvSequencerMode::Playback, true, {}, none, all },
        { "running, E on the sequencer keyboard", KvSequencerMode::Playback, true, { 52 }, none, { 1 } },
        { "running, D and A on the riffs keyboard", KvSequencerMode::Playback, true, { 38, 45 }, none, { 0, 4 } },
        { "running, C on the riffs keyboard", KvSequencerMode::Playback, true, { 36, 38 }, none, all },
        { "running, C on the sequencer keyboard", KvSequencerMode::Playback, true, { 48 }, none, all },
        { "stopped, riff 3 auditioned", KvSequencerMode::Playback, false, {}, 2, { 2 } },
        { "stopped, all riffs auditioned", KvSequencerMode::Playback, false, {}, KvPlayhead::allRiffsTriggered, all },
        { "stopped, riff 3 auditioned, D held", KvSequencerMode::Playback, false, { 38 }, 2, { 0 } },
        { "keyboard, nothing held", KvSequencerMode::Keyboard, true, {}, none, {} },
        { "keyboard, F held", KvSequencerMode::Keyboard, false, { 41 }, none, { 2 } },
        { "keyboard, G on the sequencer keyboard", KvSequencerMode::Keyboard, false, { 55 }, none, { 3 } },
        { "keyboard, riff 6 previewed", KvSequencerMode::Keyboard, false, {}, 5, { 5 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto& perf = rig.perf();
        perf.setSequencerMode (c.mode);
        // The notes of a case are never released, so the keys must be cleared here or they would
        // leak into the next case. Passing through a stopped transport then gives each case the
        // same start. The transport comes before the notes, so a running Playback case begins with
        // nothing held and the keys then narrow what sounds.
        perf.resetKeyStates (true);
        perf.updatePlayState (false);
        perf.updatePlayState (c.transport);
        rig.playhead.setKeyboardTriggeredRiff (c.triggered);

        for (const int note : c.notes)
            rig.press (note);

        EXPECT_EQ (soundingRiffs(), c.sounding);
        // The triggered riff lives in the playhead, which outlasts the loop, so it is put back by
        // hand.
        rig.playhead.setKeyboardTriggeredRiff (none);
    }
}

TEST_F (PerformanceManagerTest, RiffsKeyboardForcesEveryBlockOfItsRiffs)
{
    rig.manager.gategridBlocksCount = 8;

    // With every block switched off on the riffs themselves, a true from isBlockActive can only
    // come from a held key.
    for (int i = 0; i < 6; ++i)
    {
        const juce::ScopedLock sl (rig.riff (i).lock);
        std::fill (std::begin (rig.riff (i).blockActive), std::end (rig.riff (i).blockActive), false);
    }

    rig.press (38); // riff 1
    rig.press (52); // sequencer keys never force blocks

    for (std::uint8_t b = 0; b < 8; ++b)
    {
        EXPECT_TRUE (rig.riff (0).isBlockActive (b));
        EXPECT_FALSE (rig.riff (1).isBlockActive (b));
    }
    // With a count of 8 the valid blocks are 0 to 7, so 8 is the first index that a held key must
    // not force.
    EXPECT_FALSE (rig.riff (0).isBlockActive (8)) << "past the block count";
    EXPECT_FALSE (rig.riff (0).blockActive[0]) << "the riff's own switch stays as it was";

    rig.release (38);
    EXPECT_FALSE (rig.riff (0).isBlockActive (0));

    // The all key has to reach the last riff and the last block, hence indexes 5 and 7.
    rig.press (36);
    EXPECT_TRUE (rig.riff (5).isBlockActive (7));
}

TEST_F (PerformanceManagerTest, TransportFollowSetsAndClearsFreePlay)
{
    auto& perf = rig.perf();
    perf.updatePlayState (true);
    EXPECT_TRUE (perf.freePlay.load());
    perf.updatePlayState (false);
    EXPECT_FALSE (perf.freePlay.load());

    // A held sequencer key keeps a stopped-then-started transport from playing freely.
    rig.press (52);
    perf.updatePlayState (true);
    EXPECT_FALSE (perf.freePlay.load());
    EXPECT_EQ (soundingRiffs(), (std::set<int> { 1 }));

    rig.release (52);
    perf.setSequencerMode (KvSequencerMode::Keyboard);
    perf.updatePlayState (true);
    EXPECT_FALSE (perf.freePlay.load()) << "the Keyboard mode never plays freely";
}

TEST_F (PerformanceManagerTest, ZoneStartMovesTheOthersApartByOctaves)
{
    struct Case
    {
        std::uint8_t feature;
        int start;
        std::array<int, 3> expected; // riffs, sequencer, remixes
    };

    // A zone is its lowest key, channel and width. In the first case remixes takes 36 and riffs
    // takes its old place at 60. Remixes now covers 36 to 59, so the sequencer zone at 48 moves up
    // to 60, which in turn pushes riffs from 60 to 72. In the third case 40 falls inside riffs (36
    // to 47), so the sequencer goes to 52 and covers up to 63, and remixes moves from 60 to 72.
    const std::vector<Case> cases {
        { KvPerformanceManager::Remixes, 36, { 72, 60, 36 } },   // swaps with riffs, then makes room
        { KvPerformanceManager::Riffs, 24, { 24, 48, 60 } },     // fits below
        { KvPerformanceManager::Sequencer, 40, { 36, 52, 72 } }, // overlaps the riffs zone: it and the next move an octave
        { KvPerformanceManager::Riffs, 200, { 127, 48, 60 } },   // held to the last key
    };

    for (const auto& c : cases)
    {
        // One move can shift all three zones, so each case starts again from the same layout.
        // Passing false keeps this reset out of the announcements, and the count below therefore
        // equals one event per case.
        rig.perf().setKeyboardZones ({ KeyboardZone { 36, 0, 12 }, KeyboardZone { 48, 0, 12 }, KeyboardZone { 60, 0, 24 } }, false);
        rig.perf().setKeyboardZoneStart (c.feature, c.start);
        const auto z = rig.perf().getKeyboardZones();
        EXPECT_EQ ((std::array<int, 3> { z[0].lowestKey, z[1].lowestKey, z[2].lowestKey }), c.expected) << (int) c.feature << " " << c.start;
    }

    EXPECT_EQ (std::count (listener.events.begin(), listener.events.end(), "zones"), (long) cases.size());
    // Valid features are 0 to 2. An index beyond them must neither move a zone nor announce
    // anything.
    rig.perf().setKeyboardZoneStart (3, 50); // no such keyboard
    EXPECT_EQ (std::count (listener.events.begin(), listener.events.end(), "zones"), (long) cases.size());
}

TEST_F (PerformanceManagerTest, ZoneChannelIsSetThroughTheManagerAndClamped)
{
    auto& perf = rig.perf();
    perf.setKeyboardZones ({ KeyboardZone { 36, 0, 12 }, KeyboardZone { 48, 0, 12 }, KeyboardZone { 60, 0, 24 } }, false);

    perf.setKeyboardZoneChannel (KvPerformanceManager::Sequencer, 10);
    // Channels end at 16, so 200 is stored as 16. Channel 0, left on the riffs zone, means any
    // channel.
    perf.setKeyboardZoneChannel (KvPerformanceManager::Remixes, 200);
    perf.setKeyboardZoneChannel (3, 5); // no such keyboard
    const auto z = perf.getKeyboardZones();
    EXPECT_EQ ((std::array<int, 3> { z[0].channel, z[1].channel, z[2].channel }), (std::array<int, 3> { 0, 10, 16 }));
    EXPECT_EQ ((std::array<int, 3> { z[0].lowestKey, z[1].lowestKey, z[2].lowestKey }), (std::array<int, 3> { 36, 48, 60 }));
    EXPECT_EQ (std::count (listener.events.begin(), listener.events.end(), "zones"), 2);

    // The new channel routes at once: the sequencer zone now takes channel 10 only.
    EXPECT_FALSE (rig.press (50, 1));
    EXPECT_TRUE (rig.press (50, 10));
}

TEST_F (PerformanceManagerTest, AnyZoneLayoutStaysInsideTheKeyAndSlotArrays)
{
    // A remixes zone wider than the slots, reaching past the last key; riffs at the very top.
    rig.perf().setKeyboardZones ({ KeyboardZone { 120, 0, 255 }, KeyboardZone { 0, 0, 0 }, KeyboardZone { 40, 0, 200 } }, false);

    // Pressing an empty remix slot stores into it, so this sweep also fills the slots that the
    // zone can reach. Starting at 40, notes 40 to 63 give slots 0 to 23.
    for (int note = 0; note < 128; ++note)
    {
        rig.press (note);
        rig.release (note);
    }

    // Notes 64.. name slots 24 and above: ignored; notes below are slots 0..23.
    EXPECT_TRUE (rig.press (100));
    EXPECT_FALSE (rig.perf().anyRemixKeyHeld.load());
    // Slot 23 is the last one and was filled by note 63 in the sweep. Asking for slot 24 is
    // allowed and yields a slot that is not filled.
    EXPECT_TRUE (rig.perf().getRemixSlot (23).filled);
    EXPECT_FALSE (rig.perf().getRemixSlot (24).filled);

    // Malformed messages of every length.
    const juce::uint8 shortNote[] = { 0x90 };
    // A note-on status byte without its two data bytes must be rejected rather than read as a
    // note.
    EXPECT_FALSE (rig.perf().handleMidiMessage (juce::MidiMessage (shortNote, 1)));
    EXPECT_FALSE (rig.perf().handleMidiMessage (juce::MidiMessage::createSysExMessage (shortNote, 1)));
}

//==================================================================================================
// Remix slots

TEST_F (PerformanceManagerTest, StoreClearAndLockRules)
{
    auto& perf = rig.perf();
    rig.setPitch (0, 60);
    perf.storeRemix (2);
    pumpMessages (5);

    auto slot = perf.getRemixSlot (2);
    EXPECT_TRUE (slot.filled && slot.userStored && slot.fullState && ! slot.locked);
    // The stored state is compared with a fresh reading of the riff, so every part of the state
    // that takes part in equality is covered, not only the notes.
    EXPECT_EQ ((*slot.states)[0], KvSequencer::getState (rig.manager, rig.riff (0)));
    EXPECT_EQ (listener.stored, (std::vector<int> { 2 }));

    // A locked slot refuses a store and announces nothing.
    perf.setRemixLocked (2, true);
    rig.setPitch (0, 70);
    listener.stored.clear();
    perf.storeRemix (2);
    EXPECT_TRUE (listener.stored.empty());
    EXPECT_EQ (perf.getRemixSlot (2).states->at (0).notes.front().pitch, 60);

    // Clear unlocks first, then empties.
    listener.events.clear();
    // Clearing a locked slot takes two calls. The first only unlocks and gives "state", the second
    // empties and gives "cleared 2".
    perf.clearRemix (2);
    EXPECT_TRUE (perf.getRemixSlot (2).filled);
    EXPECT_FALSE (perf.getRemixSlot (2).locked);
    perf.clearRemix (2);
    EXPECT_FALSE (perf.getRemixSlot (2).filled);
    // An empty slot still points to a default set of states, so callers can dereference it without
    // testing for null.
    EXPECT_EQ (*perf.getRemixSlot (2).states, KvRemixStates {});
    EXPECT_EQ (listener.events, (std::vector<std::string> { "state", "cleared 2" }));

    // Out of range: ignored.
    perf.storeRemix (24);
    perf.clearRemix (-1);
    perf.clearRemix (99);
    EXPECT_FALSE (perf.getRemixSlot (24).filled);

    // Clear all leaves locked slots alone.
    perf.storeRemix (0);
    perf.storeRemix (5);
    perf.setRemixLocked (5, true);
    perf.storeRemix (6);
    // Slot 6 is both selected and unlocked, so the clear below removes the slot that the selection
    // refers to.
    perf.setSelectedRemix (6);
    perf.clearAllRemixes();
    EXPECT_FALSE (perf.getRemixSlot (0).filled);
    EXPECT_TRUE (perf.getRemixSlot (5).filled);
    EXPECT_FALSE (perf.getRemixSlot (6).filled);
    EXPECT_EQ (perf.selectedRemix.load(), -1) << "clearing the selected remix deselects it";
}

TEST_F (PerformanceManagerTest, PressingAnEmptySlotStoresAndAFilledOneApplies)
{
    auto& perf = rig.perf();
    rig.setPitch (0, 60);
    rig.setPitch (3, 64);
    // setPitch edits the notes directly and the store adds no undo step, so any growth after this
    // point comes from applying the remix.
    const auto depthBefore = rig.manager.undoHistory.getUndoList().size();

    rig.press (61); // slot 1, empty: store
    rig.release (61);
    EXPECT_TRUE (perf.getRemixSlot (1).filled);

    // The riffs must differ from the slot before it is applied, otherwise the pitch checks would
    // pass without anything having happened.
    rig.setPitch (0, 72);
    rig.setPitch (3, 76);
    rig.press (61); // filled: apply at once (quantize is off)
    EXPECT_EQ (rig.firstPitch (0), 60);
    EXPECT_EQ (rig.firstPitch (3), 64);
    EXPECT_EQ (perf.selectedRemix.load(), 1);
    // Unchanged means that the riffs still match what the slot holds. Slot 0 is empty, so it never
    // counts as unchanged.
    EXPECT_TRUE (perf.isRemixUnchanged (1));
    EXPECT_FALSE (perf.isRemixUnchanged (0));

    // One undo step for the whole application.
    EXPECT_EQ (rig.manager.undoHistory.getUndoList().size(), depthBefore + 1);
    EXPECT_EQ (rig.manager.undoHistory.getDepth(), 0);
    rig.manager.undoHistory.undo();
    EXPECT_EQ (rig.firstPitch (0), 72);
    EXPECT_EQ (rig.firstPitch (3), 76);
    // The undo brings back 72 and 76 while the slot still holds 60 and 64, so the two no longer
    // match.
    EXPECT_FALSE (perf.isRemixUnchanged (1));
}

TEST_F (PerformanceManagerTest, APatternSlotChangesOnlyStepsVelocitiesAndNotes)
{
    auto& perf = rig.perf();
    rig.setPitch (2, 60);
    auto states = perf.captureCurrentStates();
    // The slot carries shuffle 40 while the riff is later set to 10. If applying copied the
    // settings too, the riff would end at 40.
    states[2].shuffle = 40;

    RemixSlot slot;
    slot.filled = true;
    slot.fullState = false;
    slot.states = std::make_shared<const KvRemixStates> (states);
    perf.setRemixSlot (9, slot);

    rig.setPitch (2, 50);
    rig.riff (2).setShuffle (10);
    perf.applyRemix (9);

    EXPECT_EQ (rig.firstPitch (2), 60);
    EXPECT_EQ (rig.riff (2).shuffle, 10) << "a pattern slot leaves the settings alone";
    // The shuffle values differ, 40 against 10, so the comparison for a pattern slot has to skip
    // settings just as applying does.
    EXPECT_TRUE (perf.isRemixUnchanged (9));

    // A change of a setting keeps it unchanged; a note change does not.
    rig.riff (2).setShuffle (20);
    EXPECT_TRUE (perf.isRemixUnchanged (9));
    rig.setPitch (2, 51);
    EXPECT_FALSE (perf.isRemixUnchanged (9));
}

TEST_F (PerformanceManagerTest, GenerationFillsUnlockedSlotsDeliveredInSlotOrder)
{
    auto& perf = rig.perf();
    rig.setPitch (1, 62, 8);
    perf.storeRemix (3);
    perf.setRemixLocked (3, true);
    perf.storeRemix (7);
    perf.setRemixLocked (7, true);
    perf.storeRemix (5);
    // Slot 5 is filled and selected but not locked, so generation may overwrite it and has to drop
    // the selection.
    perf.setSelectedRemix (5);
    pumpMessages (5);
    listener.stored.clear();

    const auto before = perf.captureCurrentStates();
    // Keeps the shared pointer itself. Comparing it afterwards proves that the locked slot was not
    // replaced, not even by a set with equal contents.
    const auto lockedSet = perf.getRemixSlot (3).states;
    perf.generateRemixes();

    EXPECT_EQ (perf.selectedRemix.load(), -1);

    // Lock slot 20 while its delivery is on the way: it keeps what it holds.
    perf.setRemixLocked (20, true);

    // Of 24 slots, 3 and 7 were locked beforehand and 20 just now, which leaves 21 deliveries.
    // Slot 20 could be locked in time because nothing is delivered until this thread pumps its
    // messages.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return listener.stored.size() >= 21; }, 3000));
    // Pumping on after the last expected delivery gives a surplus one, such as slot 20, the chance
    // to show up in the comparison.
    pumpMessages (50);

    std::vector<int> expected;
    for (int s = 0; s < 24; ++s)
        if (s != 3 && s != 7 && s != 20)
            expected.push_back (s);
    EXPECT_EQ (listener.stored, expected);

    EXPECT_EQ (perf.getRemixSlot (3).states, lockedSet);
    EXPECT_FALSE (perf.getRemixSlot (20).filled);

    const auto zero = perf.getRemixSlot (0);
    EXPECT_TRUE (zero.filled && zero.fullState && ! zero.userStored);
    EXPECT_EQ (*zero.states, before) << "slot 0 holds the riffs as they were";

    // The others keep each riff's rhythm: the remix only moves pitches.
    const auto other = perf.getRemixSlot (11);
    // Must be fatal, because the loop below indexes both note lists with the same counter.
    ASSERT_EQ (other.states->at (1).notes.size(), before[1].notes.size());
    for (std::size_t n = 0; n < before[1].notes.size(); ++n)
        EXPECT_EQ (other.states->at (1).notes[n].start, before[1].notes[n].start);
}

TEST_F (PerformanceManagerTest, QuantisedPressWaitsForTheSelectedRiffsStep)
{
    auto& perf = rig.perf();
    rig.setPitch (0, 60);
    // Three different pitches tell the outcomes apart: 60 means slot 1 was applied, 65 slot 2, and
    // 72 that neither was.
    perf.storeRemix (1);
    rig.setPitch (0, 65);
    perf.storeRemix (2);
    rig.setPitch (0, 72);
    perf.setRemixQuantize (true);

    // running is set under the riff's lock, as the engine may only touch the riff's state while
    // holding it.
    auto setRunning = [&] (bool running) {
        const juce::ScopedLock sl (rig.riff (0).lock);
        rig.riff (0).running = running;
    };

    // The engine runs the riff's hook at its next step, holding the riff's lock.
    auto nextStep = [&] {
        // The action is moved out and the hook cleared before it runs, so each action runs at most
        // once and a later step finds nothing left over. It runs with the riff's lock already
        // held; JUCE's CriticalSection is re-entrant, so the same thread may take it again.
        const juce::ScopedLock sl (rig.riff (0).lock);
        auto action = std::move (rig.riff (0).pendingStepAction);
        rig.riff (0).pendingStepAction = nullptr;
        if (action)
            action();
    };

    setRunning (true);
    rig.press (61);
    rig.press (62); // replaces the first before the step
    EXPECT_EQ (rig.firstPitch (0), 72);
    EXPECT_EQ (perf.selectedRemix.load(), -1);

    // Only one action can wait at a time, so this step applies slot 2 from note 62. Pitch 60 here
    // would mean that the earlier press had survived.
    nextStep();
    EXPECT_EQ (rig.firstPitch (0), 65);
    EXPECT_EQ (perf.selectedRemix.load(), 2);

    // A waiting press is dropped by one applied at once while the riff stood still.
    rig.press (61);
    // Once the riff stands still there is no next step to wait for, so the next press applies at
    // once even though quantize is on.
    setRunning (false);
    rig.press (62);
    EXPECT_EQ (rig.firstPitch (0), 65);
    setRunning (true);
    // If the waiting press of note 61 were still in the hook, this step would apply slot 1 and
    // bring the pitch to 60 and the selection to 1.
    nextStep();
    EXPECT_EQ (rig.firstPitch (0), 65);
    EXPECT_EQ (perf.selectedRemix.load(), 2);
}
