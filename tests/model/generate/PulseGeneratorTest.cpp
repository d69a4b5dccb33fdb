// The Pulse style: its Euclidean base pattern, onset thinning and filling, degree-to-pitch
// mapping, velocities and whole event lists for fixed seeds.

#include "model/generate/GenreTestPresets.h"
#include "model/generate/KvGenreStyles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <vector>

namespace pulse_generator_test
{

using genretest::pulsePreset;

namespace
{
// Moves each hit later by the rotation and wraps it at 16, so hit 15 with rotation 3 lands on step
// 2. The rotation must not be negative: a negative sum would turn into a huge index in the cast.
std::array<bool, 16> rotated (std::set<int> hits, int rotation)
{
    std::array<bool, 16> mask {};
    for (int h : hits)
        mask[(std::size_t) ((h + rotation) % 16)] = true;
    return mask;
}

// A plain copy of a PulseEvent that can be written as a literal, compared and printed. Its
// literals are positional, so the field order here must match both the tables below and rowsOf.
struct Row
{
    int pitch;
    double start;
    double length;
    int velocity;
    int type;
    int accent;
    int step;
    int ratchetIndex;
};

std::vector<Row> rowsOf (const std::vector<PulseEvent>& events)
{
    std::vector<Row> rows;
    for (const auto& e : events)
        rows.push_back ({ e.pitch, e.start, e.length, e.velocity, e.type, e.accent ? 1 : 0, e.step, e.ratchetIndex });
    return rows;
}

// Starts and lengths are compared exactly, without a tolerance, which is why the tables carry so
// many digits. Both operators must stay in Row's own namespace, because std::vector and gtest find
// them by argument-dependent lookup.
bool operator== (const Row& a, const Row& b)
{
    return a.pitch == b.pitch && a.start == b.start && a.length == b.length && a.velocity == b.velocity
        && a.type == b.type && a.accent == b.accent && a.step == b.step && a.ratchetIndex == b.ratchetIndex;
}

// The stream's default precision rounds to six digits, so two rows can print alike and still
// differ, and a printed row cannot be pasted back as an expected value.
std::ostream& operator<< (std::ostream& os, const Row& r)
{
    return os << "{ " << r.pitch << ", " << r.start << ", " << r.length << ", " << r.velocity << ", " << r.type
              << ", " << r.accent << ", " << r.step << ", " << r.ratchetIndex << " }";
}

// Whole event lists of fixed (preset, seed) pairs: pitch, start and length in beats, velocity,
// type, accent, step, ratchet index. Any change in the order of draws changes them.
const std::vector<Row> pulseSeed1 = {
    { 60, 0, 0.1846800297498703, 119, 0, 1, 0, 0 },
    { 67, 0.75, 0.1846800297498703, 115, 0, 1, 3, 0 },
    { 60, 1, 0.17100001871585846, 105, 0, 0, 4, 0 },
    { 75, 1.25, 0.17100001871585846, 103, 0, 0, 5, 0 },
    { 60, 1.75, 0.17100001871585846, 88, 0, 0, 7, 0 },
    { 67, 2.5, 0.1846800297498703, 116, 0, 1, 10, 0 },
    { 72, 3, 0.17100001871585846, 101, 0, 0, 12, 0 },
    { 63, 3.5, 0.17100001871585846, 92, 0, 0, 14, 0 },
    { 67, 4, 0.1846800297498703, 112, 0, 1, 16, 0 },
    { 55, 4.75, 0.17100001871585846, 99, 0, 0, 19, 0 },
    { 60, 5.25, 0.17100001871585846, 95, 0, 0, 21, 0 },
    { 75, 5.75, 0.1846800297498703, 103, 0, 1, 23, 0 },
    { 60, 6.5, 0.17100001871585846, 89, 0, 0, 26, 0 },
    { 60, 7, 0.1846800297498703, 109, 0, 1, 28, 0 },
    { 72, 7.5, 0.17100001871585846, 88, 0, 0, 30, 0 },
    { 60, 7.75, 0.17100001871585846, 98, 0, 0, 31, 0 },
};

// Starts are the step times 0.25: step 27 begins at beat 6.75. Accented rows last 1.08 times as
// long as plain ones, 0.18468 beats against 0.171.
const std::vector<Row> pulseSeed2024 = {
    { 60, 0, 0.1846800297498703, 125, 0, 1, 0, 0 },
    { 67, 0.25, 0.17100001871585846, 94, 0, 0, 1, 0 },
    { 60, 1, 0.17100001871585846, 110, 0, 0, 4, 0 },
    { 75, 1.5, 0.1846800297498703, 106, 0, 1, 6, 0 },
    { 60, 2, 0.17100001871585846, 102, 0, 0, 8, 0 },
    { 67, 2.75, 0.17100001871585846, 95, 0, 0, 11, 0 },
    { 77, 3, 0.17100001871585846, 101, 0, 0, 12, 0 },
    { 63, 3.25, 0.17100001871585846, 92, 0, 0, 13, 0 },
    { 60, 3.75, 0.17100001871585846, 100, 0, 0, 15, 0 },
    { 67, 4.25, 0.1846800297498703, 105, 0, 1, 17, 0 },
    { 70, 5, 0.1846800297498703, 123, 0, 1, 20, 0 },
    { 63, 5.25, 0.17100001871585846, 102, 0, 0, 21, 0 },
    { 60, 5.5, 0.17100001871585846, 100, 0, 0, 22, 0 },
    { 79, 6, 0.17100001871585846, 103, 0, 0, 24, 0 },
    { 75, 6.75, 0.1846800297498703, 118, 0, 1, 27, 0 },
    { 63, 7.25, 0.1846800297498703, 104, 0, 1, 29, 0 },
    { 60, 7.75, 0.17100001871585846, 93, 0, 0, 31, 0 },
};

// Half-beat steps with swing 0.3: odd steps start 0.075 beats late, so step 1 begins at 0.575,
// while even steps stay on the grid. Step 7 is split in two: its halves start 0.25 beats apart and
// last 0.171 each, half of the plain 0.342.
const std::vector<Row> pulseVariant77 = {
    { 62, 0, 0.3693600594997406, 126, 0, 1, 0, 0 },
    { 57, 0.57500000298023224, 0.34200003743171692, 104, 0, 0, 1, 0 },
    { 61, 1, 0.3693600594997406, 114, 0, 1, 2, 0 },
    { 66, 2.5750000029802322, 0.34200003743171692, 104, 0, 0, 5, 0 },
    { 62, 3.5750000029802322, 0.17100001871585846, 100, 3, 0, 7, 0 },
    { 62, 3.8250000029802322, 0.17100001871585846, 103, 3, 0, 7, 1 },
    { 57, 4.5750000029802322, 0.34200003743171692, 103, 0, 0, 9, 0 },
    { 67, 6, 0.34200003743171692, 99, 0, 0, 12, 0 },
    { 62, 7, 0.3693600594997406, 105, 0, 1, 14, 0 },
};

} // namespace

TEST (PulseGenerator, BasePatternIsEuclideanAndRotatedByTheTopTwoBits)
{
    struct Case
    {
        float intensity;
        std::set<int> hits;
    };
    // The hit sets have 5, 7 and 9 steps before rotation. 0.3399 and 0.34 pin the change from 5 to
    // 7 exactly; the change to 9 is only known to lie above 0.6 and no higher than 0.74. No set
    // contains step 0, so with rotation 0 the pattern leaves the downbeat silent.
    const Case cases[] = {
        { 0.2f, { 3, 6, 9, 12, 15 } },
        { 0.3399f, { 3, 6, 9, 12, 15 } },
        { 0.34f, { 2, 4, 6, 9, 11, 13, 15 } },
        { 0.6f, { 2, 4, 6, 9, 11, 13, 15 } },
        { 0.74f, { 1, 3, 5, 7, 8, 10, 12, 14, 15 } },
        { 1.0f, { 1, 3, 5, 7, 8, 10, 12, 14, 15 } },
    };
    for (const auto& c : cases)
        for (std::uint32_t seed : { 1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u })
        {
            // Two generators with the same seed: the probe spends one output to learn the rotation
            // in advance, the other goes into the function. If the function drew more or less than
            // that, their next outputs would part.
            KvGenreEngine engine (seed);
            KvGenreEngine probe (seed);
            // Shifting a 32-bit output right by 30 leaves its two highest bits, a rotation of 0 to
            // 3.
            const int rotation = (int) (probe() >> 30);

            EXPECT_EQ (buildPulseBasePattern (c.intensity, engine), rotated (c.hits, rotation))
                << "intensity " << c.intensity << " seed " << seed;
            EXPECT_EQ (engine(), probe()); // exactly one output taken
        }
}

TEST (PulseGenerator, OnsetsKeepStrongHitsAndNeverComeBackEmpty)
{
    for (std::uint32_t seed = 1; seed <= 300; ++seed)
    {
        auto s = makePulseSettings (pulsePreset (seed));
        // Downbeat, density and motion cycle with periods 2, 3 and 5, so every combination returns
        // each 30 seeds and is tried ten times. They are set after makePulseSettings, so they must
        // already be in range: density is 0, 0.45 or 0.9 and motion runs from 0 to 1.
        s.downbeat = (std::uint8_t) (seed % 2);
        s.density = (seed % 3) * 0.45f;
        s.motion = (seed % 5) * 0.25f;

        KvGenreEngine probe (seed);
        // This base equals the one inside buildPulseOnsets only as long as that function builds
        // its pattern from the first output of its engine; a draw placed before it would break the
        // comparison.
        const auto base = buildPulseBasePattern (s.intensity, probe);

        KvGenreEngine engine (seed);
        const auto mask = buildPulseOnsets (s, 32, engine);
        ASSERT_EQ (mask.size(), 32u);
        // Every fourth step is a strong one. The 16-step base repeats over the 32 steps, hence i %
        // 16. The check goes one way only: a strong step missing from the base may still be
        // filled.
        for (int i = 0; i < 32; i += 4)
        {
            if (base[(std::size_t) (i % 16)])
            {
                EXPECT_TRUE (mask[(std::size_t) i]) << "seed " << seed << " step " << i;
            }
        }
        if (s.downbeat)
        {
            EXPECT_TRUE (mask[0]);
        }
        EXPECT_GT (countSetBits (mask), 0);

        // A single step always sounds.
        KvGenreEngine single (seed);
        EXPECT_TRUE (buildPulseOnsets (s, 1, single)[0]);
    }
}

// A degree is floor-divided by the size of the scale into octaves and an index. Degree -1 in minor
// gives octave -1 and index 6, so 60 - 12 + 10 = 58. A result outside the range is replaced by the
// nearest pitch of the same name to the target, and if the range has none, by the target clamped
// into it.
TEST (PulseGenerator, DegreesMapToPitchesInsideTheRange)
{
    struct Case
    {
        int base, scaleClass, degree, octave, low, high, target, expected;
    };
    const Case cases[] = {
        { 60, 1, 0, 0, 48, 84, 66, 60 },
        { 60, 1, 7, 0, 48, 84, 66, 72 },  // one octave of minor degrees up
        { 60, 1, -1, 0, 48, 84, 66, 58 }, // floor division below the base
        { 60, 1, 2, 1, 48, 84, 66, 75 },
        { 60, 1, -8, 0, 48, 84, 64, 58 }, // 46 is out: nearest B-flat to 64, lower on the tie with 70
        { 60, 7, 5, 0, 48, 84, 66, 72 },  // pentatonic: five degrees an octave
        { 60, 9, 13, 0, 48, 84, 66, 73 }, // chromatic class
        { 60, 1, 0, 2, 48, 70, 55, 60 },  // 84 is out: nearest C to 55
        { 60, 1, 0, 0, 61, 61, 50, 61 },  // no C in 61..61: the clamped target
        { 60, 0, 3, 0, 40, 50, 44, 41 },  // F: 65 out, F below the target
        { 60, 4, 5, -1, 48, 84, 66, 57 }, // Dorian sixth an octave down
    };
    for (const auto& c : cases)
        EXPECT_EQ (pulseDegreeToPitch (c.base, c.scaleClass, c.degree, c.octave, c.low, c.high, c.target), c.expected)
            << "degree " << c.degree << " class " << c.scaleClass;
}

TEST (PulseGenerator, ScaleClassesAndIntervals)
{
    struct Case
    {
        std::uint16_t id;
        int cls;
    };
    // Several ids share class 9, the chromatic one, among them the high ids 67 and 70.
    const Case cases[] = { { 3, 0 }, { 4, 1 }, { 10, 2 }, { 11, 3 }, { 5, 4 }, { 7, 5 }, { 6, 6 }, { 13, 7 }, { 2, 8 }, { 1, 9 }, { 8, 9 }, { 67, 9 }, { 70, 9 } };
    for (const auto& c : cases)
        EXPECT_EQ (pulseScaleClassOf (c.id), c.cls) << c.id;

    EXPECT_EQ (pulseScaleIntervals (5), (std::vector<int> { 0, 1, 3, 5, 7, 8, 10 }));
    EXPECT_EQ (pulseScaleIntervals (8), (std::vector<int> { 0, 3, 5, 6, 7, 10 }));
    EXPECT_EQ (pulseScaleIntervals (9).size(), 12u);
    // A class number beyond the table gets the intervals of class 1, not the twelve of the
    // chromatic class 9.
    EXPECT_EQ (pulseScaleIntervals (12), pulseScaleIntervals (1));
}

TEST (PulseGenerator, AccentVelocities)
{
    auto s = makePulseSettings (pulsePreset (1));
    s.velocityJitter = 0; // no draw at all

    struct Case
    {
        int step;
        bool accent;
        int expected;
    };
    // The position adds 10 on steps 0 and 16, 6 on step 4 and nothing on steps 1 and 3, accented
    // or not; an accent adds 14 on top. An accented step 4 therefore gives 96 + 6 + 14 = 116.
    const Case cases[] = {
        { 0, true, 96 + 14 + 10 }, // trunc (14 x 0.72) and trunc (0.72 x 20)
        { 0, false, 96 + 10 },
        { 4, true, 96 + 6 + 14 }, // trunc (14 x 0.72 x 0.62)
        { 4, false, 96 + 6 },
        { 1, true, 96 + 14 },
        { 3, false, 96 },
        { 16, true, 96 + 14 + 10 },
    };
    for (const auto& c : cases)
    {
        PulseNoteChoice choice;
        choice.accent = c.accent;
        KvGenreEngine engine (1);
        std::vector<PulseEvent> events;
        emitPulseEvents (s, choice, c.step, -1, 60, engine, events);
        ASSERT_EQ (events.size(), 1u);
        EXPECT_EQ (events[0].velocity, c.expected) << "step " << c.step;
    }
}

TEST (PulseGenerator, RatchetsSplitTheStep)
{
    auto s = makePulseSettings (pulsePreset (3));
    // Step 5 is odd, where swing would delay the start, so the expected 2.5 (5 x 0.5) also relies
    // on the preset having no swing.
    s.stepBeats = 0.5;
    PulseNoteChoice choice;
    choice.ratchetCount = 3;

    KvGenreEngine engine (3);
    std::vector<PulseEvent> events;
    emitPulseEvents (s, choice, 5, -1, 60, engine, events);
    ASSERT_EQ (events.size(), 3u);

    // The bracket is computed in float and only then widened, to follow the generator's rounding;
    // the same sum in double could differ by more than EXPECT_DOUBLE_EQ tolerates.
    const double length = (double) ((0.6f * 0.45f + 0.68f) * s.gate * 1.0f) * 0.5;
    // Each of the three notes gets a third of the whole length, but at most 82% of its own slot
    // (0.5 / 3 x 0.82, about 0.137 beats), so neighbours never overlap. They start at 2.5, 2.667
    // and 2.833.
    const double subLength = std::min (0.5 / 3 * 0.82, length / 3);
    for (int k = 0; k < 3; ++k)
    {
        EXPECT_EQ (events[(std::size_t) k].type, 3);
        EXPECT_EQ (events[(std::size_t) k].ratchetIndex, k);
        EXPECT_EQ (events[(std::size_t) k].step, 5);
        EXPECT_DOUBLE_EQ (events[(std::size_t) k].start, 2.5 + k * (0.5 / 3));
        EXPECT_DOUBLE_EQ (events[(std::size_t) k].length, subLength);
    }
}

TEST (PulseGenerator, LeapLimitMovesTowardsThePreviousPitchButNeverOutOfRange)
{
    PulseNoteChoice choice;
    choice.degree = 14; // two octaves of minor above 60: 84

    struct Case
    {
        int low, high, expected;
    };
    const Case cases[] = {
        { 48, 84, 72 }, // leap 24 > 19: one octave down
        { 80, 84, 84 }, // 72 would leave the range: the pitch stays
    };
    for (const auto& c : cases)
    {
        auto s = makePulseSettings (pulsePreset (1));
        s.pitchLow = c.low;
        s.pitchHigh = c.high;
        // The range was changed after makePulseSettings, so the settings are normalised again
        // before use.
        normalizePulseSettings (s);
        s.velocityJitter = 0;

        KvGenreEngine engine (1);
        // The new note is appended behind this placeholder, at index 1. Its leap is measured from
        // the 60 passed in below, not from the placeholder.
        std::vector<PulseEvent> events (1); // an earlier event exists
        emitPulseEvents (s, choice, 2, -1, 60, engine, events);
        ASSERT_EQ (events.size(), 2u);
        EXPECT_EQ ((int) events[1].pitch, c.expected) << c.low << ".." << c.high;
    }
}

TEST (PulseGenerator, EventListsForFixedSeeds)
{
    EXPECT_EQ (rowsOf (generatePulseEvents (makePulseSettings (pulsePreset (1)))), pulseSeed1);
    EXPECT_EQ (rowsOf (generatePulseEvents (makePulseSettings (pulsePreset (2024)))), pulseSeed2024);

    // The variant exercises what the two lists above leave out: ratchets, swing, a coarser step,
    // another scale and a range of just one octave. The changes go into the preset, so they pass
    // through normalisation.
    auto variant = pulsePreset (77);
    variant.stepBeats = 0.5;
    variant.ratchets = 1;
    variant.swing = 0.3f;
    variant.scaleId = 3;
    variant.baseNote = 62;
    variant.pitchLow = 55;
    variant.pitchHigh = 67;
    EXPECT_EQ (rowsOf (generatePulseEvents (makePulseSettings (variant))), pulseVariant77);
}

TEST (PulseGenerator, ManySeedsKeepTheirInvariants)
{
    // Besides plain steps these include a triplet, a length that does not divide a beat evenly,
    // and one of eight beats, which leaves an eight-beat loop a single step.
    const double stepBeats[] = { 0.25, 0.5, 8.0 / 24, 8.0 / 7, 8.0 };
    bool sawRatchet = false;
    for (std::uint32_t seed = 1; seed <= 600; ++seed)
    {
        // The product wraps at 32 bits, which is well defined for unsigned values. The multiplier
        // is odd, so different seeds stay different while being spread over the whole range.
        auto p = pulsePreset (seed * 2654435761u);
        p.stepBeats = stepBeats[seed % 5];
        p.ratchets = (std::uint8_t) (seed % 2);
        p.intensity = (float) (seed % 11) / 10.0f;
        p.density = (float) (seed % 7) / 6.0f;
        p.pitchLow = (int) (seed % 60) + 20;
        // The range spans 0 to 8 semitones, so it may hold no pitch of the scale. The event list
        // is then empty and the checks below pass without testing anything.
        p.pitchHigh = p.pitchLow + (int) (seed % 9); // often narrower than an octave
        p.swing = (seed % 3) * 0.25f;
        const auto s = makePulseSettings (p);
        const auto events = generatePulseEvents (s);

        // Rounding matters for steps such as 8.0 / 7, where the quotient may fall just below 7 and
        // truncation would lose a step.
        const int steps = std::max (1, (int) genreRoundHalfAway (p.loopBeats / p.stepBeats));
        for (std::size_t i = 0; i < events.size(); ++i)
        {
            const auto& e = events[i];
            EXPECT_GE ((int) e.pitch, s.pitchLow);
            EXPECT_LE ((int) e.pitch, s.pitchHigh);
            EXPECT_GE (e.velocity, 1);
            EXPECT_LE (e.velocity, 127);
            EXPECT_GE (e.step, 0);
            EXPECT_LT (e.step, steps);
            EXPECT_GT (e.length, 0.0);
            if (i > 0)
            {
                const auto& prev = events[i - 1];
                // Starts never go backwards, and events that share a start are ordered by ratchet
                // index.
                EXPECT_TRUE (prev.start < e.start || (prev.start == e.start && prev.ratchetIndex <= e.ratchetIndex));
            }
            if (! p.ratchets)
            {
                EXPECT_NE (e.type, 3);
            }
            if (e.type == 3)
            {
                sawRatchet = true;
                // The fewest parts a ratchet has is two, so half a step times 0.82 is the upper
                // bound: 0.205 beats for a half-beat step. The small margin absorbs rounding.
                EXPECT_LE (e.length, p.stepBeats / 2 * 0.82 + 1e-12);
            }
        }
    }
    // Guards against the ratchet checks passing only because no ratchet was ever generated.
    EXPECT_TRUE (sawRatchet);
}

TEST (PulseGenerator, SixteenStepRangeStartsOnEvenRiffSteps)
{
    for (std::uint32_t seed = 1; seed <= 50; ++seed)
    {
        auto p = pulsePreset (seed);
        p.stepBeats = 0.5;
        for (const auto& e : generatePulseEvents (makePulseSettings (p)))
        {
            // A beat is 400 riff units and a riff step 100, so half-beat steps must fall on
            // multiples of 200: beat 1.5 becomes 600. The limit of 3200 is 32 riff steps. The
            // exact fmod works because half beats are exact in binary.
            const double position = e.start * 400.0;
            EXPECT_EQ (std::fmod (position, 200.0), 0.0) << position;
            EXPECT_LT (position, 3200.0);
        }
    }
}

TEST (PulseGenerator, NoPitchOfTheScaleInRangeMeansNoEvents)
{
    auto p = pulsePreset (1);
    p.scaleId = 13; // pentatonic minor: no C-sharp
    p.pitchLow = 61;
    p.pitchHigh = 61;
    // pulseDegreeToPitch would answer 61 here, the clamped target, which is off the scale. The
    // generator must therefore stop on the empty pool instead of asking for a pitch.
    EXPECT_TRUE (buildPulsePitchPool (makePulseSettings (p)).empty());
    EXPECT_TRUE (generatePulseEvents (makePulseSettings (p)).empty());
}

TEST (PulseGenerator, SettingsAreNormalised)
{
    auto p = pulsePreset (1);
    p.pitchLow = 140;
    p.pitchHigh = -5;
    p.loopBeats = 0.0;
    p.stepBeats = -1.0;
    p.gate = 9.0f;
    p.swing = 2.0f;
    p.density = -1.0f;
    p.baseVelocity = 0;
    p.velocityJitter = 100;
    p.accentBoost = -3;
    p.channel = 40;
    // The reversed range is put in order as well as clamped to 0..127. A loop or step length that
    // is not positive is replaced by a default, 4 and 0.25 beats, while the other values move to
    // their nearest limit. Velocity stops at 1 because a MIDI note-on with velocity 0 means
    // note-off.
    const auto s = makePulseSettings (p);
    EXPECT_EQ (s.pitchLow, 0);
    EXPECT_EQ (s.pitchHigh, 127);
    EXPECT_EQ (s.rangeClass, 3);
    EXPECT_EQ (s.loopBeats, 4.0);
    EXPECT_EQ (s.stepBeats, 0.25);
    EXPECT_EQ (s.gate, 1.5f);
    EXPECT_EQ (s.swing, 0.75f);
    EXPECT_EQ (s.density, 0.0f);
    EXPECT_EQ (s.baseVelocity, 1);
    EXPECT_EQ (s.velocityJitter, 64);
    EXPECT_EQ (s.accentBoost, 0);
    EXPECT_EQ (s.channel, 16);

    struct Case
    {
        int low, high, cls;
    };
    // The class depends on the width in semitones: up to 12 is 0, 13 to 24 is 1, 25 to 43 is 2 and
    // from 44 it is 3. The pairs sit on both sides of each limit.
    for (const auto& c : { Case { 60, 72, 0 }, Case { 60, 73, 1 }, Case { 60, 84, 1 }, Case { 60, 85, 2 },
                           Case { 40, 83, 2 }, Case { 40, 84, 3 } })
    {
        auto q = pulsePreset (1);
        q.pitchLow = c.low;
        q.pitchHigh = c.high;
        EXPECT_EQ (makePulseSettings (q).rangeClass, c.cls) << c.low << ".." << c.high;
    }
}

} // namespace pulse_generator_test
