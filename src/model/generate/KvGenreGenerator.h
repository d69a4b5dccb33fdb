#pragma once

// The genre engine's frame: the generation preset, the seeded random draws every style shares,
// the per-riff articulation records, and the operations around the style generators (root fill,
// scale fit, velocity spreading, merging with locked gate-grid blocks).
//
// Contract of a style generator (generatePulse, generateHook, generateGuitar, generateLeadArps,
// generateBassHooks). It is called by generateFromPreset on a riff whose notes were just cleared and
// whose articulation list is empty. For every note it writes, in order:
//   - the note is added with KvSequencer::addNote: start below 3200, length 1..(3200 - start),
//     pitch 0..127, continuation and locked clear;
//   - the step's volume is set with KvSequencer::setStepVolume to the velocity clamped to 1..127;
//   - under the riff's lock, volumeLane[step] (step below 128) gets the same value;
//   - one KvNoteArticulation is appended to riffArticulations[riff index].
// addGeneratedNote does the first three; appendArticulation the last. After a generator the first n
// records of the riff's list belong to its n notes, in the same order. A generator writes at most
// 128 notes (the riff refuses more).

#include <juce_core/juce_core.h>

#include "model/core/KvSequencerBase.h"

#include <array>
#include <cstdint>
#include <random>
#include <utility>
#include <vector>

class KvSequencer;
class KvScale;
class KvManager;

//==============================================================================
// Genre indexes. Every name that is none of the five styles is Hybrid.
enum KvGenreIndex : int
{
    kvGenrePulse = 0,
    kvGenreHook = 1,
    kvGenreGuitar = 2,
    kvGenreLeadArps = 3,
    kvGenreBassHooks = 4,
    kvGenreHybrid = 5
};

// The parameter block of one generation. Defaults are those makeGenerationPreset starts from.
struct KvGenerationPreset
{
    juce::String genre { "Hybrid" };
    std::int32_t baseNote = 60;
    std::uint16_t scaleId = 4;
    std::int32_t pitchLow = 48;
    std::int32_t pitchHigh = 84;
    double loopBeats = 8.0;
    double stepBeats = 0.25;
    float intensity = 0.64f;
    float density = 0.7f;
    float variation = 0.2f;
    float syncopation = 0.5f;
    float motion = 0.16f;
    float repetition = 0.55f;
    float chordTones = 0.72f;
    float octaveJumps = 0.45f;
    float accent = 0.7f;
    float gate = 0.8f;
    float cadence = 0.78f;
    float swing = 0.0f;
    std::int32_t baseVelocity = 96;
    std::int32_t velocityJitter = 12;
    std::int32_t accentBoost = 14;
    std::int32_t channel = 1;
    std::uint8_t trimToNext = 1;
    std::uint8_t downbeat = 1;
    std::uint8_t resolve = 1;
    std::uint8_t slides = 1;
    std::uint8_t bends = 1;
    std::uint8_t ghostMutes = 0;
    std::uint8_t ratchets = 1;
    std::uint32_t seed = 1;
};

// Per-note record of a generated riff. Entry i of a riff's list belongs to note i.
struct KvNoteArticulation
{
    std::int32_t velocity = 80; // as the generator chose it; clamped to 1..127 where applied
    std::uint8_t accented = 0;
    std::uint8_t active = 1;
    std::int32_t ratchetIndex = 0;
    std::int32_t step = 0;
    const char* role = "Normal"; // always one of the static role texts below
};

// Role names. The generators' event records carry role codes 0..9; any other code is "Normal".
const char* articulationRoleName (int roleCode);
extern const char* const kvRoleRootFill;  // "RootFill"
extern const char* const kvRoleGhostMute; // "GhostMute"

struct ArticulatedNote
{
    KvNote note;
    KvNoteArticulation articulation;
};

// Input and output of removeDuplicateNotes.
struct KvNoteWithVelocity
{
    KvNote note;
    std::uint8_t velocity = 0;
};

// One list per riff index, alive for the whole run. Read and written only under that riff's lock.
extern std::array<std::vector<KvNoteArticulation>, kvNumRiffs> riffArticulations;

//==============================================================================
// Seeded draws over a standard 32-bit Mersenne Twister. These are fixed formulas rather than
// std distributions: distributions differ between standard libraries, and a seed must give the
// same riff everywhere.
using KvGenreEngine = std::mt19937;

// Uniform in lo..hi (both included), by the multiply-shift method with rejection.
std::int32_t drawInt (KvGenreEngine& engine, std::int32_t lo, std::int32_t hi);
// Two outputs a then b: (b * 2^21 + (a >> 11)) * 2^-53, in [0, 1).
double drawUnit (KvGenreEngine& engine);
// One output x: (x >> 8) * 2^-24, in [0, 1).
float drawUnitFloat (KvGenreEngine& engine);

//==============================================================================
// Preset building.
int genreFromName (const juce::String& name);
int genreFromName (const KvGenerationPreset& preset);
juce::String canonicalGenreName (int genre);

// Draws a pitch range for a genre from the riff's own generator. Returns (low, high), low <= high.
std::pair<int, int> pickGenrePitchRange (int genre, juce::Random& riffRandom);

// The Hybrid choice: one drawInt over the styles that are part of the build, in genre order.
int pickHybridGenre (KvGenreEngine& engine);
// True when the style generator of this genre index is part of the build.
bool isGenreStyleAvailable (int genre);

// Builds the preset from the riff (scale, dice pitch range, step range) and the style name.
// The seed is left at 1; the caller stores its own.
KvGenerationPreset makeGenerationPreset (const KvSequencer& riff, const juce::String& genreName);

// Replaces the riff's notes and articulation records with a generated riff. The caller holds the
// riff's lock.
void generateFromPreset (KvSequencer& riff, const KvGenerationPreset& preset);

//==============================================================================
// Frame operations.
std::vector<int> listScalePitches (const KvScale& scale, int low, int high);
int nearestScalePitchInRange (const KvScale& scale, int target, int low, int high);
void fitNotesToScale (KvSequencer& riff, const KvGenerationPreset& preset);
void addRootFill (KvSequencer& riff, const KvGenerationPreset& preset, const std::vector<int>& scalePitches);
void writeGeneratedNotes (KvSequencer& riff, std::vector<ArticulatedNote> records);
void applyGeneratedVelocities (KvSequencer& riff, KvManager& manager);

std::vector<ArticulatedNote> getArticulatedNotes (const KvSequencer& riff);
std::vector<ArticulatedNote> getNotesExcludingRootFill (const KvSequencer& riff);
void updateArticulations (KvSequencer& riff,
                          const std::vector<ArticulatedNote>& before,
                          const std::vector<ArticulatedNote>& after,
                          const bool blockFlags[16], std::uint8_t stepCount, std::uint8_t blockCount);

bool overlapsActiveGategridBlock (int start, int end, const bool blockFlags[16],
                                  std::uint8_t stepCount, std::uint8_t blockCount, int unit);
std::vector<KvNoteWithVelocity> removeDuplicateNotes (std::vector<KvNoteWithVelocity> records);
void mergeStepEventsInGategridBlocks (std::vector<KvBendSegment>& current,
                                      const std::vector<KvBendSegment>& generated,
                                      const bool blockFlags[16], std::uint8_t stepCount, std::uint8_t blockCount);

//==============================================================================
// Helpers of the style-generator contract.

// Adds one note as the contract says (start 0..3199, length clamped to 1..3200 - start, pitch to
// 0..127) and writes its step volume and volume-lane entry with the velocity clamped to 1..127.
// Returns false when the start is 3200 or more (nothing written) or the riff refused the note.
bool addGeneratedNote (KvSequencer& riff, int start, int length, int pitch, int velocity);
void appendArticulation (KvSequencer& riff, const KvNoteArticulation& record);

// The record of a note a style writes: active, with the velocity as the style chose it.
KvNoteArticulation generatedArticulation (int velocity, bool accented, int ratchetIndex, int step, const char* role);

// A time in beats as hundredths of a step (four steps to the beat): the nearest integer, halves to
// the even one, bounded to +-1e9; not-a-number gives the lower bound.
long long genreBeatsToHundredths (double beats);

// The note and record an event timed in beats is written as: start and length in hundredths, the
// length clamped to 1..3200 - start, the pitch to 0..127, continuation and locked clear. Returns
// false, leaving out untouched, when the start falls outside 0..3199.
bool articulatedNoteFromBeats (double startBeats, double lengthBeats, int pitch, const KvNoteArticulation& record,
                               ArticulatedNote& out);

// The notes of a style's events in event order, each with its generated record; roleOf (event)
// names the role. An event that starts outside the riff is left out.
template <typename Event, typename RoleOf>
std::vector<ArticulatedNote> articulatedNotesFromEvents (const std::vector<Event>& events, RoleOf&& roleOf)
{
    std::vector<ArticulatedNote> notes;
    notes.reserve (events.size());
    for (const auto& e : events)
    {
        const auto record = generatedArticulation (e.velocity, e.accent, e.ratchetIndex, e.step, roleOf (e));
        ArticulatedNote out;
        if (articulatedNoteFromBeats (e.start, e.length, e.pitch, record, out))
            notes.push_back (out);
    }
    return notes;
}

// Writes the notes in order (addGeneratedNote, then appendArticulation) and stops at the first one
// the riff refuses, so that record i still belongs to note i.
void writeArticulatedNotes (KvSequencer& riff, const std::vector<ArticulatedNote>& notes);

//==============================================================================
// The style generators, one per genre index 0..4.
void generatePulse (KvSequencer& riff, const KvGenerationPreset& preset);
void generateHook (KvSequencer& riff, const KvGenerationPreset& preset, KvGenreEngine& engine,
                   const std::vector<int>& scalePitches, int firstStep, int stepCount);
void generateGuitar (KvSequencer& riff, const KvGenerationPreset& preset, bool variant = false);
void generateLeadArps (KvSequencer& riff, const KvGenerationPreset& preset, KvGenreEngine& engine,
                       const std::vector<int>& scalePitches);
void generateBassHooks (KvSequencer& riff, const KvGenerationPreset& preset,
                        const std::vector<int>& scalePitches, int firstStep, int stepCount);
