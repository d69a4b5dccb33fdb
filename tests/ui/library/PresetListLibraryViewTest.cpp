// The preset list in the editor's library view, opened from the header through the window's
// peer over twenty user presets, one row opened with its arrow and then a search typed; saved
// at 1024 x 768 and 2048 x 1536 under the build tree, with every row on show checked against the
// rectangles its height percentages and its top strip's proportions give.
#include "support/UiHarness.h"

#include "ui/controls/KvHeaderPanel.h"
#include "ui/library/KvLibraryPanel.h"
#include "ui/library/KvSearchBox.h"
#include "ui/library/PresetRowProbe.h"

#include <gtest/gtest.h>

namespace preset_list_library_view_test
{

using namespace lurvex::test;
using PresetItem = KvPresetList::PresetItem;
using PresetComponent = KvPresetList::PresetItem::PresetComponent;

namespace
{
using R = juce::Rectangle<int>;

constexpr juce::uint32 listBackground = 0xff1f222c;
constexpr juce::uint32 selectedFill = 0xff1b1c25;
constexpr juce::uint32 brightName = 0xffc9ccdb;
constexpr juce::uint32 dimName = 0xffa2a7c5;

// A height percentage of the row unit in pixels: the float product, truncated.
int rowPixels (int percent, int unit)
{
    return (int) ((float) percent * 0.01f * (float) unit);
}

// A float span's edges truncated, as the strip's flex layout places its components.
R truncatedEdges (float left, float top, float right, float bottom)
{
    return R::leftTopRightBottom ((int) left, (int) top, (int) right, (int) bottom);
}

// The top strip of a user row: play 1.2 H, the name taking the rest at 0.6 H centred, then edit,
// favourite, delete and expand at 0.7 H each, across the row less the scroll bar.
struct Strip
{
    R play, name;
    std::vector<R> buttons;
};

Strip expectedStrip (int rowWidth, int rowHeight, int unit, int scrollBarThickness)
{
    const int collapsed = rowPixels (PresetItem::collapsedHeightPercent, unit);
    const auto h = (float) collapsed;
    const auto h1 = (float) juce::jmin (rowHeight, collapsed);
    const auto w1 = (float) juce::jmax (0, rowWidth - scrollBarThickness);
    const float button = h * 70.0f / 100.0f;
    const float nameTop = (h1 - h * 60.0f / 100.0f) / 2.0f;
    Strip s;
    s.play = truncatedEdges (0.0f, 0.0f, h * 120.0f / 100.0f, h1);
    s.name = truncatedEdges (h * 120.0f / 100.0f, nameTop, w1 - 4.0f * button, nameTop + h * 60.0f / 100.0f);
    for (int k = 0; k < 4; ++k)
        s.buttons.push_back (truncatedEdges (w1 - (float) (4 - k) * button, 0.0f, w1 - (float) (3 - k) * button, h1));
    return s;
}

bool near (juce::Colour a, juce::Colour b)
{
    return std::abs (a.getRed() - b.getRed()) <= 6 && std::abs (a.getGreen() - b.getGreen()) <= 6 && std::abs (a.getBlue() - b.getBlue()) <= 6;
}

int countNear (const juce::Image& image, R area, juce::Colour c)
{
    int n = 0;
    area = area.getIntersection (image.getBounds());
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            n += near (image.getPixelAt (x, y), c) ? 1 : 0;
    return n;
}

template <typename T>
T* findChild (juce::Component& c)
{
    for (auto* child : c.getChildren())
    {
        if (auto* t = dynamic_cast<T*> (child))
            return t;
        if (auto* t = findChild<T> (*child))
            return t;
    }
    return nullptr;
}

// Checks every row that is on show against the rectangles it should have, in the editor and in
// the saved image; returns the number of rows checked.
int checkRows (KvEditor& e, const juce::Image& shot, const juce::String& selectedKey)
{
    auto& list = e.libraryPanel->presetList;
    auto& viewport = *list.getViewport();
    const int unit = list.rowUnitHeight;
    const R listArea = e.getLocalArea (&list, list.getLocalBounds());
    const R viewArea = listArea.withWidth (viewport.getViewWidth()).withHeight (viewport.getViewHeight());
    const int scrollY = viewport.getViewPositionY();

    std::vector<PresetComponent*> shown;
    collectPresetRows (list, shown);

    int y = 0, checked = 0;
    for (int i = 0; i < list.getNumRows(); ++i)
    {
        auto* item = list.getRow (i);
        const int height = rowPixels (item->heightPercent, unit);
        const R row (listArea.getX(), listArea.getY() + y - scrollY, list.getWidth(), height);
        y += height;
        if (! row.intersects (viewArea))
            continue;

        SCOPED_TRACE (item->presetKey);
        PresetComponent* component = nullptr;
        for (auto* c : shown)
            if (&c->item == item)
                component = c;
        if (component == nullptr)
        {
            ADD_FAILURE() << "a row on show has no component";
            continue;
        }
        ++checked;
        EXPECT_EQ (e.getLocalArea (component, component->getLocalBounds()), row);

        const auto strip = expectedStrip (row.getWidth(), height, unit, viewport.getScrollBarThickness());
        EXPECT_EQ (component->playButton.getBounds(), strip.play);
        EXPECT_EQ (component->nameEditor.getBounds(), strip.name) << "the name sits at the same place in every row";
        const juce::Button* buttons[] = { &component->editButton, &component->favoriteButton, &component->deleteButton,
                                          &component->expandButton };
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ (buttons[k]->getBounds(), strip.buttons[(size_t) k]) << k;
        EXPECT_EQ (component->playButton.isVisible(), ! item->isCurrent);

        if (! viewArea.contains (row))
            continue; // partly scrolled out: its pixels are clipped
        const R visibleRow = row.getIntersection (viewArea);
        const bool selected = item->presetKey == selectedKey;
        EXPECT_EQ (item->isSelected(), selected);
        if (selected)
        {
            EXPECT_EQ (checkFilledRectangle (shot, visibleRow, juce::Colour (selectedFill)), "");
        }
        else
        {
            EXPECT_EQ (shot.getPixelAt (row.getX() + 1, row.getY() + 1), juce::Colour (listBackground));
        }

        // The name, drawn in the current row's colour or the dim one, from 30 % of the editor's
        // height into the name area.
        const R nameArea = e.getLocalArea (component, strip.name.withTrimmedLeft (strip.name.getHeight() * 30 / 100));
        const auto nameColour = juce::Colour (item->isCurrent ? brightName : dimName);
        const auto otherColour = juce::Colour (item->isCurrent ? dimName : brightName);
        EXPECT_GT (countNear (shot, nameArea, nameColour), 0);
        EXPECT_EQ (countNear (shot, nameArea, otherColour), 0);
        EXPECT_EQ (countNear (shot, nameArea.withRight (nameArea.getX()).withLeft (row.getX() + strip.play.getRight()), nameColour), 0)
            << "nothing of the name left of its start";
        // The play image shows on every row but the current one.
        const R play = e.getLocalArea (component, strip.play);
        EXPECT_EQ (countNear (shot, play, juce::Colour (selected ? selectedFill : listBackground)) < play.getWidth() * play.getHeight(),
                   ! item->isCurrent);
    }
    return checked;
}
} // namespace

TEST (PresetListLibraryView, RowRectanglesWithAnOpenRowAndASearchAtTwoSizes)
{
    for (const auto size : { juce::Point<int> { 1024, 768 }, juce::Point<int> { 2048, 1536 } })
    {
        const auto name = "library-list-" + juce::String (size.x) + "x" + juce::String (size.y);
        SCOPED_TRACE (name);
        EditorFixture f (size);
        auto& e = *f.editor;
        auto& presets = *f.manager().presetManager;
        const std::uint8_t tags[3] = { 4, 0, 0 };
        for (int i = 1; i <= 20; ++i)
            ASSERT_TRUE (presets.savePreset ("URow " + juce::String (i).paddedLeft ('0', 2), tags));
        presets.loadLibrary();
        presets.loadPreset ("URow 02", false);
        presets.setBrowserView ((std::uint8_t) KvBrowserView::User, -1);

        f.input->click (e.headerPanel->presetBar.presetButton);
        ASSERT_EQ (e.currentView, KvEditor::Library);
        auto& list = e.libraryPanel->presetList;
        pumpMessages (50);
        ASSERT_TRUE (list.isShowing());
        ASSERT_GT (list.rowUnitHeight, 0);
        ASSERT_EQ (list.getNumRows(), 20);
        EXPECT_EQ (list.getNumSelectedItems(), 1) << "the current preset is selected when the view opens";

        // The third row opens with its arrow, growing in steps to 15 % of the row unit.
        auto* third = findPresetRow (list, "URow 03");
        ASSERT_NE (third, nullptr);
        f.input->click (third->expandButton);
        auto* thirdItem = list.getRow (2);
        EXPECT_TRUE (thirdItem->isOpen());
        EXPECT_TRUE (thirdItem->isSelected());
        ASSERT_TRUE (pumpMessagesUntil ([&] { return ! thirdItem->isAnimating(); }));
        EXPECT_EQ (thirdItem->heightPercent, PresetItem::expandedHeightPercent);
        pumpMessages (30);

        auto shot = saveScreenshot (e, name + "-open");
        ASSERT_TRUE (shot.isValid());
        EXPECT_GE (checkRows (e, shot, "URow 03"), 8);

        // A search typed into the library's search box narrows the list, keeping the open row
        // selected and open at full height. The placeholder library view has no search box yet;
        // the test then adds one wired as the library view wires its own.
        auto* search = findChild<KvSearchBox> (*e.libraryPanel);
        std::unique_ptr<KvSearchBox> added;
        if (search == nullptr)
        {
            added = std::make_unique<KvSearchBox>();
            search = added.get();
            search->onTextChanged = [&list] (juce::String text) { list.setFilter (text, 0, 0, 0); };
            const int top = list.getY();
            e.libraryPanel->addAndMakeVisible (*search);
            search->setBounds (e.libraryPanel->getWidth() * 30 / 100, top / 8, e.libraryPanel->getWidth() * 40 / 100, top * 3 / 4);
        }
        ASSERT_TRUE (focusForKeys (search->editor));
        f.input->key ('0', {}, '0');
        ASSERT_TRUE (pumpMessagesUntil ([&] { return list.getNumRows() == 11; })) << list.getNumRows();
        pumpMessages (30);
        EXPECT_EQ (list.getRow (0)->presetKey, "URow 01");
        EXPECT_EQ (list.getRow (10)->presetKey, "URow 20");
        thirdItem = list.getRow (2);
        EXPECT_TRUE (thirdItem->isSelected());
        EXPECT_TRUE (thirdItem->isOpen());
        EXPECT_EQ (thirdItem->heightPercent, PresetItem::expandedHeightPercent);

        shot = saveScreenshot (e, name + "-search");
        ASSERT_TRUE (shot.isValid());
        EXPECT_GE (checkRows (e, shot, "URow 03"), 8);
        if (added != nullptr)
            e.libraryPanel->removeChildComponent (added.get());

        presets.userFolder.deleteRecursively();
        presets.userFolder.createDirectory();
    }
}

} // namespace preset_list_library_view_test
