// The dispatch of every learnt command, one case per command row: the event, the state it starts
// from, the change it must make, and which riffs may change at all.

#include "engine/KvMidiMapping.h"
#include "engine/KvPlayhead.h"
#include "model/manager/KvManager.h"
#include "model/generate/KvPerformanceManager.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace midi_dispatch_test
{

using lurvex::test::pumpMessagesUntil;

namespace
{
KvMidiCommandId id (const std::string& key) { return kvMidiCommandId (key); }

// Supplies the manager with a callback lock and ignores display updates. The lock is handed out by
// reference, so this object has to outlive the manager.
struct TestProcessor : KvCallbackLockOwner
{
    const juce::CriticalSection& getCallbackLock() const noexcept override { return callbackLock; }
    void updateHostDisplayForStateChange() override {}
    juce::CriticalSection callbackLock;
};

// Counts what one riff announces. The test attaches one to every riff, because a riff that must
// stay untouched may not send a notification either, even if its content ends up the same.
struct RiffCounter : KvSequencer::Listener
{
    void notesChanged() override { ++notes; }
    void stepsChanged() override { ++steps; }
    void bendsChanged() override { ++bends; }
    void blocksChanged (std::uint8_t) override { ++blocks; }
    void riffRandomized (std::uint8_t) override { ++randomized; }

    // Has to include each counter above: a kind of notification left out of the sum would go
    // unnoticed on riffs that must stay silent.
    int total() const { return notes + steps + bends + blocks + randomized; }

    int notes = 0, steps = 0, bends = 0, blocks = 0, randomized = 0;
};

struct ManagerCounter : KvManager::Listener
{
    void instrumentUIRequested() override { ++instrumentUI; }
    void globalVolumesChanged() override { ++volumes; }
    void globalDensitiesChanged() override { ++densities; }
    void globalBendsChanged() override { ++bends; }
    int instrumentUI = 0, volumes = 0, densities = 0, bends = 0;
};

// What a riff holds, as far as any command can change it.
struct RiffPicture
{
    KvSequencerState state;
    // Values compared in addition to those in KvSequencerState. The order is that of the list in
    // picture(), so a new field has to be added to both at the same position.
    std::tuple<int, bool, bool, bool, bool, bool, bool, int, bool, int, bool, int, int, bool, int> extra;

    bool operator== (const RiffPicture& o) const { return equalSequencerStates (state, o.state) && extra == o.extra; }
};

// Reads the state first and the extra fields afterwards under the riff's lock. These are two
// separate reads, so nothing may change the riff between them; the test calls this before the
// event and again after the queued commands have run.
RiffPicture picture (KvManager& m, KvSequencer& r)
{
    RiffPicture p;
    p.state = KvSequencer::getState (m, r);
    const juce::ScopedLock sl (r.lock);
    p.extra = { (int) r.mode.load(), r.solo, r.mute, r.link.load(), r.locked.load(), r.showScaleActive,
                r.pitchInfinity.active, r.pitchInfinity.loops, r.volumeInfinity.active, r.volumeInfinity.loops,
                r.bendInfinity.active, r.bendInfinity.loops, r.dice.noteLength, r.dice.articulationBypass,
                r.dice.staccatoNotes };
    return p;
}

// The manager settings that a riff command must leave alone. The comparison covers only what is
// listed here, so a new setting is watched once it has been added to the tuple.
auto managerPicture (KvManager& m)
{
    return std::make_tuple (m.diceMode.load(), m.selectedRiff.load(), m.selectedRiffsMask.load(), m.allMode.load(),
                            m.gategridMode.load(), m.gategridComplexity.load(), m.globalOctaveState.load(),
                            m.globalPlaybackSpeed.load(), m.audioTrackManager.getVolume());
}

// A manager whose selection is riff 2 (index 1) alone, nothing linked.
struct Rig
{
    // Selects the riff before attaching the counters, so the selection is not counted as a change.
    Rig()
    {
        manager.selectRiff (1);
        manager.listeners.add (&managerCounter);
        for (int i = 0; i < 6; ++i)
            riff (i).listeners.add (&counters[(size_t) i]);
    }

    // The counters are declared after the manager and are destroyed before it, so they must be
    // detached here or the manager and its riffs would keep pointers to dead listeners while they
    // are torn down.
    ~Rig()
    {
        for (int i = 0; i < 6; ++i)
            riff (i).listeners.remove (&counters[(size_t) i]);
        manager.listeners.remove (&managerCounter);
    }

    // Counts from 0, while the command keys count from 1: riff (1) is the one that "riff-2-..."
    // names.
    KvSequencer& riff (int i) { return *manager.sequencers[(size_t) i]; }
    KvDice& dice (int i) { return riff (i).dice; }

    // Replaces the notes directly under the riff's lock and not through the riff's own editing
    // methods, so a case starts from exactly the notes it lists.
    void setNotes (int i, std::initializer_list<KvNote> notes)
    {
        auto& r = riff (i);
        const juce::ScopedLock sl (r.lock);
        r.notes.clear();
        for (const auto& n : notes)
            appendNote (r.notes, n);
    }

    // Sets the selected riff's range under the dice's own lock, which is not the riff's lock. It
    // leaves pitchRangeLocked alone, so that flag can be checked as the command's doing.
    void setPitchRange (int lo, int hi)
    {
        const juce::ScopedLock sl (dice (1).lock);
        dice (1).pitchRange = { lo, hi };
    }

    // The order of these members matters: the processor and the playhead are passed to the
    // manager, so they come before it and are destroyed after it.
    TestProcessor processor;
    KvPlayhead playhead;
    KvManager manager { &processor, playhead };
    KvMidiMapping& mapping = manager.midiManager.mapping;
    std::array<RiffCounter, 6> counters;
    ManagerCounter managerCounter;
};

KvNote note (int start, int length, int pitch)
{
    KvNote n;
    n.start = (std::uint16_t) start;
    n.length = (std::uint16_t) length;
    n.pitch = (std::uint8_t) pitch;
    return n;
}

// One incoming event. fromNote chooses between the two entry points of the mapping, which treat
// the same command differently: for a note, value is just pressed or released, for a controller it
// is the position 0..127.
struct Event
{
    bool fromNote;
    std::uint8_t value; // pressed (1/0) or the controller value
};

constexpr Event press { true, 1 };
constexpr Event release { true, 0 };
constexpr Event cc (int v) { return { false, (std::uint8_t) v }; }

// The widest change a case may cause, checked after its own expectations. With manager all six
// riffs must still be unchanged and silent; with anything nothing is compared, so the case's own
// check carries the whole test.
enum class May
{
    nothing,      // no riff and no manager setting changes
    selectedRiff, // riff index 1 only
    namedRiff,    // the riff of a per-riff command only
    manager,      // manager settings only
    anything,
};

// One row of the table. setup runs before the pictures are taken, so its effects are not blamed on
// the command. check runs before the comparison, so it may read the rig but must not alter it.
struct Case
{
    std::string key;
    Event event;
    May may;
    std::function<void (Rig&)> setup;
    std::function<void (Rig&)> check;
};

void noSetup (Rig&) {}

using R = juce::Range<int>;

// Builds the table of cases. A key may appear in several rows, for a note, a controller value or a
// different starting state, and each key of commandTable needs at least one row or the test fails
// at its end. Many rows send 0 or 127 because the limits show there.
std::vector<Case> allCases()
{
    std::vector<Case> cases;
    auto add = [&] (std::string key, Event e, May may, std::function<void (Rig&)> setup, std::function<void (Rig&)> check) {
        cases.push_back ({ std::move (key), e, may, std::move (setup), std::move (check) });
    };
    // Sends both kinds of event, since a command that ignores notes could still react to a
    // controller.
    auto nothing = [&] (std::string key) {
        add (key, press, May::nothing, noSetup, [] (Rig&) {});
        add (key, cc (127), May::nothing, noSetup, [] (Rig&) {});
    };
    // A roll gives random notes, so only the announcement is checked. It asks for at least one,
    // because a roll may announce its notes more than once.
    auto rolled = [] (Rig& r) {
        EXPECT_GE (r.counters[1].notes, 1);
    };

    // Rows that say nothing.
    for (const char* key : { "trigger-hold", "mode-duration-enable", "mode-duration-adjust", "mode-duration-staccato-all",
                             "mode-duration-legato-all", "mode-duration-range-start", "mode-duration-range-end",
                             "show-scale", "performance-mode", "remixes-move", "remixes-lock", "remixes-erase",
                             "edit-seq", "erase-seq", "export-seq", "gategrid-lock-mode" })
        nothing (key);
    for (int n = 1; n <= 6; ++n)
        nothing ("riff-" + std::to_string (n) + "-export");

    // Both values lie inside the controller's range, so the rows check how it is divided among the
    // modes and not just its two ends.
    add ("dice-mode", cc (84), May::manager, noSetup, [] (Rig& r) { EXPECT_EQ (r.manager.diceMode.load(), KvDiceMode::Random); });
    add ("dice-mode", cc (42), May::manager, noSetup, [] (Rig& r) { EXPECT_EQ (r.manager.diceMode.load(), KvDiceMode::Remix); });
    add ("infinity-mode", cc (127), May::selectedRiff, noSetup, [] (Rig& r) { EXPECT_EQ (r.riff (1).infinityMode, KvInfinityMode::Grow); });
    add ("infinity-counter", cc (127), May::selectedRiff, noSetup, [] (Rig& r) { EXPECT_EQ (r.riff (1).infinitySteps, 16); });
    add ("infinity-active", press, May::selectedRiff, noSetup, [] (Rig& r) { EXPECT_TRUE (r.riff (1).infinityActive); });
    add ("infinity-active", cc (64), May::selectedRiff, noSetup, [] (Rig& r) { EXPECT_TRUE (r.riff (1).infinityActive); });

    // The order has to match the numbering of KvMode, because the loop compares the index in this
    // list with the riff's mode and casts it to build the starting mode.
    const char* lanes[] = { "pitch", "duration", "volume", "density", "bend" };
    for (int lane = 0; lane < 5; ++lane)
    {
        const std::string prefix = std::string ("mode-") + lanes[lane];
        // Starts each case in the next lane, so that the command has something to change. For
        // bend, index 4, that is (4 + 1) % 5 = 0, the pitch lane.
        const auto other = (KvMode) ((lane + 1) % 5);
        add (
            prefix, cc (127), May::selectedRiff, [other] (Rig& r) { r.riff (1).setMode (other); },
            [lane] (Rig& r) { EXPECT_EQ ((int) r.riff (1).mode.load(), lane); });
        add (prefix + "-randomize", press, May::selectedRiff, noSetup, rolled);
    }

    add ("mode-pitch-reset", press, May::selectedRiff, noSetup, [] (Rig& r) { EXPECT_TRUE (r.riff (1).notes.empty()); });
    add ("mode-duration-reset", press, May::nothing, noSetup, [] (Rig&) {});
    // The volumes are first set to 10, so the 100 found afterwards comes from the reset.
    add (
        "mode-volume-reset", cc (127), May::selectedRiff, [] (Rig& r) { r.riff (1).setAllStepVolumes (10); },
        [] (Rig& r) { EXPECT_EQ (r.riff (1).steps[5].volume, 100); });
    add (
        "mode-density-reset", press, May::selectedRiff, [] (Rig& r) { r.riff (1).steps[3].density = 4; },
        [] (Rig& r) { EXPECT_EQ (r.riff (1).steps[3].density, 1); });
    add (
        "mode-bend-reset", press, May::selectedRiff, [] (Rig& r) { r.riff (1).addBend ({ 0, 2, 1, 3 }); },
        [] (Rig& r) { EXPECT_TRUE (r.riff (1).bends.empty()); });

    // The lane switches toggle the dice's lock; a controller enables the lane only at 127.
    add ("mode-pitch-enable", press, May::selectedRiff, noSetup, [] (Rig& r) { EXPECT_TRUE (r.dice (1).lockPitch); });
    add ("mode-pitch-enable", cc (126), May::selectedRiff, noSetup, [] (Rig& r) { EXPECT_TRUE (r.dice (1).lockPitch); });
    // Locked beforehand, because the dice starts unlocked and a 127 that did nothing would pass
    // otherwise.
    add (
        "mode-pitch-enable", cc (127), May::selectedRiff, [] (Rig& r) { r.dice (1).setLockPitch (true); },
        [] (Rig& r) { EXPECT_FALSE (r.dice (1).lockPitch); });
    add ("mode-volume-enable", press, May::selectedRiff, noSetup, [] (Rig& r) { EXPECT_TRUE (r.dice (1).lockVolume); });
    add ("mode-density-enable", cc (0), May::selectedRiff, noSetup, [] (Rig& r) { EXPECT_TRUE (r.dice (1).lockDensity); });
    add ("mode-bend-enable", press, May::selectedRiff, noSetup, [] (Rig& r) { EXPECT_TRUE (r.dice (1).lockBend); });

    add ("mode-pitch-complexity", cc (127), May::selectedRiff, noSetup, [] (Rig& r) { EXPECT_EQ (r.dice (1).riffComplexity, 100); });
    // 126 counts as off here too, as it does for the lane switches above.
    add ("mode-pitch-repeat-notes", cc (126), May::selectedRiff, noSetup, [] (Rig& r) { EXPECT_FALSE (r.dice (1).repeatNotes); });

    // The knob rules keep start below end, and within 0..127, 1..8 and 1..12.
    auto pitchRange = [] (int lo, int hi) { return [lo, hi] (Rig& r) { r.setPitchRange (lo, hi); }; };
    // Also expects pitchRangeLocked, so a command that moves the range without locking it fails.
    auto expectPitch = [] (int lo, int hi) {
        return [lo, hi] (Rig& r) {
            EXPECT_EQ (r.dice (1).pitchRange, R (lo, hi));
            EXPECT_TRUE (r.dice (1).pitchRangeLocked);
        };
    };
    // The end stays at 60, so the start stops one below it at 59.
    add ("mode-pitch-range-start", cc (127), May::selectedRiff, pitchRange (20, 60), expectPitch (59, 60));
    // With the range at 0..0 there is no room for a start below the end, and it stays at 0 without
    // going negative. The row for 127..127 is the same case at the top.
    add ("mode-pitch-range-start", cc (0), May::selectedRiff, pitchRange (0, 0), expectPitch (0, 0));
    add ("mode-pitch-range-end", cc (0), May::selectedRiff, pitchRange (20, 60), expectPitch (20, 21));
    add ("mode-pitch-range-end", cc (127), May::selectedRiff, pitchRange (127, 127), expectPitch (127, 127));

    add ("mode-duration-staccato-notes", cc (127), May::selectedRiff, noSetup, [] (Rig& r) { EXPECT_EQ (r.dice (1).staccatoNotes, 100); });
    add ("mode-duration-legato-notes", cc (0), May::selectedRiff, noSetup, [] (Rig& r) { EXPECT_EQ (r.dice (1).legatoNotes, 0); });
    add (
        "mode-volume-adjust", cc (127), May::selectedRiff, [] (Rig& r) { r.riff (1).setAllStepVolumes (10); },
        [] (Rig& r) { EXPECT_EQ (r.riff (1).steps[127].volume, 100); });
    add ("mode-volume-full-range", cc (64), May::selectedRiff, noSetup, [] (Rig& r) { EXPECT_TRUE (r.dice (1).volumeFullRange); });
    // The two volume rows show the starting range 60..127: a start of 127 is held at 126 by the
    // end, and an end of 0 is held at 61 by the start.
    add ("mode-volume-range-start", cc (127), May::selectedRiff, noSetup, [] (Rig& r) { EXPECT_EQ (r.dice (1).volumeRange, R (126, 127)); });
    add ("mode-volume-range-end", cc (0), May::selectedRiff, noSetup, [] (Rig& r) { EXPECT_EQ (r.dice (1).volumeRange, R (60, 61)); });
    // Reaches all steps that are stored, not just the 32 in play, which is why step 127 is checked
    // as well.
    add ("mode-density-adjust", cc (127), May::selectedRiff, noSetup, [] (Rig& r) {
        EXPECT_EQ (r.riff (1).steps[0].density, 8);
        EXPECT_EQ (r.riff (1).steps[127].density, 8);
        EXPECT_GE (r.counters[1].steps, 1);
    });
    add ("mode-density-note-amount", cc (127), May::selectedRiff, noSetup, [] (Rig& r) { EXPECT_EQ (r.dice (1).densityNoteAmount, 100); });
    add ("mode-density-bypass", cc (127), May::selectedRiff, noSetup, [] (Rig& r) { EXPECT_TRUE (r.riff (1).densityBypass); });
    // A new dice has the density range 1..4, so the start stops at 3 and, in the next row, the end
    // stops at 2.
    add ("mode-density-range-start", cc (127), May::selectedRiff, noSetup, [] (Rig& r) { EXPECT_EQ (r.dice (1).densityRange, R (3, 4)); });
    add ("mode-density-range-end", cc (0), May::selectedRiff, noSetup, [] (Rig& r) { EXPECT_EQ (r.dice (1).densityRange, R (1, 2)); });
    // From 8..8 the end would have to be 9 to lie above the start, but 8 is the highest density,
    // so the range stays as it is.
    add (
        "mode-density-range-end", cc (127), May::selectedRiff, [] (Rig& r) { r.dice (1).densityRange = { 8, 8 }; },
        [] (Rig& r) { EXPECT_EQ (r.dice (1).densityRange, R (8, 8)); });
    add ("mode-bend-note-amount", cc (127), May::selectedRiff, noSetup, [] (Rig& r) { EXPECT_EQ (r.dice (1).bendNoteAmount, 100); });
    add ("mode-bend-bypass", cc (127), May::selectedRiff, noSetup, [] (Rig& r) { EXPECT_TRUE (r.riff (1).bendBypass); });
    add ("mode-bend-range-start", cc (127), May::selectedRiff, noSetup, [] (Rig& r) { EXPECT_EQ (r.dice (1).bendRange, R (2, 3)); });
    add ("mode-bend-range-end", cc (127), May::selectedRiff, noSetup, [] (Rig& r) { EXPECT_EQ (r.dice (1).bendRange, R (1, 12)); });

    // Even a controller value of 0 triggers this reset, unlike a regenerate, which ignores 126.
    add ("reset-all-modes", cc (0), May::selectedRiff, noSetup, [] (Rig& r) { EXPECT_TRUE (r.riff (1).notes.empty()); });
    add ("reset-all-modes", press, May::selectedRiff, noSetup, [] (Rig& r) { EXPECT_TRUE (r.riff (1).notes.empty()); });
    add ("scale-root", cc (127), May::selectedRiff, noSetup, [] (Rig& r) { EXPECT_EQ (r.riff (1).scale.getRoot(), 11); });
    add ("scale-type", cc (64), May::selectedRiff, noSetup, [] (Rig& r) { EXPECT_EQ (r.riff (1).scale.getScaleType(), 33); });
    add ("quantization", cc (127), May::selectedRiff, noSetup, [] (Rig& r) { EXPECT_EQ (r.riff (1).quantization, KvNoteLength::n1_64); });
    // The riff already has 32 steps, the number 127 stands for, so setting it again must neither
    // change nor announce anything.
    add ("steps", cc (127), May::nothing, noSetup, [] (Rig& r) { EXPECT_EQ (r.riff (1).stepCount, 32); });
    add ("motion-direction", cc (84), May::selectedRiff, noSetup, [] (Rig& r) { EXPECT_EQ (r.riff (1).motion, KvMotion::PingPong); });
    add ("shuffle", cc (127), May::selectedRiff, noSetup, [] (Rig& r) { EXPECT_EQ (r.riff (1).shuffle, 100); });
    add ("root-notes", cc (127), May::selectedRiff, noSetup, [] (Rig& r) { EXPECT_EQ (r.dice (1).rootNotes, 100); });
    add ("note-length", cc (0), May::selectedRiff, noSetup, [] (Rig& r) { EXPECT_EQ (r.dice (1).noteLength, 0); });
    add ("rearrange", press, May::selectedRiff, noSetup, [] (Rig& r) { EXPECT_GE (r.counters[1].steps, 1); });
    // A step is 100 units long and the riff has 32 of them. A note at 0 with length 100 is
    // mirrored to 3200 - 0 - 100 = 3100.
    add (
        "reverse", cc (127), May::selectedRiff, [] (Rig& r) { r.setNotes (1, { note (0, 100, 60) }); },
        [] (Rig& r) { EXPECT_EQ (r.riff (1).notes[0].start, 3100); });

    // The end of the playback range stops on the last step (127 would name the one past it).
    auto range = [] (int first, int last) {
        return [first, last] (Rig& r) { r.riff (1).setStepRange ({ (std::uint8_t) first, (std::uint8_t) last }); };
    };
    // Both ends count from 0 and belong to the range, so the whole riff of 32 steps is 0..31.
    auto expectRange = [] (int first, int last) {
        return [first, last] (Rig& r) {
            EXPECT_EQ (r.riff (1).range.first, first);
            EXPECT_EQ (r.riff (1).range.last, last);
        };
    };
    add ("step-range-start", cc (64), May::selectedRiff, noSetup, expectRange (16, 31));
    // A start beyond the end is ignored, not moved next to it as the knob rules above do for the
    // dice's ranges. The end at controller value 10, which would fall before step 8, is ignored in
    // the same way.
    add ("step-range-start", cc (127), May::nothing, range (0, 20), expectRange (0, 20));
    add ("step-range-end", cc (127), May::selectedRiff, range (0, 15), expectRange (0, 31));
    add ("step-range-end", cc (10), May::nothing, range (8, 15), expectRange (8, 15));
    // Riff index 4 is not selected, so its link shows that the mode reaches beyond the selected
    // riff.
    add ("all-sequencers-mode", cc (127), May::anything, noSetup, [] (Rig& r) {
        EXPECT_TRUE (r.manager.allMode.load());
        EXPECT_TRUE (r.riff (4).link.load());
    });

    for (int n = 1; n <= 6; ++n)
    {
        const auto k = [n] (const char* family) { return "riff-" + std::to_string (n) + "-" + family; };
        const int i = n - 1;

        // Selects the next riff first, so that the command has to move the selection; for riff 6
        // the next one wraps round to index 0.
        add (
            k ("select"), press, May::manager, [i] (Rig& r) { r.manager.selectRiff ((std::uint8_t) ((i + 1) % 6)); },
            [i] (Rig& r) { EXPECT_EQ (r.manager.selectedRiff.load(), i); });
        // The selection stays on index 1 in the per-riff rows from here on, so for the five other
        // riffs they show that the key decides which riff changes, not the selection.
        add (k ("solo"), press, May::namedRiff, noSetup, [i] (Rig& r) { EXPECT_TRUE (r.riff (i).solo); });
        add (k ("mute"), cc (64), May::namedRiff, noSetup, [i] (Rig& r) { EXPECT_TRUE (r.riff (i).mute); });
        add (k ("link"), press, May::namedRiff, noSetup, [i] (Rig& r) { EXPECT_TRUE (r.riff (i).link.load()); });
        add (k ("lock"), press, May::namedRiff, noSetup, [i] (Rig& r) { EXPECT_TRUE (r.riff (i).locked.load()); });
        // A controller sets the lock from its value and does not toggle it, so 0 must release a
        // riff that was locked beforehand.
        add (
            k ("lock"), cc (0), May::namedRiff, [i] (Rig& r) { r.riff (i).locked = true; },
            [i] (Rig& r) { EXPECT_FALSE (r.riff (i).locked.load()); });
        add (k ("regenerate"), press, May::anything, noSetup, [i] (Rig& r) { EXPECT_GE (r.counters[(size_t) i].notes, 1); });
        // Only the full 127 fires this command; one below it must leave the riffs and the manager
        // untouched.
        add (k ("regenerate"), cc (126), May::nothing, noSetup, [] (Rig&) {});
        // The remix is made without leaving the manager in Remix mode: diceMode reads Random
        // afterwards.
        add (k ("remix"), cc (127), May::anything, noSetup, [i] (Rig& r) {
            EXPECT_GE (r.counters[(size_t) i].notes, 1);
            EXPECT_EQ (r.manager.diceMode.load(), KvDiceMode::Random);
        });
        add (k ("speed-half"), press, May::namedRiff, noSetup, [i] (Rig& r) { EXPECT_GE (r.counters[(size_t) i].notes, 1); });
        add (k ("speed-double"), cc (127), May::namedRiff, noSetup, [i] (Rig& r) { EXPECT_GE (r.counters[(size_t) i].notes, 1); });
        add (k ("octave"), cc (127), May::namedRiff, noSetup, [i] (Rig& r) { EXPECT_EQ (r.riff (i).octaveState.load(), 4); });
        add (k ("clear"), press, May::namedRiff, noSetup, [i] (Rig& r) { EXPECT_TRUE (r.riff (i).notes.empty()); });
    }

    // One note on the second step, so it has room to move one step either way.
    auto oneNote = [] (Rig& r) { r.setNotes (1, { note (100, 100, 60) }); };
    auto expectNote = [] (int start, int pitch) {
        return [start, pitch] (Rig& r) {
            ASSERT_EQ (r.riff (1).notes.size(), 1u);
            EXPECT_EQ (r.riff (1).notes[0].start, start);
            EXPECT_EQ (r.riff (1).notes[0].pitch, pitch);
        };
    };
    // Both families of keys must do the same. A transpose moves the pitch by one semitone, and a
    // shift moves the start by one step of 100 units, from 100 to 0 or to 200.
    for (const char* prefix : { "", "overlay-" })
    {
        const std::string p = prefix;
        add (p + "transpose-up", press, May::selectedRiff, oneNote, expectNote (100, 61));
        add (p + "transpose-down", cc (127), May::selectedRiff, oneNote, expectNote (100, 59));
        add (p + "shift-left", press, May::selectedRiff, oneNote, expectNote (0, 60));
        add (p + "shift-right", press, May::selectedRiff, oneNote, expectNote (200, 60));
    }

    add ("octave-transpose", cc (0), May::manager, noSetup, [] (Rig& r) { EXPECT_EQ (r.manager.globalOctaveState.load(), 0); });
    // Pitch 61 lies outside the scale a new riff has, so it has to move. The row leaves open which
    // neighbouring pitch it goes to.
    for (const char* key : { "fit-to-scale", "overlay-fit-scale" })
        add (
            key, press, May::selectedRiff, [] (Rig& r) { r.setNotes (1, { note (0, 100, 61) }); },
            [] (Rig& r) { EXPECT_NE (r.riff (1).notes[0].pitch, 61); });
    for (const char* key : { "fold", "overlay-fold" })
        add (key, press, May::selectedRiff, noSetup, [] (Rig& r) { EXPECT_TRUE (r.riff (1).foldActive); });
    add (
        "focus", press, May::selectedRiff,
        [] (Rig& r) {
            // Opens the range to its full length of 127 first, so that any narrowing around the
            // two notes shows as a shorter range.
            r.setPitchRange (0, 127);
            r.setNotes (1, { note (0, 100, 60), note (100, 100, 67) });
        },
        [] (Rig& r) { EXPECT_LT (r.dice (1).pitchRange.getLength(), 127); });

    // From a new riff's mode, left leads to Grow, the mode the infinity-mode knob gives at 127,
    // and right leads to Disintegration.
    add ("infinity-mode-left", press, May::selectedRiff, noSetup, [] (Rig& r) { EXPECT_EQ (r.riff (1).infinityMode, KvInfinityMode::Grow); });
    add ("infinity-mode-right", press, May::selectedRiff, noSetup,
         [] (Rig& r) { EXPECT_EQ (r.riff (1).infinityMode, KvInfinityMode::Disintegration); });
    // Starts from POLY so that MONO has to come from the command. Riffs may change here, whereas
    // the switch to POLY in the next row must leave them as they are.
    add (
        "gategrid-mono", press, May::anything, [] (Rig& r) { r.manager.setGategridMode (KvManager::POLY); },
        [] (Rig& r) { EXPECT_EQ (r.manager.gategridMode.load(), KvManager::MONO); });
    add ("gategrid-poly", cc (127), May::manager, noSetup, [] (Rig& r) { EXPECT_EQ (r.manager.gategridMode.load(), KvManager::POLY); });
    // The top of the knob is HIGH, not MED.
    add (
        "gategrid-complexity", cc (127), May::manager, [] (Rig& r) { r.manager.setGategridComplexity (KvManager::LOW); },
        [] (Rig& r) { EXPECT_EQ (r.manager.gategridComplexity.load(), KvManager::HIGH); });
    add ("gategrid-complexity", cc (50), May::manager, noSetup, [] (Rig& r) { EXPECT_EQ (r.manager.gategridComplexity.load(), KvManager::MED); });
    add ("bypass-articulation", press, May::selectedRiff, noSetup, [] (Rig& r) { EXPECT_TRUE (r.dice (1).articulationBypass); });
    add ("bypass-articulation", cc (64), May::selectedRiff, noSetup, [] (Rig& r) { EXPECT_TRUE (r.dice (1).articulationBypass); });
    add ("playback-speed", cc (127), May::manager, noSetup, [] (Rig& r) { EXPECT_EQ (r.manager.globalPlaybackSpeed.load(), 2.0); });

    add ("overlay-pitch-infinity", press, May::selectedRiff, noSetup, [] (Rig& r) { EXPECT_TRUE (r.riff (1).pitchInfinity.active); });
    add ("overlay-volume-infinity", cc (127), May::selectedRiff, noSetup, [] (Rig& r) { EXPECT_TRUE (r.riff (1).volumeInfinity.active); });
    add ("overlay-bend-infinity", press, May::selectedRiff, noSetup, [] (Rig& r) { EXPECT_TRUE (r.riff (1).bendInfinity.active); });
    add ("overlay-pitch-infinity-steps", cc (127), May::selectedRiff, noSetup, [] (Rig& r) { EXPECT_EQ (r.riff (1).pitchInfinity.loops, 16); });
    // The loops run from 1 to 16, and this row checks a value between those ends: 60 gives 8.
    add ("overlay-volume-infinity-steps", cc (60), May::selectedRiff, noSetup, [] (Rig& r) { EXPECT_EQ (r.riff (1).volumeInfinity.loops, 8); });
    add ("overlay-bend-infinity-steps", cc (127), May::selectedRiff, noSetup, [] (Rig& r) { EXPECT_EQ (r.riff (1).bendInfinity.loops, 16); });
    add ("overlay-pitch-infinity-inc", press, May::selectedRiff, noSetup, [] (Rig& r) { EXPECT_EQ (r.riff (1).pitchInfinity.loops, 2); });
    // The counter starts at 1, its lowest value, so a further step down must neither change nor
    // announce anything. The bend row that starts at 16 checks the same at the top.
    add ("overlay-pitch-infinity-dec", press, May::nothing, noSetup, [] (Rig& r) { EXPECT_EQ (r.riff (1).pitchInfinity.loops, 1); });
    add (
        "overlay-volume-infinity-dec", press, May::selectedRiff, [] (Rig& r) { r.riff (1).setVolumeInfinityLoops (5); },
        [] (Rig& r) { EXPECT_EQ (r.riff (1).volumeInfinity.loops, 4); });
    add ("overlay-volume-infinity-inc", press, May::selectedRiff, noSetup, [] (Rig& r) { EXPECT_EQ (r.riff (1).volumeInfinity.loops, 2); });
    add (
        "overlay-bend-infinity-inc", press, May::nothing, [] (Rig& r) { r.riff (1).setBendInfinityLoops (16); },
        [] (Rig& r) { EXPECT_EQ (r.riff (1).bendInfinity.loops, 16); });
    add (
        "overlay-bend-infinity-dec", cc (127), May::selectedRiff, [] (Rig& r) { r.riff (1).setBendInfinityLoops (3); },
        [] (Rig& r) { EXPECT_EQ (r.riff (1).bendInfinity.loops, 2); });
    add ("overlay-show-scale", press, May::selectedRiff, noSetup, [] (Rig& r) { EXPECT_TRUE (r.riff (1).showScaleActive); });

    // Here the other end gives way, unlike the mode-pitch-range commands: a minimum of 100 pushes
    // the end up from 60 to 100, and in the next row a maximum of 10 pulls the start down from 20.
    add ("overlay-pitch-range-min", cc (100), May::selectedRiff, pitchRange (20, 60), expectPitch (100, 100));
    add ("overlay-pitch-range-max", cc (10), May::selectedRiff, pitchRange (20, 60), expectPitch (10, 10));
    // Scrolling keeps the length of 40. The top position therefore ends at 127 and starts at 127 -
    // 40 = 87, and the bottom one covers 0..40.
    add ("overlay-pitch-scroll", cc (127), May::selectedRiff, pitchRange (20, 60), expectPitch (87, 127));
    add ("overlay-pitch-scroll", cc (0), May::selectedRiff, pitchRange (20, 60), expectPitch (0, 40));
    add ("overlay-pitch-zoom-in", press, May::selectedRiff, pitchRange (20, 60), expectPitch (21, 59));
    // Zooming in takes one from each end, but from 20..21 the ends would cross, so the range stops
    // at the single value 21.
    add ("overlay-pitch-zoom-in", press, May::selectedRiff, pitchRange (20, 21), expectPitch (21, 21));
    // The start is already at 0 and cannot go lower, so only the end moves.
    add ("overlay-pitch-zoom-out", cc (127), May::selectedRiff, pitchRange (0, 60), expectPitch (0, 61));

    // Changes the range itself, whereas mode-volume-full-range above sets a separate flag.
    add ("lane-volume-full-range", press, May::selectedRiff, noSetup, [] (Rig& r) { EXPECT_EQ (r.dice (1).volumeRange, R (0, 127)); });
    add ("lane-volume-min", cc (100), May::selectedRiff, noSetup, [] (Rig& r) { EXPECT_EQ (r.dice (1).volumeRange, R (100, 127)); });
    // A maximum of 30 lies below the starting minimum of 60 and takes it along, so the range
    // becomes 30..30.
    add ("lane-volume-max", cc (30), May::selectedRiff, noSetup, [] (Rig& r) { EXPECT_EQ (r.dice (1).volumeRange, R (30, 30)); });
    // The switch is stored the other way round, as a bypass: pressing it on a lane that is enabled
    // turns the bypass on, and so does a controller value of 0.
    add ("lane-bend-enable", press, May::selectedRiff, noSetup, [] (Rig& r) { EXPECT_TRUE (r.riff (1).bendBypass); });
    add ("lane-bend-enable", cc (0), May::selectedRiff, noSetup, [] (Rig& r) { EXPECT_TRUE (r.riff (1).bendBypass); });
    add ("lane-bend-amount", cc (127), May::selectedRiff, noSetup, [] (Rig& r) { EXPECT_EQ (r.dice (1).bendNoteAmount, 100); });
    add ("lane-bend-min", cc (127), May::selectedRiff, noSetup, [] (Rig& r) { EXPECT_EQ (r.dice (1).bendRange, R (12, 12)); });
    // This lane goes down to 0 and takes the start of 1 with it.
    add ("lane-bend-max", cc (0), May::selectedRiff, noSetup, [] (Rig& r) { EXPECT_EQ (r.dice (1).bendRange, R (0, 0)); });
    add ("lane-stutter-enable", press, May::selectedRiff, noSetup, [] (Rig& r) { EXPECT_TRUE (r.riff (1).densityBypass); });
    // The lane starts enabled, so 127 asks for what is already the case and the riff has to stay
    // silent.
    add ("lane-stutter-enable", cc (127), May::nothing, noSetup, [] (Rig& r) { EXPECT_FALSE (r.riff (1).densityBypass); });
    add ("lane-stutter-amount", cc (127), May::selectedRiff, noSetup, [] (Rig& r) { EXPECT_EQ (r.dice (1).densityNoteAmount, 100); });
    add ("lane-stutter-min", cc (127), May::selectedRiff, noSetup, [] (Rig& r) { EXPECT_EQ (r.dice (1).densityRange, R (8, 8)); });
    add ("lane-stutter-max", cc (0), May::selectedRiff, noSetup, [] (Rig& r) { EXPECT_EQ (r.dice (1).densityRange, R (1, 1)); });

    // The global lanes are the user's only while riff 1 plays its step volumes.
    auto freeVolumeLane = [] (Rig& r) { r.riff (0).setVolumeLaneEnabled (false); };
    add ("global-dice", press, May::anything, freeVolumeLane, [] (Rig& r) {
        EXPECT_GE (r.counters[1].notes, 1);
        EXPECT_GE (r.managerCounter.volumes, 1);
        EXPECT_GE (r.managerCounter.densities, 1);
        EXPECT_GE (r.managerCounter.bends, 1);
    });
    // The selected riff must be rolled exactly once and riff index 0 not at all, yet the global
    // density lane is rolled along with it.
    add ("overlay-random", press, May::anything, noSetup, [] (Rig& r) {
        EXPECT_EQ (r.counters[1].randomized, 1);
        EXPECT_EQ (r.counters[0].randomized, 0);
        EXPECT_GE (r.managerCounter.densities, 1);
    });
    add ("overlay-remix", cc (127), May::anything, noSetup, [] (Rig& r) {
        EXPECT_EQ (r.counters[1].randomized, 1);
        EXPECT_EQ (r.manager.diceMode.load(), KvDiceMode::Random);
    });
    add (
        "reset-locks", press, May::selectedRiff,
        [] (Rig& r) {
            // Sets one lock of each kind, on a note and on a gategrid step, so that a command
            // clearing just one of them fails.
            const juce::ScopedLock sl (r.riff (1).lock);
            r.riff (1).notes[0].locked = 1;
            r.riff (1).gategridLocks[3] = true;
        },
        [] (Rig& r) {
            EXPECT_EQ (r.riff (1).notes[0].locked, 0);
            EXPECT_FALSE (r.riff (1).gategridLocks[3]);
            EXPECT_GE (r.counters[1].blocks, 1);
        });
    add ("gategrid-infinity-left", press, May::anything, noSetup,
         [] (Rig& r) { EXPECT_EQ (r.manager.gategridInfinityMode, KvInfinityMode::Grow); });
    add ("gategrid-infinity-right", cc (127), May::manager, noSetup,
         [] (Rig& r) { EXPECT_EQ (r.manager.gategridInfinityMode, KvInfinityMode::Disintegration); });
    add ("gategrid-division", cc (127), May::anything, noSetup, [] (Rig& r) { EXPECT_EQ (r.manager.gategridBlocksCount.load(), 16); });
    add ("gategrid-random", press, May::anything, noSetup, [] (Rig& r) { EXPECT_GE (r.counters[1].blocks, 1); });
    // Uses the first and the last step as two probes with different values, after switching off
    // riff 1's volume lane so that the global one can be set.
    auto volumesAt = [] (int a, int b) {
        return [a, b] (Rig& r) {
            r.riff (0).setVolumeLaneEnabled (false);
            r.manager.setGlobalStepVolume (0, (std::uint8_t) a, false, false);
            r.manager.setGlobalStepVolume (127, (std::uint8_t) b, false, false);
        };
    };
    auto expectVolumes = [] (int a, int b) {
        return [a, b] (Rig& r) {
            EXPECT_EQ ((int) r.manager.globalVolumes[0].load(), a);
            EXPECT_EQ ((int) r.manager.globalVolumes[127].load(), b);
        };
    };
    // One probe has room and the other sits on the limit: 80 becomes 81 while 127 stays. The next
    // row does the same downwards, where 0 must stay 0 and not wrap round.
    add ("overlay-volume-inc", press, May::anything, volumesAt (80, 127), expectVolumes (81, 127));
    add ("overlay-volume-dec", press, May::anything, volumesAt (80, 0), expectVolumes (79, 0));
    // The effect is observed through the step notification of riff index 0, not of the selected
    // riff.
    add ("lane-volume-random", press, May::anything, freeVolumeLane, [] (Rig& r) { EXPECT_GE (r.counters[0].steps, 1); });
    add ("lane-volume-reset", press, May::anything, freeVolumeLane, [] (Rig& r) { EXPECT_EQ ((int) r.manager.globalVolumes[0].load(), 100); });
    add ("lane-bend-random", press, May::anything, noSetup, [] (Rig& r) { EXPECT_GE (r.managerCounter.bends, 1); });
    // Adds a bend first, because an empty list would pass even if the command did nothing.
    add (
        "lane-bend-reset", cc (127), May::anything, [] (Rig& r) { r.manager.addGlobalBend ({ 0, 2, 1, 3 }); },
        [] (Rig& r) { EXPECT_TRUE (r.manager.getGlobalBends().empty()); });
    add ("lane-stutter-random", press, May::anything, noSetup, [] (Rig& r) { EXPECT_GE (r.managerCounter.densities, 1); });
    add (
        "lane-stutter-reset", press, May::anything, [] (Rig& r) { r.manager.setGlobalStepDensity (3, 4); },
        [] (Rig& r) { EXPECT_EQ ((int) r.manager.globalDensities[3].load(), 1); });

    add ("trigger-mode", cc (64), May::manager, noSetup,
         [] (Rig& r) { EXPECT_EQ (r.manager.performanceManager.getSequencerMode(), KvSequencerMode::Keyboard); });
    // The slot is filled later through the message loop, so the check pumps messages until it is.
    // The riffs are compared after that, which also covers what the generation does to them.
    add ("remixes-generate", press, May::manager, noSetup, [] (Rig& r) {
        EXPECT_TRUE (pumpMessagesUntil ([&] { return r.manager.performanceManager.getRemixSlot (1).filled; }));
    });
    // Stores a remix in slot 3 beforehand, so that finding it empty means something.
    add (
        "remixes-clear", cc (127), May::manager, [] (Rig& r) { r.manager.performanceManager.storeRemix (3); },
        [] (Rig& r) { EXPECT_FALSE (r.manager.performanceManager.getRemixSlot (3).filled); });
    add ("remixes-quantize", cc (127), May::manager, noSetup,
         [] (Rig& r) { EXPECT_TRUE (r.manager.performanceManager.quantizeRemixes.load()); });
    add ("riffs-hold", press, May::manager, noSetup, [] (Rig& r) { EXPECT_TRUE (r.manager.performanceManager.riffsHold.load()); });
    add (
        "sequencer-hold", cc (0), May::manager, [] (Rig& r) { r.manager.performanceManager.setSequencerHold (true); },
        [] (Rig& r) { EXPECT_FALSE (r.manager.performanceManager.sequencerHold.load()); });
    add ("remixes-hold", cc (127), May::manager, noSetup, [] (Rig& r) { EXPECT_TRUE (r.manager.performanceManager.remixesHold.load()); });

    // Pressing both marks the riff as held and rolls it. The release in the next row arrives
    // without a press before it and must do nothing.
    add ("instant-random", press, May::anything, noSetup, [] (Rig& r) {
        EXPECT_TRUE (r.riff (1).instantRandomHeld);
        EXPECT_GE (r.counters[1].notes, 1);
    });
    add ("instant-random", release, May::nothing, noSetup, [] (Rig&) {});
    // The request reaches the listener through the message loop, so the check has to pump it.
    // Opening the window may not touch a riff or a manager setting.
    add ("open-instrument-ui", press, May::nothing, noSetup,
         [] (Rig& r) { EXPECT_TRUE (pumpMessagesUntil ([&] { return r.managerCounter.instrumentUI == 1; })); });
    add ("synth-volume", cc (127), May::manager, noSetup, [] (Rig& r) { EXPECT_EQ (r.manager.audioTrackManager.getVolume(), 1.0f); });

    return cases;
}
} // namespace

// Takes every case through the same steps on a rig of its own: setup, pictures, event, queue, the
// case's check and then the comparison with the pictures. A fresh rig per case keeps one command's
// effects out of the next.
TEST (MidiDispatch, EveryCommandMakesItsChangeAndNoOther)
{
    const auto cases = allCases();
    std::set<std::string> covered;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.key + (c.event.fromNote ? " note " : " controller ") + std::to_string (c.event.value));
        // Stops the test on a key that is not a command, since the calls below would otherwise be
        // made with an id that names nothing.
        ASSERT_TRUE (isMidiCommand (id (c.key)));
        covered.insert (c.key);

        Rig rig;
        c.setup (rig);

        // Taken after the setup, so that the starting state a case prepares is not reported as a
        // change made by its command.
        std::vector<RiffPicture> before;
        for (int i = 0; i < 6; ++i)
            before.push_back (picture (rig.manager, rig.riff (i)));
        const auto managerBefore = managerPicture (rig.manager);
        // Clears what the setup announced. The counters are assigned in place, so the pointers
        // registered with the riffs stay valid.
        for (auto& counter : rig.counters)
            counter = {};

        if (c.event.fromNote)
            rig.mapping.keyPressed (id (c.key), c.event.value != 0);
        else
            rig.mapping.controllerValueChanged (id (c.key), c.event.value);

        // The mapping queues commands and does not carry them all out during the event. Draining
        // the queue here, on the test's thread, makes the results visible to the check.
        rig.mapping.runQueuedCommands();
        c.check (rig);

        // Used only for cases marked namedRiff, where it must agree with the number in the key.
        const int named = riffIndexForCommand (id (c.key));

        for (int i = 0; i < 6; ++i)
        {
            // Stays false for all six riffs when a case allows nothing or only manager settings.
            const bool mayChange = c.may == May::anything || (c.may == May::selectedRiff && i == 1)
                || (c.may == May::namedRiff && i == named);
            if (! mayChange)
            {
                // Asks for unchanged content and for silence separately: a change without a
                // notification fails the first, a notification without a change the second.
                EXPECT_TRUE (picture (rig.manager, rig.riff (i)) == before[(size_t) i]) << "riff " << i << " changed";
                EXPECT_EQ (rig.counters[(size_t) i].total(), 0) << "riff " << i << " announced a change";
            }
        }

        if (c.may != May::manager && c.may != May::anything)
        {
            EXPECT_TRUE (managerPicture (rig.manager) == managerBefore) << "a manager setting changed";
        }
    }

    // Finds commands added to the table without a case. The covered keys form a set, so a key
    // counts once however many rows it has.
    for (const auto& row : commandTable)
        EXPECT_EQ (covered.count (row.key), 1u) << "no case for " << row.key;
}

} // namespace midi_dispatch_test
