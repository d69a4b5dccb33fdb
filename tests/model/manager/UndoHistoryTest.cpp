#include "model/riff/RiffRollFixture.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace undo_history_test
{

using namespace riffroll;

namespace
{
class UndoHistoryTest : public RiffRollTest
{
protected:
    KvUndoHistory& history() { return manager->undoHistory; }

    // A change every snapshot notices: one step record of riff 2.
    void change (int value)
    {
        auto& r = riff (2);
        const juce::ScopedLock sl (r.lock);
        r.steps[0].density = (std::uint8_t) value;
    }

    int marker() { return riff (2).steps[0].density; }

    static bool sameStates (const std::array<KvSequencerState, 6>& a, const std::array<KvSequencerState, 6>& b)
    {
        for (size_t i = 0; i < a.size(); ++i)
            if (! (a[i] == b[i]))
                return false;
        return true;
    }

    // Equal in every field a restore brings back. Step records past the 32 steps a riff plays are
    // never restored (they keep whatever the riff holds), while a generation rewrites them: it
    // silences them all when it clears the notes, and a note ending on the pattern's end wakes
    // record 32. Everything else must match exactly.
    static bool sameRestoredStates (const std::array<KvSequencerState, 6>& actual,
                                    const std::array<KvSequencerState, 6>& expected)
    {
        auto comparable = actual;
        for (size_t i = 0; i < actual.size(); ++i)
            std::copy (std::begin (expected[i].steps) + 32, std::end (expected[i].steps),
                       std::begin (comparable[i].steps) + 32);
        return sameStates (comparable, expected);
    }
};

struct KeyScaleLockLog : KvManager::Listener
{
    std::vector<bool> values;
    void keyScaleLockChanged (bool on) override { values.push_back (on); }
};
} // namespace

TEST_F (UndoHistoryTest, NestedTransactionsRecordOnceAndUndoRestoresTheOuterStart)
{
    change (1);
    history().beginTransaction();
    change (2);
    history().beginTransaction();
    change (3);
    history().endTransaction();
    EXPECT_EQ (history().getDepth(), 1);

    history().undo();
    EXPECT_EQ (marker(), 1);
    EXPECT_EQ (history().getDepth(), 0) << "undo closes every open transaction";
    EXPECT_TRUE (history().getUndoList().empty());
    EXPECT_EQ (history().getRedoList().size(), 1u);
}

TEST_F (UndoHistoryTest, ATransactionOverAnUnchangedStateAddsNoRecord)
{
    history().beginTransaction();
    history().endTransaction();
    history().beginTransaction();
    history().endTransaction();
    EXPECT_EQ (history().getUndoList().size(), 1u);

    change (5);
    history().beginTransaction();
    history().endTransaction();
    EXPECT_EQ (history().getUndoList().size(), 2u);

    // The key-and-scale lock is part of a record.
    manager->setKeyScaleLock (! manager->keyScaleLock.load());
    history().beginTransaction();
    history().endTransaction();
    EXPECT_EQ (history().getUndoList().size(), 3u);
}

TEST_F (UndoHistoryTest, KeepsTheNewest64Records)
{
    for (int i = 1; i <= 65; ++i)
    {
        history().beginTransaction();
        change (i);
        history().endTransaction();
    }

    ASSERT_EQ (history().getUndoList().size(), KvUndoHistory::maxUndoRecords);

    for (int i = 0; i < 70; ++i)
        history().undo();

    // The state before the first transaction (density 1 of a fresh riff) is gone; the oldest
    // reachable one is the state after it.
    EXPECT_EQ (marker(), 1);
    EXPECT_EQ (history().getRedoList().size(), 64u);
}

TEST_F (UndoHistoryTest, ANewTransactionAfterUndoDropsTheRedoList)
{
    history().beginTransaction();
    change (7);
    history().endTransaction();
    history().undo();
    ASSERT_EQ (history().getRedoList().size(), 1u);

    history().beginTransaction();
    history().endTransaction();
    EXPECT_TRUE (history().getRedoList().empty());

    history().redo();
    EXPECT_EQ (marker(), 1) << "nothing left to redo";
}

TEST_F (UndoHistoryTest, UndoThenRedoReturnsIncludingTheKeyScaleLock)
{
    KeyScaleLockLog log;
    manager->listeners.add (&log);

    ASSERT_TRUE (manager->keyScaleLock.load());
    history().beginTransaction();
    change (9);
    manager->setKeyScaleLock (false);
    history().endTransaction();
    log.values.clear();

    history().undo();
    EXPECT_EQ (marker(), 1);
    EXPECT_TRUE (manager->keyScaleLock.load());
    EXPECT_EQ (log.values, std::vector<bool> { true });

    history().redo();
    EXPECT_EQ (marker(), 9);
    EXPECT_FALSE (manager->keyScaleLock.load());
    EXPECT_EQ (log.values, (std::vector<bool> { true, false }));
    EXPECT_EQ (history().getUndoList().size(), 1u);
    EXPECT_TRUE (history().getRedoList().empty());

    // An undo whose record holds the current flag announces nothing about it.
    history().beginTransaction();
    change (10);
    history().endTransaction();
    log.values.clear();
    history().undo();
    EXPECT_TRUE (log.values.empty());

    manager->listeners.remove (&log);
}

TEST_F (UndoHistoryTest, UndoAndRedoWithNothingStoredOnlyCloseTransactions)
{
    change (4);
    history().undo();
    EXPECT_EQ (marker(), 4);
    EXPECT_TRUE (history().getUndoList().empty());
    EXPECT_TRUE (history().getRedoList().empty());

    history().beginTransaction();
    history().beginTransaction();
    ASSERT_EQ (history().getDepth(), 2);
    change (6);
    history().redo();
    EXPECT_EQ (history().getDepth(), 0);
    EXPECT_EQ (marker(), 6);
    EXPECT_EQ (history().getUndoList().size(), 1u);
    EXPECT_TRUE (history().getRedoList().empty());

    history().endTransaction();
    EXPECT_EQ (history().getDepth(), 0) << "never below 0";

    // A transaction left open makes every later opening a nested one, until an undo or redo.
    history().beginTransaction();
    history().beginTransaction();
    change (8);
    history().endTransaction();
    history().beginTransaction();
    history().endTransaction();
    EXPECT_EQ (history().getUndoList().size(), 2u);
}

// A dice roll over six linked riffs is one step: undo brings back exactly the six riffs as they
// were, redo exactly the rolled ones. Both engines, and a second roll on top.
TEST_F (UndoHistoryTest, UndoAndRedoOfARollRestoreTheExactSixSnapshots)
{
    for (const std::uint8_t engine : { (std::uint8_t) 0, (std::uint8_t) 1 })
    {
        SCOPED_TRACE (engine == 0 ? "genre engine" : "legacy engine");
        KvGlobalSettingsManager::getInstance()->setRandomizationEngine (engine);
        history().clear();
        seedAll (engine + 3);

        for (int i = 0; i < 6; ++i)
            riff (i).setLink (true);

        const auto before = snapshotAll();

        history().beginTransaction();
        manager->forEachSelectedRiff ([] (KvSequencer& r) { r.randomize (5); });
        history().endTransaction();
        const auto rolled = snapshotAll();
        ASSERT_FALSE (sameStates (before, rolled));

        history().beginTransaction();
        manager->forEachSelectedRiff ([] (KvSequencer& r) { r.randomize (5); });
        history().endTransaction();
        const auto rolledTwice = snapshotAll();

        history().undo();
        EXPECT_TRUE (sameRestoredStates (snapshotAll(), rolled));
        history().undo();
        EXPECT_TRUE (sameRestoredStates (snapshotAll(), before));
        history().redo();
        EXPECT_TRUE (sameRestoredStates (snapshotAll(), rolled));
        history().redo();
        EXPECT_TRUE (sameRestoredStates (snapshotAll(), rolledTwice));
    }
}

// Undo and redo hold the processor's callback lock over all six riffs: a block rendering on
// another thread (which holds that lock for the whole block) sees either the riffs before or
// after, never a riff half restored.
TEST (UndoHistoryThreading, RestoresNeverInterleaveWithABlock)
{
    StandInProcessor processor;
    KvPlayhead playhead;
    KvManager manager (&processor, playhead);
    auto& history = manager.undoHistory;

    for (int i = 0; i < 6; ++i)
    {
        auto& r = *manager.sequencers[(size_t) i];
        r.random.setSeed (100 + i);
        r.dice.random.setSeed (200 + i);
    }

    history.beginTransaction();
    manager.forEachSelectedRiff ([] (KvSequencer& r) { r.randomize (5); });
    history.endTransaction();

    std::atomic<bool> done { false };
    std::atomic<int> blocks { 0 };
    std::atomic<int> torn { 0 };

    std::thread audio ([&] {
        while (! done.load())
        {
            const juce::ScopedLock sl (processor.getCallbackLock());
            std::array<KvSequencerState, 6> first;
            for (int i = 0; i < 6; ++i)
                first[(size_t) i] = KvSequencer::getState (manager, *manager.sequencers[(size_t) i]);
            std::this_thread::yield();
            for (int i = 0; i < 6; ++i)
                if (! (first[(size_t) i] == KvSequencer::getState (manager, *manager.sequencers[(size_t) i])))
                    ++torn;
            ++blocks;
        }
    });

    // Keep going until the block thread has run many blocks alongside, however the threads are
    // scheduled.
    for (int i = 0; i < 40 || blocks.load() < 40; ++i)
    {
        history.undo();
        history.redo();
        std::this_thread::yield();
    }

    done = true;
    audio.join();
    lurvex::test::pumpMessages (20);

    EXPECT_EQ (torn.load(), 0);
    EXPECT_GT (blocks.load(), 0);
}

} // namespace undo_history_test
