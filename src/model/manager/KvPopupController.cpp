/*
 * Carries popup requests from whichever thread makes them to a queue that is only touched on the
 * message thread. A request made there goes straight into the deque, while others travel through
 * callAsync first. Queuing one notifies the listeners, and popMessage then hands requests out
 * oldest first.
 */
#include "model/manager/KvPopupController.h"

#include <juce_events/juce_events.h>

KvPopupController::KvPopupController() : alive (std::make_shared<bool> (true))
{
}

KvPopupController::~KvPopupController()
{
    // Requests still queued die with the controller without being shown.
    alive.reset();
}

void KvPopupController::addPopupMessage (KvPopupType type, juce::String message, std::function<void (int)> onResult)
{
    if (juce::MessageManager::existsAndIsCurrentThread())
    {
        enqueueMessage (type, std::move (message), std::move (onResult));
        return;
    }

    std::weak_ptr<bool> token = alive;
    // Captures only a weak token: a shared copy would keep the flag alive past the destructor's
    // reset, and the lambda would then call through a dangling this.
    juce::MessageManager::callAsync ([this, token, type, message = std::move (message), onResult = std::move (onResult)]() mutable {
        if (token.lock() != nullptr)
            enqueueMessage (type, std::move (message), std::move (onResult));
    });
}

void KvPopupController::enqueueMessage (KvPopupType type, juce::String message, std::function<void (int)> onResult)
{
    jassert (juce::MessageManager::existsAndIsCurrentThread());

    queue.push_back ({ std::move (onResult), std::move (message), type });
    listeners.call (&Listener::popupMessageAdded);
}

bool KvPopupController::popMessage (KvPopupType& type, juce::String& message, std::function<void (int)>& onResult)
{
    jassert (juce::MessageManager::existsAndIsCurrentThread());

    if (queue.empty())
        return false;

    auto& front = queue.front();
    type = front.type;
    message = front.message;
    onResult = front.onResult;
    queue.pop_front();
    return true;
}
