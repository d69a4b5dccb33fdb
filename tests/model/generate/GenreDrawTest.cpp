// The genre engine's seeded draws and its pure helpers. Expected values were computed with a
// separate Mersenne Twister and linear-congruential implementation written from the formulas,
// not with this code.

#include "model/generate/KvGenreGenerator.h"
#include "model/generate/KvGenreStyles.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace
{
std::vector<std::uint32_t> outputs (std::uint32_t seed, int count)
{
    KvGenreEngine e (seed);
    std::vector<std::uint32_t> v;
    for (int i = 0; i < count; ++i)
        v.push_back ((std::uint32_t) e());
    return v;
}
} // namespace

TEST (GenreDraws, EngineIsTheStandardTwister)
{
    KvGenreEngine e (5489u);
    e.discard (9999);
    EXPECT_EQ ((std::uint32_t) e(), 4123659995u);

    EXPECT_EQ (outputs (1, 4), (std::vector<std::uint32_t> { 1791095845u, 4282876139u, 3093770124u, 4005303368u }));
    EXPECT_EQ (outputs (42, 4), (std::vector<std::uint32_t> { 1608637542u, 3421126067u, 4083286876u, 787846414u }));
}

TEST (GenreDraws, DrawIntSequences)
{
    struct Case
    {
        std::uint32_t seed;
        std::vector<int> expected;
    };
    const Case cases[] = {
        { 1u, { 0, 7, 4, 7, -5, -4 } },
        { 42u, { -1, 5, 7, -3, 4, 5 } },
        { 0xDEADBEEFu, { -3, 6, 5, 0, 3, -4 } },
    };
    for (const auto& c : cases)
    {
        KvGenreEngine e (c.seed);
        std::vector<int> got;
        for (int i = 0; i < 6; ++i)
            got.push_back (drawInt (e, -5, 7));
        EXPECT_EQ (got, c.expected) << "seed " << c.seed;
    }
}

TEST (GenreDraws, DrawIntRejectsTheBiasedZoneAndTakesAnotherOutput)
{
    // n = 0xC0000000: an output divisible by 4 falls in the rejected zone. Seed 2's first output
    // (1872583848) is one, so the result comes from the second output.
    KvGenreEngine e (2u);
    EXPECT_EQ (drawInt (e, INT32_MIN, 0x3FFFFFFF), -1551292533);
    EXPECT_EQ ((std::uint32_t) e(), 111352301u); // exactly two outputs were used
}

TEST (GenreDraws, DrawIntFullAndSingleValueRanges)
{
    KvGenreEngine full (7u);
    EXPECT_EQ (drawInt (full, INT32_MIN, INT32_MAX), -1819742033); // lo + one output, wrapped

    KvGenreEngine single (7u);
    EXPECT_EQ (drawInt (single, 3, 3), 3);
    EXPECT_EQ ((std::uint32_t) single(), 976413892u); // one output consumed even for one value
}

TEST (GenreDraws, UnitDraws)
{
    KvGenreEngine a (1u);
    EXPECT_EQ (drawUnit (a), 0.9971848082302655);
    EXPECT_EQ (drawUnit (a), 0.9325573613681654);
    EXPECT_EQ (drawUnit (a), 0.12812444777230592);

    KvGenreEngine b (42u);
    EXPECT_EQ (drawUnitFloat (b), 0.3745400905609131f);
    EXPECT_EQ (drawUnitFloat (b), 0.7965429425239563f);
    EXPECT_EQ (drawUnitFloat (b), 0.9507142901420593f);
}

TEST (GenreDraws, RoundingConventions)
{
    struct Case
    {
        double x;
        double even;
        double away;
    };
    const Case cases[] = {
        { 0.5, 0.0, 1.0 },
        { 1.5, 2.0, 2.0 },
        { 2.5, 2.0, 3.0 },
        { -0.5, -0.0, -1.0 },
        { -1.5, -2.0, -2.0 },
        { 2.4999, 2.0, 2.0 },
        { 2.5001, 3.0, 3.0 },
        { 7.0, 7.0, 7.0 },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (genreRoundHalfEven (c.x), c.even) << c.x;
        EXPECT_EQ (genreRoundHalfAway (c.x), c.away) << c.x;
    }

    EXPECT_EQ (genreClamp (5, 10, 20), 10);
    EXPECT_EQ (genreClamp (25, 10, 20), 20);
    EXPECT_EQ (genreClamp (15, 20, 10), 20); // a reversed pair: low when below, else high
    EXPECT_EQ (genreClamp (25, 20, 10), 10);
}

//==============================================================================
TEST (GenreNames, NamesToGenreIndexes)
{
    struct Case
    {
        const char* name;
        int genre;
    };
    const Case cases[] = {
        { "Pulse", 0 },
        { "pulse", 0 },
        { "HOOK", 1 },
        { "Guitar", 2 },
        { "lead arps", 3 },
        { "LeadArps", 5 },
        { "Bass Hooks", 4 },
        { "basshooks", 4 },
        { "BASS", 4 },
        { "Hybrid", 5 },
        { "hYbRiD", 5 },
        { "", 5 },
        { "Techno", 5 },
        { " Pulse", 5 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (genreFromName (juce::String (c.name)), c.genre) << c.name;

    KvGenerationPreset p;
    p.genre = "bass hooks";
    EXPECT_EQ (genreFromName (p), 4);
}

TEST (GenreNames, RoleCodes)
{
    const char* expected[] = { "Normal", "Tie", "Slide", "Ratchet", "PalmMute", "AccentPalm", "Open", "Lead", "Ghost", "Hybrid" };
    for (int code = 0; code < 10; ++code)
        EXPECT_STREQ (articulationRoleName (code), expected[code]);
    EXPECT_STREQ (articulationRoleName (10), "Normal");
    EXPECT_STREQ (articulationRoleName (-1), "Normal");
}

TEST (GenrePitchRanges, RowsAndShiftsFromTheRiffGenerator)
{
    // Each seed picks the row and shift named in the comment (genres 1..4 shift, others do not).
    struct Case
    {
        std::int64_t seed;
        std::pair<int, int> expected[6];
    };
    const Case cases[] = {
        // row 0, shift -2
        { 1015841, { { 36, 60 }, { 58, 82 }, { 38, 74 }, { 53, 86 }, { 26, 58 }, { 36, 60 } } },
        // row 1, shift +2
        { 1087112, { { 50, 68 }, { 57, 85 }, { 45, 81 }, { 62, 98 }, { 33, 64 }, { 50, 68 } } },
        // row 2, shift 0
        { 1023760, { { 48, 84 }, { 57, 88 }, { 45, 81 }, { 52, 84 }, { 24, 55 }, { 48, 84 } } },
        // row 3, shift -2 and -1
        { 1047517, { { 43, 91 }, { 62, 89 }, { 50, 86 }, { 55, 89 }, { 34, 62 }, { 43, 91 } } },
        { 1182140, { { 43, 91 }, { 63, 90 }, { 51, 87 }, { 56, 90 }, { 35, 63 }, { 43, 91 } } },
    };
    for (const auto& c : cases)
        for (int g = 0; g < 6; ++g)
        {
            juce::Random r (c.seed);
            EXPECT_EQ (pickGenrePitchRange (g, r), c.expected[g]) << "seed " << c.seed << " genre " << g;
        }

    // One draw for Pulse and Hybrid, two for the others.
    juce::Random pulse (1);
    pickGenrePitchRange (0, pulse);
    EXPECT_EQ ((std::uint32_t) pulse.nextInt(), 3143714957u);

    juce::Random hook (1);
    pickGenrePitchRange (1, hook);
    EXPECT_EQ ((std::uint32_t) hook.nextInt(), 3745583449u);
}

//==============================================================================
TEST (GenreGategridBlocks, OverlapWithFlaggedBlocks)
{
    bool flags[16] = {};
    flags[2] = true; // 8 blocks of 32 steps: steps 8..11

    struct Case
    {
        int start;
        int end;
        int unit;
        bool expected;
    };
    const Case cases[] = {
        { 800, 900, 100, true },
        { 700, 800, 100, false },
        { 700, 801, 100, true },
        { 1199, 1200, 100, true },
        { 1200, 1300, 100, false },
        { 1000, 1000, 100, true }, // empty span counts as one
        { 8, 9, 1, true },
        { 12, 13, 1, false },
        { 0, 32, 1, true },
    };
    for (const auto& c : cases)
        EXPECT_EQ (overlapsActiveGategridBlock (c.start, c.end, flags, 32, 8, c.unit), c.expected)
            << c.start << ".." << c.end;

    // Six blocks of 32 steps use rounded spans: block 1 covers steps 5..10.
    bool six[16] = {};
    six[1] = true;
    EXPECT_FALSE (overlapsActiveGategridBlock (4, 5, six, 32, 6, 1));
    EXPECT_TRUE (overlapsActiveGategridBlock (5, 6, six, 32, 6, 1));
    EXPECT_TRUE (overlapsActiveGategridBlock (10, 11, six, 32, 6, 1));
    EXPECT_FALSE (overlapsActiveGategridBlock (11, 12, six, 32, 6, 1));

    // A span boundary on a half goes to the even step: 25 steps in 2 blocks split at step 12.
    bool firstHalf[16] = { true };
    bool secondHalf[16] = { false, true };
    EXPECT_FALSE (overlapsActiveGategridBlock (12, 13, firstHalf, 25, 2, 1));
    EXPECT_TRUE (overlapsActiveGategridBlock (12, 13, secondHalf, 25, 2, 1));

    // A block at or past the block count never counts.
    bool late[16] = {};
    late[9] = true;
    EXPECT_FALSE (overlapsActiveGategridBlock (0, 3200, late, 32, 8, 100));
}

TEST (GenreDuplicates, ChordsCollapseAndOverlapsEndAfterTheNextStart)
{
    auto rec = [] (int start, int length, int pitch, int velocity) {
        KvNoteWithVelocity r;
        r.note.start = (std::uint16_t) start;
        r.note.length = (std::uint16_t) length;
        r.note.pitch = (std::uint8_t) pitch;
        r.velocity = (std::uint8_t) velocity;
        return r;
    };

    // C-E-G on one step keeps only C; exact duplicates collapse.
    auto chord = removeDuplicateNotes ({ rec (400, 100, 67, 90), rec (400, 100, 64, 91), rec (400, 100, 60, 92),
                                         rec (400, 100, 60, 93) });
    ASSERT_EQ (chord.size(), 1u);
    EXPECT_EQ ((int) chord[0].note.pitch, 60);
    EXPECT_EQ (chord[0].note.length, 100);

    // A note of length 300 followed by one 100 later ends 125 after its own start; the list comes
    // back sorted by start.
    auto overlap = removeDuplicateNotes ({ rec (100, 100, 50, 70), rec (0, 300, 48, 80), rec (250, 20, 40, 60) });
    ASSERT_EQ (overlap.size(), 3u);
    EXPECT_EQ (overlap[0].note.start, 0);
    EXPECT_EQ (overlap[0].note.length, 125);
    EXPECT_EQ (overlap[0].velocity, 80);
    EXPECT_EQ (overlap[1].note.start, 100);
    EXPECT_EQ (overlap[1].note.length, 100); // 250 < 200 is false: untouched
    EXPECT_EQ (overlap[2].note.start, 250);

    // A note one hundredth later cuts the one before it to 26.
    auto tight = removeDuplicateNotes ({ rec (0, 100, 60, 1), rec (0, 100, 62, 1), rec (1, 50, 61, 1) });
    ASSERT_EQ (tight.size(), 2u);
    EXPECT_EQ (tight[0].note.length, 26);

    EXPECT_TRUE (removeDuplicateNotes ({}).empty());
}

TEST (GenreGategridBlocks, BendMerge)
{
    auto seg = [] (int start, int length, int shape) {
        KvBendSegment s;
        s.start = (std::uint8_t) start;
        s.length = (std::uint8_t) length;
        s.shape = (std::uint8_t) shape;
        s.range = 2;
        return s;
    };

    // No flagged block: the list stays exactly as it was, even unsorted.
    bool none[16] = {};
    std::vector<KvBendSegment> current { seg (20, 2, 1), seg (3, 1, 2) };
    const auto unchanged = current;
    mergeStepEventsInGategridBlocks (current, { seg (9, 1, 5) }, none, 32, 8);
    EXPECT_EQ (current, unchanged);

    // Block 2 of 8 (steps 8..11): current segments inside it go, generated ones inside it come in.
    bool flags[16] = {};
    flags[2] = true;
    current = { seg (20, 2, 1), seg (9, 1, 2), seg (3, 1, 3), seg (7, 2, 4) };
    mergeStepEventsInGategridBlocks (current, { seg (1, 1, 5), seg (11, 0, 6), seg (8, 1, 7) }, flags, 32, 8);
    const std::vector<KvBendSegment> expected { seg (3, 1, 3), seg (8, 1, 7), seg (11, 0, 6), seg (20, 2, 1) };
    EXPECT_EQ (current, expected);

    // A flag beyond the block count does not count as flagged.
    bool beyond[16] = {};
    beyond[9] = true;
    current = unchanged;
    mergeStepEventsInGategridBlocks (current, { seg (9, 1, 5) }, beyond, 32, 8);
    EXPECT_EQ (current, unchanged);
}
