/*
 * Implements undo and redo by passing whole snapshots between two lists under the callback lock.
 * The outermost beginTransaction records the state before a change. Undo saves the present state
 * for redo, then restores and removes the newest undo record; redo mirrors this. With A recorded
 * and B current, undo puts B on the redo list and brings A back.
 */
#include "model/manager/KvUndoHistory.h"

#include "model/core/KvCallbackLockOwner.h"
#include "model/manager/KvManager.h"
#include "model/riff/KvSequencer.h"

KvUndoHistory::KvUndoHistory (KvCallbackLockOwner* processorToUse, KvManager& managerToUse)
    : processor (processorToUse), manager (&managerToUse)
{
}

const juce::CriticalSection& KvUndoHistory::callbackLock() const noexcept
{
    // The manager hands out the processor's lock, or its own when it was built without one.
    return manager->getCallbackLock();
}

KvUndoRecord KvUndoHistory::captureCurrentState() const
{
    KvUndoRecord record;
    record.keyScaleLock = manager->keyScaleLock.load();

    // A slot without a sequencer keeps its default record, and restore skips slots that are empty
    // when it runs.
    for (std::size_t i = 0; i < record.states.size(); ++i)
        if (auto* riff = manager->sequencers[i].get())
        {
            record.states[i] = KvSequencer::getState (*manager, *riff);
            record.pitchRanges[i] = riff->dice.pitchRange;
            record.pitchRangeLocks[i] = riff->dice.pitchRangeLocked;
        }

    return record;
}

void KvUndoHistory::restore (const KvUndoRecord& record)
{
    manager->setKeyScaleLock (record.keyScaleLock);

    for (std::size_t i = 0; i < record.states.size(); ++i)
        if (auto* riff = manager->sequencers[i].get())
        {
            KvSequencer::setState (*manager, *riff, record.states[i], false);
            riff->dice.setPitchRange (record.pitchRanges[i]);
            riff->dice.setPitchRangeLocked (record.pitchRangeLocks[i]);
        }
}

void KvUndoHistory::clear()
{
    const juce::ScopedLock sl (callbackLock());
    undoList.clear();
    redoList.clear();
    depth = 0;
}

void KvUndoHistory::beginTransaction()
{
    const juce::ScopedLock sl (callbackLock());

    // A nested opening only raises the count, say from 1 to 2, so the outer action stays a single
    // undo step.
    if (depth > 0)
    {
        ++depth;
        return;
    }

    redoList.clear();
    undoList.push_back (captureCurrentState());

    // An action that changed nothing leaves a record equal to the one before it: keep only one.
    if (undoList.size() > 1 && *std::prev (undoList.end()) == *std::prev (undoList.end(), 2))
        undoList.pop_back();

    while (undoList.size() > maxUndoRecords)
        undoList.pop_front();

    ++depth;
}

void KvUndoHistory::endTransaction()
{
    const juce::ScopedLock sl (callbackLock());

    // Undo, redo and clear zero the count even while a transaction is open, so its closing call
    // can arrive at 0. Going to -1 would make the next outer opening end at 0, and a nested one
    // would record again.
    if (depth > 0)
        --depth;
}

void KvUndoHistory::undo()
{
    const juce::ScopedLock sl (callbackLock());
    depth = 0;

    if (undoList.empty())
        return;

    // Must come before restore, which overwrites the live state that redo needs.
    redoList.push_back (captureCurrentState());
    restore (undoList.back());
    undoList.pop_back();
}

void KvUndoHistory::redo()
{
    const juce::ScopedLock sl (callbackLock());
    depth = 0;

    if (redoList.empty())
        return;

    undoList.push_back (captureCurrentState());
    restore (redoList.back());
    redoList.pop_back();
}

std::int32_t KvUndoHistory::getDepth() const
{
    const juce::ScopedLock sl (callbackLock());
    return depth;
}
