#pragma once

#include <juce_core/juce_core.h>

#include "model/generate/KvDice.h"
#include "model/core/KvNote.h"

#include <cstdint>
#include <vector>

namespace ksl
{
class Writer;
class Reader;
} // namespace ksl

// A plain value copy of one riff's content and settings: what undo records, what a remix slot
// holds, and what the preset and state files store as a riff record.
//
// Equality is exact, field by field, with no tolerance anywhere: the undo history skips a record
// that equals the newest one, and a remix slot counts as unchanged only when its six snapshots
// equal the riffs. Any edit of any field must therefore make two snapshots unequal.
struct KvSequencerState
{
    KvSequencerState() = default;
    KvSequencerState (const KvSequencerState&) = default;
    KvSequencerState& operator= (const KvSequencerState&) = default;

    // The bend list's storage moves; the source's three note lists are left empty.
    KvSequencerState (KvSequencerState&& other) noexcept;
    KvSequencerState& operator= (KvSequencerState&& other) noexcept;

    ~KvSequencerState() = default;

    // The riff snapshot record of the remix slots (KvSnapshotRecord.cpp). A read that fails
    // throws ksl::SerializationError and leaves the snapshot as it was.
    static void serialize (ksl::Writer& writer, const KvSequencerState& snapshot);
    static void deserialize (const ksl::Reader& reader, KvSequencerState& snapshot);

    bool operator== (const KvSequencerState& other) const noexcept;
    bool operator!= (const KvSequencerState& other) const noexcept { return ! (*this == other); }

    KvStep steps[kvMaxSteps];
    KvNoteList notes; // as they sound, fill included

    // The fill state: copied, moved and applied as one unit.
    std::uint8_t fillAmount = 0;
    bool fillRandom = false;
    KvNoteList unfilledNotes;
    KvNoteList filledNotes;

    std::vector<KvBendSegment> bends; // ordered by start
    std::uint8_t volumeLane[kvMaxSteps] = {};
    std::uint8_t volumeLaneExcluded[kvMaxSteps] = {};

    std::uint8_t quantization = 0; // KvNoteLength
    std::uint8_t stepsCount = 0;
    KvSequencerRange range;
    std::uint8_t shuffle = 0;
    std::uint8_t motion = 0;       // KvMotion
    std::uint8_t infinityMode = 0; // KvInfinityMode
    std::uint8_t infinitySteps = 0;
    bool infinityActive = false;
    std::uint16_t scaleType = 0;
    std::uint8_t scaleKey = 0;
    std::uint8_t octave = 0;
    bool isActive = false;
    std::uint8_t bypassVolume = 0; // the volume-lane switch itself: 1 means the lane is in use
    std::uint8_t bypassDensity = 0;
    std::uint8_t bypassBend = 0;
    bool foldActive = false;
    std::uint8_t gategridBlocks[16] = {}; // 0 beyond the block count of the moment
    std::uint8_t gategridLocks[16] = {};
    double gategridPlaybackSpeed = 1.0;

    bool diceLockPitch = false;
    bool diceLockVolume = false;
    bool diceLockDensity = false;
    bool diceLockBend = false;
    bool dicePitchRangeLock = false;
    juce::Range<int> dicePitchRange;
    juce::Range<int> diceVolumeRange;
    juce::Range<int> diceDensityRange;
    juce::Range<int> diceBendRange;
    bool diceVolumeFullRange = false;
    std::uint8_t diceRootNotes = 0;
    std::uint8_t diceRootGhostFill = 0;
    std::uint8_t diceComplexity = 0;
    std::uint8_t diceRepeatNotes = 0;
    std::uint8_t diceStaccatoNotes = 0;
    std::uint8_t diceLegatoNotes = 0;
    std::uint8_t diceDensityNoteAmount = 0;
    std::uint8_t diceBendNoteAmount = 0;
    KvBendShapes diceBendShapes;
};

bool equalSequencerStates (const KvSequencerState& a, const KvSequencerState& b) noexcept;
