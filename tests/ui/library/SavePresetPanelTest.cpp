// The save-preset panel on its own in a real window over real preset files in the temporary HOME:
// names typed through the window's peer and saved by SAVE or Return (refused, asked, failed,
// written), the prefill, the name dice, the genre popup and the layout at two editor sizes.
#include "support/UiHarness.h"

#include "library/PopupDrain.h"
#include "ui/library/LibraryStage.h"
#include "library/StateRecordFixture.h"
#include "ui/common/KvPalette.h"
#include "ui/library/KvPresetList.h"
#include "ui/library/KvSavePresetPanel.h"

#include <gtest/gtest.h>

#include <set>

namespace save_preset_panel_test
{

using namespace lurvex::test;

namespace
{
using Host = librarytest::LibraryHost;

// Each test gets a panel and a list placed in one real window over a KvManager, with one user
// preset on disk and two factory keys. Preset keys carry a leading letter, F for factory and U for
// user, so the same display name can be told apart by origin. The two counters record which
// callback a save ended in.
class SavePresetPanelTest : public ::testing::Test
{
protected:
    // The holder is declared before the references below, because they bind into the manager it
    // owns. Members are initialised in declaration order, so moving it down would bind them to an
    // object not yet built.
    staterec::ManagerHolder holder;
    KvManager& manager = holder.manager;
    KvPresetManager& presets = *manager.presetManager;
    Host host;
    std::unique_ptr<KvPresetList> list;
    std::unique_ptr<KvSavePresetPanel> panel;
    std::unique_ptr<DesktopWindow> window;
    int saved = 0;
    int closed = 0;

    void SetUp() override
    {
        librarytest::drainPopups (manager);
        // The factory set is replaced with two known keys, so the tests' name clashes do not
        // depend on the content that ships.
        presets.factoryPresets = { KvPresetManager::zeroStateKey, "FAlpha Lead" };
        const std::uint8_t tags[3] = { 5, 0, 0 };
        // The preset is written before loadLibrary runs, so that the scan can find it. Its tags 5,
        // 0, 0 are the baseline that the overwrite test must later see changed.
        ASSERT_TRUE (presets.savePreset ("UBass 1", tags));
        presets.loadLibrary();
        presets.browserView = KvBrowserView::User;

        list = std::make_unique<KvPresetList> (manager);
        panel = std::make_unique<KvSavePresetPanel> (manager, list.get());
        panel->onPresetSaved = [this] { ++saved; };
        panel->closeButton.onClick = [this] { ++closed; };
        // The heights add up to the host: 177 for the panel plus 423 for the list is 600.
        host.setSize (711, 600);
        host.addAndMakeVisible (*panel);
        host.addAndMakeVisible (*list);
        panel->setBounds (0, 0, 711, 177);
        list->setBounds (0, 177, 711, 423);
        list->rowUnitHeight = 423;
        list->rebuildPresetList (false);
        window = std::make_unique<DesktopWindow> (host);
    }

    void TearDown() override
    {
        // The window goes first, as it was opened over the host that shows both components. The
        // panel goes before the list because it was constructed with a raw pointer to it.
        window.reset();
        panel.reset();
        list.reset();
        librarytest::resetLibraryFolders (manager);
    }

    // Replaces the field's text by typing it through the peer, then ends with the key (0: none).
    void type (PeerInput& input, const juce::String& text)
    {
        // The click and the focus check come first because key events reach only the focused
        // component. Selecting everything lets one backspace empty the field, whatever a previous
        // case left there. Submitting is left to the caller, by Return or by a click on SAVE.
        input.click (panel->nameEditor);
        EXPECT_TRUE (focusForKeys (panel->nameEditor));
        panel->nameEditor.selectAll();
        input.key (juce::KeyPress::backspaceKey);
        for (auto ch : text)
            input.key (ch, {}, ch);
        pumpMessages (10);
    }

    // Reads the keys from the rows on display, not from the preset manager, so a match shows that
    // the list itself was rebuilt after a save.
    juce::StringArray listedKeys() const
    {
        juce::StringArray k;
        for (int i = 0; i < list->getNumRows(); ++i)
            k.add (list->getRow (i)->presetKey);
        return k;
    }
};
} // namespace

TEST_F (SavePresetPanelTest, TypedNamesRefusedAskedFailedAndWritten)
{
    PopupSink sink (manager.popupController);
    PeerInput input (host);
    const auto bassFile = presets.getPresetFilePath ("UBass 1");
    // Reads the file again on each call, so that later comparisons see what is on disk at that
    // moment.
    const auto bassBytes = [&] { juce::MemoryBlock b; bassFile.loadFileAsData (b); return b; };
    const auto originalBass = bassBytes();

    // A folder where the preset file belongs: the write fails and the panel keeps its contents.
    presets.userFolder.getChildFile ("Blocked.kvp").createDirectory();

    struct Case
    {
        const char* typed;
        bool byReturn;
        // Held as an int so that -1 can stand beside the cast enum values.
        int popupType; // -1: none
        const char* popupText;
        const char* written; // key of the file that must exist afterwards, "" for none
        int savedCalls;
    };
    // In order: a blank name is dropped silently, a factory name in other letter case is refused,
    // a user name in other letter case leads to the overwrite question, and a failing write is
    // reported. The last name loses its outer spaces, the slash and the hash, so "  My/Riff#  "
    // ends up under the key UMyRiff.
    const Case cases[] = {
        { "   ", false, -1, "", "", 0 },
        { "alpha lead", false, (int) KvPopupType::presetAlreadyExists, "alpha lead", "", 0 },
        { " BASS 1 ", true, (int) KvPopupType::confirmPresetOverwrite, "BASS 1", "", 0 },
        { "Blocked", false, (int) KvPopupType::presetSaveFailed, "Blocked", "", 0 },
        { "  My/Riff#  ", true, -1, "", "UMyRiff", 1 },
    };
    // The cases share one panel and run in sequence, so messages and the save counter are cleared
    // before each one.
    for (const auto& c : cases)
    {
        sink.messages.clear();
        saved = 0;
        type (input, c.typed);
        if (c.byReturn)
            input.key (juce::KeyPress::returnKey);
        else
            input.click (panel->saveButton);
        pumpMessages (30);

        SCOPED_TRACE (c.typed);
        SCOPED_TRACE (panel->nameEditor.getText());
        if (c.popupType < 0)
            EXPECT_TRUE (sink.messages.empty());
        else
        {
            // This has to be an ASSERT, since the next two lines index the first message and would
            // read past an empty container.
            ASSERT_EQ (sink.messages.size(), 1u);
            EXPECT_EQ ((int) sink.messages[0].type, c.popupType);
            EXPECT_EQ (sink.messages[0].text, c.popupText) << "the trimmed name";
        }
        if (juce::String (c.written).isNotEmpty())
        {
            EXPECT_TRUE (presets.getPresetFilePath (c.written).existsAsFile());
        }
        EXPECT_EQ (saved, c.savedCalls);
        // After a failed write the typed name must still be in the field, so that the user can try
        // again without retyping it.
        if (c.popupType == (int) KvPopupType::presetSaveFailed)
        {
            EXPECT_EQ (panel->nameEditor.getText(), "Blocked");
        }
    }

    EXPECT_FALSE (presets.getPresetFilePath ("Ualpha lead").existsAsFile());
    EXPECT_FALSE (presets.userFolder.getChildFile (".kvp").exists()) << "a blank name writes nothing";
    EXPECT_TRUE (listedKeys().contains ("UMyRiff")) << "the list shows the new preset";
    // A successful save also makes the new preset the current one.
    EXPECT_EQ (presets.currentPresetKey, "UMyRiff");

    // The overwrite question: any answer but 1 leaves the file, 1 writes it under the name read
    // at the click, even when the field changed since.
    sink.messages.clear();
    // These tags differ from the 5, 0, 0 written in SetUp, so an accepted overwrite must change
    // the file's bytes, and the tags read back show which values were stored.
    panel->tags = { 7, 0, 9 };
    type (input, "bass 1");
    input.click (panel->saveButton);
    pumpMessages (10);
    ASSERT_EQ (sink.messages.size(), 1u);
    ASSERT_EQ (sink.messages[0].type, KvPopupType::confirmPresetOverwrite);
    // The field changes while the question is still open. If the answer read the field again, the
    // preset would land under this name instead.
    type (input, "Something else");
    for (int answer : { -1, 0, 2 })
    {
        // The flag is cleared before each answer so that one captured message can serve for all
        // the answers tried here.
        sink.messages[0].answered = false;
        sink.answer (0, answer);
        EXPECT_EQ (bassBytes(), originalBass) << answer;
    }
    // The last table case left the counter at 1, so without this reset the check below would see
    // 2.
    saved = 0;
    sink.messages[0].answered = false;
    sink.answer (0, 1);
    EXPECT_NE (bassBytes(), originalBass);
    EXPECT_EQ (saved, 1);
    // Together with the changed bytes of Bass 1, this shows that the name was fixed when SAVE was
    // clicked.
    EXPECT_FALSE (presets.getPresetFilePath ("USomething else").existsAsFile());
    presets.readPresetInfo ("UBass 1");
    EXPECT_EQ (presets.presetInfo.genreTags, (std::array<std::uint8_t, 3> { 7, 0, 9 })) << "saved with the panel's tags";

    // Without onPresetSaved a save clicks the close button.
    panel->onPresetSaved = nullptr;
    type (input, "Fresh One");
    input.click (panel->saveButton);
    pumpMessages (30);
    // The counter has run since SetUp, so exactly 1 also proves that the earlier saves, which had
    // a callback, did not click the close button.
    EXPECT_EQ (closed, 1);
    EXPECT_TRUE (presets.getPresetFilePath ("UFresh One").existsAsFile());
}

TEST_F (SavePresetPanelTest, PrefillAndTheNameDice)
{
    struct Case
    {
        const char* current;
        std::array<std::uint8_t, 3> tags;
        const char* expected;
    };
    // A factory preset loses its prefix letter and gains " (edit)", which keeps the suggestion
    // clear of the factory name. A user preset keeps its plain name, ready to be overwritten, and
    // an empty key gives an empty field.
    const Case cases[] = {
        { "FZero State", { 0, 0, 0 }, "Zero State (edit)" },
        { "FAlpha Lead", { 3, 200, 1 }, "Alpha Lead (edit)" },
        { "UBass 1", { 5, 0, 0 }, "Bass 1" },
        { "", { 2, 2, 2 }, "" },
    };
    for (const auto& c : cases)
    {
        presets.currentPresetKey = c.current;
        std::copy (c.tags.begin(), c.tags.end(), presets.currentPresetTags);
        panel->prefillPresetName();
        EXPECT_EQ (panel->nameEditor.getText(), c.expected);
        EXPECT_EQ (panel->tags, c.tags);
        // The caret stands at the end with nothing selected, so typing extends the suggested name
        // instead of replacing it.
        EXPECT_EQ (panel->nameEditor.getCaretPosition(), panel->nameEditor.getTotalNumChars());
        EXPECT_TRUE (panel->nameEditor.getHighlightedRegion().isEmpty());
        // A tag beyond the end of genreNames is shown as "-", while the check above requires
        // panel->tags to keep the raw value. The size test also stops this loop from indexing
        // outside the table.
        for (size_t i = 0; i < 3; ++i)
            EXPECT_EQ (panel->tagSelectors[i]->label, c.tags[i] < genreNames.size() ? genreNames[c.tags[i]] : "-") << c.current;
    }

    // The dice, clicked through the peer: a name of at most 32 bytes that no factory or user
    // preset has in any letter case, with the caret at its end.
    PeerInput input (host);
    // Names are stored in lower case, so two rolls that differ only in letter case count as one.
    std::set<juce::String> seen;
    for (int i = 0; i < 40; ++i)
    {
        input.click (panel->diceButton);
        const auto name = panel->nameEditor.getText();
        ASSERT_TRUE (name.isNotEmpty());
        // The limit is in UTF-8 bytes, whereas the caret check below counts characters.
        EXPECT_LE (name.getNumBytesAsUTF8(), 32u) << name;
        EXPECT_EQ (presets.factoryPresets.count ("F" + name), 0u) << name;
        EXPECT_EQ (presets.userPresets.count ("U" + name), 0u) << name;
        EXPECT_EQ (panel->nameEditor.getCaretPosition(), name.length());
        // Taken from now on, in upper case: the next rolls must avoid it.
        presets.userPresets.insert ("U" + name.toUpperCase());
        seen.insert (name.toLowerCase());
    }
    // Each rolled name was reserved at once, so a single repeat would leave fewer than 40 entries.
    EXPECT_EQ (seen.size(), 40u);
}

TEST_F (SavePresetPanelTest, GenrePopupOpensSwitchesChoosesAndCloses)
{
    // Room around the panel, so that the popup (1.18 × 2.6 of the panel) lies inside the window.
    host.setSize (1000, 700);
    // Centred across the host: (1000 - 710) / 2 is 145.
    panel->setBounds (145, 0, 710, 176);
    pumpMessages (10);
    PeerInput input (host);
    auto& popup = *panel->tagPopup;
    // Being a sibling of the panel, the popup has its bounds in host coordinates and can extend
    // past the panel's edges.
    ASSERT_EQ (popup.getParentComponent(), &host) << "the popup lives in the panel's parent";
    EXPECT_FALSE (popup.isVisible());
    ASSERT_EQ (popup.grid.buttons.size(), 68u);
    EXPECT_EQ (popup.grid.buttons[0]->genreName, "-");
    EXPECT_EQ (popup.grid.buttons[67]->genreName, genreNames[67]);

    // The tags are assigned directly, so the selectors have to be refreshed by hand. Only the
    // middle slot is set, which tells it apart from its neighbours in the checks below.
    panel->tags = { 0, 12, 0 };
    panel->updateTagSelectors();
    auto litTags = [&] {
        juce::Array<int> lit;
        for (auto& b : popup.grid.buttons)
            if (b->getToggleState())
                lit.add (b->tag);
        return lit;
    };

    input.click (*panel->tagSelectors[1]);
    ASSERT_TRUE (popup.isVisible());
    EXPECT_EQ (panel->openTagSelector, 1);
    // 1.18 × 710 is 837.8, rounded to 838, and 2.6 × 176 is 457.6, rounded to 458. Centring in
    // 1000 × 700 then gives x = (1000 - 838) / 2 = 81 and y = (700 - 458) / 2 = 121.
    EXPECT_EQ (popup.getBounds(), juce::Rectangle<int> (81, 121, 838, 458)) << "1.18 w by 2.6 h, centred in the parent";
    EXPECT_EQ (litTags(), juce::Array<int> { 12 });
    const auto shot = saveScreenshot (host, "save-panel-genre-popup");
    EXPECT_EQ (shot.getPixelAt (popup.getX() + 2, popup.getBounds().getCentreY()), juce::Colour (0xff4c526b)) << "the frame";
    // The button's bounds are relative to the grid and the grid's to the popup, so both offsets
    // are added to reach the host coordinates of the screenshot.
    const auto lit = popup.buttonFor (12)->getBounds() + popup.grid.getPosition() + popup.getPosition();
    EXPECT_EQ (shot.getPixelAt (lit.getX() + 1, lit.getCentreY()), juce::Colour (0xff4c526b)) << "the lit genre";

    // Another selector while open switches the popup to its slot and lights "-".
    input.click (*panel->tagSelectors[2]);
    EXPECT_TRUE (popup.isVisible());
    EXPECT_EQ (panel->openTagSelector, 2);
    EXPECT_EQ (litTags(), juce::Array<int> { 0 });

    // Choosing a genre stores it in that slot, names it on the selector and closes the popup.
    input.click (*popup.buttonFor (30));
    EXPECT_FALSE (popup.isVisible());
    EXPECT_EQ (panel->openTagSelector, -1);
    // Only slot 2 changes; the 12 in slot 1 survives the popup having been opened there first.
    EXPECT_EQ (panel->tags, (std::array<std::uint8_t, 3> { 0, 12, 30 }));
    EXPECT_EQ (panel->tagSelectors[2]->label, genreNames[30]);

    // The same selector twice opens and closes; "-" clears a slot.
    input.click (*panel->tagSelectors[1]);
    EXPECT_TRUE (popup.isVisible());
    input.click (*panel->tagSelectors[1]);
    EXPECT_FALSE (popup.isVisible());
    input.click (*panel->tagSelectors[1]);
    input.click (*popup.buttonFor (0));
    EXPECT_EQ (panel->tags, (std::array<std::uint8_t, 3> { 0, 0, 30 }));
    EXPECT_EQ (panel->tagSelectors[1]->label, "-");

    // The popup's close button, hiding the panel, and a tag chosen with no slot open.
    input.click (*panel->tagSelectors[0]);
    input.click (popup.closeButton);
    EXPECT_FALSE (popup.isVisible());
    input.click (*panel->tagSelectors[0]);
    ASSERT_TRUE (popup.isVisible());
    // Hiding a component hides its children but not its siblings, so the panel itself has to close
    // the popup and reset the open slot.
    panel->setVisible (false);
    EXPECT_FALSE (popup.isVisible());
    EXPECT_EQ (panel->openTagSelector, -1);
    // The callback is invoked directly because no slot is open and the grid is hidden. With
    // openTagSelector at -1 the choice must be ignored, not used as an index into the tags.
    popup.grid.onTagSelected (40);
    EXPECT_EQ (panel->tags, (std::array<std::uint8_t, 3> { 0, 0, 30 }));

    // The popup's own layout: 8 equal columns, 9 rows, the last holding four.
    popup.setBounds (0, 0, 800, 500);
    // Adds the grid's offset, so that the positions can be compared with the popup's own margins.
    auto inPopup = [&] (size_t i) { return popup.grid.buttons[i]->getBounds() + popup.grid.getPosition(); };
    const auto first = inPopup (0), second = inPopup (1);
    EXPECT_EQ (first.getX(), 32);
    EXPECT_EQ (first.getY(), 46 + 15);
    EXPECT_EQ (first.getHeight(), 40);
    EXPECT_EQ (second.getWidth(), first.getWidth());
    // Index 8 starts the second row, directly under index 0.
    EXPECT_EQ (inPopup (8).getX(), first.getX());
    // Eight full rows use indices 0 to 63, so 64 to 67 share the ninth.
    EXPECT_EQ (popup.grid.buttons[64]->getY(), popup.grid.buttons[67]->getY());
    EXPECT_EQ (inPopup (7).getRight(), 800 - 32);
    // This works out to x = 734 + 1 = 735 and y = -18 / 2 = -9: the 64-pixel button is centred on
    // the 46-pixel header and so reaches above the popup's top edge.
    EXPECT_EQ (popup.closeButton.getBounds(), juce::Rectangle<int> (800 - 66 + (66 - 64) / 2, (46 - 64) / 2, 64, 64));
}

TEST_F (SavePresetPanelTest, LayoutAtBothEditorSizes)
{
    presets.currentPresetKey = "UBass 1";
    panel->prefillPresetName();
    // The right column of the library view and 23 % of its height, for 1024 × 768 and 2048 × 1536.
    for (auto size : { juce::Point<int> (710, 176), juce::Point<int> (1420, 353) })
    {
        host.setSize (size.x, size.y + 100);
        panel->setBounds (0, 0, size.x, size.y);
        pumpMessages (10);
        // The panel is captured alone, so image coordinates equal panel coordinates and unpainted
        // areas stay transparent instead of showing the host.
        const auto image = saveScreenshot (*panel, "save-panel-" + juce::String (size.x));
        ASSERT_TRUE (image.isValid());
        SCOPED_TRACE (size.toString());

        const double W = size.x, H = size.y;
        // The controls sit inside a 15 % margin on each side. At 1420 × 353 this gives x 213, y
        // 53, width 994 and height 247.
        const auto inner = juce::Rectangle<double> (0.15 * W, 0.15 * H, 0.7 * W, 0.7 * H).toNearestInt();
        // One pixel of slack allows for each control being rounded separately. The close button is
        // left out because it lies in the right margin, starting at 0.924 of the width where the
        // inner area ends at 0.85.
        for (auto* c : std::initializer_list<juce::Component*> { &panel->nameEditor, &panel->diceButton, panel->tagSelectors[0].get(),
                                                                 panel->tagSelectors[1].get(), panel->tagSelectors[2].get(),
                                                                 &panel->saveButton })
            EXPECT_TRUE (inner.expanded (1).contains (c->getBounds())) << c->getBounds().toString();

        // The button rests on the bottom of the inner area: at height 353 its top is 0.69 × 353,
        // rounded to 244, and its height 56.
        EXPECT_EQ (panel->saveButton.getBounds(), juce::Rectangle<double> (0.15 * W, 0.85 * H - 0.16 * H, 0.7 * W, 0.16 * H).toNearestInt());
        EXPECT_EQ (panel->diceButton.getWidth(), panel->diceButton.getHeight());
        EXPECT_NEAR (panel->diceButton.getRight(), inner.getRight(), 1);
        EXPECT_EQ (panel->nameEditor.getY(), panel->diceButton.getY());
        EXPECT_NEAR (panel->tagSelectors[0]->getX(), inner.getX(), 1);
        EXPECT_NEAR (panel->tagSelectors[2]->getRight(), inner.getRight(), 1);
        EXPECT_NEAR (panel->tagSelectors[1]->getBounds().getCentreX(), inner.getCentreX(), 1);
        EXPECT_EQ (panel->closeButton.getBounds(), juce::Rectangle<double> (0.924 * W, 0.037 * H, 0.16 * H, 0.16 * H).toNearestInt());

        // The helper's result is compared with an empty string, so a mismatch prints its text in
        // the test log.
        EXPECT_EQ (checkFilledRectangle (image, panel->saveButton.getBounds(), juce::Colour (0xff4c526b)), "");
        EXPECT_EQ (checkFilledRectangle (image, panel->nameEditor.getBounds(), juce::Colour (0xff323647)), "");
        for (auto& s : panel->tagSelectors)
            EXPECT_EQ (checkFilledRectangle (image, s->getBounds(), juce::Colour (0xff323647)), "");
        EXPECT_EQ (image.getPixelAt (2, 2), juce::Colour (0xff1f222c));
        // The strip is about 2 pixels high at 176 and 4 at 353, so the last row falls inside it at
        // both sizes.
        EXPECT_EQ (image.getPixelAt (2, size.y - 1).getAlpha(), 0) << "the bottom 1.15 % stays unpainted";
        EXPECT_EQ (panel->nameEditor.getText(), "Bass 1");
    }
}

} // namespace save_preset_panel_test
