// The Smart dice: riffs built from the presets of the Smart collection.

#include "library/KvPresetManager.h"
#include "library/StateRecordFixture.h"

#include <gtest/gtest.h>

namespace smart_generator_test
{

using namespace staterec;

namespace
{
struct Warnings : KvManager::Listener
{
    std::vector<juce::String> texts;
    void warningPosted (const juce::String& text) override { texts.push_back (text); }
};

class SmartGeneratorTest : public ::testing::Test
{
protected:
    ManagerHolder holder;
    KvManager& manager = holder.manager;
    KvPresetManager& presets = *manager.presetManager;
    const std::uint8_t noTags[3] = { 0, 0, 0 };

    void TearDown() override
    {
        presets.userFolder.deleteRecursively();
        presets.userFolder.createDirectory();
    }

    int root() { return holder.riff (0).scale.getRoot(); }

    // Saves a preset whose riff 0 holds the notes and gives every step the volume.
    void savePresetRiff (const juce::String& name, std::initializer_list<KvNote> notes, std::uint8_t volume)
    {
        auto& riff = holder.riff (0);
        {
            const juce::ScopedLock sl (riff.lock);
            riff.notes.assign (notes.begin(), notes.end());
            for (auto& step : riff.steps)
                step = KvStep { volume, 1, false, false };
        }
        ASSERT_TRUE (presets.savePreset ("U" + name, noTags));
        presets.smartPresets.insert ("U" + name);
    }

    void generate (KvSequencer& riff)
    {
        const juce::ScopedLock sl (riff.lock);
        riff.dice.generateSmart();
    }

    static std::vector<std::pair<int, int>> startsAndPitches (const KvSequencer& riff)
    {
        std::vector<std::pair<int, int>> out;
        for (const auto& n : riff.notes)
            out.emplace_back (n.start, n.pitch);
        return out;
    }
};

TEST_F (SmartGeneratorTest, OnePresetJoinsItsOwnLowerAndUpperNotes)
{
    const int r = root();
    // Pitches r+36, r+48, r+60: A keeps r+36, B brings r+48 and up. Roots are in every scale.
    savePresetRiff ("Single",
                    { makeNote (0, 300, r + 36), // cut where the next note starts, then to a step
                      makeNote (200, 100, r + 60),
                      makeNote (800, 100, r + 36), // same start as B's note: dropped
                      makeNote (800, 100, r + 48),
                      makeNote (1200, 25, r + 60),    // short and last in the pattern: keeps 25
                      makeNote (3300, 100, r + 60) }, // past the pattern: never reaches the riff
                    90);

    auto& riff = holder.riff (0);
    riff.random.setSeed (7);
    generate (riff);

    const std::vector<std::pair<int, int>> expected { { 0, r + 36 }, { 200, r + 60 }, { 800, r + 48 }, { 1200, r + 60 } };
    EXPECT_EQ (startsAndPitches (riff), expected);
    ASSERT_EQ (riff.notes.size(), 4u);
    EXPECT_EQ (riff.notes[0].length, 100);
    EXPECT_EQ (riff.notes[1].length, 100);
    EXPECT_EQ (riff.notes[3].length, 25);
    EXPECT_EQ (riff.steps[4].volume, 90);
}

TEST_F (SmartGeneratorTest, StepsComeFromTheRiffWhoseNoteCoversThem)
{
    const int r = root();
    savePresetRiff ("One", { makeNote (0, 100, r + 36), makeNote (400, 100, r + 60) }, 11);
    savePresetRiff ("Two", { makeNote (200, 100, r + 36), makeNote (600, 100, r + 60) }, 22);

    // Either preset may come first; each order has one right answer.
    for (int seed = 1; seed <= 6; ++seed)
    {
        SCOPED_TRACE (seed);
        auto& riff = holder.riff (0);
        riff.random.setSeed (seed);
        generate (riff);

        const auto got = startsAndPitches (riff);
        if (got.front().first == 0)
        {
            // "One" below, "Two" above: step 0 under One's note, from step 1 on Two's records.
            EXPECT_EQ (got, (std::vector<std::pair<int, int>> { { 0, r + 36 }, { 600, r + 60 } }));
            EXPECT_EQ (riff.steps[0].volume, 11);
            EXPECT_EQ (riff.steps[1].volume, 22);
            EXPECT_EQ (riff.steps[20].volume, 22);
        }
        else
        {
            // "Two" below, "One" above: steps before the first note take the first note's riff.
            EXPECT_EQ (got, (std::vector<std::pair<int, int>> { { 200, r + 36 }, { 400, r + 60 } }));
            EXPECT_EQ (riff.steps[0].volume, 22);
            EXPECT_EQ (riff.steps[2].volume, 22);
            EXPECT_EQ (riff.steps[3].volume, 11);
        }
    }
}

TEST_F (SmartGeneratorTest, ARiffWithoutNotesInItsPresetIsCleared)
{
    savePresetRiff ("Silent", {}, 50);
    auto& riff = holder.riff (0);
    {
        const juce::ScopedLock sl (riff.lock);
        riff.notes.assign ({ makeNote (0, 100, 60) });
    }
    generate (riff);
    EXPECT_TRUE (riff.notes.empty());
}

TEST_F (SmartGeneratorTest, EmptyCollectionLeavesEveryActingRiffAsItWas)
{
    Warnings warnings;
    manager.listeners.add (&warnings);
    manager.diceMode = KvDiceMode::Smart;
    presets.smartPresets.clear();

    for (int index : { 0, 3 }) // the selected riff, and one acting through a link
    {
        SCOPED_TRACE (index);
        auto& riff = holder.riff (index);
        const auto before = KvSequencer::getState (manager, riff);
        manager.selectedRiff = 0;
        riff.randomize (5);
        const auto after = KvSequencer::getState (manager, riff);
        EXPECT_TRUE (after.notes == before.notes);
        EXPECT_TRUE (std::equal (std::begin (after.steps), std::end (after.steps), std::begin (before.steps)));
    }

    EXPECT_EQ (warnings.texts.size(), 1u); // only the selected riff's roll warns
    manager.listeners.remove (&warnings);
}

TEST_F (SmartGeneratorTest, SmartRollBuildsFromTheCollection)
{
    const int r = root();
    savePresetRiff ("Roll", { makeNote (0, 100, r + 36), makeNote (400, 100, r + 48), makeNote (800, 100, r + 60) }, 70);

    auto& riff = holder.riff (0);
    {
        const juce::ScopedLock sl (riff.lock);
        riff.notes.clear();
    }
    manager.diceMode = KvDiceMode::Smart;
    riff.randomize (5);

    ASSERT_EQ (riff.notes.size(), 3u);
    EXPECT_EQ (riff.notes[1].start, 400);
}
} // namespace

} // namespace smart_generator_test
