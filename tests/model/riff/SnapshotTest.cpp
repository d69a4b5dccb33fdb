/*
 * Captures a riff's sequencer state into a KvSequencerState with KvSequencer::getState, writes it
 * back with KvSequencer::setState, and compares the results. The first tests pin down equality,
 * default values and moves of the snapshot itself, because the restore tests judge a round trip
 * largely by one comparison of two snapshots. The remaining tests change the live riff or the
 * captured copy, restore, and read the riff again. The last argument of setState chooses between a
 * full restore (false) and one that replaces steps, lanes, notes and fill but keeps the settings
 * (true). Listener logs check what a restore announces and in which order.
 */
#include "model/riff/RiffRollFixture.h"

#include <cmath>
#include <functional>
#include <limits>

namespace snapshot_test
{

using namespace riffroll;

namespace
{
// One row of the equality test: apply changes a single thing in a snapshot, and name goes into the
// failure message so that the ignored field can be told from the output.
struct Mutation
{
    const char* name;
    std::function<void (KvSequencerState&)> apply;
};

// One change of each kind of field, including the places a lax comparison would miss: the last
// step record, a single flag of a note, the fill lists, entries beyond the block count, the upper
// bound of a range, the last shape flag.
const std::vector<Mutation>& mutations()
{
    // Each row must leave a value that differs from the one fillWithEverything produced, or the
    // test fails although equality is right. The rows also index into the filled lists: notes[1],
    // bends[1] and unfilledNotes[0] must exist, and filledNotes must not be empty when pop_back
    // runs. The rows that assign a fixed value, such as motion = 2 or a speed of 1.0, depend on
    // the filled riff holding something else. The one-ulp row goes from 2.0 to the next double
    // below it, 2 to the power of -52 away, which a comparison with a tolerance would accept.
    static const std::vector<Mutation> table = {
        { "last step's lockDensity", [] (auto& s) { s.steps[127].lockDensity = ! s.steps[127].lockDensity; } },
        { "a step's volume", [] (auto& s) { s.steps[3].volume ^= 1; } },
        { "a step's density", [] (auto& s) { s.steps[4].density ^= 2; } },
        { "a step's lockVolume", [] (auto& s) { s.steps[5].lockVolume = ! s.steps[5].lockVolume; } },
        { "one more note", [] (auto& s) { s.notes.push_back (note (3000, 100, 40)); } },
        { "a note's locked flag", [] (auto& s) { s.notes[0].locked = ! s.notes[0].locked; } },
        { "a note's splitPair flag", [] (auto& s) { s.notes[0].splitPair = ! s.notes[0].splitPair; } },
        { "a note's continuation flag", [] (auto& s) { s.notes[1].continuation = ! s.notes[1].continuation; } },
        { "a note's length", [] (auto& s) { s.notes[1].length += 1; } },
        { "a note's pitch", [] (auto& s) { s.notes[1].pitch += 1; } },
        { "an unfilled note", [] (auto& s) { s.unfilledNotes[0].length += 1; } },
        { "a filled note", [] (auto& s) { s.filledNotes.pop_back(); } },
        { "fill amount", [] (auto& s) { s.fillAmount += 1; } },
        { "random fill", [] (auto& s) { s.fillRandom = ! s.fillRandom; } },
        { "one more bend", [] (auto& s) { s.bends.push_back (bend (20, 1)); } },
        { "a bend's range", [] (auto& s) { s.bends[1].range += 1; } },
        { "last velocity-lane byte", [] (auto& s) { s.volumeLane[127] ^= 1; } },
        { "last exclusion flag", [] (auto& s) { s.volumeLaneExcluded[127] ^= 1; } },
        { "quantization", [] (auto& s) { s.quantization += 1; } },
        { "step count", [] (auto& s) { s.stepsCount += 1; } },
        { "range end", [] (auto& s) { s.range.last -= 1; } },
        { "shuffle", [] (auto& s) { s.shuffle += 1; } },
        { "motion", [] (auto& s) { s.motion = 2; } },
        { "infinity mode", [] (auto& s) { s.infinityMode = 2; } },
        { "infinity loops", [] (auto& s) { s.infinitySteps += 1; } },
        { "infinity active", [] (auto& s) { s.infinityActive = ! s.infinityActive; } },
        { "scale id", [] (auto& s) { s.scaleType += 1; } },
        { "scale root", [] (auto& s) { s.scaleKey += 1; } },
        { "octave", [] (auto& s) { s.octave += 1; } },
        { "active", [] (auto& s) { s.isActive = ! s.isActive; } },
        { "volume lane switch", [] (auto& s) { s.bypassVolume ^= 1; } },
        { "density bypass", [] (auto& s) { s.bypassDensity ^= 1; } },
        { "bend bypass", [] (auto& s) { s.bypassBend ^= 1; } },
        { "fold", [] (auto& s) { s.foldActive = ! s.foldActive; } },
        { "block flag 15", [] (auto& s) { s.gategridBlocks[15] ^= 1; } },
        { "block lock 15", [] (auto& s) { s.gategridLocks[15] ^= 1; } },
        { "speed 2.0 to 1.0", [] (auto& s) { s.gategridPlaybackSpeed = 1.0; } },
        { "speed by one ulp", [] (auto& s) { s.gategridPlaybackSpeed = std::nextafter (2.0, 1.0); } },
        { "dice pitch lock", [] (auto& s) { s.diceLockPitch = ! s.diceLockPitch; } },
        { "dice volume lock", [] (auto& s) { s.diceLockVolume = ! s.diceLockVolume; } },
        { "dice density lock", [] (auto& s) { s.diceLockDensity = ! s.diceLockDensity; } },
        { "dice bend lock", [] (auto& s) { s.diceLockBend = ! s.diceLockBend; } },
        { "dice pitch-range lock", [] (auto& s) { s.dicePitchRangeLock = ! s.dicePitchRangeLock; } },
        { "pitch range end", [] (auto& s) { s.dicePitchRange.setEnd (s.dicePitchRange.getEnd() + 1); } },
        { "volume range start", [] (auto& s) { s.diceVolumeRange.setStart (s.diceVolumeRange.getStart() - 1); } },
        { "density range end", [] (auto& s) { s.diceDensityRange.setEnd (s.diceDensityRange.getEnd() + 1); } },
        { "bend range end", [] (auto& s) { s.diceBendRange.setEnd (s.diceBendRange.getEnd() + 1); } },
        { "volume full range", [] (auto& s) { s.diceVolumeFullRange = ! s.diceVolumeFullRange; } },
        { "root notes", [] (auto& s) { s.diceRootNotes += 1; } },
        { "root ghost fill", [] (auto& s) { s.diceRootGhostFill += 1; } },
        { "complexity", [] (auto& s) { s.diceComplexity += 1; } },
        { "repeat notes", [] (auto& s) { s.diceRepeatNotes ^= 1; } },
        { "staccato notes", [] (auto& s) { s.diceStaccatoNotes += 1; } },
        { "legato notes", [] (auto& s) { s.diceLegatoNotes += 1; } },
        { "density note amount", [] (auto& s) { s.diceDensityNoteAmount += 1; } },
        { "bend note amount", [] (auto& s) { s.diceBendNoteAmount += 1; } },
        { "last bend shape", [] (auto& s) { s.diceBendShapes.flip (12); } },
    };
    return table;
}

class SnapshotTest : public RiffRollTest
{
};
} // namespace

TEST_F (SnapshotTest, EveryKindOfFieldTakesPartInEquality)
{
    // The riff is filled before the capture because the mutations need list entries to change.
    fillWithEverything (riff (0));
    const auto original = KvSequencer::getState (*manager, riff (0));

    // Two captures of the same riff must be equal before anything else is judged; otherwise each
    // inequality below could come from the capture and not from the mutation.
    ASSERT_TRUE (original == KvSequencer::getState (*manager, riff (0))) << "two snapshots of an untouched riff";

    for (const auto& m : mutations())
    {
        // A fresh copy for each row keeps the mutations apart, so a field that equality ignores
        // can't hide behind an earlier change.
        auto changed = original;
        // The untouched copy must still be equal, which rules out a copy that loses a field as the
        // cause of the inequality checked next.
        ASSERT_TRUE (changed == original);
        m.apply (changed);
        EXPECT_FALSE (changed == original) << m.name;
        // The operands are swapped compared with the line above, so the comparison is tried in
        // both directions.
        EXPECT_FALSE (equalSequencerStates (original, changed)) << m.name;
        EXPECT_TRUE (changed != original) << m.name;
    }
}

// Equality of the speed follows floating-point rules, where NaN differs from everything, itself
// included. A shortcut for two references to the same object, or a bytewise comparison of the
// speed, would make a == a true and fail here.
TEST_F (SnapshotTest, NaNSpeedNeverComparesEqual)
{
    KvSequencerState a;
    a.gategridPlaybackSpeed = std::numeric_limits<double>::quiet_NaN();
    const auto b = a;
    EXPECT_FALSE (a == b);
    EXPECT_FALSE (a == a);
}

TEST_F (SnapshotTest, DefaultSnapshotHoldsDefaultStepsRangeAndSpeedOnly)
{
    const KvSequencerState s;
    // The first and the last of the 128 records are checked, so defaults given to the front of the
    // array alone would not pass.
    EXPECT_EQ (s.steps[0], (KvStep { 80, 1, false, false }));
    EXPECT_EQ (s.steps[127], (KvStep { 80, 1, false, false }));
    // The default range runs from 0 to 31, which spans the 32 steps that the riffs in these tests
    // have.
    EXPECT_EQ (s.range, (KvSequencerRange { 0, 31 }));
    EXPECT_EQ (s.gategridPlaybackSpeed, 1.0);
    EXPECT_TRUE (s.notes.empty());
    EXPECT_TRUE (s.bends.empty());
    // The default lane value is 0, a value that a full restore writes to the riff as 1;
    // WhatAFullRestoreLeavesAlone checks that side.
    EXPECT_EQ (s.volumeLane[0], 0);
    EXPECT_EQ (s.dicePitchRange, juce::Range<int>());
    EXPECT_TRUE (s.diceBendShapes.none());
}

TEST_F (SnapshotTest, MoveTakesTheBendsAndEmptiesTheSourceNoteLists)
{
    fillWithEverything (riff (0));
    const auto original = KvSequencer::getState (*manager, riff (0));

    // The move works on a second copy, so original stays intact as the reference for both the move
    // construction and the move assignment.
    auto source = original;
    // The address is noted before the move. Finding the same address in the new object shows that
    // the bend storage changed owner and was not copied.
    const auto* bendStorage = source.bends.data();
    KvSequencerState moved (std::move (source));

    EXPECT_TRUE (moved == original);
    EXPECT_EQ (moved.bends.data(), bendStorage);
    // The moved-from object is read on purpose: its lists must be empty and its plain fields
    // unchanged, which is more than the usual promise of a valid but unspecified state.
    EXPECT_TRUE (source.bends.empty());
    EXPECT_TRUE (source.notes.empty());
    EXPECT_TRUE (source.unfilledNotes.empty());
    EXPECT_TRUE (source.filledNotes.empty());
    EXPECT_EQ (source.fillAmount, original.fillAmount) << "fill bytes are copied, not cleared";

    KvSequencerState target;
    // The target owns a bend before the assignment. If the move assignment merely swapped the
    // lists, this bend would turn up in moved and the check for an empty list below would fail.
    target.bends = { bend (1, 1) };
    target = std::move (moved);
    EXPECT_TRUE (target == original);
    EXPECT_TRUE (moved.bends.empty());

    // The cast makes the source a const reference, so this is a copy assignment from the object to
    // itself. An assignment that cleared its lists before reading the source would lose them here.
    target = static_cast<const KvSequencerState&> (target);
    EXPECT_TRUE (target == original) << "self-assignment";
}

TEST_F (SnapshotTest, BlockFlagsBeyondTheBlockCountAreRecordedAsZero)
{
    auto& r = riff (0);
    // Each live flag is switched on, entries past the block count included, so a 0 in the snapshot
    // can come only from the cut at the block count.
    std::fill (std::begin (r.blockActive), std::end (r.blockActive), true);
    std::fill (std::begin (r.gategridLocks), std::end (r.gategridLocks), true);

    // 16 is the full length of the arrays and leaves nothing to cut, while 1 keeps just the first
    // block.
    for (int count : { 8, 12, 16, 1 })
    {
        // The block count belongs to the manager and not to the riff, so getState needs both. With
        // a count of 12, blocks 0 to 11 are recorded as 1 and blocks 12 to 15 as 0, although the
        // riff's own flags stay true.
        manager->gategridBlocksCount = (std::uint8_t) count;
        const auto s = KvSequencer::getState (*manager, r);

        for (int b = 0; b < 16; ++b)
        {
            EXPECT_EQ (s.gategridBlocks[b], b < count ? 1 : 0) << "count " << count << " block " << b;
            EXPECT_EQ (s.gategridLocks[b], b < count ? 1 : 0) << "count " << count << " block " << b;
        }
    }
}

TEST_F (SnapshotTest, FullRestoreBringsBackEveryField)
{
    fillWithEverything (riff (0));
    const auto a = KvSequencer::getState (*manager, riff (0));

    // A second, different snapshot that a live riff could hold.
    auto b = a;
    // From here on b gets values that must survive setState followed by getState unchanged. Fields
    // that a restore doesn't bring back, such as the stored step count, the split mark of a note
    // and the records past step 31, therefore keep what was captured in a.
    b.notes.clear();
    b.notes.push_back (note (100, 400, 50));
    b.notes.push_back (note (900, 200, 55, false, false, true));
    b.unfilledNotes.clear();
    b.filledNotes = b.notes;
    b.fillAmount = 0;
    b.fillRandom = false;
    b.bends = { bend (30, 2, 1, 1) };
    // The loop stops at the step count of 32, because later records are not written by a restore.
    // The volumes run from 100 down to 69 and the second value cycles through 4, 3 and 2, so
    // neighbouring records differ and a shifted index would show.
    for (int i = 0; i < 32; ++i)
        b.steps[i] = KvStep { (std::uint8_t) (100 - i), (std::uint8_t) (4 - i % 3), i % 2 == 0, i % 3 == 0 };
    for (int i = 0; i < kvMaxSteps; ++i)
    {
        // The values run from 127 down to 78 and start again every 50 steps. They never reach 0,
        // which would come back as 1 and break the equality.
        b.volumeLane[i] = (std::uint8_t) (127 - i % 50);
        b.volumeLaneExcluded[i] = i % 4 == 1;
    }
    b.quantization = (std::uint8_t) KvNoteLength::n1_16T;
    b.range = { 0, 15 };
    b.shuffle = 100;
    b.motion = (std::uint8_t) KvMotion::PingPong;
    b.infinityMode = (std::uint8_t) KvInfinityMode::Infinity;
    b.infinitySteps = 9;
    b.infinityActive = false;
    b.scaleType = 1;
    b.scaleKey = 11;
    b.octave = 0;
    b.isActive = true;
    b.bypassVolume = 1;
    b.bypassDensity = 0;
    b.bypassBend = 0;
    b.foldActive = false;
    // Just the first 8 entries are changed, since a 1 at or past the manager's block count would
    // be recorded as 0 when the riff is read back.
    for (int i = 0; i < 8; ++i)
    {
        b.gategridBlocks[i] = (std::uint8_t) (i % 2);
        b.gategridLocks[i] = (std::uint8_t) (i == 6);
    }
    b.gategridPlaybackSpeed = 0.5;
    b.diceLockPitch = false;
    b.diceLockVolume = false;
    b.diceLockDensity = true;
    b.diceLockBend = false;
    b.dicePitchRangeLock = false;
    b.dicePitchRange = { 40, 90 };
    b.diceVolumeRange = { 1, 127 };
    b.diceDensityRange = { 1, 8 };
    // Start and end are the same, so this range is empty, yet it must keep its position at 1 and
    // not collapse to the default range at 0.
    b.diceBendRange = { 1, 1 };
    b.diceVolumeFullRange = false;
    b.diceRootNotes = 0;
    b.diceRootGhostFill = 100;
    b.diceComplexity = 100;
    b.diceRepeatNotes = 1;
    b.diceStaccatoNotes = 0;
    b.diceLegatoNotes = 100;
    b.diceDensityNoteAmount = 1;
    b.diceBendNoteAmount = 2;
    // 0x1000 has bit 12 alone set, the last shape flag. At least one shape has to be set here,
    // because an empty set is not restored.
    b.diceBendShapes = KvBendShapes (0x1000);

    // Restoring b first moves the live riff away from a, so the second restore has real
    // differences to write back and can't pass by doing nothing.
    KvSequencer::setState (*manager, riff (0), b, false);
    EXPECT_TRUE (KvSequencer::getState (*manager, riff (0)) == b);

    KvSequencer::setState (*manager, riff (0), a, false);
    EXPECT_TRUE (KvSequencer::getState (*manager, riff (0)) == a);
    // The snapshot b had the fold switched off, so the map can be folded again only through the
    // second restore. The flag is read from the live pitch map and not from a snapshot.
    EXPECT_TRUE (riff (0).dice.pitchMap.folded) << "the fold came back with its pitch map";
}

TEST_F (SnapshotTest, ScaleComesBackWithItsPitchMapButNotesAreNotRequantised)
{
    auto& r = riff (0);
    fillWithEverything (r);
    const auto folded = KvSequencer::getState (*manager, r); // scale 9, root 5, folded

    // Scale type and root change while foldActive is carried over unchanged, which keeps the fold
    // out of the reasons for a rebuilt map.
    auto other = folded;
    other.scaleType = 1;
    other.scaleKey = 0;
    other.notes = { note (0, 100, 61) };
    other.filledNotes = other.notes;
    KvSequencer::setState (*manager, r, other, false);

    EXPECT_EQ ((int) r.notes[0].pitch, 61) << "restored as stored, whatever the scale";

    // The fold stayed on, so only the scale change can have rebuilt the map.
    KvScalePitchMap expected (r.scale);
    // The expected map starts from the scale the riff holds after the restore. The fold flag is
    // set before the build, so that the build runs under the same condition as in the riff.
    expected.folded = true;
    expected.buildScalePitchMap();
    EXPECT_EQ (r.dice.pitchMap.count, expected.count);
    EXPECT_EQ (r.dice.pitchMap.pitches, expected.pitches);
}

TEST_F (SnapshotTest, WhatAFullRestoreLeavesAlone)
{
    auto& r = riff (0);
    fillWithEverything (r);
    auto state = KvSequencer::getState (*manager, r);

    // Records past the step count, entries past the block count, an empty shape set, a note's
    // split mark and a stored step count other than 32.
    for (int i = 32; i < kvMaxSteps; ++i)
        state.steps[i] = KvStep { 99, 7, true, true };
    // 16 differs from the riff's 32 steps, so a restore that applied the stored count would be
    // caught by the stepCount check below.
    state.stepsCount = 16;
    state.notes[0].splitPair = true;
    state.diceBendShapes.reset();
    std::fill (std::begin (state.gategridBlocks), std::end (state.gategridBlocks), (std::uint8_t) 1);
    std::fill (std::begin (state.gategridLocks), std::end (state.gategridLocks), (std::uint8_t) 1);
    // A lane full of zeros shows the lower bound that the restore applies: each step must read 1
    // afterwards.
    std::fill (std::begin (state.volumeLane), std::end (state.volumeLane), (std::uint8_t) 0);

    // A note ending on the pattern's end wakes the record after it when it is added; the rewrite
    // of the notes must leave no trace past the step count either.
    ASSERT_TRUE (appendNote (state.notes, note (3100, 100, 70)));

    {
        // The test writes to the live riff's arrays directly, so it holds the riff's lock while
        // doing so; the block releases it before setState runs.
        const juce::ScopedLock sl (r.lock);
        // These marker records differ from the { 99, 7, true, true } stored in the snapshot, so a
        // write past the step count would be visible whichever source it came from.
        for (int i = 32; i < kvMaxSteps; ++i)
            r.steps[i] = KvStep { 5, 2, false, true };
        // The appended note ends at 3100 + 100 = 3200, and at 100 units a step that is step 32. A
        // volume of 0 there reveals whether adding the note touched this record.
        r.steps[32].volume = 0;
        // With the live flags off, a true after the restore must have come from the snapshot.
        std::fill (std::begin (r.blockActive), std::end (r.blockActive), false);
        std::fill (std::begin (r.gategridLocks), std::end (r.gategridLocks), false);
    }

    const auto shapesBefore = r.dice.bendShapes;
    // The count is lowered to 8 after the capture, while the snapshot carries 16 set flags. The
    // restore has to go by the manager's current count, so blocks 8 to 15 stay off.
    manager->gategridBlocksCount = 8;

    CallLog log;
    r.dice.listeners.add (&log);
    KvSequencer::setState (*manager, r, state, false);
    // The log is a local object, so it has to leave the listener list before it goes out of scope.
    r.dice.listeners.remove (&log);

    EXPECT_EQ (r.steps[32], (KvStep { 0, 2, false, true }));
    for (int i = 33; i < kvMaxSteps; ++i)
        EXPECT_EQ (r.steps[i], (KvStep { 5, 2, false, true })) << i;
    EXPECT_EQ (r.stepCount, 32);
    EXPECT_FALSE (r.notes[0].splitPair);
    EXPECT_EQ (r.dice.bendShapes, shapesBefore);
    // The empty set leaves the shapes as they were, yet the listeners still hear of them exactly
    // once.
    EXPECT_EQ (std::count (log.calls.begin(), log.calls.end(), "bendShapes"), 1);

    for (int b = 0; b < 16; ++b)
    {
        EXPECT_EQ (r.blockActive[b], b < 8) << b;
        EXPECT_EQ (r.gategridLocks[b], b < 8) << b;
    }

    for (int i = 0; i < kvMaxSteps; ++i)
        EXPECT_EQ (r.volumeLane[i], 1) << "a lane of 0 restores as 1, step " << i;
}

TEST_F (SnapshotTest, ContentOnlyRestoreLeavesSettingsAlone)
{
    auto& r0 = riff (0);
    auto& r1 = riff (1);
    fillWithEverything (r0);
    const auto content = KvSequencer::getState (*manager, r0);
    // The second riff is captured before the restore, because its own settings are what must still
    // be there afterwards.
    const auto before = KvSequencer::getState (*manager, r1);

    KvSequencer::setState (*manager, r1, content, true);
    const auto after = KvSequencer::getState (*manager, r1);

    // Replaced: steps, lanes, notes, fill.
    for (int i = 0; i < 32; ++i)
        EXPECT_EQ (after.steps[i], content.steps[i]) << i;
    EXPECT_TRUE (std::equal (std::begin (after.volumeLane), std::end (after.volumeLane), std::begin (content.volumeLane)));
    EXPECT_TRUE (std::equal (std::begin (after.volumeLaneExcluded), std::end (after.volumeLaneExcluded),
                             std::begin (content.volumeLaneExcluded)));
    EXPECT_EQ (Notes (after.notes.begin(), after.notes.end()), Notes (content.notes.begin(), content.notes.end()));
    EXPECT_EQ (after.fillAmount, content.fillAmount);
    EXPECT_EQ (after.fillRandom, content.fillRandom);
    EXPECT_TRUE (after.unfilledNotes == content.unfilledNotes);
    EXPECT_TRUE (after.filledNotes == content.filledNotes);

    // Kept: every setting, the bends and the block flags.
    auto expected = before;
    // The replaced fields are laid over the earlier capture. What is left in expected then comes
    // from before, so the single comparison at the end fails if a setting, a bend or a block flag
    // changed. The step copy takes in the records past 32 as well, so this test makes no statement
    // about them.
    std::copy (std::begin (after.steps), std::end (after.steps), std::begin (expected.steps));
    std::copy (std::begin (after.volumeLane), std::end (after.volumeLane), std::begin (expected.volumeLane));
    std::copy (std::begin (after.volumeLaneExcluded), std::end (after.volumeLaneExcluded),
               std::begin (expected.volumeLaneExcluded));
    expected.notes = after.notes;
    expected.fillAmount = after.fillAmount;
    expected.fillRandom = after.fillRandom;
    expected.unfilledNotes = after.unfilledNotes;
    expected.filledNotes = after.filledNotes;
    EXPECT_TRUE (after == expected);
}

TEST_F (SnapshotTest, RestoreWithGrowInfinityKeepsTheNotesItPutIn)
{
    auto& r = riff (0);
    fillWithEverything (r);
    auto state = KvSequencer::getState (*manager, r);
    state.infinityMode = (std::uint8_t) KvInfinityMode::Grow;
    state.infinityActive = true;

    {
        const juce::ScopedLock sl (r.lock);
        // The riff starts inactive, in another mode and without notes, so the restore has to
        // change the mode, switch infinity on and fill in the notes. Switching Grow on during that
        // work must not cost or alter the restored notes.
        r.infinityActive = false;
        r.infinityMode = KvInfinityMode::Infinity;
        r.notes.clear();
    }

    CallLog log;
    r.listeners.add (&log);
    KvSequencer::setState (*manager, r, state, false);
    r.listeners.remove (&log);

    EXPECT_TRUE (KvSequencer::getState (*manager, r) == state);
    EXPECT_EQ (r.notes.size(), state.notes.size());

    // The switch itself is announced as the setter does it.
    const auto at = std::find (log.calls.begin(), log.calls.end(), "infinityActive");
    // Both iterators are checked before the one after the find is dereferenced; the announcement
    // could be missing or be the last entry.
    ASSERT_NE (at, log.calls.end());
    ASSERT_NE (at + 1, log.calls.end());
    // The position must be announced directly after the switch, with nothing in between.
    EXPECT_EQ (*(at + 1), "infinityPosition");
}

TEST_F (SnapshotTest, RestoringTheRiffsOwnSnapshotAnnouncesOnlyTheContentRewrite)
{
    auto& r = riff (0);
    fillWithEverything (r);
    auto state = KvSequencer::getState (*manager, r);
    state.steps[40].density = 8; // past the step count: neither written nor announced

    // One log listens to the riff and to its dice, so the calls of both land in a single sequence
    // and their relative order is tested too.
    CallLog log;
    r.listeners.add (&log);
    r.dice.listeners.add (&log);
    KvSequencer::setState (*manager, r, state, false);
    r.listeners.remove (&log);
    r.dice.listeners.remove (&log);

    // Nothing differs at first, so the first step pass is silent. The notes are always rewritten
    // (clear, then one add per note), which silences the records; the second pass puts each of
    // the 32 back and announces it. The bend list is rebuilt; no setting changed, so no setter
    // speaks; the fill comes last.
    std::vector<std::string> expected = { "notes" };
    // The clear gives one "notes" entry and each added note another, so a riff with 5 notes logs 6
    // of them. The bends below follow the same pattern.
    expected.insert (expected.end(), state.notes.size(), "notes");
    for (int i = 0; i < 32; ++i)
        expected.push_back ("step " + std::to_string (i));
    expected.push_back ("bends");
    expected.insert (expected.end(), state.bends.size(), "bends");
    expected.push_back ("fill");
    // The whole list is compared, so an extra call, a missing one or a changed order fails, and so
    // would an announcement from a setter whose value did not change.
    EXPECT_EQ (log.calls, expected);
    EXPECT_NE (r.steps[40].density, 8);
}

} // namespace snapshot_test
