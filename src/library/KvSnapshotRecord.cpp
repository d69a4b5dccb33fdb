// The riff snapshot record that the remix slots store: KvSequencerState::serialize / deserialize.

#include "library/KvRecordIds.h"
#include "library/KvRecordLists.h"
#include "library/KvRiffRecord.h"
#include "model/riff/KvSequencerState.h"
#include "serialization/Ksl.h"

#include <algorithm>

// Writes a riff snapshot to a stream element and reads it back. The loader starts from a copy of
// the existing snapshot, overlays the entries the record holds, limits them, and moves the copy
// into place as its last step. Steps, notes, bends and volume arrays go through the helpers shared
// with the riff record, while the dice settings are stored as flat entries here. Neither direction
// takes a lock, so the caller must keep other threads away from the snapshot.
void KvSequencerState::serialize (ksl::Writer& w, const KvSequencerState& s)
{
    using namespace kvrec;

    w.writeEnumAtPath (id::quantization, s.quantization);
    w.writeUInt8 (id::stepsCount, s.stepsCount);
    w.writeBytePair (id::range, s.range.first, s.range.last);
    w.writeUInt8 (id::shuffle, s.shuffle);
    w.writeEnum (id::motion, s.motion);
    w.writeEnum (id::infinityMode, s.infinityMode);
    w.writeUInt8 (id::infinitySteps, s.infinitySteps);
    w.writeBool (id::infinityActive, s.infinityActive);
    w.writeSmallUInt16 (id::scaleType, s.scaleType);
    // The root, octave and active flag use other ids here than in the riff record (scaleKey,
    // octave and isActive, not key, octaveState and active), so the one loader cannot stand in for
    // the other.
    w.writeUInt8 (id::scaleKey, s.scaleKey);
    w.writeUInt8 (id::octave, s.octave);
    w.writeBool (id::isActive, s.isActive);
    // The snapshot keeps the bypass states as numbers. Any nonzero value is stored as true and
    // comes back as 1.
    w.writeBool (id::bypassVolume, s.bypassVolume != 0);
    w.writeBool (id::bypassDensity, s.bypassDensity != 0);
    w.writeBool (id::bypassBend, s.bypassBend != 0);
    w.writeBool (id::foldActive, s.foldActive);

    // Steps, notes and bends have the same element layout as in the riff record, which is why both
    // loaders can share the list readers. A layout change affects both.
    writeStepsElement (w, id::steps, s.steps);
    w.writeByteArray (id::generatedVolumes, s.volumeLane);
    w.writeByteArray (id::manualVolumeOverrides, s.volumeLaneExcluded);
    writeNotesElement (w, id::notes, s.notes);
    writeBendsElement (w, id::bends, s.bends);

    // Always all 16 slots, whatever the manager's block count.
    w.writeString (id::gategridBlocks, gateString (s.gategridBlocks, 16));
    w.writeString (id::gategridLocks, gateString (s.gategridLocks, 16));
    w.writeDouble (id::gategridPlaybackSpeed, s.gategridPlaybackSpeed);

    w.writeBool (id::diceLockPitch, s.diceLockPitch);
    w.writeBool (id::diceLockVolume, s.diceLockVolume);
    w.writeBool (id::diceLockDensity, s.diceLockDensity);
    w.writeBool (id::diceLockBend, s.diceLockBend);
    w.writeBool (id::dicePitchRangeLocked, s.dicePitchRangeLock);
    w.writePair (id::dicePitchRange, s.dicePitchRange.getStart(), s.dicePitchRange.getEnd());
    w.writePair (id::diceVolumeRange, s.diceVolumeRange.getStart(), s.diceVolumeRange.getEnd());
    w.writePair (id::diceDensityRange, s.diceDensityRange.getStart(), s.diceDensityRange.getEnd());
    w.writePair (id::diceBendRange, s.diceBendRange.getStart(), s.diceBendRange.getEnd());
    w.writeBool (id::diceVolumeRangeUseFull, s.diceVolumeFullRange);
    w.writeUInt8 (id::diceRootNotes, s.diceRootNotes);
    w.writeUInt8 (id::diceRootGhostFill, s.diceRootGhostFill);
    w.writeUInt8 (id::diceComplexity, s.diceComplexity);
    w.writeBool (id::diceRepeatNotes, s.diceRepeatNotes != 0);
    w.writeUInt8 (id::diceStaccatoNotes, s.diceStaccatoNotes);
    w.writeUInt8 (id::diceLegatoNotes, s.diceLegatoNotes);
    w.writeUInt8 (id::diceDensityNoteAmount, s.diceDensityNoteAmount);
    w.writeUInt8 (id::diceBendNoteAmount, s.diceBendNoteAmount);
    w.writeSmallUInt64 (id::diceSelectedBendShapes, s.diceBendShapes.to_ullong());
}

namespace
{
// The current bounds are the fallback for a missing entry. A reversed pair collapses to an empty
// range at its start: 10 and 4 give 10 to 10.
juce::Range<int> readRange (const ksl::Reader& r, std::uint32_t rangeId, juce::Range<int> current)
{
    const auto [start, end] = r.readPairInt32 (rangeId, { current.getStart(), current.getEnd() });
    return { start, std::max (start, end) };
}

// The gate-grid strings of a snapshot: a missing character means off.
void readSnapshotGates (const juce::String& text, std::uint8_t (&flags)[16])
{
    // Text "101" switches on entries 0 and 2 and clears the other 13. The length test comes first
    // so that no character past the end is read.
    for (int i = 0; i < 16; ++i)
        flags[i] = i < text.length() && text[i] == '1' ? 1 : 0;
}
} // namespace

// Scalar reads pass the copy's current value as the fallback, so a partial record changes only
// what it names. Exceptions are the gate strings and volume arrays, which are reset or derived
// when missing, and the fill state, which is always cleared.
void KvSequencerState::deserialize (const ksl::Reader& r, KvSequencerState& snapshot)
{
    using namespace kvrec;

    // Filled in a copy: a damaged record leaves the slot's snapshot as it was.
    KvSequencerState s = snapshot;
    // serialize does not store the fill state, and what the copy carries belongs to the earlier
    // notes.
    s.fillAmount = 0;
    s.unfilledNotes.clear();
    s.filledNotes.clear();

    // Limits apply to what the record holds: a missing entry leaves the field as it was, even
    // where that is outside the limits (a default snapshot starts at zero everywhere).
    const auto enumOr = [] (std::uint8_t value, int count, std::uint8_t current) {
        // An unknown value falls back to the snapshot's current one, not to a fixed default as in
        // the riff record.
        return isKnownEnum (value, count) ? value : current;
    };
    // Equality with the current value stands for "nothing new was read". With infinitySteps at 0,
    // a missing entry leaves 0 although the limit starts at 1, while a stored 40 becomes 16. A
    // stored value equal to the current one also passes unchanged.
    const auto limitedIfRead = [] (auto value, auto current, auto limit) {
        return value == current ? current : limit (value);
    };
    const auto loops = [] (std::uint8_t v) { return (std::uint8_t) juce::jlimit (1, 16, (int) v); };

    s.quantization = enumOr (r.readEnumProperty (id::quantization, s.quantization), kvNumNoteLengths, s.quantization);
    s.stepsCount = r.readUInt8 (id::stepsCount, s.stepsCount);
    const auto [first, last] = r.readBytePair (id::range, { s.range.first, s.range.last });
    s.range = limitedRange (first, last);
    // A plain upper limit needs no limitedIfRead for a zero default, since 0 already lies within
    // it.
    s.shuffle = (std::uint8_t) std::min<int> (r.readUInt8 (id::shuffle, s.shuffle), 100);
    s.motion = enumOr (r.readEnumProperty (id::motion, s.motion), 3, s.motion);
    s.infinityMode = enumOr (r.readEnumProperty (id::infinityMode, s.infinityMode), 3, s.infinityMode);
    s.infinitySteps = limitedIfRead (r.readUInt8 (id::infinitySteps, s.infinitySteps), s.infinitySteps, loops);
    s.infinityActive = r.readBoolProperty (id::infinityActive, s.infinityActive);
    s.scaleType = r.readSmallUInt16 (id::scaleType, s.scaleType);
    s.scaleKey = (std::uint8_t) std::min<int> (r.readUInt8 (id::scaleKey, s.scaleKey), 11);
    s.octave = (std::uint8_t) std::min<int> (r.readUInt8 (id::octave, s.octave), 4);
    s.isActive = r.readBoolProperty (id::isActive, s.isActive);
    s.bypassVolume = r.readBoolProperty (id::bypassVolume, s.bypassVolume != 0) ? 1 : 0;
    s.bypassDensity = r.readBoolProperty (id::bypassDensity, s.bypassDensity != 0) ? 1 : 0;
    s.bypassBend = r.readBoolProperty (id::bypassBend, s.bypassBend != 0) ? 1 : 0;
    s.foldActive = r.readBoolProperty (id::foldActive, s.foldActive);

    // Without the element the copied steps stay. With it, a short list replaces only the steps it
    // reaches.
    if (r.hasElement (id::steps))
        readStepList (r.openElement (id::steps), id::pattern, s.steps);

    // Must follow the steps. Missing volumes are derived from them and missing overrides cleared,
    // even when the earlier snapshot had its own.
    readVolumeArrays (r, s.steps, s.volumeLane, s.volumeLaneExcluded);

    // readNotesElement empties the list before filling it, so this test is what preserves the
    // notes when the element is missing. The bends below work the same way.
    if (r.hasElement (id::notes))
        readNotesElement (r.openElement (id::notes), s.notes);
    if (r.hasElement (id::bends))
        readBendsElement (r.openElement (id::bends), s.bends);

    // Unlike the fields above, a missing string does not keep the earlier gates: it switches all
    // 16 blocks off, where the riff record would switch its blocks on.
    readSnapshotGates (r.readString (id::gategridBlocks, {}), s.gategridBlocks);
    readSnapshotGates (r.readString (id::gategridLocks, {}), s.gategridLocks);
    // Two different fallbacks apply: a missing entry keeps the current speed, while a value that
    // is not finite becomes 1.0.
    s.gategridPlaybackSpeed = finiteOr (r.readDouble (id::gategridPlaybackSpeed, s.gategridPlaybackSpeed), 1.0);

    s.diceLockPitch = r.readBoolProperty (id::diceLockPitch, s.diceLockPitch);
    s.diceLockVolume = r.readBoolProperty (id::diceLockVolume, s.diceLockVolume);
    s.diceLockDensity = r.readBoolProperty (id::diceLockDensity, s.diceLockDensity);
    s.diceLockBend = r.readBoolProperty (id::diceLockBend, s.diceLockBend);
    s.dicePitchRangeLock = r.readBoolProperty (id::dicePitchRangeLocked, s.dicePitchRangeLock);
    // For a missing entry readRange returns the current range, the comparison finds them equal,
    // and the limit is skipped. A default range of 0 to 0 therefore survives.
    s.dicePitchRange = limitedIfRead (readRange (r, id::dicePitchRange, s.dicePitchRange), s.dicePitchRange, limitedPitchRange);
    s.diceVolumeRange = limitedIfRead (readRange (r, id::diceVolumeRange, s.diceVolumeRange), s.diceVolumeRange, limitedVolumeRange);
    s.diceDensityRange = limitedIfRead (readRange (r, id::diceDensityRange, s.diceDensityRange), s.diceDensityRange, limitedDensityRange);
    s.diceBendRange = limitedIfRead (readRange (r, id::diceBendRange, s.diceBendRange), s.diceBendRange, limitedBendRange);
    s.diceVolumeFullRange = r.readBoolProperty (id::diceVolumeRangeUseFull, s.diceVolumeFullRange);
    s.diceRootNotes = limitedAmount (r.readUInt8 (id::diceRootNotes, s.diceRootNotes));
    s.diceRootGhostFill = limitedAmount (r.readUInt8 (id::diceRootGhostFill, s.diceRootGhostFill));
    s.diceComplexity = limitedAmount (r.readUInt8 (id::diceComplexity, s.diceComplexity));
    s.diceRepeatNotes = r.readBoolProperty (id::diceRepeatNotes, s.diceRepeatNotes != 0) ? 1 : 0;
    s.diceStaccatoNotes = limitedAmount (r.readUInt8 (id::diceStaccatoNotes, s.diceStaccatoNotes));
    s.diceLegatoNotes = limitedAmount (r.readUInt8 (id::diceLegatoNotes, s.diceLegatoNotes));
    s.diceDensityNoteAmount = limitedAmount (r.readUInt8 (id::diceDensityNoteAmount, s.diceDensityNoteAmount));
    s.diceBendNoteAmount = limitedAmount (r.readUInt8 (id::diceBendNoteAmount, s.diceBendNoteAmount));
    // The mask keeps the low 13 bits, one for each of the numBendShapes shapes; a stored 0x3fff
    // reads as 0x1fff.
    s.diceBendShapes = KvBendShapes (r.readSmallUInt32 (id::diceSelectedBendShapes, (std::uint32_t) s.diceBendShapes.to_ulong()) & 0x1fffu);

    // The only write to the caller's snapshot. New reads belong above it, or an exception could
    // leave the slot partly updated.
    snapshot = std::move (s);
}
