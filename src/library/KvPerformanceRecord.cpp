// The performance manager element: KvPerformanceManager::serialize_V2 and deserialize_V2.

#include "library/KvPerformanceRecord.h"

#include "library/KvRecordIds.h"
#include "library/KvRecordLists.h"
#include "model/manager/KvManager.h"
#include "serialization/Ksl.h"

#include <exception>

namespace kvrec
{
// Both record reading paths for a zone end here: the caps use the wider int, and the casts back
// fit because each result is at most 128.
KeyboardZone limitedZone (int feature, KeyboardZone zone) noexcept
{
    // The riffs and sequencer keyboards have one octave of keys, the remixes keyboard one per slot.
    const int keys = feature == KvPerformanceManager::Remixes ? KvPerformanceManager::numRemixSlots : 12;
    zone.lowestKey = (std::uint8_t) std::min<int> (zone.lowestKey, 127);
    zone.channel = (std::uint8_t) std::min<int> (zone.channel, 16);
    // The lowest key is capped first, so 128 minus it is at least 1. With lowest key 120, a stored
    // span of 20 and 12 keys, the result is min(20, 12, 8) = 8, and the last key is 127. A span of
    // 0 stays 0.
    zone.span = (std::uint8_t) std::min ({ (int) zone.span, keys, 128 - (int) zone.lowestKey });
    return zone;
}

namespace
{
using Slot = KvPerformanceRecord::Slot;

// A nested stream of six riff elements.
template <typename WriteRiff>
juce::MemoryBlock nestedStream (WriteRiff writeRiff)
{
    juce::MemoryOutputStream out;
    {
        // The writer lives in its own scope, so the root is closed and the writer gone before the
        // bytes are taken from out.
        ksl::Writer root (out);
        for (int r = 0; r < KvPerformanceManager::numRiffs; ++r)
        {
            auto element = root.openElement (id::sequencer[r]);
            writeRiff (element, r);
            element.closeElement();
        }
        root.closeElement();
    }
    return out.getMemoryBlock();
}

// Calls read on the nested stream's root; false when it does not read (an empty block included).
template <typename Read>
bool readNested (const juce::MemoryBlock& bytes, Read read)
{
    // readSlot passes an empty block when the item has no such entry, so "not stored" and "does
    // not read" give the caller the same answer.
    if (bytes.isEmpty())
        return false;
    try
    {
        // The stream refers to the block without copying it, so bytes must outlive both in and
        // root; here they do, as read runs before this function returns.
        juce::MemoryInputStream in (bytes, false);
        const ksl::Reader root (in);
        read (root);
        return true;
    }
    catch (const std::exception&) // ksl errors and any other failure of a nested stream
    {
        // read may already have filled part of its target when it throws. The caller has to clear
        // that before it tries another form.
        return false;
    }
}

// The steps and notes of one riff element of a pattern stream.
void readPattern (const ksl::Reader& riff, KvSequencerState& state)
{
    readStepList (riff.openElement (id::stepPattern), id::pattern, state.steps);
    readNotesElement (riff.openElement (id::notePattern), state.notes);
}

// Tries the stored forms from the richest to the oldest: six whole snapshots, then six patterns,
// then one riff's pattern. The first that reads decides the form. Damage in a nested stream
// therefore costs this slot only, not the whole record.
Slot readSlot (const ksl::ListItem& item)
{
    Slot slot;
    // The default 255 is no riff index, so an item without the entry fails the range check of the
    // one-riff form below.
    const auto olderRiff = item.readItemUInt8 (id::sequencerIndex, 255);
    const bool filled = item.readItemBool (id::active, false);
    slot.locked = item.readItemBool (id::locked, false);
    slot.userStored = item.readItemBool (id::user, false);
    item.readItemBool (id::fullState, false); // the form read below decides it
    slot.form = Slot::Form::Empty;

    // An empty slot still carries its locked and user flags; its states pointer stays null.
    if (! filled)
        return slot;

    slot.states = std::make_shared<KvRemixStates>();
    auto& states = *slot.states;

    if (readNested (item.readItemBytes (id::snapshotData, {}), [&] (const ksl::Reader& root) {
            for (int r = 0; r < KvPerformanceManager::numRiffs; ++r)
                KvSequencerState::deserialize (root.openElement (id::sequencer[r]), states[(std::size_t) r]);
        }))
    {
        slot.form = Slot::Form::Full;
        return slot;
    }

    const auto patternData = item.readItemBytes (id::patternData, {});
    // A snapshot stream that failed halfway may have left some riffs filled. They are reset so
    // that nothing of them shows up in the next form; the same is done before the one-riff
    // attempt.
    states = {};
    if (readNested (patternData, [&] (const ksl::Reader& root) {
            for (int r = 0; r < KvPerformanceManager::numRiffs; ++r)
                readPattern (root.openElement (id::sequencer[r]), states[(std::size_t) r]);
        }))
    {
        slot.form = Slot::Form::Pattern;
        return slot;
    }

    states = {};
    // The same bytes are read again with another layout: here the steps and notes sit directly in
    // the root, not in one element per riff. The index is checked first because it subscripts
    // states.
    if (olderRiff < KvPerformanceManager::numRiffs
        && readNested (patternData, [&] (const ksl::Reader& root) { readPattern (root, states[olderRiff]); }))
    {
        slot.form = Slot::Form::OneRiff;
        slot.riff = olderRiff;
        return slot;
    }

    slot.form = Slot::Form::Unreadable;
    // Dropping the pointer keeps half-read riffs from reaching the manager.
    slot.states.reset();
    return slot;
}

// Only steps and notes are replaced; whatever else the target state holds stays as it was.
void overlayContent (KvSequencerState& target, const KvSequencerState& content)
{
    std::copy (std::begin (content.steps), std::end (content.steps), std::begin (target.steps));
    target.notes = content.notes;
}
} // namespace

// Changes nothing in the manager: current only supplies the selected remix when the element does
// not state one.
KvPerformanceRecord readPerformanceRecord (const ksl::Reader& r, const KvPerformanceManager& current)
{
    KvPerformanceRecord rec;
    // Any value other than 1 reads as Playback, unknown ones included.
    rec.mode = r.readEnumProperty (id::sequencerMode, 0) == 1 ? KvSequencerMode::Keyboard : KvSequencerMode::Playback;
    rec.triggerHold = r.readBoolProperty (id::triggerHold, false);
    rec.riffsHold = r.readBoolProperty (id::riffsHold, false);
    rec.sequencerHold = r.readBoolProperty (id::sequencerHold, false);
    rec.remixesHold = r.readBoolProperty (id::remixesHold, false);

    // Items are placed by their stored index, not by their position. One without an index goes to
    // slot 0, and a repeated index replaces the earlier item.
    r.readList (id::remixes, [&] (ksl::ListItem& item) {
        // An index past the slots names no slot: the item is skipped.
        const auto index = item.readItemUInt8 (id::remixIndex, 0);
        if (index < KvPerformanceManager::numRemixSlots)
            rec.slots[index] = readSlot (item);
    });

    rec.quantizeRemixes = r.readBoolProperty (id::quantizeRemixes, false);
    rec.selectedRemix = r.readIntProperty (id::selectedRemix, current.selectedRemix.load());

    // The entry's type and kind are checked before it is read as bytes; with any other kind
    // selectedRemixes stays unset.
    if (const auto entry = r.findEntry (id::selectedRemixes);
        entry && entry->type == ksl::EntryType::SizedValue && entry->kind == (std::uint8_t) ksl::ValueKind::Bytes)
    {
        // Six riffs with four bytes each.
        std::uint8_t bytes[24];
        if (r.readBytes (id::selectedRemixes, bytes))
        {
            std::array<std::int32_t, KvPerformanceManager::numRiffs> perRiff {};
            // Each number is put together from its lowest byte up, whatever the machine's byte
            // order: 02 00 00 00 gives 2, and FF FF FF FF gives -1.
            for (std::size_t i = 0; i < perRiff.size(); ++i)
                perRiff[i] = (std::int32_t) juce::ByteOrder::littleEndianInt (bytes + 4 * i);
            rec.selectedRemixes = perRiff;
        }
    }

    // Tuples past the three zones are ignored.
    r.readTupleArray (id::keyboardZones, [&] (std::size_t index, const std::array<std::uint8_t, 3>& tuple) {
        if (index < rec.zones.size())
            rec.zones[index] = limitedZone ((int) index, KeyboardZone { tuple[0], tuple[1], tuple[2] });
    });
    return rec;
}

// Works through the setters in a fixed order; the slots are rebuilt after the clearing, and the
// selection is set once they are in place.
void applyPerformanceRecord (KvPerformanceManager& pm, const KvPerformanceRecord& rec, std::uint8_t selectedRiff)
{
    pm.setSequencerMode (rec.mode);
    pm.setTriggerHold (rec.triggerHold);
    pm.setRiffsHold (rec.riffsHold);
    pm.setSequencerHold (rec.sequencerHold);
    pm.setRemixesHold (rec.remixesHold);

    pm.clearAllRemixes();

    // Captured once before the loop, so all pattern slots are laid over the same riffs.
    const auto current = pm.captureCurrentStates();
    for (std::size_t i = 0; i < rec.slots.size(); ++i)
    {
        const auto& stored = rec.slots[i];
        if (stored.form == Slot::Form::NotMentioned)
            continue;

        RemixSlot slot;
        slot.locked = stored.locked;
        slot.userStored = stored.userStored;

        switch (stored.form)
        {
            case Slot::Form::Full:
                // The snapshots are shared with the record, not copied.
                slot.filled = slot.fullState = true;
                slot.states = stored.states;
                break;
            case Slot::Form::Pattern:
            case Slot::Form::OneRiff:
            {
                // Each slot gets its own copy of the captured riffs, so overlaying one slot cannot
                // alter another. For an older item with riff 2, only riff 2 takes the stored steps
                // and notes; the others keep the captured ones.
                auto states = std::make_shared<KvRemixStates> (current);
                for (std::size_t r = 0; r < states->size(); ++r)
                    if (stored.form == Slot::Form::Pattern || r == stored.riff)
                        overlayContent ((*states)[r], (*stored.states)[r]);
                slot.filled = true;
                slot.states = std::move (states);
                break;
            }
            // NotMentioned was skipped above and is listed to complete the switch. The other two
            // set the slot with its flags but without states.
            case Slot::Form::NotMentioned:
            case Slot::Form::Empty:
            case Slot::Form::Unreadable:
                break;
        }
        pm.setRemixSlot ((std::uint32_t) i, std::move (slot));
    }
    pm.listeners.call (&KvPerformanceManager::Listener::remixStateChanged, selectedRiff);

    pm.setRemixQuantize (rec.quantizeRemixes);

    // The per-riff list counts only when the single value is negative. With selectedRemix -1,
    // selectedRiff 2 and a list starting 0, 1, 5, remix 5 is selected.
    auto selected = rec.selectedRemix;
    if (selected < 0 && rec.selectedRemixes.has_value() && selectedRiff < rec.selectedRemixes->size())
        selected = (*rec.selectedRemixes)[selectedRiff];
    pm.setSelectedRemix (selected);

    // Starts from the present zones, so a zone the element did not hold keeps its setting.
    auto zones = pm.getKeyboardZones();
    for (std::size_t z = 0; z < zones.size(); ++z)
        if (rec.zones[z].has_value())
            zones[z] = *rec.zones[z];
    pm.setKeyboardZones (zones, false);
}
} // namespace kvrec

void KvPerformanceManager::serialize_V2 (ksl::Writer& w) const
{
    using namespace kvrec;

    w.writeEnum (id::sequencerMode, (std::uint8_t) sequencerMode.load());
    w.writeBool (id::triggerHold, triggerHold.load());
    w.writeBool (id::riffsHold, riffsHold.load());
    w.writeBool (id::sequencerHold, sequencerHold.load());
    w.writeBool (id::remixesHold, remixesHold.load());

    // Every slot is written, empty ones too, each with its index, which is what
    // readPerformanceRecord places it by.
    w.writeList (id::remixes, [this, next = 0] (ksl::Writer& item) mutable -> ksl::ListItemStatus {
        const auto slot = getRemixSlot ((std::uint32_t) next);
        item.writeItemUInt8 (id::remixIndex, (std::uint8_t) next);
        item.writeItemBool (id::active, slot.filled);
        item.writeItemBool (id::locked, slot.locked);
        item.writeItemBool (id::user, slot.userStored);
        item.writeItemBool (id::fullState, slot.fullState);

        if (slot.filled)
        {
            // A filled slot must have states, as they are used here without a check;
            // applyPerformanceRecord sets the two together.
            const auto& states = *slot.states;
            if (slot.fullState)
                item.writeItemBytes (id::snapshotData, nestedStream ([&] (ksl::Writer& riff, int r) {
                                         KvSequencerState::serialize (riff, states[(std::size_t) r]);
                                     }));
            else
                item.writeItemBytes (id::patternData, nestedStream ([&] (ksl::Writer& riff, int r) {
                                         writeStepsElement (riff, id::stepPattern, states[(std::size_t) r].steps);
                                         writeNotesElement (riff, id::notePattern, states[(std::size_t) r].notes);
                                     }));
        }
        // next moves on before the comparison, so the first value turns false with the last slot.
        return { ++next < numRemixSlots, true };
    });

    w.writeBool (id::quantizeRemixes, quantizeRemixes.load());
    w.writeInt (id::selectedRemix, selectedRemix.load());

    const auto zoneList = getKeyboardZones();
    // The order lowest key, channel, span must match the one in which readPerformanceRecord fills
    // a KeyboardZone.
    w.writeTupleArray (id::keyboardZones, numZones, [&zoneList] (std::size_t z) {
        return std::array<std::uint8_t, 3> { zoneList[z].lowestKey, zoneList[z].channel, zoneList[z].span };
    });
}

void KvPerformanceManager::deserialize_V2 (const ksl::Reader& reader)
{
    // An exception from here passes to the caller before any setter has run.
    const auto record = kvrec::readPerformanceRecord (reader, *this);
    kvrec::applyPerformanceRecord (*this, record, manager->selectedRiff.load());
}
