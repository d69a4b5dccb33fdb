/*
 * Tests how randomizeRemixGategrids and keepOneRiffPerGategridBlock rewrite the blocks of six
 * riffs. Mode, complexity, block count, selection, links and riff locks are set on the fixture's
 * manager, while the blocks and block locks live in a separate KvRemixStates that the call changes
 * in place. The tests therefore set up the manager first, then run the call and compare the states
 * with an earlier copy or a fixed expectation.
 */
#include "engine/KvPlayhead.h"
#include "model/manager/KvManager.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
struct RemixGategridTest : ::testing::Test
{
    RemixGategridTest() { lurvex::test::pumpMessages (5); }

    // Bit i locks riff i and a clear bit unlocks it, so each call replaces the locks of all six
    // riffs: 1 << 3 leaves only riff 3 locked, and 0 clears them all.
    void setRiffLocks (std::uint8_t lockedMask)
    {
        for (int i = 0; i < 6; ++i)
            manager.sequencers[(std::size_t) i]->locked = ((lockedMask >> i) & 1) != 0;
    }

    // Random blocks and, with the given odds, random block locks in every snapshot.
    KvRemixStates randomStates (juce::Random& r, float lockOdds)
    {
        KvRemixStates states;
        for (auto& s : states)
            for (int b = 0; b < 16; ++b)
            {
                s.gategridBlocks[b] = r.nextBool() ? 1 : 0;
                // nextFloat is never below 0, so odds of 0 lock nothing. The draw is spent either
                // way.
                s.gategridLocks[b] = r.nextFloat() < lockOdds ? 1 : 0;
            }
        return states;
    }

    // Must stay above manager: members are built in declaration order, and manager is given the
    // playhead when it is built.
    KvPlayhead playhead;
    KvManager manager { nullptr, playhead };
};

bool isRiffLocked (const KvManager& m, int i) { return m.sequencers[(std::size_t) i]->locked.load(); }
} // namespace

TEST_F (RemixGategridTest, InvariantsHoldOverManyRuns)
{
    // One generator makes the cases and the other feeds the call under test, so the number of
    // draws the call makes cannot change the cases.
    juce::Random setup (20261217);
    juce::Random random (7);

    for (const auto mode : { KvManager::MONO, KvManager::POLY })
    {
        for (const auto complexity : { KvManager::LOW, KvManager::MED, KvManager::HIGH })
        {
            for (const int blocks : { 1, 3, 8, 16 })
            {
                manager.setGategridMode (mode);
                manager.setGategridComplexity (complexity);
                manager.gategridBlocksCount = (std::uint8_t) blocks;

                for (int run = 0; run < 60; ++run)
                {
                    // Selection, links and riff locks vary from run to run.
                    manager.setSelectedRiffsMask ((std::uint8_t) setup.nextInt (64));
                    for (int i = 0; i < 6; ++i)
                        manager.sequencers[(std::size_t) i]->link = setup.nextBool();
                    // About one run in four draws a lock mask; the rest pass 0, which also clears
                    // the locks left by the run before.
                    setRiffLocks ((std::uint8_t) (setup.nextInt (4) == 0 ? setup.nextInt (64) : 0));

                    const auto before = randomStates (setup, run % 3 == 0 ? 0.0f : 0.2f);
                    auto after = before;
                    randomizeRemixGategrids (manager, after, random);

                    const std::string where = std::string (mode == KvManager::MONO ? "MONO" : "POLY") + " c"
                        + std::to_string (complexity) + " B" + std::to_string (blocks) + " run " + std::to_string (run);
                    SCOPED_TRACE (where);

                    bool anyActing = false;
                    // A riff acts when it is not locked and is selected or linked. Without one the
                    // call must leave every block alone, even where several riffs already share a
                    // block in MONO.
                    for (int i = 0; i < 6; ++i)
                        anyActing = anyActing || (! isRiffLocked (manager, i) && manager.isRiffSelectedOrLinked ((std::uint8_t) i));

                    for (int b = 0; b < 16; ++b)
                    {
                        int protectedOn = 0, freeOn = 0, othersOn = 0;

                        for (int i = 0; i < 6; ++i)
                        {
                            const bool was = before[(std::size_t) i].gategridBlocks[b] != 0;
                            const bool is = after[(std::size_t) i].gategridBlocks[b] != 0;
                            const bool blockLocked = before[(std::size_t) i].gategridLocks[b] != 0;
                            const bool eligible = ! isRiffLocked (manager, i) && manager.isRiffSelectedOrLinked ((std::uint8_t) i);

                            EXPECT_EQ (after[(std::size_t) i].gategridLocks[b], before[(std::size_t) i].gategridLocks[b]);

                            if (b >= blocks || blockLocked || isRiffLocked (manager, i) || ! anyActing)
                            {
                                EXPECT_EQ (is, was) << "riff " << i << " block " << b;
                            }
                            else if (! eligible)
                            {
                                // An idle riff never gains a block. In POLY its block must be
                                // exactly as before; in MONO it may also go from on to off.
                                EXPECT_TRUE (is == was || (mode == KvManager::MONO && was && ! is))
                                    << "an idle riff only loses a block to the MONO rule; riff " << i << " block " << b;
                            }

                            // Blocks past the count keep their random input, which may break the
                            // limits below, so they are left out of the sums.
                            if (b >= blocks || ! is)
                                continue;

                            if (blockLocked || isRiffLocked (manager, i))
                                ++protectedOn;
                            else if (eligible)
                                ++freeOn;
                            else
                                ++othersOn;
                        }

                        if (! anyActing)
                            continue;

                        // Protected blocks cannot be switched off, so they may pass the limit on
                        // their own. In MONO a single one leaves no room for any other riff. In
                        // POLY the acting riffs get what is left of two: one protected and no idle
                        // holder leave one, three protected give max (0, -1) = 0.
                        if (mode == KvManager::MONO)
                            EXPECT_LE (freeOn + othersOn, protectedOn > 0 ? 0 : 1) << "block " << b;
                        else
                            EXPECT_LE (freeOn, std::max (0, 2 - protectedOn - othersOn)) << "block " << b;
                    }
                }
            }
        }
    }
}

TEST_F (RemixGategridTest, NothingChangesWithoutAnActingUnlockedRiff)
{
    juce::Random setup (3);
    juce::Random random (4);
    const auto before = randomStates (setup, 0.1f);

    setRiffLocks (0x3f);
    auto after = before;
    randomizeRemixGategrids (manager, after, random);
    EXPECT_EQ (after, before);

    // Only riff 3 selected, and it is locked: nobody acts.
    setRiffLocks (1 << 3);
    // The other five riffs have just been unlocked, so now it is the selection that keeps them
    // from acting. The states are reused because the check above expects them unchanged.
    manager.setSelectedRiffsMask (1 << 3);
    randomizeRemixGategrids (manager, after, random);
    EXPECT_EQ (after, before);
}

TEST_F (RemixGategridTest, MonoWithOneActingRiffFillsEveryBlock)
{
    juce::Random random (11);

    for (const auto complexity : { KvManager::LOW, KvManager::MED, KvManager::HIGH })
    {
        manager.setGategridMode (KvManager::MONO);
        manager.setGategridComplexity (complexity);
        manager.gategridBlocksCount = 16;
        manager.setSelectedRiffsMask (1 << 2);

        KvRemixStates states; // every block off everywhere
        randomizeRemixGategrids (manager, states, random);

        for (int b = 0; b < 16; ++b)
            for (int i = 0; i < 6; ++i)
                EXPECT_EQ (states[(std::size_t) i].gategridBlocks[b], i == 2 ? 1 : 0) << complexity << " " << b << " " << i;
    }
}

TEST_F (RemixGategridTest, KeepOneRiffPerBlockPrefersLockedHolders)
{
    struct Case
    {
        std::vector<int> on;
        std::vector<int> blockLocked;
        std::uint8_t riffLocks;
        std::vector<int> mayRemain; // the keeper is one of these
        std::vector<int> mustRemain;
    };

    // In the second case the lock on riff 3's block makes it the keeper, so 0 and 5 lose theirs.
    // In the third, riff 0 is locked as a whole and riff 5 by its block, so only riff 3 loses.
    const std::vector<Case> cases {
        { { 0, 3, 5 }, {}, 0, { 0, 3, 5 }, {} },
        { { 0, 3, 5 }, { 3 }, 0, { 3 }, { 3 } },
        { { 0, 3, 5 }, { 5 }, 1 << 0, { 0, 5 }, { 0, 5 } }, // two locked holders both stay
        { { 4 }, {}, 0, { 4 }, { 4 } },
    };

    juce::Random random (5);

    for (const auto& c : cases)
    {
        for (int repeat = 0; repeat < 20; ++repeat)
        {
            KvRemixStates states;
            for (const int i : c.on)
                states[(std::size_t) i].gategridBlocks[6] = 1;
            for (const int i : c.blockLocked)
                states[(std::size_t) i].gategridLocks[6] = 1;
            setRiffLocks (c.riffLocks);

            keepOneRiffPerGategridBlock (manager, states, 6, random);

            int remaining = 0;
            for (int i = 0; i < 6; ++i)
            {
                if (states[(std::size_t) i].gategridBlocks[6] == 0)
                    continue;
                ++remaining;
                EXPECT_NE (std::find (c.mayRemain.begin(), c.mayRemain.end(), i), c.mayRemain.end()) << i;
            }

            for (const int i : c.mustRemain)
                EXPECT_EQ (states[(std::size_t) i].gategridBlocks[6], 1);
            // The first case has no fixed keeper, so max (1, 0) = 1 remains; two locked holders
            // make it 2.
            EXPECT_EQ (remaining, std::max<int> (1, (int) c.mustRemain.size()));
        }
    }

    setRiffLocks (0);
}
