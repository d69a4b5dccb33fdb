/*
 * Checks the bass generator from single intervals up to whole riffs. A preset becomes rhythm
 * parameters, these and a seed give a line of events timed in beats, and the events are then
 * written as riff notes in hundredths of a step. Because the line depends only on parameters and
 * seed, many tests compare against fixed lists, and a change in the order of random draws will
 * show up there. Other tests run hundreds of seeds and check rules that hold for any line, and the
 * last ones go through the same entry point for a riff in all styles.
 */
#include "model/generate/KvBassHooksGenerator.h"
#include "model/generate/KvGenreStyles.h"
#include "model/core/KvScale.h"

#include "GenreRiffFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>

namespace
{
// The Bass Hooks preset over C minor 28..60, base note 36.
RhythmParams bassParams (std::uint32_t seed)
{
    RhythmParams p;
    p.baseNote = 36;
    p.scaleId = 4;
    p.pitchLow = 28;
    p.pitchHigh = 60;
    // Eight beats are two bars of four, and steps of 0.25 beat divide them into 32.
    p.loopBeats = 8.0;
    p.stepBeats = 0.25;
    p.intensity = 0.68f;
    p.density = 0.74f;
    p.variation = 0.28f;
    p.syncopation = 0.78f;
    p.accent = 0.78f;
    p.gate = 0.76f;
    p.baseVelocity = 94;
    p.velocityJitter = 10;
    p.seed = seed;
    return p;
}

// Carries the same musical values as bassParams, for the tests that start from a preset or write
// notes. Loop and step length are not set here, so they keep the preset's defaults. Change both
// helpers together, or the line and the preset it is written with will no longer match.
KvGenerationPreset bassPreset (std::uint32_t seed)
{
    KvGenerationPreset p;
    p.genre = "Bass Hooks";
    p.baseNote = 36;
    p.scaleId = 4;
    p.pitchLow = 28;
    p.pitchHigh = 60;
    p.intensity = 0.68f;
    p.density = 0.74f;
    p.variation = 0.28f;
    p.syncopation = 0.78f;
    p.accent = 0.78f;
    p.gate = 0.76f;
    p.baseVelocity = 94;
    p.velocityJitter = 10;
    p.seed = seed;
    return p;
}

// One expected event, with the fields in the order the lists below use. Start and length are in
// beats, step counts quarter beats, and role is 0 for Normal, 1 for Tie and 2 for Slide.
struct EventCase
{
    double start, length;
    int pitch, velocity, role;
    bool accent;
    int step, bend;
};

void expectEvents (const std::vector<BassEvent>& events, const std::vector<EventCase>& expected, const char* what)
{
    // Stops before the loop can index past the shorter list. It leaves only this helper, so the
    // calling test goes on to its next line.
    ASSERT_EQ (events.size(), expected.size()) << what;
    for (std::size_t i = 0; i < events.size(); ++i)
    {
        const auto& e = events[i];
        const auto& x = expected[i];
        const auto at = std::string (what) + " event " + std::to_string (i);
        // Exact comparison works for these doubles because starts and lengths are multiples of a
        // sixteenth, which binary floating point holds without rounding.
        EXPECT_EQ (e.start, x.start) << at;
        EXPECT_EQ (e.length, x.length) << at;
        EXPECT_EQ ((int) e.pitch, (int) x.pitch) << at;
        EXPECT_EQ (e.velocity, x.velocity) << at;
        EXPECT_EQ (e.role, x.role) << at;
        EXPECT_EQ (e.accent, x.accent) << at;
        EXPECT_EQ (e.step, x.step) << at;
        EXPECT_EQ (e.bend, x.bend) << at;
    }
}

// Builds an input for finishBassLengths. The length of 0.25 is just a starting value that the
// function replaces; open, sustain and noteLength decide the result.
BassEvent event (double start, bool open, bool sustain, double noteLength)
{
    BassEvent e;
    e.start = start;
    e.length = 0.25;
    e.open = open;
    e.sustain = sustain;
    e.noteLength = noteLength;
    return e;
}
} // namespace

//==============================================================================
TEST (BassLine, WholeLinesForFixedSeeds)
{
    // Techno: plain sixteenths, accents on the half bars, one slide and one bend.
    expectEvents (generateGenreRhythm (bassParams (1)),
                  { { 0, 0.125, 36, 100, 0, true, 0, 0 },
                    { 0.5, 0.125, 36, 95, 0, false, 2, 0 },
                    { 0.75, 0.125, 43, 95, 0, false, 3, 0 },
                    { 1.25, 0.125, 36, 93, 0, false, 5, 0 },
                    { 1.5, 0.125, 36, 86, 0, false, 6, 0 },
                    { 1.75, 0.125, 36, 95, 0, false, 7, 0 },
                    { 2, 0.125, 36, 100, 0, true, 8, 0 },
                    { 2.5, 0.125, 36, 114, 0, true, 10, 0 },
                    { 2.75, 0.125, 36, 94, 0, false, 11, 0 },
                    { 3.25, 0.125, 36, 83, 0, false, 13, 0 },
                    { 3.75, 0.125, 43, 91, 0, false, 15, 0 },
                    { 4, 0.125, 36, 106, 0, true, 16, 0 },
                    { 4.25, 0.125, 36, 97, 0, false, 17, 0 },
                    { 4.5, 0.125, 36, 91, 0, false, 18, 0 },
                    { 5, 0.125, 43, 87, 2, false, 20, 0 },
                    { 5.25, 0.125, 36, 82, 0, false, 21, 0 },
                    { 5.5, 0.125, 51, 90, 0, false, 22, 0 },
                    { 6, 0.125, 36, 115, 0, true, 24, 0 },
                    { 6.5, 0.125, 36, 113, 0, true, 26, 0 },
                    { 7, 0.125, 36, 86, 0, false, 28, 0 },
                    { 7.25, 0.125, 43, 89, 0, false, 29, 0 },
                    { 7.75, 0.125, 36, 81, 0, false, 31, 100 } },
                  "techno, seed 1");

    // Dubstep: held open hits (Tie), slides and bends in both directions.
    expectEvents (generateGenreRhythm (bassParams (8)),
                  {
                      { 0, 1.125, 36, 107, 1, true, 0, 0 },
                      { 1.5, 0.3125, 36, 94, 0, false, 6, 0 },
                      { 2, 1.125, 36, 119, 1, true, 8, 0 },
                      { 3.5, 0.3125, 48, 86, 0, false, 14, 100 },
                      { 4, 0.5625, 36, 101, 1, true, 16, 100 },
                      { 4.75, 0.3125, 55, 84, 2, false, 19, 0 },
                      { 6, 0.1875, 36, 100, 1, true, 24, 0 },
                      { 6.25, 0.1875, 46, 89, 0, false, 25, 0 },
                      { 6.5, 0.75, 43, 112, 1, true, 26, 50 },
                      { 7.5, 0.3125, 36, 90, 0, false, 30, -100 },
                  },
                  "dubstep, seed 8");

    // Low intensity on half-beat steps: 808 with long ties that stay on the root.
    auto calm = bassParams (1);
    calm.intensity = 0.2f;
    calm.density = 0.5f;
    calm.variation = 0.6f;
    calm.syncopation = 0.3f;
    // Notes now fall on half beats, but the step column still counts quarter beats: the event at
    // beat 1 has step 4.
    calm.stepBeats = 0.5;
    expectEvents (generateGenreRhythm (calm),
                  {
                      { 0, 0.75, 36, 87, 1, false, 0, 0 },
                      { 1, 0.5625, 36, 88, 0, false, 4, 0 },
                      { 2, 1.5625, 36, 110, 1, true, 8, 0 },
                      { 4, 1.5625, 36, 100, 1, true, 16, -100 },
                      { 6, 0.75, 36, 111, 1, true, 24, 0 },
                      { 7, 0.5625, 36, 95, 0, false, 28, 0 },
                  },
                  "808, seed 1");

    // Four energetic bars: acid with fills, nudges, pickups (9.625) and bar memories.
    auto wild = bassParams (2);
    wild.intensity = 0.9f;
    wild.density = 0.9f;
    wild.variation = 0.9f;
    wild.syncopation = 0.9f;
    // The anchor does not follow the base note's octave: for the range 28 to 60 it is 36 with a
    // base note of 60 as well, so the bars still open on 36.
    wild.baseNote = 60;
    // Sixteen beats make four bars. The pickup at 9.625 has step 39, since 9.625 x 4 = 38.5 rounds
    // up, and so shares its step with the note at 9.75.
    wild.loopBeats = 16.0;
    expectEvents (generateGenreRhythm (wild),
                  {
                      { 0, 0.125, 36, 114, 0, true, 0, 0 },
                      { 0.25, 0.125, 48, 92, 0, false, 1, 0 },
                      { 0.5, 0.125, 43, 100, 0, false, 2, 0 },
                      { 0.75, 0.125, 39, 82, 2, false, 3, 0 },
                      { 1.25, 0.125, 36, 86, 0, false, 5, 0 },
                      { 1.5, 0.125, 38, 113, 0, true, 6, 100 },
                      { 1.75, 0.125, 39, 96, 0, false, 7, 0 },
                      { 2.25, 0.125, 43, 95, 0, false, 9, 0 },
                      { 2.5, 0.125, 46, 86, 2, false, 10, 0 },
                      { 2.75, 0.125, 48, 88, 2, false, 11, -100 },
                      { 3, 0.125, 43, 97, 0, false, 12, 0 },
                      { 3.25, 0.125, 38, 83, 0, false, 13, 0 },
                      { 3.5, 0.125, 36, 85, 0, false, 14, 0 },
                      { 3.75, 0.125, 48, 94, 0, false, 15, 0 },
                      { 4, 0.125, 36, 116, 2, true, 16, 0 },
                      { 4.25, 0.125, 39, 94, 0, false, 17, 0 },
                      { 4.5, 0.125, 43, 93, 2, false, 18, 0 },
                      { 4.75, 0.125, 48, 100, 2, false, 19, 0 },
                      { 5, 0.125, 46, 85, 0, false, 20, 0 },
                      { 5.25, 0.125, 43, 92, 0, false, 21, 0 },
                      { 5.5, 0.125, 39, 99, 0, false, 22, 0 },
                      { 5.75, 0.125, 38, 85, 0, false, 23, 0 },
                      { 6, 0.125, 46, 110, 0, true, 24, 0 },
                      { 6.25, 0.125, 46, 87, 0, false, 25, 0 },
                      { 6.75, 0.125, 43, 91, 2, false, 27, 0 },
                      { 7, 0.125, 36, 104, 0, false, 28, 0 },
                      { 7.25, 0.125, 36, 85, 0, false, 29, 0 },
                      { 7.5, 0.125, 51, 100, 0, false, 30, 0 },
                      { 7.75, 0.125, 55, 84, 0, false, 31, 0 },
                      { 8, 0.125, 36, 95, 2, false, 32, 0 },
                      { 8.25, 0.125, 39, 92, 2, false, 33, 50 },
                      { 8.5, 0.125, 46, 100, 0, false, 34, 0 },
                      { 8.75, 0.125, 36, 83, 0, false, 35, 0 },
                      { 9.25, 0.125, 46, 90, 2, false, 37, 0 },
                      { 9.5, 0.0625, 43, 81, 0, false, 38, 0 },
                      { 9.625, 0.0625, 46, 97, 0, false, 39, 0 },
                      { 9.75, 0.125, 48, 89, 0, false, 39, 50 },
                      { 10.25, 0.125, 41, 95, 0, false, 41, 0 },
                      { 10.5, 0.125, 36, 97, 0, false, 42, 0 },
                      { 10.75, 0.125, 36, 99, 0, false, 43, 50 },
                      { 11, 0.125, 43, 96, 0, false, 44, 0 },
                      { 11.25, 0.125, 39, 90, 0, false, 45, 0 },
                      { 11.5, 0.125, 36, 85, 0, false, 46, 0 },
                      { 11.75, 0.125, 38, 87, 2, false, 47, 0 },
                      { 12, 0.125, 36, 92, 0, false, 48, 0 },
                      { 12.25, 0.125, 55, 81, 0, false, 49, 0 },
                      { 12.5, 0.125, 43, 93, 2, false, 50, 0 },
                      { 12.75, 0.125, 48, 95, 0, false, 51, 0 },
                      { 13, 0.125, 43, 103, 2, false, 52, 50 },
                      { 13.25, 0.125, 43, 90, 0, false, 53, 50 },
                      { 13.5, 0.125, 39, 81, 0, false, 54, 0 },
                      { 13.75, 0.125, 43, 98, 2, false, 55, 0 },
                      { 14, 0.125, 46, 118, 2, true, 56, 0 },
                      { 14.25, 0.125, 43, 85, 2, false, 57, 0 },
                      { 14.5, 0.125, 46, 85, 2, false, 58, 0 },
                      { 14.75, 0.125, 36, 96, 0, false, 59, 0 },
                      { 15, 0.125, 36, 104, 0, false, 60, 0 },
                      { 15.25, 0.125, 46, 88, 2, false, 61, 0 },
                      { 15.5, 0.125, 46, 86, 0, false, 62, 0 },
                      { 15.75, 0.125, 36, 100, 0, false, 63, 0 },
                  },
                  "acid, seed 2");
}

TEST (BassLine, SameSeedSameLine)
{
    // Includes both ends of the 32-bit seed range as well as an ordinary seed.
    for (std::uint32_t seed : { 0u, 3u, 0xFFFFFFFFu })
    {
        const auto a = generateGenreRhythm (bassParams (seed));
        const auto b = generateGenreRhythm (bassParams (seed));
        ASSERT_EQ (a.size(), b.size());
        for (std::size_t i = 0; i < a.size(); ++i)
        {
            EXPECT_EQ (a[i].start, b[i].start);
            EXPECT_EQ ((int) a[i].pitch, (int) b[i].pitch);
            EXPECT_EQ (a[i].velocity, b[i].velocity);
        }
    }
}

TEST (BassLine, ShapeOfManyLines)
{
    struct Setting
    {
        float intensity, density, variation, syncopation;
        double stepBeats, loopBeats;
        int scaleId;
    };
    // The first row is the preset, the others push single values to their ends. The fourth has a
    // loop of 6.5 beats, which ends inside a bar, and the fifth a scale id beyond the 67 built-in
    // rows.
    const Setting settings[] = {
        { 0.68f, 0.74f, 0.28f, 0.78f, 0.25, 8.0, 4 },
        { 0.2f, 0.4f, 0.7f, 0.2f, 0.5, 8.0, 3 },
        { 0.95f, 1.0f, 1.0f, 1.0f, 0.125, 16.0, 2 },
        { 0.8f, 0.6f, 0.5f, 0.6f, 1.0, 6.5, 67 },
        { 0.5f, 0.9f, 0.0f, 0.9f, 0.25, 32.0, 70 },
    };
    for (const auto& s : settings)
        for (std::uint32_t seed = 0; seed < 120; ++seed)
        {
            // The product wraps at 32 bits and spreads the small loop numbers over the whole seed
            // range. The factor is odd, so no two of the 120 seeds become equal.
            auto p = bassParams (seed * 2654435761u);
            p.intensity = s.intensity;
            p.density = s.density;
            p.variation = s.variation;
            p.syncopation = s.syncopation;
            p.stepBeats = s.stepBeats;
            p.loopBeats = s.loopBeats;
            p.scaleId = s.scaleId;
            // The generator gets p as it is, while the context comes from the normalised copy. The
            // pitch checks below hold the line to this context, also for scale id 70.
            const auto context = buildBassPitchContext (normaliseRhythmParams (p));
            const auto events = generateGenreRhythm (p);
            const auto what = "intensity " + std::to_string (s.intensity) + " seed " + std::to_string (seed);

            // Must stop the test here, since back() is called on the list further down.
            ASSERT_FALSE (events.empty()) << what;
            for (std::size_t i = 0; i < events.size(); ++i)
            {
                const auto& e = events[i];
                if (i > 0)
                {
                    // Strictly rising starts: the line has one voice, and no two events may share
                    // a moment.
                    EXPECT_LT (events[i - 1].start, e.start) << what;
                }
                EXPECT_GE (e.start, 0.0);
                EXPECT_GE (e.length, 0.0625);
                EXPECT_LE (e.start + e.length, p.loopBeats) << what;
                EXPECT_EQ (e.start * 16.0, std::floor (e.start * 16.0)) << "on sixteenths";
                EXPECT_EQ (e.length * 16.0, std::floor (e.length * 16.0)) << "on sixteenths";
                if (i + 1 < events.size())
                {
                    EXPECT_LE (e.start + e.length, events[i + 1].start) << "ends before the next note, " << what;
                }
                EXPECT_GE ((int) e.pitch, p.pitchLow);
                EXPECT_LE ((int) e.pitch, p.pitchHigh);
                EXPECT_TRUE (std::find (context.pitches.begin(), context.pitches.end(), e.pitch) != context.pitches.end());
                // round takes halves upwards here, so a note a sixteenth off the quarter-beat grid
                // gets the later step.
                EXPECT_EQ (e.step, (int) std::round (e.start * 4.0));
                EXPECT_TRUE (e.bend == 0 || e.bend == 50 || e.bend == -50 || e.bend == 100 || e.bend == -100);

                // 94 with a jitter of 10; accents add 0.78 x 20 = 16, plain notes off the beat lose
                // syncopation x 5.
                const int offBeat = (int) std::round (s.syncopation * 5.0);
                // For the first setting 0.78 x 5 = 3.9 rounds to 4, so plain notes may go down to
                // 80. An accented note lies between 94 - 10 + 16 = 100 and 94 + 10 + 16 = 120, and
                // a plain one reaches 104 at most.
                EXPECT_GE (e.velocity, e.accent ? 100 : 84 - offBeat) << what;
                EXPECT_LE (e.velocity, e.accent ? 120 : 104) << what;
            }

            // The first note of each bar and the very last note sit on the anchor.
            std::set<int> barsSeen;
            for (const auto& e : events)
            {
                const int bar = (int) (e.start / 4.0);
                // insert succeeds once per bar number, and the events are in time order, so the
                // check runs on the first note of each bar that has one.
                if (barsSeen.insert (bar).second)
                {
                    EXPECT_EQ ((int) e.pitch, context.anchor) << what << " bar " << bar;
                }
            }
            // Skips the 6.5-beat setting, whose last bar is cut short; the rule for the closing
            // note is checked on whole bars.
            if (std::fmod (p.loopBeats, 4.0) == 0.0)
            {
                EXPECT_EQ ((int) events.back().pitch, context.anchor) << what;
            }
        }
}

TEST (BassLine, LastHitOfTheLastBarTakesNoDraw)
{
    const auto profile = rhythmStyleProfile (4);
    const auto p = normaliseRhythmParams (bassParams (1));
    // Holds no 0, so a result of 0 cannot have been copied from a bar memory.
    const std::vector<std::int32_t> memory { 7, 12, 3 };
    for (bool odd : { false, true })
    {
        // Two generators start from the same seed and only one is handed over. Equal states
        // afterwards prove that no number was drawn; a draw at this point would shift all later
        // choices of a line.
        RhythmRandom random (4), reference (4);
        EXPECT_EQ (chooseBassInterval (odd, false, true, true, 5, 3, memory, memory, profile, p, random), 0);
        EXPECT_EQ (random.state, reference.state);
    }

    // The first hit of a bar is the root, whatever the motif and the memories say.
    for (std::uint32_t seed = 0; seed < 40; ++seed)
    {
        RhythmRandom random (seed);
        // The fourth flag is false here, so the 0 comes from the first-hit rule and not from the
        // rule for the closing hit tested above.
        EXPECT_EQ (chooseBassInterval (seed % 2 == 1, true, true, false, 0, (int) seed % 5, memory, memory,
                                       rhythmStyleProfile (13), p, random),
                   0);
    }
}

TEST (BassLine, CalmLinesKeepToRootFifthAndOctave)
{
    // Below intensity 0.3 every interval but the odd bar's jump is folded onto 0, 7 or 12 (12 may
    // then drop an octave).
    auto p = normaliseRhythmParams (bassParams (1));
    // Set after normalising, just under the limit of 0.3, with variation at its maximum so that
    // the choices differ as much as possible.
    p.intensity = 0.25f;
    p.variation = 1.0f;
    const auto& profile = rhythmStyleProfile (4); // acid: 2, 3, 10 in its motifs
    // None of these is 0, 7 or 12, so a remembered interval returned without folding would show up
    // in the set.
    const std::vector<std::int32_t> memory { 2, 3, 10, 15, 5 };
    std::set<std::int32_t> seen;
    for (std::uint32_t seed = 0; seed < 300; ++seed)
    {
        RhythmRandom random (seed);
        // Hit indices run from 2 to 10, which keeps clear of a bar's first hit. The odd flag
        // changes after every nine seeds, so each index meets both kinds of bar.
        const int hitIndex = 2 + (int) (seed % 9);
        const bool odd = (seed / 9) % 2 == 1;
        seen.insert (chooseBassInterval (odd, false, seed % 3 == 0, false, hitIndex, 2 + (int) (seed % 3), memory,
                                         memory, profile, p, random));
    }
    // Comparing the whole set checks two things: no other interval comes out, and each of these
    // three turns up at least once in 300 draws.
    EXPECT_EQ (seen, (std::set<std::int32_t> { 0, 7, 12 }));
}

TEST (BassLine, PitchContexts)
{
    struct Case
    {
        int scaleId, baseNote, low, high;
        std::vector<std::int32_t> pitches;
        int anchor;
    };
    // The anchor is the root nearest to a target 30 percent of the way up the range. Without a
    // root in the range it is the nearest scale pitch, and without any scale pitch the clamped
    // base note stands alone in the list.
    const Case cases[] = {
        // Target 28 + 12 x 0.3 = 31.6: the only C.
        { 4, 36, 28, 40, { 29, 31, 32, 34, 36, 38, 39 }, 36 },
        // Target 28 + 32 x 0.3 = 37.6: of 36, 48 and 60, 36 is nearest.
        { 4, 60, 28, 60, { 29, 31, 32, 34, 36, 38, 39, 41, 43, 44, 46, 48, 50, 51, 53, 55, 56, 58, 60 }, 36 },
        // No pitch of the scale: the base note clamped into the range.
        { 3, 60, 61, 61, { 61 }, 61 },
        { 3, 41, 61, 61, { 61 }, 61 },
        // Target 6 halfway between the roots 0 and 12: the lower one.
        { 59, 0, 0, 20, { 0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20 }, 0 },
        // No root in the range: the pitch nearest to the target 61.6.
        { 4, 60, 61, 63, { 62, 63 }, 62 },
    };
    for (const auto& c : cases)
    {
        RhythmParams p;
        p.scaleId = c.scaleId;
        p.baseNote = c.baseNote;
        p.pitchLow = c.low;
        p.pitchHigh = c.high;
        const auto context = buildBassPitchContext (p);
        EXPECT_EQ (context.pitches, c.pitches) << c.scaleId << ' ' << c.low << ".." << c.high;
        EXPECT_EQ (context.anchor, c.anchor) << c.scaleId << ' ' << c.low << ".." << c.high;
        // The context also carries the interval list of its scale.
        EXPECT_EQ (context.intervals, scaleIntervalsFor (c.scaleId));
    }
}

TEST (BassLine, IntervalsBecomePitches)
{
    RhythmParams minor;
    minor.scaleId = 4;
    minor.baseNote = 36;
    minor.pitchLow = 28;
    minor.pitchHigh = 60;
    RhythmParams major = minor;
    major.scaleId = 3;
    major.baseNote = 48;
    major.pitchLow = 40;
    major.pitchHigh = 72;
    RhythmParams chromatic = major;
    chromatic.scaleId = 1;

    const auto minorContext = buildBassPitchContext (minor);
    const auto majorContext = buildBassPitchContext (major);
    const auto chromaticContext = buildBassPitchContext (chromatic);
    // The expected pitches below are counted from these anchors, so a wrong anchor stops the test
    // before it can produce a row of misleading failures.
    ASSERT_EQ (minorContext.anchor, 36);
    ASSERT_EQ (majorContext.anchor, 48);
    ASSERT_EQ (chromaticContext.anchor, 48);

    struct Case
    {
        const BassPitchContext* context;
        const RhythmParams* params;
        int interval;
        bool odd;
        int pitch;
    };
    // An interval names a kind of degree, not a fixed distance: 4 in C minor means the third, so
    // 36 + 3 = 39. Octaves are split off first, also downwards: -5 is an octave down and a fifth
    // up, 36 - 12 + 7 = 31. The lowest pitch for -30 is 29 and not the range's 28, because 28 is
    // not in C minor.
    const Case cases[] = {
        { &minorContext, &minor, 0, false, 36 },
        { &minorContext, &minor, 7, false, 43 },
        { &minorContext, &minor, 4, false, 39 }, // thirds become the scale's third
        { &majorContext, &major, 3, false, 52 },
        { &minorContext, &minor, 11, false, 46 }, // sevenths the scale's seventh
        { &majorContext, &major, 10, false, 59 },
        { &minorContext, &minor, 1, false, 38 },  // seconds the scale's second
        { &minorContext, &minor, 15, false, 51 }, // an octave up keeps the octave
        { &majorContext, &major, 14, false, 62 },
        { &minorContext, &minor, 12, false, 48 },
        { &minorContext, &minor, 19, false, 55 },
        { &minorContext, &minor, -5, false, 31 },         // below the anchor
        { &majorContext, &major, -1, false, 47 },         // a seventh an octave down
        { &chromaticContext, &chromatic, 4, false, 51 },  // 3 and 4 equally near 3.5: the lower
        { &chromaticContext, &chromatic, 11, false, 58 }, // 10 and 11 equally near 10.5: the lower
        { &majorContext, &major, 6, false, 53 },          // between 53 and 55: even bars go down
        { &majorContext, &major, 6, true, 55 },           // odd bars go up
        { &minorContext, &minor, 40, false, 60 },         // far above: the highest pitch
        { &minorContext, &minor, -30, true, 29 },         // far below: the lowest
    };
    for (const auto& c : cases)
        EXPECT_EQ (intervalToBassPitch (c.interval, c.odd, *c.context, *c.params), (int) c.pitch)
            << "interval " << c.interval << (c.odd ? " odd" : " even");
}

TEST (BassLine, FinishedLengths)
{
    RhythmParams p;
    p.loopBeats = 8.0;
    p.stepBeats = 0.25;
    // The gate multiplies the note's own length factor, so at 1 the cases below depend only on the
    // event.
    p.gate = 1.0f;
    p.trimToNext = true;

    struct Case
    {
        BassEvent e;
        // A negative value stands for no following note, which leaves the end of the loop as the
        // limit.
        double nextStart;
        double length;
    };
    // The base length is shortened by gate x 0.82 x noteLength + 0.18 and then rounded to
    // sixteenths. For the first case 0.25 x 0.672 = 0.168 beats, or 2.69 sixteenths, which gives
    // 3.
    const Case cases[] = {
        // Plain: one step, times 1 x 0.82 x 0.6 + 0.18 = 0.672 -> 0.168 -> 3/16.
        { event (0.0, false, false, 0.6), 4.0, 0.1875 },
        // Open, not sustained: two steps at most, 0.5 x 0.672 = 0.336 -> 5/16.
        { event (0.0, true, false, 0.6), 4.0, 0.3125 },
        // Open and sustained: up to the next note, 3 x (0.82 x 0.95 + 0.18 = 0.959) = 2.877 -> 46/16.
        { event (1.0, true, true, 0.95), 4.0, 2.875 },
        // Sustained but closed: one and a half steps, 0.375 x 0.959 = 0.3596 -> 6/16.
        { event (0.0, false, true, 0.95), 4.0, 0.375 },
        // The next note a sixteenth away: trimmed to it.
        { event (0.0, true, true, 0.95), 0.0625, 0.0625 },
        // Close to the loop's end: at most what is left, never below a sixteenth.
        { event (7.9375, true, true, 0.95), -1.0, 0.0625 },
        { event (7.5, true, true, 0.95), -1.0, 0.5 },
    };
    for (const auto& c : cases)
    {
        std::vector<BassEvent> events { c.e };
        if (c.nextStart >= 0.0)
            events.push_back (event (c.nextStart, false, false, 0.6));
        finishBassLengths (events, p);
        // finishBassLengths can remove events, so the list is checked before its first element is
        // read.
        ASSERT_FALSE (events.empty());
        EXPECT_DOUBLE_EQ (events[0].length, c.length) << c.e.start << (c.e.open ? " open" : "") << (c.e.sustain ? " sustain" : "");
    }

    // The room to the next note bounds every length, with or without the trim.
    p.trimToNext = false;
    // A noteLength of 1 makes the factor 0.82 + 0.18 = 1, so both notes want a full step of 0.25.
    // The first has only 0.125 until the next note, and the second keeps its step.
    std::vector<BassEvent> pair { event (0.0, false, false, 1.0), event (0.125, false, false, 1.0) };
    finishBassLengths (pair, p);
    EXPECT_DOUBLE_EQ (pair[0].length, 0.125);
    EXPECT_DOUBLE_EQ (pair[1].length, 0.25);

    // Out of order in, sorted out; events outside the loop dropped.
    std::vector<BassEvent> mixed { event (3.0, false, false, 0.6), event (-0.5, false, false, 0.6),
                                   event (1.0, false, false, 0.6), event (8.0, false, false, 0.6) };
    finishBassLengths (mixed, p);
    // The loop includes its start but not its end: the event at 8.0 in an 8-beat loop is dropped,
    // like the one before 0.
    ASSERT_EQ (mixed.size(), 2u);
    EXPECT_EQ (mixed[0].start, 1.0);
    EXPECT_EQ (mixed[1].start, 3.0);
}

TEST (BassLine, PresetToParameters)
{
    auto preset = bassPreset (99);
    preset.scaleId = 70; // a user scale
    // The preset keeps these switches as numbers: 0 turns one off, and 2 counts as on just as 1
    // would.
    preset.trimToNext = 0;
    preset.bends = 2;
    const auto p = rhythmParamsFromPreset (preset);
    EXPECT_EQ (p.scaleId, 1); // user scales work on the chromatic row
    EXPECT_FALSE (p.trimToNext);
    EXPECT_TRUE (p.bends);
    EXPECT_TRUE (p.slides);
    EXPECT_EQ (p.seed, 99u);
    EXPECT_EQ (p.baseNote, 36);
    EXPECT_EQ (p.intensity, 0.68f);
    // bassPreset does not set a step length, so this is the preset's default coming through.
    EXPECT_EQ (p.stepBeats, 0.25);

    preset.scaleId = 0;
    EXPECT_EQ (rhythmParamsFromPreset (preset).scaleId, 1);
    // 67 is the last built-in id and the highest that passes unchanged.
    preset.scaleId = 67;
    EXPECT_EQ (rhythmParamsFromPreset (preset).scaleId, 67);
}

//==============================================================================
TEST (BassHooksWrite, EventsBecomeNotesInTheRange)
{
    auto preset = bassPreset (1);
    // Narrower than the scale pitches used below, which run from 32 to 52, so that snapping and
    // clamping can be told apart.
    preset.pitchLow = 30;
    preset.pitchHigh = 50;

    std::vector<BassEvent> events (5);
    events[0].start = 0.0;
    events[0].length = 0.125;
    events[0].pitch = 61;
    events[0].role = 1;
    events[0].accent = true;
    events[1].start = 0.3125;
    events[1].length = 0.00125;
    events[1].pitch = 42;
    events[1].role = 2; // 125 hundredths: ties go to even
    events[2].start = 1.00125;
    events[2].length = 3.0;
    events[2].pitch = 20;
    events[3].start = 3.75;
    events[3].length = 1.0;
    events[3].pitch = 45;
    events[4].start = 4.0;
    events[4].length = 0.25;
    events[4].pitch = 45; // past a 16-step line
    for (int i = 0; i < 5; ++i)
    {
        // Different velocities and steps for each event, far from any real step number, so a value
        // taken from the wrong event or worked out anew would be noticed.
        events[(std::size_t) i].velocity = 90 + i;
        events[(std::size_t) i].step = 100 + i;
    }

    // Scale pitches with a gap: 42 lies between 40 and 44, the lower one wins.
    const std::vector<int> scalePitches { 32, 40, 44, 48, 52 };
    // The line is placed from step 2 and may last 16 steps. A beat is 400 hundredths of a step, so
    // an event's start becomes 200 + start x 400, and the line ends at 200 + 1600 = 1800. The
    // fifth event would start exactly there and is left out.
    const auto notes = bassNotesFromEvents (events, preset, scalePitches, 2, 16);
    ASSERT_EQ (notes.size(), 4u);

    // start, length, pitch
    EXPECT_EQ (notes[0].note.start, 200);
    EXPECT_EQ (notes[0].note.length, 50);
    // The order matters: snapping comes first and clamping last, so the range always holds, even
    // if the result, like 50 here, is not one of the scale pitches.
    EXPECT_EQ ((int) notes[0].note.pitch, 50); // 61 -> 52 on the scale -> 50 at the top of the range
    EXPECT_EQ (notes[1].note.start, 325);
    EXPECT_EQ (notes[1].note.length, 1); // 0.5 hundredths round to 0, at least 1
    EXPECT_EQ ((int) notes[1].note.pitch, 40);
    EXPECT_EQ (notes[2].note.start, 600); // 400.5 goes to the even 400
    EXPECT_EQ (notes[2].note.length, 1200);
    EXPECT_EQ ((int) notes[2].note.pitch, 32);
    // 200 + 3.75 x 400 = 1700. The full length would be 400, but only 100 remain before 1800.
    EXPECT_EQ (notes[3].note.start, 1700);
    EXPECT_EQ (notes[3].note.length, 100); // cut at the end of the line (step 18)
    EXPECT_EQ ((int) notes[3].note.pitch, 44);

    EXPECT_EQ (notes[0].articulation.velocity, 90);
    EXPECT_EQ (notes[0].articulation.accented, 1);
    EXPECT_EQ (notes[0].articulation.step, 100); // the line's own step, not the riff's
    EXPECT_STREQ (notes[0].articulation.role, "Tie");
    EXPECT_STREQ (notes[1].articulation.role, "Slide");
    EXPECT_STREQ (notes[2].articulation.role, "Normal");
    EXPECT_EQ (notes[2].articulation.accented, 0);
    EXPECT_EQ (notes[3].articulation.ratchetIndex, 0);
    EXPECT_EQ (notes[3].articulation.active, 1);

    // Without scale pitches the pitch is only clamped.
    const auto unscaled = bassNotesFromEvents (events, preset, {}, 0, 32);
    // With 32 steps the event at beat 4 fits as well, so all five are written.
    ASSERT_EQ (unscaled.size(), 5u);
    EXPECT_EQ ((int) unscaled[0].note.pitch, 50);
    EXPECT_EQ ((int) unscaled[1].note.pitch, 42);
    EXPECT_EQ ((int) unscaled[2].note.pitch, 30);

    // No steps, or a range that ends before it starts: nothing.
    EXPECT_TRUE (bassNotesFromEvents (events, preset, scalePitches, 4, 0).empty());
    EXPECT_TRUE (bassNotesFromEvents (events, preset, scalePitches, 4, -3).empty());
}

TEST (BassHooksWrite, WrappedRangeStopsAtTheEndOfTheRiff)
{
    // A range whose last step lies before its first counts 250 steps in 8 bits: the line may reach
    // past position 3200, where no note can start.
    const auto events = generateGenreRhythm (bassParams (5));
    // From step 24 the riff has 8 steps left, while the count of 250 alone would let the full
    // 8-beat line through.
    const auto notes = bassNotesFromEvents (events, bassPreset (5), {}, 24, 250);
    ASSERT_FALSE (notes.empty());
    // Counts the expected notes with the same rounding as the writer. A start stays below 3200 if
    // start x 400 is under 800, so about the first two beats remain.
    std::size_t inside = 0;
    for (const auto& e : events)
        inside += 2400 + (int) genreRoundHalfEven (e.start * 400.0) < 3200 ? 1u : 0u;
    EXPECT_EQ (notes.size(), inside);
    for (const auto& n : notes)
    {
        EXPECT_LT (n.note.start, 3200);
        // The end is checked apart from the start, since a note that begins in time could still
        // ring past the last step.
        EXPECT_LE (n.note.start + n.note.length, 3200);
        EXPECT_GE (n.note.length, 1);
    }
}

//==============================================================================
namespace
{
// One line per note: start, length, pitch, velocity and role, with times in hundredths of a step.
// These are the techno events of seed 1 from above with beats multiplied by 400, so the slide at
// beat 5 appears at 2000. If both lists fail, look at the line generator first; if just this one
// does, at the writing.
const char* const bassRiffMinor =
    "0 50 36 100 Normal\n"
    "200 50 36 95 Normal\n"
    "300 50 43 95 Normal\n"
    "500 50 36 93 Normal\n"
    "600 50 36 86 Normal\n"
    "700 50 36 95 Normal\n"
    "800 50 36 100 Normal\n"
    "1000 50 36 114 Normal\n"
    "1100 50 36 94 Normal\n"
    "1300 50 36 83 Normal\n"
    "1500 50 43 91 Normal\n"
    "1600 50 36 106 Normal\n"
    "1700 50 36 97 Normal\n"
    "1800 50 36 91 Normal\n"
    "2000 50 43 87 Slide\n"
    "2100 50 36 82 Normal\n"
    "2200 50 51 90 Normal\n"
    "2400 50 36 115 Normal\n"
    "2600 50 36 113 Normal\n"
    "2800 50 36 86 Normal\n"
    "2900 50 43 89 Normal\n"
    "3100 50 36 81 Normal\n";

// Starts at 400 because the range begins at step 4. The lengths of 125 are five sixteenths of a
// beat, 0.3125 x 400.
const char* const bassRiffDorian =
    "400 125 38 106 Normal\n"
    "800 125 38 91 Normal\n"
    "1000 125 45 95 Normal\n"
    "1200 125 41 118 Normal\n"
    "1400 125 38 93 Normal\n"
    "1600 125 48 99 Slide\n"
    "1800 125 45 88 Normal\n";

// Starts at 800 for step 8, on 33, an A, which is the root 9 of this case.
const char* const bassRiffBlues =
    "800 50 33 101 Normal\n"
    "1100 50 40 89 Normal\n"
    "1400 50 45 97 Normal\n"
    "1600 50 36 101 Normal\n"
    "1700 50 43 99 Normal\n"
    "1900 50 48 89 Normal\n"
    "2200 50 40 94 Normal\n"
    "2400 50 33 104 Slide\n"
    "2600 50 52 81 Normal\n"
    "3000 50 52 91 Normal\n";
} // namespace

using BassHooksRiff = genretest::GenreRiffTest;

TEST_F (BassHooksRiff, WholeRiffsForFixedSeeds)
{
    struct Case
    {
        const char* expected;
        // first and last are both part of the range, so 4 to 19 is 16 steps and 8 to 31 is 24.
        int root, scale, low, high, first, last;
        std::uint32_t seed;
    };
    const Case cases[] = {
        { bassRiffMinor, 0, 4, 28, 60, 0, 31, 1 },
        { bassRiffDorian, 2, 5, 31, 62, 4, 19, 77 },  // 16 steps from step 4: half-beat grid, first bar only
        { bassRiffBlues, 9, 2, 24, 55, 8, 31, 4242 }, // 24 steps from step 8: the line's last beats fall off
    };
    for (const auto& c : cases)
    {
        auto& r = freshRiff (1);
        r.scale.setRoot ((std::uint8_t) c.root);
        r.scale.setScaleType ((std::uint16_t) c.scale);
        r.dice.pitchRange = juce::Range<int> (c.low, c.high);
        r.range.first = (std::uint8_t) c.first;
        r.range.last = (std::uint8_t) c.last;

        // The preset is made from the riff, so scale, pitch range and step range have to be set
        // before this call. The seed is replaced afterwards to make the result repeatable.
        auto p = makeGenerationPreset (r, "Bass Hooks");
        p.seed = c.seed;
        generateFromPreset (r, p);
        EXPECT_EQ (describe (r), std::string (c.expected)) << "seed " << c.seed;
        // The articulations are kept outside the riff in a table indexed by riff number, here 1,
        // and must match the notes in number.
        EXPECT_EQ (riffArticulations[1].size(), r.notes.size());

        // Each note's step carries its velocity, in the step record and the volume lane.
        const auto records = getArticulatedNotes (r);
        for (const auto& a : records)
        {
            // Starts are in hundredths of a step, so dividing by 100 gives the step: a note at
            // 2600 belongs to step 26.
            EXPECT_EQ (r.steps[a.note.start / 100].volume, a.articulation.velocity);
            EXPECT_EQ (r.volumeLane[a.note.start / 100], a.articulation.velocity);
        }
    }
}

TEST_F (BassHooksRiff, SixteenStepRangeKeepsTheFirstBar)
{
    auto& r = freshRiff (0);
    r.range.first = 0;
    r.range.last = 15;
    r.dice.pitchRange = juce::Range<int> (28, 60);
    auto p = makeGenerationPreset (r, "Bass Hooks");
    // The shorter range makes the preset choose half-beat steps; the line below is generated on
    // that grid.
    ASSERT_EQ (p.stepBeats, 0.5);
    p.seed = 12;

    // Generates the line on its own, from the same preset and seed, to learn what the riff should
    // receive. Sixteen steps are four beats, so just the events before beat 4 can be written.
    const auto events = generateGenreRhythm (rhythmParamsFromPreset (p));
    std::size_t firstBar = 0;
    for (const auto& e : events)
        firstBar += e.start < 4.0 ? 1u : 0u;
    // Without an event in the second bar, the count below would pass even if nothing were cut off.
    ASSERT_LT (firstBar, events.size()) << "the line still has a second bar";

    generateFromPreset (r, p);
    EXPECT_EQ (r.notes.size(), firstBar);
    EXPECT_EQ (riffArticulations[0].size(), firstBar);
    // Sixteen steps from step 0 end at 1600, and no note may ring beyond that.
    for (const auto& n : r.notes)
        EXPECT_LE (n.start + n.length, 1600);
}

TEST_F (BassHooksRiff, EmptyStepRangeWritesNothing)
{
    auto& r = freshRiff (3);
    KvNoteArticulation kept;
    kept.velocity = 55;
    // An entry left by an earlier riff. It has to survive, which shows that the generator returns
    // before it clears anything when the step count is 0.
    riffArticulations[3].push_back (kept);

    generateBassHooks (r, bassPreset (3), { 36, 48 }, 8, 0);
    EXPECT_TRUE (r.notes.empty());
    ASSERT_EQ (riffArticulations[3].size(), 1u);
    EXPECT_EQ (riffArticulations[3][0].velocity, 55);
}

TEST_F (BassHooksRiff, UserScaleLinesLandOnTheRiffsScale)
{
    // A user scale the interval table does not know: the line is built on the chromatic row, then
    // moved to the riff's own pitches.
    userScales().push_back (ScaleDefinition ("Fifths", { 0, 7 }, 70));
    auto& r = freshRiff (2);
    r.scale.setScaleType (70);
    r.dice.pitchRange = juce::Range<int> (28, 60);
    for (std::uint32_t seed = 1; seed <= 30; ++seed)
    {
        auto p = makeGenerationPreset (r, "Bass Hooks");
        // The preset keeps the user id. It is replaced by the chromatic row only when the rhythm
        // parameters are made from it, so the later snapping still knows the riff's real scale.
        ASSERT_EQ (p.scaleId, 70);
        p.seed = seed;
        generateFromPreset (r, p);
        ASSERT_FALSE (r.notes.empty());
        // Pitch classes 0 and 7 are the two degrees of this scale, so a chromatic pitch that was
        // not moved would fail here.
        for (const auto& n : r.notes)
            EXPECT_TRUE (n.pitch % 12 == 0 || n.pitch % 12 == 7) << (int) n.pitch;
    }
    userScales().pop_back();
}

TEST_F (BassHooksRiff, ManyGenerationsKeepTheRiffValid)
{
    const char* styles[] = { "Bass Hooks", "Hybrid", "bass" };
    const int scales[] = { 4, 3, 2, 1, 13, 42, 67 };
    // The settings are taken from the seed with different divisors, so that riff, root, scale,
    // style and range come together in many combinations and a failing seed can be repeated.
    for (std::uint32_t seed = 1; seed <= 400; ++seed)
    {
        auto& r = freshRiff ((int) (seed % 6));
        r.scale.setRoot ((std::uint8_t) (seed % 12));
        r.scale.setScaleType ((std::uint16_t) scales[seed % 7]);
        // The remainder covers 0 to 100.
        r.dice.rootGhostFill = (std::uint8_t) ((seed * 31) % 101);
        juce::Random pitchRandom ((juce::int64) seed);
        const auto range = pickGenrePitchRange (kvGenreBassHooks, pitchRandom);
        r.dice.pitchRange = juce::Range<int> (range.first, range.second);
        r.range.first = (std::uint8_t) ((seed * 5) % 32);
        // For seed 5 the range starts at 25 and ends at 1, so ranges that run backwards are part
        // of the test.
        r.range.last = (std::uint8_t) ((seed * 13) % 32); // sometimes before the first step

        auto p = makeGenerationPreset (r, styles[seed % 3]);
        p.seed = seed * 2246822519u;
        // Every fourth seed sets density and variation to their maximum and moves intensity
        // through its range, to get lines as full as possible.
        if (seed % 4 == 0)
        {
            p.intensity = (float) (seed % 100) / 99.0f;
            p.density = 1.0f;
            p.variation = 1.0f;
        }
        generateFromPreset (r, p);

        const auto what = std::string (styles[seed % 3]) + " seed " + std::to_string (seed);
        ASSERT_LE (r.notes.size(), 128u) << what;
        // At least as many entries as notes is what is asked here, not equal numbers as for the
        // fixed riffs above.
        EXPECT_GE (riffArticulations[r.riffIndex].size(), r.notes.size()) << what;
        // Starts at -1 so that a first note at 0 passes. Equal starts are allowed, so this checks
        // the sorting and not that there is one voice.
        int previousStart = -1;
        for (const auto& n : r.notes)
        {
            EXPECT_LT (n.start, 3200) << what;
            EXPECT_GE (n.length, 1) << what;
            EXPECT_LE (n.start + n.length, 3200) << what;
            EXPECT_LE ((int) n.pitch, 127) << what;
            EXPECT_GE ((int) n.start, previousStart) << what;
            previousStart = n.start;
        }
    }
}

TEST_F (BassHooksRiff, HybridReachesEveryStyle)
{
    // For each style, the first seed whose Hybrid draw picks it; the Hybrid riff must equal that
    // style's generator run on the engine the draw left behind.
    for (int g = 0; g < 5; ++g)
        ASSERT_TRUE (isGenreStyleAvailable (g)) << g;

    std::set<int> reached;
    for (std::uint32_t seed = 1; seed <= 60 && reached.size() < 5; ++seed)
    {
        KvGenreEngine engine (seed);
        // The draw moves the engine on. The same engine is passed to the hook and lead arp
        // generators below, which must continue from that state to match the Hybrid riff.
        const int g = pickHybridGenre (engine);
        // A style already seen is skipped, so each one is compared once, with the first seed that
        // picks it.
        if (! reached.insert (g).second)
            continue;

        auto& hybrid = freshRiff (4);
        hybrid.dice.rootGhostFill = 40;
        // Steps 2 to 29 are 28 steps, which is where the arguments 2 and 28 in the direct calls
        // come from. Change them together.
        hybrid.range.first = 2;
        hybrid.range.last = 29;
        hybrid.dice.pitchRange = juce::Range<int> (36, 72);
        auto p = makeGenerationPreset (hybrid, "Hybrid");
        p.seed = seed;
        generateFromPreset (hybrid, p);

        auto& direct = freshRiff (5);
        direct.dice.rootGhostFill = 40;
        // The second riff gets the same fill amount, step range and pitch range, since the
        // generators and the fill may read them from the riff and not from the preset.
        direct.range = hybrid.range;
        direct.dice.pitchRange = hybrid.dice.pitchRange;
        const auto pitches = listScalePitches (direct.scale, p.pitchLow, p.pitchHigh);
        {
            // Held over clearing, generating, filling and fitting, so nobody taking the lock can
            // see a half-written riff.
            const juce::ScopedLock sl (direct.lock);
            direct.notes.clear();
            riffArticulations[5].clear();
            switch (g)
            {
                case kvGenrePulse: generatePulse (direct, p); break;
                case kvGenreHook: generateHook (direct, p, engine, pitches, 2, 28); break;
                case kvGenreGuitar: generateGuitar (direct, p, false); break;
                case kvGenreLeadArps: generateLeadArps (direct, p, engine, pitches); break;
                case kvGenreBassHooks: generateBassHooks (direct, p, pitches, 2, 28); break;
                default: FAIL() << g;
            }
            // The fill comes after the style's own notes and the fitting last, so that it covers
            // the added notes too. The comparison below depends on the Hybrid path giving the same
            // result as this order.
            addRootFill (direct, p, pitches);
            fitNotesToScale (direct, p);
        }

        // Two empty riffs would also have equal descriptions, so the comparison needs at least one
        // note to mean something.
        EXPECT_FALSE (hybrid.notes.empty()) << "style " << g;
        EXPECT_EQ (describe (hybrid), describe (direct)) << "style " << g << " seed " << seed;
    }
    // Fails if the 60 seeds did not reach one of the five styles, which would have left that style
    // uncompared.
    EXPECT_EQ (reached, (std::set<int> { 0, 1, 2, 3, 4 }));
}
