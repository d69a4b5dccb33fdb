/*
 * Fills riffs, remix slots and managers with predictable values derived from a seed, turns them
 * into bytes and back, and captures them in structs that compare with ==. makeBusyState is the
 * usual entry: it sets the manager's own settings, then the riffs, and last the remix slots, which
 * start from a capture of those riffs. stateOf and loadInto pass a whole manager through writeRoot
 * and readRoot. WholeState gathers the riff, manager and performance captures so that a test can
 * compare a manager before and after a load. The captures are filled by position, so the order of
 * their fields matters.
 */
#pragma once

// Managers and riffs for the stored-record tests and benchmarks: a riff with something in every
// stored field (none of it at its default), and helpers that write a record into bytes and read
// bytes back through a root reader.

#include "engine/KvPlayhead.h"
#include "library/KvRecordIds.h"
#include "model/manager/KvManager.h"
#include "model/generate/KvPerformanceManager.h"
#include "model/riff/KvSequencer.h"
#include "serialization/Ksl.h"

#include <functional>
#include <memory>

namespace staterec
{
inline KvNote makeNote (int start, int length, int pitch, bool locked = false, bool continuation = false, bool split = false)
{
    KvNote n;
    n.start = (std::uint16_t) start;
    n.length = (std::uint16_t) length;
    n.pitch = (std::uint8_t) pitch;
    n.locked = locked;
    n.continuation = continuation;
    n.splitPair = split;
    return n;
}

// The same seed and count give the same notes, so a test can rebuild the expected list. For seeds
// from 0 up, starts stay below 3200, lengths run from 50 to 349 and pitches from 36 to 95. With
// seed 3, note 2 has start 221, length 79 and pitch 49, and is a continuation. From about 32 notes
// on the starts wrap round, so a long list is not in order of start.
inline KvNoteList notesFrom (int seed, int count)
{
    KvNoteList notes;
    for (int i = 0; i < count; ++i)
        notes.push_back (makeNote ((i * 100 + seed * 7) % 3200, 50 + (i * 13 + seed) % 300, 36 + (i * 5 + seed) % 60,
                                   i % 5 == 1, i % 7 == 2, i % 11 == 3));
    return notes;
}

// Every stored field of riff r away from its default; seed varies the content.
inline void makeBusyRiff (KvSequencer& r, int seed, int noteCount = 24)
{
    // These setters run before the riff's lock is taken below; the fields written directly come
    // after it. Values that use the seed make riffs differ from each other, so a load that mixed
    // up two riffs would show.
    r.setMode (KvMode::Volume);
    r.setQuantization (KvNoteLength::n1_8);
    r.setShuffle ((std::uint8_t) (20 + seed));
    r.setMotion (KvMotion::Backwards);
    r.setInfinityMode (KvInfinityMode::Disintegration);
    r.setInfinityLoops ((std::uint8_t) (3 + seed % 4));
    r.setInfinityActive (true);
    r.setOctave (3, false);
    r.setTransposition (-5 + seed, false);
    // Staccato and legato alternate with the seed: an even one sets staccato, an odd one legato,
    // never both.
    r.setStaccato (seed % 2 == 0);
    r.setLegato (seed % 2 == 1);
    r.setVolumeLaneEnabled (false);
    r.setDensityBypass (true);
    r.setBendBypass (true);
    r.setShowScale (true);
    r.setFold (true);
    // Only seed 3 is soloed, so of the six riffs in makeBusyState just one has solo on.
    r.setSolo (seed == 3);
    r.setStepRange ({ (std::uint8_t) (2 + seed), 29 });
    r.setScaleRoot ((std::uint8_t) (seed % 12));
    r.setScaleType ((std::uint16_t) (5 + seed));
    r.setSpeed (seed % 2 == 0 ? 2.0 : 0.5);

    // Held to the end of the function, because notes, steps, lanes, bends, gates and the stretch
    // history are written straight into the riff rather than through setters.
    const juce::ScopedLock sl (r.lock);
    r.locked = seed % 2 == 1;
    r.notes = notesFrom (seed, noteCount);
    // The fill state is never stored.
    r.fillAmount = 0;
    r.fillRandom = false;
    r.unfilledNotes.clear();
    r.filledNotes.clear();
    for (int i = 0; i < kvMaxSteps; ++i)
    {
        // The moduli keep the first value within 0 to 127 and the second within 1 to 8. For seed
        // 2, step 50 gets 152 % 128 = 24 and 1 + 52 % 8 = 5.
        r.steps[i] = KvStep { (std::uint8_t) ((i * 3 + seed) % 128), (std::uint8_t) (1 + (i + seed) % 8), i % 5 == 0, i % 7 == seed % 7 };
        // Runs from 1 to 127 and is never 0.
        r.volumeLane[i] = (std::uint8_t) (1 + (i * 11 + seed) % 127);
        r.volumeLaneExcluded[i] = (i + seed) % 3 == 0;
    }
    r.bends = { { 1, 2, 3, 2 }, { (std::uint8_t) (4 + seed), 1, 12, 5 }, { 20, 4, 7, 1 } };
    for (int b = 0; b < 16; ++b)
    {
        r.blockActive[b] = (b + seed) % 3 != 0;
        r.gategridLocks[b] = (b + seed) % 4 == 0;
    }
    // Both signs are covered: even seeds stretch to 2, odd ones to -3.
    r.stretchLevel = (std::int8_t) (seed % 2 == 0 ? 2 : -3);
    r.stretchHistory.clear();
    // The history holds one note list per level, whatever the sign. Level -3 gives three lists of
    // 5, 6 and 7 notes, whose different lengths and seeds show up a swapped order.
    for (int h = 0; h < std::abs (r.stretchLevel); ++h)
        r.stretchHistory.push_back (notesFrom (seed + h + 1, 5 + h));

    auto& d = r.dice;
    // The dice has its own lock, taken here while the riff's lock is already held. Code that needs
    // both should keep this order, riff first and then dice, or two threads could block each
    // other.
    const juce::ScopedLock dl (d.lock);
    d.lockPitch = true;
    d.lockDensity = true;
    d.pitchRangeLocked = true;
    d.pitchRange = { 40 + seed, 90 };
    d.infinityPitchRange = d.pitchRange;
    d.volumeRange = { 30, 110 - seed };
    d.densityRange = { 2, 6 };
    d.bendRange = { 2, 7 };
    d.volumeFullRange = true;
    d.riffComplexity = (std::uint8_t) (70 + seed);
    d.rootNotes = 12;
    d.rootGhostFill = 33;
    d.noteLength = 77;
    d.repeatNotes = false;
    d.staccatoNotes = 9;
    d.legatoNotes = 91;
    d.densityNoteAmount = 44;
    d.bendNoteAmount = 55;
    // The seed is added to the bit pattern, so neighbouring riffs get different shape sets.
    d.bendShapes = KvBendShapes (0x1a05u + (unsigned) seed);
    for (std::size_t t = 0; t < d.firstTables.size(); ++t)
    {
        // Tables alternate between present and absent, and the seed decides which come first. Seed
        // 0 has tables 0, 2 and 4, filled with 1, 21 and 41; seed 1 has tables 1, 3 and 5, filled
        // with 12, 32 and 52.
        d.firstTables[t].present = (t + (std::size_t) seed) % 2 == 0;
        // An absent table's bytes are not stored: they stay zero, as in a new dice.
        d.firstTables[t].values.fill (d.firstTables[t].present ? (std::uint8_t) (t * 10 + (std::size_t) seed + 1) : 0);
    }
    for (std::size_t t = 0; t < d.secondTables.size(); ++t)
    {
        // Table 7 is present in any case, together with the one numbered like the seed, so seeds 0
        // to 6 have two tables and seed 7 has one.
        d.secondTables[t].present = t == 7 || t == (std::size_t) seed;
        // The product is cut to eight bits: in table 7, entry 31 is 248, entry 32 wraps to 0 and
        // entry 33 is 8. An absent table is zeroed for the same reason as above.
        for (std::size_t v = 0; v < 128; ++v)
            d.secondTables[t].values[v] = d.secondTables[t].present ? (std::uint8_t) (v * (t + 1)) : 0;
    }
}

// What a riff's record carries beyond its snapshot.
struct RiffExtras
{
    // The order of these fields is the order of the values in of(). A new field needs a place
    // here, in of() and in operator==; left out of the last, a difference in it would go
    // unnoticed.
    KvMode mode;
    int tuneOffset;
    bool locked, staccato, legato, showScale, mute, solo, link;
    std::int8_t stretchLevel;
    std::vector<KvNoteList> stretchHistory;
    std::uint8_t noteLength;
    std::array<KvDiceTable, 6> firstTables;
    std::array<KvDiceTable, 8> secondTables;

    // Copies the values, tables and history included, while holding the riff's lock, so the result
    // does not follow later changes to the riff.
    static RiffExtras of (KvSequencer& r)
    {
        const juce::ScopedLock sl (r.lock);
        return { r.mode.load(), r.tuneOffset.load(), r.locked.load(), r.staccatoAll, r.legatoAll, r.showScaleActive,
                 r.mute, r.solo, r.link.load(), r.stretchLevel, r.stretchHistory, r.dice.noteLength,
                 r.dice.firstTables, r.dice.secondTables };
    }

    bool operator== (const RiffExtras& o) const
    {
        return mode == o.mode && tuneOffset == o.tuneOffset && locked == o.locked && staccato == o.staccato
            && legato == o.legato && showScale == o.showScale && mute == o.mute && solo == o.solo && link == o.link
            && stretchLevel == o.stretchLevel && stretchHistory == o.stretchHistory && noteLength == o.noteLength
            && firstTables == o.firstTables && secondTables == o.secondTables;
    }
};

// The names of the snapshot fields that differ, for failure messages.
inline std::string stateDifferences (const KvSequencerState& a, const KvSequencerState& b)
{
    // Collects the names with a space after each; two equal states give an empty string, which a
    // test can compare with "" and have the differing names printed on failure.
    std::string out;
    const auto note = [&out] (bool differs, const char* name) { if (differs) out += std::string (name) + " "; };
    // The arrays are compared element by element; both sides have the same type and so the same
    // length, which the three-iterator form of std::equal relies on.
    note (! std::equal (std::begin (a.steps), std::end (a.steps), std::begin (b.steps)), "steps");
    note (a.notes != b.notes, "notes");
    // The four fill fields share one name, so "fill" alone does not tell which of them differs.
    // Other grouped fields below work the same way.
    note (a.unfilledNotes != b.unfilledNotes || a.filledNotes != b.filledNotes || a.fillAmount != b.fillAmount
              || a.fillRandom != b.fillRandom,
          "fill");
    note (a.bends != b.bends, "bends");
    note (! std::equal (std::begin (a.volumeLane), std::end (a.volumeLane), std::begin (b.volumeLane)), "volumeLane");
    note (! std::equal (std::begin (a.volumeLaneExcluded), std::end (a.volumeLaneExcluded), std::begin (b.volumeLaneExcluded)), "excluded");
    note (a.quantization != b.quantization, "quantization");
    note (a.stepsCount != b.stepsCount, "stepsCount");
    note (a.range != b.range, "range");
    note (a.shuffle != b.shuffle || a.motion != b.motion, "shuffle/motion");
    note (a.infinityMode != b.infinityMode || a.infinitySteps != b.infinitySteps || a.infinityActive != b.infinityActive, "infinity");
    note (a.scaleType != b.scaleType || a.scaleKey != b.scaleKey, "scale");
    note (a.octave != b.octave || a.isActive != b.isActive, "octave/active");
    note (a.bypassVolume != b.bypassVolume || a.bypassDensity != b.bypassDensity || a.bypassBend != b.bypassBend
              || a.foldActive != b.foldActive,
          "switches");
    note (! std::equal (std::begin (a.gategridBlocks), std::end (a.gategridBlocks), std::begin (b.gategridBlocks))
              || ! std::equal (std::begin (a.gategridLocks), std::end (a.gategridLocks), std::begin (b.gategridLocks)),
          "gates");
    note (! (a.gategridPlaybackSpeed == b.gategridPlaybackSpeed), "speed");
    note (a.dicePitchRange != b.dicePitchRange || a.diceVolumeRange != b.diceVolumeRange
              || a.diceDensityRange != b.diceDensityRange || a.diceBendRange != b.diceBendRange,
          "diceRanges");
    auto da = a, db = b;
    da.dicePitchRange = db.dicePitchRange;
    da.diceVolumeRange = db.diceVolumeRange;
    da.diceDensityRange = db.diceDensityRange;
    da.diceBendRange = db.diceBendRange;
    // A catch-all for fields without a name above, such as diceComplexity. It is added only when
    // nothing else was named: a state that differs in notes and in an unnamed field reports just
    // "notes".
    note (out.empty() && ! (da == db), "diceOther");
    return out;
}

// Opens a root element, lets the callback fill it and closes it here, so the callback must close
// only the elements it opened itself.
inline juce::MemoryBlock writeRoot (const std::function<void (ksl::Writer&)>& fill)
{
    // The stream outlives the writer: the inner scope ends the writer before the bytes are taken.
    juce::MemoryOutputStream out;
    {
        ksl::Writer root (out);
        fill (root);
        root.closeElement();
    }
    return out.getMemoryBlock();
}

inline void readRoot (const juce::MemoryBlock& bytes, const std::function<void (const ksl::Reader&)>& read)
{
    // The false makes the stream read the block in place instead of copying it, so the block must
    // stay alive and unchanged during the read. Reader and stream end with this function; a
    // callback must not keep a reference to the root.
    juce::MemoryInputStream in (bytes, false);
    const ksl::Reader root (in);
    read (root);
}

// The ids of an element's entries in stored order.
inline std::vector<std::uint32_t> entryIds (const ksl::Reader& element)
{
    // Ids are appended as they are visited, unsorted and with repeats kept, so a test can check
    // order and duplicates as well as presence.
    std::vector<std::uint32_t> ids;
    element.forEachEntry ([&] (const ksl::EntryInfo& e) {
        ids.push_back (e.id);
        return false;
    });
    return ids;
}

// A manager built without a processor, as the tests and tools use one.
// Empties the manager's popup queue; returns how many popups it held.
inline int drainPopupCount (KvManager& m)
{
    // The loop ends when popMessage returns false. The result callbacks it hands out are dropped
    // without being called, so draining answers no popup.
    int count = 0;
    KvPopupType type;
    juce::String text;
    std::function<void (int)> onResult;
    while (m.popupController.popMessage (type, text, onResult))
        ++count;
    return count;
}

struct ManagerHolder
{
    // Must stay above the manager, which is given a reference to it: members are built in this
    // order and destroyed in reverse, so the playhead is there for the manager's whole life.
    KvPlayhead playhead;
    KvManager manager { nullptr, playhead };
    // The index is not checked here; it must lie in 0 to KvManager::numRiffs - 1.
    KvSequencer& riff (int i) { return *manager.sequencers[(std::size_t) i]; }
};
} // namespace staterec

namespace staterec
{
// Remix slots of both kinds: even slots hold whole snapshots, odd ones only steps and notes over
// the riffs as they are (what a load rebuilds them from). Slots from filledSlots on are empty.
inline void makeBusyRemixes (KvManager& m, int filledSlots)
{
    auto& pm = m.performanceManager;
    pm.setSequencerMode (KvSequencerMode::Keyboard);
    pm.setTriggerHold (true);
    pm.setSequencerHold (true);
    pm.setRemixQuantize (true);
    pm.setSelectedRemix (7);
    pm.setKeyboardZones ({ KeyboardZone { 24, 2, 12 }, KeyboardZone { 40, 0, 12 }, KeyboardZone { 72, 5, 20 } }, false);

    // Captured once and used as the base of the filled slots, so the riffs must already have their
    // final content when this function is called.
    const auto current = pm.captureCurrentStates();
    for (int s = 0; s < KvPerformanceManager::numRemixSlots; ++s)
    {
        RemixSlot slot;
        // Locked and user-stored are set on empty slots too, so their flags can be checked apart
        // from any content. Slot 15 has both, whether filled or not.
        slot.locked = s % 5 == 0;
        slot.userStored = s % 3 == 0;
        if (s < filledSlots)
        {
            slot.filled = true;
            slot.fullState = s % 2 == 0;
            // A separate copy for each slot; sharing one object would let the edits below show up
            // in all the slots.
            auto states = std::make_shared<KvRemixStates> (current);
            for (int r = 0; r < KvManager::numRiffs; ++r)
            {
                auto& state = (*states)[(std::size_t) r];
                // Notes and steps change in both kinds of slot. Slot 3, a steps-and-notes one,
                // gives riff 2 the list notesFrom (5, 6) and sets the volume of its step 2 to 3.
                state.notes = notesFrom (s + r, 3 + s % 5);
                state.steps[r].volume = (std::uint8_t) s;
                // These fields are changed only in whole snapshots. In the other kind they must
                // stay as captured from the riffs, since a load takes them from there and a
                // changed value could not come back.
                if (slot.fullState)
                {
                    state.shuffle = (std::uint8_t) s;
                    state.gategridBlocks[r] ^= 1;
                    state.diceComplexity = (std::uint8_t) (s + r);
                }
            }
            slot.states = std::move (states);
        }
        pm.setRemixSlot ((std::uint32_t) s, std::move (slot));
    }
}

// Six busy riffs, busy remix slots and every manager setting the record stores away from its
// default.
inline void makeBusyState (KvManager& m, int filledSlots = KvPerformanceManager::numRemixSlots)
{
    // The manager-wide settings come first, so the values that makeBusyRiff gives the single riffs
    // are set after them and are the ones that stand.
    m.setGategridBlocksCount (12);
    m.setGategridMode (KvManager::POLY);
    m.setGategridComplexity (KvManager::LOW);
    m.setGategridInfinityState (KvInfinityMode::Disintegration, 3, true);
    m.setGategridInfinitySubdivision (2);
    m.gategridCopyOnDrag = false;
    m.setGlobalOctaveState (3);
    m.setGlobalPlaybackSpeed (1.5);
    m.setGategridRandomLink (false);
    m.setFillLink (true);
    for (int i = 0; i < KvManager::numRiffs; ++i)
        makeBusyRiff (*m.sequencers[(std::size_t) i], i);
    // Bits 0 and 2 are set, which selects two riffs that are not neighbours.
    m.setSelectedRiffsMask (0b000101);
    // Has to follow the riffs, because the remix slots are built on a capture of them.
    makeBusyRemixes (m, filledSlots);
}

struct ManagerSettings
{
    // Enum settings are kept as int. As in RiffExtras, the order of these fields must match the
    // list in of().
    int blocks, mode, complexity, infinityMode, infinitySteps, subdivision, octave, mask, selected;
    bool infinityActive, copyOnDrag, randomLink, fillLink, allMode;
    double speed;

    static ManagerSettings of (KvManager& m)
    {
        // Some of the values read here are plain members rather than atomics; holding the callback
        // lock for the whole list keeps them consistent with one another.
        const juce::ScopedLock cl (m.getCallbackLock());
        return { m.gategridBlocksCount.load(), m.gategridMode.load(), m.gategridComplexity.load(),
                 (int) m.gategridInfinityMode, m.gategridInfinitySteps, m.gategridInfinitySubdivision,
                 m.globalOctaveState.load(), m.selectedRiffsMask.load(), m.selectedRiff.load(),
                 m.gategridInfinityActive, m.gategridCopyOnDrag, m.gategridRandomLink.load(), m.fillLink.load(),
                 m.allMode.load(), m.globalPlaybackSpeed.load() };
    }

    bool operator== (const ManagerSettings& o) const
    {
        // The speed is compared exactly, with no tolerance: a stored value has to come back bit
        // for bit.
        return blocks == o.blocks && mode == o.mode && complexity == o.complexity && infinityMode == o.infinityMode
            && infinitySteps == o.infinitySteps && subdivision == o.subdivision && octave == o.octave && mask == o.mask
            && selected == o.selected && infinityActive == o.infinityActive && copyOnDrag == o.copyOnDrag
            && randomLink == o.randomLink && fillLink == o.fillLink && allMode == o.allMode && speed == o.speed;
    }
};

struct PerformanceSettings
{
    int mode, selectedRemix;
    bool triggerHold, riffsHold, sequencerHold, remixesHold, quantize;
    std::array<KeyboardZone, KvPerformanceManager::numZones> zones;
    std::vector<std::tuple<bool, bool, bool, bool>> slotFlags; // filled, locked, user, full state
    // Holds no entry for an empty slot, so an index here is not a slot number: with slots 0 and 2
    // filled, slot 2's states are at index 1. The flags in slotFlags tell which slot an entry
    // belongs to.
    std::vector<KvRemixStates> slotStates;                     // of the filled slots

    static PerformanceSettings of (const KvPerformanceManager& pm)
    {
        // The two empty braces at the end are slotFlags and slotStates, filled by the loop below.
        PerformanceSettings p { (int) pm.sequencerMode.load(), pm.selectedRemix.load(), pm.triggerHold.load(), pm.riffsHold.load(), pm.sequencerHold.load(), pm.remixesHold.load(), pm.quantizeRemixes.load(), pm.getKeyboardZones(), {}, {} };
        for (int s = 0; s < KvPerformanceManager::numRemixSlots; ++s)
        {
            const auto slot = pm.getRemixSlot ((std::uint32_t) s);
            p.slotFlags.emplace_back (slot.filled, slot.locked, slot.userStored, slot.fullState);
            // The states pointer is followed only for a filled slot, since an empty one need not
            // have any states. The push copies the states themselves, so the capture shares
            // nothing with the slot.
            if (slot.filled)
                p.slotStates.push_back (*slot.states);
        }
        return p;
    }

    bool operator== (const PerformanceSettings& o) const
    {
        return mode == o.mode && selectedRemix == o.selectedRemix && triggerHold == o.triggerHold
            && riffsHold == o.riffsHold && sequencerHold == o.sequencerHold && remixesHold == o.remixesHold
            && quantize == o.quantize && zones == o.zones && slotFlags == o.slotFlags && slotStates == o.slotStates;
    }
};

// Everything a load can change, for before/after comparisons.
struct WholeState
{
    std::vector<KvSequencerState> snapshots;
    std::vector<RiffExtras> extras;
    ManagerSettings settings;
    PerformanceSettings performance;

    // The parts are read one after another, not under a single lock, so the result describes one
    // moment only if nothing else changes the manager meanwhile.
    static WholeState of (KvManager& m)
    {
        WholeState s { {}, {}, ManagerSettings::of (m), PerformanceSettings::of (m.performanceManager) };
        for (auto& riff : m.sequencers)
        {
            // The snapshot and the extras are two views of the same riff; the vectors run in
            // parallel, in the order of the manager's riffs.
            s.snapshots.push_back (KvSequencer::getState (m, *riff));
            s.extras.push_back (RiffExtras::of (*riff));
        }
        return s;
    }

    bool operator== (const WholeState& o) const
    {
        return snapshots == o.snapshots && extras == o.extras && settings == o.settings && performance == o.performance;
    }
};

// Since it returns plain bytes, two managers or two moments can be compared by comparing blocks,
// as the tests do after a load.
inline juce::MemoryBlock stateOf (KvManager& m)
{
    return writeRoot ([&] (ksl::Writer& w) { m.saveState (w, true); });
}

// Gives nothing back, so a caller learns what the load did by looking at the manager, for example
// with stateOf or WholeState before and after.
inline void loadInto (KvManager& m, const juce::MemoryBlock& bytes)
{
    readRoot (bytes, [&] (const ksl::Reader& r) { m.loadState (r, true); });
}
} // namespace staterec
