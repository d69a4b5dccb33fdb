/*
 * Converts steps, notes and bend segments to and from lists of record items, and limits values
 * that could be out of range after loading. Writers hand ksl a generator that fills one item per
 * call. Readers collect items into a temporary and copy it out after the whole list has been read,
 * so a list that throws on the way leaves the caller's data unchanged. Notes exist in two stored
 * formats, and the version kept beside the list decides how they are read.
 */
#include "library/KvRecordLists.h"

#include "library/KvRecordIds.h"

#include <algorithm>
#include <cmath>

namespace kvrec
{
// Volume ends up in 0 to 127 and density in 1 to maxStepDensity: a stored volume of 200 becomes
// 127 and a density of 0 becomes 1. The lock flags pass through.
KvStep limitedStep (KvStep step) noexcept
{
    step.volume = (std::uint8_t) std::min<int> (step.volume, 127);
    step.density = (std::uint8_t) juce::jlimit (1, maxStepDensity, (int) step.density);
    return step;
}

// Start and length are limited separately, so their sum may still pass maxNoteStart. A length of 0
// becomes 1.
KvNote limitedNote (KvNote note) noexcept
{
    note.start = (std::uint16_t) std::min<int> (note.start, maxNoteStart);
    note.length = (std::uint16_t) juce::jlimit (1, maxNoteStart, (int) note.length);
    note.pitch = (std::uint8_t) std::min<int> (note.pitch, 127);
    return note;
}

// Caps the shape at the last valid index and the range at the greatest depth; start and length are
// returned as they came.
KvBendSegment limitedBend (KvBendSegment segment) noexcept
{
    segment.shape = (std::uint8_t) std::min<int> (segment.shape, numBendShapes - 1);
    segment.range = (std::uint8_t) std::min<int> (segment.range, maxBendDepth);
    return segment;
}

KvSequencerRange limitedRange (std::uint8_t first, std::uint8_t last) noexcept
{
    // The riff plays 32 steps: a range reaching past them would index past the played pattern.
    const auto a = (std::uint8_t) std::min<int> (first, 31);
    const auto b = (std::uint8_t) std::min<int> (last, 31);
    // Puts the ends in ascending order, so first 40 and last 5 give 31 and 5, and then the range 5
    // to 31.
    return { std::min (a, b), std::max (a, b) };
}

// Replaces NaN and both infinities; any finite value is returned unchanged, however large.
double finiteOr (double value, double fallback) noexcept
{
    return std::isfinite (value) ? value : fallback;
}

namespace
{
// The generator of a list of count items that writeItem fills one by one.
template <typename WriteItem>
ksl::Writer::ListItemGenerator itemsOf (std::size_t count, WriteItem writeItem)
{
    // The position lives in the lambda's own state, which is why it is mutable and serves for one
    // list. The first flag says whether more items follow, the second whether this call wrote one.
    // For two items the calls return { true, true } and then { false, true }.
    return [count, writeItem, next = std::size_t { 0 }] (ksl::Writer& item) mutable -> ksl::ListItemStatus {
        // Reached on the first call when the list is empty, so writeItem is not run with an index
        // that doesn't exist.
        if (next >= count)
            return { false, false };
        writeItem (item, next);
        ++next;
        return { next < count, true };
    };
}
} // namespace

void writeStepList (ksl::Writer& writer, std::uint32_t listId, const KvStep (&steps)[kvMaxSteps])
{
    writer.writeList (listId, itemsOf (kvMaxSteps, [&steps] (ksl::Writer& item, std::size_t i) {
                          item.writeItemUInt8 (id::volume, steps[i].volume);
                          item.writeItemUInt8 (id::density, steps[i].density);
                          item.writeItemBool (id::lockVolume, steps[i].lockVolume);
                          item.writeItemBool (id::lockDensity, steps[i].lockDensity);
                      }));
}

// A list shorter than kvMaxSteps replaces the steps from the front and leaves the later ones as
// they were.
void readStepList (const ksl::Reader& reader, std::uint32_t listId, KvStep (&steps)[kvMaxSteps])
{
    // Read into a copy: a list that turns out too long leaves the steps as they were.
    KvStep read[kvMaxSteps];
    std::copy (std::begin (steps), std::end (steps), read);
    std::size_t count = 0;

    reader.readList (listId, [&] (ksl::ListItem& item) {
        // Checked before the item is stored, so count is a valid index into read below.
        if (count >= (std::size_t) kvMaxSteps)
            throw ListTooLongError();
        // Entries missing from an item take the defaults of KvStep, not the values the step had
        // before.
        const KvStep defaults;
        KvStep step;
        step.volume = item.readItemUInt8 (id::volume, defaults.volume);
        step.density = item.readItemUInt8 (id::density, defaults.density);
        step.lockVolume = item.readItemBool (id::lockVolume, defaults.lockVolume);
        step.lockDensity = item.readItemBool (id::lockDensity, defaults.lockDensity);
        read[count++] = limitedStep (step);
    });

    std::copy (std::begin (read), std::end (read), steps);
}

// Writes starts and lengths in the 16-bit form of format 2 but not the version itself, so the
// caller must store that next to the list, as writeNotesElement does.
void writeNoteList (ksl::Writer& writer, std::uint32_t listId, const KvNoteList& notes)
{
    writer.writeList (listId, itemsOf (notes.size(), [&notes] (ksl::Writer& item, std::size_t i) {
                          const auto& note = notes[i];
                          item.writeItemUInt16 (id::step, note.start);
                          item.writeItemUInt16 (id::length, note.length);
                          item.writeItemUInt8 (id::pitch, note.pitch);
                          item.writeItemBool (id::empty, note.continuation);
                          item.writeItemBool (id::locked, note.locked);
                          item.writeItemBool (id::noteSplitPair, note.splitPair);
                      }));
}

// Adds to the notes already in the list, because read starts as a copy of them; readNotesElement
// starts from an empty list to replace them instead.
void readNoteList (const ksl::Reader& reader, std::uint32_t listId, KvNoteList& notes, int formatVersion)
{
    KvNoteList read = notes;

    reader.readList (listId, [&] (ksl::ListItem& item) {
        KvNote note;
        if (formatVersion >= 2)
        {
            note.start = item.readItemUInt16 (id::step, kvPatternEnd);
            note.length = item.readItemUInt16 (id::length, kvOneStep);
        }
        else
        {
            // The older format counts whole steps, so a stored step of 3 with a length of 2
            // becomes 3 * kvOneStep and 2 * kvOneStep.
            note.start = (std::uint16_t) (item.readItemUInt8 (id::step, 128) * kvOneStep);
            note.length = (std::uint16_t) (item.readItemUInt8 (id::length, 1) * kvOneStep);
        }
        note.pitch = item.readItemUInt8 (id::pitch, 0);
        note.continuation = item.readItemBool (id::empty, false);
        note.locked = item.readItemBool (id::locked, false);
        note.splitPair = item.readItemBool (id::noteSplitPair, false);

        // The note is limited before it is offered to the list. A refusal ends the whole read, so
        // notes is not assigned.
        if (! appendNote (read, limitedNote (note)))
            throw ListTooLongError();
    });

    notes = read;
}

void writeNotesElement (ksl::Writer& writer, std::uint32_t elementId, const KvNoteList& notes)
{
    auto element = writer.openElement (elementId);
    // Must match the layout writeNoteList produces: with a version below 2 the reader would ask
    // for 8-bit values.
    element.writeUInt8 (id::noteFormatVersion, 2);
    writeNoteList (element, id::pattern, notes);
    element.closeElement();
}

void readNotesElement (const ksl::Reader& element, KvNoteList& notes)
{
    KvNoteList read;
    readNoteList (element, id::pattern, read, element.readUInt8 (id::noteFormatVersion, 1));
    notes = read;
}

void writeBendsElement (ksl::Writer& writer, std::uint32_t elementId, const std::vector<KvBendSegment>& bends)
{
    auto element = writer.openElement (elementId);
    // For an empty vector data() may be null, which is fine because a count of 0 writes no item
    // and the pointer is not followed.
    writeBendSegmentList (element, id::pattern, bends.data(), bends.size());
    element.closeElement();
}

void writeStepsElement (ksl::Writer& writer, std::uint32_t elementId, const KvStep (&steps)[kvMaxSteps])
{
    auto element = writer.openElement (elementId);
    writeStepList (element, id::pattern, steps);
    element.closeElement();
}
} // namespace kvrec

void writeBendSegmentList (ksl::Writer& writer, std::uint32_t listId, const KvBendSegment* segments, std::size_t count)
{
    using namespace kvrec;
    writer.writeList (listId, itemsOf (count, [segments] (ksl::Writer& item, std::size_t i) {
                          item.writeItemUInt8 (id::step, segments[i].start);
                          item.writeItemUInt8 (id::length, segments[i].length);
                          item.writeItemUInt8 (id::shapeIndex, segments[i].shape);
                          item.writeItemUInt8 (id::amount, segments[i].range);
                      }));
}

// Appends the list's segments to those present; a caller that wants to replace them has to clear
// the vector first.
void readBendSegmentList (const ksl::Reader& reader, std::uint32_t listId, std::vector<KvBendSegment>& segments)
{
    using namespace kvrec;
    std::vector<KvBendSegment> read;

    reader.readList (listId, [&] (ksl::ListItem& item) {
        // The limit covers the old and new segments together: with maxBendSegments - 1 already
        // present, one item is accepted and a second one throws.
        if (segments.size() + read.size() >= maxBendSegments)
            throw ListTooLongError();
        KvBendSegment segment { 0, 1, 0, 1 };
        segment.start = item.readItemUInt8 (id::step, 128);
        segment.length = item.readItemUInt8 (id::length, 1);
        segment.shape = item.readItemUInt8 (id::shapeIndex, 0);
        segment.range = item.readItemUInt8 (id::amount, 1);
        read.push_back (limitedBend (segment));
    });

    // Runs after the last item was read, so a throw above leaves segments without a partial list.
    segments.insert (segments.end(), read.begin(), read.end());
}
