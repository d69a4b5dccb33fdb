// Preset rows driven through the window's peer as a user drives them, with the preset manager
// checked afterwards: double-click loading, wheel scrolling, a row dragged out of a pack and
// released over the places the release is judged by, and a rename committed by clicking
// elsewhere. The two-pointer press that starts drag-scrolling cannot be made with a mouse on
// X11, so that case sends the row its events directly.
#include "support/UiHarness.h"

#include "library/PopupDrain.h"
#include "library/StateRecordFixture.h"
#include "ui/library/KvPresetList.h"
#include "ui/library/PresetRowProbe.h"

#include <gtest/gtest.h>

namespace preset_rows_input_test
{

using namespace lurvex::test;
using PresetComponent = KvPresetList::PresetItem::PresetComponent;

namespace
{
// The library view's stand-in: the drag container the rows look for, with room beside the list
// for a pack row and a riff lane to release drags on.
struct Host : juce::Component, juce::DragAndDropContainer
{
    Host()
    {
        packRow.setComponentID ("pack");
        riffLane.setComponentID ("sL2");
        addAndMakeVisible (packRow);
        addAndMakeVisible (riffLane);
    }

    juce::Component packRow, riffLane;
};

class PresetRowsInputTest : public PresetListFixture
{
protected:
    Host host;
    std::unique_ptr<PeerInput> input;
    int loadedCalls = 0;

    void SetUp() override
    {
        PresetListFixture::SetUp();
        const std::uint8_t none[3] = { 0, 0, 0 };
        for (const auto* name : { "Arp", "Bass", "Chord", "Drone", "Echo" })
            ASSERT_TRUE (presets.savePreset ("U" + juce::String (name), none));
        presets.loadLibrary();
        presets.currentPresetKey = KvPresetManager::zeroStateKey;
        presets.factoryPresets = { KvPresetManager::zeroStateKey };
        host.setSize (900, 500);
        host.packRow.setBounds (650, 50, 200, 40);
        host.riffLane.setBounds (650, 150, 200, 40);
        showListIn (host);
        list->onPresetLoaded = [this] { ++loadedCalls; };
        input = std::make_unique<PeerInput> (host);
    }

    void TearDown() override
    {
        input.reset();
        PresetListFixture::TearDown();
    }

    void showView (KvBrowserView view, std::int16_t packIndex = -1)
    {
        presets.browserView = view;
        presets.browserPackIndex = packIndex;
        list->rebuildPresetList (false);
        pumpMessages (30);
    }

    juce::String keys() const { return listedKeys (*list).joinIntoString ("|"); }

    // The component the tree made for the row of `key` (null while the row is out of view).
    PresetComponent* componentFor (const juce::String& key)
    {
        pumpMessages (30);
        return findPresetRow (*list, key);
    }

    // A point on the row's name, clear of its buttons.
    static juce::Point<float> onName (PresetComponent& row)
    {
        return row.nameEditor.getBounds().getCentre().toFloat();
    }
};
} // namespace

TEST_F (PresetRowsInputTest, DoubleClickLoadsForGoodAndEndsTheAudition)
{
    showView (KvBrowserView::All);
    auto* arp = componentFor ("UArp");
    ASSERT_NE (arp, nullptr);
    input->click (arp->playButton);
    EXPECT_EQ (presets.previewPresetKey, "UArp");
    EXPECT_TRUE (arp->playButton.getToggleState());

    // A single click selects and loads nothing.
    auto* chord = componentFor ("UChord");
    ASSERT_NE (chord, nullptr);
    input->click (onName (*chord), chord);
    pumpMessages (20);
    EXPECT_TRUE (chord->item.isSelected());
    EXPECT_EQ (presets.currentPresetKey, KvPresetManager::zeroStateKey);
    EXPECT_EQ (presets.previewPresetKey, "UArp");
    EXPECT_EQ (loadedCalls, 0);

    input->click (onName (*chord), chord);
    pumpMessages (20);
    EXPECT_EQ (presets.currentPresetKey, "UChord");
    EXPECT_EQ (presets.previewPresetKey, "") << "the audition ended";
    EXPECT_EQ (loadedCalls, 1);
    chord = componentFor ("UChord");
    arp = componentFor ("UArp");
    ASSERT_NE (chord, nullptr);
    ASSERT_NE (arp, nullptr);
    EXPECT_FALSE (chord->playButton.isVisible()) << "the current row shows no play button";
    EXPECT_FALSE (arp->playButton.getToggleState());

    // The Zero State row has no buttons at all but loads by double-click.
    auto* zero = componentFor (KvPresetManager::zeroStateKey);
    ASSERT_NE (zero, nullptr);
    for (auto* b : { &zero->playButton, &zero->editButton, &zero->favoriteButton, &zero->deleteButton, &zero->expandButton })
        EXPECT_FALSE (b->isVisible());
    input->click (onName (*zero), zero);
    input->click (onName (*zero), zero);
    pumpMessages (20);
    EXPECT_EQ (presets.currentPresetKey, KvPresetManager::zeroStateKey);
    EXPECT_EQ (loadedCalls, 2);
    EXPECT_TRUE (librarytest::drainPopups (manager).empty()) << "both loads succeeded";
}

TEST_F (PresetRowsInputTest, WheelScrollsTheListAndChangesNothingElse)
{
    list->rowUnitHeight = 2000; // rows of 140 px: the six rows overflow 500 px
    showView (KvBrowserView::All);
    list->selectPreset ("UBass");
    auto& viewport = *list->getViewport();
    const int maxY = list->getViewport()->getViewedComponent()->getHeight() - viewport.getViewHeight();
    ASSERT_GT (maxY, 0);

    auto* row = componentFor ("UArp");
    ASSERT_NE (row, nullptr);
    input->wheel ({ 300.0f, 250.0f }, -0.5f);
    pumpMessages (20);
    const int afterOne = viewport.getViewPositionY();
    EXPECT_GT (afterOne, 0) << "turning down scrolls the rows up";
    EXPECT_EQ (viewport.getViewPositionX(), 0);
    for (int i = 0; i < 40 && viewport.getViewPositionY() < maxY; ++i)
        input->wheel ({ 300.0f, 250.0f }, -0.5f);
    pumpMessages (20);
    EXPECT_EQ (viewport.getViewPositionY(), maxY) << "stops at the last row";
    input->wheel ({ 300.0f, 250.0f }, 0.5f);
    pumpMessages (20);
    EXPECT_LT (viewport.getViewPositionY(), maxY);

    EXPECT_EQ (presets.currentPresetKey, KvPresetManager::zeroStateKey);
    EXPECT_EQ (presets.previewPresetKey, "");
    ASSERT_EQ (list->getNumSelectedItems(), 1);
    EXPECT_EQ (static_cast<KvPresetList::PresetItem*> (list->getSelectedItem (0))->presetKey, "UBass");
}

TEST_F (PresetRowsInputTest, RowsDraggedOutOfAPackLeaveItOnlyWhenReleasedAwayFromListPackAndLanes)
{
    struct Case
    {
        const char* what;
        KvBrowserView view;
        juce::Point<float> release; // in the host's coordinates
        bool removed;
    };
    const Case cases[] = {
        { "over the list itself", KvBrowserView::Pack, { 300.0f, 400.0f }, false },
        { "over a pack row", KvBrowserView::Pack, { 700.0f, 70.0f }, false },
        { "over a riff lane", KvBrowserView::Pack, { 700.0f, 170.0f }, false },
        { "outside the Pack view", KvBrowserView::User, { 750.0f, 400.0f }, false },
        { "over an empty area", KvBrowserView::Pack, { 750.0f, 400.0f }, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        presets.packs.clear();
        auto pack = std::make_unique<KvPackInfo>();
        pack->name = "Kit";
        pack->presetKeys = { "UArp", "UBass", "UChord", "UDrone" };
        presets.packs.push_back (std::move (pack));
        presets.writeLibraryFile();
        showView (c.view, 0);

        // Bass through Drone, then the drag starts with Shift held on Chord (a plain press
        // would leave Chord alone selected).
        input->click (onName (*componentFor ("UBass")), componentFor ("UBass"));
        juce::ModifierKeys::currentModifiers = juce::ModifierKeys::shiftModifier;
        input->click (onName (*componentFor ("UDrone")), componentFor ("UDrone"), juce::ModifierKeys::shiftModifier);
        ASSERT_EQ (list->getNumSelectedItems(), 3);
        auto* row = componentFor ("UChord");
        ASSERT_NE (row, nullptr);
        const auto start = host.getLocalPoint (row, onName (*row));
        input->press (start, nullptr, juce::ModifierKeys::shiftModifier);
        juce::ModifierKeys::currentModifiers = {};
        EXPECT_EQ (list->getNumSelectedItems(), 3);
        input->dragTo (start + juce::Point<float> (0.0f, 80.0f));
        ASSERT_TRUE (host.isDragAndDropActive());
        const auto description = host.getCurrentDragDescription();
        ASSERT_TRUE (description.isArray());
        EXPECT_EQ (description.size(), 3);
        EXPECT_EQ (description[0].toString(), "pUBass");
        EXPECT_EQ (description[2].toString(), "pUDrone");
        input->dragTo (c.release);
        input->release (c.release);
        pumpMessagesUntil ([this] { return manager.threadPool->getNumJobs() == 0 && ! host.isDragAndDropActive(); }, 5000);
        pumpMessages (30);

        const auto& held = presets.packs[0]->presetKeys;
        EXPECT_EQ (held.size(), c.removed ? 1u : 4u);
        EXPECT_EQ (held.count ("UArp"), 1u);
        if (c.view == KvBrowserView::Pack)
        {
            EXPECT_EQ (keys(), c.removed ? "UArp" : "UArp|UBass|UChord|UDrone");
        }
        if (c.removed)
        {
            EXPECT_EQ (list->getNumSelectedItems(), 0) << "rebuilt without keeping the selection";
        }

        // What was saved is what the manager holds.
        presets.loadLibrary();
        ASSERT_EQ (presets.packs.size(), 1u);
        EXPECT_EQ (presets.packs[0]->presetKeys.size(), c.removed ? 1u : 4u);
        EXPECT_TRUE (presets.getPresetFilePath ("UChord").existsAsFile()) << "leaving a pack deletes nothing";
    }
}

TEST_F (PresetRowsInputTest, ClickingElsewhereCommitsTheRename)
{
    showView (KvBrowserView::User);
    auto rename = [&] (const juce::String& from, const juce::String& typed, const juce::String& clickOn) {
        auto* row = componentFor (from);
        ASSERT_NE (row, nullptr);
        input->click (row->editButton);
        // The editor takes the name it was given from a posted message, as it does before any
        // key a user could press.
        pumpMessages (20);
        ASSERT_TRUE (row->nameEditor.isVisible());
        ASSERT_TRUE (focusForKeys (row->nameEditor));
        row->nameEditor.selectAll();
        for (auto ch : typed)
            input->key (ch, {}, ch);
        EXPECT_TRUE (row->nameEditor.isVisible()) << "still editing";
        auto* other = componentFor (clickOn);
        ASSERT_NE (other, nullptr);
        input->click (onName (*other), other);
        const auto to = "U" + typed;
        pumpMessagesUntil ([&] { return presets.getPresetFilePath (to).existsAsFile() && (to == from || ! presets.getPresetFilePath (from).existsAsFile()); },
                           2000);
        pumpMessages (30);
    };

    // The name left as it was renames nothing and asks nothing.
    rename ("UArp", "Arp", "UEcho");
    EXPECT_TRUE (presets.getPresetFilePath ("UArp").existsAsFile());
    EXPECT_FALSE (componentFor ("UArp")->nameEditor.isVisible());
    EXPECT_TRUE (librarytest::drainPopups (manager).empty());

    rename ("UBass", "Zulu", "UEcho");
    EXPECT_FALSE (presets.getPresetFilePath ("UBass").existsAsFile());
    EXPECT_TRUE (presets.getPresetFilePath ("UZulu").existsAsFile());
    EXPECT_EQ (keys(), "UArp|UChord|UDrone|UEcho|UZulu") << "renamed in place and sorted";
    EXPECT_EQ (presets.userPresets.count ("UZulu"), 1u);
    EXPECT_TRUE (componentFor ("UEcho")->item.isSelected()) << "the click selected the other row";
    auto* renamed = componentFor ("UZulu");
    ASSERT_NE (renamed, nullptr);
    EXPECT_FALSE (renamed->nameEditor.isVisible());

    // With a search text the commit rebuilds the list, deleting the row whose editor lost the
    // focus while its focus-loss handler runs.
    list->setFilter ("o", 0, 0, 0);
    pumpMessages (30);
    EXPECT_EQ (keys(), "UChord|UDrone|UEcho");
    rename ("UDrone", "Oboe", "UChord");
    EXPECT_TRUE (presets.getPresetFilePath ("UOboe").existsAsFile());
    EXPECT_EQ (keys(), "UChord|UEcho|UOboe");
    EXPECT_TRUE (list->getRow (0)->isSelected()) << "the clicked row kept its selection through the rebuild";
    EXPECT_TRUE (librarytest::drainPopups (manager).empty());
}

TEST_F (PresetRowsInputTest, ASecondPointerStartsDragScrollingInsteadOfARowDrag)
{
    list->rowUnitHeight = 2000;
    showView (KvBrowserView::User);
    list->getViewport()->setViewPosition (0, 200);
    auto* row = componentFor ("UBass");
    ASSERT_NE (row, nullptr);
    const auto now = juce::Time::getCurrentTime();
    auto mouse = juce::Desktop::getInstance().getMainMouseSource();
    const juce::Point<float> at (300.0f, 60.0f);
    const juce::MouseEvent down (mouse, at, juce::ModifierKeys::leftButtonModifier, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, row, row, now, at, now, 1,
                                 false);
    row->mouseDown (down);
    EXPECT_FALSE (list->dragScroller->isTracking());
    row->mouseDown (down); // the second pointer, still with the first one down
    EXPECT_EQ (row->pressCount, 2);
    EXPECT_TRUE (row->dragStarted);
    EXPECT_TRUE (list->dragScroller->isTracking());

    const juce::Point<float> moved (300.0f, 160.0f);
    const juce::MouseEvent drag (mouse, moved, juce::ModifierKeys::leftButtonModifier, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, row, row, now, at, now,
                                 1, true);
    row->mouseDrag (drag);
    EXPECT_FALSE (host.isDragAndDropActive()) << "no row drag during this press";
    list->dragScroller->mouseDrag (drag);
    EXPECT_EQ (list->getViewport()->getViewPositionY(), 100) << "the content follows the pointer down";
    list->dragScroller->mouseUp (drag);
    row->mouseUp (drag);
    EXPECT_EQ (row->pressCount, 0);
    EXPECT_FALSE (row->dragStarted);
    EXPECT_FALSE (list->dragScroller->isTracking());
}

} // namespace preset_rows_input_test
