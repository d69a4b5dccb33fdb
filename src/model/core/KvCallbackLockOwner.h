#pragma once

#include <juce_core/juce_core.h>

// What the manager needs of the audio processor that owns it: the callback lock that keeps
// block processing out while an operation must not interleave with a block, and the notice to
// the plug-in host that the processor's non-parameter state changed. The processor implements
// it by forwarding to the framework's callback lock and host display update; tests implement it
// with a plain lock, so a manager can be built with no device and no window.
class KvCallbackLockOwner
{
public:
    virtual ~KvCallbackLockOwner() = default;

    // Re-entrant; held by the audio thread for the whole of every block.
    virtual const juce::CriticalSection& getCallbackLock() const noexcept = 0;

    // Host display update for a changed non-parameter state (the other change flags clear).
    virtual void updateHostDisplayForStateChange() = 0;
};
