/*
 * Checks that KvListenerList calls its listeners in the order of adding, copes with changes made
 * during a dispatch, and turns calls from other threads into deliveries on the message thread. The
 * recorders write to one log owned by the fixture, so a single comparison covers the order across
 * listeners. Calls on the test's own thread run at once, while those made through onWorker reach
 * the log only when the test pumps messages.
 */
#include "model/core/KvListenerList.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace
{
// The callbacks take no argument, a plain value or class types by const reference, so posted calls
// have to carry each kind.
struct Probe
{
    virtual ~Probe() = default;
    virtual void ping() {}
    virtual void number (int) {}
    virtual void labelled (std::uint8_t, const juce::String&) {}
    virtual void span (std::uint8_t, const juce::Range<int>&) {}
};

using Log = std::vector<std::string>;

// Records every callback as "<name>:<what>" and runs an optional action inside ping().
struct Recorder : Probe
{
    Recorder (std::string n, Log& l) : name (std::move (n)), log (l) {}

    void ping() override
    {
        log.push_back (name);
        if (onPing)
            onPing();
    }

    void number (int v) override
    {
        log.push_back (name + ":" + std::to_string (v));
        // Once false the flag stays false, so later correct deliveries can't hide one on a wrong
        // thread.
        onMessageThread = onMessageThread && juce::MessageManager::existsAndIsCurrentThread();
    }

    void labelled (std::uint8_t riff, const juce::String& text) override
    {
        log.push_back (name + ":" + std::to_string (riff) + ":" + text.toStdString());
    }

    void span (std::uint8_t riff, const juce::Range<int>& r) override
    {
        log.push_back (name + ":" + std::to_string (riff) + ":" + std::to_string (r.getStart()) + "-"
                       + std::to_string (r.getEnd()));
    }

    std::string name;
    Log& log;
    std::function<void()> onPing;
    bool onMessageThread = true;
};

// Runs a function on a separate thread and waits for it: the calls it makes are "off the message thread".
void onWorker (const std::function<void()>& fn)
{
    std::thread t (fn);
    // Joining keeps the caller's locals alive while fn uses them by reference, and makes its
    // writes visible to the test without a lock.
    t.join();
}

struct ListenerListFixture : ::testing::Test
{
    // Runs while the log and recorders still exist but after the test body's local list is gone,
    // so leftover messages are drained here and not during the next test.
    void TearDown() override { lurvex::test::pumpMessages (5); }

    Log log;
    Recorder a { "a", log }, b { "b", log }, c { "c", log }, d { "d", log };
};

using ListenerList = ListenerListFixture;
} // namespace

TEST_F (ListenerList, CallsInTheOrderOfAddingIgnoringNullAndDuplicates)
{
    KvListenerList<Probe> list;
    list.add (&c);
    list.add (&a);
    list.add (nullptr);
    list.add (&c);
    list.add (&b);
    list.add (&a);

    EXPECT_EQ (list.size(), 3);
    list.call (&Probe::ping);
    EXPECT_EQ (log, (Log { "c", "a", "b" }));

    log.clear();
    list.remove (&d); // never added
    list.remove (&a);
    list.remove (&a);
    list.add (&a); // re-added goes to the end
    list.call (&Probe::ping);
    EXPECT_EQ (log, (Log { "c", "b", "a" }));
}

TEST_F (ListenerList, CallBeforeAnyListenerWasAddedDoesNothingOnAnyThread)
{
    KvListenerList<Probe> list;
    list.call (&Probe::ping);
    list.remove (&a);
    EXPECT_TRUE (list.isEmpty());

    std::int64_t allocations = -1;
    onWorker ([&] {
        // Created inside the worker, after the thread has started, so the cost of starting the
        // thread isn't counted.
        lurvex::test::AllocationCounter counter;
        list.call (&Probe::number, 7);
        allocations = counter.count();
    });

    EXPECT_EQ (allocations, 0) << "an uninitialised list must not post anything";
}

TEST_F (ListenerList, ChangesMadeInsideADispatch)
{
    // first is the log of the dispatch in which b acts, second that of a plain dispatch
    // afterwards. Together they fix the rules: a removed listener that hasn't been reached is
    // skipped, one added meanwhile waits for the next call, and removing an earlier one makes
    // nobody else miss a turn.
    struct Case
    {
        const char* what;
        std::function<void (KvListenerList<Probe>&, ListenerListFixture&)> arrange;
        Log first, second;
    };

    // Listeners a, b, c are added in that order; the arrange step installs b's action.
    const std::vector<Case> cases {
        { "b removes itself",
          [] (auto& list, auto& f) { f.b.onPing = [&] { list.remove (&f.b); }; },
          { "a", "b", "c" },
          { "a", "c" } },
        { "b removes the later c",
          [] (auto& list, auto& f) { f.b.onPing = [&] { list.remove (&f.c); }; },
          { "a", "b" },
          { "a", "b" } },
        { "b removes the earlier a",
          [] (auto& list, auto& f) { f.b.onPing = [&] { list.remove (&f.a); }; },
          { "a", "b", "c" },
          { "b", "c" } },
        { "b removes everybody",
          [] (auto& list, auto& f) { f.b.onPing = [&] { list.remove (&f.a); list.remove (&f.b); list.remove (&f.c); }; },
          { "a", "b" },
          {} },
        { "b adds d",
          [] (auto& list, auto& f) { f.b.onPing = [&] { list.add (&f.d); }; },
          { "a", "b", "c" },
          { "a", "b", "c", "d" } },
        { "b removes itself and re-adds itself",
          [] (auto& list, auto& f) { f.b.onPing = [&] { list.remove (&f.b); list.add (&f.b); }; },
          { "a", "b", "c" },
          { "a", "c", "b" } },
    };

    for (const auto& tc : cases)
    {
        SCOPED_TRACE (tc.what);
        log.clear();
        // The recorders outlive each case's list, so an action left over would refer to a list
        // that no longer exists.
        for (auto* r : { &a, &b, &c, &d })
            r->onPing = nullptr;

        KvListenerList<Probe> list;
        list.add (&a);
        list.add (&b);
        list.add (&c);
        tc.arrange (list, *this);

        list.call (&Probe::ping);
        EXPECT_EQ (log, tc.first);

        log.clear();
        b.onPing = nullptr;
        list.call (&Probe::ping);
        EXPECT_EQ (log, tc.second);
    }
}

TEST_F (ListenerList, NestedDispatchKeepsTheOuterOneConsistent)
{
    KvListenerList<Probe> list;
    list.add (&a);
    list.add (&b);
    list.add (&c);

    // Inside the outer call, b triggers an inner call once and removes a there.
    bool nested = false;
    b.onPing = [&] {
        if (nested)
            return;
        // Set before the inner call, which reaches b again and would otherwise recurse without
        // end.
        nested = true;
        // Moves b from place 1 to 0 and c from 2 to 1 while the outer dispatch stands at b. A
        // dispatch that simply went on to place 2 would miss c; the second c in the expected log
        // shows that it is still reached.
        list.remove (&a);
        list.call (&Probe::ping);
    };

    list.call (&Probe::ping);
    // outer: a, b -> inner: b, c -> outer continues with c only once
    EXPECT_EQ (log, (Log { "a", "b", "b", "c", "c" }));
}

TEST_F (ListenerList, ListDestroyedByOneOfItsCallbacksStopsTheDispatch)
{
    auto list = std::make_unique<KvListenerList<Probe>>();
    list->add (&a);
    list->add (&b);
    list->add (&c);
    b.onPing = [&] { list.reset(); };

    // Would read freed memory (caught by the sanitizer build) if the dispatch carried on.
    auto* raw = list.get();
    // raw dangles once b has run, so the check below uses only the log, which the fixture owns.
    raw->call (&Probe::ping);
    EXPECT_EQ (log, (Log { "a", "b" }));
}

TEST_F (ListenerList, CallsFromAnotherThreadArePostedWithCopiesOfTheArguments)
{
    KvListenerList<Probe> list;
    list.add (&a);
    list.add (&b);

    onWorker ([&] {
        juce::String text ("first");
        juce::Range<int> range (1, 5);
        int value = 10;

        list.call (&Probe::number, value);
        list.call (&Probe::labelled, std::uint8_t { 3 }, text);
        list.call (&Probe::span, std::uint8_t { 4 }, range);

        // Changed right after the calls: the deliveries must still see the old values.
        value = 99;
        text = "changed";
        range = { 7, 8 };
        list.call (&Probe::number, value);
    });

    // The worker has been joined and nothing pumped yet, so an entry here could come only from a
    // direct call on the worker.
    EXPECT_TRUE (log.empty()) << "a call from another thread must not run the listeners on that thread";

    ASSERT_TRUE (lurvex::test::pumpMessagesUntil ([&] { return log.size() == 8; }));
    EXPECT_EQ (log, (Log { "a:10", "b:10", "a:3:first", "b:3:first", "a:4:1-5", "b:4:1-5", "a:99", "b:99" }));
    EXPECT_TRUE (a.onMessageThread && b.onMessageThread);
}

TEST_F (ListenerList, PostedCallsAreDeliveredOncePerCallInOrder)
{
    KvListenerList<Probe> list;
    list.add (&a);

    onWorker ([&] {
        for (int i = 0; i < 50; ++i)
            list.call (&Probe::number, i);
    });

    ASSERT_TRUE (lurvex::test::pumpMessagesUntil ([&] { return log.size() >= 50; }));
    // The wait can end at the 50th entry; pumping on gives a duplicate delivery time to show up in
    // the comparison.
    lurvex::test::pumpMessages (10);

    Log expected;
    for (int i = 0; i < 50; ++i)
        expected.push_back ("a:" + std::to_string (i));
    EXPECT_EQ (log, expected);
}

TEST_F (ListenerList, PostedCallFindsTheListenersPresentAtDelivery)
{
    KvListenerList<Probe> list;
    list.add (&a);
    list.add (&b);

    // Returns only after the call has been made, and its delivery waits until the test pumps.
    onWorker ([&] { list.call (&Probe::number, 1); });

    // Between posting and delivery: b leaves, c arrives.
    list.remove (&b);
    list.add (&c);

    ASSERT_TRUE (lurvex::test::pumpMessagesUntil ([&] { return log.size() == 2; }));
    lurvex::test::pumpMessages (10);
    EXPECT_EQ (log, (Log { "a:1", "c:1" }));
}

TEST_F (ListenerList, PostedCallToADestroyedListIsDropped)
{
    auto list = std::make_unique<KvListenerList<Probe>>();
    list->add (&a);

    onWorker ([&] {
        list->call (&Probe::number, 1);
        list->call (&Probe::labelled, std::uint8_t { 0 }, juce::String ("gone"));
    });

    // Both calls are still queued here, since nothing has pumped since they were made.
    list.reset();
    lurvex::test::pumpMessages (30);
    EXPECT_TRUE (log.empty());

    // A second list at possibly the same address must not receive the old calls either.
    KvListenerList<Probe> other;
    other.add (&b);
    lurvex::test::pumpMessages (10);
    EXPECT_TRUE (log.empty());
}

// Several workers post while the message thread changes the listeners and pumps; then the list is
// destroyed with calls still queued. Run under ThreadSanitizer in CI.
TEST (ListenerListThreading, WorkersPostWhileTheMessageThreadChangesListeners)
{
    struct Counter : Probe
    {
        void number (int) override { ++count; }
        // A plain int is enough because deliveries run on the message thread, the same thread that
        // reads it.
        int count = 0;
    };

    constexpr int numWorkers = 4;
    constexpr int callsPerWorker = 500;

    Counter steady, flickering;
    auto list = std::make_unique<KvListenerList<Probe>>();
    list->add (&steady);

    std::atomic<int> finished { 0 };
    std::vector<std::thread> workers;

    for (int w = 0; w < numWorkers; ++w)
        workers.emplace_back ([&] {
            for (int i = 0; i < callsPerWorker; ++i)
                list->call (&Probe::number, i);
            // Counted after the worker's last call, so the loop below keeps changing listeners
            // until all the calls are made.
            ++finished;
        });

    while (finished.load() < numWorkers)
    {
        list->add (&flickering);
        lurvex::test::pumpMessages (1);
        list->remove (&flickering);
        lurvex::test::pumpMessages (1);
    }

    for (auto& t : workers)
        t.join();

    // steady is never removed, so it must get all 4 * 500 = 2000 calls, however often flickering
    // came and went.
    ASSERT_TRUE (lurvex::test::pumpMessagesUntil ([&] { return steady.count == numWorkers * callsPerWorker; }, 10000));

    // Calls still queued when the list goes away are dropped.
    std::thread late ([&] {
        for (int i = 0; i < 100; ++i)
            list->call (&Probe::number, i);
    });
    // The thread must end before the reset, as it calls through list. Nothing pumps in between, so
    // its 100 calls are still queued when the list goes and the count must stay at 2000.
    late.join();
    list.reset();
    lurvex::test::pumpMessages (30);
    EXPECT_EQ (steady.count, numWorkers * callsPerWorker);
}
