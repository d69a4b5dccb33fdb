#include "model/riff/RiffRollFixture.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <future>
#include <thread>

#if defined(__SANITIZE_THREAD__)
#define LURVEX_UNDER_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define LURVEX_UNDER_TSAN 1
#endif
#endif

#ifdef LURVEX_UNDER_TSAN
// The genre engine spreads a generated riff's velocities into the other riffs while it holds the
// generating riff's lock, so two generations of different riffs take two riff locks in opposite
// orders. What keeps them from waiting on each other is the processor's callback lock, which
// every generation takes first; the sanitizer's lock-order graph cannot see such an outer lock
// and reports the inversion even when one thread rolls two riffs in turn. Only that report is
// silenced; the threading test below still fails (by its deadline) if the two rolls ever wait on
// each other.
extern "C" const char* __tsan_default_suppressions()
{
    return "deadlock:applyGeneratedVelocities\n";
}
#endif
#undef LURVEX_UNDER_TSAN

namespace randomize_test
{

using namespace riffroll;

namespace
{
constexpr const char* emptyRemixText =
    "it is not possible to remix an empty sequence, add new steps to be able to remix them.";
constexpr const char* emptySmartText =
    "It looks like the SMART folder is empty which is required for this mode to do it's magic. \n"
    " Mark some of your presets as SMART and try again :)";

// The next outputs of a copy of the generator: equal copies mean an untouched generator.
std::vector<int> upcoming (const juce::Random& random, int count = 4)
{
    auto copy = random;
    std::vector<int> values;
    for (int i = 0; i < count; ++i)
        values.push_back (copy.nextInt());
    return values;
}

bool sortedByStart (const std::vector<KvBendSegment>& bends)
{
    return std::is_sorted (bends.begin(), bends.end(),
                           [] (const KvBendSegment& a, const KvBendSegment& b) { return a.start < b.start; });
}

enum class Engine
{
    genre,
    legacy,
    remix
};

const char* nameOf (Engine e)
{
    switch (e)
    {
        case Engine::genre: return "genre engine";
        case Engine::legacy: return "legacy engine";
        case Engine::remix: return "remix";
    }
    return "";
}

class RandomizeTest : public RiffRollTest
{
protected:
    void use (Engine e)
    {
        KvGlobalSettingsManager::getInstance()->setRandomizationEngine (e == Engine::legacy ? 1 : 0);
        manager->diceMode = e == Engine::remix ? KvDiceMode::Remix : KvDiceMode::Random;
    }

    // A riff in C minor, unfolded, with a first roll of the genre engine behind it.
    KvSequencer& rolledRiff (int i)
    {
        auto& r = riff (i);
        KvGlobalSettingsManager::getInstance()->setRandomizationEngine (0);
        manager->diceMode = KvDiceMode::Random;
        r.randomize (5);
        return r;
    }
};
} // namespace

//==================================================================================================
// The gate-grid merges on their own

TEST (GategridMerge, NotesWithoutFlagsOrLockedNotesStayAsTheyAre)
{
    bool flags[16] = {};
    flags[0] = true; // beyond a block count of 0: not a flag at all

    KvNoteList current { note (900, 100, 60), note (100, 100, 60) }; // deliberately unsorted
    const KvNoteList saved { note (100, 400, 60) };
    const auto before = current;

    mergeNotesInGategridBlocks (current, saved, flags, 32, 0);
    EXPECT_TRUE (current == before);
}

TEST (GategridMerge, LockedNotesStayAndNothingNewSoundsOnTopOfThem)
{
    const bool flags[16] = {};
    const KvNoteList saved { note (400, 200, 60, false, true), note (1000, 100, 62) /* unlocked: goes */,
                             note (2000, 300, 70, false, true), note (2000, 100, 70, false, true) };
    KvNoteList current {
        note (500, 100, 60), // same pitch, inside the kept note: dropped
        note (300, 101, 60), // same pitch, reaches one hundredth into it: dropped
        note (600, 100, 60), // starts where it ends: kept
        note (450, 100, 61), // another pitch: kept
        note (200, 100, 64),
        note (200, 100, 63), // same start: sorted by pitch
        note (200, 50, 63),  // same pitch on top of the one before: dropped like any other
    };

    mergeNotesInGategridBlocks (current, saved, flags, 32, 8);

    // Kept notes of one start and pitch are ordered by length.
    const Notes expected { note (200, 100, 63), note (200, 100, 64), note (400, 200, 60, false, true), note (450, 100, 61),
                           note (600, 100, 60), note (2000, 100, 70, false, true), note (2000, 300, 70, false, true) };
    EXPECT_EQ (notesOf (current), expected);
}

TEST (GategridMerge, AFlaggedBlockKeepsItsSavedNotesAndDropsNewOnes)
{
    bool flags[16] = {};
    flags[2] = true; // steps 8..11 of 32 in 8 blocks: hundredths 800..1199

    const KvNoteList saved { note (700, 150, 50), note (1100, 50, 52), note (1200, 100, 54) /* outside */ };
    KvNoteList current { note (0, 100, 40), note (1150, 100, 41) /* overlaps the block */, note (1200, 100, 42),
                         note (750, 100, 43) /* overlaps */, note (860, 100, 52) /* same pitch as kept */ };

    mergeNotesInGategridBlocks (current, saved, flags, 32, 8);

    const Notes expected { note (0, 100, 40), note (700, 150, 50), note (1100, 50, 52), note (1200, 100, 42) };
    EXPECT_EQ (notesOf (current), expected);
}

TEST (GategridMerge, NeverMoreThan128Notes)
{
    const bool flags[16] = {};
    KvNoteList saved;
    KvNoteList current;
    for (int i = 0; i < 128; ++i)
    {
        saved.push_back (note (i * 25, 10, 30, false, true));
        current.push_back (note (i * 25, 10, 90));
    }

    mergeNotesInGategridBlocks (current, saved, flags, 32, 8);
    EXPECT_EQ (current.size(), 128u);
    EXPECT_TRUE (std::all_of (current.begin(), current.end(), [] (const KvNote& n) { return n.locked; }));
}

TEST (GategridMerge, StepRecordsOfFlaggedBlocksComeBack)
{
    KvStep current[kvMaxSteps];
    KvStep saved[kvMaxSteps];
    for (int i = 0; i < kvMaxSteps; ++i)
        saved[i] = KvStep { (std::uint8_t) i, 2, true, true };

    bool flags[16] = {};
    flags[1] = true;
    flags[7] = true; // beyond 6 blocks: ignored

    // Six blocks over 32 steps: block 1 spans steps 5..10 (rounded spans, halves to even).
    copyStepsInGategridBlocks (current, saved, flags, 32, 6);

    for (int i = 0; i < kvMaxSteps; ++i)
        EXPECT_EQ (current[i] == saved[i], i >= 5 && i < 11) << i;

    KvStep untouched[kvMaxSteps];
    copyStepsInGategridBlocks (untouched, saved, flags, 32, 0);
    EXPECT_TRUE (std::all_of (std::begin (untouched), std::end (untouched), [] (const KvStep& s) { return s == KvStep {}; }));
}

//==================================================================================================
// What a roll keeps

// Block 2 of 8 locked and a locked note outside it: over many seeded rolls of every generator,
// the block's steps, notes, bends and lanes and the locked note come back exactly, nothing new
// sounds on top of them, and the riff stays within its bounds.
TEST_F (RandomizeTest, LockedNotesAndALockedBlockSurviveEveryRoll)
{
    for (const auto engine : { Engine::genre, Engine::legacy, Engine::remix })
    {
        SCOPED_TRACE (nameOf (engine));
        seedAll (11);
        auto& r = rolledRiff (0);

        {
            const juce::ScopedLock sl (r.lock);
            r.gategridLocks[2] = true;
            r.bends = { bend (1, 2, 3, 2), bend (9, 2, 4, 3), bend (20, 1, 1, 1) };
            for (int s = 8; s < 12; ++s)
                r.volumeLaneExcluded[s] = s % 2 == 0;
            // Whatever the roll left at step 24 gives way to one locked note.
            r.notes.erase (std::remove_if (r.notes.begin(), r.notes.end(),
                                           [] (const KvNote& n) { return n.start < 2600 && n.start + n.length > 2400; }),
                           r.notes.end());
            r.notes.push_back (note (2400, 200, 67, false, true));
        }

        const auto before = KvSequencer::getState (*manager, r);
        const KvNote lockedNote = note (2400, 200, 67, false, true);
        auto inBlock = [] (const KvNote& n) { return n.start < 1200 && n.start + std::max<int> (n.length, 1) > 800; };
        Notes keptBlockNotes;
        for (const auto& n : before.notes)
            if (inBlock (n))
                keptBlockNotes.push_back (n);

        use (engine);

        for (int roll = 0; roll < 40; ++roll)
        {
            seedAll (100 + roll);
            r.randomize (5);
            const auto after = KvSequencer::getState (*manager, r);

            for (int s = 8; s < 12; ++s)
            {
                EXPECT_EQ (after.steps[s], before.steps[s]) << "roll " << roll << " step " << s;
                EXPECT_EQ (after.volumeLane[s], before.volumeLane[s]) << "roll " << roll << " step " << s;
                EXPECT_EQ (after.volumeLaneExcluded[s], before.volumeLaneExcluded[s]) << "roll " << roll;
            }

            Notes blockNotes;
            for (const auto& n : after.notes)
                if (inBlock (n))
                    blockNotes.push_back (n);
            EXPECT_EQ (blockNotes, keptBlockNotes) << "roll " << roll;

            EXPECT_NE (std::find (after.notes.begin(), after.notes.end(), lockedNote), after.notes.end()) << "roll " << roll;

            for (const auto& n : after.notes)
            {
                EXPECT_LT (n.start, 3200);
                if (n == lockedNote || inBlock (n))
                    continue;
                EXPECT_FALSE (n.pitch == lockedNote.pitch && overlaps (n, lockedNote)) << "roll " << roll;
                for (const auto& k : keptBlockNotes)
                    EXPECT_FALSE (n.pitch == k.pitch && overlaps (n, k)) << "roll " << roll;
            }

            EXPECT_LE (after.notes.size(), 128u);
            EXPECT_TRUE (std::is_sorted (after.notes.begin(), after.notes.end(), [] (const KvNote& a, const KvNote& b) {
                return a.start < b.start;
            })) << "roll "
                << roll;

            EXPECT_TRUE (sortedByStart (after.bends)) << "roll " << roll;
            EXPECT_NE (std::find (after.bends.begin(), after.bends.end(), bend (9, 2, 4, 3)), after.bends.end())
                << "roll " << roll;
        }

        {
            const juce::ScopedLock sl (r.lock);
            r.gategridLocks[2] = false;
            r.notes.clear();
        }
    }
}

TEST_F (RandomizeTest, ALockedRiffIsLeftAloneOnEveryLane)
{
    auto& r = rolledRiff (0);
    r.locked = true;
    const auto before = KvSequencer::getState (*manager, r);
    const auto nextDraws = upcoming (r.random);

    CallLog log;
    r.listeners.add (&log);
    for (std::uint8_t lane = 0; lane <= 5; ++lane)
        r.randomize (lane);
    r.regenerate();
    r.listeners.remove (&log);

    EXPECT_TRUE (KvSequencer::getState (*manager, r) == before);
    EXPECT_EQ (upcoming (r.random), nextDraws);
    EXPECT_TRUE (log.calls.empty());
}

// A pitch range locked to one pitch that is off the scale: the pitch lanes refuse the roll and
// leave the riff, its generator and its dice exactly as they were; other lanes still roll.
TEST_F (RandomizeTest, APitchLockOffTheScaleRefusesThePitchLanesOnly)
{
    for (const auto engine : { Engine::genre, Engine::legacy, Engine::remix })
    {
        SCOPED_TRACE (nameOf (engine));
        auto& r = rolledRiff (0);
        use (engine);

        {
            const juce::ScopedLock sl (r.lock);
            r.dice.pitchRangeLocked = true;
            r.dice.pitchRange = { 61, 61 }; // C sharp, not in C minor
        }

        const auto before = KvSequencer::getState (*manager, r);
        const auto riffDraws = upcoming (r.random);
        const auto diceDraws = upcoming (r.dice.random);

        CallLog log;
        r.listeners.add (&log);
        r.randomize (5);
        r.randomize (0);
        r.listeners.remove (&log);

        EXPECT_TRUE (KvSequencer::getState (*manager, r) == before);
        EXPECT_EQ (upcoming (r.random), riffDraws);
        EXPECT_EQ (upcoming (r.dice.random), diceDraws);
        EXPECT_TRUE (log.calls.empty());
        EXPECT_TRUE (warnings.warnings.empty());

        r.randomize (2);
        EXPECT_NE (upcoming (r.dice.random), diceDraws) << "the volume lane rolls";

        // On the scale, the same lock lets the pitch lanes roll.
        {
            const juce::ScopedLock sl (r.lock);
            r.dice.pitchRange = { 60, 60 };
        }
        const auto lockedOnScale = KvSequencer::getState (*manager, r);
        r.randomize (5);
        EXPECT_FALSE (KvSequencer::getState (*manager, r) == lockedOnScale);

        const juce::ScopedLock sl (r.lock);
        r.dice.pitchRangeLocked = false;
        r.dice.pitchRange = { 48, 84 };
    }
}

//==================================================================================================
// Warnings of the selected riff

TEST_F (RandomizeTest, RemixOfTheSelectedEmptyRiffOnlyWarns)
{
    use (Engine::remix);
    auto& selected = riff (0);
    ASSERT_EQ (manager->selectedRiff.load(), 0);
    ASSERT_TRUE (selected.notes.empty());

    {
        const juce::ScopedLock sl (selected.lock);
        std::fill (std::begin (selected.volumeLaneExcluded), std::end (selected.volumeLaneExcluded), true);
    }
    const auto before = KvSequencer::getState (*manager, selected);

    CallLog log;
    selected.listeners.add (&log);
    selected.randomize (5);
    selected.listeners.remove (&log);

    ASSERT_EQ (warnings.warnings.size(), 1u);
    EXPECT_EQ (warnings.warnings[0], juce::String (emptyRemixText));
    EXPECT_TRUE (log.calls.empty());
    EXPECT_TRUE (selected.notes.empty());

    // Only the exclusion flags, cleared before the generator was chosen, stay cleared.
    auto expected = before;
    std::fill (std::begin (expected.volumeLaneExcluded), std::end (expected.volumeLaneExcluded), (std::uint8_t) 0);
    EXPECT_TRUE (KvSequencer::getState (*manager, selected) == expected);

    // A riff that only follows the selection rolls anyway, without a word.
    auto& linked = riff (1);
    CallLog linkedLog;
    linked.listeners.add (&linkedLog);
    linked.randomize (5);
    linked.listeners.remove (&linkedLog);
    EXPECT_EQ (warnings.warnings.size(), 1u);
    EXPECT_FALSE (linkedLog.calls.empty());

    // With notes, the selected riff is remixed.
    rolledRiff (0);
    use (Engine::remix);
    selected.randomize (5);
    EXPECT_EQ (warnings.warnings.size(), 1u);
}

TEST_F (RandomizeTest, SmartModeWithoutALibraryWarnsOnTheSelectedRiff)
{
    auto& r = rolledRiff (0);
    const auto before = KvSequencer::getState (*manager, r);
    manager->diceMode = KvDiceMode::Smart;

    r.randomize (5);

    ASSERT_EQ (warnings.warnings.size(), 1u);
    EXPECT_EQ (warnings.warnings[0], juce::String (emptySmartText));
    EXPECT_TRUE (KvSequencer::getState (*manager, r).notes == before.notes);
}

//==================================================================================================
// Lanes, fill, stretch history and announcements

TEST_F (RandomizeTest, WhichLanesClearTheExclusionFlagsAndRefill)
{
    struct Case
    {
        std::uint8_t lane;
        bool clearsExclusions;
        bool refills;
    };
    const Case cases[] = { { 0, true, true }, { 1, false, false }, { 2, true, false }, { 3, false, false }, { 4, false, false }, { 5, true, true } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("lane " + std::to_string (c.lane));
        auto& r = rolledRiff (0);
        KvGlobalSettingsManager::getInstance()->setRandomizationEngine (1);

        {
            const juce::ScopedLock sl (r.lock);
            std::fill (std::begin (r.volumeLaneExcluded), std::end (r.volumeLaneExcluded), true);
            r.fillAmount = 100;
            r.fillRandom = false;
            r.filledNotes.clear();
            r.unfilledNotes.clear();
            r.stretchLevel = 2;
            r.stretchHistory.push_back (r.notes);
        }

        CallLog log;
        r.listeners.add (&log);
        r.randomize (c.lane);
        r.listeners.remove (&log);

        EXPECT_EQ (std::count (std::begin (r.volumeLaneExcluded), std::end (r.volumeLaneExcluded), true),
                   c.clearsExclusions ? 0 : kvMaxSteps);
        EXPECT_EQ (! r.filledNotes.empty(), c.refills);
        if (c.refills)
        {
            EXPECT_TRUE (r.notes == r.filledNotes);
        }

        EXPECT_EQ (r.stretchLevel, 0);
        EXPECT_TRUE (r.stretchHistory.empty());

        ASSERT_GE (log.calls.size(), 3u);
        const std::vector<std::string> lastThree (log.calls.end() - 3, log.calls.end());
        EXPECT_EQ (lastThree, (std::vector<std::string> { "steps", "notes", "bends" }));
    }
}

// A full fill after a roll: every free note reaches the next later note or the pattern's end,
// and the fill can be taken back to the lengths the generator wrote.
TEST_F (RandomizeTest, AFullRollStartsFromTheUnfilledNotesAndFillsAgain)
{
    auto& r = rolledRiff (0);
    KvGlobalSettingsManager::getInstance()->setRandomizationEngine (1);

    for (int roll = 0; roll < 20; ++roll)
    {
        {
            const juce::ScopedLock sl (r.lock);
            r.fillAmount = 100;
            r.fillRandom = false;
        }

        seedAll (roll + 5);
        r.randomize (5);

        ASSERT_TRUE (r.notes == r.filledNotes);
        ASSERT_EQ (r.unfilledNotes.size(), r.notes.size());
        for (size_t k = 0; k < r.notes.size(); ++k)
        {
            const auto& n = r.notes[k];
            if (n.continuation || n.locked)
                continue;

            int next = 3200;
            for (const auto& other : r.unfilledNotes)
                if (! other.continuation && other.start > n.start)
                    next = std::min (next, (int) other.start);
            EXPECT_EQ (n.start + n.length, std::max (next, r.unfilledNotes[k].start + r.unfilledNotes[k].length))
                << "roll " << roll << " note " << k;
        }

        // The next roll must start from the generator's own lengths, not grow them again.
        EXPECT_TRUE (r.getUnfilledNotes() == r.unfilledNotes);
    }
}

TEST_F (RandomizeTest, RandomFillDrawsItsAmountFromTheRiffsGenerator)
{
    auto& r = rolledRiff (0);
    KvGlobalSettingsManager::getInstance()->setRandomizationEngine (1);
    std::vector<int> amounts;

    for (int roll = 0; roll < 200; ++roll)
    {
        {
            const juce::ScopedLock sl (r.lock);
            r.fillRandom = true;
        }
        r.randomize (5);
        amounts.push_back (r.fillAmount);
    }

    EXPECT_LE (*std::max_element (amounts.begin(), amounts.end()), 100);
    EXPECT_GT (*std::max_element (amounts.begin(), amounts.end()), 80);
    EXPECT_LT (*std::min_element (amounts.begin(), amounts.end()), 20);
}

TEST (RiffFill, LengthensTowardTheNextNoteAndCanBeTakenBack)
{
    StandInProcessor processor;
    KvPlayhead playhead;
    KvManager manager (&processor, playhead);
    auto& r = *manager.sequencers[0];

    const juce::ScopedLock sl (r.lock);
    r.notes = { note (0, 100, 60), note (400, 100, 62) };
    r.fillAmount = 50;
    r.applyFill (false);
    EXPECT_EQ (notesOf (r), (Notes { note (0, 250, 60), note (400, 1450, 62) }));

    r.notes = r.getUnfilledNotes();
    EXPECT_EQ (notesOf (r), (Notes { note (0, 100, 60), note (400, 100, 62) }));

    // A locked block starting at step 8 (4 blocks) stops the growth; notes inside it stay.
    manager.gategridBlocksCount = 4;
    r.gategridLocks[1] = true;
    r.notes = { note (0, 100, 60), note (900, 100, 62) };
    r.fillAmount = 100;
    r.applyFill (false);
    EXPECT_EQ (notesOf (r), (Notes { note (0, 800, 60), note (900, 100, 62) }));
}

//==================================================================================================
// The genre engine's choices

// Hybrid picks its style from a Mersenne Twister seeded with the riff's draw, exactly as the genre
// frame would: the same riff generator state gives the same riff, and the roll equals a direct
// generation in the style the frame's Hybrid choice names.
TEST_F (RandomizeTest, HybridChoosesTheStyleTheGenreFrameWould)
{
    manager->genreName.set ("Hybrid");
    KvGlobalSettingsManager::getInstance()->setRandomizationEngine (0);

    for (int seed = 1; seed <= 12; ++seed)
    {
        SCOPED_TRACE ("seed " + std::to_string (seed));

        for (int i : { 1, 2 })
            riff (i).random.setSeed (seed);
        riff (3).random.setSeed (seed);
        auto expectedSource = riff (3).random;

        riff (1).randomize (5);
        riff (2).randomize (5);
        EXPECT_EQ (notesOf (riff (1)), notesOf (riff (2)));

        // The same road by hand on riff 3.
        const auto drawn = (std::uint32_t) expectedSource.nextInt();
        KvGenreEngine engine (drawn);
        const auto style = canonicalGenreName (pickHybridGenre (engine));
        const auto range = pickGenrePitchRange (genreFromName (style), expectedSource);
        auto& r3 = riff (3);
        r3.dice.setPitchRange ({ range.first, range.second });
        auto preset = makeGenerationPreset (r3, style);
        preset.seed = drawn;
        generateFromPreset (r3, preset);

        EXPECT_EQ (notesOf (riff (1)), notesOf (r3)) << style;
        EXPECT_EQ (riff (1).dice.pitchRange, r3.dice.pitchRange);
    }
}

// The engine of a Random roll is the user's global choice, read at every roll: the legacy engine
// generates from the dice's generator and leaves the riff's own alone; the genre engine draws its
// seed from the riff's generator.
TEST_F (RandomizeTest, TheGlobalEngineChoicePicksTheGenerator)
{
    auto* settings = KvGlobalSettingsManager::getInstance();
    manager->diceMode = KvDiceMode::Random;
    auto& r = riff (1);
    const auto riffGeneratorBefore = r.random.getSeed();
    const auto diceGeneratorBefore = r.dice.random.getSeed();

    settings->setRandomizationEngine (1);
    r.randomize (5);
    ASSERT_FALSE (r.notes.empty());
    EXPECT_EQ (r.random.getSeed(), riffGeneratorBefore);
    EXPECT_NE (r.dice.random.getSeed(), diceGeneratorBefore);

    settings->setRandomizationEngine (0);
    r.randomize (5);
    EXPECT_NE (r.random.getSeed(), riffGeneratorBefore);
}

TEST_F (RandomizeTest, ALockedPitchRangeCostsTheGenreEngineOnlyTheSeedDraw)
{
    auto& r = riff (0);
    {
        const juce::ScopedLock sl (r.lock);
        r.dice.pitchRangeLocked = true;
        r.dice.pitchRange = { 50, 70 };
    }

    auto expected = r.random;
    expected.nextInt();

    r.randomize (5);
    EXPECT_EQ (upcoming (r.random), upcoming (expected));
    EXPECT_EQ (r.dice.pitchRange, juce::Range<int> (50, 70));
    EXPECT_FALSE (r.notes.empty());
}

//==================================================================================================
// regenerate

TEST_F (RandomizeTest, RegenerateIsDeterministicForAGivenRiff)
{
    auto& r = riff (0);
    r.dice.setRootGhostFillAmount (70);
    rolledRiff (0);

    const auto start = KvSequencer::getState (*manager, r);
    const auto startRecords = riffArticulations[0];

    r.dice.setRootGhostFillAmount (40);
    r.regenerate();
    const auto first = KvSequencer::getState (*manager, r);
    const auto firstRecords = riffArticulations[0];

    KvSequencer::setState (*manager, r, start, false);
    riffArticulations[0] = startRecords;
    r.dice.setRootGhostFillAmount (40);
    r.regenerate();

    EXPECT_TRUE (KvSequencer::getState (*manager, r) == first);
    ASSERT_EQ (riffArticulations[0].size(), firstRecords.size());
    for (size_t i = 0; i < firstRecords.size(); ++i)
    {
        EXPECT_EQ (riffArticulations[0][i].velocity, firstRecords[i].velocity);
        EXPECT_STREQ (riffArticulations[0][i].role, firstRecords[i].role);
    }
}

TEST_F (RandomizeTest, RegenerateWithoutRootFillRemovesItOrDoesNothing)
{
    auto& r = riff (0);
    r.dice.setRootGhostFillAmount (100);
    rolledRiff (0);

    auto rootFillCount = [&] {
        return std::count_if (riffArticulations[0].begin(), riffArticulations[0].end(),
                              [] (const KvNoteArticulation& a) { return std::string (a.role) == "RootFill"; });
    };
    ASSERT_GT (rootFillCount(), 0);
    const auto withFill = r.notes.size();

    r.dice.setRootGhostFillAmount (0);
    r.regenerate();
    EXPECT_EQ (rootFillCount(), 0);
    EXPECT_LT (r.notes.size(), withFill);

    const auto plain = KvSequencer::getState (*manager, r);
    CallLog log;
    r.listeners.add (&log);
    r.regenerate();
    r.listeners.remove (&log);
    EXPECT_TRUE (KvSequencer::getState (*manager, r) == plain);
    EXPECT_TRUE (log.calls.empty());
}

//==================================================================================================
// instant random

TEST_F (RandomizeTest, InstantRandomPutsStepsAndNotesBackOnRelease)
{
    auto& r = rolledRiff (0);
    const auto before = KvSequencer::getState (*manager, r);

    CallLog log;
    r.listeners.add (&log);
    r.instantRandom (true);
    EXPECT_TRUE (r.instantRandomHeld);
    EXPECT_EQ (log.calls.back(), "instantRandom 1");

    const auto rolled = KvSequencer::getState (*manager, r);
    ASSERT_FALSE (rolled.notes == before.notes);

    log.calls.clear();
    r.instantRandom (false);
    r.listeners.remove (&log);

    EXPECT_EQ (log.calls, (std::vector<std::string> { "notes", "steps", "instantRandom 0" }));
    EXPECT_FALSE (r.instantRandomHeld);
    EXPECT_TRUE (r.notes == before.notes);
    for (int i = 0; i < 32; ++i)
        EXPECT_EQ (r.steps[i], before.steps[i]) << i;
    EXPECT_TRUE (std::equal (std::begin (r.volumeLane), std::end (r.volumeLane), std::begin (rolled.volumeLane)))
        << "the velocity lane keeps the rolled values";
}

TEST_F (RandomizeTest, InstantRandomIgnoresALockedRiffAndAReleaseWithoutPress)
{
    auto& r = rolledRiff (0);
    const auto before = KvSequencer::getState (*manager, r);

    r.locked = true;
    CallLog log;
    r.listeners.add (&log);
    r.instantRandom (true);
    r.instantRandom (false);
    r.locked = false;
    r.instantRandom (false);
    r.listeners.remove (&log);

    EXPECT_TRUE (log.calls.empty());
    EXPECT_FALSE (r.instantRandomHeld);
    EXPECT_TRUE (KvSequencer::getState (*manager, r) == before);

    // Locked after the press: the release still gives the riff back.
    r.instantRandom (true);
    r.locked = true;
    r.instantRandom (false);
    r.locked = false;
    EXPECT_TRUE (r.notes == before.notes);
}

//==================================================================================================
// Lengths of notes taken from presets

TEST_F (RandomizeTest, AdaptingLoadedNotesAtNeutralLengthQuartersThemWithoutADraw)
{
    auto& r = riff (0);
    {
        const juce::ScopedLock sl (r.lock);
        r.notes = { note (0, 400, 60), note (400, 200, 60), note (600, 300, 62), note (1000, 0, 64),
                    note (1500, 100, 65, false, false, true) };
    }
    r.dice.setNoteLength (50);
    r.dice.setStaccatoNotes (0);
    r.dice.setArticulationBypass (false);
    const auto draws = upcoming (r.random);

    r.adaptLoadedNotes();

    EXPECT_EQ (notesOf (r), (Notes { note (0, 100, 60), note (400, 50, 60), note (600, 75, 62), note (1000, 1, 64), note (1500, 100, 65, false, false, true) }));
    EXPECT_EQ (upcoming (r.random), draws);
}

TEST_F (RandomizeTest, AdaptingLoadedNotesAtFullLengthGrowsThemToTheNextNote)
{
    auto& r = riff (0);
    {
        const juce::ScopedLock sl (r.lock);
        r.notes = { note (0, 100, 60), note (0, 50, 67), note (800, 100, 62), note (3000, 100, 64) };
    }
    r.dice.setNoteLength (100);
    r.dice.setArticulationBypass (true);

    r.adaptLoadedNotes();
    EXPECT_EQ (notesOf (r), (Notes { note (0, 800, 60), note (0, 800, 67), note (800, 2200, 62), note (3000, 200, 64) }));
}

TEST_F (RandomizeTest, AdaptedLengthsStayWithinTheirBoundsOverManyDraws)
{
    auto& r = riff (0);
    r.dice.setNoteLength (70);
    r.dice.setStaccatoNotes (80);
    r.dice.setArticulationBypass (false);

    for (int round = 0; round < 200; ++round)
    {
        {
            const juce::ScopedLock sl (r.lock);
            r.notes = { note (0, 200, 60), note (400, 100, 62), note (500, 300, 60), note (1600, 400, 65) };
        }
        r.adaptLoadedNotes();

        // Each note ends at most a quarter step past the next later start, and never past the next
        // note of its own pitch.
        EXPECT_GE (r.notes[0].length, 1);
        EXPECT_LE (r.notes[0].length, 425);
        EXPECT_LE (r.notes[1].length, 100 + 25);
        EXPECT_LE (r.notes[2].length, 1100 + 25);
        EXPECT_LE (r.notes[3].length, 1600);
        for (const auto& n : r.notes)
            EXPECT_GE (n.length, 1);
    }
}

//==================================================================================================
// Two threads rolling two riffs: the genre engine writes into the other riffs while it holds its
// own riff's lock, so without an order between generations the two would wait on each other for
// ever. One thread rolls inside the processor's callback lock as the audio thread does for a MIDI
// command; the other rolls as the message thread does.
TEST (RandomizeThreading, TwoThreadsRollingDifferentRiffsFinish)
{
    StandInProcessor processor;
    KvPlayhead playhead;
    KvManager manager (&processor, playhead);
    KvGlobalSettingsManager::getInstance()->setRandomizationEngine (0);

    for (int i = 0; i < 6; ++i)
        manager.sequencers[(size_t) i]->random.setSeed (i + 1);

    auto& a = *manager.sequencers[1];
    auto& b = *manager.sequencers[2];

    auto audio = std::async (std::launch::async, [&] {
        for (int i = 0; i < 300; ++i)
        {
            const juce::ScopedLock sl (processor.getCallbackLock());
            a.randomize (5);
        }
    });

    auto message = std::async (std::launch::async, [&] {
        for (int i = 0; i < 300; ++i)
            b.randomize (i % 2 == 0 ? 5 : 0);
    });

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (60);
    const bool finished = audio.wait_until (deadline) == std::future_status::ready
        && message.wait_until (deadline) == std::future_status::ready;

    if (! finished)
    {
        ADD_FAILURE() << "the two rolls wait on each other";
        std::_Exit (1); // the threads cannot be joined
    }

    lurvex::test::pumpMessages (50);
    EXPECT_FALSE (a.notes.empty());
    EXPECT_FALSE (b.notes.empty());
}

} // namespace randomize_test
