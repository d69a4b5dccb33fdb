#pragma once

// The Lead Arps style: its pattern material (arp type and second-half variant choice, rhythm
// tables, first- and second-half rhythms, scale-degree sequences) and the generator that renders
// them into notes. Every routine that takes the engine draws from it in a fixed order; that order
// is part of what one seed produces.

#include "model/generate/KvGenreGenerator.h"

#include <vector>

// Grid of one Lead Arps generation.
struct ArpConfig
{
    int totalSteps = 32; // at least 1
    int barSteps = 16;   // totalSteps / 2, at least 1
    double stepBeats = 0.25;
    double loopBeats = 8.0;
};

struct ArpRhythmStep
{
    int step = 0;        // from the start of the half
    int length = 1;      // in steps
    float weight = 0.0f; // accent weight

    bool operator== (const ArpRhythmStep& o) const noexcept
    {
        return step == o.step && length == o.length && weight == o.weight;
    }
};

using ArpRhythm = std::vector<ArpRhythmStep>;
using ArpDegrees = std::vector<int>;

constexpr int numArpTypes = 9;
constexpr int numArpVariants = 10;
constexpr int numArpRhythmTables = 8;

// The raw rhythm table Rn (n = 1..8) in its short (bar of 8 steps or fewer) or long form.
const ArpRhythm& arpRhythmTable (int table, bool longForm);

// Rn "of the bar": the form chosen by the bar steps, normalised with the bar steps as the limit.
ArpRhythm arpRhythmOfBar (int table, const ArpConfig& config);

// First-half degree list of an arp type (0..8).
const ArpDegrees& arpDegreeList (int arpType);

int pickArpType (const KvGenerationPreset& preset, KvGenreEngine& engine);
int pickArpVariant (int arpType, const KvGenerationPreset& preset, KvGenreEngine& engine);

ArpRhythm normalizeArpRhythm (ArpRhythm rhythm, int limit);
ArpRhythm shiftArpRhythm (const ArpRhythm& rhythm, int offset, int limit);

ArpRhythm buildArpRhythm (int arpType, const ArpConfig& config, const KvGenerationPreset& preset,
                          KvGenreEngine& engine);
ArpRhythm buildSecondArpRhythm (const ArpRhythm& firstHalf, int variant, const ArpConfig& config,
                                const KvGenerationPreset& preset);

ArpDegrees buildArpDegrees (int arpType, int count, KvGenreEngine& engine);
ArpDegrees buildSecondArpDegrees (const ArpDegrees& firstHalf, int variant, int count);

// The list repeated from its start until it holds count entries.
template <typename T>
std::vector<T> cycleToLength (const std::vector<T>& list, int count)
{
    std::vector<T> result;
    if (list.empty() || count <= 0)
        return result;

    result.reserve ((size_t) count);
    for (int i = 0; i < count; ++i)
        result.push_back (list[(size_t) i % list.size()]);
    return result;
}

// Weighted pick shared by the arp type and variant choice: one output, weights taken as at least 0.
int pickArpWeighted (const float* weights, int count, KvGenreEngine& engine);

//==============================================================================
// The generator.

// Pitch material of one generation.
struct ArpHarmony
{
    std::vector<int> scalePitches;   // ascending, pitchLow..pitchHigh
    std::vector<int> scaleIntervals; // pitch classes of the preset's built-in scale
    int anchorPitch = 60;
};

// One timed note before it is written, in beats from the riff's start.
struct ArpEvent
{
    double start = 0.0;
    double length = 0.0;
    int pitch = 0;
    int velocity = 1;
    int step = 0;        // grid step
    int partIndex = 0;   // 1 for the second note of a ratchet
    bool accent = false; // rhythm weight of 0.86 or more
    const char* role = "Lead";
};

ArpHarmony buildArpHarmony (const KvGenerationPreset& preset, const std::vector<int>& scalePitches);

// The grid: a 8-beat loop of 0.25-beat steps is always 32 steps.
ArpConfig makeArpConfig (const KvGenerationPreset& preset);

void renderArpHalf (std::vector<ArpEvent>& events, const ArpRhythm& rhythm, const ArpDegrees& degrees,
                    int stepOffset, int arpType, int variant, const ArpConfig& config,
                    const ArpHarmony& harmony, const KvGenerationPreset& preset, bool secondHalf,
                    KvGenreEngine& engine);

// Sorts the events by onset (onsets within 1e-9 are one onset, then by part index) and cleans them:
// of one onset the loudest stays (the first of equals), a note that runs into the next onset ends
// there (at least 0.001 beats).
std::vector<ArpEvent> sortAndCleanArpEvents (std::vector<ArpEvent> events);

// Everything up to the write: picks, rhythms, degrees, the rendered halves and tail, sorted and
// cleaned. Draws exactly as generateLeadArps does.
std::vector<ArpEvent> buildLeadArpsEvents (const KvGenerationPreset& preset, KvGenreEngine& engine,
                                           const std::vector<int>& scalePitches);

// The notes and records the cleaned events become, in write order (events at or past position
// 3200 and events without length produce nothing).
std::vector<ArticulatedNote> leadArpsNotesFromEvents (const std::vector<ArpEvent>& events);

// generateLeadArps itself is declared with the other style generators in KvGenreGenerator.h.
