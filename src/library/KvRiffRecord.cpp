// The per-riff record: KvSequencer::serialize_V2, deserialize_V2 and readNotes.

#include "library/KvRiffRecord.h"

#include "library/KvRecordIds.h"
#include "library/KvRecordLists.h"
#include "model/manager/KvManager.h"
#include "serialization/Ksl.h"

#include <algorithm>
#include <cstdlib>

namespace kvrec
{
// Saves a riff's settings and content to a stream element and loads them back. Loading goes
// through a plain record: readRiffRecord parses and limits the values, then applyRiffRecord hands
// them to the riff's setters and fields, with deserialize_V2 taking the manager's callback lock
// between the two. readNotes is the smaller path: it takes only steps, notes and bends, through
// the same readContent and replaceContent, and leaves settings such as mode or scale alone. The
// helpers outside the unnamed namespace also serve the snapshot record.
bool isKnownEnum (std::uint8_t value, int count) noexcept
{
    return value < count;
}

void deriveGeneratedVolumes (const KvStep (&steps)[kvMaxSteps], std::uint8_t (&generated)[kvMaxSteps])
{
    // A step volume of 0 gives 80, while 64 stays 64. No upper limit is applied here;
    // readVolumeArrays applies one to its result afterwards.
    for (int i = 0; i < kvMaxSteps; ++i)
        generated[i] = steps[i].volume == 0 ? 80 : steps[i].volume;
}

void applyGateString (bool (&flags)[16], const juce::String& text, int blockCount, bool missingMeans)
{
    // The flag arrays hold 16 entries, so a larger block count must not reach the loop. Flags from
    // count upwards keep their present values.
    const int count = juce::jlimit (0, 16, blockCount);
    const int length = text.length();
    // Only '1' sets a flag. With text "10", four blocks and missingMeans true, the result is on,
    // off, on, on.
    for (int i = 0; i < count; ++i)
        flags[i] = i < length ? text[i] == '1' : missingMeans;
}

void readVolumeArrays (const ksl::Reader& r, const KvStep (&steps)[kvMaxSteps],
                       std::uint8_t (&generated)[kvMaxSteps], std::uint8_t (&overrides)[kvMaxSteps])
{
    r.readByteArray (id::generatedVolumes, generated);
    r.readByteArray (id::manualVolumeOverrides, overrides);

    // The steps must already be final here, because a missing lane is computed from them.
    if (! r.hasProperty (id::generatedVolumes))
        deriveGeneratedVolumes (steps, generated);
    if (! r.hasProperty (id::manualVolumeOverrides))
        std::fill (std::begin (overrides), std::end (overrides), std::uint8_t { 0 });

    // The velocity lane feeds note-ons; the overrides are flags.
    for (int i = 0; i < kvMaxSteps; ++i)
    {
        // This runs on derived values as well as stored ones: 200 becomes 127, and an override
        // byte of 7 becomes 1.
        generated[i] = (std::uint8_t) std::min<int> (generated[i], 127);
        overrides[i] = overrides[i] != 0 ? 1 : 0;
    }
}

void readBendsElement (const ksl::Reader& element, std::vector<KvBendSegment>& bends)
{
    // readBendSegmentList appends, so without this the old segments would be mixed with the new
    // ones.
    bends.clear();
    readBendSegmentList (element, id::pattern, bends);
    // The stable sort keeps segments with the same start in their stored order, so loading the
    // same list gives the same result each time.
    std::stable_sort (bends.begin(), bends.end(), [] (const KvBendSegment& a, const KvBendSegment& b) { return a.start < b.start; });
}

namespace
{
// An enumeration outside its type reads as the entry's default.
std::uint8_t enumOr (std::uint8_t value, int count, std::uint8_t fallback) noexcept
{
    return isKnownEnum (value, count) ? value : fallback;
}

// The content the riff record and readNotes share.
void readContent (const ksl::Reader& r, KvStep (&steps)[kvMaxSteps], KvNoteList& notes, std::vector<KvBendSegment>& bends)
{
    // These calls write straight into the caller's arrays and lists and may throw part way, so
    // callers pass temporaries and not the riff's own members.
    readStepList (r.openElement (id::steps), id::pattern, steps);
    readNotesElement (r.openElement (id::notes), notes);
    readBendsElement (r.openElement (id::bends), bends);
}

// The caller holds the riff's lock. Stretch level and history are reset because they belong to the
// notes being replaced; a caller that restores a stretch must set it after this call.
void replaceContent (KvSequencer& riff, const KvStep (&steps)[kvMaxSteps], const KvNoteList& notes,
                     const std::vector<KvBendSegment>& bends)
{
    std::copy (std::begin (steps), std::end (steps), std::begin (riff.steps));
    riff.notes = notes;
    riff.bends = bends;
    riff.stretchLevel = 0;
    riff.stretchHistory.clear();
}

void applyActive (KvSequencer& riff, bool active)
{
    // An unchanged state neither requests a resync nor notifies the listeners.
    if (riff.active == active)
        return;
    if (! riff.active && active && (riff.isPlaying() || riff.isTriggered()))
        riff.resyncRequested = true;
    riff.active = active;
    // The field is already updated when listeners run, but they are called with the locks of the
    // load still held, so a listener must not wait for a thread that needs one of them.
    riff.listeners.call (&KvSequencer::Listener::sequencerActiveChanged, active);
}
} // namespace

KvRiffRecord readRiffRecord (const ksl::Reader& r, KvSequencer& riff)
{
    KvRiffRecord rec;
    {
        // The riff's own steps are the starting point, since readStepList leaves the steps a short
        // list does not reach untouched. The lock covers only this copy, not the parsing below.
        const juce::ScopedLock sl (riff.lock);
        std::copy (std::begin (riff.steps), std::end (riff.steps), std::begin (rec.steps));
        std::copy (std::begin (riff.volumeLane), std::end (riff.volumeLane), std::begin (rec.generatedVolumes));
        for (int i = 0; i < kvMaxSteps; ++i)
            rec.volumeOverrides[i] = riff.volumeLaneExcluded[i] ? 1 : 0;
    }

    // The record's default serves twice, for a missing entry and for an unknown value: with 5
    // modes, 0 to 4 are accepted and a stored 9 reads as 4.
    rec.mode = enumOr (r.readEnumProperty (id::mode, rec.mode), 5, rec.mode);
    rec.quantization = enumOr (r.readEnumProperty (id::quantization, rec.quantization), kvNumNoteLengths, rec.quantization);
    rec.shuffle = (std::uint8_t) std::min<int> (r.readUInt8 (id::shuffle, rec.shuffle), 100);
    rec.motion = enumOr (r.readEnumProperty (id::motion, rec.motion), 3, rec.motion);
    rec.infinityMode = enumOr (r.readEnumProperty (id::infinityMode, rec.infinityMode), 3, rec.infinityMode);
    // At least one loop is kept: 0 reads as 1, and 40 as 16.
    rec.infinitySteps = (std::uint8_t) juce::jlimit (1, 16, (int) r.readUInt8 (id::infinitySteps, rec.infinitySteps));
    rec.infinityActive = r.readBoolProperty (id::infinityActive, rec.infinityActive);
    rec.octave = (std::uint8_t) std::min<int> (r.readUInt8 (id::octaveState, rec.octave), 4);
    rec.tuneOffset = juce::jlimit (-24, 24, (int) r.readIntProperty (id::tuneOffset, rec.tuneOffset));
    rec.locked = r.readBoolProperty (id::locked, rec.locked);
    rec.active = r.readBoolProperty (id::active, rec.active);
    rec.staccatoAll = r.readBoolProperty (id::staccatoAll, rec.staccatoAll);
    rec.legatoAll = r.readBoolProperty (id::legatoAll, rec.legatoAll);
    // The entry named bypassVolume carries the enabled flag as it is, not inverted, just as
    // serialize_V2 writes it. Inverting one side alone would flip the lane in existing saves.
    rec.volumeLaneEnabled = r.readBoolProperty (id::bypassVolume, rec.volumeLaneEnabled);
    rec.densityBypass = r.readBoolProperty (id::bypassDensity, rec.densityBypass);
    rec.bendBypass = r.readBoolProperty (id::bypassBend, rec.bendBypass);
    rec.showScale = r.readBoolProperty (id::showScaleActive, rec.showScale);
    rec.fold = r.readBoolProperty (id::foldActive, rec.fold);
    rec.mute = r.readBoolProperty (id::mute, rec.mute);
    rec.solo = r.readBoolProperty (id::solo, rec.solo);
    // Without an entry the optional stays empty, and applyRiffRecord then leaves the riff's link
    // setting alone.
    if (r.hasProperty (id::link))
        rec.link = r.readBoolProperty (id::link, riff.link.load());

    // The stored playback range is restored, limited to the 32 played steps; a record without
    // one plays them all.
    const auto [first, last] = r.readBytePair (id::range, { rec.range.first, rec.range.last });
    rec.range = limitedRange (first, last);

    rec.key = (std::uint8_t) std::min<int> (r.readUInt8 (id::key, rec.key), 11);
    rec.scaleType = r.readSmallUInt16 (id::scaleType, rec.scaleType);

    readContent (r, rec.steps, rec.notes, rec.bends);
    // Has to follow readContent, because a missing velocity lane is derived from the steps just
    // read.
    readVolumeArrays (r, rec.steps, rec.generatedVolumes, rec.volumeOverrides);
    rec.dice = readDiceRecord (r.openElement (id::dice), riff.dice);

    rec.gategridBlocks = r.readString (id::gategridBlocks, {});
    rec.gategridLocks = r.readString (id::gategridLocks, {});
    rec.speed = finiteOr (r.readDouble (id::gategridPlaybackSpeed, 1.0), 1.0);

    rec.stretchLevel = (std::int8_t) juce::jlimit (-3, 3, (int) r.readIntProperty (id::stretchLevel, 0));
    // A stored count of 200 reads as 3, which keeps the index into id::stretchHistory within the
    // three entries that serialize_V2 can write.
    const int stored = std::min<int> (r.readUInt8 (id::stretchHistoryCount, 0), 3);
    for (int i = 0; i < stored; ++i)
    {
        // Absent entries are skipped without leaving a gap, so the lists that are present move
        // together.
        if (! r.hasElement (id::stretchHistory[i]))
            continue;
        rec.stretchHistory.emplace_back();
        readNotesElement (r.openElement (id::stretchHistory[i]), rec.stretchHistory.back());
    }

    // The level needs one history list per stretch, in either direction. Level -2 with three lists
    // keeps the first two; level 2 with a single list falls back to 0 with no history.
    const auto depth = (std::size_t) std::abs (rec.stretchLevel);
    if (depth == 0 || rec.stretchHistory.size() < depth)
    {
        rec.stretchLevel = 0;
        rec.stretchHistory.clear();
    }
    else
    {
        rec.stretchHistory.resize (depth);
    }
    return rec;
}

void applyRiffRecord (KvSequencer& riff, const KvRiffRecord& rec, int blockCount)
{
    // Held for the whole application, so code that takes this lock sees either the old riff or the
    // new one, not a mixture.
    const juce::ScopedLock sl (riff.lock);

    // The fill state refers to the notes about to be replaced, so it is dropped along with its two
    // note lists.
    riff.fillAmount = 0;
    riff.unfilledNotes.clear();
    riff.filledNotes.clear();

    riff.setMode ((KvMode) rec.mode);
    // The step count is fixed at 32 on load; the stored stepsCount is not consulted.
    riff.setSteps (32);
    riff.setQuantization ((KvNoteLength) rec.quantization);
    riff.setShuffle (rec.shuffle);
    riff.setMotion ((KvMotion) rec.motion);
    riff.setInfinityMode ((KvInfinityMode) rec.infinityMode);
    riff.setInfinityLoops (rec.infinitySteps);
    riff.setInfinityActive (rec.infinityActive);
    riff.setOctave (rec.octave, false);
    riff.tuneOffset = rec.tuneOffset;
    riff.setLocked (rec.locked);
    applyActive (riff, rec.active);
    riff.setStaccato (rec.staccatoAll);
    riff.setLegato (rec.legatoAll);
    riff.setVolumeLaneEnabled (rec.volumeLaneEnabled);
    riff.setDensityBypass (rec.densityBypass);
    riff.setBendBypass (rec.bendBypass);
    riff.setShowScale (rec.showScale);
    riff.setFold (rec.fold);
    riff.setMute (rec.mute);
    riff.setSolo (rec.solo);
    if (rec.link.has_value())
        riff.setLink (*rec.link);
    riff.setStepRange (rec.range);
    riff.setScaleRoot (rec.key);
    riff.setScaleType (rec.scaleType);

    replaceContent (riff, rec.steps, rec.notes, rec.bends);
    // A lane velocity of 0 would turn the step's note-on into a note-off.
    for (int i = 0; i < kvMaxSteps; ++i)
    {
        riff.volumeLane[i] = (std::uint8_t) std::max<int> (rec.generatedVolumes[i], 1);
        riff.volumeLaneExcluded[i] = rec.volumeOverrides[i] != 0;
    }

    applyDiceRecord (riff.dice, rec.dice);

    // The count is the manager's present one, not the one at saving time. Blocks beyond it keep
    // their state, and a string shorter than it leaves the remaining blocks on and unlocked.
    applyGateString (riff.blockActive, rec.gategridBlocks, blockCount, true);
    applyGateString (riff.gategridLocks, rec.gategridLocks, blockCount, false);

    riff.setSpeed (rec.speed);
    // Must come after replaceContent, which sets the level to 0 and clears the history.
    riff.stretchLevel = rec.stretchLevel;
    riff.stretchHistory = rec.stretchHistory;
}
} // namespace kvrec

void KvSequencer::serialize_V2 (ksl::Writer& w) const
{
    using namespace kvrec;
    // Held until the end, so all entries describe the same moment of the riff.
    const juce::ScopedLock sl (lock);

    w.writeEnum (id::mode, (std::uint8_t) mode.load());
    w.writeUInt8 (id::stepsCount, stepCount);
    w.writeEnum (id::quantization, (std::uint8_t) quantization);
    w.writeUInt8 (id::shuffle, shuffle);
    w.writeEnum (id::motion, (std::uint8_t) motion);
    w.writeEnum (id::infinityMode, (std::uint8_t) infinityMode);
    w.writeUInt8 (id::infinitySteps, infinitySteps);
    w.writeBoolAtPath (id::infinityActive, infinityActive);
    w.writeUInt8AtPath (id::octaveState, octaveState.load());
    w.writeIntAtPath (id::tuneOffset, tuneOffset.load());
    w.writeBoolAtPath (id::locked, locked.load());
    w.writeBoolAtPath (id::active, active);
    w.writeBoolAtPath (id::staccatoAll, staccatoAll);
    w.writeBoolAtPath (id::legatoAll, legatoAll);
    w.writeBoolAtPath (id::bypassVolume, volumeLaneEnabled);
    w.writeBoolAtPath (id::bypassDensity, densityBypass);
    w.writeBoolAtPath (id::bypassBend, bendBypass);
    w.writeBoolAtPath (id::showScaleActive, showScaleActive);
    w.writeBoolAtPath (id::foldActive, foldActive);
    w.writeBoolAtPath (id::mute, mute);
    w.writeBoolAtPath (id::solo, solo);
    w.writeBoolAtPath (id::link, link.load());
    w.writeBytePair (id::range, range.first, range.last);
    w.writeUInt8 (id::key, scale.getRoot());
    w.writeSmallUInt16 (id::scaleType, scale.getScaleType());

    writeStepsElement (w, id::steps, steps);

    std::uint8_t overrides[kvMaxSteps];
    for (int i = 0; i < kvMaxSteps; ++i)
        overrides[i] = volumeLaneExcluded[i] ? 1 : 0;
    w.writeByteArray (id::generatedVolumes, volumeLane);
    w.writeByteArray (id::manualVolumeOverrides, overrides);

    writeNotesElement (w, id::notes, notes);

    writeBendsElement (w, id::bends, bends);
    {
        auto element = w.openElement (id::dice);
        dice.serialize_V2 (element);
        element.closeElement();
    }

    // Both flag arrays have 16 entries, so a larger count would make gateString read past them. A
    // count of 0 still writes one character.
    const int blocks = juce::jlimit (1, 16, (int) manager.gategridBlocksCount.load());
    w.writeString (id::gategridBlocks, gateString (blockActive, blocks));
    w.writeString (id::gategridLocks, gateString (gategridLocks, blocks));
    w.writeDouble (id::gategridPlaybackSpeed, gategridPlaybackSpeed.load());
    w.writeSmallInt8 (id::stretchLevel, stretchLevel);

    // The count written next matches the number of lists that follow; the reader applies the same
    // limit of 3.
    const auto history = std::min<std::size_t> (stretchHistory.size(), 3);
    w.writeUInt8 (id::stretchHistoryCount, (std::uint8_t) history);
    for (std::size_t i = 0; i < history; ++i)
        writeNotesElement (w, id::stretchHistory[i], stretchHistory[i]);
}

void KvSequencer::deserialize_V2 (const ksl::Reader& reader)
{
    // Parsing comes before the callback lock is taken, so a slow read does not hold that lock, and
    // an exception leaves here before the riff is touched.
    const auto record = kvrec::readRiffRecord (reader, *this);
    // Lock order is callback lock first, then the riff's lock inside applyRiffRecord. Code that
    // needs both must take them in this order or it can deadlock.
    const juce::ScopedLock callbackLock (manager.getCallbackLock());
    kvrec::applyRiffRecord (*this, record, manager.gategridBlocksCount.load());
}

void KvSequencer::readNotes (const ksl::Reader& reader)
{
    // Parsing works on local copies, so a damaged stream throws before the riff's content changes.
    KvStep readSteps[kvMaxSteps];
    {
        const juce::ScopedLock sl (lock);
        std::copy (std::begin (steps), std::end (steps), readSteps);
    }
    KvNoteList readNotesList;
    std::vector<KvBendSegment> readBends;
    kvrec::readContent (reader, readSteps, readNotesList, readBends);

    // Lock flags do not come in with the content. This also clears them on steps the stored list
    // did not reach, which were copied from the riff.
    for (auto& step : readSteps)
        step.lockVolume = step.lockDensity = false;
    for (auto& note : readNotesList)
        note.locked = false;

    const juce::ScopedLock sl (lock);
    kvrec::replaceContent (*this, readSteps, readNotesList, readBends);
    // Reads the member steps, so it has to follow replaceContent. Stored volume arrays are not
    // used on this path; the lane is rebuilt from the steps and its exclusions are cleared.
    kvrec::deriveGeneratedVolumes (steps, volumeLane);
    std::fill (std::begin (volumeLaneExcluded), std::end (volumeLaneExcluded), false);
}
