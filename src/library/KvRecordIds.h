/*
 * Gives the code that writes records and the code that reads them one shared set of 32-bit keys,
 * so both sides refer to an entry by the same constant. Named entries go through a macro that
 * hashes the C++ identifier at compile time and stops the build when the literal differs; the
 * others are plain constants without that check. The keys identify entries in data already saved,
 * so a changed value would no longer find what was written under the old one.
 */
#pragma once

// Entry ids of the riff, dice, snapshot, manager and performance records. An id is the FNV-1a
// hash of the entry's name; entries that never had a name are known by their id alone.

#include "model/core/KvDomainConstants.h"
#include "serialization/KslFormat.h"

#include <cstdint>

namespace kvrec::id
{
// The identifier itself is the hashed text, so renaming a constant, even by the case of one
// letter, fails the assertion. The macro ends without a semicolon, which the line using it
// supplies.
#define KV_RECORD_ID(name, value)                \
    inline constexpr std::uint32_t name = value; \
    static_assert (ksl::elementId (#name) == value, "id of " #name)

// Containers and list items shared by several records.
KV_RECORD_ID (pattern, 0x873d0129u);
// Tells readNotesElement how positions are stored. An element without this entry is read as
// version 1, with 8-bit whole steps; writeNotesElement writes 2.
KV_RECORD_ID (noteFormatVersion, 0xe2dc4db6u);
// An element, not a list: loadPresetNotes opens it inside a riff and reads the steps from the list
// under pattern.
KV_RECORD_ID (steps, 0x2c35b134u);
KV_RECORD_ID (notes, 0x83815ecau);
KV_RECORD_ID (bends, 0x777babbbu);
KV_RECORD_ID (dice, 0x5b37c0d6u);

// Step items.
KV_RECORD_ID (volume, 0x2ee0698fu);
KV_RECORD_ID (density, 0x72b9059bu);
// Belongs to a single step, unlike diceLockVolume further down, which has its own name and so its
// own hash.
KV_RECORD_ID (lockVolume, 0xc1c42804u);
KV_RECORD_ID (lockDensity, 0x06004226u);

// Note and bend-segment items.
KV_RECORD_ID (step, 0xc7441a0fu);
// Shared by notes and bend segments with different widths: 16 bits for a note in format 2, 8 bits
// for a note in the older format and for a bend segment. Reader and writer must agree on the width
// as well as the id.
KV_RECORD_ID (length, 0x83d03615u);
KV_RECORD_ID (pitch, 0xbd324ab1u);
// Carries KvNote::continuation. The entry's name differs from the field's, and the hash ties it to
// the entry's name.
KV_RECORD_ID (empty, 0x18a7beeeu);
KV_RECORD_ID (locked, 0xce164093u);
// Plain constant because no entry name is known to hash. The C++ name can change freely here; the
// value can't.
inline constexpr std::uint32_t noteSplitPair = 0x449788a4u;
KV_RECORD_ID (shapeIndex, 0xc5677e2au);
// Carries KvBendSegment::range, which limitedBend caps at maxBendDepth when it is read.
KV_RECORD_ID (amount, 0xf785ce49u);

// Riff record.
KV_RECORD_ID (mode, 0xec6ee012u);
KV_RECORD_ID (stepsCount, 0xdf2a7b4bu);
KV_RECORD_ID (quantization, 0xfb8bc804u);
KV_RECORD_ID (shuffle, 0x790c294eu);
KV_RECORD_ID (motion, 0xbd73a627u);
KV_RECORD_ID (infinityMode, 0xab321fb6u);
KV_RECORD_ID (infinitySteps, 0xe9de5c10u);
KV_RECORD_ID (infinityActive, 0x30a8f91bu);
KV_RECORD_ID (octaveState, 0x34a4b37eu);
KV_RECORD_ID (tuneOffset, 0x485cf160u);
KV_RECORD_ID (active, 0xd975992fu);
KV_RECORD_ID (staccatoAll, 0x377fbe12u);
KV_RECORD_ID (legatoAll, 0x94062a72u);
KV_RECORD_ID (bypassVolume, 0x11652547u);
KV_RECORD_ID (bypassDensity, 0x6c0868c3u);
KV_RECORD_ID (bypassBend, 0xdaee35c2u);
KV_RECORD_ID (showScaleActive, 0x892b8320u);
KV_RECORD_ID (foldActive, 0xc80a2ebcu);
KV_RECORD_ID (mute, 0xd6069f54u);
KV_RECORD_ID (solo, 0xe9634b4au);
KV_RECORD_ID (link, 0x0ddb0669u);
KV_RECORD_ID (range, 0xfadc0cd2u);
KV_RECORD_ID (key, 0x6815c86cu);
KV_RECORD_ID (scaleType, 0xf7c7eb39u);
KV_RECORD_ID (generatedVolumes, 0xf2c1c655u);
KV_RECORD_ID (manualVolumeOverrides, 0xf92278d2u);
KV_RECORD_ID (gategridBlocks, 0x3db3e834u);
KV_RECORD_ID (gategridLocks, 0xcf515e02u);
KV_RECORD_ID (gategridPlaybackSpeed, 0xdf8b01bau);
inline constexpr std::uint32_t stretchLevel = 0xc0ae48ceu;
inline constexpr std::uint32_t stretchHistoryCount = 0x54a4d39au;
// One id per history slot, picked by index, so the order of the three values matters as much as
// the values themselves.
inline constexpr std::uint32_t stretchHistory[3] = { 0xa49b5df6u, 0xa59b5f89u, 0xa29b5ad0u };

// Dice element.
KV_RECORD_ID (lockPitch, 0x15e06e80u);
KV_RECORD_ID (lockBend, 0x3060ef65u);
KV_RECORD_ID (pitchRangeLocked, 0x22d0aaf0u);
KV_RECORD_ID (pitchRange, 0x12d4639eu);
KV_RECORD_ID (volumeRange, 0x6b1fd684u);
KV_RECORD_ID (densityRange, 0x5f4178f0u);
KV_RECORD_ID (bendRange, 0x38cd26d7u);
// Has no name check, so a mistyped digit here would compile and show up only as an entry that
// isn't found.
inline constexpr std::uint32_t volumeFullRange = 0xa6f67daau;
KV_RECORD_ID (riffComplexity, 0xc58772b8u);
inline constexpr std::uint32_t rootNotes = 0x71d6239bu;
inline constexpr std::uint32_t rootGhostFill = 0xbe4baadeu;
inline constexpr std::uint32_t noteLength = 0x6cac1192u;
KV_RECORD_ID (repeatNotes, 0x77a4897fu);
inline constexpr std::uint32_t staccatoNotes = 0x79ad8353u;
inline constexpr std::uint32_t legatoNotes = 0x2e4096f3u;
inline constexpr std::uint32_t densityNoteAmount = 0x719f8917u;
inline constexpr std::uint32_t bendNoteAmount = 0x25f76b4eu;
inline constexpr std::uint32_t firstTableGroup = 0x7b679ce6u;
inline constexpr std::uint32_t secondTableGroup = 0xd01fe8c7u;
KV_RECORD_ID (selectedBendShapes, 0x24c9d5d1u);
KV_RECORD_ID (index, 0x090aa9abu);
KV_RECORD_ID (values, 0x34474c3bu);

// Riff snapshot record (besides the riff record's names).
KV_RECORD_ID (octave, 0x6341e73du);
// The snapshot's entry is isActive while the riff record's is active. The hashes differ,
// 0x3d94f45f against 0xd975992f, so one can't stand in for the other in a lookup.
KV_RECORD_ID (isActive, 0x3d94f45fu);
KV_RECORD_ID (scaleKey, 0x37c73ad8u);
// Snapshot dice entries carry a prefix in their names, so this id is not that of lockPitch in the
// dice element.
KV_RECORD_ID (diceLockPitch, 0xb252721du);
KV_RECORD_ID (diceLockVolume, 0xe451a5ebu);
KV_RECORD_ID (diceLockDensity, 0x58f735dfu);
KV_RECORD_ID (diceLockBend, 0x9f0afcfeu);
KV_RECORD_ID (dicePitchRangeLocked, 0x2c424ae7u);
KV_RECORD_ID (dicePitchRange, 0x137beba9u);
KV_RECORD_ID (diceVolumeRange, 0x147e3a5du);
KV_RECORD_ID (diceDensityRange, 0x4e35065fu);
KV_RECORD_ID (diceBendRange, 0x4621747eu);
KV_RECORD_ID (diceVolumeRangeUseFull, 0x5307cd81u);
inline constexpr std::uint32_t diceRootNotes = 0x80d5725cu;
inline constexpr std::uint32_t diceRootGhostFill = 0xceaf2bfdu;
KV_RECORD_ID (diceComplexity, 0x8ad2bc86u);
KV_RECORD_ID (diceRepeatNotes, 0x22e0dfc6u);
inline constexpr std::uint32_t diceStaccatoNotes = 0x1133c07cu;
inline constexpr std::uint32_t diceLegatoNotes = 0xddd676c8u;
inline constexpr std::uint32_t diceDensityNoteAmount = 0x7ebcfc46u;
inline constexpr std::uint32_t diceBendNoteAmount = 0x69d85589u;
KV_RECORD_ID (diceSelectedBendShapes, 0x20438ddeu);

// Manager state record.
inline constexpr std::uint32_t sequencer[kvNumRiffs] = { 0xb3075f6bu, 0xb2075dd8u, 0xb5076291u, 0xb40760feu, 0xb70765b7u, 0xb6076424u };
KV_RECORD_ID (performanceManager, 0x0af1718cu);
// Another entry known by id alone; its constant can't be moved into the macro unless a name with
// this very hash is found.
inline constexpr std::uint32_t riffsCarryOwnLanes = 0xdfbcb0fdu;
KV_RECORD_ID (allMode, 0x31087567u);
KV_RECORD_ID (selectedRiff, 0xdf4d52d9u);
KV_RECORD_ID (selectedRiffsMask, 0xa4629e2eu);
KV_RECORD_ID (gategridBlocksCount, 0x148f604bu);
KV_RECORD_ID (gategridMode, 0xcee9d0d1u);
KV_RECORD_ID (gategridComplexity, 0xd84d5962u);
KV_RECORD_ID (gategridInfinityMode, 0x0cbf79d1u);
KV_RECORD_ID (gategridInfinitySteps, 0x246edd61u);
KV_RECORD_ID (gategridInfinityActive, 0x9695709cu);
KV_RECORD_ID (gategridInfinitySubdivision, 0x3af2da33u);
KV_RECORD_ID (gategridCopyMode, 0xef5bd710u);
KV_RECORD_ID (globalOctaveState, 0x43b51587u);
KV_RECORD_ID (globalPlaybackSpeed, 0x92e4f986u);
inline constexpr std::uint32_t gategridRandomLink = 0x35aa76acu;
inline constexpr std::uint32_t fillLink = 0x5e22aa49u;
KV_RECORD_ID (plugin, 0x13ba397au);
KV_RECORD_ID (stateVersion, 0x76d28a1au);
KV_RECORD_ID (pluginVersion, 0xf4c12f06u);

// Performance manager element.
KV_RECORD_ID (sequencerMode, 0xee987115u);
KV_RECORD_ID (triggerHold, 0xbd7a8992u);
KV_RECORD_ID (riffsHold, 0x49300fd4u);
KV_RECORD_ID (sequencerHold, 0x9c9e250fu);
KV_RECORD_ID (remixesHold, 0xf660586fu);
KV_RECORD_ID (remixes, 0x3364c60eu);
KV_RECORD_ID (quantizeRemixes, 0x7f5b6323u);
KV_RECORD_ID (selectedRemix, 0xa7732571u);
inline constexpr std::uint32_t keyboardZones = 0x212f4472u;
KV_RECORD_ID (selectedRemixes, 0x630d119du);
KV_RECORD_ID (remixIndex, 0x797f689au);
KV_RECORD_ID (user, 0x60785ef2u);
KV_RECORD_ID (fullState, 0x13a69d01u);
KV_RECORD_ID (snapshotData, 0x7e81f74du);
KV_RECORD_ID (patternData, 0x3da24fd9u);
KV_RECORD_ID (sequencerIndex, 0x853eb832u);
// Distinct from pattern, the id used for the lists inside the steps and notes elements.
KV_RECORD_ID (stepPattern, 0x5f0051efu);
// New checked ids must go above the #undef that follows, which keeps the macro from reaching files
// that include this header.
KV_RECORD_ID (notePattern, 0xf9b89dc1u);

#undef KV_RECORD_ID
} // namespace kvrec::id
