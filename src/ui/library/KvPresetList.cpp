/*
 * Fills a tree view with one row per preset key from the preset manager, filtered by genre tags
 * and a search text. Manager callbacks and filter changes lead to a rebuild, which creates a fresh
 * root with its rows and swaps it in, so row pointers do not survive it and rows are found again
 * by key. Selecting and stepping walk the root's children in order. The list owns the root, the
 * tree only refers to it, so it has to be detached before it is deleted.
 */
#include "ui/library/KvPresetList.h"

#include "model/manager/KvManager.h"

namespace
{
// A rounded thumb and no track.
class PresetScrollBarLAF : public juce::LookAndFeel_V4
{
public:
    // The thumb is inset by one pixel on each side: in a vertical bar 8 wide, a thumb at 20 of
    // size 50 is drawn from 21, 6 wide and 48 high. The clamps keep a tiny thumb from getting a
    // negative size.
    void drawScrollbar (juce::Graphics& g, juce::ScrollBar&, int x, int y, int width, int height, bool isVertical, int thumbStart,
                        int thumbSize, bool isMouseOver, bool isMouseDown) override
    {
        g.setColour (juce::Colour (isMouseOver || isMouseDown ? 0xff4f5269 : 0xff42455a));
        const auto r = isVertical ? juce::Rectangle<int> (x + 1, thumbStart + 1, juce::jmax (0, width - 2), juce::jmax (0, thumbSize - 2))
                                  : juce::Rectangle<int> (thumbStart + 1, y + 1, juce::jmax (0, thumbSize - 2), juce::jmax (0, height - 2));
        g.fillRoundedRectangle (r.toFloat(), 4.0f);
    }
};

// One look serves every list; it lives until the program ends.
juce::LookAndFeel& presetScrollBarLook()
{
    static auto* look = new PresetScrollBarLAF();
    return *look;
}
} // namespace

//==================================================================================================
KvPresetList::KvPresetList (KvManager& m) : manager (m), presetManager (*m.presetManager)
{
    setOpaque (true);
    setRootItemVisible (false);
    setOpenCloseButtonsVisible (false);
    setMultiSelectEnabled (true);
    setColour (juce::TreeView::backgroundColourId, juce::Colour (0xff1f222c));
    auto* viewport = getViewport();
    viewport->getVerticalScrollBar().setLookAndFeel (&presetScrollBarLook());
    viewport->setScrollBarsShown (true, false, false, false);
    dragScroller = std::make_unique<KvViewportDragScroller> (*viewport);
    presetManager.addListener (this);
}

// Listening ends first, so that no manager callback can rebuild a list that is being taken down.
// The root is then detached before its rows are deleted, while the look and feel that their
// components use still exists.
KvPresetList::~KvPresetList()
{
    presetManager.removeListener (this);
    setRootItem (nullptr);
    root.reset();
    dragScroller.reset();
}

// The tags are alternatives and 0 marks an unused slot: with 3, 0, 7 a preset needs tag 3 or tag
// 7, and with three zeros the tag test is skipped. The search text must match as well, ignoring
// case.
bool KvPresetList::passesFilter (const juce::String& key) const
{
    bool anyTag = false;
    bool tagHit = false;
    for (auto tag : genreTags)
    {
        if (tag == 0)
            continue;
        anyTag = true;
        if (presetManager.presetHasTag (key, tag))
        {
            tagHit = true;
            break;
        }
    }
    if (anyTag && ! tagHit)
        return false;
    return searchText.isEmpty() || key.containsIgnoreCase (searchText);
}

void KvPresetList::rebuildPresetList (bool keepSelection)
{
    juce::String selectedKey;
    bool selectedOpen = false;
    if (keepSelection)
        if (auto* selected = dynamic_cast<PresetItem*> (getSelectedItem (0)))
        {
            selectedKey = selected->presetKey;
            selectedOpen = selected->isOpen();
        }

    // Selection, openness and scroll offset are all read before the swap, because the old rows
    // that hold them are deleted by it.
    const auto scrollY = getViewport()->getViewPositionY();

    auto newRoot = std::make_unique<RootItem>();
    const auto view = presetManager.browserView;
    auto addKeys = [&] (const KvPresetKeySet& keys, bool favouriteKnown) {
        for (const auto& key : keys)
            if (passesFilter (key))
            {
                const bool select = selectedKey.isNotEmpty() && key == selectedKey;
                newRoot->addSubItem (new PresetItem (this, key, select, selectedOpen, favouriteKnown));
            }
    };

    switch (view)
    {
        case KvBrowserView::All:
            addKeys (presetManager.factoryPresets, false);
            addKeys (presetManager.userPresets, false);
            break;
        case KvBrowserView::Factory: addKeys (presetManager.factoryPresets, false); break;
        case KvBrowserView::User: addKeys (presetManager.userPresets, false); break;
        case KvBrowserView::Favorite: addKeys (presetManager.favoritePresets, true); break;
        case KvBrowserView::Smart: addKeys (presetManager.smartPresets, false); break;
        case KvBrowserView::Pack:
        {
            const auto index = (int) presetManager.browserPackIndex;
            // An index outside the packs, or an empty slot, adds no rows and leaves the list
            // empty.
            if (index >= 0 && index < (int) presetManager.packs.size() && presetManager.packs[(size_t) index] != nullptr)
                addKeys (presetManager.packs[(size_t) index]->presetKeys, false);
            break;
        }
        default: break;
    }

    // The tree must let go of the old root before the assignment deletes it. The scroll offset is
    // put back last, when the new rows have given the content its height.
    setRootItem (nullptr);
    root = std::move (newRoot);
    setRootItem (root.get());
    getViewport()->setViewPosition (0, scrollY);
}

void KvPresetList::setFilter (const juce::String& search, std::uint8_t tag1, std::uint8_t tag2, std::uint8_t tag3)
{
    searchText = search;
    genreTags = { tag1, tag2, tag3 };
    if (isVisible())
        rebuildPresetList (true);
}

int KvPresetList::getNumRows() const
{
    return root != nullptr ? root->getNumSubItems() : 0;
}

KvPresetList::PresetItem* KvPresetList::getRow (int index) const
{
    return root != nullptr ? dynamic_cast<PresetItem*> (root->getSubItem (index)) : nullptr;
}

// The first row with this key becomes the sole selection. An empty or unlisted key leaves the
// selection as it was.
void KvPresetList::selectPreset (const juce::String& key)
{
    if (key.isEmpty())
        return;
    for (int i = 0; i < getNumRows(); ++i)
        if (auto* row = getRow (i); row != nullptr && row->presetKey == key)
        {
            row->setSelected (true, true);
            if (row->getOwnerView() == this)
                scrollToKeepItemVisible (row);
            return;
        }
}

void KvPresetList::loadAdjacentPreset (std::int8_t direction)
{
    if (getNumRows() == 0)
        rebuildPresetList (true);
    const int n = getNumRows();
    if (n == 0)
        return;

    int target = 0;
    for (int i = 0; i < n; ++i)
        if (getRow (i)->presetKey == presetManager.currentPresetKey)
        {
            // The remainder of a negative number is negative in C++, hence the second step: of 5
            // rows, going back from row 0 gives -1, then 4, while going on from row 4 gives 0.
            target = ((i + direction) % n + n) % n;
            break;
        }
    presetManager.loadPreset (getRow (target)->presetKey, false);
}

void KvPresetList::relayoutRows()
{
    // The stored element's tag is neither of the two openness tags the tree knows and it carries
    // no scroll position, so restoring it changes no row. What remains is the layout pass that the
    // tree runs afterwards.
    restoreOpennessState (relayoutState, false);
}

void KvPresetList::browserViewChanged()
{
    rebuildPresetList (false);
    selectPreset (presetManager.currentPresetKey);
}

void KvPresetList::favoritesChanged()
{
    if (presetManager.browserView == KvBrowserView::Favorite)
        rebuildPresetList (true);
}

void KvPresetList::smartListChanged()
{
    if (presetManager.browserView == KvBrowserView::Smart)
        rebuildPresetList (true);
}

// Closing a row calls its itemOpennessChanged, which starts its own shrinking. That path does not
// come back here, so there is no recursion.
void KvPresetList::RootItem::closeOtherItems (juce::TreeViewItem* keep)
{
    for (int i = 0; i < getNumSubItems(); ++i)
        if (auto* row = getSubItem (i); row != keep && row->isOpen())
            row->setOpen (false);
}
