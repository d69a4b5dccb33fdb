/*
 * Checks the editing of a single riff: adding, removing, drawing, shifting and reversing notes,
 * changing steps, bends and lanes, and refusing edits that would pass kvMaxNotes. Most tests write
 * the starting state straight into r0, run an operation and compare the notes in list order, the
 * step volumes and the callback log. Other riffs matter only where the MONO or POLY mode decides
 * who keeps a block column. The last test builds its own manager and edits from a second thread,
 * so it must pump the message loop before it can count callbacks.
 */
#include "model/riff/RiffEditFixture.h"
#include "support/TestSupport.h"

#include <atomic>
#include <functional>
#include <thread>

namespace riff_editing_test
{

using namespace riffedit;

namespace
{
class RiffEditing : public RiffFixture
{
protected:
    // Changes the volumes only; without it the steps start at 80 and a woken step could not be
    // told from an untouched one.
    void silenceAllSteps()
    {
        for (auto& s : r0.steps)
            s.volume = 0;
    }

    // 128 notes, one per hundredth at the start of the given step (the step keeps volume 80).
    void fillToCapacity (int step = 30)
    {
        Notes notes;
        // The starts repeat after 100, so notes 100 to 127 lie on hundredths 0 to 27 again. All
        // 128 stay inside one step, which leaves the other steps free for the edit under test.
        for (int i = 0; i < kvMaxNotes; ++i)
            notes.push_back (note (step * 100 + i % 100, 1, 40 + i % 50));
        setNotes (r0, notes);
    }

    // The state a refused edit could leave half changed: the notes, all 128 step volumes including
    // those past the pattern, and 16 block flags even when the grid uses 8.
    struct Snapshot
    {
        Notes notes;
        std::vector<int> volumes;
        std::vector<int> blocks;
        bool operator== (const Snapshot& o) const
        {
            return notes == o.notes && volumes == o.volumes && blocks == o.blocks;
        }
    };

    Snapshot snapshot() { return { notesOf (r0), volumesOf (r0, 0, 128), blocks (0, 16) }; }
};
} // namespace

//==================================================================================================
// Adding and removing

TEST_F (RiffEditing, AddingWakesTheStepsTheNoteUses)
{
    struct Case
    {
        const char* what;
        std::function<bool (KvSequencer&)> add;
        KvNote expected;
        std::vector<int> wokenSteps;
    };

    // In addNote the fourth argument arrives as the continuation flag and the fifth as the lock.
    // It wakes through the step that holds the end: 400 + 100 = 500 reaches step 5, while 420 + 50
    // = 470 stays in step 4. The step-based calls count whole steps, so the same note added at
    // step 4 wakes step 4 alone.
    const std::vector<Case> cases = {
        // A note ending on a step boundary also wakes the following step.
        { "addNote", [] (KvSequencer& r) { return r.addNote (400, 100, 62, 0, 1); }, note (400, 100, 62, false, true), { 4, 5 } },
        { "addNote inside a step", [] (KvSequencer& r) { return r.addNote (420, 50, 62, 1, 0); }, note (420, 50, 62, false, false, true), { 4 } },
        { "addNoteAtStep", [] (KvSequencer& r) { return r.addNoteAtStep (4, 1, 62, 0, 0, false); }, note (400, 100, 62), { 4 } },
        { "addNoteAtStep, three steps", [] (KvSequencer& r) { return r.addNoteAtStep (30, 3, 62, 0, 0, false); }, note (3000, 300, 62), { 30, 31, 32 } },
        { "addNoteInteractive", [] (KvSequencer& r) { return r.addNoteInteractive (4, 62); }, note (400, 100, 62), { 4 } },
    };

    // With the blocks on, the interactive call has none to switch on or clear, and the log holds
    // nothing but the note change.
    std::fill (std::begin (r0.blockActive), std::end (r0.blockActive), true);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        r0.notes.clear();
        silenceAllSteps();
        r0.steps[10].volume = 33; // steps that are not silent are left alone
        clearLogs();

        ASSERT_TRUE (c.add (r0));

        EXPECT_EQ (notesOf (r0), (Notes { c.expected }));
        // Runs past the pattern's 32 steps to show that nothing beyond its end wakes, even for the
        // note ending at 3300.
        for (int s = 0; s < 40; ++s)
        {
            const bool woken = std::find (c.wokenSteps.begin(), c.wokenSteps.end(), s) != c.wokenSteps.end();
            EXPECT_EQ (r0.steps[s].volume, s == 10 ? 33 : (woken ? 80 : 0)) << "step " << s;
        }
        // The woken steps are not announced separately.
        EXPECT_EQ (take(), (Log { "notes" }));
    }
}

TEST_F (RiffEditing, RemovingSilencesOnlyStepsNoOtherNoteUses)
{
    // The first two notes overlap in step 4: one covers 400 to 500, the other 450 to 650. The
    // split flag has no partner here, which shows that removeNote does not look at it.
    setNotes (r0, { note (400, 100, 60), note (450, 200, 62, true), note (900, 100, 64) });
    r0.removeNote (0);
    // Step 4 is still used by the second note; steps 5 and 6 likewise.
    EXPECT_EQ (volumesOf (r0, 4, 7), (std::vector<int> { 80, 80, 80 }));
    EXPECT_EQ (notesOf (r0), (Notes { note (450, 200, 62, true), note (900, 100, 64) }));
    EXPECT_TRUE (r0.notes[0].splitPair) << "removeNote leaves split flags alone";

    // The earlier removal moved the remaining notes down, so index 1 is now the note at 900, the
    // sole user of step 9.
    r0.removeNote (1);
    EXPECT_EQ (r0.steps[9].volume, 0);
    EXPECT_EQ (take(), (Log { "notes", "notes" }));

    // removeNotesIf: a removed half of a split pair leaves its partner an ordinary note.
    setNotes (r0, { note (3100, 100, 60, true), note (0, 200, 60, true), note (1000, 100, 70) });
    r0.removeNotesIf ([] (const KvNote& n) { return n.start == 0; });
    EXPECT_EQ (notesOf (r0), (Notes { note (3100, 100), note (1000, 100, 70) }));
    EXPECT_EQ (volumesOf (r0, 0, 2), (std::vector<int> { 0, 0 }));

    // Nothing matches: nothing fires.
    r0.removeNotesIf ([] (const KvNote& n) { return n.pitch == 1; });
    // The single entry comes from the removal that matched.
    EXPECT_EQ (take(), (Log { "notes" }));

    const auto found = r0.findNoteIndexIf ([] (const KvNote& n) { return n.pitch == 70; });
    EXPECT_TRUE (found.found);
    EXPECT_EQ (found.index, 1);
    const auto missing = r0.findNoteIndexIf ([] (const KvNote& n) { return n.pitch == 1; });
    EXPECT_FALSE (missing.found);
    // A failed search gives the number of notes as the index, one past the last, so found has to
    // be checked before the index is used.
    EXPECT_EQ (missing.index, 2);

    r0.clearNotes();
    EXPECT_TRUE (r0.notes.empty());
    // All 128 steps fall silent, not just those the two remaining notes covered.
    EXPECT_EQ (volumesOf (r0, 0, 128), std::vector<int> (128, 0));
}

TEST_F (RiffEditing, SetNoteWakesStepsAndBreaksSplitPairs)
{
    // The steps are silenced first so that the woken ones stand out: the new note runs from 500 to
    // 750 and wakes steps 5, 6 and 7. It also replaces one half of a pair, so the half at 3100
    // loses its split flag.
    silenceAllSteps();
    setNotes (r0, { note (3100, 100, 60, true), note (0, 200, 60, true) });
    r0.setNote (1, note (500, 250, 65));

    EXPECT_EQ (notesOf (r0), (Notes { note (3100, 100), note (500, 250, 65) }));
    EXPECT_EQ (volumesOf (r0, 4, 9), (std::vector<int> { 0, 80, 80, 80, 0 }));
    EXPECT_EQ (take(), (Log { "notes" }));
}

//==================================================================================================
// The draw gesture

TEST_F (RiffEditing, DrawingCutsEveryNoteOverlappingTheStep)
{
    struct Case
    {
        const char* what;
        Notes before;
        Notes after;
    };

    // Step 2 covers 200 to 300. A note from 100 to 400 keeps 100 to 200 in its old place in the
    // list, with its flags, and 300 to 400 is appended without them. A note from 150 to 250 ends
    // inside the step and leaves only a head; one from 200 to 400 starts on it and leaves only a
    // tail. The drawn note comes last.
    const std::vector<Case> cases = {
        // The old note keeps its head; its tail comes back as a plain note before the new one.
        { "over a long note", { note (100, 300, 50, false, true, true) }, { note (100, 100, 50, false, true, true), note (300, 100, 50), note (200, 100, 70) } },
        { "a note starting at the step and ending in it goes", { note (200, 50, 50), note (900, 100, 52) }, { note (900, 100, 52), note (200, 100, 70) } },
        { "any pitch is cut", { note (150, 100, 50), note (200, 200, 90) }, { note (150, 50, 50), note (300, 100, 90), note (200, 100, 70) } },
        // Cutting a split note turns every pair back into plain notes.
        { "a split note", { note (3100, 100, 60, true), note (0, 400, 60, true), note (1000, 100, 62, true) }, { note (3100, 100, 60), note (0, 200, 60), note (1000, 100, 62), note (300, 100, 60), note (200, 100, 70) } },
    };

    manager.gategridBlocksCount = 8;
    // Step 2 must lie in a block that is on; otherwise the draw would first clear the whole block,
    // and the cuts would no longer be those of the step alone.
    std::fill (std::begin (r0.blockActive), std::end (r0.blockActive), true);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        setNotes (r0, c.before);
        clearLogs();

        ASSERT_TRUE (r0.addNoteInteractive (2, 70));
        EXPECT_EQ (notesOf (r0), c.after);
        // One callback, however many notes were cut.
        EXPECT_EQ (take(), (Log { "notes" }));
    }
}

TEST_F (RiffEditing, DrawingIntoASwitchedOffBlockSwitchesItOnAndClearsIt)
{
    // Eight blocks of four steps: step 5 lies in block 1, step 13 in block 3 and step 25 in block
    // 6.
    manager.gategridBlocksCount = 8;
    manager.setGategridMode (KvManager::MONO);
    riff (1).blockActive[1] = true; // holds the column, but plays nothing there

    // The hidden note {300, 400} loses what lay in block 1 (steps 4..7), then the drawn note goes in.
    setNotes (r0, { note (300, 400, 50) });
    clearLogs();

    ASSERT_TRUE (r0.addNoteInteractive (5, 70));

    EXPECT_TRUE (r0.blockActive[1]);
    EXPECT_FALSE (riff (1).blockActive[1]) << "MONO: the drawing riff takes the column";
    EXPECT_EQ (manager.gategridMode.load(), KvManager::MONO);
    EXPECT_EQ (notesOf (r0), (Notes { note (300, 100, 50), note (500, 100, 70) }));
    // Clearing the block silences steps 4 to 7, then the drawn note wakes step 5 again. Steps 3
    // and 8 lie outside the block and keep their volume.
    EXPECT_EQ (volumesOf (r0, 3, 9), (std::vector<int> { 80, 0, 80, 0, 0, 80 }));
    // Clearing the hidden content and adding the note are announced together, after the block
    // change.
    EXPECT_EQ (take (0), (Log { "blocks 0", "notes" }));
    EXPECT_EQ (take (1), (Log { "blocks 1" }));

    // Another riff that sounds in the column makes the grid POLY; both riffs keep the block.
    riff (2).blockActive[3] = true;
    // Lies inside block 3, 1200 to 1600, so riff 2 is heard in that column. Riff 1 held its column
    // without a note there and lost it instead.
    setNotes (riff (2), { note (1250, 100, 40) });
    // The last argument makes addNoteAtStep switch on the block it writes into, as the draw
    // gesture does.
    ASSERT_TRUE (r0.addNoteAtStep (13, 1, 72, 0, 0, true));
    EXPECT_EQ (manager.gategridMode.load(), KvManager::POLY);
    EXPECT_TRUE (r0.blockActive[3]);
    EXPECT_TRUE (riff (2).blockActive[3]);

    // A locked block stays off and keeps what it hides.
    r0.gategridLocks[6] = true;
    // Reaches from 2300 to 2600, across the start of locked block 6 at 2400 and under the new
    // note. It stays whole because the block is not cleared and addNoteAtStep, unlike the draw
    // gesture, does not cut what it overlaps.
    setNotes (r0, { note (2300, 300, 50) });
    ASSERT_TRUE (r0.addNoteAtStep (25, 1, 72, 0, 0, true));
    EXPECT_FALSE (r0.blockActive[6]);
    EXPECT_EQ (notesOf (r0), (Notes { note (2300, 300, 50), note (2500, 100, 72) }));
}

//==================================================================================================
// Shift, reverse

TEST_F (RiffEditing, ShiftWrapsAtThePatternEndAndJoinsSplitPairs)
{
    struct Case
    {
        const char* what;
        Notes before;
        int direction;
        Notes after;
    };

    // One direction unit moves by 100, and the pattern ends at 3200. A note of 300 at 3000 moves
    // to 3100 and would end at 3400, so 100 stay before the end and 200 go to the start, both
    // marked as a split pair. Shifting back first treats the pair as one note of 300 again, which
    // then fits at 3000. A start of 3200 exactly counts as 0.
    const std::vector<Case> cases = {
        { "later", { note (3150, 100) }, 1, { note (50, 100) } },
        { "start reaching the end wraps", { note (3100, 200) }, 1, { note (0, 200) } },
        { "crossing the end splits", { note (3000, 300) }, 1, { note (3100, 100, 60, true), note (0, 200, 60, true) } },
        { "the pair joins back", { note (3100, 100, 60, true), note (0, 200, 60, true) }, -1, { note (3000, 300) } },
        { "the pair joins whichever comes first", { note (0, 200, 60, true), note (3100, 100, 60, true) }, 1, { note (0, 300) } },
        { "earlier across the start splits", { note (0, 300) }, -1, { note (0, 200, 60, true), note (3100, 100, 60, true) } },
        { "earlier wraps whole", { note (0, 100) }, -1, { note (3100, 100) } },
        { "earlier from inside the first step splits", { note (50, 100) }, -1, { note (0, 50, 60, true), note (3150, 50, 60, true) } },
        { "locked notes stay", { note (500, 100, 60, false, true), note (700, 100) }, 1, { note (500, 100, 60, false, true), note (800, 100) } },
        // Only partners of the same pitch join.
        { "pairs of other pitches stay apart", { note (3100, 100, 60, true), note (0, 200, 61, true) }, -1, { note (3000, 100, 60, true), note (0, 100, 61, true), note (3100, 100, 61, true) } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        setNotes (r0, c.before);
        clearLogs();

        ASSERT_TRUE (r0.shiftNotes ((std::int8_t) c.direction));
        EXPECT_EQ (notesOf (r0), c.after);
        // The step records move along with the notes, so both are announced, the steps first.
        EXPECT_EQ (take(), (Log { "steps", "notes" }));
    }
}

TEST_F (RiffEditing, ShiftRotatesTheStepRecordsOfThePattern)
{
    // Volume carries the step number and the other fields vary with it, so comparing whole records
    // shows where each came from and that no field was left behind.
    for (int s = 0; s < 128; ++s)
        r0.steps[s] = { (std::uint8_t) s, (std::uint8_t) (s % 4 + 1), s % 2 == 0, s % 3 == 0 };

    const auto original = std::vector<KvStep> (std::begin (r0.steps), std::end (r0.steps));

    r0.shiftNotes (1);
    EXPECT_EQ (r0.steps[0], original[31]);
    EXPECT_EQ (r0.steps[1], original[0]);
    EXPECT_EQ (r0.steps[31], original[30]);
    EXPECT_EQ (r0.steps[32], original[32]) << "records past the pattern stay";

    // The first call undoes the shift above and the second goes one step earlier, which brings the
    // first record round to step 31.
    r0.shiftNotes (-1);
    r0.shiftNotes (-1);
    EXPECT_EQ (r0.steps[31], original[0]);
    EXPECT_EQ (r0.steps[0], original[1]);
}

TEST_F (RiffEditing, ReverseMirrorsWithinThePattern)
{
    // The range is narrower than the pattern on purpose: steps turn over the same 32 steps as
    // the notes, so a note keeps its own step record.
    r0.range = { 4, 7 };
    // Density is the step number plus one, so after the mirror step 31 must show 1 and step 0 must
    // show 32.
    for (int s = 0; s < 32; ++s)
        r0.steps[s].density = (std::uint8_t) (s + 1);
    r0.steps[32].density = 77;

    // A note's new start is 3200 minus its old end: 250 + 50 = 300 gives 2900. The note from 3000
    // to 3400 is first cut at 3200, which leaves 200 starting at 0. The list order and the split
    // flag stay as they were.
    setNotes (r0, { note (0, 100, 60), note (250, 50, 61), note (3000, 400, 62), note (3100, 100, 63, true) });
    // Bends mirror over 32 steps: start 0 with length 4 goes to 28. Length 0 counts as one step
    // for the position, 32 - 10 - 1 = 21, but remains 0. The segment at 30 keeps only its two
    // steps inside the pattern and lands on 0.
    r0.bends = { bend (0, 4, 1), bend (10, 0, 2), bend (30, 4, 3) };
    clearLogs();

    r0.reverse();

    // A note reaching past the end keeps only its part inside the pattern, mirrored to the start
    // (it no longer wraps to a start near 65535).
    EXPECT_EQ (notesOf (r0), (Notes { note (3100, 100, 60), note (2900, 50, 61), note (0, 200, 62), note (0, 100, 63, true) }));
    EXPECT_EQ (r0.steps[31].density, 1);
    EXPECT_EQ (r0.steps[0].density, 32);
    EXPECT_EQ (r0.steps[32].density, 77) << "outside the pattern";

    // Segments mirror too (a length-0 segment plays one step), clipped at the end, and stay sorted.
    EXPECT_EQ (r0.bends, (std::vector<KvBendSegment> { bend (0, 2, 3), bend (21, 0, 2), bend (28, 4, 1) }));
    // The notes are announced before the steps here, the other way round from a shift.
    EXPECT_EQ (take(), (Log { "notes", "steps", "bends" }));

    // Mirroring twice gives back every note that lay inside the pattern.
    setNotes (r0, { note (0, 100, 60), note (250, 50, 61), note (1234, 567, 62) });
    r0.reverse();
    r0.reverse();
    EXPECT_EQ (notesOf (r0), (Notes { note (0, 100, 60), note (250, 50, 61), note (1234, 567, 62) }));
}

//==================================================================================================
// Steps, bends, lanes

TEST_F (RiffEditing, StepRecordsBendsAndLanes)
{
    // setStep: an equal record fires nothing; a step past the riff is ignored.
    r0.setStep (3, r0.steps[3], true, true);
    r0.setStep (40, { 1, 2, false, false }, true, true);
    EXPECT_EQ (r0.steps[40], KvStep {});
    EXPECT_TRUE (take().empty());

    // The first flag asks for the callback of the single step and the second for the one covering
    // all steps. With both set, the single step comes first.
    r0.setStep (3, { 90, 3, true, false }, true, true);
    r0.setStep (4, { 91, 3, true, false }, false, true);
    r0.setStep (5, { 92, 3, true, false }, true, false);
    EXPECT_EQ (take(), (Log { "step 3", "steps", "steps", "step 5" }));

    r0.setStepVolume (6, 7);
    EXPECT_EQ (r0.steps[6].volume, 7);

    r0.addBend (bend (9, 2));
    r0.addBend (bend (1, 2));
    r0.addBend (bend (5, 2));
    EXPECT_EQ (r0.bends, (std::vector<KvBendSegment> { bend (1, 2), bend (5, 2), bend (9, 2) }));
    r0.clearBends();
    EXPECT_TRUE (r0.bends.empty());
    // The first entry comes from setStepVolume, the four others from three insertions and the
    // clearing.
    EXPECT_EQ (take(), (Log { "steps", "bends", "bends", "bends", "bends" }));

    struct Case
    {
        KvMode lane;
        Log fires;
    };

    // Each reset may touch its own lane and nothing else. Duration changes neither the fields
    // checked here nor the log.
    for (const auto& c : std::vector<Case> { { KvMode::Pitch, { "notes" } },
                                             { KvMode::Duration, {} },
                                             { KvMode::Volume, { "steps" } },
                                             { KvMode::Density, { "steps" } },
                                             { KvMode::Bend, { "bends" } } })
    {
        SCOPED_TRACE ((int) c.lane);
        setNotes (r0, { note (0, 100) });
        r0.bends = { bend (1, 1) };
        // Values away from the defaults for all 128 records, refilled for each lane, so that a
        // reset shows and does not carry over into the next row.
        for (auto& s : r0.steps)
            s = { 50, 3, false, false };
        clearLogs();

        r0.resetMode (c.lane);

        EXPECT_EQ (r0.notes.empty(), c.lane == KvMode::Pitch);
        EXPECT_EQ (r0.bends.empty(), c.lane == KvMode::Bend);
        // The last record is checked because a reset covers all 128, not just the pattern. The
        // volume goes to 100, which is not the 80 of a default KvStep.
        EXPECT_EQ (r0.steps[127].volume, c.lane == KvMode::Volume ? 100 : 50);
        EXPECT_EQ (r0.steps[127].density, c.lane == KvMode::Density ? 1 : 3);
        EXPECT_EQ (take(), c.fires);
    }
}

TEST_F (RiffEditing, ClearEmptiesAnUnlockedRiffOnly)
{
    setNotes (r0, { note (0, 100) });
    r0.bends = { bend (1, 1) };
    r0.steps[2] = { 5, 4, true, true };
    r0.volumeLaneExcluded[2] = true;

    // The lock makes clear() a complete no-op, without even a callback.
    r0.locked = true;
    r0.clear();
    EXPECT_EQ (r0.notes.size(), 1u);
    EXPECT_TRUE (take().empty());

    r0.locked = false;
    r0.clear();
    EXPECT_TRUE (r0.notes.empty());
    EXPECT_TRUE (r0.bends.empty());
    EXPECT_EQ (r0.steps[2], KvStep {});
    EXPECT_FALSE (r0.volumeLaneExcluded[2]);
    EXPECT_EQ (take(), (Log { "steps", "notes", "bends" }));
}

//==================================================================================================
// Capacity: a full riff refuses instead of stopping half way.

TEST_F (RiffEditing, OperationsThatWouldPassTheCapacityLeaveTheRiffUnchanged)
{
    manager.gategridBlocksCount = 8;
    manager.setGategridMode (KvManager::MONO);

    struct Case
    {
        const char* what;
        // Runs after the riff has been filled and before the snapshot, so its changes belong to
        // the expected state.
        std::function<void (KvSequencer&)> prepare;
        std::function<bool (KvSequencer&)> operation;
    };

    const std::vector<Case> cases = {
        { "the 129th addNote", [] (KvSequencer&) {}, [] (KvSequencer& r) { return r.addNote (400, 200, 60, 0, 0); } },
        { "addNoteAtStep with its block off",
          [] (KvSequencer& r) { r.blockActive[1] = false; },
          [] (KvSequencer& r) { return r.addNoteAtStep (5, 1, 60, 0, 0, true); } },
        // 127 notes, so a plain append would fit; the draw cuts the long one into a head and a
        // tail and then adds its own.
        { "a draw that leaves a tail",
          [] (KvSequencer& r) {
              // 126 short notes and the long one make 127. Drawing at step 12 leaves 0 to 1200 and
              // 1300 to 3200, which is 128, and the drawn note would be the 129th.
              r.notes.resize (126);
              r.notes.push_back (note (0, 3200, 50));
          },
          [] (KvSequencer& r) { return r.addNoteInteractive (12, 60); } },
        // Clearing the switched-off block alone would already cut the long note in two.
        { "a draw into a switched-off block",
          [] (KvSequencer& r) {
              // Block 3 covers 1200 to 1600, so clearing it leaves 0 to 1200 and 1600 to 3200:
              // already 128 before the drawn note is added.
              r.notes.resize (126);
              r.notes.push_back (note (0, 3200, 50));
              r.blockActive[3] = false;
          },
          [] (KvSequencer& r) { return r.addNoteInteractive (12, 60); } },
        { "a shift that splits a note at the end",
          [] (KvSequencer& r) { r.notes.back() = note (3000, 300); },
          [] (KvSequencer& r) { return r.shiftNotes (1); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        manager.setGategridMode (KvManager::MONO);
        std::fill (std::begin (r0.blockActive), std::end (r0.blockActive), true);
        for (auto& s : r0.steps)
            s = KvStep {};
        // Steps 4 and 5 start silent because the first two edits would wake them; a refusal that
        // came too late would show in the snapshot.
        r0.steps[4].volume = 0;
        r0.steps[5].volume = 0;
        // Riff 1 holds the columns of blocks 1 and 3 and sounds in block 3. Preparing a draw there
        // too early would switch the grid to POLY, and switching on block 1 too early would take
        // the column from riff 1.
        riff (1).blockActive[1] = riff (1).blockActive[3] = true;
        setNotes (riff (1), { note (1250, 100) });
        fillToCapacity();
        c.prepare (r0);
        const auto before = snapshot();
        const auto otherBlocks = blocks (1, 16);
        clearLogs();

        EXPECT_FALSE (c.operation (r0));

        EXPECT_EQ (snapshot(), before);
        EXPECT_EQ (blocks (1, 16), otherBlocks);
        EXPECT_EQ (manager.gategridMode.load(), KvManager::MONO);
        EXPECT_TRUE (take (0).empty());
        EXPECT_TRUE (take (1).empty());
    }

    // One note fewer and the same additions succeed.
    r0.notes.clear();
    fillToCapacity();
    // At 127 notes the next addition lands exactly on the limit and succeeds; the one after it is
    // refused.
    r0.notes.pop_back();
    EXPECT_TRUE (r0.addNote (400, 200, 60, 0, 0));
    EXPECT_EQ (r0.notes.size(), 128u);
    EXPECT_FALSE (r0.addNoteAtStep (5, 1, 60, 0, 0, false));
    EXPECT_EQ (r0.notes.size(), 128u);
}

//==================================================================================================
// Edits from a worker thread while an audio-like thread reads the riff under its lock: the
// listeners hear every change on the message thread, and a reader never sees a half-made list.

TEST (RiffEditingThreading, EditsOffTheMessageThreadRaceWithLockedReaders)
{
    KvPlayhead playhead;
    KvManager manager { nullptr, playhead };
    auto& riff = *manager.sequencers[0];
    manager.setGategridMode (KvManager::POLY);

    // The counters are atomic because a callback could arrive on the editing thread, which is just
    // what this listener is there to detect.
    struct Counter : KvSequencer::Listener
    {
        std::atomic<int> notes { 0 };
        std::atomic<bool> offMessageThread { false };
        void notesChanged() override
        {
            if (! juce::MessageManager::getInstance()->isThisTheMessageThread())
                offMessageThread = true;
            ++notes;
        }
    } counter;
    riff.listeners.add (&counter);

    std::atomic<bool> stop { false };
    std::atomic<bool> badList { false };
    std::atomic<int> reads { 0 };

    std::thread audio ([&] {
        // Also waits for at least one read, so the reader does its work even when the editor
        // finishes first.
        while (! stop || reads == 0)
        {
            // Held for the whole walk over the list, so an edit has to swap or change the notes
            // entirely before or after it.
            const juce::ScopedLock sl (riff.lock);
            int covered = 0;
            for (const auto& n : riff.notes)
                covered += n.length;
            if (riff.notes.size() > (size_t) kvMaxNotes || covered < 0)
                badList = true;
            ++reads;
        }
    });

    std::atomic<int> announced { 0 };
    std::thread editor ([&] {
        for (int i = 0; i < 300; ++i)
        {
            // Each successful edit announces its notes once; a refused one announces nothing.
            announced += riff.addNote ((std::uint16_t) ((i * 37) % 3200), 150, (std::uint8_t) (40 + i % 40), 0, 0) ? 1 : 0;
            // Counts accepted edits only, so the total is the number of note callbacks that must
            // arrive at the least.
            announced += riff.addNoteInteractive ((std::uint8_t) (i % 32), 60) ? 1 : 0;
            // Cycles through -1, 0 and 1.
            announced += riff.shiftNotes ((std::int8_t) (i % 3 - 1)) ? 1 : 0;
            // Returns no result and announces its notes on each call, so it is counted without a
            // condition.
            riff.reverse();
            ++announced;
            // Takes out the pitch used by addNote in this round, which keeps making room in the
            // list. Its callback is not counted, because it fires only when something matched.
            riff.removeNotesIf ([i] (const KvNote& n) { return n.pitch == 40 + i % 40; });
            riff.setBlockActive ((std::uint8_t) (i % 8), i % 2 == 0, false, true, true);
        }
    });

    // The editor is joined before the reader is stopped, so reads go on for as long as edits do.
    // No messages are pumped during this join, so an edit that waited for the message thread would
    // hang here.
    editor.join();
    stop = true;
    audio.join();

    // Callbacks handed over from the editor thread run only while this thread pumps messages. The
    // comparison allows more than the count, as removals announce their notes as well.
    EXPECT_TRUE (lurvex::test::pumpMessagesUntil ([&] { return counter.notes >= announced; }, 5000));
    EXPECT_FALSE (counter.offMessageThread);
    EXPECT_FALSE (badList);
    EXPECT_LE (riff.notes.size(), (size_t) kvMaxNotes);
    // The counter is declared after the manager and dies first, so the riff must let go of it
    // here.
    riff.listeners.remove (&counter);
}

} // namespace riff_editing_test
