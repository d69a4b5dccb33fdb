// What the riff rows need of the riff: the lock setter and its notice, the whole-riff roll in a
// given dice mode, and the activity level the meter reads.
#include "library/KvRiffRecord.h"
#include "model/riff/RiffRollFixture.h"

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace
{
using riffroll::notesOf;

struct LockLog : KvSequencer::Listener, KvManager::Listener
{
    std::vector<std::string> calls;
    void lockedChanged (std::uint8_t riff, bool locked) override
    {
        calls.push_back ("locked " + std::to_string (riff) + (locked ? " on" : " off"));
    }
    void diceModeChanged (KvDiceMode mode) override { calls.push_back ("diceMode " + std::to_string ((int) mode)); }
};

class RiffRowModel : public riffroll::RiffRollTest
{
};
} // namespace

TEST_F (RiffRowModel, TheLockSetterStoresAndAnnouncesChangesOnly)
{
    auto& r = riff (3);
    LockLog log;
    r.listeners.add (&log);

    r.setLocked (true);
    r.setLocked (true);
    EXPECT_TRUE (r.locked.load());
    EXPECT_EQ (log.calls, std::vector<std::string> ({ "locked 3 on" }));

    // A locked riff is left alone by a roll in any mode.
    fillWithEverything (r);
    const auto before = notesOf (r);
    r.randomize (5, KvDiceMode::Remix);
    r.randomize (5, KvDiceMode::Random);
    EXPECT_EQ (notesOf (r), before);

    // A stored riff brings its lock through the setter, so the rows hear of it.
    auto record = kvrec::KvRiffRecord {};
    record.locked = false;
    kvrec::applyRiffRecord (r, record, 8);
    lurvex::test::pumpMessages (5);
    EXPECT_FALSE (r.locked.load());
    EXPECT_EQ (log.calls.back(), "locked 3 off");
    r.listeners.remove (&log);

    EXPECT_EQ (r.midiActivityLevel.load(), 0);
}

// The rows' regenerate and remix roll in their own mode: the riff comes out as it would with the
// manager switched to that mode, and the manager's mode is never touched.
TEST_F (RiffRowModel, ARollInAGivenModeMatchesTheManagersModeAndLeavesItAlone)
{
    for (const auto mode : { KvDiceMode::Random, KvDiceMode::Remix })
    {
        const auto other = mode == KvDiceMode::Random ? KvDiceMode::Remix : KvDiceMode::Random;
        auto& r = riff (2);
        fillWithEverything (r);
        const auto start = KvSequencer::getState (*manager, r);

        seedAll (9);
        manager->diceMode = mode;
        r.randomize (5);
        const auto expected = notesOf (r);
        ASSERT_FALSE (expected.empty());

        KvSequencer::setState (*manager, r, start, false);
        seedAll (9);
        manager->diceMode = other;
        LockLog log;
        manager->listeners.add (&log);
        r.randomize (5, mode);
        lurvex::test::pumpMessages (5);
        manager->listeners.remove (&log);

        EXPECT_EQ (notesOf (r), expected) << (int) mode;
        EXPECT_EQ (manager->diceMode.load(), other) << (int) mode;
        EXPECT_TRUE (log.calls.empty()) << (int) mode;
    }
}

// The lock button and a MIDI command on the audio thread set the lock while the riff is rolled
// on another thread: the setter's compare and store, and the roll's check, never race.
TEST (RiffRowModelThreading, TheLockSetterAgainstRollsOnAnotherThread)
{
    KvPlayhead playhead;
    KvManager manager { nullptr, playhead };
    auto& riff = *manager.sequencers[2];
    riff.addNote (0, 100, 60, 0, 0);
    riff.addNote (400, 100, 64, 0, 0);

    std::atomic<bool> done { false };
    std::atomic<int> toggles { 0 };
    // However the threads are scheduled (on a busy machine the rolls could all be over before the
    // toggling began), the rolls go on until the lock has been switched beside them.
    std::thread roller ([&] {
        for (int i = 0; i < 200 || toggles.load() < 20; ++i)
            riff.randomize (5, KvDiceMode::Remix);
        done = true;
    });
    while (! done.load())
    {
        riff.setLocked (toggles.load() % 2 == 0);
        ++toggles;
        std::this_thread::yield();
    }
    roller.join();
    riff.setLocked (false);
    lurvex::test::pumpMessages (20);
    EXPECT_FALSE (riff.locked.load());
    EXPECT_GE (toggles.load(), 20);
}
