#pragma once

// What fuzz_load_state does with one input, shared with the core test that replays its seeds and
// regression cases. The bytes are read as a manager state record, as one riff's record (both
// readers), as a performance manager element, as a riff snapshot and, for every riff element found, as a snapshot record too. A
// ksl::SerializationError is an accepted outcome; anything else escaping is a fault. A failed
// manager load must leave the manager as it was; a successful one is undone by loading the
// baseline again, so that every input starts from the same manager.
//
// Every reader here reads its whole record before it applies any of it, so a read that threw
// changed nothing (for the manager load that is checked): the baseline is loaded again only after
// a read that returned. Loading it costs more than most inputs do.

#include "model/manager/KvManager.h"
#include "model/riff/KvSequencerState.h"
#include "serialization/Ksl.h"

#include <cstdlib>
#include <cstring>

namespace lurvex::fuzz
{
inline juce::MemoryBlock saveManagerState (KvManager& manager)
{
    juce::MemoryOutputStream out;
    {
        ksl::Writer root (out);
        manager.saveState (root, true);
        root.closeElement();
    }
    return out.getMemoryBlock();
}

// Whether the manager saves exactly the bytes of baseline. The save goes into a buffer kept from
// call to call, one byte larger than the baseline: a save that does not fit is longer than the
// baseline, so it differs.
inline bool savesBaseline (KvManager& manager, const juce::MemoryBlock& baseline)
{
    static juce::HeapBlock<char> buffer;
    static std::size_t capacity = 0;
    if (capacity != baseline.getSize() + 1)
    {
        capacity = baseline.getSize() + 1;
        buffer.malloc (capacity);
    }

    juce::MemoryOutputStream out (buffer.get(), capacity);
    try
    {
        ksl::Writer root (out);
        manager.saveState (root, true);
        root.closeElement();
    }
    catch (const ksl::SerializationError&)
    {
        return false; // the buffer was full
    }
    return out.getDataSize() == baseline.getSize() && std::memcmp (out.getData(), baseline.getData(), baseline.getSize()) == 0;
}

inline void loadManagerState (KvManager& manager, const void* data, std::size_t size)
{
    juce::MemoryInputStream in (data, size, false);
    const ksl::Reader root (in);
    manager.loadState (root, true);
}

// The manager's state after one save and load: saving it again gives the same bytes. Every dice
// table is made present first: a load never removes a table, so only then does loading the
// baseline undo whatever an input loaded.
inline juce::MemoryBlock settledBaseline (KvManager& manager)
{
    for (auto& riff : manager.sequencers)
    {
        const juce::ScopedLock sl (riff->dice.lock);
        for (auto& table : riff->dice.firstTables)
            table.present = true;
        for (auto& table : riff->dice.secondTables)
            table.present = true;
    }
    const auto first = saveManagerState (manager);
    loadManagerState (manager, first.getData(), first.getSize());
    return saveManagerState (manager);
}

// True when fn returned, false when it threw a ksl::SerializationError.
template <typename Fn>
bool tolerate (Fn&& fn)
{
    try
    {
        fn();
        return true;
    }
    catch (const ksl::SerializationError&)
    {
        return false;
    }
}

// baseline: a state the manager was loaded from, restored after each input that changed it.
inline void exerciseStateLoad (KvManager& manager, const juce::MemoryBlock& baseline, const std::uint8_t* data, std::size_t size)
{
    bool applied = false;
    try
    {
        loadManagerState (manager, data, size);
        applied = true;
    }
    catch (const ksl::SerializationError&)
    {
        // Nothing may have changed: the manager still saves the baseline.
        if (! savesBaseline (manager, baseline))
            std::abort();
    }

    tolerate ([&] {
        juce::MemoryInputStream in (data, size, false);
        const ksl::Reader root (in);
        applied |= tolerate ([&] { manager.sequencers[1]->deserialize_V2 (root); });
        applied |= tolerate ([&] { manager.sequencers[2]->readNotes (root); });
        applied |= tolerate ([&] { manager.performanceManager.deserialize_V2 (root); });
        tolerate ([&] {
            KvSequencerState snapshot;
            KvSequencerState::deserialize (root, snapshot);
        });
        root.forEachEntry ([&] (const ksl::EntryInfo& entry) {
            if (entry.type == ksl::EntryType::Element)
                tolerate ([&] {
                    KvSequencerState snapshot;
                    KvSequencerState::deserialize (root.openElement (entry.id), snapshot);
                });
            return false;
        });
    });

    if (applied)
        loadManagerState (manager, baseline.getData(), baseline.getSize());
}
} // namespace lurvex::fuzz
