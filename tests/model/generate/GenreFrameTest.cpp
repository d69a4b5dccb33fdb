// The genre frame on real riffs: presets from a riff, whole generated riffs for fixed seeds, root
// fill, scale fit, the note writer, velocity spreading with locks, and articulation bookkeeping.

#include "model/generate/GenreRiffFixture.h"
#include "model/generate/GenreTestPresets.h"
#include "model/generate/KvGenreStyles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <set>

namespace genre_frame_test
{

using genretest::GenreRiffTest;
using genretest::GlobalVolumesCounter;

namespace
{
// Times are in hundredths of a step, so a start of 250 lies halfway through step 2 and a 32-step
// pattern ends at 3200. The casts narrow without clamping, so a pitch of 130 reaches the code
// under test as 130. Fields not set here keep their defaults, which lets whole notes be compared
// with EXPECT_EQ.
KvNote note (int start, int length, int pitch, bool locked = false, bool continuation = false)
{
    KvNote n;
    n.start = (std::uint16_t) start;
    n.length = (std::uint16_t) length;
    n.pitch = (std::uint8_t) pitch;
    n.locked = locked;
    n.continuation = continuation;
    return n;
}

// Velocity is passed through as given, since several tests use values above 127 to tell what a
// record keeps from what the steps and lane receive. The role is handed over as a pointer to text,
// so callers pass literals or static strings.
KvNoteArticulation record (int velocity, const char* role = "Normal", int step = 0)
{
    KvNoteArticulation a;
    a.velocity = velocity;
    a.role = role;
    a.step = step;
    return a;
}

// Whole riffs generated through generateFromPreset: start, length, pitch, articulation velocity
// and role of every note. Root fill and scale fit are part of them.
const char* const pulseRiff =
    "0 74 60 112 Normal\n"
    "100 68 67 91 Normal\n"
    "200 74 60 116 Normal\n"
    "400 68 63 102 Normal\n"
    "600 74 48 108 Normal\n"
    "900 68 67 100 Normal\n"
    "1100 74 77 118 Normal\n"
    "1200 74 63 115 Normal\n"
    "1300 74 60 102 Normal\n"
    "1500 74 67 110 Normal\n"
    "1700 68 58 99 Normal\n"
    "1800 68 75 95 Normal\n"
    "2000 74 60 114 Normal\n"
    "2200 68 67 100 Normal\n"
    "2300 68 79 101 Normal\n"
    "2500 74 63 113 Normal\n"
    "2700 68 60 103 Normal\n"
    "2900 68 67 94 Normal\n"
    "3100 68 60 99 Normal\n";
// Generated with root D, so every RootFill row has pitch 62 or 74, both 2 modulo 12. A fill of 60
// leaves some uncovered steps empty, such as step 7 between the notes at 600 and 800.
const char* const pulseRiffFilled =
    "0 68 74 111 Normal\n"
    "100 100 74 100 RootFill\n"
    "200 68 69 100 Normal\n"
    "300 100 62 84 RootFill\n"
    "400 74 62 119 Normal\n"
    "500 68 78 98 Normal\n"
    "600 68 62 88 Normal\n"
    "800 74 66 118 Normal\n"
    "900 74 79 115 Normal\n"
    "1000 88 62 83 RootFill\n"
    "1100 68 66 95 Normal\n"
    "1200 100 62 86 RootFill\n"
    "1300 68 62 103 Normal\n"
    "1400 68 69 100 Normal\n"
    "1500 68 62 88 Normal\n"
    "1700 100 62 105 RootFill\n"
    "1800 68 78 97 Normal\n"
    "2000 68 81 106 Normal\n"
    "2100 88 74 104 RootFill\n"
    "2200 68 81 91 Normal\n"
    "2300 88 62 97 RootFill\n"
    "2400 75 62 101 RootFill\n"
    "2500 68 81 95 Normal\n"
    "2700 68 64 101 Normal\n"
    "2900 100 74 102 RootFill\n"
    "3000 75 62 88 RootFill\n"
    "3100 68 62 98 Normal\n";
// The length of 156 at step 28 is twice the usual 78, so that note reaches into step 29.
const char* const hookRiff =
    "0 78 60 105 Lead\n"
    "200 78 75 87 Normal\n"
    "400 78 67 103 Normal\n"
    "800 78 72 109 Lead\n"
    "1200 78 55 101 Lead\n"
    "1400 78 70 97 Normal\n"
    "1600 78 55 106 Lead\n"
    "2100 78 65 91 Normal\n"
    "2200 78 75 86 Normal\n"
    "2400 78 67 109 Lead\n"
    "2800 156 67 116 Lead\n"
    "3100 78 68 87 Normal\n";
// The riff range is steps 4 to 19 and the fill is 100, so there are exactly sixteen rows, one for
// each step from 400 to 1900. The root is A, hence 69 and 81 in the RootFill rows.
const char* const hookRiffFilled =
    "400 78 69 119 Lead\n"
    "500 100 69 102 RootFill\n"
    "600 78 72 93 Normal\n"
    "700 100 81 86 RootFill\n"
    "800 78 67 111 Normal\n"
    "900 75 69 103 RootFill\n"
    "1000 100 81 106 RootFill\n"
    "1100 78 60 104 Normal\n"
    "1200 78 69 106 Lead\n"
    "1300 88 69 102 RootFill\n"
    "1400 100 69 91 RootFill\n"
    "1500 100 69 92 RootFill\n"
    "1600 78 76 96 Lead\n"
    "1700 100 69 88 RootFill\n"
    "1800 88 69 94 RootFill\n"
    "1900 100 69 96 RootFill\n";
// The Hybrid riff carries Lead roles like the Hook riffs above. With root F, its three fill notes
// are at 65 or 77.
const char* const hybridRiff =
    "0 78 65 112 Lead\n"
    "200 78 69 85 Normal\n"
    "400 78 74 100 Normal\n"
    "700 78 71 97 Normal\n"
    "800 78 65 97 Lead\n"
    "1100 78 71 87 Normal\n"
    "1200 78 72 106 Lead\n"
    "1400 78 76 87 Normal\n"
    "1600 78 71 103 Lead\n"
    "1900 100 65 92 RootFill\n"
    "2100 78 71 92 Normal\n"
    "2200 78 69 90 Normal\n"
    "2400 78 72 100 Lead\n"
    "2500 88 77 80 RootFill\n"
    "2600 78 67 92 Normal\n"
    "2800 156 72 102 Lead\n"
    "3000 100 65 81 RootFill\n"
    "3100 78 72 81 Normal\n";
// The range ends at step 15 here, so no row may start at 1600 or later.
const char* const hybridRiff2 =
    "0 78 72 119 Lead\n"
    "200 78 75 104 Normal\n"
    "400 78 67 96 Normal\n"
    "700 78 75 108 Normal\n"
    "800 78 72 114 Lead\n"
    "1100 78 65 86 Normal\n"
    "1200 78 67 108 Lead\n";

} // namespace

using GenreFrame = GenreRiffTest;

// For Pulse, Hook and Lead Arps the base note is the root placed in the octave of the range's
// midpoint, then moved up an octave if below the range and down one if above it. With 70..72 and
// root C the midpoint 71 gives 60, which is lifted to 72. The correction does not search further,
// so the result may still lie outside the range.
TEST_F (GenreFrame, PresetFromTheRiff)
{
    struct Case
    {
        int low, high, root;
        const char* genre;
        int baseNote;
    };
    const Case cases[] = {
        { 48, 84, 2, "Pulse", 62 },  // mid 66: octave 60 plus D
        { 70, 72, 0, "Hook", 72 },   // 60 is below: lifted into the range
        { 61, 63, 0, "Pulse", 60 },  // 72 is above: the step down leaves the range
        { 48, 84, 2, "Guitar", 50 }, // Guitar and Hybrid: lowest D at or above the low end
        { 48, 84, 2, "Hybrid", 50 },
        { 48, 84, 2, "whatever", 50 },
        { 0, 3, 11, "Hook", 11 }, // 11 is above 3, the step down gives -1, which goes back up once
        { 120, 127, 7, "Lead Arps", 127 },
    };
    // In the 61..63 case the midpoint 62 gives 60, one below the range. The lift gives 72, above
    // 63, and the step down returns to 60, which is the expected value although it is under the
    // low end.
    for (const auto& c : cases)
    {
        auto& r = freshRiff (0);
        r.scale.setRoot ((std::uint8_t) c.root);
        r.dice.pitchRange = juce::Range<int> (c.low, c.high);
        const auto p = makeGenerationPreset (r, c.genre);
        EXPECT_EQ (p.baseNote, c.baseNote) << c.low << ".." << c.high << " root " << c.root << " " << c.genre;
        EXPECT_EQ (p.pitchLow, c.low);
        EXPECT_EQ (p.pitchHigh, c.high);
        // A preset made from a riff starts with seed 1. Tests that want other draws set the seed
        // afterwards.
        EXPECT_EQ (p.seed, 1u);
    }
}

// The loop is 8 beats long whatever the range, so the step length is 8 divided by the number of
// steps in the range, both ends included. Steps 4 to 27 are 24 steps and give 8/24 of a beat.
TEST_F (GenreFrame, PresetStepBeatsScaleAndClamps)
{
    auto& r = freshRiff (1);
    r.scale.setScaleType (13);

    // The wrapped case has first 1 and last 0, a count of 0 - 1 + 1 = 0. Without the lower limit
    // of one step the division would have a zero divisor.
    struct Case
    {
        int first, last;
        double stepBeats;
    };
    for (const auto& c : { Case { 0, 15, 0.5 }, Case { 0, 31, 0.25 }, Case { 5, 5, 8.0 }, Case { 4, 27, 8.0 / 24 },
                           Case { 1, 0, 8.0 } }) // a span that wraps to 0 counts as 1
    {
        r.range.first = (std::uint8_t) c.first;
        r.range.last = (std::uint8_t) c.last;
        const auto p = makeGenerationPreset (r, "Pulse");
        EXPECT_EQ (p.stepBeats, c.stepBeats) << c.first << ".." << c.last;
        EXPECT_EQ (p.loopBeats, 8.0);
        EXPECT_EQ (p.scaleId, 13);
    }

    // The preset's pitch limits are cut to 0..127 even when the dice range goes beyond them on
    // both sides.
    r.dice.pitchRange = juce::Range<int> (-20, 300);
    const auto p = makeGenerationPreset (r, "Hook");
    EXPECT_EQ (p.pitchLow, 0);
    EXPECT_EQ (p.pitchHigh, 127);
}

// Names are matched without regard to case and the preset stores the canonical spelling, so
// "pulse" becomes "Pulse" and "Bass" becomes "Bass Hooks". An empty name falls back to Hybrid,
// whose values equal Guitar's. The float literals are compared exactly, so a changed constant in
// the generator must be changed here as well.
TEST_F (GenreFrame, PresetGenreValues)
{
    struct Case
    {
        const char* name;
        const char* canonical;
        float intensity, density, variation, syncopation, accent, gate;
        int baseVelocity, velocityJitter;
        std::uint8_t bends, ratchets;
    };
    const Case cases[] = {
        { "pulse", "Pulse", 0.6f, 0.7f, 0.2f, 0.85f, 0.72f, 0.72f, 96, 8, 0, 0 },
        { "Hook", "Hook", 0.68f, 0.78f, 0.32f, 0.82f, 0.85f, 0.78f, 96, 10, 1, 1 },
        { "Guitar", "Guitar", 0.64f, 0.76f, 0.34f, 0.58f, 0.78f, 0.78f, 96, 10, 1, 1 },
        { "Lead Arps", "Lead Arps", 0.78f, 0.74f, 0.45f, 0.62f, 0.78f, 0.78f, 94, 10, 1, 1 },
        { "Bass", "Bass Hooks", 0.68f, 0.74f, 0.28f, 0.78f, 0.78f, 0.76f, 94, 10, 1, 1 },
        { "Hybrid", "Hybrid", 0.64f, 0.76f, 0.34f, 0.58f, 0.78f, 0.78f, 96, 10, 1, 1 },
        { "", "Hybrid", 0.64f, 0.76f, 0.34f, 0.58f, 0.78f, 0.78f, 96, 10, 1, 1 },
    };
    auto& r = freshRiff (0);
    for (const auto& c : cases)
    {
        const auto p = makeGenerationPreset (r, c.name);
        EXPECT_EQ (p.genre, juce::String (c.canonical));
        EXPECT_EQ (p.intensity, c.intensity) << c.name;
        EXPECT_EQ (p.density, c.density) << c.name;
        EXPECT_EQ (p.variation, c.variation) << c.name;
        EXPECT_EQ (p.syncopation, c.syncopation) << c.name;
        EXPECT_EQ (p.accent, c.accent) << c.name;
        EXPECT_EQ (p.gate, c.gate) << c.name;
        EXPECT_EQ (p.baseVelocity, c.baseVelocity) << c.name;
        EXPECT_EQ (p.velocityJitter, c.velocityJitter) << c.name;
        EXPECT_EQ (p.bends, c.bends) << c.name;
        EXPECT_EQ (p.ratchets, c.ratchets) << c.name;
        // The four switches are added so one check covers them together: with each holding 0 or 1,
        // a sum of 4 means all are on for this genre.
        EXPECT_EQ (p.trimToNext + p.downbeat + p.resolve + p.slides, 4);
        EXPECT_EQ (p.ghostMutes, 0);
    }

    // Only Pulse changes its melodic fields; everyone else keeps the defaults.
    const auto pulse = makeGenerationPreset (r, "Pulse");
    EXPECT_EQ (pulse.motion, 0.14f);
    EXPECT_EQ (pulse.repetition, 0.82f);
    EXPECT_EQ (pulse.chordTones, 0.78f);
    EXPECT_EQ (pulse.octaveJumps, 0.55f);
    EXPECT_EQ (pulse.cadence, 0.82f);
    const auto hook = makeGenerationPreset (r, "Hook");
    EXPECT_EQ (hook.motion, 0.16f);
    EXPECT_EQ (hook.repetition, 0.55f);
    EXPECT_EQ (hook.chordTones, 0.72f);
    EXPECT_EQ (hook.octaveJumps, 0.45f);
    EXPECT_EQ (hook.cadence, 0.78f);
    EXPECT_EQ (hook.accentBoost, 14);
    EXPECT_EQ (hook.channel, 1);

    // The test presets used without a riff carry the same values.
    const auto table = genretest::hookPreset (1);
    EXPECT_EQ (table.intensity, hook.intensity);
    EXPECT_EQ (table.accent, hook.accent);
    EXPECT_EQ (genretest::pulsePreset (1).gate, pulse.gate);
}

// The list holds the scale pitches between both ends, cut to 127 at the top, and falls back to the
// low end when there are none. The nearest-pitch search works within the given range.
TEST_F (GenreFrame, ScalePitchLists)
{
    auto& r = freshRiff (0); // C minor
    EXPECT_EQ (listScalePitches (r.scale, 60, 72), (std::vector<int> { 60, 62, 63, 65, 67, 68, 70, 72 }));
    // In C minor 125 is an F and 127 a G, while 126 is off the scale. The upper limit of 140 adds
    // nothing beyond 127.
    EXPECT_EQ (listScalePitches (r.scale, 125, 140), (std::vector<int> { 125, 127 }));
    EXPECT_EQ (listScalePitches (r.scale, 61, 61), (std::vector<int> { 61 })); // never empty
    EXPECT_EQ (listScalePitches (r.scale, 70, 60), (std::vector<int> { 70 })); // reversed: the clamped low end

    // 65 and 67 are both one semitone from 66, so this case fixes the tie rule: the higher one
    // wins.
    EXPECT_EQ (nearestScalePitchInRange (r.scale, 66, 60, 72), 67); // upwards first
    EXPECT_EQ (nearestScalePitchInRange (r.scale, 90, 60, 72), 72);
    EXPECT_EQ (nearestScalePitchInRange (r.scale, 64, 64, 66), 65);
    EXPECT_EQ (nearestScalePitchInRange (r.scale, 61, 61, 61), 61); // nothing on the scale: clamped target
}

// These are exact snapshots, so a change in the number or order of random draws, in rounding or in
// the fill changes the text. The six cases cover three genres, fill off, partial and full, and
// ranges that do not span the whole pattern.
TEST_F (GenreFrame, WholeRiffsForFixedSeeds)
{
    struct Case
    {
        const char* expected;
        const char* genre;
        std::uint32_t seed;
        int fill, root, scale, first, last;
    };
    const Case cases[] = {
        { pulseRiff, "Pulse", 11, 0, 0, 4, 0, 31 },
        { pulseRiffFilled, "Pulse", 12, 60, 2, 3, 0, 31 },
        { hookRiff, "Hook", 21, 0, 0, 4, 0, 31 },
        { hookRiffFilled, "Hook", 22, 100, 9, 13, 4, 19 },
        { hybridRiff, "Hybrid", 31, 30, 5, 8, 0, 31 },
        { hybridRiff2, "Hybrid", 33, 0, 0, 4, 0, 15 },
    };
    for (const auto& c : cases)
    {
        auto& r = freshRiff (0);
        r.scale.setRoot ((std::uint8_t) c.root);
        r.scale.setScaleType ((std::uint16_t) c.scale);
        r.dice.rootGhostFill = (std::uint8_t) c.fill;
        r.range.first = (std::uint8_t) c.first;
        r.range.last = (std::uint8_t) c.last;

        // The root, scale, fill and range have to be set before this call, because the preset is
        // derived from the riff. The seed is replaced last, as the new preset always begins with
        // 1.
        auto p = makeGenerationPreset (r, c.genre);
        p.seed = c.seed;
        generateFromPreset (r, p);
        EXPECT_EQ (describe (r), std::string (c.expected)) << c.genre << " seed " << c.seed;

        // The same preset and seed give the same riff again.
        const auto first = describe (r);
        // The riff still holds the notes of the first run. Equal text therefore shows that a
        // second run replaces them and does not append to them or let them influence the draws.
        generateFromPreset (r, p);
        EXPECT_EQ (describe (r), first);
    }
}

// Replays the random sequence by hand: one engine from the preset's seed makes the style draw,
// then goes on into the style itself. If the generator created a new engine for the style, or drew
// something in between, the starts would differ.
TEST_F (GenreFrame, HybridDrawsTheStyleFirst)
{
    ASSERT_TRUE (isGenreStyleAvailable (0));
    ASSERT_TRUE (isGenreStyleAvailable (1));

    std::set<int> picked;
    for (std::uint32_t seed = 1; seed <= 40; ++seed)
    {
        auto& r = freshRiff (2);
        auto p = makeGenerationPreset (r, "Hybrid");
        p.seed = seed;
        generateFromPreset (r, p);

        // This engine must be seeded like the preset and used in the same order as in the
        // generator, so the style pick comes first and its state is carried over to the Hook
        // events.
        KvGenreEngine engine (seed);
        const int g = pickHybridGenre (engine);
        picked.insert (g);
        ASSERT_TRUE (isGenreStyleAvailable (g));
        if (g != kvGenreHook)
            continue;

        // Hook continues on the engine the Hybrid draw advanced.
        const auto pitches = listScalePitches (r.scale, p.pitchLow, p.pitchHigh);
        // Hook events carry their start in hundredths of a step, unlike Pulse events, which are in
        // beats. That is why the filter below compares directly with 3200.
        const auto events = generateHookEvents (p, engine, pitches, 0, 32);
        // Muted events and events from 3200 onwards produce no note, so they are left out before
        // comparing with what was written.
        std::vector<int> starts;
        for (const auto& e : events)
            if (! e.muted && e.start < 3200)
                starts.push_back (e.start);
        std::vector<int> written;
        for (const auto& n : r.notes)
            written.push_back (n.start);
        EXPECT_EQ (written, starts) << "seed " << seed;
    }
    // Forty seeds must lead to at least two different styles, otherwise the draw would not be
    // choosing at all.
    EXPECT_GE (picked.size(), 2u);
}

// With no fill, the notes in the riff correspond one to one to the Pulse events, in the same
// order. The scale fit that also runs may touch pitches, so only starts, velocities and roles are
// compared.
TEST_F (GenreFrame, RootFillOffLeavesTheStyleAlone)
{
    auto& r = freshRiff (0);
    auto p = makeGenerationPreset (r, "Pulse");
    p.seed = 5;

    const auto events = generatePulseEvents (makePulseSettings (p));
    generateFromPreset (r, p);
    ASSERT_EQ (r.notes.size(), events.size());
    const auto records = getArticulatedNotes (r);
    for (std::size_t i = 0; i < events.size(); ++i)
    {
        // Pulse events are timed in beats and a beat is four steps, hence 400 hundredths: an event
        // at 0.25 beats starts at 100, which is step 1.
        EXPECT_EQ (r.notes[i].start, (int) genreRoundHalfEven (events[i].start * 400.0));
        EXPECT_EQ (records[i].articulation.velocity, events[i].velocity);
        EXPECT_STRNE (records[i].articulation.role, "RootFill");
    }
}

// Checks the fill as a property over sixty riffs and not against fixed text. The first step runs
// from 0 to 3 and the last from 28 to 35, and every step in the range up to 31 must be covered by
// some note.
TEST_F (GenreFrame, RootFillAtFullFillsEveryUncoveredStep)
{
    int octaveUps = 0, fills = 0;
    for (std::uint32_t seed = 1; seed <= 60; ++seed)
    {
        auto& r = freshRiff (0);
        r.dice.rootGhostFill = 100;
        r.range.first = (std::uint8_t) (seed % 4);
        r.range.last = (std::uint8_t) (28 + seed % 8); // past 31 sometimes: the fill stops at 31
        auto p = makeGenerationPreset (r, seed % 2 ? "Pulse" : "Hook");
        p.seed = seed;
        generateFromPreset (r, p);

        const auto records = getArticulatedNotes (r);
        std::vector<bool> covered (32, false);
        // One above the highest pitch, meaning that no root has been found yet. The loop then
        // looks for the lowest C among the style's own notes, since the fresh riff is in C.
        int rootNote = 128;
        for (const auto& a : records)
            if (std::strcmp (a.articulation.role, "RootFill") != 0 && a.note.pitch % 12 == 0)
                rootNote = std::min (rootNote, (int) a.note.pitch);

        for (std::size_t i = 0; i < records.size(); ++i)
        {
            const auto& a = records[i];
            EXPECT_LE (a.note.start + a.note.length, 3200);
            if (i > 0)
            {
                EXPECT_LE (records[i - 1].note.start, a.note.start);
            }
            // A note covers each step it touches, even in part. One starting at 2800 with length
            // 156 ends at 2956 and so covers steps 28 and 29.
            for (int s = a.note.start / 100; s * 100 < a.note.start + a.note.length && s < 32; ++s)
                covered[(std::size_t) s] = true;

            if (std::strcmp (a.articulation.role, "RootFill") == 0)
            {
                ++fills;
                EXPECT_EQ (a.note.start % 100, 0);
                EXPECT_TRUE (a.note.length == 75 || a.note.length == 88 || a.note.length == 100) << a.note.length;
                EXPECT_EQ (a.note.pitch % 12, 0);
                // When the style played no root of its own there is no reference pitch here, so
                // only the pitch class checked above applies.
                if (rootNote < 128)
                {
                    EXPECT_TRUE (a.note.pitch == rootNote || a.note.pitch == rootNote + 12);
                    octaveUps += a.note.pitch == rootNote + 12 ? 1 : 0;
                }
            }
        }
        const int lastStep = std::min ((int) r.range.last, 31);
        for (int s = r.range.first; s <= lastStep; ++s)
            EXPECT_TRUE (covered[(std::size_t) s]) << "seed " << seed << " step " << s;
    }
    // About one fill note in eight goes an octave up.
    EXPECT_GT (fills, 300);
    // The bounds of one sixteenth and one quarter lie on either side of one eighth. They leave
    // room for chance while still catching a fill that never goes up an octave or does so too
    // often.
    EXPECT_GT (octaveUps, fills / 16);
    EXPECT_LT (octaveUps, fills / 4);
}

// Calls the fill by itself on a hand-made riff. The note of length 300 covers steps 0 to 2, so in
// the range 0 to 5 only steps 3, 4 and 5 are left to fill.
TEST_F (GenreFrame, RootFillDirectly)
{
    auto& r = freshRiff (0);
    r.notes.push_back (note (0, 300, 62));
    r.notes.push_back (note (1000, 100, 48, false, true)); // a continuation neither covers nor names the root
    // Records belong to notes by position. The second one belongs to the continuation, and its 30
    // still enters the velocity average of 60, although that note is ignored for coverage and for
    // the root.
    riffArticulations[0] = { record (90), record (30) };
    r.dice.rootGhostFill = 100;
    r.range.first = 0;
    r.range.last = 5;

    KvGenerationPreset p = genretest::hookPreset (9);
    p.pitchLow = 50;
    p.pitchHigh = 70;
    addRootFill (r, p, { 51, 60, 63, 72 }); // 72 is above the range: never an octave up

    // Two existing notes plus three fills. The list comes back ordered by start, so the fills sit
    // between the note at 0 and the one at 1000.
    ASSERT_EQ (r.notes.size(), 5u); // steps 3, 4 and 5 filled
    const auto records = getArticulatedNotes (r);
    for (int i = 1; i <= 3; ++i)
    {
        EXPECT_EQ (records[(std::size_t) i].note.start, (i + 2) * 100);
        EXPECT_EQ (records[(std::size_t) i].note.pitch, 60); // lowest root of the scale pitches
        EXPECT_STREQ (records[(std::size_t) i].articulation.role, "RootFill");
        EXPECT_EQ (records[(std::size_t) i].articulation.step, i + 2);
        const int v = records[(std::size_t) i].articulation.velocity;
        // With the average of 60 the fill velocity must lie between 60 - 4 - 14 = 42 and 60 - 4 +
        // 8 = 64.
        EXPECT_GE (v, 60 - 4 - 14); // average (90 + 30) / 2
        EXPECT_LE (v, 60 - 4 + 8);
    }
    EXPECT_EQ (records[4].note.start, 1000);
    EXPECT_FALSE (records[4].note.continuation); // the writer adds plain notes
}

// The writer repairs what it can and drops what starts at or after 3200, together with its record.
// Length 0 becomes 1, a length of 500 at 3150 is cut to the 50 that remain, and pitch 130 becomes
// 127.
TEST_F (GenreFrame, WriterDropsNotesAtTheEndAndRebuildsTheLane)
{
    auto& r = freshRiff (0);
    // A leftover value on a step no note uses, so the last check can tell a rebuilt lane from one
    // that was only updated.
    r.volumeLane[20] = 5;
    std::vector<ArticulatedNote> records {
        { note (0, 0, 60), record (200, "Lead") },
        { note (3150, 500, 130), record (0) },
        { note (3200, 100, 61), record (70) },
        { note (3300, 100, 62), record (71) },
        { note (400, 100, 64), record (50, "Tie") },
    };
    writeGeneratedNotes (r, records);

    ASSERT_EQ (r.notes.size(), 3u);
    EXPECT_EQ (r.notes[0], note (0, 1, 60));
    EXPECT_EQ (r.notes[1], note (3150, 50, 127));
    // The note at 400 stays behind the one at 3150: the writer keeps the order it was given and
    // does not sort.
    EXPECT_EQ (r.notes[2], note (400, 100, 64));
    ASSERT_EQ (riffArticulations[0].size(), 3u);
    EXPECT_EQ (riffArticulations[0][0].velocity, 200); // kept unclamped
    EXPECT_STREQ (riffArticulations[0][2].role, "Tie");

    // The limits 1..127 apply to the step volumes and the lane only. Velocity 200 arrives as 127
    // and velocity 0 as 1, while the records keep their numbers.
    EXPECT_EQ (r.steps[0].volume, 127);
    EXPECT_EQ (r.steps[31].volume, 1);
    EXPECT_EQ (r.steps[4].volume, 50);
    EXPECT_EQ (r.steps[5].volume, 80); // the step a note reaches the end of
    EXPECT_EQ (r.volumeLane[0], 127);
    EXPECT_EQ (r.volumeLane[4], 50);
    EXPECT_EQ (r.volumeLane[20], 80); // unused steps read 80
}

// Covers the conversion from beats to note positions, at 400 hundredths to a beat. The start is
// rounded before it is checked, so -0.4 is accepted as 0 while -1.2 is refused. An oversized
// length, even an infinite one, is cut at the pattern end: from 400 that leaves 2800.
TEST (GenreStyleWriter, EventTimesBecomeHundredthsInsideThePattern)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case
    {
        double start, length;
        int pitch;
        bool written;
        int expectedStart, expectedLength, expectedPitch;
    };
    const Case cases[] = {
        { 1.00125, 0.00625, 60, true, 400, 2, 60 }, // 400.5 and 2.5 hundredths: halves go to even
        { 0.09375, 0.03125, 60, true, 38, 12, 60 }, // 37.5 goes up, 12.5 down
        { -0.001, 1.0, 200, true, 0, 400, 127 },    // -0.4 hundredths round to 0
        { -0.003, 1.0, -5, false, 0, 0, 0 },        // -1.2 hundredths: before the pattern
        { 7.9975, 4.0, 60, true, 3199, 1, 60 },     // the last position, cut at the end
        { 8.0, 1.0, 60, false, 0, 0, 0 },
        { 1.0, 0.0, 60, true, 400, 1, 60 }, // at least one hundredth
        { 1.0, -2.0, 60, true, 400, 1, 60 },
        { 1.0, 1e300, 60, true, 400, 2800, 60 },
        { 1.0, inf, 60, true, 400, 2800, 60 },
        { 1.0, nan, 60, true, 400, 1, 60 },
        { nan, 1.0, 60, false, 0, 0, 0 },
        { 1e300, 1.0, 60, false, 0, 0, 0 },
        { -inf, 1.0, 60, false, 0, 0, 0 },
    };
    for (const auto& c : cases)
    {
        // Names the failing row, because the checks inside the loop do not say which case they
        // belong to.
        SCOPED_TRACE (testing::Message() << "start " << c.start << " length " << c.length);
        ArticulatedNote out;
        // Both flags start out true so that either outcome shows: a refused event must leave them
        // alone, and an accepted one must clear them.
        out.note.continuation = out.note.locked = true;
        ASSERT_EQ (articulatedNoteFromBeats (c.start, c.length, c.pitch, record (99, "Lead", 7), out), c.written);
        if (! c.written)
        {
            EXPECT_TRUE (out.note.locked); // left untouched
            continue;
        }
        EXPECT_EQ (out.note.start, c.expectedStart);
        EXPECT_EQ (out.note.length, c.expectedLength);
        EXPECT_EQ ((int) out.note.pitch, c.expectedPitch);
        EXPECT_FALSE (out.note.continuation);
        EXPECT_FALSE (out.note.locked);
        EXPECT_EQ (out.articulation.velocity, 99);
        EXPECT_EQ (out.articulation.step, 7);
        EXPECT_STREQ (out.articulation.role, "Lead");
    }
}

// A riff holds at most 128 notes, and the two surplus ones must be left out of the notes, the
// records and the step volumes alike.
TEST_F (GenreFrame, StyleWriterStopsAtAFullRiffWithRecordsInStep)
{
    auto& r = freshRiff (1);
    std::vector<ArticulatedNote> notes;
    for (int i = 0; i < 130; ++i)
        notes.push_back ({ note ((i % 32) * 100 + i / 32, 10, 60 + i % 12), record (i == 0 ? 300 : 60 + i % 50, "Normal", i) });
    writeArticulatedNotes (r, notes);

    ASSERT_EQ (r.notes.size(), 128u);
    ASSERT_EQ (riffArticulations[1].size(), 128u);
    for (std::size_t i = 0; i < 128; ++i)
    {
        EXPECT_EQ (r.notes[i], notes[i].note) << i;
        EXPECT_EQ (riffArticulations[1][i].step, (int) i);
    }
    EXPECT_EQ (riffArticulations[1][0].velocity, 300); // the record keeps what the style chose
    // For i = 96 the velocity is 60 + 96 % 50 = 106. The dropped note i = 128 is also on step 0
    // and has velocity 88, so reading 106 shows that it left no trace.
    EXPECT_EQ (r.steps[0].volume, 106);                // the last note on step 0 (i = 96)
    EXPECT_EQ (r.volumeLane[0], 106);
}

// Fitting moves each note to the nearest scale pitch inside the preset's range, with ties going
// up: 61 lies between 60 and 62 and becomes 62. A pitch outside the range lands on the nearest end
// here, because 50 and 80 are both in C minor.
TEST_F (GenreFrame, ScaleFit)
{
    auto& r = freshRiff (0); // C minor
    r.notes.push_back (note (0, 100, 61));
    r.notes.push_back (note (100, 100, 61, true));        // locked notes are fitted too
    r.notes.push_back (note (200, 100, 61, false, true)); // continuations are not
    r.notes.push_back (note (300, 100, 40));              // below the range: pulled into it
    r.notes.push_back (note (400, 100, 90));

    KvGenerationPreset p;
    p.pitchLow = 50;
    p.pitchHigh = 80;
    fitNotesToScale (r, p);
    EXPECT_EQ ((int) r.notes[0].pitch, 62);
    EXPECT_EQ ((int) r.notes[1].pitch, 62);
    EXPECT_TRUE (r.notes[1].locked);
    EXPECT_EQ ((int) r.notes[2].pitch, 61);
    EXPECT_EQ ((int) r.notes[3].pitch, 50);
    EXPECT_EQ ((int) r.notes[4].pitch, 80);

    // No scale pitch inside the range: the pitch is snapped without limits instead.
    p.pitchLow = 61;
    p.pitchHigh = 61;
    r.notes[0].pitch = 66;
    fitNotesToScale (r, p);
    EXPECT_EQ ((int) r.notes[0].pitch, 67);
}

// All six riffs start at step volume 33, a value none of the records uses, so an untouched step is
// easy to recognise. The three notes are on steps 2, 9 and 20, and each riff carries a different
// kind of lock or exclusion.
TEST_F (GenreFrame, VelocitySpreadingLeavesLockedStepsAlone)
{
    for (int i = 0; i < 6; ++i)
    {
        auto& other = freshRiff (i);
        for (auto& s : other.steps)
            s.volume = 33;
    }
    // This is the riff at index 0. The comments on the shared lane call it riff 1, while the case
    // table below counts from 0.
    auto& gen = riff (0);
    gen.notes.push_back (note (200, 100, 60));
    gen.notes.push_back (note (900, 100, 62));
    gen.notes.push_back (note (2000, 100, 63));
    // Records are matched to notes by position. The 300 belongs to the note on step 20 and is
    // limited to 127 when it is spread.
    riffArticulations[0] = { record (110), record (50), record (300), record (9) }; // the fourth has no note
    gen.gategridLocks[5] = true;                                                    // steps 20..23 of the generating riff
    gen.volumeLaneExcluded[9] = true;                                               // riff 1 excludes step 9 from the shared lane
    gen.volumeLane[20] = 44;

    riff (1).locked = true;
    riff (2).steps[2].lockVolume = true;
    riff (3).gategridLocks[2] = true; // steps 8..11
    riff (4).volumeLaneExcluded[20] = true;

    // A known starting value, so the step that must be skipped in the shared lane can be told from
    // those that are written.
    for (auto& v : manager->globalVolumes)
        v.store (80);
    GlobalVolumesCounter counter;
    manager->listeners.add (&counter);
    // The counter keeps running over the life of the processor, so only the difference across the
    // call is compared.
    const int displayUpdatesBefore = processor.hostDisplayUpdates.load();

    applyGeneratedVelocities (gen, *manager);

    // The counter is a local object, so it has to be taken off the listener list before it goes
    // out of scope, or the manager would be left with a dangling pointer.
    manager->listeners.remove (&counter);
    // Listeners hear of the whole spread once, not once for each note or riff.
    EXPECT_EQ (counter.calls, 1);
    EXPECT_EQ (processor.hostDisplayUpdates.load() - displayUpdatesBefore, 3);

    // The generating riff's own lane, except in its locked block.
    EXPECT_EQ (gen.volumeLane[2], 110);
    // An exclusion keeps step 9 out of the shared lane and out of this riff's steps, but its own
    // lane still takes the 50. The locked block protects both the lane and the steps.
    EXPECT_EQ (gen.volumeLane[9], 50);
    EXPECT_EQ (gen.volumeLane[20], 44);

    // The shared lane, except where riff 1 excludes the step.
    EXPECT_EQ (manager->globalVolumes[2].load(), 110);
    EXPECT_EQ (manager->globalVolumes[9].load(), 80);
    // The lock on steps 20..23 belongs to the generating riff alone. The shared lane still gets
    // the new volume there, and so do the riffs without a lock or exclusion on that step.
    EXPECT_EQ (manager->globalVolumes[20].load(), 127);

    struct Case
    {
        int riff, step, volume;
    };
    // The remarks at the line ends describe the whole group for that riff. Riff 1 is locked
    // entirely and keeps 33 on all three steps, while riffs 2, 3 and 4 keep it only on the one
    // step each of them protects.
    const Case cases[] = {
        { 0, 2, 110 }, { 0, 9, 33 }, { 0, 20, 33 }, // excluded step 9, locked block at 20
        { 1, 2, 33 },
        { 1, 9, 33 },
        { 1, 20, 33 }, // a locked riff
        { 2, 2, 33 },
        { 2, 9, 50 },
        { 2, 20, 127 }, // a locked step volume
        { 3, 2, 110 },
        { 3, 9, 33 },
        { 3, 20, 127 }, // a locked block
        { 4, 2, 110 },
        { 4, 9, 50 },
        { 4, 20, 33 }, // an excluded step
        { 5, 2, 110 },
        { 5, 9, 50 },
        { 5, 20, 127 },
        { 5, 3, 33 }, // the record without a note changes nothing
    };
    for (const auto& c : cases)
        EXPECT_EQ (riff (c.riff).steps[c.step].volume, c.volume) << "riff " << c.riff << " step " << c.step;
}

// A note without a record has no velocity to spread, so no step changes, yet listeners are still
// told exactly once.
TEST_F (GenreFrame, VelocitySpreadingWithoutRecordsStillAnnounces)
{
    auto& gen = freshRiff (0);
    gen.notes.push_back (note (200, 100, 60));
    GlobalVolumesCounter counter;
    manager->listeners.add (&counter);
    const auto stepsBefore = riff (3).steps[2];

    applyGeneratedVelocities (gen, *manager);

    manager->listeners.remove (&counter);
    EXPECT_EQ (counter.calls, 1);
    EXPECT_EQ (riff (3).steps[2], stepsBefore);
}

// Notes and records are paired by index, and notes beyond the end of the records get a default
// one. Its velocity comes from the riff's volume lane at the step the note starts in: the note at
// 250 is in step 2 and reads 77.
TEST_F (GenreFrame, ArticulatedNotesAndDefaults)
{
    auto& r = freshRiff (0);
    r.notes.push_back (note (0, 100, 60));
    r.notes.push_back (note (250, 100, 62));
    r.notes.push_back (note (500, 100, 64));
    r.volumeLane[2] = 77;
    r.volumeLane[5] = 12;
    riffArticulations[0] = { record (100, "RootFill", 0) };

    const auto list = getArticulatedNotes (r);
    ASSERT_EQ (list.size(), 3u);
    EXPECT_EQ (list[0].articulation.velocity, 100);
    EXPECT_EQ (list[1].articulation.velocity, 77);
    EXPECT_EQ (list[1].articulation.step, 2);
    EXPECT_STREQ (list[1].articulation.role, "Normal");
    EXPECT_EQ (list[1].articulation.active, 1);
    EXPECT_EQ (list[2].articulation.velocity, 12);

    const auto withoutFill = getNotesExcludingRootFill (r);
    ASSERT_EQ (withoutFill.size(), 2u);
    EXPECT_EQ (withoutFill[0].note.start, 250);

    // A role compared as text: a copy of the string still counts.
    static const char rootFillCopy[] = "RootFill";
    // The array is static so the text lives as long as the record that points to it.
    riffArticulations[0][0].role = rootFillCopy;
    EXPECT_EQ (getNotesExcludingRootFill (r).size(), 2u);
}

// After a merge, the records are rebuilt in the order of the riff's notes. Locked notes and notes
// in a flagged block keep their record from before, other notes take the one from after, and a
// note found in neither list gets a default from the lane.
TEST_F (GenreFrame, ArticulationsAfterAMergeWithLockedBlocks)
{
    auto& r = freshRiff (0);
    const auto locked = note (0, 100, 60, true);
    const auto inBlock = note (900, 100, 62); // block 2 of 8: steps 8..11
    const auto fresh = note (1600, 100, 63);
    const auto stranger = note (2000, 100, 65);
    const auto lockedHigh = note (2400, 100, 67, true);
    r.notes.push_back (locked);
    r.notes.push_back (inBlock);
    r.notes.push_back (fresh);
    r.notes.push_back (stranger);
    r.notes.push_back (lockedHigh);
    r.steps[0].volume = 0;
    r.steps[24].volume = 55;
    r.volumeLane[20] = 66;

    const std::vector<ArticulatedNote> before {
        { locked, record (140, "Lead") },
        { inBlock, record (70, "Slide") },
        { fresh, record (10) },
        { lockedHigh, record (256) },
    };
    // The order differs from that of the riff's notes on purpose, so a lookup by position and not
    // by note would fail. The velocities 5, 6 and 7 must not show up in the result.
    const std::vector<ArticulatedNote> after {
        { fresh, record (99, "Ratchet") },
        { locked, record (5) },
        { inBlock, record (6) },
        { lockedHigh, record (7) },
    };
    bool flags[16] = {};
    flags[2] = true;
    updateArticulations (r, before, after, flags, 32, 8);

    const auto& list = riffArticulations[0];
    ASSERT_EQ (list.size(), 5u);
    EXPECT_EQ (list[0].velocity, 140);
    EXPECT_STREQ (list[1].role, "Slide");
    EXPECT_STREQ (list[2].role, "Ratchet");
    EXPECT_EQ (list[3].velocity, 66); // found nowhere: the default record
    EXPECT_EQ (list[4].velocity, 256);

    EXPECT_EQ (r.volumeLane[0], 127);   // 140 read as 127
    // A step volume is filled in only where it was 0. Step 0 therefore takes the velocity, and
    // step 24 keeps its 55 although its lane value changes.
    EXPECT_EQ (r.steps[0].volume, 127); // it was 0
    EXPECT_EQ (r.volumeLane[24], 1);    // low byte of 256 is 0, read as 1
    EXPECT_EQ (r.steps[24].volume, 55); // it was not 0
}

// Checks the rules every generated riff must keep over 450 mixed settings: notes inside the
// pattern, ordered by start, unlocked, on the scale, and with a usable volume on their step.
TEST_F (GenreFrame, ManyGenerationsKeepTheRiffValid)
{
    const char* styles[] = { "Pulse", "Hook", "Hybrid" };
    const int scales[] = { 4, 3, 13, 8, 2, 1, 42 };
    for (std::uint32_t seed = 1; seed <= 450; ++seed)
    {
        auto& r = freshRiff ((int) (seed % 6));
        r.scale.setRoot ((std::uint8_t) (seed % 12));
        r.scale.setScaleType ((std::uint16_t) scales[seed % 7]);
        r.dice.rootGhostFill = (std::uint8_t) ((seed * 37) % 101);
        juce::Random pitchRandom ((juce::int64) seed);
        const int genre = genreFromName (juce::String (styles[seed % 3]));
        const auto range = pickGenrePitchRange (genre, pitchRandom);
        r.dice.pitchRange = juce::Range<int> (range.first, range.second);
        r.range.first = (std::uint8_t) ((seed * 7) % 24);
        // The range may run past step 31: first is at most 23 and up to 39 is added, so last can
        // reach 62. Generated notes must still end by 3200.
        r.range.last = (std::uint8_t) (r.range.first + (seed * 11) % 40);

        auto p = makeGenerationPreset (r, styles[seed % 3]);
        // The unsigned product wraps modulo 2^32. As the factor is odd, different loop seeds still
        // give different preset seeds.
        p.seed = seed * 2654435761u;
        // Every fifth riff turns on ratchets and ghost mutes and raises intensity and variation,
        // which reaches paths the plain presets leave out: Pulse starts with ratchets off, and
        // ghost mutes are off for every genre.
        if (seed % 5 == 0)
        {
            p.ratchets = 1;
            p.ghostMutes = 1;
            p.intensity = 0.95f;
            p.variation = 0.9f;
        }
        generateFromPreset (r, p);

        ASSERT_LE (r.notes.size(), 128u);
        // More records than notes are allowed, because Hook also keeps records for events past the
        // pattern end. Fewer would leave notes without one.
        EXPECT_GE (riffArticulations[r.riffIndex].size(), r.notes.size());
        int previousStart = -1;
        for (const auto& n : r.notes)
        {
            EXPECT_LT (n.start, 3200);
            EXPECT_GE (n.length, 1);
            EXPECT_LE (n.start + n.length, 3200);
            EXPECT_LE ((int) n.pitch, 127);
            EXPECT_FALSE (n.locked);
            EXPECT_FALSE (n.continuation);
            EXPECT_GE ((int) n.start, previousStart) << "seed " << seed;
            previousStart = n.start;

            // Quantizing works on a copy. A pitch that comes back unchanged was already on the
            // scale.
            int snapped = n.pitch;
            quantizeToScale (r.scale, snapped, std::nullopt, true);
            EXPECT_EQ (snapped, (int) n.pitch) << "seed " << seed;
            const int v = r.steps[n.start / 100].volume;
            EXPECT_GE (v, 1);
            EXPECT_LE (v, 127);
        }
    }
}

// Starting at step 20 with 32 steps makes the style run beyond step 31. Notes past the end are not
// written but their records remain, and these must come last so that record i still belongs to
// note i.
TEST_F (GenreFrame, HookPastTheEndKeepsRecordsInStepWithNotes)
{
    for (std::uint32_t seed = 1; seed <= 30; ++seed)
    {
        auto& r = freshRiff (3);
        auto p = genretest::hookPreset (seed);
        const auto pitches = genretest::cMinorPitches (p.pitchLow, p.pitchHigh);

        // The first engine only predicts the events. The generator needs its own engine with the
        // same seed, since drawing from this one has already advanced it.
        KvGenreEngine probe (seed);
        const auto events = generateHookEvents (p, probe, pitches, 20, 32);
        KvGenreEngine engine (seed);
        generateHook (r, p, engine, pitches, 20, 32);

        std::size_t sounding = 0, early = 0;
        for (const auto& e : events)
            if (! e.muted)
            {
                ++sounding;
                early += e.start < 3200 ? 1 : 0;
            }
        const auto& records = riffArticulations[3];
        ASSERT_EQ (r.notes.size(), early);
        ASSERT_EQ (records.size(), sounding); // records of notes past the end come after the others
        // Strictly more records than notes: every seed must produce at least one sounding event
        // past the end, or the case would not be tested.
        EXPECT_GT (records.size(), r.notes.size());
        for (std::size_t i = 0; i < r.notes.size(); ++i)
        {
            EXPECT_LT (r.notes[i].start, 3200);
            // The record counts steps from where the style began, the note from the start of the
            // pattern. A note at 2400 therefore has record step 4, and 4 + 20 = 24.
            EXPECT_EQ (records[i].step + 20, r.notes[i].start / 100);
            EXPECT_EQ (r.steps[r.notes[i].start / 100].volume, r.volumeLane[r.notes[i].start / 100]);
        }
    }
}

// Tries seeds until one yields a ratchet, checking every riff on the way, so the ratchet fields
// are compared with real ratchet events at least once.
TEST_F (GenreFrame, PulseWritesRolesVolumesAndLane)
{
    auto& r = freshRiff (4);
    auto p = genretest::pulsePreset (77);
    p.ratchets = 1;
    p.intensity = 1.0f;
    // A preset step is now two riff steps long. The record keeps the event's own step number,
    // while volumes go to the riff step the note starts in: a start of 1.5 beats is 600, riff step
    // 6.
    p.stepBeats = 0.5;
    bool sawRatchet = false;
    for (std::uint32_t seed = 1; seed <= 40 && ! sawRatchet; ++seed)
    {
        p.seed = seed;
        const auto events = generatePulseEvents (makePulseSettings (p));
        generatePulse (r, p);

        const auto& records = riffArticulations[4];
        ASSERT_EQ (r.notes.size(), events.size());
        ASSERT_EQ (records.size(), events.size());
        for (std::size_t i = 0; i < events.size(); ++i)
        {
            const auto& e = events[i];
            const int start = (int) genreRoundHalfEven (e.start * 400.0);
            EXPECT_EQ (r.notes[i].start, start);
            EXPECT_EQ ((int) r.notes[i].pitch, (int) e.pitch);
            EXPECT_STREQ (records[i].role, articulationRoleName (e.type));
            EXPECT_EQ (records[i].step, e.step);
            EXPECT_EQ (records[i].ratchetIndex, e.ratchetIndex);
            EXPECT_EQ (records[i].accented, e.accent ? 1 : 0);
            // Type 3 is the role code for "Ratchet".
            sawRatchet = sawRatchet || e.type == 3;
        }
        // The last note of a step sets its volume and lane.
        for (std::size_t i = 0; i < events.size(); ++i)
        {
            const int step = r.notes[i].start / 100;
            // Several notes can share a step, as ratchets do, and each write replaces the volume
            // before it. Events come in order of time, so comparing with the next note is enough
            // to find the last one on the step.
            if (i + 1 < events.size() && r.notes[i + 1].start / 100 == step)
                continue;
            EXPECT_EQ (r.steps[step].volume, events[i].velocity);
            EXPECT_EQ (r.volumeLane[step], events[i].velocity);
        }
    }
    EXPECT_TRUE (sawRatchet);
}

} // namespace genre_frame_test
