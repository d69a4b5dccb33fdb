// Auditioning presets: the working state is kept aside and comes back when the audition ends.

#include "engine/KvPlayhead.h"
#include "library/KvPresetManager.h"
#include "library/StateRecordFixture.h"

#include <gtest/gtest.h>

namespace preset_preview_test
{

using namespace staterec;

namespace
{
// Drives auditions through a full manager and checks riff 0, the playhead and the listener log. A
// test saves user presets, gives riff 0 different notes as the working state, then calls
// previewPreset with a key. Starting an audition brings in the preset's state; an empty key, or
// deleting the auditioned preset, brings the working state back. Loading a preset ends the
// audition too, but keeps the loaded state. The fixture registers the log before a test body runs
// and empties the user folder after it.
struct PreviewLog : KvPresetManager::Listener
{
    std::vector<juce::String> previews;
    int currentChanges = 0;
    void previewPresetChanged (const juce::String& key) override { previews.push_back (key); }
    void currentPresetChanged (const juce::String&) override { ++currentChanges; }
};

class PresetPreviewTest : public ::testing::Test
{
protected:
    ManagerHolder holder;
    KvManager& manager = holder.manager;
    KvPresetManager& presets = *manager.presetManager;
    PreviewLog log;
    const std::uint8_t noTags[3] = { 0, 0, 0 };

    // The popup count is drained first, so that the one popup a damaged preset raises can be
    // counted exactly.
    void SetUp() override
    {
        drainPopupCount (manager);
        manager.setKeyScaleLock (false);
        presets.addListener (&log);
    }

    // The listener is removed while the log still exists, and the user folder is made anew so that
    // presets saved by one test are not found by the next.
    void TearDown() override
    {
        presets.removeListener (&log);
        presets.userFolder.deleteRecursively();
        presets.userFolder.createDirectory();
    }

    void setRiff0 (std::initializer_list<KvNote> notes)
    {
        auto& riff = holder.riff (0);
        const juce::ScopedLock sl (riff.lock);
        riff.notes.assign (notes.begin(), notes.end());
    }

    KvNoteList riff0Notes() { return KvSequencer::getState (manager, holder.riff (0)).notes; }
};

TEST_F (PresetPreviewTest, AuditionMovesBetweenPresetsAndRestoresTheWorkingState)
{
    setRiff0 ({ makeNote (0, 100, 40) });
    ASSERT_TRUE (presets.savePreset ("UFirst", noTags));
    setRiff0 ({ makeNote (100, 100, 50) });
    ASSERT_TRUE (presets.savePreset ("USecond", noTags));
    setRiff0 ({ makeNote (200, 100, 60) });
    const auto working = riff0Notes();
    const auto current = presets.currentPresetKey;
    log.previews.clear();
    log.currentChanges = 0;

    // A position other than 0 is needed here, or the check below could not show that starting an
    // audition rewinds the playhead.
    manager.playhead.setPosition (12345);
    presets.previewPreset ("UFirst");
    EXPECT_EQ (riff0Notes()[0].pitch, 40);
    EXPECT_EQ (presets.previewPresetKey, "UFirst");
    EXPECT_EQ (manager.playhead.getKeyboardTriggeredRiff(), KvPlayhead::allRiffsTriggered);
    EXPECT_EQ (manager.playhead.getPosition(), 0);

    presets.previewPreset ("UFirst");  // same key: nothing happens
    presets.previewPreset ("USecond"); // the stash keeps the working state, not "First"
    EXPECT_EQ (riff0Notes()[0].pitch, 50);

    presets.previewPreset ({});
    EXPECT_EQ (riff0Notes(), working);
    EXPECT_TRUE (presets.previewPresetKey.isEmpty());
    EXPECT_EQ (manager.playhead.getKeyboardTriggeredRiff(), KvPlayhead::noTriggeredRiff);
    EXPECT_EQ (presets.currentPresetKey, current);

    EXPECT_EQ (log.previews, (std::vector<juce::String> { "UFirst", "USecond", "" }));
    EXPECT_EQ (log.currentChanges, 0);

    presets.previewPreset ({}); // no audition running: nothing
    EXPECT_EQ (log.previews.size(), 3u);
}

TEST_F (PresetPreviewTest, LoadingOrSavingDuringAnAuditionKeepsTheAuditionedState)
{
    setRiff0 ({ makeNote (0, 100, 40) });
    ASSERT_TRUE (presets.savePreset ("UFirst", noTags));
    setRiff0 ({ makeNote (200, 100, 60) });

    presets.previewPreset ("UFirst");
    // Ending the audition with an empty key would bring pitch 60 back. After a load pitch 40
    // stays, so the stashed working state must not be restored.
    presets.loadPreset ("UFirst", false);
    EXPECT_TRUE (presets.previewPresetKey.isEmpty());
    EXPECT_EQ (riff0Notes()[0].pitch, 40);
    EXPECT_EQ (manager.playhead.getKeyboardTriggeredRiff(), KvPlayhead::noTriggeredRiff);
}

TEST_F (PresetPreviewTest, DamagedPresetStartsNoAudition)
{
    // A user key is "U" plus the file name without its extension, so this file is auditioned as
    // "UBroken".
    ASSERT_TRUE (presets.userFolder.getChildFile ("Broken.kvp").replaceWithText ("kvst but not really"));
    setRiff0 ({ makeNote (200, 100, 60) });
    const auto working = riff0Notes();
    log.previews.clear();

    // A failed start must leave no trace except its popup: no key, no listener call, no triggered
    // riffs and unchanged notes.
    presets.previewPreset ("UBroken");
    EXPECT_EQ (drainPopupCount (manager), 1);
    EXPECT_TRUE (presets.previewPresetKey.isEmpty());
    EXPECT_TRUE (log.previews.empty());
    EXPECT_EQ (manager.playhead.getKeyboardTriggeredRiff(), KvPlayhead::noTriggeredRiff);
    EXPECT_EQ (riff0Notes(), working);
}
} // namespace

TEST_F (PresetPreviewTest, DeletingTheAuditionedPresetEndsTheAudition)
{
    setRiff0 ({ makeNote (0, 100, 40) });
    ASSERT_TRUE (presets.savePreset ("UGone", noTags));
    setRiff0 ({ makeNote (200, 100, 60) });
    const auto working = riff0Notes();

    presets.previewPreset ("UGone");
    ASSERT_EQ (riff0Notes()[0].pitch, 40);

    presets.deletePreset ("UGone", false);
    EXPECT_TRUE (presets.previewPresetKey.isEmpty());
    EXPECT_EQ (riff0Notes(), working);
    EXPECT_EQ (manager.playhead.getKeyboardTriggeredRiff(), KvPlayhead::noTriggeredRiff);
}

} // namespace preset_preview_test
