/*
 * Checks the remix of one riff, the genre pattern that reaches across riffs, and the byte shuffle.
 * A remix test takes a riff from freshRiff, fills its notes and steps, sets ranges and locks on
 * its dice, and calls remix on the riff's own steps and notes, which are changed in place. Where
 * draws matter the generator is seeded first, and some tests pin the number of draws as well as
 * the result.
 */
#include "model/generate/DiceGeneratorFixture.h"

namespace remix_generator_test
{

using dicetest::describe;
using dicetest::DiceGeneratorTest;
using dicetest::drawsSince;
using dicetest::note;

namespace
{
using RemixGeneratorTest = DiceGeneratorTest;

std::vector<int> pitchesOf (const KvNoteList& notes)
{
    std::vector<int> v;
    for (const auto& n : notes)
        v.push_back (n.pitch);
    return v;
}

// Notes of one pitch on consecutive steps, wrapping to four notes a step past step 31.
void addNotes (KvSequencer& riff, int count, int pitch)
{
    // A step is 100 time units, so the note with i = 32 starts at 0 again and every start stays
    // below 3200, the end of step 31.
    for (int i = 0; i < count; ++i)
        riff.notes.push_back (note ((i % 32) * 100, 100, pitch));
}
} // namespace

TEST_F (RemixGeneratorTest, PassesGrowWithEverySevenNotes)
{
    // With velocities and densities locked, each pass draws only its partner.
    struct Case
    {
        int notes;
        int passes;
    };

    // The passes are the notes divided by 7, rounded down but at least 1: 6 notes give 1, 20 give
    // 2 and 128 give 18.
    for (const auto& c : { Case { 1, 1 }, Case { 6, 1 }, Case { 7, 1 }, Case { 14, 2 }, Case { 20, 2 },
                           Case { 21, 3 }, Case { 128, 18 } })
    {
        auto& r = freshRiff();
        addNotes (r, c.notes, 60);
        r.dice.lockVolume = true;
        r.dice.lockDensity = true;
        r.dice.random.setSeed (dicetest::seed (5));
        r.dice.remix (r.steps, r.notes);
        EXPECT_EQ (drawsSince (dicetest::seed (5), r.dice.random), c.passes) << c.notes << " notes";

        // Unlocked velocities add two draws a pass; a step whose velocity is locked is skipped.
        auto& s = freshRiff();
        addNotes (s, c.notes, 60);
        // Density stays locked, so a pass makes three draws, the partner and the two for velocity:
        // 128 notes give 18 passes and 54 draws.
        s.dice.lockDensity = true;
        s.dice.random.setSeed (dicetest::seed (5));
        s.dice.remix (s.steps, s.notes);
        EXPECT_EQ (drawsSince (dicetest::seed (5), s.dice.random), 3 * c.passes) << c.notes << " notes";
    }
}

// The riff is empty or its notes start at 3200 or later, past step 31. remix must then leave notes
// and steps alone and make no draw, which the unchanged seed shows.
TEST_F (RemixGeneratorTest, ARiffWithoutNotesBeforeTheEndStaysAsItIs)
{
    for (int count : { 0, 3 })
    {
        auto& r = freshRiff();
        for (int i = 0; i < count; ++i)
            r.notes.push_back (note (3200 + i * 100, 100, 61));
        r.dice.densityNoteAmount = 100;
        r.steps[4].volume = 3;
        const auto before = r.notes;
        const auto seedBefore = r.dice.random.getSeed();

        r.dice.remix (r.steps, r.notes);

        EXPECT_EQ (r.notes, before);
        EXPECT_EQ (r.steps[4].volume, 3);
        EXPECT_EQ (r.steps[0].density, 1);
        EXPECT_EQ (r.dice.random.getSeed(), seedBefore);
    }
}

TEST_F (RemixGeneratorTest, OffScaleNotesMoveOntoTheScaleByTheirPlaceInTheRiff)
{
    // The pitch lane is locked, so only the scale fit changes pitches. C minor over 60..72 gives
    // 60, 62, 63, 65, 67, 68, 70, 72.
    struct Case
    {
        const char* name;
        std::vector<KvNote> notes;
        std::vector<int> expected;
    };

    // In the last case the continuation note stays at 61 although it is off the scale, and the
    // note at 3300 lies past the end. The span is therefore 60 to 64, and 64, at its top, becomes
    // 72.
    auto continuation = [] (KvNote n) {
        n.continuation = true;
        return n;
    };

    // A note's place between the lowest and highest pitch picks the scale pitch: 66 lies halfway
    // from 50 to 82 and becomes 67, the fifth of eight. Equal pitches have no span, so their order
    // counts instead: starts 0, 100 and 200 get 60, 62 and 63.
    const std::vector<Case> cases = {
        { "top of the span", { note (0, 100, 60), note (100, 100, 61) }, { 60, 72 } },
        { "all alike, by start then pitch",
          { note (200, 100, 61), note (0, 100, 61), note (100, 100, 61) },
          { 63, 60, 62 } },
        { "locked notes too", { note (0, 100, 61, true), note (100, 100, 60) }, { 72, 60 } },
        { "on the scale but below the range", { note (0, 100, 48), note (100, 100, 72) }, { 60, 72 } },
        { "in the middle", { note (0, 100, 50), note (100, 100, 66), note (200, 100, 82) }, { 60, 67, 72 } },
        { "continuation notes neither count nor move",
          { note (0, 100, 60), continuation (note (100, 100, 61)), note (200, 100, 64), note (3300, 100, 99) },
          { 60, 61, 72, 99 } },
    };

    for (const auto& c : cases)
    {
        auto& r = freshRiff();
        r.dice.pitchRange = { 60, 72 };
        r.dice.lockPitch = true;
        r.notes.assign (c.notes.begin(), c.notes.end());
        r.dice.remix (r.steps, r.notes);
        EXPECT_EQ (pitchesOf (r.notes), c.expected) << c.name;
    }
}

TEST_F (RemixGeneratorTest, SeededRemixesKeepTheRhythmAndLandOnTheScale)
{
    for (int seed = 1; seed <= 200; ++seed)
    {
        auto& r = freshRiff();
        auto& d = r.dice;
        d.pitchRange = { 55, 79 };
        d.volumeRange = { 90, 100 };
        d.densityRange = { 2, 8 };
        d.densityNoteAmount = 50;
        d.random.setSeed (dicetest::seed (seed));

        // A riff with off-scale and locked notes, a chord and a note past the end.
        for (int i = 0; i < 24; ++i)
            r.notes.push_back (note (i * 130, 80 + i * 7, 40 + (i * 5) % 50, i % 5 == 0));
        r.notes.push_back (note (0, 300, 61));
        r.notes.push_back (note (3250, 100, 61));

        for (int i = 0; i < 32; i += 4)
        {
            // The locked steps get values outside the ranges, 11 against 90 to 100 and 99 against
            // 2 to 8, so a write to one of them would show.
            r.steps[i].lockVolume = true;
            r.steps[i].volume = 11;
            r.steps[i + 1].lockDensity = true;
            r.steps[i + 1].density = 99;
        }

        const auto before = r.notes;
        const auto scalePitches = d.getScalePitchesInRange();
        d.remix (r.steps, r.notes);

        ASSERT_EQ (r.notes.size(), before.size());
        for (size_t i = 0; i < before.size(); ++i)
        {
            const auto& n = r.notes[i];
            EXPECT_EQ (n.start, before[i].start);
            EXPECT_EQ (n.length, before[i].length);
            EXPECT_EQ (n.locked, before[i].locked);

            if (n.start >= 3200)
                EXPECT_EQ ((int) n.pitch, (int) before[i].pitch);
            else
                EXPECT_TRUE (std::binary_search (scalePitches.begin(), scalePitches.end(), (int) n.pitch))
                    << describe (r.notes);

            // A locked note already in the range's scale pitches keeps its pitch.
            if (before[i].locked && std::binary_search (scalePitches.begin(), scalePitches.end(), (int) before[i].pitch))
            {
                // The locked notes i = 5 and 15 have pitch 65 and stay. Those with i = 0, 10 and
                // 20 have pitch 40, below the range, so they move despite the lock.
                EXPECT_EQ ((int) n.pitch, (int) before[i].pitch);
            }
        }

        int drawnDensities = 0;
        for (int i = 0; i < 128; ++i)
        {
            const auto& s = r.steps[i];
            if (i < 32 && i % 4 == 0)
                EXPECT_EQ (s.volume, 11);
            else
                EXPECT_TRUE (s.volume == 80 || (s.volume >= 90 && s.volume <= 100)) << (int) s.volume;

            if (i < 32 && i % 4 == 1)
                EXPECT_EQ (s.density, 99);
            else if (i < 32)
            {
                EXPECT_GE (s.density, 2);
                EXPECT_LE (s.density, 8);
                drawnDensities += s.density != 2;
            }
            else
                EXPECT_EQ (s.density, 1);
        }
        // An amount of 50 lets at most half of the 32 steps draw a density; the other unlocked
        // ones fall back to the start of the range, 2. A draw can give 2 as well, so this count
        // can be too low but never too high.
        EXPECT_LE (drawnDensities, 16);
    }
}

TEST_F (RemixGeneratorTest, PitchesAreReassignedFromTheRange)
{
    // One pass over seven notes of one pitch changes the pitch of one or two of them to scale
    // pitches of the range; with the pitch lane locked nothing changes.
    int changedRolls = 0;

    for (int seed = 1; seed <= 100; ++seed)
    {
        for (bool lockPitch : { false, true })
        {
            auto& r = freshRiff();
            r.dice.pitchRange = { 60, 72 };
            r.dice.lockPitch = lockPitch;
            r.dice.random.setSeed (dicetest::seed (seed));
            // 60 is already a scale pitch of the range, so the scale fit leaves these notes alone
            // and any change comes from the pass.
            addNotes (r, 7, 60);
            r.dice.remix (r.steps, r.notes);

            const auto changed = std::count_if (r.notes.begin(), r.notes.end(), [] (auto& n) { return n.pitch != 60; });
            EXPECT_LE (changed, lockPitch ? 0 : 2);
            changedRolls += changed > 0;
        }
    }

    // The locked rolls add nothing, which leaves 100 that can count. A reassigned note may get 60
    // again, so not every seed has to show a change.
    EXPECT_GT (changedRolls, 50);
}

TEST_F (RemixGeneratorTest, DensityAmountZeroResetsTheUnlockedSteps)
{
    auto& r = freshRiff();
    addNotes (r, 8, 60);
    r.dice.densityRange = { 3, 6 };
    // 5 lies inside the range 3 to 6, so merely clamping would leave it; the reset has to go to
    // the start of the range.
    for (int i = 0; i < 32; ++i)
        r.steps[i].density = 5;
    r.steps[7].lockDensity = true;

    r.dice.remix (r.steps, r.notes);

    for (int i = 0; i < 32; ++i)
        EXPECT_EQ (r.steps[i].density, i == 7 ? 5 : 3) << "step " << i;
}

TEST_F (RemixGeneratorTest, GenrePatternSetsTheScaleAndSharesThePitchRange)
{
    auto& r = freshRiff (2);
    r.dice.pitchRange = { 50, 70 };
    // Riff 4 starts with a different range, so the loop below can tell that riff 2's range has
    // replaced it.
    dice (4).setPitchRange ({ 10, 20 });
    for (int i = 0; i < 12; ++i)
        r.notes.push_back (note (i * 200, 100, 48 + i * 3));
    const auto before = r.notes;

    r.dice.randomizeGenrePattern (2, 1);

    EXPECT_EQ (r.scale.getRoot(), 2);
    EXPECT_EQ (r.scale.getScaleType(), 1);

    for (int i = 0; i < KvManager::numRiffs; ++i)
    {
        EXPECT_EQ (dice (i).pitchRange, juce::Range<int> (50, 70)) << "riff " << i;
        EXPECT_EQ (dice (i).infinityPitchRange, juce::Range<int> (50, 70)) << "riff " << i;
    }

    // Read after the call, because the call changes the scale these pitches come from.
    const auto scalePitches = r.dice.getScalePitchesInRange();
    ASSERT_EQ (r.notes.size(), before.size());
    for (size_t i = 0; i < before.size(); ++i)
    {
        EXPECT_EQ (r.notes[i].start, before[i].start);
        EXPECT_TRUE (r.scale.isOnScale (r.notes[i].pitch));
        EXPECT_TRUE (std::binary_search (scalePitches.begin(), scalePitches.end(), (int) r.notes[i].pitch));
    }
}

TEST (ShuffleBytes, OneDrawSeedsAPermutation)
{
    // Sizes 0 and 1 have nothing to reorder but still spend the draw, so the generator's next
    // value does not depend on the size.
    for (size_t size : { 0u, 1u, 2u, 32u })
    {
        std::vector<std::uint8_t> bytes (size);
        for (size_t i = 0; i < size; ++i)
            bytes[i] = (std::uint8_t) i;

        juce::Random generator (dicetest::seed (3));
        shuffleBytes (bytes, generator);
        EXPECT_EQ (drawsSince (dicetest::seed (3), generator), 1) << size;

        auto sorted = bytes;
        std::sort (sorted.begin(), sorted.end());
        for (size_t i = 0; i < size; ++i)
            EXPECT_EQ (sorted[i], i);

        // The same generator state gives the same order.
        std::vector<std::uint8_t> again (size);
        for (size_t i = 0; i < size; ++i)
            again[i] = (std::uint8_t) i;
        juce::Random same (dicetest::seed (3));
        shuffleBytes (again, same);
        EXPECT_EQ (again, bytes);
    }

    // Every value reaches every place.
    std::set<std::pair<int, int>> seen;
    for (int seed = 0; seed < 200; ++seed)
    {
        std::vector<std::uint8_t> bytes { 0, 1, 2, 3 };
        juce::Random generator (dicetest::seed (seed));
        shuffleBytes (bytes, generator);
        for (int i = 0; i < 4; ++i)
            seen.insert ({ i, bytes[(size_t) i] });
    }
    // Four values in four places make 16 pairs, so a value that never reached some place would
    // leave the set short.
    EXPECT_EQ (seen.size(), 16u);
}

} // namespace remix_generator_test
