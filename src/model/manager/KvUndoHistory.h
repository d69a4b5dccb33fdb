#pragma once

#include "model/core/KvDomainConstants.h"
#include "model/riff/KvSequencerState.h"

#include <juce_core/juce_core.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <list>

class KvCallbackLockOwner;
class KvManager;

// One undo step: the six riffs as they were, and the key-and-scale lock of that moment.
struct KvUndoRecord
{
    bool keyScaleLock = true;
    std::array<KvSequencerState, kvNumRiffs> states;
    // The dice pitch ranges and their locks, which the riff states leave out: the sequencer
    // panel's pitch-range drag changes all six at once.
    std::array<juce::Range<int>, kvNumRiffs> pitchRanges;
    std::array<bool, kvNumRiffs> pitchRangeLocks {};

    bool operator== (const KvUndoRecord& other) const noexcept
    {
        return keyScaleLock == other.keyScaleLock && states == other.states && pitchRanges == other.pitchRanges
            && pitchRangeLocks == other.pitchRangeLocks;
    }
};

// Undo and redo of riff changes, by whole snapshots of the six riffs. Every user action that
// changes riffs opens a transaction before it changes anything and closes it afterwards; only the
// outermost opening records. Every operation runs under the processor's callback lock, so a
// record or a restore never interleaves with the rendering of a block.
class KvUndoHistory
{
public:
    static constexpr std::size_t maxUndoRecords = 64;

    KvUndoHistory (KvCallbackLockOwner* processor, KvManager& manager);

    KvUndoHistory (const KvUndoHistory&) = delete;
    KvUndoHistory& operator= (const KvUndoHistory&) = delete;

    // Empties both lists and closes every open transaction.
    void clear();

    void beginTransaction();
    // Every caller of beginTransaction calls this afterwards, also when its change was refused.
    void endTransaction();

    // Both close every open transaction first; with nothing to restore they do nothing more.
    void undo();
    void redo();

    // Read-only views for the undo and redo buttons (and tests).
    std::int32_t getDepth() const;
    const std::list<KvUndoRecord>& getUndoList() const noexcept { return undoList; }
    const std::list<KvUndoRecord>& getRedoList() const noexcept { return redoList; }

private:
    KvUndoRecord captureCurrentState() const;
    void restore (const KvUndoRecord& record);
    const juce::CriticalSection& callbackLock() const noexcept;

    KvCallbackLockOwner* processor;
    KvManager* manager;
    std::int32_t depth = 0;
    std::list<KvUndoRecord> undoList; // oldest first
    std::list<KvUndoRecord> redoList; // oldest first
};

// Holds one undo transaction open for its own lifetime, so that every way out of a change (an
// early return, a refusal, an exception) closes what it opened.
class KvUndoTransaction
{
public:
    explicit KvUndoTransaction (KvUndoHistory& h) : history (h) { history.beginTransaction(); }
    ~KvUndoTransaction() { history.endTransaction(); }

    KvUndoTransaction (const KvUndoTransaction&) = delete;
    KvUndoTransaction& operator= (const KvUndoTransaction&) = delete;

private:
    KvUndoHistory& history;
};
