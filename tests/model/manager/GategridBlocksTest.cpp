// The manager's gate grid: the block count with its remap, the gate-grid dice and the shift.

#include "model/riff/RiffRollFixture.h"

#include <bitset>

namespace
{
// Keeps the counts as int, so they compare directly with the expected lists and print as numbers
// when a check fails.
struct CountAnnouncements : KvManager::Listener
{
    void gategridBlocksCountChanged (std::uint8_t n) override { counts.push_back (n); }
    std::vector<int> counts;
};

struct BlockAnnouncements : KvSequencer::Listener
{
    void blocksChanged (std::uint8_t riff) override { riffs.push_back (riff); }
    std::vector<int> riffs;
};

class GategridBlocks : public riffroll::RiffRollTest
{
protected:
    // Blocks as a string, block 0 first: "1" on, "0" off.
    std::string pattern (int r, int count = -1)
    {
        // A negative count means the manager's current one, so the string's length follows a count
        // change: eight characters before 8 -> 4, four after it.
        const int n = count < 0 ? manager->gategridBlocksCount.load() : count;
        std::string s;
        const juce::ScopedLock sl (riff (r).lock);
        for (int b = 0; b < n; ++b)
            s += riff (r).blockActive[b] ? '1' : '0';
        return s;
    }

    // Writes the flags straight into the riff, without going through the manager. All maxBlocks
    // entries are written: blocks beyond the end of a string are switched off or freed, and
    // leaving out the locks clears every block lock. The riff's own locked flag is not touched.
    void setPattern (int r, const std::string& on, const std::string& locks = {})
    {
        const juce::ScopedLock sl (riff (r).lock);
        for (int b = 0; b < KvManager::maxBlocks; ++b)
        {
            riff (r).blockActive[b] = b < (int) on.size() && on[(size_t) b] == '1';
            riff (r).gategridLocks[b] = b < (int) locks.size() && locks[(size_t) b] == '1';
        }
    }

    std::string lockPattern (int r, int n)
    {
        std::string s;
        for (int b = 0; b < n; ++b)
            s += riff (r).gategridLocks[b] ? '1' : '0';
        return s;
    }

    // Counts across every riff, including locked and unselected ones, so leftovers in riffs a test
    // did not set up count too.
    int holders (int b)
    {
        int n = 0;
        for (int r = 0; r < KvManager::numRiffs; ++r)
            n += riff (r).blockActive[b] ? 1 : 0;
        return n;
    }
};

//==================================================================================================
TEST_F (GategridBlocks, CountChangeMapsEachRiffsBlocksOntoTheNewCount)
{
    // The values from and to are what is requested, while expectedCount is what the manager keeps:
    // 0 becomes 1 and 20 becomes 16.
    struct Case
    {
        int from;
        int to;
        const char* on;
        const char* locks;
        int expectedCount;
        const char* expectedOn;
        const char* expectedLocks;
    };

    // A new block is on, or locked, when any old block it overlaps is. For 3 -> 2 each new block
    // spans one and a half old ones, so new block 0 covers old 0 and 1, and new block 1 covers old
    // 1 and 2. For 16 -> 5 the last new block spans old 12.8 to 16, which is why old block 15
    // lands in block 4.
    const Case cases[] = {
        { 8, 4, "10000001", "00100000", 4, "1001", "0100" }, // new j covers old 2j and 2j + 1
        { 8, 4, "01100000", "00000000", 4, "1100", "0000" },
        { 4, 8, "1001", "0100", 8, "11000011", "00110000" }, // new 2j and 2j + 1 copy old j
        { 3, 2, "010", "000", 2, "11", "00" },               // old block 1 lies under both
        { 3, 2, "001", "100", 2, "01", "10" },
        { 8, 0, "00010000", "00000000", 1, "1", "0" }, // 0 is one block
        { 8, 20, "10000000", "00000000", 16, "1100000000000000", "0000000000000000" },
        { 16, 5, "0000000000000001", "1000000000000000", 5, "00001", "10000" },
    };

    // POLY keeps the one-riff-per-column rule out of the way, so riff 1's result shows the remap
    // alone.
    manager->setGategridMode (KvManager::POLY);
    CountAnnouncements announced;
    manager->listeners.add (&announced);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::to_string (c.from) + " -> " + std::to_string (c.to) + " from " + c.on);
        // The starting count comes before the pattern, since changing the count would remap a
        // pattern already in place. Any announcement it causes is cleared before the change under
        // test.
        manager->setGategridBlocksCount ((std::uint8_t) c.from);
        setPattern (1, c.on, c.locks);
        announced.counts.clear();

        manager->setGategridBlocksCount ((std::uint8_t) c.to);

        EXPECT_EQ (manager->gategridBlocksCount.load(), c.expectedCount);
        EXPECT_EQ (pattern (1), c.expectedOn);
        EXPECT_EQ (lockPattern (1, c.expectedCount), c.expectedLocks);
        // Exactly one announcement, carrying the count that was kept: a request for 20 reports 16.
        EXPECT_EQ (announced.counts, std::vector<int> { c.expectedCount });

        // Blocks past the count are off and free.
        for (int b = c.expectedCount; b < KvManager::maxBlocks; ++b)
            ASSERT_FALSE (riff (1).blockActive[b] || riff (1).gategridLocks[b]) << "block " << b;
    }

    announced.counts.clear();
    manager->setGategridBlocksCount (manager->gategridBlocksCount.load());
    EXPECT_TRUE (announced.counts.empty()) << "the same count changes nothing";
    manager->listeners.remove (&announced);
}

TEST_F (GategridBlocks, CountChangeInMonoLeavesOneRiffPerColumn)
{
    manager->setGategridMode (KvManager::POLY);
    setPattern (0, "10000000");
    setPattern (1, "01000000");
    manager->setGategridMode (KvManager::MONO);

    // 8 -> 4: old blocks 0 and 1 fall into new block 0, held by two riffs.
    manager->setGategridBlocksCount (4);
    // Which of the two riffs keeps the block is left open; only the number of holders is checked.
    EXPECT_EQ (holders (0), 1);
}

//==================================================================================================
// Over many rolls, on every complexity: locks hold, and the column rules of the mode hold.
TEST_F (GategridBlocks, DiceKeepsLocksAndTheColumnRuleOfItsMode)
{
    for (auto mode : { KvManager::MONO, KvManager::POLY })
    {
        for (auto complexity : { KvManager::LOW, KvManager::MED, KvManager::HIGH })
        {
            SCOPED_TRACE ("mode " + std::to_string (mode) + " complexity " + std::to_string (complexity));
            // Each pass sets its patterns in POLY and enters the mode under test afterwards, so a
            // switch to MONO meets the finished columns.
            manager->setGategridMode (KvManager::POLY);
            manager->setGategridComplexity (complexity);

            // Riff 2 locked with three blocks on; riff 4 holds block 3 locked on, riff 5 block 6
            // locked off.
            setPattern (2, "10110000");
            riff (2).locked = true;
            setPattern (4, "00010000", "00010000");
            setPattern (5, "00000000", "00000010");
            manager->setGategridMode (mode);

            // The dice are random, so the rules are checked after every roll. Nothing is reset in
            // between, and each roll starts from the previous result.
            for (int run = 0; run < 150; ++run)
            {
                manager->randomizeGategridBlocksForSelected();

                // Riff 2 is locked as a whole, so all eight of its blocks must stay, whereas riffs
                // 4 and 5 each pin a single block and may change elsewhere.
                ASSERT_EQ (pattern (2), "10110000");
                ASSERT_TRUE (riff (4).blockActive[3]);
                ASSERT_FALSE (riff (5).blockActive[6]);

                for (int b = 0; b < 8; ++b)
                {
                    // These are the columns where riff 2 has a block on. Column 3 is also locked
                    // on in riff 4, so even MONO must accept two holders there, as neither can be
                    // switched off.
                    const bool protectedColumn = b == 0 || b == 2 || b == 3;
                    // Column 6 stays empty while riff 5, which may not play it, has its run there.
                    if (mode == KvManager::MONO && b == 6)
                        ASSERT_LE (holders (b), 1) << "block " << b << " run " << run;
                    else if (mode == KvManager::MONO && ! protectedColumn)
                        ASSERT_EQ (holders (b), 1) << "block " << b << " run " << run;
                    else if (mode == KvManager::MONO)
                        ASSERT_LE (holders (b), 2) << "block " << b << " run " << run;
                    else if (! protectedColumn)
                        ASSERT_LE (holders (b), 2) << "block " << b << " run " << run;
                    else
                        ASSERT_LE (holders (b), 3) << "block " << b << " run " << run;
                }
            }

            // setPattern leaves this flag alone, so it is cleared here before the next pass
            // switches modes.
            riff (2).locked = false;
        }
    }
}

TEST_F (GategridBlocks, MonoHighAlternatesBetweenTwoTargets)
{
    // Only riffs 0 and 1 are rolled, and the others are emptied so they hold no columns. Mode and
    // complexity are not set here, so the test relies on those the fixture starts with.
    manager->setSelectedRiffsMask (0b000011);
    for (int r = 2; r < KvManager::numRiffs; ++r)
        setPattern (r, "00000000");

    for (int run = 0; run < 50; ++run)
    {
        manager->randomizeGategridBlocksForSelected();
        const auto first = pattern (0);
        ASSERT_TRUE (first == "10101010" || first == "01010101") << first;
        // Riff 1 must be the exact complement: if riff 0 rolled 10101010, riff 1 has 01010101.
        // Either riff may take block 0.
        for (int b = 0; b < 8; ++b)
            ASSERT_NE (riff (0).blockActive[b], riff (1).blockActive[b]);
    }
}

TEST_F (GategridBlocks, PolyHighPicksEveryTargetAndKeepsSharedColumnsInRange)
{
    manager->setGategridMode (KvManager::POLY);
    manager->setGategridBlocksCount (16);

    for (int run = 0; run < 100; ++run)
    {
        manager->randomizeGategridBlocksForSelected();

        int shared = 0;
        for (int b = 0; b < 16; ++b)
        {
            ASSERT_LE (holders (b), 2);
            ASSERT_GE (holders (b), 1) << "a silent column while every riff could play it";
            shared += holders (b) == 2 ? 1 : 0;
        }
        // With one or two holders per column, at most 6 shared columns leave at least 10 of the 16
        // with a single holder, so a roll switches on 16 to 22 blocks in total.
        ASSERT_LE (shared, 6);
    }
}

TEST_F (GategridBlocks, DiceWithoutTargetsChangesAndAnnouncesNothing)
{
    BlockAnnouncements announced;
    // Listens on every riff, not just the selected one, so a stray announcement from any other
    // would show up as well.
    for (int r = 0; r < KvManager::numRiffs; ++r)
        riff (r).listeners.add (&announced);

    // In POLY no column rule switches other riffs' blocks.
    manager->setGategridMode (KvManager::POLY);
    // The only selected riff is then locked, which leaves the dice no target.
    manager->selectRiff (3);
    riff (3).locked = true;
    const auto before = pattern (3);

    manager->randomizeGategridBlocksForSelected();

    EXPECT_EQ (pattern (3), before);
    EXPECT_TRUE (announced.riffs.empty());

    riff (3).locked = false;
    manager->randomizeGategridBlocksForSelected();
    // Once unlocked, riff 3 is the only target and announces once per roll, not once per changed
    // block.
    EXPECT_EQ (announced.riffs, std::vector<int> { 3 });

    // The listener is a local, while the riffs belong to the fixture and outlive this body, so it
    // has to be removed from each of them.
    for (int r = 0; r < KvManager::numRiffs; ++r)
        riff (r).listeners.remove (&announced);
}

TEST_F (GategridBlocks, ShiftMovesUnlockedRiffsAndSettlesMonoColumns)
{
    manager->setGategridMode (KvManager::POLY);
    setPattern (0, "10000000");
    setPattern (1, "01000000");
    setPattern (2, "00100000");
    for (int r = 3; r < KvManager::numRiffs; ++r)
        setPattern (r, "00000000");
    riff (2).locked = true;
    manager->setGategridMode (KvManager::MONO);

    // Moves blocks one place later: riff 0 goes from block 0 to 1 and riff 1 from block 1 to 2,
    // where locked riff 2 already sits.
    manager->shiftGategridBlocksForSelected (1);

    // Riff 0 lands on the block riff 1 leaves in the same shift. That is no clash, because the
    // column rule applies to the positions after the move.
    EXPECT_EQ (pattern (0), "01000000");
    EXPECT_EQ (pattern (2), "00100000") << "a locked riff does not move";
    // Riff 1's block moved onto riff 2's column: the locked riff keeps it.
    EXPECT_EQ (pattern (1), "00000000");
}
} // namespace
