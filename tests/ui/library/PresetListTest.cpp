// The preset list and its rows in a real window over real preset files in the temporary HOME:
// the rebuild by view, tags and search, stepping, selection kept by key, renaming and deleting
// through the row's controls, and the library's name filter and search box.
#include "support/UiHarness.h"

#include "library/PopupDrain.h"
#include "library/StateRecordFixture.h"
#include "ui/library/KvFileNameFilter.h"
#include "ui/library/KvPresetList.h"
#include "ui/library/KvSearchBox.h"
#include "ui/library/PresetRowProbe.h"

#include <gtest/gtest.h>

using namespace lurvex::test;
using PresetComponent = KvPresetList::PresetItem::PresetComponent;

namespace
{
// The library view's stand-in: the drag container the rows look for.
struct Host : juce::Component, juce::DragAndDropContainer
{
};

// Gives each test a list over three factory and three user presets. The first letter of a key
// tells the two kinds apart, F or U, and the names on show leave it out. The view is not set here,
// so a test sets presets.browserView and then rebuilds or filters the list itself.
class PresetListTest : public PresetListFixture
{
protected:
    Host host;

    void SetUp() override
    {
        PresetListFixture::SetUp();
        presets.factoryPresets = { KvPresetManager::zeroStateKey, "FAlpha Lead", "FBeta Pad" };
        const std::uint8_t tags5[3] = { 5, 0, 0 }, tags12[3] = { 12, 3, 0 }, none[3] = { 0, 0, 0 };
        ASSERT_TRUE (presets.savePreset ("UBass 1", tags5));
        ASSERT_TRUE (presets.savePreset ("UChord 2", tags12));
        // The accented name goes through fromUTF8 because a juce::String made straight from a char
        // pointer expects plain ASCII.
        ASSERT_TRUE (presets.savePreset (juce::String::fromUTF8 ("UZéro été"), none));
        presets.loadLibrary();
        // The size matters to the tests below: the drag threshold is reckoned from the width of
        // 600 and the scroll range from the height of 500.
        host.setSize (600, 500);
        showListIn (host);
    }

    juce::StringArray keys() const { return listedKeys (*list); }

    // Pumps messages first so that the list can make its row components after a rebuild. The
    // result can be null, and a rebuild can do away with the component, so fetch it again after
    // each one instead of keeping the pointer.
    PresetComponent* componentFor (const juce::String& key)
    {
        pumpMessages (30);
        return findPresetRow (*list, key);
    }
};
} // namespace

TEST (FileNameFilter, KeepsLettersOfEveryScriptDigitsAndTheExtraCharacters)
{
    struct Case
    {
        const char* input;
        const char* expected;
    };
    // The second argument names what is kept besides letters and digits. In the first case the
    // hash, slash, dot and tab go while the space and brackets stay, so 2.0 becomes 20.
    for (const auto& c : { Case { "Deep #Bass/2.0\t(x)", "Deep Bass20(x)" }, Case { "a-b_c d", "a-b_c d" },
                           Case { "Été à Zürich", "Été à Zürich" }, Case { "!@$%^&*", "" }, Case { "Ωμέγα 7", "Ωμέγα 7" } })
        EXPECT_EQ (KvFileNameFilter::filter (juce::String::fromUTF8 (c.input), " -_()"), juce::String::fromUTF8 (c.expected)) << c.input;

    juce::TextEditor editor;
    // The true hands the filter to the editor, which deletes it.
    editor.setInputFilter (new KvFileNameFilter (" -_()"), true);
    editor.insertTextAtCaret ("My/Preset#1");
    EXPECT_EQ (editor.getText(), "MyPreset1");
}

TEST (SearchBox, PlaceholderLayoutAndClear)
{
    KvSearchBox box;
    juce::StringArray seen;
    box.onTextChanged = [&] (juce::String t) { seen.add (t); };
    box.setSize (300, 30);
    // The button is a square of the box's height at the right end: 300 - 30 = 270. The editor
    // starts at 0.45 * 30 = 13.5, rounded to 14, and is 270 - 14 = 256 wide.
    EXPECT_EQ (box.clearButton.getBounds(), juce::Rectangle<int> (270, 0, 30, 30));
    EXPECT_EQ (box.editor.getBounds(), juce::Rectangle<int> (14, 0, 256, 30)) << "0.45 h in, up to the clear button";
    // Taller than wide: a square of 100 does not fit, so the button is held to the width of 30 and
    // nothing is left for the editor.
    box.setSize (30, 100);
    EXPECT_EQ (box.clearButton.getBounds(), juce::Rectangle<int> (0, 0, 30, 100));
    EXPECT_EQ (box.editor.getWidth(), 0);

    box.setSize (300, 30);
    DesktopWindow window (box);
    PeerInput input (box);
    // triggerClick only posts the click, so without the pump the check below would pass before
    // anything had happened.
    box.clearButton.triggerClick();
    pumpMessages (20);
    EXPECT_TRUE (seen.isEmpty()) << "clearing an empty field calls nothing";

    input.click (box.editor);
    box.editor.grabKeyboardFocus(); // the window of an Xvfb test is not given the focus
    for (auto ch : juce::String ("ab/c"))
    {
        input.key (ch, {}, ch);
        pumpMessages (10); // the editor reports changes asynchronously
    }
    EXPECT_EQ (box.getText(), "abc");
    // Only the last report is compared, as the text may be reported after each key. The check
    // after it covers the earlier reports, so the slash must not show up even for a moment.
    EXPECT_EQ (seen[seen.size() - 1], "abc");
    EXPECT_FALSE (seen.joinIntoString ("|").containsChar ('/'));
    // The middle of the clear button, which spans x from 270 to 300.
    input.click ({ 285.0f, 15.0f });
    pumpMessages (20);
    EXPECT_EQ (box.getText(), "");
    EXPECT_EQ (seen[seen.size() - 1], "");
}

TEST_F (PresetListTest, RebuildByViewTagsAndSearch)
{
    struct Case
    {
        KvBrowserView view;
        std::array<std::uint8_t, 3> tags;
        const char* search;
        const char* expected;
    };
    // A tag of 0 asks for nothing, and one match among the tags is enough: 5 and 12 together list
    // both Bass 1 and Chord 2. The position does not matter, as 3 in the third place finds Chord
    // 2, which holds it second. The search ignores case and covers the whole key, so "f" finds the
    // factory presets by their first letter alone.
    const Case cases[] = {
        { KvBrowserView::All, { 0, 0, 0 }, "", "FAlpha Lead|FBeta Pad|FZero State|UBass 1|UChord 2|UZéro été" },
        { KvBrowserView::Factory, { 0, 0, 0 }, "", "FAlpha Lead|FBeta Pad|FZero State" },
        { KvBrowserView::User, { 0, 0, 0 }, "", "UBass 1|UChord 2|UZéro été" },
        { KvBrowserView::All, { 5, 12, 0 }, "", "UBass 1|UChord 2" },
        { KvBrowserView::All, { 0, 0, 3 }, "", "UChord 2" },
        { KvBrowserView::All, { 0, 0, 0 }, "CHORD", "UChord 2" },
        { KvBrowserView::All, { 0, 0, 0 }, "f", "FAlpha Lead|FBeta Pad|FZero State" },
        { KvBrowserView::User, { 0, 0, 0 }, "RO é", "UZéro été" },
        { KvBrowserView::Pack, { 0, 0, 0 }, "", "" },
        { (KvBrowserView) 6, { 0, 0, 0 }, "", "" },
    };
    for (const auto& c : cases)
    {
        // The view is written straight into the manager, which rebuilds nothing by itself; the
        // setFilter call below does the rebuild.
        presets.browserView = c.view;
        presets.browserPackIndex = -1;
        list->setFilter (juce::String::fromUTF8 (c.search), c.tags[0], c.tags[1], c.tags[2]);
        EXPECT_EQ (keys().joinIntoString ("|"), juce::String::fromUTF8 (c.expected)) << (int) c.view << " " << c.search;
    }

    // A damaged file fails every tag test, stops nothing, and is listed without a tag filter:
    // no file is opened then.
    presets.getPresetFilePath ("UBass 1").replaceWithText ("damaged");
    presets.browserView = KvBrowserView::User;
    // Bass 1 was saved with tag 5 and would match, but its tags can no longer be read; Chord 2
    // matches through 12.
    list->setFilter ({}, 5, 12, 0);
    EXPECT_EQ (keys().joinIntoString ("|"), "UChord 2");
    // The library is not loaded again after this, so the key of the deleted file is still listed
    // below.
    presets.getPresetFilePath ("UChord 2").deleteFile();
    list->setFilter ({}, 0, 0, 0);
    EXPECT_EQ (keys().joinIntoString ("|"), juce::String::fromUTF8 ("UBass 1|UChord 2|UZéro été"));
}

TEST_F (PresetListTest, ScrollKeptAndClampedHorizontalReset)
{
    list->rowUnitHeight = 2000; // rows of 140 px: six rows overflow 500 px
    presets.browserView = KvBrowserView::All;
    list->rebuildPresetList (false);
    pumpMessages (30);
    list->getViewport()->setViewPosition (0, 300);
    // Each of the six keys contains a space, so this rebuild keeps all the rows. They make 6 * 140
    // = 840 px, which allows scrolling to 340, so 300 is still valid.
    list->setFilter (" ", 0, 0, 0);
    pumpMessages (30);
    EXPECT_EQ (list->getViewport()->getViewPositionY(), 300);
    // One row of 140 px is left, which fits the view, so the only valid position is 0.
    list->setFilter ("Beta", 0, 0, 0);
    pumpMessages (30);
    EXPECT_EQ (list->getViewport()->getViewPositionY(), 0) << "clamped to the shorter list";
}

TEST_F (PresetListTest, LoadAdjacentPresetWrapsAndStartsAtTheTop)
{
    presets.browserView = KvBrowserView::User;
    struct Case
    {
        const char* current;
        int direction;
        const char* expected;
    };
    // The user view holds three rows, so stepping past either end wraps round. FBeta Pad is not in
    // that view, and then both directions load the first row.
    for (const auto& c : { Case { "UBass 1", 1, "UChord 2" }, Case { "UBass 1", -1, "UZéro été" }, Case { "UZéro été", 1, "UBass 1" },
                           Case { "FBeta Pad", 1, "UBass 1" }, Case { "FBeta Pad", -1, "UBass 1" } })
    {
        // Sets the key alone, without loading the preset, as the step only needs a starting point.
        presets.currentPresetKey = juce::String::fromUTF8 (c.current);
        list->loadAdjacentPreset ((std::int8_t) c.direction);
        EXPECT_EQ (presets.currentPresetKey, juce::String::fromUTF8 (c.expected)) << c.current << " " << c.direction;
    }
    EXPECT_EQ (list->getNumRows(), 3) << "the first step built the list";

    presets.browserView = KvBrowserView::Pack;
    list->rebuildPresetList (false);
    presets.currentPresetKey = "UBass 1";
    list->loadAdjacentPreset (1);
    EXPECT_EQ (presets.currentPresetKey, "UBass 1") << "an empty view loads nothing";
}

TEST_F (PresetListTest, SelectionAndOpennessSurviveARebuildByKey)
{
    presets.browserView = KvBrowserView::User;
    list->rebuildPresetList (false);
    list->selectPreset ("UChord 2");
    list->getRow (1)->setOpen (true);
    // The row opens in steps, so its height is final only once the animation has ended.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return ! list->getRow (1)->isAnimating(); }));
    EXPECT_EQ (list->getRow (1)->heightPercent, 15);

    // With true the selection and the open row are carried over by key; with false, as further
    // down, the selection is dropped.
    list->rebuildPresetList (true);
    // Fetched again, because the rebuild may have replaced the row's item.
    auto* row = list->getRow (1);
    EXPECT_TRUE (row->isSelected());
    EXPECT_TRUE (row->isOpen());
    EXPECT_EQ (row->heightPercent, 15) << "restored open at once";
    EXPECT_FALSE (row->isAnimating());

    list->getRow (0)->setOpen (true);
    EXPECT_FALSE (list->getRow (1)->isOpen()) << "opening a row closes the open one";

    list->rebuildPresetList (false);
    EXPECT_EQ (list->getNumSelectedItems(), 0);
    // A key that is not in the list selects nothing and raises no error.
    list->selectPreset ("UNone");
    EXPECT_EQ (list->getNumSelectedItems(), 0);
}

TEST_F (PresetListTest, RenameFlowsThroughTheRow)
{
    presets.browserView = KvBrowserView::User;
    list->rebuildPresetList (false);
    PeerInput input (host);
    // Looks the row up by key on every call, since an earlier rename may have rebuilt the list.
    // The single backspace has to clear the whole old name, or "Chord 2" below would not come out
    // as a taken name; it relies on the edit button leaving the text selected.
    auto typeAndPress = [&] (const juce::String& text, int finalKey) {
        auto* row = componentFor ("UBass 1");
        EXPECT_NE (row, nullptr);
        if (row == nullptr)
            return;
        input.click (row->editButton);
        EXPECT_TRUE (row->nameEditor.isVisible());
        row->nameEditor.grabKeyboardFocus();
        input.key (juce::KeyPress::backspaceKey);
        for (auto ch : text)
            input.key (ch, {}, ch);
        if (finalKey != 0)
            input.key (finalKey);
        pumpMessages (20);
    };

    typeAndPress ("Other", juce::KeyPress::escapeKey);
    EXPECT_EQ (keys().joinIntoString ("|"), juce::String::fromUTF8 ("UBass 1|UChord 2|UZéro été"));
    // The field goes back to the name without the key's leading U.
    EXPECT_EQ (componentFor ("UBass 1")->nameEditor.getText(), "Bass 1");

    typeAndPress ("   ", juce::KeyPress::returnKey);
    EXPECT_TRUE (presets.getPresetFilePath ("UBass 1").existsAsFile()) << "a blank name reverts";
    // A blank name that got through would be trimmed to nothing and leave a file that is only an
    // extension.
    EXPECT_FALSE (presets.userFolder.getChildFile (".kvp").exists());

    typeAndPress ("Chord 2", juce::KeyPress::returnKey);
    EXPECT_TRUE (presets.getPresetFilePath ("UBass 1").existsAsFile()) << "a taken name is refused";
    bool refusedAsTaken = false;
    // Looks through all the popups, since the one sought need not be the first.
    for (const auto& popup : librarytest::drainPopups (manager))
        refusedAsTaken = refusedAsTaken || popup.first == KvPopupType::presetAlreadyExists;
    EXPECT_TRUE (refusedAsTaken);

    typeAndPress ("  Zed Bass ", juce::KeyPress::returnKey);
    EXPECT_EQ (keys().joinIntoString ("|"), juce::String::fromUTF8 ("UChord 2|UZéro été|UZed Bass")) << "trimmed and sorted";
    // The typed name has no leading U; the renamed preset's key has it again.
    EXPECT_TRUE (presets.getPresetFilePath ("UZed Bass").existsAsFile());
}

TEST_F (PresetListTest, DeleteAnsweredAfterTheRowWasRebuiltAway)
{
    PopupSink sink (manager.popupController);
    // Returns positions in sink.messages instead of a bare count, because sink.answer takes such a
    // position. Popups of other types may lie between the questions.
    auto questions = [&] {
        std::vector<size_t> found;
        for (size_t i = 0; i < sink.messages.size(); ++i)
            if (sink.messages[i].type == KvPopupType::confirmPresetDelete)
                found.push_back (i);
        return found;
    };
    presets.browserView = KvBrowserView::User;
    list->rebuildPresetList (false);
    PeerInput input (host);
    auto* row = componentFor ("UChord 2");
    ASSERT_NE (row, nullptr);
    input.click (*row);
    // The delete key goes to the component with the keyboard focus, which the test window may not
    // get from the click alone.
    row->grabKeyboardFocus();
    EXPECT_TRUE (input.key (juce::KeyPress::deleteKey));
    ASSERT_TRUE (pumpMessagesUntil ([&] { return questions().size() == 1; }));
    EXPECT_EQ (sink.messages[questions()[0]].text, "Chord 2");

    list->rebuildPresetList (true); // the row that asked is gone
    // Answer 0 is No and 1 is Yes.
    ASSERT_TRUE (sink.answer (questions()[0], 0));
    EXPECT_TRUE (presets.getPresetFilePath ("UChord 2").existsAsFile()) << "No keeps the preset";

    componentFor ("UChord 2")->deleteButton.triggerClick();
    ASSERT_TRUE (pumpMessagesUntil ([&] { return questions().size() == 2; }));
    // This time the selection is dropped as well, so the Yes below can only find its preset by
    // what the question itself kept, not through the row or the selection.
    list->rebuildPresetList (false);
    ASSERT_TRUE (sink.answer (questions()[1], 1));
    EXPECT_FALSE (presets.getPresetFilePath ("UChord 2").existsAsFile());
    EXPECT_EQ (keys().joinIntoString ("|"), juce::String::fromUTF8 ("UBass 1|UZéro été"));

    // A factory row has no delete: the key does nothing.
    presets.browserView = KvBrowserView::Factory;
    list->rebuildPresetList (false);
    auto* factoryRow = componentFor ("FBeta Pad");
    ASSERT_NE (factoryRow, nullptr);
    input.click (*factoryRow);
    factoryRow->grabKeyboardFocus();
    input.key (juce::KeyPress::deleteKey);
    // A question would come up with a delay, so the count is read only after the messages have
    // run.
    pumpMessages (30);
    EXPECT_EQ (questions().size(), 2u);

    // An answer that comes after the list itself is gone does nothing.
    componentFor ("FBeta Pad");
    presets.browserView = KvBrowserView::User;
    list->rebuildPresetList (false);
    componentFor ("UBass 1")->deleteButton.triggerClick();
    ASSERT_TRUE (pumpMessagesUntil ([&] { return questions().size() == 3; }));
    // The question is still open when window and list are destroyed. The answer is again 1, which
    // deleted Chord 2 above, yet here the file must stay.
    window.reset();
    list.reset();
    ASSERT_TRUE (sink.answer (questions()[2], 1));
    EXPECT_TRUE (presets.getPresetFilePath ("UBass 1").existsAsFile());
}

TEST_F (PresetListTest, ShiftRangesDragTextsAndTheThreshold)
{
    presets.browserView = KvBrowserView::All;
    list->rebuildPresetList (false);
    PeerInput input (host);
    input.click (*componentFor ("FBeta Pad"));
    // The peer takes held keys from the keyboard state, which a synthetic event does not set.
    juce::ModifierKeys::currentModifiers = juce::ModifierKeys::shiftModifier;
    input.click (*componentFor ("UChord 2"), juce::ModifierKeys::shiftModifier);
    // This state is global: left set, it would turn the presses below into shift presses.
    juce::ModifierKeys::currentModifiers = {};
    EXPECT_EQ (list->getNumSelectedItems(), 4) << "Beta Pad through Chord 2";

    // The key's first letter is dropped before the length is measured. Thirty characters stay
    // whole; thirty-one are cut to 29 and two dots.
    EXPECT_EQ (KvPresetList::PresetItem::dragName ("U" + juce::String::repeatedString ("x", 30)), juce::String::repeatedString ("x", 30));
    EXPECT_EQ (KvPresetList::PresetItem::dragName ("U" + juce::String::repeatedString ("x", 31)),
               juce::String::repeatedString ("x", 29) + "..");

    // 10 % of 600 px: 60 px of travel do not start a drag, 61 do.
    auto* row = componentFor ("UBass 1");
    ASSERT_NE (row, nullptr);
    const auto start = juce::Point<float> (300.0f, 20.0f);
    input.press (start, row);
    input.dragTo (start + juce::Point<float> (60.0f, 0.0f), row);
    EXPECT_FALSE (row->dragStarted);
    EXPECT_FALSE (host.isDragAndDropActive());
    // Travel is measured from the press and not from the last position, so this last step of 1 px
    // is enough to start the drag.
    input.dragTo (start + juce::Point<float> (61.0f, 0.0f), row);
    EXPECT_TRUE (row->dragStarted);
    ASSERT_TRUE (host.isDragAndDropActive());
    // Four rows were selected above, Bass 1 among them, yet the description has a single entry:
    // the letter p followed by the key of the dragged row.
    EXPECT_EQ (host.getCurrentDragDescription().size(), 1);
    EXPECT_EQ (host.getCurrentDragDescription()[0].toString(), "pUBass 1");
    // Ends the drag and lets its messages run, so that none is still active when the fixture is
    // taken down.
    input.release (start + juce::Point<float> (61.0f, 0.0f), row);
    pumpMessages (30);
}
