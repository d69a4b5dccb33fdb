// The dice element of the riff record.

#include "library/KvRecordIds.h"
#include "library/KvRecordLists.h"
#include "library/KvRiffRecord.h"
#include "model/riff/KvSequencer.h"
#include "serialization/Ksl.h"

#include <algorithm>

namespace kvrec
{
// Holds an amount to at most 100: 255 becomes 100, while 40 stays as it is.
std::uint8_t limitedAmount (std::uint8_t amount) noexcept
{
    return (std::uint8_t) std::min<int> (amount, 100);
}

namespace
{
// Each end is clamped on its own. With limits 0 and 127, { -5, 200 } becomes { 0, 127 }, and {
// 130, 140 }, wholly outside, collapses to { 127, 127 }.
juce::Range<int> limitedTo (juce::Range<int> range, int low, int high) noexcept
{
    const int a = juce::jlimit (low, high, range.getStart());
    const int b = juce::jlimit (low, high, range.getEnd());
    return { std::min (a, b), std::max (a, b) };
}

// The callable keeps its place in slot from one call to the next, hence mutable. Each call skips
// absent tables, writes one present table with its slot number and steps past it. With only slots
// 1 and 3 of four present, the items carry 1 and 3, and the third call runs off the end and
// returns { false, false }.
template <std::size_t N>
void writeTables (ksl::Writer& writer, std::uint32_t listId, const std::array<KvDiceTable, N>& tables)
{
    writer.writeList (listId, [&tables, slot = std::size_t { 0 }] (ksl::Writer& item) mutable -> ksl::ListItemStatus {
        while (slot < N && ! tables[slot].present)
            ++slot;
        if (slot >= N)
            return { false, false };
        item.writeItemUInt8 (id::index, (std::uint8_t) slot);
        item.writeItemByteArray (id::values, tables[slot].values);
        ++slot;
        return { true, true };
    });
}

// Puts each item in the slot its index names, so the gaps writeTables leaves out stay gaps.
// Nothing is cleared first: a slot that no item names keeps its flag and bytes.
template <std::size_t N>
void readTables (const ksl::Reader& reader, std::uint32_t listId, std::array<KvDiceTable, N>& tables)
{
    reader.readList (listId, [&tables] (ksl::ListItem& item) {
        // The fallback of 255 fails the check below for a group of up to 255 tables, so an item
        // without an index is not mistaken for slot 0.
        const auto slot = item.readItemUInt8 (id::index, 255);
        // An index past the group names no table of this dice: the item is skipped.
        if (slot >= N)
            return;
        // A slot named without its bytes is present with whatever it held.
        item.readItemByteArray (id::values, tables[slot].values);
        tables[slot].present = true;
    });
}
} // namespace

juce::Range<int> limitedPitchRange (juce::Range<int> range) noexcept { return limitedTo (range, 0, 127); }
juce::Range<int> limitedVolumeRange (juce::Range<int> range) noexcept { return limitedTo (range, 0, 127); }
// Density starts at 1, unlike the other three ranges, which start at 0.
juce::Range<int> limitedDensityRange (juce::Range<int> range) noexcept { return limitedTo (range, 1, maxStepDensity); }
juce::Range<int> limitedBendRange (juce::Range<int> range) noexcept { return limitedTo (range, 0, maxBendDepth); }

// Builds a whole record without changing the dice. Each property's fallback is the record's own
// default, so a missing one gives the value a new KvDiceRecord starts with, not the value the dice
// holds now. Only the tables start from the current dice.
KvDiceRecord readDiceRecord (const ksl::Reader& r, const KvDice& current)
{
    KvDiceRecord d;
    {
        // The tables are copied first because readTables leaves unnamed slots alone. The lock
        // covers just this copy; the reading that follows works on the local record.
        const juce::ScopedLock sl (current.lock);
        d.firstTables = current.firstTables;
        d.secondTables = current.secondTables;
    }

    d.lockPitch = r.readBoolProperty (id::lockPitch, d.lockPitch);
    d.lockVolume = r.readBoolProperty (id::lockVolume, d.lockVolume);
    d.lockDensity = r.readBoolProperty (id::lockDensity, d.lockDensity);
    d.lockBend = r.readBoolProperty (id::lockBend, d.lockBend);
    d.pitchRangeLocked = r.readBoolProperty (id::pitchRangeLocked, d.pitchRangeLocked);
    d.pitchRange = limitedPitchRange (r.readIntPair (id::pitchRange, d.pitchRange));
    d.volumeRange = limitedVolumeRange (r.readIntPair (id::volumeRange, d.volumeRange));
    d.densityRange = limitedDensityRange (r.readIntPair (id::densityRange, d.densityRange));
    d.bendRange = limitedBendRange (r.readIntPair (id::bendRange, d.bendRange));
    d.volumeFullRange = r.readBoolProperty (id::volumeFullRange, d.volumeFullRange);
    d.complexity = limitedAmount (r.readUInt8 (id::riffComplexity, d.complexity));
    d.rootNotes = limitedAmount (r.readUInt8 (id::rootNotes, d.rootNotes));
    d.rootGhostFill = limitedAmount (r.readUInt8 (id::rootGhostFill, d.rootGhostFill));
    d.noteLength = limitedAmount (r.readUInt8 (id::noteLength, d.noteLength));
    d.repeatNotes = r.readBoolProperty (id::repeatNotes, d.repeatNotes);
    d.staccatoNotes = limitedAmount (r.readUInt8 (id::staccatoNotes, d.staccatoNotes));
    d.legatoNotes = limitedAmount (r.readUInt8 (id::legatoNotes, d.legatoNotes));
    d.densityNoteAmount = limitedAmount (r.readUInt8 (id::densityNoteAmount, d.densityNoteAmount));
    d.bendNoteAmount = limitedAmount (r.readUInt8 (id::bendNoteAmount, d.bendNoteAmount));
    readTables (r, id::firstTableGroup, d.firstTables);
    readTables (r, id::secondTableGroup, d.secondTables);
    // The mask keeps the low 13 bits, so 0xffff becomes 0x1fff. The fallback of 1 sets bit 0
    // alone.
    d.bendShapes = KvBendShapes (r.readUInt16 (id::selectedBendShapes, 1) & 0x1fffu);
    return d;
}

// The dice's lock is held from the first setter to the last change, so another thread that takes
// it cannot see a half-applied record. The density and bend ranges are stored as given:
// readDiceRecord has done the limiting, and a record built any other way must already be within
// the limits.
void applyDiceRecord (KvDice& dice, const KvDiceRecord& d)
{
    const juce::ScopedLock sl (dice.lock);

    dice.setLockPitch (d.lockPitch);
    dice.setLockVolume (d.lockVolume);
    dice.setLockDensity (d.lockDensity);
    dice.setLockBend (d.lockBend);
    dice.setPitchRangeLocked (d.pitchRangeLocked);
    dice.setPitchRange (d.pitchRange);
    dice.setVolumeRange (d.volumeRange);

    // Stored directly, so the listeners have to be called here, and only on a change. They run
    // with the lock held and must not wait for a thread that needs it.
    if (dice.densityRange != d.densityRange)
    {
        dice.densityRange = d.densityRange;
        dice.listeners.call (&KvDice::Listener::densityRangeChanged, dice.riffIndex, dice.densityRange);
    }

    if (dice.bendRange != d.bendRange)
    {
        dice.bendRange = d.bendRange;
        dice.listeners.call (&KvDice::Listener::bendRangeChanged, dice.riffIndex, dice.bendRange);
    }

    dice.setVolumeFullRange (d.volumeFullRange, false);
    dice.setComplexity (d.complexity);
    dice.setRootNotes (d.rootNotes);
    dice.setRootGhostFillAmount (d.rootGhostFill);
    dice.setNoteLength (d.noteLength);
    dice.setRepeatNotes (d.repeatNotes);
    dice.setStaccatoNotes (d.staccatoNotes);
    dice.setLegatoNotes (d.legatoNotes);
    dice.setDensityNoteAmount (d.densityNoteAmount);
    dice.setBendNoteAmount (d.bendNoteAmount);

    // Copied whole, present flags included, so a table absent from the record becomes absent in
    // the dice too.
    dice.firstTables = d.firstTables;
    dice.secondTables = d.secondTables;

    if (dice.bendShapes != d.bendShapes)
    {
        // A dice with no shape at all could not bend: an empty stored set keeps the current one.
        if (d.bendShapes.any())
            dice.bendShapes = d.bendShapes;
        dice.listeners.call (&KvDice::Listener::bendShapesChanged, dice.riffIndex, dice.bendShapes);
    }
}
} // namespace kvrec

// Uses the same ids as readDiceRecord, so a property added or changed here needs its match there.
// One lock over the whole write keeps the stored values from mixing two states of the dice.
void KvDice::serialize_V2 (ksl::Writer& w) const
{
    using namespace kvrec;
    const juce::ScopedLock sl (lock);

    w.writeBool (id::lockPitch, lockPitch);
    w.writeBool (id::lockVolume, lockVolume);
    w.writeBool (id::lockDensity, lockDensity);
    w.writeBool (id::lockBend, lockBend);
    w.writeBool (id::pitchRangeLocked, pitchRangeLocked);
    w.writeIntPair (id::pitchRange, pitchRange);
    w.writeIntPair (id::volumeRange, volumeRange);
    w.writeIntPair (id::densityRange, densityRange);
    w.writeIntPair (id::bendRange, bendRange);
    w.writeBool (id::volumeFullRange, volumeFullRange);
    w.writeUInt8 (id::riffComplexity, riffComplexity);
    w.writeUInt8 (id::rootNotes, rootNotes);
    w.writeUInt8 (id::rootGhostFill, rootGhostFill);
    w.writeUInt8 (id::noteLength, noteLength);
    w.writeBool (id::repeatNotes, repeatNotes);
    w.writeUInt8 (id::staccatoNotes, staccatoNotes);
    w.writeUInt8 (id::legatoNotes, legatoNotes);
    w.writeUInt8 (id::densityNoteAmount, densityNoteAmount);
    w.writeUInt8 (id::bendNoteAmount, bendNoteAmount);
    writeTables (w, id::firstTableGroup, firstTables);
    writeTables (w, id::secondTableGroup, secondTables);
    // Reading keeps only the low 13 bits, so a shape added beyond them would be written but lost
    // on loading unless that mask grows too.
    w.writeUInt16 (id::selectedBendShapes, (std::uint16_t) bendShapes.to_ulong());
}

void KvDice::deserialize_V2 (const ksl::Reader& reader)
{
    // Read in full before the owner is locked, so the owner's lock is not held during the reading.
    const auto record = kvrec::readDiceRecord (reader, *this);
    // The owner's lock comes first and the dice's own second, inside applyDiceRecord. Code that
    // takes both in the opposite order could deadlock with this.
    const juce::ScopedLock ownerLock (owner.lock);
    kvrec::applyDiceRecord (*this, record);
}
