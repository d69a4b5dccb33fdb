// The tag selectors, the genre popup and the riff previews of open preset rows, in a real window
// over real preset files: opened, switched, chosen and closed through the window's peer, stored
// in the file, the list rebuilt only under a genre filter, an unread row that never writes, and
// the riff previews' faces and drags.
#include "support/UiHarness.h"

#include "library/PopupDrain.h"
#include "ui/library/LibraryStage.h"
#include "library/StateRecordFixture.h"
#include "ui/common/KvPalette.h"
#include "ui/library/KvPresetList.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace preset_row_tags_test
{

using namespace lurvex::test;
using PresetComponent = KvPresetList::PresetItem::PresetComponent;

namespace
{
using Host = librarytest::LibraryHost;

class PresetRowTagsTest : public ::testing::Test
{
protected:
    staterec::ManagerHolder holder;
    KvManager& manager = holder.manager;
    KvPresetManager& presets = *manager.presetManager;
    Host host;
    std::unique_ptr<KvPresetList> list;
    std::unique_ptr<DesktopWindow> window;
    std::unique_ptr<PeerInput> input;

    void SetUp() override
    {
        librarytest::drainPopups (manager);
        presets.factoryPresets = { KvPresetManager::zeroStateKey };
        // Riff 1 stored empty, the others as generated.
        holder.riff (0).clear();
        const std::uint8_t bassTags[3] = { 5, 0, 12 }, padTags[3] = { 3, 0, 0 };
        ASSERT_TRUE (presets.savePreset ("UBass 1", bassTags));
        ASSERT_TRUE (presets.savePreset ("UPad 2", padTags));
        ASSERT_TRUE (presets.getPresetFilePath ("UBass 1").copyFileTo (presets.factoryFolder.getChildFile ("Alpha Lead.kvp")));
        presets.factoryPresets.insert ("FAlpha Lead");
        presets.loadLibrary();
        presets.browserView = KvBrowserView::All;

        list = std::make_unique<KvPresetList> (manager);
        host.setSize (800, 600);
        list->setBounds (0, 0, 800, 600);
        list->rowUnitHeight = 600;
        host.addAndMakeVisible (*list);
        list->rebuildPresetList (false);
        window = std::make_unique<DesktopWindow> (host);
        input = std::make_unique<PeerInput> (host);
        librarytest::drainPopups (manager);
    }

    void TearDown() override
    {
        input.reset();
        window.reset();
        list.reset();
        presets.factoryFolder.getChildFile ("Alpha Lead.kvp").deleteFile();
        librarytest::resetLibraryFolders (manager);
    }

    PresetComponent* componentFor (const juce::String& key) { return librarytest::findRowComponent (*list, key); }

    // Opens the row by its arrow and waits for the animation to end.
    PresetComponent* open (const juce::String& key)
    {
        auto* row = componentFor (key);
        if (row == nullptr)
            return nullptr;
        input->click (row->expandButton);
        auto& item = row->item;
        pumpMessagesUntil ([&] { return item.heightPercent == KvPresetList::PresetItem::expandedHeightPercent; }, 3000);
        return componentFor (key);
    }

    std::array<std::uint8_t, 3> storedTags (const juce::String& key)
    {
        presets.readPresetInfo (key);
        return presets.presetInfo.genreTags;
    }

    static juce::Array<int> litTags (const KvGenreTagPopup& popup)
    {
        juce::Array<int> lit;
        for (auto& b : popup.grid.buttons)
            if (b->getToggleState())
                lit.add (b->tag);
        return lit;
    }
};
} // namespace

TEST_F (PresetRowTagsTest, PopupOpensSwitchesStoresAndClosesThroughThePeer)
{
    auto* row = open ("UBass 1");
    ASSERT_NE (row, nullptr);
    auto& popup = *row->tagPopup;
    EXPECT_EQ (popup.getParentComponent(), &host) << "the popup lives on the window's own component";
    EXPECT_FALSE (popup.isVisible());
    EXPECT_TRUE (row->infoRead);
    EXPECT_EQ (row->tagCombos[0]->getText(), genreNames[5]);
    EXPECT_EQ (row->tagCombos[1]->getText(), "-");
    EXPECT_EQ (row->tagCombos[2]->getText(), genreNames[12]);
    for (auto& combo : row->tagCombos)
        EXPECT_FALSE (combo->getBounds().isEmpty());

    input->click (*row->tagCombos[0]);
    ASSERT_TRUE (popup.isVisible());
    EXPECT_EQ (row->openTagCombo, 0);
    EXPECT_EQ (popup.getBounds(), juce::Rectangle<int> (72, 114, 656, 372)) << "82 % by 62 % of the window, centred";
    EXPECT_EQ (litTags (popup), juce::Array<int> { 5 });

    // The popup covers the selectors: the second one is clicked as a click on it would do.
    row->showTagPopup (1);
    EXPECT_TRUE (popup.isVisible());
    EXPECT_EQ (row->openTagCombo, 1);
    EXPECT_EQ (litTags (popup), juce::Array<int> { 0 }) << "tag 0 lights \"-\"";
    row->showTagPopup (1);
    EXPECT_FALSE (popup.isVisible()) << "the same selector again closes";

    // Choosing a genre stores all three slots in the file and closes; without a genre filter the
    // list is not rebuilt, so the row lives on.
    // A second name for the file's present contents: a rewrite in place would change them too,
    // a new file renamed over the old one leaves them.
    const auto file = presets.getPresetFilePath ("UBass 1");
    const auto oldName = file.getSiblingFile ("old-bass.link");
    ASSERT_EQ (::link (file.getFullPathName().toRawUTF8(), oldName.getFullPathName().toRawUTF8()), 0);
    juce::MemoryBlock before;
    ASSERT_TRUE (file.loadFileAsData (before));

    juce::Component::SafePointer<PresetComponent> alive (row);
    input->click (*row->tagCombos[1]);
    input->click (*popup.buttonFor (40));
    pumpMessages (20);
    juce::MemoryBlock viaOldName;
    ASSERT_TRUE (oldName.loadFileAsData (viaOldName));
    EXPECT_EQ (viaOldName, before) << "the tags go to a new file that replaces the old one";
    oldName.deleteFile();
    ASSERT_NE (alive.getComponent(), nullptr);
    EXPECT_FALSE (popup.isVisible());
    EXPECT_EQ (row->openTagCombo, -1);
    EXPECT_EQ (row->tagCombos[1]->getText(), genreNames[40]);
    EXPECT_EQ (storedTags ("UBass 1"), (std::array<std::uint8_t, 3> { 5, 40, 12 }));

    // "-" clears a slot in the file; the close button closes without storing.
    input->click (*row->tagCombos[0]);
    input->click (*popup.buttonFor (0));
    EXPECT_EQ (storedTags ("UBass 1"), (std::array<std::uint8_t, 3> { 0, 40, 12 }));
    EXPECT_EQ (row->tagCombos[0]->getText(), "-");
    input->click (*row->tagCombos[2]);
    input->click (popup.closeButton);
    EXPECT_FALSE (popup.isVisible());
    popup.grid.onTagSelected (7);
    EXPECT_EQ (storedTags ("UBass 1"), (std::array<std::uint8_t, 3> { 0, 40, 12 })) << "no selector open: nothing changes";

    // A press that leaves the box and comes back is no click.
    const auto centre = row->tagCombos[0]->getLocalBounds().getCentre().toFloat();
    input->press (centre, row->tagCombos[0].get());
    input->dragTo (centre + juce::Point<float> (0.0f, 200.0f), row->tagCombos[0].get());
    input->dragTo (centre, row->tagCombos[0].get());
    input->release (centre, row->tagCombos[0].get());
    EXPECT_FALSE (popup.isVisible());

    // The tag survives a library refresh and a new component for the row.
    presets.loadLibrary();
    list->rebuildPresetList (false);
    auto* again = open ("UBass 1");
    ASSERT_NE (again, nullptr);
    EXPECT_EQ (again->tagCombos[1]->getText(), genreNames[40]);
    EXPECT_TRUE (presets.presetHasTag ("UBass 1", 40));
}

TEST_F (PresetRowTagsTest, GenreFilterRebuildsAndFactoryRowsDoNotOpen)
{
    list->setFilter ({}, 5, 0, 0);
    ASSERT_EQ (list->getNumRows(), 2) << "Alpha Lead and Bass 1 carry genre 5";
    auto* row = open ("UBass 1");
    ASSERT_NE (row, nullptr);
    juce::Component::SafePointer<PresetComponent> alive (row);
    input->click (*row->tagCombos[0]);
    input->click (*row->tagPopup->buttonFor (9));
    pumpMessages (30);
    EXPECT_EQ (alive.getComponent(), nullptr) << "the filtered list was rebuilt";
    EXPECT_EQ (list->getNumRows(), 1) << "Bass 1 no longer carries genre 5";
    EXPECT_TRUE (presets.presetHasTag ("UBass 1", 9));

    // A factory row shows its tags and opens no popup.
    list->setFilter ({}, 0, 0, 0);
    auto* factory = open ("FAlpha Lead");
    ASSERT_NE (factory, nullptr);
    EXPECT_EQ (factory->tagCombos[0]->getText(), genreNames[5]);
    EXPECT_FALSE (factory->tagCombos[0]->isEnabled());
    input->click (*factory->tagCombos[0]);
    EXPECT_FALSE (factory->tagPopup->isVisible());
    EXPECT_EQ (factory->openTagCombo, -1);
}

// A component made for a row that is open already (a rebuild restored it open) reads the info
// itself; when the file cannot be read it shows no tags and never stores any.
TEST_F (PresetRowTagsTest, RowOpenBeforeItsComponentReadsFirstAndNeverWritesUnread)
{
    // Watched rather than compared by address: the replacement may be allocated where it was.
    juce::Component::SafePointer<PresetComponent> row (open ("UPad 2"));
    ASSERT_NE (row, nullptr);
    presets.readPresetInfo ("UBass 1"); // the scratch now holds another preset
    list->rebuildPresetList (true);
    auto* rebuilt = componentFor ("UPad 2");
    ASSERT_NE (rebuilt, nullptr);
    ASSERT_NE (rebuilt, row.getComponent()) << "a new component, made with its row open";
    EXPECT_TRUE (rebuilt->item.isOpen());
    EXPECT_TRUE (rebuilt->infoRead);
    EXPECT_EQ (rebuilt->tagCombos[0]->getText(), genreNames[3]);
    input->click (*rebuilt->tagCombos[2]);
    input->click (*rebuilt->tagPopup->buttonFor (20));
    EXPECT_EQ (storedTags ("UPad 2"), (std::array<std::uint8_t, 3> { 3, 0, 20 })) << "the first slot kept, not overwritten";

    // Now the file goes bad before the next component is made.
    const auto file = presets.getPresetFilePath ("UPad 2");
    ASSERT_TRUE (file.replaceWithText ("damaged"));
    librarytest::drainPopups (manager);
    presets.readPresetInfo ("UBass 1");
    list->rebuildPresetList (true);
    auto* unread = componentFor ("UPad 2");
    ASSERT_NE (unread, nullptr);
    EXPECT_TRUE (unread->item.isOpen());
    EXPECT_FALSE (unread->infoRead);
    const auto popups = librarytest::drainPopups (manager);
    ASSERT_FALSE (popups.empty());
    EXPECT_EQ (popups[0].first, KvPopupType::presetLoadFailed);

    input->click (*unread->tagCombos[0]);
    EXPECT_FALSE (unread->tagPopup->isVisible()) << "unread tags cannot be edited";
    unread->openTagCombo = 0;
    unread->tagPopup->grid.onTagSelected (9);
    EXPECT_EQ (file.loadFileAsString(), "damaged") << "nothing stored over the file";
    for (auto& riff : unread->riffButtons)
        EXPECT_TRUE (riff->label.isEmpty());
}

TEST_F (PresetRowTagsTest, RiffPreviewsShowEmptyRiffsAndDragTheirRiff)
{
    auto* row = open ("UBass 1");
    ASSERT_NE (row, nullptr);
    auto& empty = *row->riffButtons[0];
    auto& third = *row->riffButtons[2];
    EXPECT_EQ (empty.label, "-");
    EXPECT_EQ (empty.dragDescription(), "pR0 UBass 1");
    EXPECT_EQ (third.label, "Riff 3");
    EXPECT_EQ (third.dragDescription(), "pR3 UBass 1");

    // Every preview has a place of its own below the name, right of the selectors.
    for (size_t r = 0; r < 6; ++r)
    {
        const auto b = row->riffButtons[r]->getBounds();
        EXPECT_FALSE (b.isEmpty());
        EXPECT_GE (b.getY(), row->expandButton.getBottom());
        EXPECT_GT (b.getX(), row->tagCombos[2]->getRight());
        for (size_t o = r + 1; o < 6; ++o)
            EXPECT_FALSE (b.intersects (row->riffButtons[o]->getBounds()));
    }

    const auto shot = saveScreenshot (*row, "preset-row-open");
    const auto eb = empty.getBounds();
    EXPECT_EQ (shot.getPixelAt (eb.getX() + eb.getWidth() / 2, eb.getY() + 1), juce::Colour (0xff252835)) << "the preview's fill";

    // The first drag event starts the drag, with the riff's text; a press alone does nothing.
    const auto p = third.getLocalBounds().getCentre().toFloat();
    input->press (p, &third);
    EXPECT_FALSE (host.isDragAndDropActive());
    input->dragTo (p + juce::Point<float> (1.0f, 0.0f), &third);
    ASSERT_TRUE (host.isDragAndDropActive());
    EXPECT_EQ (host.getCurrentDragDescription().toString(), "pR3 UBass 1");
    EXPECT_TRUE (third.dragging);
    input->release (p + juce::Point<float> (1.0f, 0.0f), &third);
    EXPECT_FALSE (third.dragging);
    EXPECT_TRUE (pumpMessagesUntil ([&] { return ! host.isDragAndDropActive(); }, 3000));
}

} // namespace preset_row_tags_test
