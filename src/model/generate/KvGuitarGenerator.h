#pragma once

// The Guitar style: one of five one-bar strumming patterns of palm-muted, accented, open and lead
// notes, thinned, extended by intensity, varied into a second bar and played over the loop. It has
// its own random source (a 32-bit xorshift seeded from the preset) and ignores the riff's step
// range: its notes always start from step 0.

#include "model/generate/KvGenreGenerator.h"

#include <cstdint>
#include <vector>

// Random source of one Guitar run.
class GuitarRandom
{
public:
    static constexpr std::uint32_t zeroReplacement = 0xA341316Cu;

    explicit GuitarRandom (std::uint32_t seed) noexcept : state (seed != 0 ? seed : zeroReplacement) {}

    std::uint32_t next() noexcept
    {
        std::uint32_t x = state;
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        if (x == 0)
            x = zeroReplacement;
        state = x;
        return x;
    }

    // [0, 1) from the low 24 bits of one output.
    float unit() noexcept { return (float) (next() & 0xFFFFFFu) * (1.0f / 16777216.0f); }

    // 0..n-1 as one output modulo n (n > 0).
    std::uint32_t index (std::uint32_t n) noexcept { return next() % n; }

    std::uint32_t getState() const noexcept { return state; }

private:
    std::uint32_t state;
};

// Role codes of the Guitar rows and events.
enum GuitarRole : std::int32_t
{
    guitarRoleSlide = 2,
    guitarRoleRatchet = 3,
    guitarRolePalmMute = 4,
    guitarRoleAccentPalm = 5,
    guitarRoleOpen = 6,
    guitarRoleLead = 7,
    guitarRoleHybrid = 9
};

// Role name written into the articulation records; codes above 9 are written as "PalmMute".
const char* guitarRoleName (std::int32_t roleCode);

// One row of a strumming pattern.
struct GuitarRow
{
    std::int32_t step = 0;     // sixteenth of the bar, 0..15
    std::int32_t length = 1;   // generator steps
    std::int32_t interval = 0; // semitones above the anchor
    std::int32_t role = guitarRolePalmMute;
    bool accent = false;
    bool thinnable = false;
    bool variable = false;
    bool slide = false;

    bool operator== (const GuitarRow& o) const noexcept
    {
        return step == o.step && length == o.length && interval == o.interval && role == o.role
            && accent == o.accent && thinnable == o.thinnable && variable == o.variable && slide == o.slide;
    }
};

// One note before it is written, in beats from step 0 of the riff.
struct GuitarEvent
{
    double start = 0.0;
    double length = 0.0;
    std::int32_t pitch = 0;
    std::int32_t velocity = 0;
    std::int32_t step = 0;         // row step + bar offset
    std::int32_t ratchetIndex = 0; // 1 for the second note of a double stroke
    bool accent = false;
    std::int32_t role = guitarRolePalmMute;
};

inline constexpr int numGuitarPatterns = 5;
inline constexpr std::int32_t guitarVariationIntervals[9] = { 0, 3, 5, 7, 10, 12, 7, 5, 0 };

std::vector<GuitarRow> guitarPattern (int index);
std::vector<std::int32_t> guitarScalePitches (const KvGenerationPreset& preset);
std::int32_t fitGuitarPitch (std::int32_t x, const KvGenerationPreset& preset, const std::vector<std::int32_t>& pitches);
std::int32_t guitarAnchorPitch (const KvGenerationPreset& preset, const std::vector<std::int32_t>& pitches);

std::vector<GuitarRow> thinGuitarRows (const std::vector<GuitarRow>& rows, const KvGenerationPreset& preset,
                                       GuitarRandom& random);
void addGuitarExtraRows (std::vector<GuitarRow>& rows, const KvGenerationPreset& preset, GuitarRandom& random);
std::vector<GuitarRow> varyGuitarBar (const std::vector<GuitarRow>& rows, const KvGenerationPreset& preset,
                                      GuitarRandom& random);
std::int32_t guitarRowVelocity (const GuitarRow& row, const KvGenerationPreset& preset, GuitarRandom& random);
void addGuitarNote (std::vector<GuitarEvent>& events, const GuitarRow& row, std::int32_t step,
                    const KvGenerationPreset& preset, const std::vector<std::int32_t>& pitches,
                    std::int32_t anchor, GuitarRandom& random);
void finishGuitarEvents (std::vector<GuitarEvent>& events, const KvGenerationPreset& preset);

// Everything up to the write (steps of one run from the seeding to the finished events).
std::vector<GuitarEvent> buildGuitarEvents (const KvGenerationPreset& preset);

// The notes and records the finished events become, in write order (events past position 3199
// produce nothing).
std::vector<ArticulatedNote> guitarNotesFromEvents (const std::vector<GuitarEvent>& events);

// generateGuitar itself is declared with the other style generators in KvGenreGenerator.h.
