#pragma once

// The per-riff record and its dice element, read in two phases: a read fills one of these plain
// records from the stream (throwing ksl::SerializationError on damage, having changed nothing),
// and only a record that read whole is applied to the riff. A damaged stream therefore never
// leaves a riff half loaded.

#include "model/generate/KvDice.h"
#include "model/riff/KvSequencer.h"
#include "model/riff/KvSequencerState.h"

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace kvrec
{
struct KvDiceRecord
{
    bool lockPitch = KvDiceDefaults::lockPitch;
    bool lockVolume = KvDiceDefaults::lockVolume;
    bool lockDensity = KvDiceDefaults::lockDensity;
    bool lockBend = KvDiceDefaults::lockBend;
    bool pitchRangeLocked = KvDiceDefaults::pitchRangeLocked;
    juce::Range<int> pitchRange = KvDiceDefaults::pitchRange;
    juce::Range<int> volumeRange = KvDiceDefaults::volumeRange;
    juce::Range<int> densityRange = KvDiceDefaults::densityRange;
    juce::Range<int> bendRange = KvDiceDefaults::bendRange;
    bool volumeFullRange = KvDiceDefaults::volumeFullRange;
    std::uint8_t complexity = KvDiceDefaults::complexity;
    std::uint8_t rootNotes = KvDiceDefaults::rootNotes;
    std::uint8_t rootGhostFill = KvDiceDefaults::rootGhostFill;
    std::uint8_t noteLength = KvDiceDefaults::noteLength;
    bool repeatNotes = KvDiceDefaults::repeatNotes;
    std::uint8_t staccatoNotes = KvDiceDefaults::staccatoNotes;
    std::uint8_t legatoNotes = KvDiceDefaults::legatoNotes;
    std::uint8_t densityNoteAmount = KvDiceDefaults::densityNoteAmount;
    std::uint8_t bendNoteAmount = KvDiceDefaults::bendNoteAmount;
    std::array<KvDiceTable, 6> firstTables;
    std::array<KvDiceTable, 8> secondTables;
    KvBendShapes bendShapes { KvDiceDefaults::bendShapes };
};

// Tables the element does not name keep the dice's current content.
KvDiceRecord readDiceRecord (const ksl::Reader& element, const KvDice& current);
// The caller holds the owner riff's lock (the Volume Full Range setter takes it first).
void applyDiceRecord (KvDice& dice, const KvDiceRecord& record);

// Amounts and ranges limited to what the dice's controls allow.
std::uint8_t limitedAmount (std::uint8_t amount) noexcept;
juce::Range<int> limitedPitchRange (juce::Range<int> range) noexcept;
juce::Range<int> limitedVolumeRange (juce::Range<int> range) noexcept;
juce::Range<int> limitedDensityRange (juce::Range<int> range) noexcept;
juce::Range<int> limitedBendRange (juce::Range<int> range) noexcept;

struct KvRiffRecord
{
    std::uint8_t mode = 4;
    std::uint8_t quantization = 9;
    std::uint8_t shuffle = 0;
    std::uint8_t motion = 0;
    std::uint8_t infinityMode = 0;
    std::uint8_t infinitySteps = 1;
    bool infinityActive = false;
    std::uint8_t octave = 2;
    int tuneOffset = 0;
    bool locked = false;
    bool active = true;
    bool staccatoAll = false;
    bool legatoAll = false;
    bool volumeLaneEnabled = true;
    bool densityBypass = false;
    bool bendBypass = false;
    bool showScale = false;
    bool fold = false;
    bool mute = false;
    bool solo = false;
    std::optional<bool> link;
    KvSequencerRange range;
    std::uint8_t key = 0;
    std::uint16_t scaleType = 4;
    KvStep steps[kvMaxSteps];
    std::uint8_t generatedVolumes[kvMaxSteps] = {};
    std::uint8_t volumeOverrides[kvMaxSteps] = {};
    KvNoteList notes;
    std::vector<KvBendSegment> bends;
    KvDiceRecord dice;
    juce::String gategridBlocks;
    juce::String gategridLocks;
    double speed = 1.0;
    std::int8_t stretchLevel = 0;
    std::vector<KvNoteList> stretchHistory;
};

// Steps the stored list does not reach start from the riff's own.
KvRiffRecord readRiffRecord (const ksl::Reader& element, KvSequencer& riff);
// blockCount: the manager's gate-grid block count the strings are laid over.
void applyRiffRecord (KvSequencer& riff, const KvRiffRecord& record, int blockCount);

// The gate-grid strings laid over the first blockCount blocks: a missing character switches a
// block on and unlocks it.
void applyGateString (bool (&flags)[16], const juce::String& text, int blockCount, bool missingMeans);

// Generated volume i from step i's volume (80 for a silent step); overrides cleared.
void deriveGeneratedVolumes (const KvStep (&steps)[kvMaxSteps], std::uint8_t (&generated)[kvMaxSteps]);

// generatedVolumes and manualVolumeOverrides over the arrays; missing ones are derived from the
// steps or cleared, and what is read is limited to a velocity and a flag.
void readVolumeArrays (const ksl::Reader& reader, const KvStep (&steps)[kvMaxSteps],
                       std::uint8_t (&generated)[kvMaxSteps], std::uint8_t (&overrides)[kvMaxSteps]);
// The bend list `pattern` of an open element, in start order.
void readBendsElement (const ksl::Reader& element, std::vector<KvBendSegment>& bends);

bool isKnownEnum (std::uint8_t value, int count) noexcept;
} // namespace kvrec
