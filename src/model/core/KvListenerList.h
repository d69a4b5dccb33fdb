#pragma once

#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

// Observer list of the model objects. Listeners are called in the order they were added. A call made
// on the message thread runs the listeners at once; a call made on any other thread (the audio thread,
// a worker) is posted to the message thread as one message carrying copies of the arguments, so
// observers — user-interface objects — are only ever touched on the message thread.
//
// add and remove belong on the message thread; call may come from any thread.
//
// A posted call holds only a weak reference to the list's storage: when the list is destroyed before
// the message is delivered, the message does nothing. Listeners are looked up at delivery, so one
// removed in the meantime is not called and one added in the meantime is.
template <typename ListenerType>
class KvListenerList
{
public:
    KvListenerList() = default;

    ~KvListenerList()
    {
        // Stops any dispatch that is running further up this thread's stack (a callback destroying
        // the owner) and any message still in the queue from touching the listeners.
        if (auto* c = core.get())
            c->clear();
    }

    KvListenerList (const KvListenerList&) = delete;
    KvListenerList& operator= (const KvListenerList&) = delete;

    // Registers a listener; null and already registered listeners are ignored.
    void add (ListenerType* listener)
    {
        if (listener == nullptr)
            return;

        std::call_once (initFlag, [this] {
            core = std::make_shared<Core>();
            initialised.store (true, std::memory_order_release);
        });

        core->add (listener);
    }

    // Unregisters a listener; one that is not registered is ignored. Safe inside a callback of this list.
    void remove (ListenerType* listener)
    {
        if (isInitialised())
            core->remove (listener);
    }

    // Calls the method on every listener, at once on the message thread, otherwise later on it.
    template <typename... Params, typename... Args>
    void call (void (ListenerType::*method) (Params...), Args&&... args)
    {
        static_assert (sizeof...(Params) == sizeof...(Args), "argument count does not match the callback");

        if (! isInitialised())
            return;

        if (juce::MessageManager::existsAndIsCurrentThread())
        {
            auto keepAlive = core; // a callback may destroy the owner of this list
            keepAlive->dispatch ([&] (ListenerType& l) { (l.*method) (args...); });
            return;
        }

        (new PostedCall<Params...> (core, method, std::forward<Args> (args)...))->post();
    }

    // Listener count; for the message thread only.
    int size() const { return isInitialised() ? core->size() : 0; }
    bool isEmpty() const { return size() == 0; }

private:
    class Core
    {
    public:
        void add (ListenerType* listener)
        {
            for (auto* l : items)
                if (l == listener)
                    return;

            // A dispatch in progress keeps its end, so the newcomer is first called by the next one.
            items.push_back (listener);
        }

        void remove (ListenerType* listener)
        {
            for (std::size_t i = 0; i < items.size(); ++i)
            {
                if (items[i] != listener)
                    continue;

                items.erase (items.begin() + (std::ptrdiff_t) i);

                for (auto* it = iterations; it != nullptr; it = it->outer)
                {
                    if (i < it->next)
                        --it->next;

                    if (i < it->end)
                        --it->end;
                }

                return;
            }
        }

        void clear()
        {
            items.clear();

            for (auto* it = iterations; it != nullptr; it = it->outer)
                it->next = it->end = 0;
        }

        int size() const { return (int) items.size(); }

        template <typename Fn>
        void dispatch (Fn&& fn)
        {
            Iteration iteration { 0, items.size(), iterations };
            iterations = &iteration;

            struct Unlink
            {
                Core& core;
                Iteration& iteration;
                ~Unlink() { core.iterations = iteration.outer; }
            } unlink { *this, iteration };

            while (iteration.next < iteration.end)
                fn (*items[iteration.next++]);
        }

    private:
        // One per dispatch running on the stack (nested dispatches stack up); removal adjusts them
        // so that no listener is skipped or called twice.
        struct Iteration
        {
            std::size_t next;
            std::size_t end;
            Iteration* outer;
        };

        std::vector<ListenerType*> items;
        Iteration* iterations = nullptr;
    };

    template <typename... Params>
    class PostedCall final : public juce::CallbackMessage
    {
    public:
        using Method = void (ListenerType::*) (Params...);

        template <typename... Args>
        PostedCall (const std::shared_ptr<Core>& target, Method m, Args&&... args)
            : weakCore (target), method (m), values (std::forward<Args> (args)...)
        {
        }

        void messageCallback() override
        {
            if (auto target = weakCore.lock())
                target->dispatch ([this] (ListenerType& l) {
                    std::apply ([&] (auto&... v) { (l.*method) (v...); }, values);
                });
        }

    private:
        std::weak_ptr<Core> weakCore;
        Method method;
        std::tuple<std::decay_t<Params>...> values; // copies taken when the call was made
    };

    bool isInitialised() const { return initialised.load (std::memory_order_acquire); }

    std::once_flag initFlag;
    std::atomic<bool> initialised { false };
    std::shared_ptr<Core> core;
};
