// Riff and gate-grid infinity: the manager's boundary handling and the riffs' Disintegration and
// Grow passes.

#include "model/riff/RiffRollFixture.h"

#include <map>
#include <set>

namespace infinity_test
{

namespace
{
using riffroll::note;

// Records the announcements in the order they arrive. States become text of the form mode/count/on
// or off, so Disintegration over 4 loops being switched off reads "1/4/off".
struct InfinityAnnouncements : KvManager::Listener
{
    void riffInfinityPositionChanged (std::uint8_t p) override { riffPositions.push_back (p); }
    void gategridInfinityPositionChanged (std::uint8_t p) override { gridPositions.push_back (p); }
    void riffInfinityStateChanged (KvInfinityMode m, std::uint8_t s, bool a) override
    {
        riffStates.push_back (std::to_string ((int) m) + "/" + std::to_string (s) + "/" + (a ? "on" : "off"));
    }
    void gategridInfinityStateChanged (KvInfinityMode m, std::uint8_t s, bool a) override
    {
        gridStates.push_back (std::to_string ((int) m) + "/" + std::to_string (s) + "/" + (a ? "on" : "off"));
    }
    void gategridInfinitySubdivisionChanged (std::uint8_t d) override { subdivisions.push_back (d); }

    // Held as int so that they compare directly with the plain int lists the tests expect.
    std::vector<int> riffPositions, gridPositions, subdivisions;
    std::vector<std::string> riffStates, gridStates;
};

class Infinity : public riffroll::RiffRollTest
{
protected:
    Infinity() { manager->listeners.add (&announced); }
    // The member announced is destroyed before the base class part of the fixture, so it must
    // leave the listener list here.
    ~Infinity() override { manager->listeners.remove (&announced); }

    // Character b of each string sets block b, and blocks past the end of a string are off or
    // unlocked. Leaving out the locks therefore clears the riff's existing block locks as well.
    void setBlocks (int r, const std::string& on, const std::string& locks = {})
    {
        const juce::ScopedLock sl (riff (r).lock);
        for (int b = 0; b < KvManager::maxBlocks; ++b)
        {
            riff (r).blockActive[b] = b < (int) on.size() && on[(size_t) b] == '1';
            riff (r).gategridLocks[b] = b < (int) locks.size() && locks[(size_t) b] == '1';
        }
    }

    int blocksOn (int r)
    {
        int n = 0;
        // Counts only the blocks currently in use, which can be fewer than the maxBlocks that
        // setBlocks writes.
        for (int b = 0; b < manager->gategridBlocksCount.load(); ++b)
            n += riff (r).blockActive[b] ? 1 : 0;
        return n;
    }

    // The distinct steps at which the riff's notes start.
    std::set<int> noteSteps (int r)
    {
        std::set<int> steps;
        const juce::ScopedLock sl (riff (r).lock);
        for (const auto& n : riff (r).notes)
            steps.insert (n.start / 100);
        return steps;
    }

    // Replaces all notes of the riff. A step is 100 units long, so step 4 becomes a note from 400
    // to 500, and every note has pitch 60.
    void setNotesOnSteps (int r, std::initializer_list<int> steps)
    {
        const juce::ScopedLock sl (riff (r).lock);
        riff (r).notes.clear();
        for (int s : steps)
            riff (r).notes.push_back (note (s * 100, 100, 60));
    }

    // One riff acts, in POLY, so that no column rule touches the others.
    void onlyRiffZero()
    {
        manager->setGategridMode (KvManager::POLY);
        manager->selectRiff (0);
    }

    InfinityAnnouncements announced;
};

//==================================================================================================
// Riff infinity, Infinity mode

TEST_F (Infinity, RiffInfinityRegeneratesAtTheLoopCount)
{
    onlyRiffZero();
    setNotesOnSteps (0, { 0, 4, 8, 12, 16, 20 });
    manager->setRiffInfinityState (KvInfinityMode::Infinity, 4, true);
    // Drops whatever the setup announced, so the list compared at the end holds only what the four
    // loop ends sent.
    announced.riffPositions.clear();

    std::vector<int> riffPositions;
    for (int loop = 1; loop <= 4; ++loop)
    {
        const auto before = riffroll::notesOf (riff (0));
        manager->handleRiffBoundary();
        riffPositions.push_back (riff (0).infinityPosition);

        if (loop < 4)
            EXPECT_EQ (riffroll::notesOf (riff (0)), before) << "loop " << loop;
        else
            EXPECT_NE (riffroll::notesOf (riff (0)), before) << "regenerated when the 4th loop ends";
    }

    // The position counts finished loops and goes back to 0 on the 4th, the same loop end that
    // regenerates the notes. The manager's announcements and the riff's own field must agree.
    EXPECT_EQ (announced.riffPositions, (std::vector<int> { 1, 2, 3, 0 }));
    EXPECT_EQ (riffPositions, (std::vector<int> { 1, 2, 3, 0 }));
    EXPECT_EQ (riff (1).infinityPosition, 0) << "a riff outside the selection does not follow";
}

TEST_F (Infinity, InactiveRiffInfinityIgnoresLoopEnds)
{
    fillWithEverything (riff (0));
    const auto before = riffroll::notesOf (riff (0));

    for (int i = 0; i < 5; ++i)
        manager->handleRiffBoundary();

    EXPECT_EQ (riffroll::notesOf (riff (0)), before);
    EXPECT_TRUE (announced.riffPositions.empty());
}

TEST_F (Infinity, RiffInfinityPositionSurvivesOnlyAnUnchangedActiveSetting)
{
    onlyRiffZero();
    // The two loop ends below bring the position to 2, which is what the first case expects to
    // keep.
    manager->setRiffInfinityState (KvInfinityMode::Infinity, 8, true);
    manager->handleRiffBoundary();
    manager->handleRiffBoundary();

    struct Case
    {
        KvInfinityMode mode;
        int steps;
        bool active;
        int expectedPosition;
    };

    const Case cases[] = {
        { KvInfinityMode::Infinity, 8, true, 2 }, // nothing changed: counting goes on
        { KvInfinityMode::Infinity, 6, true, 0 }, // another count
        { KvInfinityMode::Grow, 6, false, 0 },    // switched off
    };

    for (const auto& c : cases)
    {
        manager->setRiffInfinityState (c.mode, (std::uint8_t) c.steps, c.active);
        EXPECT_EQ (manager->riffInfinityPosition, c.expectedPosition);
        EXPECT_EQ (riff (0).infinityMode, c.mode);
        EXPECT_EQ (riff (0).infinitySteps, c.steps);
        EXPECT_EQ (riff (0).infinityActive, c.active);
        // Gives the next case a position other than 0 to lose. After the first case the setting is
        // unchanged, so the position goes on from 2 to 4; after the second it restarts at 0 and
        // reaches 2.
        manager->setRiffInfinityState (KvInfinityMode::Infinity, 8, true);
        manager->handleRiffBoundary();
        manager->handleRiffBoundary();
    }

    EXPECT_EQ (riff (3).infinitySteps, 1) << "only the acting riffs take the setting";
}

//==================================================================================================
// Riff infinity, Disintegration and Grow

TEST_F (Infinity, DisintegrationRemovesAnEqualShareOfStepsEachLoop)
{
    onlyRiffZero();
    setNotesOnSteps (0, { 0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30 });
    {
        // Two notes on one step go together and count once.
        const juce::ScopedLock sl (riff (0).lock);
        riff (0).notes.push_back (note (200, 100, 64));
    }
    manager->setRiffInfinityState (KvInfinityMode::Disintegration, 4, true);

    std::vector<int> left;
    for (int loop = 0; loop < 4; ++loop)
    {
        manager->handleRiffBoundary();
        left.push_back ((int) noteSteps (0).size());
    }

    // 16 occupied steps over 4 loops make 4 steps a loop, hence 12, 8, 4 and 0. The 17th note
    // shares step 2 and does not change the share.
    EXPECT_EQ (left, (std::vector<int> { 12, 8, 4, 0 }));
    EXPECT_TRUE (riff (0).notes.empty());
    EXPECT_FALSE (riff (0).infinityActive);
    // The riff's own flag falls inside the last boundary call, but the manager's follows through a
    // message. This check must therefore come before the pumping below.
    EXPECT_TRUE (manager->riffInfinityActive) << "the manager is switched off on the message thread";

    lurvex::test::pumpMessagesUntil ([this] { return ! manager->riffInfinityActive; });
    EXPECT_FALSE (manager->riffInfinityActive);
    EXPECT_EQ (announced.riffStates.back(), "1/4/off");
}

TEST_F (Infinity, DisintegrationKeepsLockedNotesAndLockedBlocksSounding)
{
    onlyRiffZero();
    // Steps 3 and 29 are to survive, one through a note lock and one through a block lock. The
    // other five, 1, 5, 9, 11 and 13, must go within the three loops.
    setNotesOnSteps (0, { 1, 3, 5, 9, 11, 13, 29 });
    {
        const juce::ScopedLock sl (riff (0).lock);
        riff (0).notes[1].locked = true;                // step 3
        riff (0).notes.push_back (note (300, 100, 70)); // an unlocked note on the locked note's step
        riff (0).gategridLocks[7] = true;               // steps 28..31
    }
    manager->setRiffInfinityState (KvInfinityMode::Disintegration, 3, true);

    for (int loop = 0; loop < 3; ++loop)
    {
        manager->handleRiffBoundary();
        EXPECT_TRUE (noteSteps (0).count (3) == 1 && noteSteps (0).count (29) == 1) << "loop " << loop;
        EXPECT_GT (riff (0).steps[3].volume, 0) << "the locked note still sounds, loop " << loop;
    }

    // This looks at steps, not notes, so it does not tell whether the unlocked note sharing step 3
    // was removed.
    EXPECT_EQ (noteSteps (0), (std::set<int> { 3, 29 }));
}

TEST_F (Infinity, GrowOnAnEmptyRiffAddsOneTargetDrawOfNotes)
{
    // Complexity 40 over 32 steps: target draws fall in 10..15. A single-loop Grow on an empty
    // riff adds (fourth draw - 0 + 1) notes: 11 to 16.
    onlyRiffZero();
    std::set<int> counts;

    for (int seed = 1; seed <= 40; ++seed)
    {
        SCOPED_TRACE ("seed " + std::to_string (seed));
        seedAll (seed);
        // Passing through another mode that is off makes the next call a real start of Grow for
        // every seed. That start empties the riff of the notes left by the previous seed.
        manager->setRiffInfinityState (KvInfinityMode::Infinity, 1, false);
        manager->setRiffInfinityState (KvInfinityMode::Grow, 1, true);
        ASSERT_TRUE (riff (0).notes.empty()) << "switching Grow on empties the riff";

        manager->handleRiffBoundary();

        const auto& notes = riff (0).notes;
        ASSERT_GE (notes.size(), 11u);
        ASSERT_LE (notes.size(), 16u);
        counts.insert ((int) notes.size());

        // Read after the pass, so the notes are held against the range the riff has now.
        const auto range = riff (0).dice.pitchRange;
        for (const auto& n : notes)
        {
            ASSERT_EQ (n.length, 100);
            ASSERT_EQ (n.start % 100, 0);
            ASSERT_TRUE (n.pitch >= range.getStart() && n.pitch <= range.getEnd()) << (int) n.pitch;
            ASSERT_TRUE (riff (0).scale.isOnScale (n.pitch)) << (int) n.pitch;
            const auto& step = riff (0).steps[n.start / 100];
            ASSERT_TRUE (step.volume >= 60 && step.volume <= 126) << (int) step.volume;
            ASSERT_EQ (step.density, 1);
        }

        ASSERT_EQ (noteSteps (0).size(), notes.size()) << "one note per free step";
        ASSERT_FALSE (riff (0).infinityActive) << "the loop count was reached";
        // Runs messages still waiting from the end of this Grow before the next seed switches it
        // on again.
        lurvex::test::pumpMessages (2);
    }

    // More than two different totals over 40 seeds show that the number of notes is drawn and not
    // fixed.
    EXPECT_GT (counts.size(), 2u);
}

// The list of unused scale pitches is handed out in order, wrapping around.
TEST_F (Infinity, GrowWithoutRepeatNotesUsesEachScalePitchBeforeRepeating)
{
    onlyRiffZero();
    riff (0).dice.setRepeatNotes (false);
    riff (0).dice.setPitchRange ({ 60, 64 });
    manager->setRiffInfinityState (KvInfinityMode::Grow, 1, true);
    // Nothing is passed as used, so this is the full list of scale pitches Grow can hand out. The
    // range 60 to 64 holds at most five, so with 11 or more notes the list has to wrap.
    const auto pitches = riff (0).dice.getUnusedScalePitches ({});
    ASSERT_GE (pitches.size(), 2u);
    ASSERT_LT (pitches.size(), 11u) << "fewer pitches than the notes Grow adds here";

    manager->handleRiffBoundary();

    std::map<int, int> uses;
    for (const auto& n : riff (0).notes)
        ++uses[n.pitch];

    ASSERT_EQ (uses.size(), pitches.size());
    int fewest = 1000, most = 0;
    for (int p : pitches)
    {
        fewest = std::min (fewest, uses[p]);
        most = std::max (most, uses[p]);
    }
    // Handing pitches out in turn keeps their use counts within one of each other. Eleven notes
    // over three pitches, for example, give 4, 4 and 3.
    EXPECT_LE (most - fewest, 1);
}

TEST_F (Infinity, GrowIntoAFullRiffStopsAtTheLastNote)
{
    // 128 notes shorter than a step leave every step free.
    {
        const juce::ScopedLock sl (riff (0).lock);
        riff (0).notes.clear();
        // Puts four notes in each of the 32 steps, 10 units apart. Note 33 falls on step 1 with
        // offset 10, so it starts at 110 and ends at 115.
        for (int i = 0; i < kvMaxNotes; ++i)
            riff (0).notes.push_back (note ((i % 32) * 100 + (i / 32) * 10, 5, 60));
        for (auto& s : riff (0).steps)
            s = KvStep { 3, 2, false, false };
        // Set directly on the riff, because switching Grow on through the manager would empty the
        // notes just placed.
        riff (0).infinityMode = KvInfinityMode::Grow;
        riff (0).infinitySteps = 1;
    }

    riff (0).growSequence();

    EXPECT_EQ (riff (0).notes.size(), (size_t) kvMaxNotes);
    for (int s = 0; s < 32; ++s)
        ASSERT_EQ ((riff (0).steps[s] == KvStep { 3, 2, false, false }), true) << "no volume for a note not added";
}

TEST_F (Infinity, LockedRiffNeverEvolves)
{
    fillWithEverything (riff (0));
    {
        const juce::ScopedLock sl (riff (0).lock);
        // With position 1 of 2 the next pass would be the last one, where the change to an
        // unlocked riff is greatest.
        riff (0).infinitySteps = 2;
        riff (0).infinityPosition = 1;
    }
    setBlocks (0, "10101010");
    riff (0).locked = true;
    const auto before = riffroll::notesOf (riff (0));

    riff (0).disintegrateSequence();
    riff (0).growSequence();
    for (bool done : { false, true })
    {
        // The block passes are called directly, with the same 1 of 2 as the riff and with both
        // values of done, so neither path may get round the riff's lock.
        const KvManager::GategridInfinityContext context { *manager, 1, 2, done };
        KvManager::disintegrateGategridBlocks (context, riff (0));
        KvManager::growGategridBlocks (context, riff (0));
    }

    EXPECT_EQ (riffroll::notesOf (riff (0)), before);
    EXPECT_EQ (riff (0).infinityPosition, 1);
    EXPECT_EQ (blocksOn (0), 4);
}

// A loop or tick count of 0 can come from a setter, a MIDI command or a stored file, and a count
// can be lowered below the position: none reaches a division.
TEST_F (Infinity, LoopCountZeroFromEverySourceCountsAsOne)
{
    riff (0).setInfinityLoops (0);
    EXPECT_EQ (riff (0).infinitySteps, 1);

    manager->setRiffInfinityState (KvInfinityMode::Grow, 0, false);
    EXPECT_EQ (manager->riffInfinitySteps, 1);
    manager->setGategridInfinityState (KvInfinityMode::Disintegration, 0, false);
    EXPECT_EQ (manager->gategridInfinitySteps, 1);

    onlyRiffZero();
    fillWithEverything (riff (0));
    setBlocks (0, "11111111");

    struct Stored
    {
        int loops;
        int position;
    };

    // The pairs cover a count of 0 with the position at and past it, a count lowered below the
    // position, and a position near the top of its 8-bit range.
    for (auto stored : { Stored { 0, 0 }, Stored { 0, 7 }, Stored { 3, 9 }, Stored { 40, 250 } })
    {
        for (auto mode : { KvInfinityMode::Disintegration, KvInfinityMode::Grow })
        {
            {
                const juce::ScopedLock sl (riff (0).lock);
                riff (0).infinityMode = mode;
                // Written straight into the fields, since the setters checked above turn a count
                // of 0 into 1 and would hide the case.
                riff (0).infinitySteps = (std::uint8_t) stored.loops;
                riff (0).infinityPosition = (std::uint8_t) stored.position;
            }
            mode == KvInfinityMode::Grow ? riff (0).growSequence() : riff (0).disintegrateSequence();

            const juce::ScopedLock cl (manager->getCallbackLock());
            manager->gategridInfinityMode = mode;
            manager->gategridInfinityActive = true;
            manager->gategridInfinitySteps = (std::uint8_t) stored.loops;
            manager->gategridInfinityPosition = (std::uint8_t) stored.position;
            manager->handleGridBoundary();
            // In all four pairs the position is at or past the count (0 and 0, 7 and 0, 9 and 3,
            // 250 and 40), so the flag has to be off after every boundary.
            EXPECT_FALSE (manager->gategridInfinityActive && stored.position >= stored.loops)
                << "a position at or past the count ends the grid infinity";
        }
    }

    // Delivers messages left over from the ended infinities while the manager still exists.
    lurvex::test::pumpMessages (5);
}

//==================================================================================================
// Gate-grid infinity

TEST_F (Infinity, GridDisintegrationSwitchesAnEqualShareOffEachTick)
{
    onlyRiffZero();
    setBlocks (0, "11111111");
    manager->setGategridInfinityState (KvInfinityMode::Disintegration, 4, true);
    announced.gridPositions.clear();

    std::vector<int> on;
    for (int tick = 0; tick < 4; ++tick)
    {
        manager->handleGridBoundary();
        on.push_back (blocksOn (0));
    }

    // Eight blocks over four ticks make two blocks a tick, hence 6, 4, 2 and 0.
    EXPECT_EQ (on, (std::vector<int> { 6, 4, 2, 0 }));
    EXPECT_EQ (announced.gridPositions, (std::vector<int> { 1, 2, 3, 0 }));
    // Unlike riff infinity, the manager's flag is already off when the last boundary returns. Only
    // the announcement waits for the message loop.
    EXPECT_FALSE (manager->gategridInfinityActive);

    announced.gridStates.clear();
    lurvex::test::pumpMessagesUntil ([this] { return ! announced.gridStates.empty(); });
    EXPECT_EQ (announced.gridStates, (std::vector<std::string> { "1/4/off" }));

    manager->handleGridBoundary();
    // Still the four positions from the ticks above, so the fifth tick announced nothing.
    EXPECT_EQ (announced.gridPositions.size(), 4u) << "switched off: ticks do nothing";
}

TEST_F (Infinity, GridGrowAddsByTheShareProbabilityAndFillsAtTheLastTick)
{
    onlyRiffZero();
    // Six blocks locked (three on): two free candidates over eight ticks.
    const std::string locks = "11111100";
    int firstTickAdds = 0;
    const int trials = 400;

    for (int t = 0; t < trials; ++t)
    {
        setBlocks (0, "10101000", locks);
        manager->setGategridInfinityState (KvInfinityMode::Grow, 8, false);
        // Switching off and on again makes every trial a new start. Starting Grow clears unlocked
        // blocks, but here those are only blocks 6 and 7, which are off anyway, so each trial
        // begins with the three locked blocks on.
        manager->setGategridInfinityState (KvInfinityMode::Grow, 8, true);
        manager->handleGridBoundary();
        const int added = blocksOn (0) - 3;
        ASSERT_LE (added, 1);
        firstTickAdds += added;
    }

    // Probability 2/8: 100 expected; far outside chance at either end of this window.
    EXPECT_GT (firstTickAdds, 55);
    // The spread of this count is about 8.7, the square root of 400 x 0.25 x 0.75, so a distance
    // of 45 is more than five times that.
    EXPECT_LT (firstTickAdds, 145);

    // The last trial has already had its first tick, so seven more complete its eight. The three
    // locked blocks and the two free ones then make 5.
    for (int tick = 2; tick <= 8; ++tick)
        manager->handleGridBoundary();

    EXPECT_EQ (blocksOn (0), 5) << "every free block is on after the last tick";
    EXPECT_FALSE (riff (0).blockActive[1]) << "locked blocks keep their value";
    EXPECT_FALSE (manager->gategridInfinityActive);
}

TEST_F (Infinity, StartingGridGrowClearsUnlockedBlocksOnce)
{
    manager->setGategridMode (KvManager::POLY);
    // Bit n of the mask selects riff n, so riffs 0 and 1 act and riff 2 is left out.
    manager->setSelectedRiffsMask (0b000011);
    setBlocks (0, "11110000", "01000000");
    setBlocks (1, "00001111");
    setBlocks (2, "11111111");
    riff (1).locked = true;

    manager->setGategridInfinityState (KvInfinityMode::Grow, 4, true);

    EXPECT_EQ (blocksOn (0), 1) << "the locked block stays on";
    EXPECT_EQ (blocksOn (1), 0) << "a locked riff is cleared too";
    EXPECT_EQ (blocksOn (2), 8) << "a riff outside the selection";

    // No locks are given, so block 1 loses its lock too. A restart of Grow would now clear all
    // four blocks and leave 0.
    setBlocks (0, "11110000");
    manager->setGategridInfinityState (KvInfinityMode::Grow, 4, true);
    EXPECT_EQ (blocksOn (0), 4) << "Grow already running clears nothing";
    riff (1).locked = false;
}

TEST_F (Infinity, GridInfinityModeRollsTheDiceAtItsCountAndSubdivisionResetsIt)
{
    onlyRiffZero();
    manager->setGategridInfinityState (KvInfinityMode::Infinity, 3, true);
    announced.gridPositions.clear();

    for (int tick = 0; tick < 6; ++tick)
        manager->handleGridBoundary();

    // Two full rounds of three ticks. The position returns to 0 at the count, and this mode stays
    // active where Disintegration and Grow end.
    EXPECT_EQ (announced.gridPositions, (std::vector<int> { 1, 2, 0, 1, 2, 0 }));
    EXPECT_TRUE (manager->gategridInfinityActive);

    // A seventh tick moves the position to 1, so that the 0 expected at the end can only come from
    // changing the subdivision.
    manager->handleGridBoundary();
    // The second 2 changes nothing and is not announced, while 3 and 0 each become 1. Five calls
    // therefore give the four entries 2, 1, 4, 1.
    for (int d : { 2, 2, 3, 4, 0 })
        manager->setGategridInfinitySubdivision ((std::uint8_t) d);

    EXPECT_EQ (announced.subdivisions, (std::vector<int> { 2, 1, 4, 1 })) << "3 and 0 mean a whole loop";
    EXPECT_EQ (manager->gategridInfinityPosition, 0);
}

//==================================================================================================
TEST_F (Infinity, ResetLocksFreesNotesAndStepsNotesFirst)
{
    fillWithEverything (riff (0));
    riffroll::CallLog log;
    riff (0).listeners.add (&log);

    riff (0).resetLocks();

    // The log is a local object, so it must be off the riff's listener list before the test
    // returns.
    riff (0).listeners.remove (&log);
    EXPECT_EQ (log.calls, (std::vector<std::string> { "notes", "steps" }));
    for (const auto& n : riff (0).notes)
        EXPECT_FALSE (n.locked);
    for (const auto& s : riff (0).steps)
        ASSERT_FALSE (s.lockVolume || s.lockDensity);
}
} // namespace

} // namespace infinity_test
