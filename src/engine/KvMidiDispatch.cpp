// What each learnt command does: one row per command of the command table, in the same order,
// with its note action, its controller action and the thread it runs on.

#include "engine/KvMidiMapping.h"

#include "model/manager/KvManager.h"
#include "model/generate/KvPerformanceManager.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace
{
//==================================================================================================
// Value terms

// floor (value x k / 127): 0..k.
constexpr int scaled (std::uint8_t value, int k) { return value * k / 127; }

// 0..41, 42..83, 84..127.
constexpr int threeWay (std::uint8_t value) { return std::min (value / 42, 2); }

// The split sits at half way: 63 is still off, 64 is on, so a button sending 0 and 127 and a knob
// crossing its middle both work.
constexpr bool on (std::uint8_t value) { return value > 63; }

// floor (value x 5 / 128): the octave index 0..4.
constexpr std::uint8_t octaveIndex (std::uint8_t value) { return (std::uint8_t) (value * 5 / 128); }

// Gives 1..16, never 0: value 0 gives 1, 64 gives 64 x 15 / 127 = 7, plus 1 = 8, and only 127
// reaches 16.
constexpr std::uint8_t loopCount (std::uint8_t value) { return (std::uint8_t) (scaled (value, 15) + 1); }

//==================================================================================================
// Targets

KvSequencer& riffAt (KvManager& m, std::uint8_t riff) { return *m.sequencers[riff]; }

// Through the manager's one route for selected and linked riffs. The callable is captured by
// reference, which keeps the wrapper small enough to live inside std::function: no allocation on
// the audio thread.
template <typename Fn>
void forSelected (KvManager& m, const Fn& fn)
{
    // The wrapper holds a reference to fn, which lives in the caller's frame, so it is good only
    // while this call is running and must not be kept for later.
    m.forEachSelectedRiff ([&fn] (KvSequencer& riff) { fn (riff); });
}

// Same route as forSelected, handing on each riff's dice instead of the riff. This wrapper too
// captures a single reference, so the size argument above still holds.
template <typename Fn>
void forSelectedDice (KvManager& m, const Fn& fn)
{
    forSelected (m, [&fn] (KvSequencer& riff) { fn (riff.dice); });
}

//==================================================================================================
// Row building blocks

using KeyAction = void (*) (KvManager&, std::uint8_t riff, bool pressed);
using ControllerAction = void (*) (KvManager&, std::uint8_t riff, std::uint8_t value);
using Action = void (*) (KvManager&, std::uint8_t riff);
using RiffFlag = bool (*) (const KvSequencer&);
using RiffSwitch = void (KvSequencer::*) (bool);
using DiceSwitch = void (KvDice::*) (bool);

// Only a label on the row: run() calls the action on whatever thread it is itself called on. The
// caller has to ask runsOnMessageThread() first and queue the command when the answer is yes.
enum class Where : std::uint8_t
{
    audioThread,   // at once, inside the block
    messageThread, // queued: long or allocating work, or work that belongs to the message thread
};

// Plain function pointers and a literal, so the whole table can be built at compile time and
// dispatching a command allocates nothing.
struct Row
{
    // Read by the compile-time check against commandTable. At run time a row is found by its
    // index, not by this text.
    const char* key;
    KeyAction onKey;               // null: a note does nothing
    ControllerAction onController; // null: a controller does nothing
    Where where;
};

// Turns a one-shot action into a note action. The release is swallowed here, so a press and
// release pair runs Fn once.
template <Action Fn>
void press (KvManager& m, std::uint8_t riff, bool pressed)
{
    if (pressed)
        Fn (m, riff);
}

// Turns a one-shot action into a controller action. Only the top value counts, so a button sending
// 127 then 0 fires once and a knob fires on reaching its end. Nothing is remembered between
// messages: a second 127 fires again.
template <Action Fn>
void trigger (KvManager& m, std::uint8_t riff, std::uint8_t value)
{
    if (value == 127)
        Fn (m, riff);
}

// Runs Fn on each controller message whatever its value, 0 included, so a button that sends 127
// and then 0 runs it twice. Use it only for actions that may be repeated without harm.
template <Action Fn>
void everyValue (KvManager& m, std::uint8_t riff, std::uint8_t)
{
    Fn (m, riff);
}

// Holds the riff's lock for the read alone. It is released on return, so the setter the toggles
// call next does not run inside a lock taken here.
bool readFlag (const KvSequencer& riff, RiffFlag flag)
{
    const juce::ScopedLock sl (riff.lock);
    return flag (riff);
}

// Toggles read each riff's own switch at the moment of the press.
template <RiffFlag Flag, RiffSwitch Set>
void toggleSelected (KvManager& m, std::uint8_t, bool pressed)
{
    // Each riff is inverted on its own: with one selected riff on and another off, a press swaps
    // them rather than bringing them to the same state. A controller, through switchSelected, does
    // align them.
    if (pressed)
        forSelected (m, [] (KvSequencer& riff) { (riff.*Set) (! readFlag (riff, Flag)); });
}

// The controller side of toggleSelected: the position of the knob dictates the state, so the
// current switch is not read.
template <RiffSwitch Set>
void switchSelected (KvManager& m, std::uint8_t, std::uint8_t value)
{
    // Worked out once before the loop, so all the riffs reached get the same state.
    const bool state = on (value);
    forSelected (m, [state] (KvSequencer& riff) { (riff.*Set) (state); });
}

// Works on the riff the command names and ignores the selection. The index goes into the manager's
// array unchecked, so this belongs only in rows whose command names a riff.
template <RiffFlag Flag, RiffSwitch Set>
void toggleRiff (KvManager& m, std::uint8_t riff, bool pressed)
{
    if (pressed)
        (riffAt (m, riff).*Set) (! readFlag (riffAt (m, riff), Flag));
}

template <RiffSwitch Set>
void switchRiff (KvManager& m, std::uint8_t riff, std::uint8_t value)
{
    (riffAt (m, riff).*Set) (on (value));
}

// The flag is read directly as a data member but written through its setter, so Flag and Set must
// name the same switch; the compiler cannot tell if they do not.
template <bool KvDice::*Flag, DiceSwitch Set>
void toggleDice (KvManager& m, std::uint8_t, bool pressed)
{
    // A release must do nothing, or letting go of the key would undo the toggle.
    if (! pressed)
        return;

    forSelectedDice (m, [] (KvDice& dice) {
        bool current = false;
        {
            // The inner block ends the lock before the setter is called, so the setter does not
            // run inside a lock held from here.
            const juce::ScopedLock sl (dice.lock);
            current = dice.*Flag;
        }
        (dice.*Set) (! current);
    });
}

// The controller side of toggleDice for switches where a high value means on. The lane locks use
// lockLaneUnlessTop instead, which works the other way round.
template <DiceSwitch Set>
void switchDice (KvManager& m, std::uint8_t, std::uint8_t value)
{
    const bool state = on (value);
    forSelectedDice (m, [state] (KvDice& dice) { (dice.*Set) (state); });
}

// The dice amounts (0..100).
template <void (KvDice::*Set) (std::uint8_t)>
void diceAmount (KvManager& m, std::uint8_t, std::uint8_t value)
{
    // Rounds down, so the full 100 is reached only at 127: 126 gives 99, 64 gives 50, and both 0
    // and 1 give 0.
    const auto amount = (std::uint8_t) scaled (value, 100);
    forSelectedDice (m, [amount] (KvDice& dice) { (dice.*Set) (amount); });
}

// Keeps the place of a command that has no action in this table, so that the rows after it stay in
// step with the command table. hasAction() answers false for it both for notes and for
// controllers, and the thread entry has no effect.
constexpr Row none (const char* key) { return { key, nullptr, nullptr, Where::audioThread }; }

// A one-shot action: on a note's press, or on a controller at 127.
template <Action Fn>
constexpr Row oneShot (const char* key, Where where = Where::audioThread)
{
    // Fn becomes two separate functions here, one that filters on the press and one that filters
    // on 127, so the action itself needs no test of its own.
    return { key, press<Fn>, trigger<Fn>, where };
}

// For commands that need a position and not just a press: with a null note action, hasAction()
// tells the caller that a note cannot drive them.
template <ControllerAction Fn>
constexpr Row controller (const char* key, Where where = Where::audioThread)
{
    return { key, nullptr, Fn, where };
}

// A note inverts each selected riff's switch, a controller imposes one state on all of them. Flag
// and Set must belong to the same switch.
template <RiffFlag Flag, RiffSwitch Set>
constexpr Row selectedSwitch (const char* key)
{
    return { key, toggleSelected<Flag, Set>, switchSelected<Set>, Where::audioThread };
}

// The riff number is not part of the row. The six rows of a group share the same two functions,
// and run() tells them apart by the index it derives from the command.
template <RiffFlag Flag, RiffSwitch Set>
constexpr Row riffSwitch (const char* key)
{
    return { key, toggleRiff<Flag, Set>, switchRiff<Set>, Where::audioThread };
}

//==================================================================================================
// Riff switches as the toggles read them

bool infinityActiveOf (const KvSequencer& r) { return r.infinityActive; }
// A plain member, like most in this group: the function takes no lock itself and relies on
// readFlag holding the riff's lock around it.
bool soloOf (const KvSequencer& r) { return r.solo; }
bool muteOf (const KvSequencer& r) { return r.mute; }
// The link is loaded atomically and does not need the lock, but it goes through readFlag like the
// others so that one toggle template serves them all.
bool linkOf (const KvSequencer& r) { return r.link.load(); }
bool foldOf (const KvSequencer& r) { return r.foldActive; }
bool showScaleOf (const KvSequencer& r) { return r.showScaleActive; }
bool pitchInfinityOf (const KvSequencer& r) { return r.pitchInfinity.active; }
bool volumeInfinityOf (const KvSequencer& r) { return r.volumeInfinity.active; }
bool bendInfinityOf (const KvSequencer& r) { return r.bendInfinity.active; }
// True means the lane is switched off. laneBypass therefore inverts the controller value, while
// the note simply flips this flag.
bool bendBypassOf (const KvSequencer& r) { return r.bendBypass; }
bool densityBypassOf (const KvSequencer& r) { return r.densityBypass; }

//==================================================================================================
// Dice ranges

enum class DiceRange : std::uint8_t
{
    // Changing this range also sets the dice's pitch range lock, see writeRange.
    pitch,
    volume,
    density,
    bend,
};

using Range = juce::Range<int>;
using RangeRule = Range (*) (Range current, std::uint8_t value);

// Returns a copy, so a rule can work out the new range after the lock is released.
Range readRange (const KvDice& dice, DiceRange which)
{
    const juce::ScopedLock sl (dice.lock);

    switch (which)
    {
        case DiceRange::pitch: return dice.pitchRange;
        case DiceRange::volume: return dice.volumeRange;
        case DiceRange::density: return dice.densityRange;
        case DiceRange::bend: return dice.bendRange;
    }

    // Reached only if the value is none of the four named above; an empty range at 0 is returned
    // so that each path has a result.
    return {};
}

// The one place where learnt commands store a dice range. Pitch and volume go through the dice's
// setters; density and bend are compared, stored and announced here.
void writeRange (KvDice& dice, DiceRange which, Range range)
{
    switch (which)
    {
        case DiceRange::pitch:
            // Set on each learnt change of the pitch range, even when the new range equals the old
            // one, as when zooming in on a range that is already a single note.
            dice.setPitchRangeLocked (true);
            dice.setPitchRange (range);
            return;

        case DiceRange::volume:
            dice.setVolumeRange (range);
            return;

        case DiceRange::density:
        case DiceRange::bend:
        {
            // These two have no setter: stored here under the dice's lock, announced on a change.
            const juce::ScopedLock sl (dice.lock);
            // Picks both the member and the callback below, so the two cannot drift apart.
            const bool density = which == DiceRange::density;
            // A reference, not a copy: the comparison and the assignment below act on the dice's
            // own member, both under the lock taken above.
            auto& stored = density ? dice.densityRange : dice.bendRange;

            // Many knob positions give the same range: on the density minimum the values 0 to 18
            // all give 1. Leaving here keeps listeners from being called again for each of them.
            if (stored == range)
                return;

            // Stored before the call below, so a listener that reads the dice already finds the
            // new range.
            stored = range;
            // Listeners run synchronously with the dice's lock still held. The lock is re-entrant,
            // so a listener on this thread may take it again, but it must be quick and must not
            // wait for another thread that needs this lock.
            dice.listeners.call (density ? &KvDice::Listener::densityRangeChanged : &KvDice::Listener::bendRangeChanged,
                                 dice.riffIndex, range);
            return;
        }
    }
}

// The knob rules of the lane panels ("mode-" keys) keep start below end; both results are then held
// inside the knob's own domain, so an edge value never leaves it (a pitch of -1 or 128, a density
// of 0 or 9).
constexpr Range startBelowEnd (Range r, int start, int lo, int hi)
{
    // The start is stopped one below the end: for 10..20 a start of 30 becomes 19, giving 19..20.
    // If the end is already at the bottom of the domain, the clamp lifts the start back to lo and
    // the range is a single value.
    const int s = std::clamp (std::min (start, r.getEnd() - 1), lo, hi);
    // The end moves only if it lies outside s..hi. With a density range ending at 0, the start
    // becomes 1 and the end is raised to 1 as well.
    return { s, std::clamp (r.getEnd(), s, hi) };
}

// Mirror image of startBelowEnd: the end gives way and the start stays where it is if it is inside
// the domain.
constexpr Range endAboveStart (Range r, int end, int lo, int hi)
{
    // For 60..80 an end of 50 becomes 61, giving 60..61. With the start at 127 the wanted 128 is
    // clamped to 127, so the range shrinks to one value instead of leaving the domain.
    const int e = std::clamp (std::max (end, r.getStart() + 1), lo, hi);
    return { std::clamp (r.getStart(), lo, e), e };
}

// The min and max rules move the other end only as far as needed (a range may be one value).
constexpr Range withStart (Range r, int start) { return { start, std::max (r.getEnd(), start) }; }
// An end set below the start takes the start down with it: 40..60 with an end of 30 becomes
// 30..30, while an end of 50 gives 40..50.
constexpr Range withEnd (Range r, int end) { return { std::min (r.getStart(), end), end }; }

// Scaling to 126 leaves room for an end above the start: the start can be asked for at 0..126 and
// the end, one higher, at 1..127. Value 64 gives 63 for the start and 64 for the end.
Range valueModeStart (Range r, std::uint8_t v) { return startBelowEnd (r, scaled (v, 126), 0, 127); }
Range valueModeEnd (Range r, std::uint8_t v) { return endAboveStart (r, scaled (v, 126) + 1, 0, 127); }
// Density runs over 1..8, hence the scaling to 7 and the added 1: value 64 gives 3 + 1 = 4.
Range densityModeStart (Range r, std::uint8_t v) { return startBelowEnd (r, scaled (v, 7) + 1, 1, 8); }
// Value 0 asks for an end of 1, but with the start at 1 endAboveStart makes it 2.
Range densityModeEnd (Range r, std::uint8_t v) { return endAboveStart (r, scaled (v, 7) + 1, 1, 8); }
// Bend runs over 1..12 here: value 0 gives 1, 64 gives 5 + 1 = 6 and 127 gives 12. The start is
// still kept below the end, so with an end of 12 it stops at 11.
Range bendModeStart (Range r, std::uint8_t v) { return startBelowEnd (r, scaled (v, 11) + 1, 1, 12); }
Range bendModeEnd (Range r, std::uint8_t v) { return endAboveStart (r, scaled (v, 11) + 1, 1, 12); }

// The controller value is used as it is, since the range has the same 0..127 domain. Unlike the
// mode rules, the two ends may meet.
Range valueMin (Range r, std::uint8_t v) { return withStart (r, v); }
Range valueMax (Range r, std::uint8_t v) { return withEnd (r, v); }
// Scaled to 0..12, so 0 can be chosen here, while the mode rules for bend begin at 1. Values 0 to
// 10 give 0 and 11 is the first to give 1.
Range bendMin (Range r, std::uint8_t v) { return withStart (r, scaled (v, 12)); }
Range bendMax (Range r, std::uint8_t v) { return withEnd (r, scaled (v, 12)); }
// Same 1..8 scale as densityModeStart but a different meeting point: with the end at 8, value 127
// gives 8..8 here and 7..8 there.
Range densityMin (Range r, std::uint8_t v) { return withStart (r, scaled (v, 7) + 1); }
Range densityMax (Range r, std::uint8_t v) { return withEnd (r, scaled (v, 7) + 1); }

Range pitchScroll (Range r, std::uint8_t v)
{
    // The width is what scrolling preserves. Holding it to 0..127 keeps the free room in the next
    // step from going negative.
    const int width = std::clamp (r.getLength(), 0, 127);
    // The value is spread over the free room, not over all notes, so the window reaches both edges
    // exactly. For 48..72 the width is 24 and the room 103: value 0 gives 0..24, 64 gives 51..75
    // and 127 gives 103..127. A full-width range has no room and stays put.
    const int start = (127 - width) * v / 127;
    return { start, start + width };
}

// Takes one note off each end. The value is ignored; the parameter is there to match RangeRule.
Range zoomIn (Range r, std::uint8_t)
{
    // A single note cannot shrink further. Without this test each press would push it one note up.
    if (r.getEnd() <= r.getStart())
        return r;

    const int start = r.getStart() + 1;
    // The end never drops below the new start: 60..70 becomes 61..69, and 60..61 becomes 61..61
    // rather than crossing over.
    return { start, std::max (r.getEnd() - 1, start) };
}

// Adds one note at each end, again without using the value.
Range zoomOut (Range r, std::uint8_t)
{
    if (r.getStart() <= 0 && r.getEnd() >= 127)
        return r;

    // Each end stops at its own limit, so a range touching one edge goes on growing at the other:
    // 0..10 becomes 0..11.
    return { std::max (r.getStart() - 1, 0), std::min (r.getEnd() + 1, 127) };
}

// Ignores both the old range and the value, so repeating it changes nothing.
Range fullRange (Range, std::uint8_t) { return { 0, 127 }; }

// Joins a range and a rule into a controller action. Which must suit the domain the rule was
// written for: a density rule yields 1..8, a value rule 0..127.
template <DiceRange Which, RangeRule Rule>
void changeRange (KvManager& m, std::uint8_t, std::uint8_t value)
{
    // The rule starts from each dice's own range, so selected riffs with different ranges can end
    // up with different results for the same knob position. The rule itself runs with no lock
    // taken here.
    forSelectedDice (m, [value] (KvDice& dice) { writeRange (dice, Which, Rule (readRange (dice, Which), value)); });
}

// Gives changeRange the shape of a one-shot action. The value passed on is a dummy 0, so only
// rules that ignore their value, such as zoomIn, zoomOut and fullRange, belong here.
template <DiceRange Which, RangeRule Rule>
void changeRangeOnce (KvManager& m, std::uint8_t riff)
{
    changeRange<Which, Rule> (m, riff, 0);
}

//==================================================================================================
// Actions

void selectRiff (KvManager& m, std::uint8_t riff) { m.selectRiff (riff); }
// Clears the riff the command names, selected or not; clearSelected is the counterpart for the
// selection.
void clearRiff (KvManager& m, std::uint8_t riff) { riffAt (m, riff).clear(); }
// Rolls this one riff and leaves the manager's global lanes alone, unlike overlayRandom, which
// makes the same call on the selected riffs and then rolls those lanes too.
void regenerateRiff (KvManager& m, std::uint8_t riff) { riffAt (m, riff).randomize (5); }

// A roll in Remix mode, whatever mode the manager is in.
template <Action Roll>
void inRemixMode (KvManager& m, std::uint8_t riff)
{
    // Read before the switch, as the setter replaces it. If the manager is already in Remix mode,
    // the same mode is simply set again at the end.
    const auto remembered = m.diceMode.load();
    m.setDiceMode (KvDiceMode::Remix);
    Roll (m, riff);
    // Comes after the roll has returned, so Roll must do its work synchronously; anything it put
    // off would run in the restored mode.
    m.setDiceMode (remembered);
}

// Remixes the one riff without touching the manager's dice mode (and its host parameter).
void remixRiff (KvManager& m, std::uint8_t riff) { riffAt (m, riff).randomize (5, KvDiceMode::Remix); }

// These lanes belong to the manager, not to a riff. Callers run this once after their loop over
// the riffs, so the number of selected riffs does not multiply the rolls.
void rollGlobalLanes (KvManager& m)
{
    m.randomizeGlobalVolumes();
    m.randomizeGlobalDensities();
    m.randomizeGlobalBends();
}

// Makes the same riff call as the pitch lane's randomize command, then rolls the three global
// lanes as well.
void globalDice (KvManager& m, std::uint8_t)
{
    forSelected (m, [] (KvSequencer& r) { r.randomize (0); });
    rollGlobalLanes (m);
}

void overlayRandom (KvManager& m, std::uint8_t)
{
    forSelected (m, [] (KvSequencer& r) {
        r.randomize (5);
        // Announced once per riff and only after the roll, so a listener finds the new contents.
        r.listeners.call (&KvSequencer::Listener::riffRandomized, r.riffIndex);
    });
    rollGlobalLanes (m);
}

// Clears two sets of locks: those resetLocks() handles and, separately, the riff's gate grid
// locks.
void resetLocksSelected (KvManager& m, std::uint8_t)
{
    forSelected (m, [] (KvSequencer& r) {
        r.resetLocks();
        {
            // Covers just the fill. The block ends before the listeners are called, so they do not
            // run inside this lock.
            const juce::ScopedLock sl (r.lock);
            std::fill (std::begin (r.gategridLocks), std::end (r.gategridLocks), false);
        }
        r.listeners.call (&KvSequencer::Listener::blocksChanged, r.riffIndex);
    });
}

// Gives a manager method without arguments the shape of an action. The riff index is dropped and
// the method is called once, whatever the selection.
template <void (KvManager::*Fn)()>
void onManager (KvManager& m, std::uint8_t)
{
    (m.*Fn)();
}

// The grid infinity mode one step round, keeping its loop count and switch.
template <int Step>
void stepGridInfinityMode (KvManager& m, std::uint8_t)
{
    KvInfinityMode mode;
    std::uint8_t steps;
    bool active;
    {
        // The three values are written back together below, so they are read under one lock to
        // belong to the same moment. The lock is released before the setter runs.
        const juce::ScopedLock sl (m.getCallbackLock());
        mode = m.gategridInfinityMode;
        steps = m.gategridInfinitySteps;
        active = m.gategridInfinityActive;
    }
    // A step back is written as Step 2, because the remainder of a negative number is negative in
    // C++: from mode 0, (0 + 2) % 3 gives 2, while (0 - 1) % 3 would give -1.
    m.setGategridInfinityState ((KvInfinityMode) (((int) mode + Step) % 3), steps, active);
}

void setGategridDivision (KvManager& m, std::uint8_t, std::uint8_t value)
{
    // The fourth entry is there for value 127 alone, which scales to 3 and would otherwise read
    // past the table. So 0..42 gives 4, 43..84 gives 8 and 85..127 gives 16.
    static constexpr std::uint8_t counts[] = { 4, 8, 16, 16 };
    m.setGategridBlocksCount (counts[scaled (value, 3)]);
}

// Every step of the global volume lane one up or down, within 0..127.
template <int Delta>
void nudgeGlobalVolumes (KvManager& m, std::uint8_t)
{
    for (int step = 0; step < KvManager::numSteps; ++step)
    {
        // Each step is clamped on its own: a step at 127 stays there while the others still rise,
        // so nudging into a limit flattens the lane and nudging back does not restore its shape.
        const int volume = std::clamp (m.globalVolumes[(std::size_t) step].load() + Delta, 0, 127);
        m.setGlobalStepVolume ((std::uint8_t) step, (std::uint8_t) volume, true, false);
    }
}

void toggleRiffLock (KvManager& m, std::uint8_t riff)
{
    auto& r = riffAt (m, riff);
    // The lock switch is atomic, so it is read directly instead of through readFlag, which would
    // take the riff's mutex.
    r.setLocked (! r.locked.load());
}

// Sets the state outright: 64..127 locks the named riff, 0..63 unlocks it.
void setRiffLock (KvManager& m, std::uint8_t riff, std::uint8_t value) { riffAt (m, riff).setLocked (on (value)); }

// Five bands of nearly equal width: 0..25, 26..51, 52..76, 77..102 and 103..127 give 0 to 4.
// Dividing by 128 instead of 127 is what keeps the top value at 4.
void setRiffOctave (KvManager& m, std::uint8_t riff, std::uint8_t value)
{
    riffAt (m, riff).setOctave (octaveIndex (value), true);
}

// The rows pass 0 for pitch, 1 for duration, 2 for volume, 3 for density and 4 for bend. The
// number is cast to KvMode, so a change in that enum's order has to be followed in the rows.
template <std::uint8_t Lane>
void setLane (KvManager& m, std::uint8_t)
{
    forSelected (m, [] (KvSequencer& r) { r.setMode ((KvMode) Lane); });
}

// Uses the same lane numbers as setLane, passed to randomize() as a plain number. Its rows are
// queued for the message thread, while setting and resetting a lane run inside the block.
template <std::uint8_t Lane>
void randomizeLane (KvManager& m, std::uint8_t)
{
    forSelected (m, [] (KvSequencer& r) { r.randomize (Lane); });
}

// Resets the given lane on each selected riff, whichever lane those riffs are showing; the lane
// comes from the row.
template <std::uint8_t Lane>
void resetLane (KvManager& m, std::uint8_t)
{
    forSelected (m, [] (KvSequencer& r) { r.resetMode ((KvMode) Lane); });
}

// The dice lane locks: a note toggles the lock, a controller enables the lane only at 127.
template <DiceSwitch Set>
void lockLaneUnlessTop (KvManager& m, std::uint8_t, std::uint8_t value)
{
    // Inverted, since the command speaks of enabling and the dice stores a lock: 127 unlocks the
    // lane, and anything from 0 to 126 locks it.
    const bool lock = value != 127;
    forSelectedDice (m, [lock] (KvDice& dice) { (dice.*Set) (lock); });
}

// Flag and Set name the lock, not its opposite. The note needs no inversion as it only flips the
// state.
template <bool KvDice::*Flag, DiceSwitch Set>
constexpr Row laneEnable (const char* key)
{
    return { key, toggleDice<Flag, Set>, lockLaneUnlessTop<Set>, Where::audioThread };
}

// The three bands are cast straight to the enum, so its values must be 0, 1 and 2 in the order the
// knob should pass through them. This is one mode for the whole manager, not one per riff.
void setDiceMode (KvManager& m, std::uint8_t, std::uint8_t value) { m.setDiceMode ((KvDiceMode) threeWay (value)); }

void setInfinityMode (KvManager& m, std::uint8_t, std::uint8_t value)
{
    // Same three bands as the dice mode, but stored in each selected riff.
    const auto mode = (KvInfinityMode) threeWay (value);
    forSelected (m, [mode] (KvSequencer& r) { r.setInfinityMode (mode); });
}

// Shared by the riff's own infinity and the pitch, volume and bend lanes; the row picks the
// setter. The count is always within 1..16.
template <void (KvSequencer::*Set) (std::uint8_t)>
void setLoops (KvManager& m, std::uint8_t, std::uint8_t value)
{
    const auto loops = loopCount (value);
    forSelected (m, [loops] (KvSequencer& r) { (r.*Set) (loops); });
}

// Lane infinity loop counts one up or down, within 1..16.
template <KvLaneInfinity KvSequencer::*Lane, void (KvSequencer::*Set) (std::uint8_t), int Step>
void stepLoops (KvManager& m, std::uint8_t)
{
    forSelected (m, [] (KvSequencer& r) {
        int loops = 1;
        {
            // Guards the read of the lane's count only, and is released before the setter is
            // called. Each riff steps from its own count, so differences between riffs remain
            // until they meet a limit.
            const juce::ScopedLock sl (r.lock);
            loops = (r.*Lane).loops;
        }
        (r.*Set) ((std::uint8_t) std::clamp (loops + Step, 1, 16));
    });
}

// Goes round without stopping at the ends, unlike the loop counts. Each riff moves on from its own
// mode, so riffs in different modes stay different.
template <int Step>
void stepInfinityMode (KvManager& m, std::uint8_t)
{
    forSelected (m, [] (KvSequencer& r) {
        int mode = 0;
        {
            const juce::ScopedLock sl (r.lock);
            mode = (int) r.infinityMode;
        }
        // Left uses Step 2 and right uses Step 1, which keeps the sum positive: from mode 0, left
        // gives 2 and right gives 1.
        r.setInfinityMode ((KvInfinityMode) ((mode + Step) % 3));
    });
}

void setRepeatNotes (KvManager& m, std::uint8_t, std::uint8_t value)
{
    // Only the very top switches this on; 126 still means off, unlike the switches that turn at
    // 64.
    const bool repeat = value == 127;
    forSelectedDice (m, [repeat] (KvDice& d) { d.setRepeatNotes (repeat); });
}

void setVolumeFullRange (KvManager& m, std::uint8_t, std::uint8_t value)
{
    const bool state = on (value);
    forSelectedDice (m, [state] (KvDice& d) { d.setVolumeFullRange (state, true); });
}

void setAllStepVolumes (KvManager& m, std::uint8_t, std::uint8_t value)
{
    // The knob's full travel covers 0..100: 64 gives 50 and 127 gives 100.
    const auto volume = (std::uint8_t) scaled (value, 100);
    forSelected (m, [volume] (KvSequencer& r) { r.setAllStepVolumes (volume); });
}

void setAllStepDensities (KvManager& m, std::uint8_t, std::uint8_t value)
{
    // Stays within 1..8: value 0 gives 1, 64 gives 4 and 127 gives 8.
    const auto density = (std::uint8_t) (scaled (value, 7) + 1);
    forSelected (m, [density] (KvSequencer& r) {
        {
            // All steps change under a single hold of the lock, so a reader that takes it sees
            // either the old densities or the new ones, never a mixture.
            const juce::ScopedLock sl (r.lock);
            for (auto& step : r.steps)
                step.density = density;
        }
        // Called after the lock is released, and once per riff rather than once per step.
        r.listeners.call (&KvSequencer::Listener::stepsChanged);
    });
}

void clearSelected (KvManager& m, std::uint8_t)
{
    forSelected (m, [] (KvSequencer& r) { r.clear(); });
}

void setScaleRoot (KvManager& m, std::uint8_t, std::uint8_t value)
{
    // Twelve roots, 0..11. Rounding down means 11 is reached only at 127; 126 still gives 10.
    const auto root = (std::uint8_t) scaled (value, 11);
    forSelected (m, [root] (KvSequencer& r) { r.setScaleRoot (root); });
}

void setScaleType (KvManager& m, std::uint8_t, std::uint8_t value)
{
    const auto id = (std::uint16_t) scaled (value, kvNumBuiltInScales);
    // fitToScale() is told nothing about the scale, so the new type has to be stored before it is
    // called.
    forSelected (m, [id] (KvSequencer& r) {
        r.setScaleType (id);
        r.fitToScale();
    });
}

void setQuantization (KvManager& m, std::uint8_t, std::uint8_t value)
{
    // Fourteen positions, 0..13, cast straight to the enum, whose order therefore decides what
    // each knob position selects.
    const auto length = (KvNoteLength) scaled (value, 13);
    forSelected (m, [length] (KvSequencer& r) { r.setQuantization (length); });
}

void setSteps (KvManager& m, std::uint8_t, std::uint8_t value)
{
    // Shifted by one so a riff never gets zero steps: 0 gives 1 step and 127 gives 128, which
    // still fits the unsigned byte.
    const auto count = (std::uint8_t) (value + 1);
    forSelected (m, [count] (KvSequencer& r) { r.setSteps (count); });
}

void setMotion (KvManager& m, std::uint8_t, std::uint8_t value)
{
    // Cast from 0, 1 or 2, so these must be the values of KvMotion that the knob is meant to
    // reach.
    const auto motion = (KvMotion) threeWay (value);
    forSelected (m, [motion] (KvSequencer& r) { r.setMotion (motion); });
}

void setShuffle (KvManager& m, std::uint8_t, std::uint8_t value)
{
    const auto shuffle = (std::uint8_t) scaled (value, 100);
    forSelected (m, [shuffle] (KvSequencer& r) { r.setShuffle (shuffle); });
}

// One end of the playback range at floor (step count x value / 127), held on the riff's last step
// (the value 127 would otherwise name the step past it).
template <bool Start>
void moveStepRange (KvManager& m, std::uint8_t, std::uint8_t value)
{
    forSelected (m, [value] (KvSequencer& r) {
        KvSequencerRange range;
        int count = 1;
        {
            // The range and the step count are copied together, so the limit computed below fits
            // the range it is applied to.
            const juce::ScopedLock sl (r.lock);
            range = r.range;
            // Treats a riff without steps as having one, so the last step below is 0 and not -1.
            count = std::max<int> (r.stepCount, 1);
        }

        // With 16 steps, value 64 gives step 8, while 127 gives 16 and is held at 15.
        const int step = std::min (count * value / 127, count - 1);

        // A move that changes nothing or would cross the other end is ignored, not pushed along as
        // in withStart and withEnd. For 4..11 a start of 12 is dropped, but 11 is accepted and
        // leaves a range of one step.
        if (Start ? (step == range.first || step > range.last) : (step == range.last || step < range.first))
            return;

        (Start ? range.first : range.last) = (std::uint8_t) step;
        // Only one end of the copy was changed, but the setter takes the whole range, so the other
        // end goes back as it was read.
        r.setStepRange (range);
    });
}

void setAllMode (KvManager& m, std::uint8_t, std::uint8_t value) { m.setAllMode (on (value), false); }

template <int Semitones>
void transposeSelected (KvManager& m, std::uint8_t)
{
    forSelected (m, [] (KvSequencer& r) { r.transpose ((std::int8_t) Semitones); });
}

// The rows pass -1 for left and 1 for right.
template <int Direction>
void shiftSelected (KvManager& m, std::uint8_t)
{
    forSelected (m, [] (KvSequencer& r) { r.shiftNotes ((std::int8_t) Direction); });
}

// Uses the same five bands as setRiffOctave, but sets one state on the manager instead of a riff's
// own octave.
void setGlobalOctave (KvManager& m, std::uint8_t, std::uint8_t value) { m.setGlobalOctaveState (octaveIndex (value)); }

void fitSelectedToScale (KvManager& m, std::uint8_t)
{
    forSelected (m, [] (KvSequencer& r) { r.fitToScale(); });
}

void focusSelected (KvManager& m, std::uint8_t)
{
    forSelected (m, [] (KvSequencer& r) { r.focusPitchRange (true); });
}

void rearrangeSelected (KvManager& m, std::uint8_t)
{
    forSelected (m, [] (KvSequencer& r) { r.rearrange(); });
}

void reverseSelected (KvManager& m, std::uint8_t)
{
    forSelected (m, [] (KvSequencer& r) { r.reverse(); });
}

template <KvManager::GategridMode Mode>
void setGategridMode (KvManager& m, std::uint8_t)
{
    m.setGategridMode (Mode);
}

// scaled 3 gives 0..3; the top of the knob is HIGH.
void setGategridComplexity (KvManager& m, std::uint8_t, std::uint8_t value)
{
    m.setGategridComplexity ((KvManager::GategridComplexity) std::min (scaled (value, 3), (int) KvManager::HIGH));
}

void setPlaybackSpeed (KvManager& m, std::uint8_t, std::uint8_t value)
{
    // The repeated last entry is for value 127, which scales to 4. The others split into 0..31 for
    // 0.25, 32..63 for 0.5, 64..95 for 1.0 and 96..126 for 2.0.
    static constexpr double speeds[] = { 0.25, 0.5, 1.0, 2.0, 2.0 };
    m.setGlobalPlaybackSpeed (speeds[scaled (value, 4)]);
}

// The bypass switches, seen from the lane panels: a lane is enabled when its bypass is off.
template <RiffSwitch Set>
void enableLane (KvManager& m, std::uint8_t, std::uint8_t value)
{
    // A high value clears the bypass. The commands named after the bypass itself use
    // switchSelected, where a high value sets it, so the two kinds of row act in opposite
    // directions on the same switch.
    const bool bypass = ! on (value);
    forSelected (m, [bypass] (KvSequencer& r) { (r.*Set) (bypass); });
}

// Pass the bypass flag and its setter; the inversion for the controller happens inside enableLane.
template <RiffFlag Flag, RiffSwitch Set>
constexpr Row laneBypass (const char* key)
{
    return { key, toggleSelected<Flag, Set>, enableLane<Set>, Where::audioThread };
}

// Unlike the one-shot actions, this passes the release on as well, so each riff is told when the
// key goes up.
void instantRandom (KvManager& m, bool pressed)
{
    forSelected (m, [pressed] (KvSequencer& r) { r.instantRandom (pressed); });
}

void instantRandomKey (KvManager& m, std::uint8_t, bool pressed) { instantRandom (m, pressed); }
// The upper half of the knob counts as pressed and the lower half as released. Each message is
// passed on, so moving within one half repeats the same state.
void instantRandomController (KvManager& m, std::uint8_t, std::uint8_t value) { instantRandom (m, on (value)); }

void halveRiffSpeed (KvManager& m, std::uint8_t riff) { riffAt (m, riff).stretchNotes (0.5); }
void doubleRiffSpeed (KvManager& m, std::uint8_t riff) { riffAt (m, riff).stretchNotes (2.0); }

//==================================================================================================
// The performance manager

void setTriggerMode (KvManager& m, std::uint8_t, std::uint8_t value)
{
    // 0..63 selects Playback, 64..127 selects Keyboard.
    m.performanceManager.setSequencerMode (on (value) ? KvSequencerMode::Keyboard : KvSequencerMode::Playback);
}

void setRemixQuantize (KvManager& m, std::uint8_t, std::uint8_t value) { m.performanceManager.setRemixQuantize (on (value)); }

void generateRemixes (KvManager& m, std::uint8_t) { m.performanceManager.generateRemixes(); }
void clearRemixes (KvManager& m, std::uint8_t) { m.performanceManager.clearAllRemixes(); }

using HoldSwitch = std::atomic<bool> KvPerformanceManager::*;
using HoldSetter = void (KvPerformanceManager::*) (bool);

// The keyboards' hold switches; an unchanged value does nothing (the setters check).
template <HoldSwitch Hold, HoldSetter Set>
void toggleHold (KvManager& m, std::uint8_t, bool pressed)
{
    auto& performance = m.performanceManager;

    // The hold is atomic, so it is read without a lock. A release is ignored, leaving the hold as
    // the press set it.
    if (pressed)
        (performance.*Set) (! (performance.*Hold).load());
}

template <HoldSwitch Hold, HoldSetter Set>
void switchHold (KvManager& m, std::uint8_t, std::uint8_t value)
{
    (m.performanceManager.*Set) (on (value));
}

// The holds belong to the performance manager, so neither the selection nor the riff index plays a
// part in these rows.
template <HoldSwitch Hold, HoldSetter Set>
constexpr Row hold (const char* key)
{
    return { key, toggleHold<Hold, Set>, switchHold<Hold, Set>, Where::audioThread };
}

//==================================================================================================
// The message thread's own

void openInstrumentUI (KvManager& m, std::uint8_t) { m.invokeInstrumentUI(); }

void setSynthVolume (KvManager& m, std::uint8_t, std::uint8_t value)
{
    // Converted before dividing, as an integer division would give 0 for everything below 127. The
    // result is linear: 0 gives 0.0, 64 about 0.504 and 127 exactly 1.0.
    m.audioTrackManager.setVolume ((float) value / 127.0f);
}

//==================================================================================================
// The rows, in command-table order.

constexpr auto message = Where::messageThread;

// The position in this table is the row number that hasAction(), runsOnMessageThread() and run()
// receive, and it is also used to index commandTable. A new command therefore goes into both
// tables at the same place.
constexpr std::array<Row, kvNumMidiCommands> rows { {
    controller<setTriggerMode> ("trigger-mode"),
    none ("trigger-hold"),
    controller<setDiceMode> ("dice-mode"),
    oneShot<globalDice> ("global-dice", message),
    controller<setInfinityMode> ("infinity-mode"),
    controller<setLoops<&KvSequencer::setInfinityLoops>> ("infinity-counter"),
    selectedSwitch<infinityActiveOf, &KvSequencer::setInfinityActive> ("infinity-active"),

    oneShot<setLane<0>> ("mode-pitch"),
    oneShot<randomizeLane<0>> ("mode-pitch-randomize", message),
    oneShot<resetLane<0>> ("mode-pitch-reset"),
    laneEnable<&KvDice::lockPitch, &KvDice::setLockPitch> ("mode-pitch-enable"),
    oneShot<setLane<1>> ("mode-duration"),
    oneShot<randomizeLane<1>> ("mode-duration-randomize", message),
    oneShot<resetLane<1>> ("mode-duration-reset"),
    none ("mode-duration-enable"),
    oneShot<setLane<2>> ("mode-volume"),
    oneShot<randomizeLane<2>> ("mode-volume-randomize", message),
    oneShot<resetLane<2>> ("mode-volume-reset"),
    laneEnable<&KvDice::lockVolume, &KvDice::setLockVolume> ("mode-volume-enable"),
    oneShot<setLane<3>> ("mode-density"),
    oneShot<randomizeLane<3>> ("mode-density-randomize", message),
    oneShot<resetLane<3>> ("mode-density-reset"),
    laneEnable<&KvDice::lockDensity, &KvDice::setLockDensity> ("mode-density-enable"),
    oneShot<setLane<4>> ("mode-bend"),
    oneShot<randomizeLane<4>> ("mode-bend-randomize", message),
    oneShot<resetLane<4>> ("mode-bend-reset"),
    laneEnable<&KvDice::lockBend, &KvDice::setLockBend> ("mode-bend-enable"),

    controller<diceAmount<&KvDice::setComplexity>> ("mode-pitch-complexity"),
    controller<setRepeatNotes> ("mode-pitch-repeat-notes"),
    controller<changeRange<DiceRange::pitch, valueModeStart>> ("mode-pitch-range-start"),
    controller<changeRange<DiceRange::pitch, valueModeEnd>> ("mode-pitch-range-end"),
    none ("mode-duration-adjust"),
    controller<diceAmount<&KvDice::setStaccatoNotes>> ("mode-duration-staccato-notes"),
    controller<diceAmount<&KvDice::setLegatoNotes>> ("mode-duration-legato-notes"),
    none ("mode-duration-staccato-all"),
    none ("mode-duration-legato-all"),
    none ("mode-duration-range-start"),
    none ("mode-duration-range-end"),
    controller<setAllStepVolumes> ("mode-volume-adjust"),
    controller<setVolumeFullRange> ("mode-volume-full-range"),
    controller<changeRange<DiceRange::volume, valueModeStart>> ("mode-volume-range-start"),
    controller<changeRange<DiceRange::volume, valueModeEnd>> ("mode-volume-range-end"),
    controller<setAllStepDensities> ("mode-density-adjust"),
    controller<diceAmount<&KvDice::setDensityNoteAmount>> ("mode-density-note-amount"),
    controller<switchSelected<&KvSequencer::setDensityBypass>> ("mode-density-bypass"),
    controller<changeRange<DiceRange::density, densityModeStart>> ("mode-density-range-start"),
    controller<changeRange<DiceRange::density, densityModeEnd>> ("mode-density-range-end"),
    controller<diceAmount<&KvDice::setBendNoteAmount>> ("mode-bend-note-amount"),
    controller<switchSelected<&KvSequencer::setBendBypass>> ("mode-bend-bypass"),
    controller<changeRange<DiceRange::bend, bendModeStart>> ("mode-bend-range-start"),
    controller<changeRange<DiceRange::bend, bendModeEnd>> ("mode-bend-range-end"),

    { "reset-all-modes", press<clearSelected>, everyValue<clearSelected>, Where::audioThread },
    controller<setScaleRoot> ("scale-root"),
    controller<setScaleType> ("scale-type"),
    controller<setQuantization> ("quantization"),
    controller<setSteps> ("steps"),
    controller<setMotion> ("motion-direction"),
    controller<setShuffle> ("shuffle"),
    controller<diceAmount<&KvDice::setRootNotes>> ("root-notes"),
    controller<diceAmount<&KvDice::setNoteLength>> ("note-length"),
    oneShot<rearrangeSelected> ("rearrange"),
    oneShot<reverseSelected> ("reverse"),
    controller<moveStepRange<true>> ("step-range-start"),
    controller<moveStepRange<false>> ("step-range-end"),
    controller<setAllMode> ("all-sequencers-mode"),

    oneShot<selectRiff> ("riff-1-select"),
    oneShot<selectRiff> ("riff-2-select"),
    oneShot<selectRiff> ("riff-3-select"),
    oneShot<selectRiff> ("riff-4-select"),
    oneShot<selectRiff> ("riff-5-select"),
    oneShot<selectRiff> ("riff-6-select"),
    riffSwitch<soloOf, &KvSequencer::setSolo> ("riff-1-solo"),
    riffSwitch<soloOf, &KvSequencer::setSolo> ("riff-2-solo"),
    riffSwitch<soloOf, &KvSequencer::setSolo> ("riff-3-solo"),
    riffSwitch<soloOf, &KvSequencer::setSolo> ("riff-4-solo"),
    riffSwitch<soloOf, &KvSequencer::setSolo> ("riff-5-solo"),
    riffSwitch<soloOf, &KvSequencer::setSolo> ("riff-6-solo"),
    riffSwitch<muteOf, &KvSequencer::setMute> ("riff-1-mute"),
    riffSwitch<muteOf, &KvSequencer::setMute> ("riff-2-mute"),
    riffSwitch<muteOf, &KvSequencer::setMute> ("riff-3-mute"),
    riffSwitch<muteOf, &KvSequencer::setMute> ("riff-4-mute"),
    riffSwitch<muteOf, &KvSequencer::setMute> ("riff-5-mute"),
    riffSwitch<muteOf, &KvSequencer::setMute> ("riff-6-mute"),
    riffSwitch<linkOf, &KvSequencer::setLink> ("riff-1-link"),
    riffSwitch<linkOf, &KvSequencer::setLink> ("riff-2-link"),
    riffSwitch<linkOf, &KvSequencer::setLink> ("riff-3-link"),
    riffSwitch<linkOf, &KvSequencer::setLink> ("riff-4-link"),
    riffSwitch<linkOf, &KvSequencer::setLink> ("riff-5-link"),
    riffSwitch<linkOf, &KvSequencer::setLink> ("riff-6-link"),
    { "riff-1-lock", press<toggleRiffLock>, setRiffLock, Where::audioThread },
    { "riff-2-lock", press<toggleRiffLock>, setRiffLock, Where::audioThread },
    { "riff-3-lock", press<toggleRiffLock>, setRiffLock, Where::audioThread },
    { "riff-4-lock", press<toggleRiffLock>, setRiffLock, Where::audioThread },
    { "riff-5-lock", press<toggleRiffLock>, setRiffLock, Where::audioThread },
    { "riff-6-lock", press<toggleRiffLock>, setRiffLock, Where::audioThread },
    oneShot<regenerateRiff> ("riff-1-regenerate", message),
    oneShot<regenerateRiff> ("riff-2-regenerate", message),
    oneShot<regenerateRiff> ("riff-3-regenerate", message),
    oneShot<regenerateRiff> ("riff-4-regenerate", message),
    oneShot<regenerateRiff> ("riff-5-regenerate", message),
    oneShot<regenerateRiff> ("riff-6-regenerate", message),
    oneShot<remixRiff> ("riff-1-remix", message),
    oneShot<remixRiff> ("riff-2-remix", message),
    oneShot<remixRiff> ("riff-3-remix", message),
    oneShot<remixRiff> ("riff-4-remix", message),
    oneShot<remixRiff> ("riff-5-remix", message),
    oneShot<remixRiff> ("riff-6-remix", message),
    oneShot<halveRiffSpeed> ("riff-1-speed-half"),
    oneShot<halveRiffSpeed> ("riff-2-speed-half"),
    oneShot<halveRiffSpeed> ("riff-3-speed-half"),
    oneShot<halveRiffSpeed> ("riff-4-speed-half"),
    oneShot<halveRiffSpeed> ("riff-5-speed-half"),
    oneShot<halveRiffSpeed> ("riff-6-speed-half"),
    oneShot<doubleRiffSpeed> ("riff-1-speed-double"),
    oneShot<doubleRiffSpeed> ("riff-2-speed-double"),
    oneShot<doubleRiffSpeed> ("riff-3-speed-double"),
    oneShot<doubleRiffSpeed> ("riff-4-speed-double"),
    oneShot<doubleRiffSpeed> ("riff-5-speed-double"),
    oneShot<doubleRiffSpeed> ("riff-6-speed-double"),
    none ("riff-1-export"),
    none ("riff-2-export"),
    none ("riff-3-export"),
    none ("riff-4-export"),
    none ("riff-5-export"),
    none ("riff-6-export"),
    controller<setRiffOctave> ("riff-1-octave"),
    controller<setRiffOctave> ("riff-2-octave"),
    controller<setRiffOctave> ("riff-3-octave"),
    controller<setRiffOctave> ("riff-4-octave"),
    controller<setRiffOctave> ("riff-5-octave"),
    controller<setRiffOctave> ("riff-6-octave"),
    oneShot<clearRiff> ("riff-1-clear"),
    oneShot<clearRiff> ("riff-2-clear"),
    oneShot<clearRiff> ("riff-3-clear"),
    oneShot<clearRiff> ("riff-4-clear"),
    oneShot<clearRiff> ("riff-5-clear"),
    oneShot<clearRiff> ("riff-6-clear"),

    oneShot<transposeSelected<1>> ("transpose-up"),
    oneShot<transposeSelected<-1>> ("transpose-down"),
    oneShot<shiftSelected<-1>> ("shift-left"),
    oneShot<shiftSelected<1>> ("shift-right"),
    controller<setGlobalOctave> ("octave-transpose"),
    oneShot<resetLocksSelected> ("reset-locks"),
    oneShot<fitSelectedToScale> ("fit-to-scale"),
    none ("show-scale"),
    selectedSwitch<foldOf, &KvSequencer::setFold> ("fold"),
    oneShot<focusSelected> ("focus"),
    none ("performance-mode"),
    oneShot<generateRemixes> ("remixes-generate", message),
    none ("remixes-move"),
    none ("remixes-lock"),
    none ("remixes-erase"),
    oneShot<clearRemixes> ("remixes-clear", message),
    controller<setRemixQuantize> ("remixes-quantize"),
    hold<&KvPerformanceManager::riffsHold, &KvPerformanceManager::setRiffsHold> ("riffs-hold"),
    hold<&KvPerformanceManager::sequencerHold, &KvPerformanceManager::setSequencerHold> ("sequencer-hold"),
    hold<&KvPerformanceManager::remixesHold, &KvPerformanceManager::setRemixesHold> ("remixes-hold"),
    none ("edit-seq"),
    none ("erase-seq"),
    none ("export-seq"),
    oneShot<stepInfinityMode<2>> ("infinity-mode-left"),
    oneShot<stepInfinityMode<1>> ("infinity-mode-right"),
    oneShot<stepGridInfinityMode<2>> ("gategrid-infinity-left"),
    oneShot<stepGridInfinityMode<1>> ("gategrid-infinity-right"),
    controller<setGategridDivision> ("gategrid-division"),
    oneShot<setGategridMode<KvManager::MONO>> ("gategrid-mono"),
    oneShot<setGategridMode<KvManager::POLY>> ("gategrid-poly"),
    controller<setGategridComplexity> ("gategrid-complexity"),
    none ("gategrid-lock-mode"),
    oneShot<onManager<&KvManager::randomizeGategridBlocksForSelected>> ("gategrid-random", message),
    { "bypass-articulation", toggleDice<&KvDice::articulationBypass, &KvDice::setArticulationBypass>,
      switchDice<&KvDice::setArticulationBypass>, Where::audioThread },
    controller<setPlaybackSpeed> ("playback-speed"),

    selectedSwitch<pitchInfinityOf, &KvSequencer::setPitchInfinityActive> ("overlay-pitch-infinity"),
    controller<setLoops<&KvSequencer::setPitchInfinityLoops>> ("overlay-pitch-infinity-steps"),
    selectedSwitch<volumeInfinityOf, &KvSequencer::setVolumeInfinityActive> ("overlay-volume-infinity"),
    controller<setLoops<&KvSequencer::setVolumeInfinityLoops>> ("overlay-volume-infinity-steps"),
    selectedSwitch<bendInfinityOf, &KvSequencer::setBendInfinityActive> ("overlay-bend-infinity"),
    controller<setLoops<&KvSequencer::setBendInfinityLoops>> ("overlay-bend-infinity-steps"),
    oneShot<nudgeGlobalVolumes<1>> ("overlay-volume-inc"),
    oneShot<nudgeGlobalVolumes<-1>> ("overlay-volume-dec"),
    selectedSwitch<foldOf, &KvSequencer::setFold> ("overlay-fold"),
    oneShot<fitSelectedToScale> ("overlay-fit-scale"),
    selectedSwitch<showScaleOf, &KvSequencer::setShowScale> ("overlay-show-scale"),
    controller<changeRange<DiceRange::pitch, valueMin>> ("overlay-pitch-range-min"),
    controller<changeRange<DiceRange::pitch, valueMax>> ("overlay-pitch-range-max"),
    controller<changeRange<DiceRange::pitch, pitchScroll>> ("overlay-pitch-scroll"),
    oneShot<changeRangeOnce<DiceRange::pitch, zoomIn>> ("overlay-pitch-zoom-in"),
    oneShot<changeRangeOnce<DiceRange::pitch, zoomOut>> ("overlay-pitch-zoom-out"),
    oneShot<overlayRandom> ("overlay-random", message),
    oneShot<inRemixMode<overlayRandom>> ("overlay-remix", message),
    oneShot<stepLoops<&KvSequencer::pitchInfinity, &KvSequencer::setPitchInfinityLoops, -1>> ("overlay-pitch-infinity-dec"),
    oneShot<stepLoops<&KvSequencer::pitchInfinity, &KvSequencer::setPitchInfinityLoops, 1>> ("overlay-pitch-infinity-inc"),
    oneShot<stepLoops<&KvSequencer::volumeInfinity, &KvSequencer::setVolumeInfinityLoops, -1>> ("overlay-volume-infinity-dec"),
    oneShot<stepLoops<&KvSequencer::volumeInfinity, &KvSequencer::setVolumeInfinityLoops, 1>> ("overlay-volume-infinity-inc"),
    oneShot<stepLoops<&KvSequencer::bendInfinity, &KvSequencer::setBendInfinityLoops, -1>> ("overlay-bend-infinity-dec"),
    oneShot<stepLoops<&KvSequencer::bendInfinity, &KvSequencer::setBendInfinityLoops, 1>> ("overlay-bend-infinity-inc"),
    oneShot<transposeSelected<1>> ("overlay-transpose-up"),
    oneShot<shiftSelected<1>> ("overlay-shift-right"),
    oneShot<shiftSelected<-1>> ("overlay-shift-left"),
    oneShot<transposeSelected<-1>> ("overlay-transpose-down"),

    oneShot<changeRangeOnce<DiceRange::volume, fullRange>> ("lane-volume-full-range"),
    controller<changeRange<DiceRange::volume, valueMin>> ("lane-volume-min"),
    controller<changeRange<DiceRange::volume, valueMax>> ("lane-volume-max"),
    oneShot<onManager<&KvManager::randomizeGlobalVolumes>> ("lane-volume-random", message),
    oneShot<onManager<&KvManager::resetGlobalVolumes>> ("lane-volume-reset"),
    laneBypass<bendBypassOf, &KvSequencer::setBendBypass> ("lane-bend-enable"),
    controller<diceAmount<&KvDice::setBendNoteAmount>> ("lane-bend-amount"),
    controller<changeRange<DiceRange::bend, bendMin>> ("lane-bend-min"),
    controller<changeRange<DiceRange::bend, bendMax>> ("lane-bend-max"),
    oneShot<onManager<&KvManager::randomizeGlobalBends>> ("lane-bend-random", message),
    oneShot<onManager<&KvManager::clearGlobalBends>> ("lane-bend-reset"),
    laneBypass<densityBypassOf, &KvSequencer::setDensityBypass> ("lane-stutter-enable"),
    controller<diceAmount<&KvDice::setDensityNoteAmount>> ("lane-stutter-amount"),
    controller<changeRange<DiceRange::density, densityMin>> ("lane-stutter-min"),
    controller<changeRange<DiceRange::density, densityMax>> ("lane-stutter-max"),
    oneShot<onManager<&KvManager::randomizeGlobalDensities>> ("lane-stutter-random", message),
    oneShot<onManager<&KvManager::resetGlobalDensities>> ("lane-stutter-reset"),
    { "instant-random", instantRandomKey, instantRandomController, message },
    oneShot<openInstrumentUI> ("open-instrument-ui", message),
    controller<setSynthVolume> ("synth-volume", message),
} };

// Runs in the compiler only. A row left out at the end would have a null key, which cannot be
// turned into a string_view in a constant expression, so that stops the build too.
constexpr bool rowsFollowCommandTable()
{
    // Compared as string_view to test the text; comparing the char pointers would only test
    // whether both literals share an address.
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (std::string_view (rows[i].key) != std::string_view (commandTable[i].key))
            return false;

    return true;
}

// Catches a missing or misplaced row, but not a wrong action beside a correct key: that has to be
// checked by eye when a row is edited.
static_assert (rowsFollowCommandTable(), "every command needs its row, in command-table order");
} // namespace

//==================================================================================================

bool KvMidiMapping::hasAction (int row, bool fromNote) noexcept
{
    // The row is not range-checked here or in the two functions below, so it must lie within
    // 0..kvNumMidiCommands - 1.
    const auto& r = rows[(std::size_t) row];
    // "trigger-mode", for instance, answers false for a note and true for a controller, and
    // "riff-1-export" answers false for both.
    return fromNote ? r.onKey != nullptr : r.onController != nullptr;
}

bool KvMidiMapping::runsOnMessageThread (int row) noexcept
{
    // To be asked before run(), which neither queues nor checks the thread itself.
    return rows[(std::size_t) row].where == Where::messageThread;
}

// Runs the action at once on the calling thread, for a note or a controller. A row without the
// matching action does nothing, so calling hasAction() first is not required.
void KvMidiMapping::run (int row, bool fromNote, std::uint8_t value)
{
    const auto& r = rows[(std::size_t) row];
    // Worked out for each command and handed to whichever action runs. Actions on the selection or
    // the manager ignore it; those on a single riff use it as an array index.
    const auto riff = riffIndexForCommand (commandTable[(std::size_t) row].id);

    if (fromNote)
    {
        // For a note, any value but 0 is a press and 0 is a release. How hard the key was struck
        // makes no difference.
        if (r.onKey != nullptr)
            r.onKey (owner, riff, value != 0);
    }
    else if (r.onController != nullptr)
    {
        // The value must be a 7-bit MIDI value, 0..127. The scaling relies on it: the lookup
        // tables for grid division and playback speed have just enough entries for 127.
        r.onController (owner, riff, value);
    }
}
