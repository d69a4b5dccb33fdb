// The library's riff lanes in a real window over real preset files: the drop table (whole
// presets, lanes, single riffs of valid, empty, missing and malformed presets, a locked target,
// texts that do not parse), drags sent through the window's peer from lanes and preset rows,
// the buttons kept in step with the riff, and the lane's layout at two editor sizes.
#include "support/UiHarness.h"

#include "library/KvRecordIds.h"
#include "library/PopupDrain.h"
#include "ui/library/LibraryStage.h"
#include "library/StateRecordFixture.h"
#include "ui/common/KvPalette.h"
#include "ui/library/KvRiffLane.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace riff_lane_test
{

using namespace lurvex::test;
using RiffLane = KvLibraryPanel::RiffLane;

namespace
{
using Host = librarytest::LibraryHost;

class RiffLaneTest : public ::testing::Test
{
protected:
    staterec::ManagerHolder holder;
    KvManager& manager = holder.manager;
    KvPresetManager& presets = *manager.presetManager;
    Host host;
    std::unique_ptr<KvLibraryPanel> panel;
    std::array<RiffLane*, 6> lanes {};
    std::unique_ptr<DesktopWindow> window;
    std::unique_ptr<PeerInput> input;
    std::array<KvSequencerState, 6> savedRiffs;

    void SetUp() override
    {
        librarytest::drainPopups (manager);
        makeBusyUnlocked (1);
        holder.riff (3).clear(); // riff 4 of "Full" is stored empty
        for (int i = 0; i < 6; ++i)
            savedRiffs[(size_t) i] = KvSequencer::getState (manager, holder.riff (i));
        const std::uint8_t tags[3] = { 1, 0, 0 };
        ASSERT_TRUE (presets.savePreset ("UFull", tags));

        // Sound headers, and a second riff whose notes are stored as a plain value, so that its
        // record cannot be read: once with readable info, once with info that cannot be read.
        const auto badRecord = staterec::writeRoot ([&] (ksl::Writer& w) {
            const std::uint8_t noneEmpty[6] = {};
            w.writeBytes (ksl::elementId ("riffIsEmpty"), ksl::ByteView (noneEmpty, 6));
            auto riff = w.openElement (kvrec::id::sequencer[1]);
            riff.writeBool (kvrec::id::notes, true);
            holder.riff (0).serialize_V2 (riff);
        });
        ASSERT_TRUE (presets.getPresetFilePath ("UBadRecord").replaceWithData (badRecord.getData(), badRecord.getSize()));
        // A whole preset cut short inside its second riff's record: the header is sound.
        juce::MemoryBlock full;
        ASSERT_TRUE (presets.getPresetFilePath ("UFull").loadFileAsData (full));
        const std::uint32_t secondRiff = kvrec::id::sequencer[1];
        const char idBytes[4] = { (char) (secondRiff & 0xff), (char) ((secondRiff >> 8) & 0xff), (char) ((secondRiff >> 16) & 0xff),
                                  (char) (secondRiff >> 24) };
        const auto* data = static_cast<const char*> (full.getData());
        const auto at = std::search (data, data + full.getSize(), idBytes, idBytes + 4);
        ASSERT_NE (at, data + full.getSize());
        ASSERT_TRUE (presets.getPresetFilePath ("UMalformed").replaceWithData (data, (size_t) (at - data) + 60));
        presets.loadLibrary();
        presets.browserView = KvBrowserView::User;

        // Fresh content for the riffs the drops go to.
        makeBusyUnlocked (10);

        // The library view lays out its list and its six lanes itself.
        panel = std::make_unique<KvLibraryPanel> (manager);
        host.setSize (1000, 720);
        host.addAndMakeVisible (*panel);
        panel->setBounds (host.getLocalBounds());
        panel->presetList.setVisible (true);
        panel->presetList.rebuildPresetList (false);
        for (size_t i = 0; i < 6; ++i)
        {
            lanes[i] = panel->riffLanes[i].get();
            ASSERT_NE (lanes[i], nullptr);
        }
        window = std::make_unique<DesktopWindow> (host);
        input = std::make_unique<PeerInput> (host);
    }

    void TearDown() override
    {
        input.reset();
        window.reset();
        panel.reset();
        librarytest::resetLibraryFolders (manager);
    }

    KvSequencerState stateOf (int riff) { return KvSequencer::getState (manager, holder.riff (riff)); }

    // Busy riffs without any lock (riff, notes, steps or gate-grid blocks) and without solo.
    void makeBusyUnlocked (int seedBase)
    {
        for (int i = 0; i < 6; ++i)
        {
            auto& r = holder.riff (i);
            staterec::makeBusyRiff (r, seedBase + i);
            r.setSolo (false);
            r.setLocked (false);
            r.resetLocks();
            for (std::uint8_t b = 0; b < 16; ++b)
                r.setBlockLocked (b, false);
        }
    }

    static juce::DragAndDropTarget::SourceDetails details (const juce::var& description)
    {
        return { description, nullptr, {} };
    }

    static juce::var presetArray (std::initializer_list<const char*> texts)
    {
        juce::Array<juce::var> items;
        for (auto* t : texts)
            items.add (t);
        return items;
    }
};
} // namespace

TEST_F (RiffLaneTest, DropTable)
{
    enum Expect
    {
        Unchanged,
        Cleared,
        FromPresetRiff0,
        FromRiff5
    };
    struct Case
    {
        const char* text;
        bool locked;
        bool interested;
        Expect expect;
        const char* label; // the lane's label afterwards
        int popups;        // popups of type 6 (the preset's info could not be read); -1: not checked
    };
    const Case cases[] = {
        { "pR1 UFull", false, true, FromPresetRiff0, "Riff 1: Full", 0 },
        { "pR4 UFull", false, true, Cleared, "", 0 },          // stored empty
        { "pR0 UFull", false, true, Cleared, "", 0 },          // a preview of an empty riff
        { "pR4 UFull", true, true, Unchanged, "Mine", 0 },     // a locked riff keeps riff and label
        { "pR2 UMissing", false, true, Unchanged, "Mine", 0 }, // fails at the header: no message
        { "pR2 UBadRecord", false, true, Unchanged, "Mine", 0 },
        { "pR2 UMalformed", false, true, Unchanged, "Mine", -1 },
        { "pR2 U../../Full", false, true, Unchanged, "Mine", 0 },
        { "pR7 UFull", false, false, Unchanged, "Mine", 0 }, // no such riff
        { "rd5", false, true, FromRiff5, "Riff 6: Elsewhere", 0 },
        { "rd2", false, true, Unchanged, "Mine", 0 }, // onto itself
        { "rd6", false, false, Unchanged, "Mine", 0 },
        { "rd", false, false, Unchanged, "Mine", 0 },
        { "rdx", false, false, Unchanged, "Mine", 0 },
        { "rd-1", false, false, Unchanged, "Mine", 0 },
        { "pRx UFull", false, false, Unchanged, "Mine", 0 },
        { "pR1UFull", false, false, Unchanged, "Mine", 0 },
        { "pR1 ", false, false, Unchanged, "Mine", 0 },
        { "pR1 XFull", false, false, Unchanged, "Mine", 0 },
        { "sequencer", false, false, Unchanged, "Mine", 0 },
    };

    auto& lane = *lanes[2];
    auto& target = holder.riff (2);
    const auto original = stateOf (2);
    const auto riff5 = stateOf (5);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text + juce::String (c.locked ? " locked" : ""));
        KvSequencer::setState (manager, target, original, false);
        target.setLocked (c.locked);
        presets.setRiffPreset (2, "Mine");
        presets.setRiffPreset (5, "Riff 6: Elsewhere");
        librarytest::drainPopups (manager);
        const auto undoDepth = manager.undoHistory.getUndoList().size();
        const auto before = stateOf (2);

        const auto d = details (juce::var (c.text));
        EXPECT_EQ (lane.isInterestedInDragSource (d), c.interested);
        lane.itemDragEnter (d);
        lane.itemDropped (d);
        EXPECT_FALSE (lane.dropHighlight);

        const auto after = stateOf (2);
        switch (c.expect)
        {
            case Unchanged: EXPECT_EQ (staterec::stateDifferences (after, before), ""); break;
            case Cleared: EXPECT_TRUE (after.notes.empty()); break;
            case FromPresetRiff0: EXPECT_EQ (after.notes, savedRiffs[0].notes); break;
            case FromRiff5:
            {
                // Exactly what the riff's own copy gives from the same start.
                KvSequencer::setState (manager, target, original, false);
                target.setLocked (c.locked);
                target.copyNotesFrom (&holder.riff (5));
                EXPECT_EQ (staterec::stateDifferences (after, stateOf (2)), "");
                EXPECT_NE (after.notes, before.notes);
                break;
            }
        }
        EXPECT_EQ (presets.riffPresetTexts[2], c.label);
        EXPECT_EQ (staterec::stateDifferences (stateOf (5), riff5), "") << "the source stays";
        EXPECT_EQ (manager.undoHistory.getUndoList().size(), undoDepth) << "drops open no undo step";
        int infoPopups = 0;
        for (const auto& p : librarytest::drainPopups (manager))
            infoPopups += p.first == KvPopupType::presetLoadFailed ? 1 : 0;
        if (c.popups >= 0)
        {
            EXPECT_EQ (infoPopups, c.popups);
        }
    }
    target.setLocked (false);

    // A whole preset: element 0 only, every riff and label, and the six lanes lit while it hovers.
    const auto drag = details (presetArray ({ "pUFull", "pUMalformed" }));
    EXPECT_TRUE (lanes[4]->isInterestedInDragSource (drag));
    lanes[4]->itemDragEnter (drag);
    for (auto& l : lanes)
        EXPECT_TRUE (l->dropHighlight);
    lanes[4]->itemDropped (drag);
    for (auto& l : lanes)
        EXPECT_FALSE (l->dropHighlight);
    EXPECT_EQ (presets.currentPresetKey, "UFull");
    EXPECT_EQ (presets.riffPresetTexts[0], "Riff 1: Full");
    const auto dropped = stateOf (1);
    presets.loadPreset ("UFull", false);
    EXPECT_EQ (staterec::stateDifferences (stateOf (1), dropped), "") << "what loading the preset gives";
    EXPECT_EQ (presets.riffPresetTexts[3], "") << "riff 4 was stored empty";
    for (const auto& other : { presetArray ({}), presetArray ({ "x" }), presetArray ({ "pRx" }) })
    {
        EXPECT_FALSE (lanes[0]->isInterestedInDragSource (details (other)));
        lanes[0]->itemDragEnter (details (other));
        EXPECT_FALSE (lanes[1]->dropHighlight);
    }
    EXPECT_FALSE (lanes[0]->isInterestedInFileDrag ({ "/tmp/a.kvp" }));
}

TEST_F (RiffLaneTest, DragsThroughThePeer)
{
    // Lane 2 onto lane 5 (riff indexes 1 and 4): highlight while over it, the copy on release.
    presets.setRiffPreset (1, "Riff 2: Somewhere");
    const auto source = stateOf (1);
    const auto targetBefore = stateOf (4);
    auto& from = *lanes[1];
    auto& to = *lanes[4];
    const float mid = (float) from.getHeight() / 2.0f;
    const juce::Point<float> start (10.0f, mid); // the lane's own area, left of the buttons
    input->press (start, &from);
    input->dragTo (start + juce::Point<float> (0.0f, 5.0f), &from);
    ASSERT_TRUE (panel->isDragAndDropActive());
    EXPECT_EQ (panel->getCurrentDragDescription().toString(), "rd1");
    EXPECT_TRUE (from.dragStarted);
    input->dragTo ({ 30.0f, mid }, &to);
    input->dragTo ({ 31.0f, mid }, &to);
    pumpMessages (10);
    EXPECT_TRUE (to.dropHighlight);
    EXPECT_FALSE (lanes[3]->dropHighlight);
    input->release ({ 31.0f, mid }, &to);
    EXPECT_TRUE (pumpMessagesUntil ([&] { return ! panel->isDragAndDropActive(); }, 3000));
    EXPECT_FALSE (to.dropHighlight);
    EXPECT_FALSE (from.dragStarted);
    EXPECT_EQ (presets.riffPresetTexts[4], "Riff 2: Somewhere");
    EXPECT_EQ (staterec::stateDifferences (stateOf (1), source), "");
    const auto copied = stateOf (4);
    EXPECT_NE (copied.notes, targetBefore.notes);
    KvSequencer::setState (manager, holder.riff (4), targetBefore, false);
    holder.riff (4).copyNotesFrom (&holder.riff (1));
    EXPECT_EQ (staterec::stateDifferences (copied, stateOf (4)), "") << "what the riff's own copy gives";

    // A preset row dragged over the lanes lights all six; dropped, it loads the preset.
    auto* row = librarytest::findRowComponent (panel->presetList, "UFull");
    ASSERT_NE (row, nullptr);
    const juce::Point<float> rowStart (200.0f, 10.0f);
    input->press (rowStart, row);
    input->dragTo (rowStart + juce::Point<float> (60.0f, 0.0f), row);
    input->dragTo (rowStart + juce::Point<float> (120.0f, 0.0f), row);
    ASSERT_TRUE (panel->isDragAndDropActive());
    input->dragTo ({ 40.0f, mid }, lanes[0]);
    input->dragTo ({ 41.0f, mid }, lanes[0]);
    pumpMessages (10);
    for (auto& l : lanes)
        EXPECT_TRUE (l->dropHighlight);
    input->release ({ 41.0f, mid }, lanes[0]);
    EXPECT_TRUE (pumpMessagesUntil ([&] { return ! panel->isDragAndDropActive(); }, 3000));
    for (auto& l : lanes)
        EXPECT_FALSE (l->dropHighlight);
    EXPECT_EQ (presets.currentPresetKey, "UFull");
    EXPECT_EQ (presets.riffPresetTexts[0], "Riff 1: Full");
}

TEST_F (RiffLaneTest, ButtonsFollowTheRiffAndOpenUndoSteps)
{
    auto& lane = *lanes[3];
    auto& riff = holder.riff (3);
    auto steps = [&] { return manager.undoHistory.getUndoList().size(); };

    input->click (*lane.soloButton);
    EXPECT_TRUE (riff.solo);
    input->click (*lane.muteButton);
    EXPECT_TRUE (riff.mute);
    EXPECT_FALSE (riff.solo) << "mute clears solo";
    EXPECT_FALSE (lane.soloButton->getToggleState()) << "followed through the riff's callback";

    // Changes made elsewhere reach the buttons without clicking them.
    riff.setMute (false);
    riff.setSolo (true);
    pumpMessages (10);
    EXPECT_FALSE (lane.muteButton->getToggleState());
    EXPECT_TRUE (lane.soloButton->getToggleState());

    // Lock: through the riff's setter, with its notice; the button follows the riff both ways.
    const auto stepsBeforeLock = steps();
    input->click (*lane.lockButton);
    EXPECT_TRUE (riff.locked.load());
    EXPECT_EQ (steps(), stepsBeforeLock) << "no undo step";
    riff.setLocked (false);
    pumpMessages (10);
    EXPECT_FALSE (lane.lockButton->getToggleState());
    riff.setLocked (true);
    pumpMessages (10);
    EXPECT_TRUE (lane.lockButton->getToggleState());

    // A locked riff: remix and clear change nothing, and the label stays.
    presets.setRiffPreset (3, "Riff 4: Kept");
    const auto before = stateOf (3);
    const auto stepsLocked = steps();
    input->click (*lane.remixButton);
    EXPECT_EQ (staterec::stateDifferences (stateOf (3), before), "");
    EXPECT_EQ (steps(), stepsLocked) << "no undo step for a locked remix";
    input->click (*lane.clearButton);
    EXPECT_EQ (staterec::stateDifferences (stateOf (3), before), "");
    EXPECT_EQ (presets.riffPresetTexts[3], "Riff 4: Kept");

    // Unlocked: remix regenerates as its own undo step, clear empties the riff and its label.
    input->click (*lane.lockButton);
    EXPECT_FALSE (riff.locked.load());
    const auto beforeRemix = stateOf (3);
    input->click (*lane.remixButton);
    const auto remixed = stateOf (3);
    EXPECT_NE (remixed.notes, beforeRemix.notes);
    manager.undoHistory.undo();
    EXPECT_NE (stateOf (3).notes, remixed.notes) << "the remix is an undo step";
    input->click (*lane.clearButton);
    EXPECT_TRUE (stateOf (3).notes.empty());
    EXPECT_EQ (presets.riffPresetTexts[3], "");
    manager.undoHistory.undo();
    EXPECT_FALSE (stateOf (3).notes.empty()) << "the clear is an undo step";

    lane.flashRemixIndicator();
    EXPECT_EQ (lane.remixIndicator->getBounds(), lane.remixButton->getBounds());
    EXPECT_TRUE (pumpMessagesUntil ([&] { return ! lane.remixIndicator->isVisible(); }, 2000));
}

TEST_F (RiffLaneTest, LayoutAndPaintAtBothEditorSizes)
{
    auto& lane = *lanes[2];
    presets.setRiffPreset (2, "Riff 3: Full");
    presets.setRiffPreset (3, {});
    for (auto size : { juce::Point<int> (300, 60), juce::Point<int> (600, 120) })
    {
        SCOPED_TRACE (size.toString());
        for (auto* l : { lanes[2], lanes[3] })
            l->setSize (size.x, size.y);
        const auto image = saveScreenshot (lane, "riff-lane-" + juce::String (size.x));
        ASSERT_TRUE (image.isValid());
        const int w = size.x, h = size.y;
        const int q = h * 5 / 100, left = w * 17 / 100;

        // Five equal buttons in the top half, right of the left block, with the spacers between.
        const auto solo = lane.soloButton->getBounds(), clear = lane.clearButton->getBounds();
        EXPECT_EQ (solo.getX(), left + q);
        EXPECT_EQ (solo.getY(), q);
        EXPECT_NEAR (clear.getRight(), w - q, 1);
        EXPECT_EQ (solo.getHeight(), (h - 2 * q - h * 3 / 100) / 2 - 1);
        EXPECT_NEAR (lane.muteButton->getWidth(), solo.getWidth(), 1);
        EXPECT_NEAR (lane.lockButton->getX() - lane.remixButton->getRight(), juce::jmax (1.0, w * 0.006), 1);

        // The colour bar, the bottom band, the pill below the buttons.
        EXPECT_EQ (image.getPixelAt (0, h / 2), riffColours[2]);
        EXPECT_EQ (image.getPixelAt (w / 2, h - 1), juce::Colour (0xff252835));
        const int innerH = h - 2 * q;
        const int pillY = q + innerH / 2 + 1;
        const juce::Rectangle<int> pill (left + q, pillY, w - left - 2 * q, innerH + q - pillY);
        EXPECT_EQ (checkFilledRectangle (image, pill, juce::Colour (0xff36394c)), "");
        EXPECT_GT (pill.getY(), solo.getBottom());

        // A lane under a drop shows its riff's dark colour.
        lanes[3]->dropHighlight = true;
        const auto lit = snapshotOf (*lanes[3]);
        EXPECT_EQ (lit.getPixelAt (w - 2, h / 2), riffDarkColours[3]);
        lanes[3]->dropHighlight = false;
    }

    // Degenerate sizes paint and lay out without negative sizes.
    for (auto size : { juce::Point<int> (10, 60), juce::Point<int> (300, 0), juce::Point<int> (300, 2) })
    {
        lane.setSize (size.x, size.y);
        for (auto* b : { lane.soloButton.get(), lane.clearButton.get() })
        {
            EXPECT_GE (b->getWidth(), 0);
            EXPECT_GE (b->getHeight(), 0);
        }
        juce::Image image (juce::Image::ARGB, juce::jmax (1, size.x), juce::jmax (1, size.y), true);
        juce::Graphics g (image);
        lane.paintEntireComponent (g, true);
    }
}

} // namespace riff_lane_test
