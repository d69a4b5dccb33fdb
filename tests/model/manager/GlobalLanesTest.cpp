// The manager's global volume, density and bend lanes and how they reach the riffs.

#include "model/riff/RiffRollFixture.h"

#include <set>

namespace
{
using riffroll::bend;

// Keeps the three lane callbacks as words in one list, so a single comparison shows which lanes
// were announced, how often and in what order.
struct LaneAnnouncements : KvManager::Listener
{
    void globalVolumesChanged() override { events.push_back ("volumes"); }
    void globalDensitiesChanged() override { events.push_back ("densities"); }
    void globalBendsChanged() override { events.push_back ("bends"); }
    std::vector<std::string> events;
};

// The constructor already uses manager, so the base fixture has to build it in its own constructor
// and not in a later SetUp.
class GlobalLanes : public riffroll::RiffRollTest
{
protected:
    GlobalLanes() { manager->listeners.add (&announced); }
    // A derived destructor runs before its members and its base are destroyed, so both the manager
    // and the listener still exist when the listener is taken off.
    ~GlobalLanes() override { manager->listeners.remove (&announced); }

    void setVolumeLaneEnabled (int r, bool on)
    {
        const juce::ScopedLock sl (riff (r).lock);
        riff (r).volumeLaneEnabled = on;
    }

    std::vector<int> bendStarts (const std::vector<KvBendSegment>& list)
    {
        std::vector<int> starts;
        for (const auto& b : list)
            starts.push_back (b.start);
        return starts;
    }

    LaneAnnouncements announced;
};

//==================================================================================================
// Every lane write reaches only the steps a riff plays; its other records keep their values.
TEST_F (GlobalLanes, WritesSkipStepsAtOrPastTheRiffsStepCount)
{
    struct Case
    {
        const char* name;
        std::function<void (KvManager&)> action;
        // A pointer to member lets a row name the step value it checks, volume or density, so one
        // loop body serves both lanes.
        std::uint8_t KvStep::*field;
        int expected;
    };

    // Step 20 is the probe in each row: it lies inside a riff of 32 steps but past the end of the
    // 16-step riff that the loop sets up below.
    const Case cases[] = {
        { "setGlobalStepVolume", [] (KvManager& m) { m.setGlobalStepVolume (20, 33, true, false); }, &KvStep::volume, 33 },
        { "overrideGlobalStepVolume", [] (KvManager& m) { m.overrideGlobalStepVolume (20, 44); }, &KvStep::volume, 44 },
        { "setGlobalStepDensity", [] (KvManager& m) { m.setGlobalStepDensity (20, 3); }, &KvStep::density, 3 },
        { "resetGlobalVolumes", [] (KvManager& m) { m.resetGlobalVolumes(); }, &KvStep::volume, 100 },
        { "applyGlobalLanesToRiffs",
          [] (KvManager& m) {
              m.globalVolumes[20] = 55;
              m.applyGlobalLanesToRiffs();
          },
          &KvStep::volume, 55 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        lurvex::test::blankAllRiffs (*manager);
        // resetGlobalVolumes does nothing while riff 0's volume lane is on, so the fourth row
        // would fail without this.
        setVolumeLaneEnabled (0, false);
        {
            // The editor keeps riffs at 32 steps; a stored riff may say otherwise.
            const juce::ScopedLock sl (riff (2).lock);
            // With 16 steps the riff plays 0 to 15, so record 20 lies outside. Its volume 7 and
            // density 2 match none of the expected values, so a stray write to either shows up.
            riff (2).stepCount = 16;
            riff (2).steps[20] = KvStep { 7, 2, true, false };
        }

        c.action (*manager);

        EXPECT_EQ (riff (0).steps[20].*c.field, c.expected);
        EXPECT_EQ (riff (5).steps[20].*c.field, c.expected);
        // The whole record is compared, so a write to the field the row does not name is caught
        // too. The extra parentheses stop the macro from splitting its arguments at the commas
        // inside the braces.
        EXPECT_EQ ((riff (2).steps[20] == KvStep { 7, 2, true, false }), true) << "a step the riff does not play";
        // The lane itself takes the value at step 20 even though one riff does not play that far.
        EXPECT_EQ (c.field == &KvStep::volume ? manager->globalVolumes[20].load() : manager->globalDensities[20].load(),
                   c.expected);
        // The rows share one manager, so the step count goes back to 32 before the next row
        // begins.
        const juce::ScopedLock sl (riff (2).lock);
        riff (2).stepCount = 32;
    }
}

TEST_F (GlobalLanes, OutOfRangeStepsAndBendIndexesAreIgnored)
{
    manager->setGlobalStepVolume (128, 1, true, false);
    manager->overrideGlobalStepVolume (200, 1);
    manager->setGlobalStepDensity (255, 9);
    manager->addGlobalBend (bend (4, 2, 1, 2));
    // The valid add above has announced itself. Clearing here leaves the list to judge the two
    // index calls below, while the volume writes are judged by the lane values at the end.
    announced.events.clear();

    // The lane holds one bend, so 0 is its only valid index: 1 is just past the end and 7 is far
    // past it.
    manager->setGlobalBend (1, bend (9, 1, 1, 1));
    manager->removeGlobalBend (7);

    EXPECT_TRUE (announced.events.empty());
    EXPECT_EQ (bendStarts (manager->getGlobalBends()), (std::vector<int> { 4 }));
    for (int s = 0; s < KvManager::numSteps; ++s)
        ASSERT_EQ (manager->globalVolumes[(size_t) s].load(), 80);
}

// A step set by hand keeps its volume when the lane is drawn with skipOverriddenSteps.
TEST_F (GlobalLanes, OverriddenStepsKeepTheirVolume)
{
    // Writes 90 to the lane and the riffs and also sets volumeLaneExcluded for the step, the flag
    // that a later skipping write looks at.
    manager->overrideGlobalStepVolume (5, 90);
    {
        // Riffs 0 and 3 keep the override; the others lose it.
        for (int r : { 1, 2, 4, 5 })
        {
            const juce::ScopedLock sl (riff (r).lock);
            riff (r).volumeLaneExcluded[5] = false;
        }
    }

    // The last argument asks for overridden steps to be skipped. Each riff decides by its own
    // flag, so four riffs take 33 and two keep 90, while the lane's own value goes by riff 0's
    // flag and stays at 90.
    manager->setGlobalStepVolume (5, 33, true, true);

    EXPECT_EQ (manager->globalVolumes[5].load(), 90) << "riff 0 has the step overridden";
    for (int r = 0; r < KvManager::numRiffs; ++r)
        EXPECT_EQ (riff (r).steps[5].volume, (r == 0 || r == 3) ? 90 : 33) << "riff " << r;

    manager->clearStepVolumeOverrides();
    for (int r = 0; r < KvManager::numRiffs; ++r)
        EXPECT_FALSE (riff (r).volumeLaneExcluded[5]) << "riff " << r;
}

TEST_F (GlobalLanes, ResetVolumesOnlyWithRiffZerosVolumeLaneOff)
{
    // Leaves a volume of 20 and a set override flag in the riffs, so the reset has both a value
    // and a flag to undo.
    manager->overrideGlobalStepVolume (3, 20);
    announced.events.clear();

    // A refused reset has to be silent as well as harmless, hence the check on the event list next
    // to the one on the volume.
    setVolumeLaneEnabled (0, true);
    manager->resetGlobalVolumes();
    EXPECT_TRUE (announced.events.empty());
    EXPECT_EQ (riff (1).steps[3].volume, 20);

    setVolumeLaneEnabled (0, false);
    manager->resetGlobalVolumes();
    EXPECT_EQ (announced.events, (std::vector<std::string> { "volumes" }));
    // A reset goes to 100, not to the lane's start value of 80, and it drops the override flags
    // along with the volumes.
    for (int r = 0; r < KvManager::numRiffs; ++r)
    {
        EXPECT_EQ (riff (r).steps[3].volume, 100);
        EXPECT_FALSE (riff (r).volumeLaneExcluded[3]);
    }
    EXPECT_EQ (manager->globalVolumes[3].load(), 100);

    manager->resetGlobalDensities();
    EXPECT_EQ (riff (4).steps[3].density, 1);
}

// Riff 0 generates; the global lane and riffs 1 to 5 follow it.
TEST_F (GlobalLanes, RandomisersCopyRiffZero)
{
    setVolumeLaneEnabled (0, false);
    manager->randomizeGlobalVolumes();
    manager->randomizeGlobalDensities();
    manager->randomizeGlobalBends();

    for (int s = 0; s < 32; ++s)
    {
        ASSERT_EQ (manager->globalVolumes[(size_t) s].load(), riff (0).steps[s].volume) << "step " << s;
        ASSERT_EQ (manager->globalDensities[(size_t) s].load(), riff (0).steps[s].density) << "step " << s;
        for (int r = 1; r < KvManager::numRiffs; ++r)
        {
            ASSERT_EQ (riff (r).steps[s].volume, riff (0).steps[s].volume);
            ASSERT_EQ (riff (r).steps[s].density, riff (0).steps[s].density);
        }
    }

    EXPECT_EQ (manager->getGlobalBends(), riff (0).bends);
    for (int r = 1; r < KvManager::numRiffs; ++r)
        EXPECT_EQ (riff (r).bends, riff (0).bends) << "riff " << r;

    // One announcement comes per call, in call order, although each call also copies its result
    // into five more riffs.
    EXPECT_EQ (announced.events, (std::vector<std::string> { "volumes", "densities", "bends" }));
}

TEST_F (GlobalLanes, BendsStaySortedInTheLaneAndInEveryRiff)
{
    // The bends are added out of order, 5, 1, 3, so the sorted result cannot come from appending
    // alone.
    manager->addGlobalBend (bend (5, 1, 2, 2));
    manager->addGlobalBend (bend (1, 1, 2, 2));
    manager->addGlobalBend (bend (3, 2, 1, 1));

    EXPECT_EQ (bendStarts (manager->getGlobalBends()), (std::vector<int> { 1, 3, 5 }));
    for (int r = 0; r < KvManager::numRiffs; ++r)
        EXPECT_EQ (bendStarts (riff (r).bends), (std::vector<int> { 1, 3, 5 })) << "riff " << r;

    // Index 0 means the first bend in sorted order, the one at 1. Its replacement starts at 9 and
    // moves to the end, turning 1, 3, 5 into 3, 5, 9, so an index holds only until the next edit.
    manager->setGlobalBend (0, bend (9, 1, 2, 2));
    EXPECT_EQ (bendStarts (riff (4).bends), (std::vector<int> { 3, 5, 9 }));

    // Index 1 of 3, 5, 9 is now the bend at 5, which leaves 3 and 9.
    manager->removeGlobalBend (1);
    EXPECT_EQ (bendStarts (riff (4).bends), (std::vector<int> { 3, 9 }));

    manager->clearGlobalBends();
    EXPECT_TRUE (manager->getGlobalBends().empty());
    EXPECT_TRUE (riff (2).bends.empty());
}

// After a preset load every riff takes the lanes: values below the step count, its own locks kept.
TEST_F (GlobalLanes, ApplyKeepsEachRiffsLockBytes)
{
    for (int s = 0; s < KvManager::numSteps; ++s)
    {
        // Writing the atomics directly skips the setters, so the riffs learn of these values only
        // when applyGlobalLanesToRiffs runs.
        manager->globalVolumes[(size_t) s] = (std::uint8_t) (s % 100);
        manager->globalDensities[(size_t) s] = (std::uint8_t) (1 + s % 3);
    }
    manager->addGlobalBend (bend (2, 2, 1, 1));
    {
        const juce::ScopedLock sl (riff (1).lock);
        // Volume 1 and density 4 differ from what the lanes hold for step 6, while both lock bytes
        // are set so that their loss would show.
        riff (1).steps[6] = KvStep { 1, 4, true, true };
        riff (1).bends = { bend (7, 1, 1, 1), bend (8, 1, 1, 1) };
    }
    announced.events.clear();

    manager->applyGlobalLanesToRiffs();

    // Step 6 takes volume 6 % 100 = 6 and density 1 + 6 % 3 = 1, and both lock bytes stay true.
    // The riff's own two bends give way to the lane's single one.
    EXPECT_EQ ((riff (1).steps[6] == KvStep { 6, 1, true, true }), true);
    EXPECT_EQ (bendStarts (riff (1).bends), (std::vector<int> { 2 }));
    EXPECT_EQ (announced.events, (std::vector<std::string> { "volumes", "densities", "bends" }));
}

TEST_F (GlobalLanes, RootGhostFillGivesEveryActingRiffOneAmount)
{
    // The mask picks riffs 1 and 2. Riff 0 stays outside it, and its amount must remain 0 through
    // the whole loop.
    manager->setSelectedRiffsMask (0b000110);
    std::set<int> seen;

    // If the 101 possible amounts were equally likely, 300 draws would miss about five of them, so
    // the bound of 50 different values below leaves a wide margin.
    for (int run = 0; run < 300; ++run)
    {
        const int amount = manager->randomizeRootGhostFillForSelectedAndLinked();
        ASSERT_GE (amount, 0);
        ASSERT_LE (amount, 100);
        ASSERT_EQ (riff (1).dice.rootGhostFill, amount);
        ASSERT_EQ (riff (2).dice.rootGhostFill, amount);
        ASSERT_EQ (riff (0).dice.rootGhostFill, 0);
        seen.insert (amount);
    }

    EXPECT_GT (seen.size(), 50u) << "the amount is drawn, not fixed";
}
} // namespace

// Undo restores riffs only: the lanes are read back from them, each step from the first riff that
// plays it and the bends from riff 0, with the three announcements.
TEST_F (GlobalLanes, UndoAndRedoReadTheLanesBackFromTheRiffs)
{
    riff (0).setSteps (16);
    riff (1).setSteps (32);
    // The step counts are set before this clear, so undoing the edits below does not bring back
    // the old counts.
    manager->undoHistory.clear();
    // The transaction binds the three lane edits into one entry, so the single undo below takes
    // back all of them and the single redo restores them.
    manager->undoHistory.beginTransaction();
    manager->overrideGlobalStepVolume (3, 11);
    manager->setGlobalStepDensity (20, 5);
    manager->addGlobalBend (bend (4, 2, 1, 3));
    manager->undoHistory.endTransaction();

    manager->undoHistory.undo();
    announced.events.clear();
    // After the undo the lanes still have to be read back. Step 3 comes from riff 0, but step 20
    // lies past its 16 steps and comes from riff 1.
    manager->deriveGlobalLanesFromRiffs();
    EXPECT_EQ (manager->globalVolumes[3].load(), riff (0).steps[3].volume);
    // The comparison with riff 0 would also hold if the undo had done nothing, as both sides would
    // then be 11, so the old value is ruled out separately.
    EXPECT_NE (manager->globalVolumes[3].load(), 11);
    EXPECT_EQ (manager->globalDensities[20].load(), riff (1).steps[20].density); // past riff 0's 16 steps
    EXPECT_TRUE (manager->getGlobalBends().empty());
    EXPECT_EQ (announced.events, (std::vector<std::string> { "volumes", "densities", "bends" }));

    manager->undoHistory.redo();
    manager->deriveGlobalLanesFromRiffs();
    EXPECT_EQ (manager->globalVolumes[3].load(), 11);
    EXPECT_EQ (manager->globalDensities[20].load(), 5);
    ASSERT_EQ (manager->getGlobalBends().size(), 1u);
    EXPECT_EQ (manager->getGlobalBends()[0], bend (4, 2, 1, 3));
}

TEST_F (GlobalLanes, DiceDensityAndBendRangeSettersNotifyOnChangeOnly)
{
    struct Ranges : KvDice::Listener
    {
        void densityRangeChanged (std::uint8_t, const juce::Range<int>& r) override { density.push_back (r); }
        void bendRangeChanged (std::uint8_t, const juce::Range<int>& r) override { bend.push_back (r); }
        std::vector<juce::Range<int>> density, bend;
    } heard;
    auto& dice = riff (2).dice;
    dice.listeners.add (&heard);
    dice.setDensityRange ({ 2, 6 });
    // The repeated call passes an equal range and must stay silent, so each list ends with one
    // entry after two calls.
    dice.setDensityRange ({ 2, 6 });
    dice.setBendRange ({ 1, 12 });
    dice.setBendRange ({ 1, 12 });
    // The listener is a local while the riff's dice lives on, so it has to come off before the
    // test returns.
    dice.listeners.remove (&heard);
    EXPECT_EQ (dice.densityRange, juce::Range<int> (2, 6));
    EXPECT_EQ (dice.bendRange, juce::Range<int> (1, 12));
    EXPECT_EQ (heard.density.size(), 1u);
    EXPECT_EQ (heard.bend.size(), 1u);
}
