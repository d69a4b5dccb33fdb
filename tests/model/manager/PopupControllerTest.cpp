/*
 * Checks how popup requests travel from addPopupMessage through the controller's queue to
 * popMessage. A request made on the message thread is queued and announced before the call
 * returns, while one from another thread waits until the message loop is pumped. The test body
 * itself plays the message thread, so nothing from a worker shows up until it pumps. Popping hands
 * back type, text and result callback, oldest first.
 */
#include "model/manager/KvPopupController.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

using lurvex::test::pumpMessages;
using lurvex::test::pumpMessagesUntil;

namespace
{
// onMessageThread starts true and is only ever ANDed, so a single call from another thread turns
// it false for good. It says something only once calls is above 0.
struct CountingListener : KvPopupController::Listener
{
    void popupMessageAdded() override
    {
        ++calls;
        onMessageThread = onMessageThread && juce::MessageManager::existsAndIsCurrentThread();
    }

    int calls = 0;
    bool onMessageThread = true;
};

struct Popped
{
    KvPopupType type;
    juce::String message;
    std::function<void (int)> onResult;
};

// Each successful popMessage overwrites the three fields of p, and push_back then stores a copy,
// so one Popped serves the whole loop. The queue is empty afterwards.
std::vector<Popped> drain (KvPopupController& c)
{
    std::vector<Popped> out;
    Popped p { KvPopupType::blank, {}, {} };
    while (c.popMessage (p.type, p.message, p.onResult))
        out.push_back (p);
    return out;
}

TEST (PopupController, MessageThreadRequestsAreQueuedAtOnceInOrder)
{
    KvPopupController controller;
    CountingListener listener;
    controller.listeners.add (&listener);

    int answer = 0;
    controller.addPopupMessage (KvPopupType::presetLoadFailed, "first", {});
    EXPECT_EQ (controller.queue.size(), 1u) << "queued before addPopupMessage returns";
    controller.addPopupMessage (KvPopupType::confirmPresetDelete, "second", [&] (int r) { answer = r; });
    controller.addPopupMessage (KvPopupType::midiFileTruncated, "third", {});
    EXPECT_EQ (listener.calls, 3);

    const auto popped = drain (controller);
    ASSERT_EQ (popped.size(), 3u);
    EXPECT_EQ (popped[0].type, KvPopupType::presetLoadFailed);
    EXPECT_EQ (popped[0].message, "first");
    EXPECT_FALSE (popped[0].onResult);
    EXPECT_EQ (popped[1].type, KvPopupType::confirmPresetDelete);
    EXPECT_EQ (popped[1].message, "second");
    // Has to be an ASSERT, since calling an empty std::function on the next line would throw.
    ASSERT_TRUE (popped[1].onResult);
    popped[1].onResult (-1);
    EXPECT_EQ (answer, -1);
    EXPECT_EQ (popped[2].type, KvPopupType::midiFileTruncated);

    controller.listeners.remove (&listener);
}

TEST (PopupController, PopOnEmptyQueueLeavesOutputsAlone)
{
    KvPopupController controller;

    KvPopupType type = KvPopupType::pluginLoadFailed;
    juce::String message ("untouched");
    bool called = false;
    // All three outputs start with recognisable values, and the callback is run at the end to
    // prove that it is still the same one.
    std::function<void (int)> onResult = [&] (int) { called = true; };

    EXPECT_FALSE (controller.popMessage (type, message, onResult));
    EXPECT_EQ (type, KvPopupType::pluginLoadFailed);
    EXPECT_EQ (message, "untouched");
    ASSERT_TRUE (onResult);
    onResult (0);
    EXPECT_TRUE (called);
}

TEST (PopupController, OtherThreadRequestArrivesOnlyWhenTheMessageThreadRuns)
{
    KvPopupController controller;
    CountingListener listener;
    controller.listeners.add (&listener);

    std::thread worker ([&] { controller.addPopupMessage (KvPopupType::packExportFailed, "from a job", {}); });
    // After the join the request has certainly been made, so an empty queue below means it is
    // waiting for the message loop, not that the worker was slow.
    worker.join();

    EXPECT_TRUE (controller.queue.empty()) << "nothing touches the queue off the message thread";
    EXPECT_EQ (listener.calls, 0);

    ASSERT_TRUE (pumpMessagesUntil ([&] { return ! controller.queue.empty(); }));
    EXPECT_EQ (listener.calls, 1);
    EXPECT_TRUE (listener.onMessageThread);

    const auto popped = drain (controller);
    ASSERT_EQ (popped.size(), 1u);
    EXPECT_EQ (popped[0].type, KvPopupType::packExportFailed);
    EXPECT_EQ (popped[0].message, "from a job");

    controller.listeners.remove (&listener);
}

TEST (PopupController, RequestPostedToADestroyedControllerIsDropped)
{
    auto controller = std::make_unique<KvPopupController>();

    std::thread worker ([&] { controller->addPopupMessage (KvPopupType::imageLoadFailed, {}, [] (int) {}); });
    worker.join();

    // Frees the controller while the worker's request is still undelivered, because no messages
    // have been pumped since it was made.
    controller.reset();
    pumpMessages (30); // delivering the posted request must not touch the freed controller
    SUCCEED();
}

TEST (PopupControllerThreading, RequestsFromTwoThreadsKeepEachThreadsOrder)
{
    KvPopupController controller;
    constexpr int perThread = 200;

    auto producer = [&] (KvPopupType type) {
        for (int i = 0; i < perThread; ++i)
            controller.addPopupMessage (type, juce::String (i), {});
    };

    std::thread a (producer, KvPopupType::presetSaveFailed);
    std::thread b (producer, KvPopupType::presetLoadFailed);

    // The message thread keeps delivering while the producers run.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return controller.queue.size() == 2 * perThread; }, 10000));
    a.join();
    b.join();

    int nextA = 0, nextB = 0;
    for (const auto& p : drain (controller))
    {
        // Only the order within one type is checked. A0 B0 B1 A1 passes, because each counter sees
        // 0 then 1, while A1 before A0 fails at once.
        int& next = p.type == KvPopupType::presetSaveFailed ? nextA : nextB;
        EXPECT_EQ (p.message.getIntValue(), next);
        ++next;
    }

    EXPECT_EQ (nextA, perThread);
    EXPECT_EQ (nextB, perThread);
}
} // namespace
