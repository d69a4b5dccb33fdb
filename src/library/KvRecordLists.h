#pragma once

// The lists and small pieces that the riff, snapshot and manager records share: step items,
// note items (both layouts), bend-segment items, the gate-grid strings and the value limits that
// every read applies before a value can reach a setter or a table the audio thread indexes.

#include "model/core/KvNote.h"
#include "serialization/Ksl.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kvrec
{
// A riff never holds more bend segments than it has step records.
inline constexpr std::size_t maxBendSegments = kvMaxSteps;

// Highest note start: the end of the 32-step pattern.
inline constexpr int maxNoteStart = kvPatternEnd;
inline constexpr int maxStepDensity = 8;
inline constexpr int maxBendDepth = 24;
inline constexpr int numBendShapes = 13;

// A damaged list (more items than the riff can hold) refuses the record that carries it.
class ListTooLongError : public ksl::SerializationError
{
public:
    ListTooLongError() : ksl::SerializationError ("list longer than its table") {}
};

// Values read from a stream, limited to what the model can hold.
KvStep limitedStep (KvStep step) noexcept;
KvNote limitedNote (KvNote note) noexcept;
KvBendSegment limitedBend (KvBendSegment segment) noexcept;
KvSequencerRange limitedRange (std::uint8_t first, std::uint8_t last) noexcept;
// A speed factor that is not a finite number reads as the fallback.
double finiteOr (double value, double fallback) noexcept;

void writeStepList (ksl::Writer& writer, std::uint32_t id, const KvStep (&steps)[kvMaxSteps]);
// Item i replaces step i field by field (missing fields take the item defaults); steps the list
// does not reach keep their values.
void readStepList (const ksl::Reader& reader, std::uint32_t id, KvStep (&steps)[kvMaxSteps]);

// Format 2: 16-bit start and length in hundredths of a step.
void writeNoteList (ksl::Writer& writer, std::uint32_t id, const KvNoteList& notes);
// Appends one note per item; format 1 stores whole steps in one byte each.
void readNoteList (const ksl::Reader& reader, std::uint32_t id, KvNoteList& notes, int formatVersion);

// An element holding noteFormatVersion 2 and the note list `pattern`.
void writeNotesElement (ksl::Writer& writer, std::uint32_t elementId, const KvNoteList& notes);
// Empties notes and fills them from an open element of that layout (version 1 when missing).
void readNotesElement (const ksl::Reader& element, KvNoteList& notes);

// An element holding only the bend-segment list `pattern`.
void writeBendsElement (ksl::Writer& writer, std::uint32_t elementId, const std::vector<KvBendSegment>& bends);

// An element holding only the list `pattern`.
void writeStepsElement (ksl::Writer& writer, std::uint32_t elementId, const KvStep (&steps)[kvMaxSteps]);
} // namespace kvrec

// One item per segment, in list order.
void writeBendSegmentList (ksl::Writer& writer, std::uint32_t id, const KvBendSegment* segments, std::size_t count);
// Appends one segment per stored item; the vector is not cleared first.
void readBendSegmentList (const ksl::Reader& reader, std::uint32_t id, std::vector<KvBendSegment>& segments);

namespace kvrec
{
// "1" for a set flag, "0" otherwise, count characters.
template <typename Flag>
juce::String gateString (const Flag* flags, int count)
{
    juce::String text;
    text.preallocateBytes ((std::size_t) count + 1);
    for (int i = 0; i < count; ++i)
        text << (flags[i] ? "1" : "0");
    return text;
}
} // namespace kvrec
