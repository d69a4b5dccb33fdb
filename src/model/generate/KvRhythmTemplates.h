#pragma once

// The genre rhythm generator behind the Bass Hooks style: fixed one-bar rhythm templates grouped
// into thirteen rhythm styles, the per-style profiles, and the bar-by-bar construction of a
// two-bar bass line in beats. Everything here is pure: the tables are constants built on first
// use, and a run draws only from the RhythmRandom it is given.

#include <array>
#include <cstdint>
#include <vector>

//==============================================================================
// Random source of one rhythm run (SplitMix64). Every decision of a run draws from one instance, in
// a fixed order, so that a seed always gives the same line on every machine.
class RhythmRandom
{
public:
    static constexpr std::uint64_t golden = 0x9E3779B97F4A7C15ull;

    explicit RhythmRandom (std::uint32_t seed) noexcept : state ((std::uint64_t) seed + golden) {}

    std::uint64_t nextRaw() noexcept
    {
        state += golden;
        std::uint64_t z = state;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }

    // [0, 1) from the top 53 bits of one draw.
    double nextUnit() noexcept { return (double) (nextRaw() >> 11) * (1.0 / 9007199254740992.0); }

    // 0..n-1 as one draw modulo n; n <= 1 gives 0 without a draw.
    std::uint64_t pickIndex (std::uint64_t n) noexcept { return n > 1 ? nextRaw() % n : 0; }

    // One draw; true with probability p clamped to 0..1.
    bool chance (double p) noexcept
    {
        const double u = nextUnit();
        const double q = p < 0.0 ? 0.0 : (p > 1.0 ? 1.0 : p);
        return q > u;
    }

    std::uint64_t state;
};

//==============================================================================
// Fixed material.

struct RhythmTemplate
{
    std::int32_t style; // 1..13
    const char* name;
    const char* patternA; // 16 symbols, played as is in even bars
    const char* patternB; // 16 symbols, the answer odd bars move towards
};

struct RhythmStyleProfile
{
    double noteLength = 0.6;
    double slideChance = 0.0;
    double bendChance = 0.0;
    bool sustain = false;
    std::vector<std::int32_t> evenMotif;
    std::vector<std::int32_t> oddMotif;
};

inline constexpr int numRhythmStyles = 13;
inline constexpr int numRhythmTemplates = 52;

const std::array<RhythmTemplate, numRhythmTemplates>& rhythmTemplateTable();

// The rows of a style, in table order (four for each style 1..13, none otherwise).
std::vector<const RhythmTemplate*> templatesOfStyle (int style);

// Styles outside 1..13 get the techno profile (style 3).
const RhythmStyleProfile& rhythmStyleProfile (int style);

// Styles drawn by intensity: [0] low, [1] middle, [2] high.
const std::array<std::vector<std::int32_t>, 3>& styleEnergyLists();

inline constexpr std::array<std::int32_t, 8> leapIntervals { 0, 2, 3, 5, 7, 10, 12, 19 };

// Row N (1..67) holds the offsets of built-in scale N, ascending; row 0 is empty.
const std::array<std::vector<std::int32_t>, 68>& scaleIntervalTable();
// The row of a built-in scale id, the chromatic row for every other id (user scales included).
const std::vector<std::int32_t>& scaleIntervalsFor (int scaleId);

//==============================================================================
// One hit of a bar, in beats from the bar start.
struct RhythmHit
{
    double time = 0.0;
    bool accent = false;
    bool open = false;
};

// Reads the first 16 symbols of a pattern into hits on the given grid (beats per generator step),
// merging hits that land on one time. Sorted by time.
std::vector<RhythmHit> parseRhythmPattern (const char* pattern, double grid);

//==============================================================================
// Generator parameters, taken from a generation preset and normalised before use.
struct RhythmParams
{
    std::int32_t baseNote = 60;
    std::int32_t scaleId = 1;
    std::int32_t pitchLow = 36;
    std::int32_t pitchHigh = 60;
    double loopBeats = 8.0;
    double stepBeats = 0.25;
    float intensity = 0.5f;
    float density = 0.7f;
    float variation = 0.2f;
    float syncopation = 0.5f;
    float accent = 0.7f;
    float gate = 0.8f;
    std::int32_t baseVelocity = 96;
    std::int32_t velocityJitter = 12;
    bool trimToNext = true;
    bool slides = true;
    bool bends = true;
    std::uint32_t seed = 1;
};

RhythmParams normaliseRhythmParams (RhythmParams params);

// Odd bars: some hits of the first pattern give way to the answer pattern, each with chance p.
std::vector<RhythmHit> morphBar (const std::vector<RhythmHit>& hitsA, const std::vector<RhythmHit>& hitsB,
                                 float p, RhythmRandom& random);

// Thins or fills a bar towards its target hit count, nudges hits from the third bar on and may add
// a pickup. params must be normalised.
void shapeBar (std::vector<RhythmHit>& hits, int bar, bool odd, const RhythmParams& params,
               bool pickupAllowed, RhythmRandom& random);

//==============================================================================
// The bass line.

enum BassRole : std::int32_t
{
    bassRoleNormal = 0,
    bassRoleTie = 1,
    bassRoleSlide = 2
};

struct BassPitchContext
{
    std::vector<std::int32_t> pitches;   // usable pitches, ascending, never empty
    std::vector<std::int32_t> intervals; // the scale's row of the interval table
    std::int32_t anchor = 0;             // the pitch at interval 0
};

struct BassEvent
{
    double start = 0.0; // beats from the line start
    double length = 0.0;
    std::int32_t pitch = 0;
    std::int32_t velocity = 0;
    std::int32_t role = bassRoleNormal;
    bool accent = false;
    std::int32_t step = 0; // sixteenths from the line start
    std::int32_t bend = 0; // 0, +-50 or +-100
    bool open = false;
    bool sustain = false;
    double noteLength = 0.0;
};

inline constexpr float bassMorphChance = 0.82f;

BassPitchContext buildBassPitchContext (const RhythmParams& params);
std::int32_t chooseRhythmStyle (float intensity, RhythmRandom& random);
std::int32_t chooseBassInterval (bool odd, bool first, bool onHalfBar, bool isLast, int hitIndex, int bar,
                                 const std::vector<std::int32_t>& memoryEven,
                                 const std::vector<std::int32_t>& memoryOdd,
                                 const RhythmStyleProfile& profile, const RhythmParams& params,
                                 RhythmRandom& random);
std::int32_t intervalToBassPitch (std::int32_t interval, bool odd, const BassPitchContext& context,
                                  const RhythmParams& params);
void finishBassLengths (std::vector<BassEvent>& events, const RhythmParams& params);

// A whole line: normalises the params, draws style and template, builds every bar and finishes the
// lengths. Sorted by start.
std::vector<BassEvent> generateGenreRhythm (const RhythmParams& params);
