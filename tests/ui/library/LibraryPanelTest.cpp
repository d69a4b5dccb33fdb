// The library view in a real editor window over the temporary HOME's library: the tree with its
// packs, row drags onto packs, erasing packs, the pack header's create, rename and cover, the
// genre filter, pack import and export through the chooser seam, and Remix All on a fake clock.
#include "support/UiHarness.h"

#include "library/PopupDrain.h"
#include "library/StateRecordFixture.h"
#include "ui/common/KvPalette.h"
#include "ui/common/KvPopupComponent.h"
#include "ui/controls/KvHeaderPanel.h"
#include "ui/library/KvLibraryPanel.h"
#include "ui/library/KvRiffLane.h"

#include <gtest/gtest.h>

using namespace lurvex::test;
using Item = KvLibraryPanel::BrowserPresetItem;
using PackComponent = KvLibraryPanel::BrowserPresetItem::PackComponent;
using PresetComponent = KvPresetList::PresetItem::PresetComponent;

namespace
{
// The source pictures go into a "covers" folder of the test home, created first so that the PNG
// has somewhere to go. One plain colour lets a test check a single pixel of the cover even after
// it has been scaled.
juce::File writeCoverSource (const juce::String& name, int w, int h, juce::Colour colour)
{
    juce::Image image (juce::Image::ARGB, w, h, true);
    image.clear (image.getBounds(), colour);
    const auto file = testHome().getChildFile ("covers").getChildFile (name);
    file.getParentDirectory().createDirectory();
    writePng (image, file);
    return file;
}

// Starts each test from the same library: the user presets UOne, UTwo and ULead, and the factory
// preset FLead. Whatever a test adds ends up in the folders and files that the destructor removes,
// so tests don't see each other's packs or covers.
struct LibraryFixture
{
    explicit LibraryFixture (juce::Point<int> size = { 1024, 768 }) : f (size)
    {
        // Popups already waiting at the manager are taken out first, because tests read
        // getTopPopup() as the result of their own last action.
        librarytest::drainPopups (f.manager());
        save ("UOne");
        save ("UTwo");
        save ("ULead");
        // A factory preset of the same name as a user preset.
        EXPECT_TRUE (presets.getPresetFilePath ("ULead").copyFileTo (presets.getPresetFilePath ("FLead")));
        // FLead enters the factory set before loadLibrary(), so the library is read with the key
        // already known as a factory preset.
        presets.factoryPresets.insert ("FLead");
        presets.loadLibrary();
    }

    ~LibraryFixture()
    {
        // Jobs must end before the folders go, as one still running could write a cover or preset
        // back into them. This body runs while f is still alive, so the thread pool can be asked.
        waitForJobs();
        presets.userFolder.deleteRecursively();
        presets.userFolder.createDirectory();
        presets.imageCacheFolder.deleteRecursively();
        presets.libraryFile.deleteFile();
        // FLead was copied to its own path by the constructor and is deleted separately from the
        // user folder.
        presets.getPresetFilePath ("FLead").deleteFile();
    }

    void save (const juce::String& key)
    {
        const std::uint8_t none[3] = { 0, 0, 0 };
        EXPECT_TRUE (presets.savePreset (key, none)) << key;
    }

    // Appends straight to the manager's list and saves it, without telling the panel; the tests
    // therefore call this before openLibrary(). A pack's index is the order of these calls,
    // starting at 0. The keys are not checked here, so a pack can list a preset that is saved
    // later.
    void addPack (const juce::String& name, KvPresetKeySet keys = {})
    {
        auto pack = std::make_unique<KvPackInfo>();
        pack->name = name;
        pack->presetKeys = std::move (keys);
        presets.packs.push_back (std::move (pack));
        presets.saveContent();
        waitForJobs();
    }

    // Pumps messages until the thread pool is empty, then a little longer, because a job may leave
    // work for the message thread, such as a listener call, that arrives after its own end. A
    // timeout is recorded as a failure, but the test goes on.
    void waitForJobs()
    {
        EXPECT_TRUE (pumpMessagesUntil ([this] { return f.manager().threadPool->getNumJobs() == 0; }, 10000));
        pumpMessages (10);
    }

    void openLibrary()
    {
        // A popup left open could take the click meant for the header button. Its type and text
        // are reported here, with line breaks flattened, so that the cause shows before the later
        // failures it brings.
        if (auto* top = f.editor->popupComponent->getTopPopup())
            ADD_FAILURE() << "popup " << (int) top->type << " " << top->label->getText().replace ("\r\n", " ");
        f.input->click (f.editor->headerPanel->presetBar.presetButton);
        pumpMessages (20);
    }

    KvLibraryPanel& panel() { return *f.editor->libraryPanel; }
    KvPopupComponent& popups() { return *f.editor->popupComponent; }

    // Clicks a tree row as the user does.
    void clickRow (Item& item)
    {
        auto& tree = panel().tree;
        // Not every tree item has a component of its own. For one without, the click goes to the
        // centre of the item's rectangle, and the true argument gives that rectangle relative to
        // the tree view, which is the component clicked.
        if (auto* c = tree.getItemComponent (&item))
        {
            f.input->click (*c);
            return;
        }
        f.input->click (item.getItemPosition (true).toFloat().getCentre(), &tree);
    }

    // Returns null when there is no pack at the index or its row has no component yet. The pack
    // component may be the row itself or a direct child of it; deeper levels are not searched.
    // Fetch the row again after anything that may rebuild the tree, rather than keeping the
    // pointer.
    PackComponent* packRow (int index)
    {
        // Row components are made on the message loop after the tree changes, so it has to run
        // before they can be looked up.
        pumpMessages (10);
        auto* item = panel().getPackItem (index);
        auto* row = item != nullptr ? panel().tree.getItemComponent (item) : nullptr;
        if (row == nullptr)
            return nullptr;
        if (auto* pack = dynamic_cast<PackComponent*> (row))
            return pack;
        for (auto* child : row->getChildren())
            if (auto* pack = dynamic_cast<PackComponent*> (child))
                return pack;
        return nullptr;
    }

    juce::Component* importRow()
    {
        pumpMessages (10);
        return panel().tree.getItemComponent (panel().getItemOfKind (KvLibraryPanel::ImportPack));
    }

    // Finds a row by its key with a depth-first walk through the list's components, since the list
    // is not asked for its rows. A preset that has no component at this moment gives null, just
    // like one that is not listed.
    PresetComponent* presetRow (const juce::String& key)
    {
        pumpMessages (30);
        // The lambda calls itself, so it needs a named std::function type with a written return
        // type; auto could not refer to itself here.
        std::function<PresetComponent*(juce::Component&)> find = [&] (juce::Component& c) -> PresetComponent* {
            if (auto* p = dynamic_cast<PresetComponent*> (&c); p != nullptr && p->item.presetKey == key)
                return p;
            for (auto* child : c.getChildren())
                if (auto* p = find (*child))
                    return p;
            return nullptr;
        };
        return find (panel().presetList);
    }

    // A real row drag from the preset's row to the centre of the target, in steps.
    void dragRow (const juce::String& key, juce::Component& target)
    {
        // A failed ASSERT leaves only this method, so the calling test continues and fails at its
        // own checks.
        auto* row = presetRow (key);
        ASSERT_NE (row, nullptr) << key;
        auto* editor = f.editor.get();
        // Both ends are converted to editor coordinates before the press, so that press, drags and
        // release share one space and don't depend on the row staying where it was.
        const auto from = editor->getLocalPoint (row, juce::Point<float> (row->getWidth() * 0.5f, row->getHeight() * 0.5f));
        const auto to = editor->getLocalPoint (&target, target.getLocalBounds().toFloat().getCentre());
        f.input->press (from);
        // Step i covers i tenths of the way, so step 5 is halfway and step 10 is the target
        // itself. Pumping after each step lets the drag start and the targets under the pointer
        // hear about it before the release.
        for (int i = 1; i <= 10; ++i)
        {
            f.input->dragTo (from + (to - from) * (float) i / 10.0f);
            pumpMessages (3);
        }
        f.input->release (to);
        // The drag image fades out before the next drag of the same row can start.
        EXPECT_TRUE (pumpMessagesUntil ([this] { return ! panel().isDragAndDropActive(); }, 3000));
        pumpMessages (10);
    }

    void type (const juce::String& text)
    {
        // Each character is sent both as key code and as text character, since a text editor
        // inserts the latter.
        for (auto c : text)
            f.input->key ((int) c, {}, c);
    }

    // Return and Escape reach the editor's callbacks through its message queue.
    void press (int keyCode)
    {
        f.input->key (keyCode);
        pumpMessages (10);
    }

    // Joins the names in list order, as in "Covered|Fresh Pack", so that one comparison checks
    // count, order and spelling. No packs give an empty string.
    juce::String packNames() const
    {
        juce::StringArray names;
        for (const auto& p : presets.packs)
            names.add (p->name);
        return names.joinIntoString ("|");
    }

    // f must stay declared above presets: members are initialised in this order, and the reference
    // is taken from f's manager.
    EditorFixture f;
    KvPresetManager& presets = *f.manager().presetManager;
};
} // namespace

// Drives the same drop twice over, first by asking the pack rows directly with made-up drag
// details and then with real mouse drags, and checks the manager's packs as well as the list
// shown.
TEST (LibraryPanel, TreeFromPacksTruncationAndRowDropsOntoPacks)
{
    LibraryFixture l;
    const juce::String longName = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123";
    l.addPack ("Drums", { "UOne" });
    l.addPack (longName);
    l.openLibrary();
    auto& p = l.panel();
    ASSERT_TRUE (p.isVisible());

    // Two packs plus the two fixed rows for creating and importing, which come after the packs.
    ASSERT_EQ (p.packsItem->getNumSubItems(), 4);
    std::vector<std::uint16_t> kinds;
    for (int i = 0; i < 4; ++i)
        kinds.push_back (dynamic_cast<Item*> (p.packsItem->getSubItem (i))->kind);
    EXPECT_EQ (kinds, (std::vector<std::uint16_t> { KvLibraryPanel::Pack, KvLibraryPanel::Pack, KvLibraryPanel::CreatePack, KvLibraryPanel::ImportPack }));
    // The 30-character name is cut to its first 26 characters plus two dots, 28 in all, while the
    // 27-character one below is shown whole.
    EXPECT_EQ (Item::displayName (longName), "ABCDEFGHIJKLMNOPQRSTUVWXYZ..");
    EXPECT_EQ (Item::displayName (longName.substring (0, 27)), longName.substring (0, 27));

    // A click on the pack row shows the pack.
    auto* drums = l.packRow (0);
    ASSERT_NE (drums, nullptr);
    l.f.input->click (juce::Point<float> (5.0f, 5.0f), drums);
    EXPECT_EQ (l.presets.browserView, KvBrowserView::Pack);
    EXPECT_EQ (l.presets.browserPackIndex, 0);
    EXPECT_TRUE (p.packHeader->isVisible());
    EXPECT_EQ (p.presetList.getNumRows(), 1);

    // The shown pack refuses its own rows; the other pack takes them, out of Drums.
    juce::DragAndDropTarget::SourceDetails drag (juce::var (juce::Array<juce::var> { "pUOne" }), nullptr, {});
    // A preset drag is an array of strings, each a "p" followed by the preset key, so "pUOne"
    // stands for UOne. The riff preview further down is a single string instead of an array and is
    // refused.
    EXPECT_FALSE (drums->isInterestedInDragSource (drag));
    auto* other = l.packRow (1);
    ASSERT_NE (other, nullptr);
    EXPECT_TRUE (other->isInterestedInDragSource (drag));
    EXPECT_FALSE (other->isInterestedInDragSource ({ juce::var ("pR1 UOne"), nullptr, {} })) << "a riff preview is not a preset row";

    l.dragRow ("UOne", *drums);
    EXPECT_EQ (l.presets.packs[0]->presetKeys.count ("UOne"), 1u) << "dropped on its own pack: nothing moves";
    l.dragRow ("UOne", *other);
    // A drop moves the key: it leaves the shown pack and joins the target, so it is never in both.
    EXPECT_EQ (l.presets.packs[0]->presetKeys.size(), 0u);
    EXPECT_EQ (l.presets.packs[1]->presetKeys.count ("UOne"), 1u);
    EXPECT_EQ (p.presetList.getNumRows(), 0) << "the shown pack's list was rebuilt";
    // The drop must also clear the row's target mark, or the pack would stay highlighted after the
    // drag.
    EXPECT_FALSE (l.panel().getPackItem (1)->isDropTarget);

    // Drag texts name only listed presets: others never reach a pack.
    other->itemDropped ({ juce::var (juce::Array<juce::var> { "pU../x", "pUNoSuch", "pFLead" }), nullptr, {} });
    // Of the three keys only FLead is a listed preset. It joins UOne, which the drag above put
    // here, and the two unknown keys are dropped without stopping the valid one.
    EXPECT_EQ (l.presets.packs[1]->presetKeys, (KvPresetKeySet { "FLead", "UOne" }));

    // User Presets through its row.
    l.clickRow (*p.getItemOfKind (KvLibraryPanel::User));
    EXPECT_EQ (l.presets.browserView, KvBrowserView::User);
    EXPECT_FALSE (p.packHeader->isVisible());
}

// Runs the erase question three times, each with a new fixture, because two of the answers change
// the files on disk. The pack mixes a factory key with a user key, as the two must be treated
// differently when the presets go too.
TEST (LibraryPanel, EraseAnswersAndTheFactoryNamesake)
{
    struct Case
    {
        const char* action;
        // packGone is whether the pack leaves the list and the tree; ownGone is whether the file
        // of the user preset in it is deleted. "No" removes the pack but keeps its presets, and a
        // click beside the buttons cancels both.
        bool packGone, ownGone;
    };
    for (const auto& c : { Case { "beside", false, false }, Case { "No", true, false }, Case { "Yes", true, true } })
    {
        SCOPED_TRACE (c.action);
        LibraryFixture l;
        // The pack names UOwn before its file exists. The save and loadLibrary() that follow read
        // the library again once both the pack and the preset are on disk.
        l.addPack ("Mixed", { "FLead", "UOwn" });
        l.save ("UOwn");
        l.presets.loadLibrary();
        l.openLibrary();

        auto* row = l.packRow (0);
        ASSERT_NE (row, nullptr);
        l.f.input->click (row->eraseButton);
        ASSERT_TRUE (pumpMessagesUntil ([&] { return l.popups().getTopPopup() != nullptr; }));
        auto* popup = l.popups().getTopPopup();
        EXPECT_EQ (popup->type, KvPopupType::confirmPackDelete);
        EXPECT_TRUE (popup->label->getText().contains ("Mixed"));

        if (juce::String (c.action) == "beside")
            l.f.input->click ({ 5.0f, 5.0f }, &l.popups());
        else
            l.f.input->click (juce::String (c.action) == "Yes" ? *popup->yesButton : *popup->noButton);
        pumpMessages (20);

        EXPECT_EQ (l.presets.packs.empty(), c.packGone);
        EXPECT_EQ (l.panel().getNumPackItems(), c.packGone ? 0 : 1);
        EXPECT_EQ (! l.presets.getPresetFilePath ("UOwn").existsAsFile(), c.ownGone);
        // FLead is in the pack and ULead is not. The keys differ only in their first letter, so
        // deleting by the bare name "Lead" would take the user's preset with it.
        EXPECT_TRUE (l.presets.getPresetFilePath ("ULead").existsAsFile()) << "the factory key's user namesake survives";
    }
}

// Follows one pack through the header: first unsaved, with a cover and fields that have no pack to
// belong to, then created by its name, renamed, and stripped of its cover. The steps build on each
// other, so their order matters.
TEST (LibraryPanel, CreateRenameRevertAndThePendingCover)
{
    LibraryFixture l;
    ChooserSeam chooser;
    l.addPack ("Drums");
    l.openLibrary();
    auto& p = l.panel();
    auto& h = *p.packHeader;

    l.clickRow (*p.getItemOfKind (KvLibraryPanel::CreatePack));
    ASSERT_EQ (l.presets.browserView, KvBrowserView::Pack);
    // The index -1 stands for a pack that is being written but is not in the list. It becomes a
    // real index once a valid name is entered.
    EXPECT_EQ (l.presets.browserPackIndex, -1);
    EXPECT_TRUE (h.isVisible());
    EXPECT_EQ (h.nameEditor.getText(), "");
    EXPECT_EQ (h.authorEditor.getText(), juce::SystemStats::getLogonName());
    EXPECT_EQ (h.descriptionEditor.getText(), "");
    EXPECT_TRUE (h.addImageButton.isVisible());
    EXPECT_FALSE (h.removeImageButton.isVisible());

    // A cover before the pack exists: pending, shown once the job is done.
    chooser.answer = writeCoverSource ("wide.png", 100, 50, juce::Colours::red);
    l.f.input->click (h.addImageButton);
    // The image is scaled on a worker, so the click only starts it and the test has to wait for
    // the header to show it.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return h.cover.getImage().isValid(); }, 10000));
    // The brackets hold the pack's name, which is still empty.
    EXPECT_EQ (chooser.requests.back().title, "Load image for pack []..");
    EXPECT_EQ (chooser.requests.back().patterns, "*.jpg;*.jpeg;*.gif;*.png");
    // The longer side is scaled to 200, so 100 by 50 doubles to 200 by 100.
    EXPECT_EQ (h.cover.getImage().getBounds(), juce::Rectangle<int> (0, 0, 200, 100));
    EXPECT_FALSE (h.addImageButton.isVisible());
    EXPECT_TRUE (h.removeImageButton.isVisible());
    // The folder of the chosen picture is remembered for the next time.
    EXPECT_EQ (p.imageFolder, chooser.answer.getParentDirectory());

    // Field limits: 30 characters of author, file-name characters in the name.
    l.f.input->click (h.authorEditButton);
    ASSERT_TRUE (focusForKeys (h.authorEditor));
    l.type (juce::String::repeatedString ("a", 35));
    EXPECT_EQ (h.authorEditor.getText().length(), 30);
    l.press (juce::KeyPress::escapeKey);
    EXPECT_FALSE (h.authorEditor.isVisible());
    EXPECT_EQ (h.authorEditor.getText(), juce::SystemStats::getLogonName()) << "Escape restores the user name";

    // A name of spaces creates nothing; a duplicate is refused with an empty field.
    for (const auto& typed : { juce::String ("   "), juce::String ("Drums") })
    {
        l.f.input->click (h.nameEditButton);
        ASSERT_TRUE (focusForKeys (h.nameEditor));
        l.type (typed);
        l.press (juce::KeyPress::returnKey);
        // Both names must leave the list as it was. Three spaces count as no name at all, although
        // spaces around a real name are kept further down.
        EXPECT_EQ (l.packNames(), "Drums") << typed;
    }
    ASSERT_NE (l.popups().getTopPopup(), nullptr);
    EXPECT_EQ (l.popups().getTopPopup()->type, KvPopupType::packAlreadyExists);
    // The popup is closed before the next click, which it could otherwise take.
    l.popups().closePopup (l.popups().getTopPopup());
    EXPECT_EQ (h.nameEditor.getText(), "");

    // The new pack keeps its spaces, the other fields and the pending cover.
    l.f.input->click (h.descriptionEditButton);
    ASSERT_TRUE (focusForKeys (h.descriptionEditor));
    l.type ("Loud");
    l.press (juce::KeyPress::returnKey);
    l.f.input->click (h.nameEditButton);
    ASSERT_TRUE (focusForKeys (h.nameEditor));
    l.type (" New#Pack/ ");
    l.press (juce::KeyPress::returnKey);
    ASSERT_EQ (l.presets.packs.size(), 2u);
    const auto& created = *l.presets.packs[1];
    // Typed as " New#Pack/ ": the # and the slash never enter the field, as they can't be in a
    // file name, and the outer spaces stay. Creation keeps them, whereas the rename to "  Fresh "
    // below trims them.
    EXPECT_EQ (created.name, " NewPack ");
    EXPECT_EQ (created.author, juce::SystemStats::getLogonName());
    EXPECT_EQ (created.description, "Loud");
    // The pack stores only the base name of its cover; the file is that name plus ".png" in the
    // cache folder.
    EXPECT_TRUE (created.imageName.isNotEmpty());
    EXPECT_TRUE (l.presets.imageCacheFolder.getChildFile (created.imageName + ".png").existsAsFile());
    EXPECT_EQ (l.presets.browserPackIndex, 1);
    ASSERT_NE (p.getPackItem (1), nullptr);
    EXPECT_TRUE (p.getPackItem (1)->isSelected());
    EXPECT_EQ (getPackImage (l.presets, created).getWidth(), 200);

    const auto newPackShot = saveScreenshot (*l.f.editor, "library-new-pack-1024x768");
    // The check returns a description of what is wrong, so an empty string means the rectangle is
    // filled. The header's bounds are relative to the panel, and adding the panel's position turns
    // them into screenshot coordinates.
    EXPECT_EQ (checkFilledRectangle (newPackShot, h.getBoundsInParent() + p.getPosition(), juce::Colour (0xff1b1c25)), "");

    // Renames: a table of what is typed over " NewPack ".
    struct Rename
    {
        const char* typed;
        int key;
        const char* expected;
        bool popup;
    };
    // The first three rounds leave the name unchanged, so each starts from " NewPack "; the one
    // that really renames must stay last. A name already used by another pack opens a popup, while
    // an empty one and Escape fall back quietly.
    for (const auto& r : { Rename { "Drums", juce::KeyPress::returnKey, " NewPack ", true },
                           Rename { "", juce::KeyPress::returnKey, " NewPack ", false },
                           Rename { "Other", juce::KeyPress::escapeKey, " NewPack ", false },
                           Rename { "  Fresh ", juce::KeyPress::returnKey, "Fresh", false } })
    {
        SCOPED_TRACE (r.typed);
        l.f.input->click (h.nameEditButton);
        ASSERT_TRUE (focusForKeys (h.nameEditor));
        // Typing nothing would leave the old name in the field, so the empty case deletes it. One
        // key is enough because the old text is selected when editing starts, which is also why
        // the other rounds replace it.
        if (juce::String (r.typed).isEmpty())
            l.f.input->key (juce::KeyPress::deleteKey);
        l.type (r.typed);
        l.press (r.key);
        pumpMessages (5);
        EXPECT_EQ (l.presets.packs[1]->name, r.expected);
        EXPECT_EQ (h.nameEditor.getText(), r.expected);
        EXPECT_EQ (l.popups().getTopPopup() != nullptr, r.popup);
        if (auto* top = l.popups().getTopPopup())
            l.popups().closePopup (top);
    }
    // The tree item holds a name of its own, which has to follow the pack's.
    EXPECT_EQ (p.getPackItem (1)->name, "Fresh");

    // The remove button clears the cover; the add button comes back with the notification.
    l.f.input->click (h.removeImageButton);
    pumpMessages (10);
    EXPECT_TRUE (l.presets.packs[1]->imageName.isEmpty());
    EXPECT_TRUE (h.addImageButton.isVisible());
    EXPECT_FALSE (h.removeImageButton.isVisible());

    // An unreadable picture shows the image error and changes nothing.
    chooser.answer = writeCoverSource ("broken.png", 4, 4, juce::Colours::blue);
    // The file keeps its .png name, so it still fits the chooser's patterns and fails only when
    // its content is decoded.
    chooser.answer.replaceWithText ("not a picture");
    l.f.input->click (h.addImageButton);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return l.popups().getTopPopup() != nullptr; }, 10000));
    EXPECT_EQ (l.popups().getTopPopup()->type, KvPopupType::imageLoadFailed);
    EXPECT_TRUE (l.presets.packs[1]->imageName.isEmpty());
}

// Clicks tags in the real popup first and checks panel, button label and preset list together;
// then it lays out a separate popup at chosen sizes, where the numbers are easy to follow.
TEST (LibraryPanel, GenreFilterTagsAndLabel)
{
    LibraryFixture l;
    l.openLibrary();
    auto& p = l.panel();
    auto& popup = p.genreFilterPopup;
    EXPECT_EQ (p.genreFilterButton.label, "Genre/Style");

    l.f.input->click (p.genreFilterButton);
    ASSERT_TRUE (popup.isVisible());
    EXPECT_TRUE (p.genreFilterButton.getToggleState());
    // The first entry of genreNames has no button, so button i stands for tag i + 1: buttons 0, 11
    // and 39 give the tags 1, 12 and 40.
    ASSERT_EQ ((int) popup.grid.buttons.size(), genreNames.size() - 1);

    auto& buttons = popup.grid.buttons;
    for (int i : { 0, 11, 39 })
        l.f.input->click (*buttons[(size_t) i]);
    EXPECT_EQ (p.genreFilterTags, (KvGenreTagGrid::Tags { 1, 12, 40 }));
    EXPECT_EQ (p.genreFilterButton.label, "3 genres");
    // The list has to receive the same three slots, as it is the part that shows the filtered
    // presets.
    EXPECT_EQ (p.presetList.genreTags, (std::array<std::uint8_t, 3> { 1, 12, 40 }));

    l.f.input->click (*buttons[5]);
    EXPECT_FALSE (buttons[5]->getToggleState()) << "a fourth tag is refused";
    EXPECT_EQ (p.genreFilterTags, (KvGenreTagGrid::Tags { 1, 12, 40 }));

    l.f.input->click (*buttons[0]);
    // A slot of 0 is empty. Removing tag 1 clears its slot without moving 12 and 40 forward.
    EXPECT_EQ (p.genreFilterTags, (KvGenreTagGrid::Tags { 0, 12, 40 })) << "the others keep their slots";
    EXPECT_EQ (p.genreFilterButton.label, "2 genres");
    l.f.input->click (*buttons[11]);
    // With a single tag left the label is that genre's name; two or three give a count, and none
    // gives "Genre/Style".
    EXPECT_EQ (p.genreFilterButton.label, genreNames[40]);
    EXPECT_TRUE (p.genreFilterButton.isActive);

    const auto shot = saveScreenshot (*l.f.editor, "library-genre-popup-1024x768");
    EXPECT_EQ (popup.getBounds(), juce::Rectangle<int> (p.genreFilterButton.getX() - 61, p.genreFilterButton.getBottom() + 14, 835, 431));
    EXPECT_EQ (shot.getPixelAt (p.getX() + popup.getX() + popup.getWidth() / 2, p.getY() + popup.getY() + 2), juce::Colour (0xff4c526b));

    l.f.input->click (popup.closeButton);
    EXPECT_FALSE (popup.isVisible());

    // The popup's layout at a height of 500: a 46-pixel header, a 64-pixel close button reaching
    // 9 pixels above the top, rows of 40 with gaps of 6, eight to a row.
    KvPresetGenreFilterPopup sized;
    sized.setSize (800, 500);
    EXPECT_EQ (sized.closeButton.getBounds(), juce::Rectangle<int> (734, -9, 64, 64));
    const auto& grid = sized.grid;
    // The grid keeps 32 pixels on either side and 15 above and below: 46 + 15 = 61 for its top,
    // and 61 + 424 = 485 for its bottom, 15 short of 500.
    EXPECT_EQ (grid.getBounds(), juce::Rectangle<int> (32, 61, 736, 424));
    EXPECT_EQ (grid.buttons[0]->getHeight(), 40);
    // Eight buttons fill a row, so button 8 starts the second one, 40 + 6 = 46 lower, and button 7
    // is still in the first.
    EXPECT_EQ (grid.buttons[8]->getY() - grid.buttons[0]->getY(), 46);
    EXPECT_EQ (grid.buttons[7]->getY(), grid.buttons[0]->getY());
    // From 311 to 312 high the grid keeps its size (265), yet its rows follow the popup's height:
    // the ninth row starts at 8 × (24.96 + 3.744) = 229.6 rather than 228.9.
    sized.setSize (800, 311);
    // JUCE calls resized() only when a component's size really changes. The grid stays 265 high
    // here, so the popup has to make it lay out its rows again; without that the ninth row would
    // stay at 228.
    sized.setSize (800, 312);
    ASSERT_EQ (grid.getHeight(), 265);
    EXPECT_EQ (grid.buttons[64]->getY(), 229);
    // Back to the panel's own popup: closing it with its close button must also release the filter
    // button that opened it.
    EXPECT_FALSE (p.genreFilterButton.getToggleState());

    // Reopened, it shows the panel's tags again.
    l.f.input->click (p.genreFilterButton);
    EXPECT_TRUE (buttons[39]->getToggleState());
    EXPECT_FALSE (buttons[0]->getToggleState());
    l.f.input->click (*buttons[39]);
    EXPECT_EQ (p.genreFilterButton.label, "Genre/Style");
    EXPECT_FALSE (p.genreFilterButton.isActive);
}

// Exports a pack, removes it together with its presets and imports the archive again, comparing
// the preset files as text with copies read at the start. The chooser's starting folder is checked
// along the way.
TEST (LibraryPanel, ExportAndImportThroughTheChooser)
{
    LibraryFixture l;
    ChooserSeam chooser;
    l.addPack ("Round Trip", { "UOne", "UTwo" });
    l.openLibrary();
    auto& p = l.panel();
    const auto one = l.presets.getPresetFilePath ("UOne").loadFileAsString();
    const auto two = l.presets.getPresetFilePath ("UTwo").loadFileAsString();

    const auto work = testHome().getChildFile ("pack-io");
    work.deleteRecursively();
    work.createDirectory();
    p.packFolder = work;
    // The archive lies in a subfolder, not in packFolder itself, so the checks below can tell
    // whether the folder was moved or left.
    const auto archive = work.getChildFile ("sub").getChildFile ("Round Trip.qvpack");
    archive.getParentDirectory().createDirectory();

    chooser.answer = archive;
    ASSERT_NE (l.packRow (0), nullptr);
    l.f.input->click (l.packRow (0)->exportButton);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return archive.existsAsFile(); }, 10000));
    // The file can exist before the job that writes it has finished, so its appearance alone is
    // not enough.
    l.waitForJobs();
    EXPECT_EQ (chooser.requests.back().title, "Export pack Round Trip..");
    EXPECT_EQ (chooser.requests.back().initialFile, work.getChildFile ("Round Trip"));
    EXPECT_EQ (p.packFolder, work) << "a new file leaves the folder";

    // Exporting over the existing file moves the folder there.
    l.f.input->click (l.packRow (0)->exportButton);
    l.waitForJobs();
    EXPECT_EQ (p.packFolder, archive.getParentDirectory());

    // Gone with its presets, then imported again: the same presets come back.
    l.presets.removePack (0, true);
    // The pack was removed through the manager directly, so the panel is told by hand; otherwise
    // its tree would still show the row.
    p.packsChanged();
    EXPECT_FALSE (l.presets.getPresetFilePath ("UOne").exists());

    chooser.answer = work.getChildFile ("missing.qvpack");
    ASSERT_NE (l.importRow(), nullptr);
    l.f.input->click (*l.importRow());
    // The import may not have been queued yet when the click returns, and waitForJobs() would then
    // find an empty pool and end at once.
    pumpMessages (20);
    l.waitForJobs();
    EXPECT_TRUE (l.presets.packs.empty()) << "a file that is gone imports nothing";
    EXPECT_EQ (p.packFolder, archive.getParentDirectory());

    chooser.answer = archive;
    ASSERT_NE (l.importRow(), nullptr);
    l.f.input->click (*l.importRow());
    ASSERT_TRUE (pumpMessagesUntil ([&] { return l.presets.packs.size() == 1; }, 10000));
    l.waitForJobs();
    EXPECT_EQ (chooser.requests.back().title, "Import pack..");
    EXPECT_EQ (l.packNames(), "Round Trip");
    EXPECT_EQ (l.presets.packs[0]->presetKeys, (KvPresetKeySet { "UOne", "UTwo" }));
    // Comparing the whole text shows that the archive brought back the same presets, not just
    // files of the same names.
    EXPECT_EQ (l.presets.getPresetFilePath ("UOne").loadFileAsString(), one);
    EXPECT_EQ (l.presets.getPresetFilePath ("UTwo").loadFileAsString(), two);
    EXPECT_EQ (p.getNumPackItems(), 1);
    EXPECT_FALSE (p.progressBar.isVisible()) << "hidden again when the import ends";
    work.deleteRecursively();
}

// Replaces the panel's delay function with one that only records, so the test fires the timers
// itself, in order and without waiting. Riffs are counted from 0 here.
TEST (LibraryPanel, RemixAllOnStaggeredTimersSkipsLockedRiffs)
{
    LibraryFixture l;
    auto& m = l.f.manager();
    l.openLibrary();
    auto& p = l.panel();

    std::vector<std::pair<int, std::function<void()>>> clock;
    p.callAfterDelay = [&] (int ms, std::function<void()> fn) { clock.emplace_back (ms, std::move (fn)); };

    m.sequencers[1]->setLocked (true);
    m.sequencers[4]->setLocked (true);
    std::array<KvNoteList, 6> before;
    for (size_t r = 0; r < 6; ++r)
        before[r] = m.sequencers[r]->notes;

    // triggerClick() posts its click to the message loop, so nothing is scheduled until messages
    // are pumped.
    p.remixAllButton.triggerClick();
    pumpMessages (5);
    std::vector<int> delays;
    for (auto& [ms, fn] : clock)
        delays.push_back (ms);
    // A riff's delay is its index times 33: riffs 0, 2, 3 and 5 give 0, 66, 99 and 165. The locked
    // riffs 1 and 4 get no timer, and their places stay empty instead of the later ones moving up.
    EXPECT_EQ (delays, (std::vector<int> { 0, 66, 99, 165 }));
    for (size_t r = 0; r < 6; ++r)
        EXPECT_EQ (m.sequencers[r]->notes, before[r]) << "nothing before its timer fires";

    // Each timer is its own undo step: undoing the last takes back only riff 5's remix.
    m.sequencers[3]->setLocked (true); // locked after the click: its remix leaves it alone
    for (auto& [ms, fn] : clock)
    {
        const auto steps = m.undoHistory.getUndoList().size();
        fn();
        // A depth of 0 means the callback closed the undo step it opened; left open, it would
        // swallow the next riff's remix.
        EXPECT_EQ (m.undoHistory.getDepth(), 0);
        // At most one step is added, not exactly one, because riff 3 is locked by now and its
        // callback may have nothing to record.
        EXPECT_LE (m.undoHistory.getUndoList().size(), steps + 1);
    }
    for (size_t r : { 1u, 3u, 4u })
        EXPECT_EQ (m.sequencers[r]->notes, before[r]) << r;
    const auto afterAll = m.sequencers[0]->notes;
    m.undoHistory.undo();
    EXPECT_EQ (m.sequencers[0]->notes, afterAll) << "the last step holds only the last riff's remix";
    for (int r : { 1, 3, 4 })
        m.sequencers[(size_t) r]->setLocked (false);
}

// Checks layout, colours and popup positions at two window sizes. The expected bounds are worked
// out again from the panel's size with the same rounding, so a change to the layout's percentages
// has to be made here as well.
TEST (LibraryPanel, ViewsWithAPackAndItsCoverAtTwoSizes)
{
    for (const auto size : { juce::Point<int> (1024, 768), juce::Point<int> (2048, 1536) })
    {
        const auto name = juce::String (size.x) + "x" + juce::String (size.y);
        SCOPED_TRACE (name);
        LibraryFixture l (size);
        l.addPack ("Covered", { "UOne" });
        l.openLibrary();
        auto& p = l.panel();
        if (size.x == 1024)
        {
            EXPECT_EQ (p.getBounds(), juce::Rectangle<int> (1, 48, 1022, 719));
        }

        setPackImage (l.presets, 0, writeCoverSource ("green.png", 400, 300, juce::Colour (0xff20c040)), {});
        l.waitForJobs();
        l.f.input->click (juce::Point<float> (5.0f, 5.0f), l.packRow (0));
        auto& h = *p.packHeader;
        ASSERT_TRUE (h.isVisible());
        ASSERT_TRUE (h.cover.getImage().isValid());

        const int w = p.getWidth(), ht = p.getHeight();
        // Integer division rounds each share down on its own. For the 1022 by 719 panel, topH is
        // 71, leftW 306, laneH 43 and remixH 35.
        const int topH = ht / 10, leftW = w * 30 / 100;
        // Remix All and the six riff lanes stand at the foot of the tree column.
        const int laneH = ht * 6 / 100, remixH = ht * 5 / 100;
        // Measured up from the bottom, so the rounding is absorbed by the tree and the last lane
        // ends exactly at the panel's edge. With 719 this is 719 - (35 + 258) = 426, which leaves
        // the tree 426 - 71 = 355 high.
        const int treeBottom = ht - (remixH + 6 * laneH);
        EXPECT_EQ (p.treePanel.getBounds(), juce::Rectangle<int> (0, topH, leftW, treeBottom - topH));
        for (int i = 0; i < 6; ++i)
        {
            ASSERT_NE (p.riffLanes[(size_t) i], nullptr);
            EXPECT_EQ (p.riffLanes[(size_t) i]->getBounds(), juce::Rectangle<int> (0, treeBottom + remixH + i * laneH, leftW, laneH));
        }
        EXPECT_EQ (p.remixAllButton.getY(), treeBottom + ht / 200);
        EXPECT_EQ (h.getY(), topH);
        EXPECT_EQ (h.getHeight(), ht * 25 / 100);
        EXPECT_EQ (p.presetList.getY(), h.getBottom());
        EXPECT_EQ (p.closeButton.getBounds(), juce::Rectangle<int> (w - topH, 0, topH, topH));

        const auto shot = saveScreenshot (*l.f.editor, "library-pack-cover-" + name);
        const auto origin = p.getPosition();
        EXPECT_EQ (checkFilledRectangle (shot, h.getBoundsInParent() + origin, juce::Colour (0xff1b1c25)), "");
        // The cover's position is relative to the header and the header's to the panel, so both
        // offsets and the panel's own are added to reach the screenshot's pixel.
        const auto coverCentre = h.cover.getBoundsInParent().getCentre() + h.getPosition() + origin;
        EXPECT_EQ (shot.getPixelAt (coverCentre.x, coverCentre.y), juce::Colour (0xff20c040));
        // A spot just inside the lower left corner of the tree panel, below the few rows, where
        // its plain background shows.
        const auto treeSpot = p.treePanel.getBounds().getBottomLeft().translated (2, -3) + origin;
        EXPECT_EQ (shot.getPixelAt (treeSpot.x, treeSpot.y), juce::Colour (0xff1f222c));
        for (int i = 0; i < 6; ++i)
        {
            const auto lane = p.riffLanes[(size_t) i]->getBoundsInParent() + origin;
            // The colour bar starts at the lane's left edge; the next check reads the plain
            // background near its right edge.
            EXPECT_EQ (shot.getPixelAt (lane.getX(), lane.getY() + 2), riffColours[(size_t) i]) << "lane " << i << "'s colour bar";
            EXPECT_EQ (shot.getPixelAt (lane.getRight() - 2, lane.getY() + 1), juce::Colour (0xff1c1d25)) << "lane " << i;
        }

        // The genre popup over the view.
        l.f.input->click (p.genreFilterButton);
        ASSERT_TRUE (p.genreFilterPopup.isVisible());
        const auto b = p.genreFilterButton.getBounds();
        // The products are cut to whole pixels. For 1022 by 719 they are 61 to the left, 14 below
        // the button, 835 wide and 431 high, the same numbers as in the genre filter test.
        const auto popupBounds = juce::Rectangle<int> (b.getX() - (int) (w * 0.06), b.getBottom() + (int) (ht * 0.02), (int) (w * 0.818), (int) (ht * 0.6));
        EXPECT_EQ (p.genreFilterPopup.getBounds(), popupBounds);
        const auto popupShot = saveScreenshot (*l.f.editor, "library-genre-popup-" + name);
        const auto top = popupBounds.getCentre().withY (popupBounds.getY() + 2) + origin;
        EXPECT_EQ (popupShot.getPixelAt (top.x, top.y), juce::Colour (0xff4c526b));
        const auto tag = p.genreFilterPopup.grid.buttons[0]->getScreenBounds().getCentre() - l.f.editor->getScreenPosition();
        // From the button's centre this goes up half its height and back down by one, to the row
        // just inside its top edge. A filled button would show there, while the text does not
        // reach it.
        EXPECT_EQ (popupShot.getPixelAt (tag.x, tag.y - p.genreFilterPopup.grid.buttons[0]->getHeight() / 2 + 1), juce::Colour (0xff292c3a))
            << "tag buttons that are off draw only their text on the popup's body";
        l.f.input->click (p.genreFilterButton);
        EXPECT_FALSE (p.genreFilterPopup.isVisible());

        // A newly created pack.
        l.clickRow (*p.getItemOfKind (KvLibraryPanel::CreatePack));
        // The row click empties the name field with a change notice that the editor's text value
        // delivers on the message loop, and a delivered notice puts that text back; keys typed
        // before it arrives would be wiped, which no user can do but a test sending every event
        // in one go can.
        pumpMessages (10);
        ASSERT_EQ (l.presets.browserPackIndex, -1);
        ASSERT_EQ (h.nameEditor.getText(), "");
        l.f.input->click (h.nameEditButton);
        ASSERT_TRUE (focusForKeys (h.nameEditor));
        l.type ("Fresh Pack");
        l.press (juce::KeyPress::returnKey);
        ASSERT_EQ (l.packNames(), "Covered|Fresh Pack");
        EXPECT_EQ (l.presets.browserPackIndex, 1);
        EXPECT_EQ (h.nameEditor.getText(), "Fresh Pack");
        pumpMessages (20);
        EXPECT_TRUE (p.getPackItem (1)->isSelected());
        EXPECT_TRUE (p.packsItem->isOpen());
        const auto newShot = saveScreenshot (*l.f.editor, "library-new-pack-" + name);
        EXPECT_EQ (checkFilledRectangle (newShot, h.getBoundsInParent() + origin, juce::Colour (0xff1b1c25)), "");
        // The middle of the cover's left edge. The outline is drawn just outside the cover's
        // bounds, so the loop looks at the four pixels to the left and needs only one that differs
        // from the header's colour.
        const auto edge = h.cover.getBounds().getCentre().withX (h.cover.getX()) + h.getPosition() + origin;
        bool outlined = false;
        for (int dx = 1; dx <= 4; ++dx)
            outlined = outlined || newShot.getPixelAt (edge.x - dx, edge.y) != juce::Colour (0xff1b1c25);
        EXPECT_TRUE (outlined) << "the empty cover's outline";
    }
}

// Tests the cover functions on a manager without an editor. Results are seen through the packs,
// through the listener's record of notifications, and through a pending pair for an image that has
// no pack yet.
TEST (PackCovers, ScaledCachedNeverSharedAndCleared)
{
    EXPECT_EQ (scalePackImage (juce::Image (juce::Image::RGB, 100, 50, true), 200.0f).getBounds(), juce::Rectangle<int> (0, 0, 200, 100));
    EXPECT_EQ (scalePackImage (juce::Image (juce::Image::RGB, 1000, 2000, true), 200.0f).getBounds(), juce::Rectangle<int> (0, 0, 100, 200));
    // The longer side becomes 200 whether the picture is enlarged or reduced, and the other
    // follows: 2 × 200 / 3 = 133.3 is cut to 133.
    EXPECT_EQ (scalePackImage (juce::Image (juce::Image::RGB, 3, 2, true), 200.0f).getBounds(), juce::Rectangle<int> (0, 0, 200, 133));

    staterec::ManagerHolder holder;
    auto& presets = *holder.manager.presetManager;
    librarytest::drainPopups (holder.manager);
    struct Recorder : KvPresetManager::Listener
    {
        std::vector<int> changed;
        // Keeps the indexes in the order of the calls, so a test can check which packs were
        // announced, how often and in what sequence.
        void packImageChanged (std::int16_t index) override { changed.push_back (index); }
    } recorder;
    presets.addListener (&recorder);
    auto waitForJobs = [&] {
        EXPECT_TRUE (pumpMessagesUntil ([&] { return holder.manager.threadPool->getNumJobs() == 0; }, 10000));
        pumpMessages (10);
    };

    for (const char* name : { "A", "B" })
    {
        auto pack = std::make_unique<KvPackInfo>();
        pack->name = name;
        presets.packs.push_back (std::move (pack));
    }

    // The same picture for two packs gives each its own file.
    const auto source = writeCoverSource ("same.png", 64, 32, juce::Colours::orange);
    setPackImage (presets, 0, source, {});
    // Waiting between the two covers fixes the order of the notifications, which is compared as 0,
    // 1 below.
    waitForJobs();
    setPackImage (presets, 1, source, {});
    waitForJobs();
    const auto a = presets.packs[0]->imageName, b = presets.packs[1]->imageName;
    // The name begins with that of the source file, and what follows the dash differs between the
    // two packs, so removing one cover can't take away the other's file. An image that comes
    // without a file starts with "img-" instead.
    EXPECT_TRUE (a.startsWith ("same-")) << a;
    EXPECT_NE (a, b);
    EXPECT_EQ (recorder.changed, (std::vector<int> { 0, 1 }));
    EXPECT_EQ (getPackImage (presets, *presets.packs[1]).getBounds(), juce::Rectangle<int> (0, 0, 200, 100));

    // An image without a file, into the pending pair; a pair that is gone by then is left alone.
    auto pending = std::make_shared<KvPackCover>();
    // With index -1 no pack is touched; the name and the scaled image are put into the pair that
    // the caller holds.
    setPackImage (presets, -1, {}, juce::Image (juce::Image::RGB, 10, 10, true), pending);
    waitForJobs();
    EXPECT_TRUE (pending->name.startsWith ("img-"));
    EXPECT_EQ (pending->image.getWidth(), 200);
    auto gone = std::make_shared<KvPackCover>();
    setPackImage (presets, -1, {}, juce::Image (juce::Image::RGB, 10, 10, true), gone);
    // Drops the test's reference while the job may still be waiting or running. There is nothing
    // to compare afterwards: the point is that the job ends normally without its receiver.
    gone.reset();
    waitForJobs();

    // A cache file that is not a PNG is no picture.
    ASSERT_TRUE (presets.imageCacheFolder.getChildFile (b + ".png").replaceWithText ("text"));
    juce::ImageCache::releaseUnusedImages();
    presets.packs[1]->imageName = b;
    juce::ImageCache::setCacheTimeout (0);

    // Neither file nor image: cleared at once.
    recorder.changed.clear();
    setPackImage (presets, 0, presets.imageCacheFolder.getChildFile ("nothing.png"), {});
    // Checked before any wait, because clearing involves no job: the name is empty and the
    // listener has been called by the time setPackImage() returns.
    EXPECT_TRUE (presets.packs[0]->imageName.isEmpty());
    EXPECT_EQ (recorder.changed, (std::vector<int> { 0 }));
    waitForJobs();
    // A path without a file counts as no picture and raises no popup, unlike a file that exists
    // but can't be decoded.
    EXPECT_TRUE (librarytest::drainPopups (holder.manager).empty());
    // The recorder is destroyed before the holder, being declared after it, so it has to leave the
    // manager's listener list first.
    presets.removeListener (&recorder);
    presets.imageCacheFolder.deleteRecursively();
    presets.libraryFile.deleteFile();
}
