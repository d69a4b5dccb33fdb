/*
 * Joins the preset browser's tree, list, filters, save panel and riff lanes around one
 * KvPresetManager. A click in the tree sets the manager's browser view; the panel listens to the
 * manager and adapts layout, selection and list in its callbacks. Pack rows depend on order: they
 * come first under the packs folder, so a row's position is its pack index. File dialogs,
 * confirmations and delayed work may finish later, so they hold a SafePointer to the panel and
 * look packs up again by record.
 */
#include "ui/library/KvLibraryPanel.h"
#include "ui/library/KvRiffLane.h"

#include "resources/KvFonts.h"
#include "resources/KvImageRegistry.h"
#include "library/KvPackArchive.h"
#include "model/manager/KvManager.h"
#include "ui/common/KvPalette.h"
#include "ui/common/KvPercent.h"
#include "ui/common/KvUiHelpers.h"
#include "ui/library/KvFileNameFilter.h"
#include "ui/sequencer/KvMidiExport.h"

namespace
{
constexpr juce::uint32 treeBackground = 0xff1f222c;
constexpr juce::uint32 selectedRow = 0xff1b1c25;
constexpr juce::uint32 fieldBackground = 0xff252835;
constexpr const char* packPattern = "*.qvpack";

void endAudition (KvPresetManager& presets)
{
    presets.previewPreset ({});
}

// A key that a drop may put into a pack: a preset the library lists.
bool isListedPreset (const KvPresetManager& presets, const juce::String& key)
{
    // The first letter decides which collection is searched, so a key with another first letter
    // fails, and so does one that its own collection doesn't hold.
    return (key.startsWithChar ('U') && presets.userPresets.count (key) > 0)
        || (key.startsWithChar ('F') && presets.factoryPresets.count (key) > 0);
}
} // namespace

//==================================================================================================
// Genre filter popup

KvPresetGenreFilterPopup::KvPresetGenreFilterPopup()
    : KvGenreTagPopup (KvGenreTagGrid::Choice::upToThree, titleText, CloseCell::rounded)
{
    // The grid's callback is taken by the popup, so owners set the popup's onTagsChanged and not
    // the grid's.
    grid.onTagsChanged = [this] (const Tags& tags) {
        repaint();
        if (onTagsChanged)
            onTagsChanged (tags);
    };
}

//==================================================================================================
// Panel

KvLibraryPanel::KvLibraryPanel (KvManager& m)
    : manager (m), presetManager (*m.presetManager), presetList (m), progressBar (presetManager.importProgress)
{
    // An opaque component must cover its whole area, which the fillAll in paint() does.
    setOpaque (true);

    // The pointer is tested when the delay is over, so work due after the panel is gone is
    // dropped.
    callAfterDelay = [safe = juce::Component::SafePointer<KvLibraryPanel> (this)] (int ms, std::function<void()> fn) {
        juce::Timer::callAfterDelay (ms, [safe, fn = std::move (fn)] {
            if (safe != nullptr)
                fn();
        });
    };

    remixAllButton.onClick = [this] { remixAll(); };
    addAndMakeVisible (remixAllButton);

    closeButton.setComponentID ("libraryClose");
    closeButton.setImagesFromRegistry ("close", "closedown");
    closeButton.imageInsetPercent = 40;
    addAndMakeVisible (closeButton);

    // A loaded preset closes the library by the same route as a click on the close button, so the
    // action attached to that button runs in both cases.
    presetList.onPresetLoaded = [this] {
        endAudition (presetManager);
        closeButton.triggerClick();
    };
    addChildComponent (presetList);

    packHeader = std::make_unique<PackHeader> (this);
    addChildComponent (*packHeader);

    tree.setRootItemVisible (false);
    tree.setOpenCloseButtonsVisible (true);
    tree.setDefaultOpenness (true);
    tree.setIndentSize (0);
    tree.setColour (juce::TreeView::backgroundColourId, juce::Colour (treeBackground));
    tree.setColour (juce::TreeView::selectedItemBackgroundColourId, juce::Colour (selectedRow));
    tree.getViewport()->getVerticalScrollBar().setColour (juce::ScrollBar::thumbColourId, juce::Colour (fieldBackground));
    tree.getViewport()->setScrollBarsShown (true, false, false, false);
    rootItem = std::make_unique<BrowserPresetItem> (this, Root, juce::String());
    addRootItems();
    tree.setRootItem (rootItem.get());

    // The last argument leaves ownership of the tree with this class; the destructor therefore
    // takes it out of the panel again.
    treePanel.addPanel (-1, &tree, false);
    addAndMakeVisible (treePanel);

    addChildComponent (progressBar);
    // Called on the import job's thread.
    const juce::Component::SafePointer<KvLibraryPanel> safe (this);
    // Components belong to the message thread, so the change is posted there. The pointer is
    // tested after the hop, because the panel may have been deleted in between.
    presetManager.onImportStarted = [safe] {
        juce::MessageManager::callAsync ([safe] {
            if (safe != nullptr)
                safe->progressBar.setVisible (true);
        });
    };
    presetManager.onImportFinished = [safe] {
        juce::MessageManager::callAsync ([safe] {
            if (safe != nullptr)
                safe->progressBar.setVisible (false);
        });
    };

    searchBox.onTextChanged = [this] (juce::String) { applyLibraryFilters(); };
    addAndMakeVisible (searchBox);

    genreFilterButton.onClick = [this] { toggleGenreFilterPopup(); };
    addAndMakeVisible (genreFilterButton);

    // The panel keeps its own copy of the tags, which feeds the label, the list filter and the
    // popup when it next opens.
    genreFilterPopup.onTagsChanged = [this] (const KvGenreTagGrid::Tags& tags) {
        genreFilterTags = tags;
        updateGenreFilterLabel();
        applyLibraryFilters();
    };
    genreFilterPopup.onClose = [this] {
        genreFilterButton.setToggleState (false, juce::dontSendNotification);
        genreFilterPopup.setVisible (false);
    };
    addChildComponent (genreFilterPopup);
    updateGenreFilterLabel();

    addAndMakeVisible (savePanel);
    savePanel.closeButton.onClick = [this] { showSavePanel (false); };
    savePanel.onPresetSaved = [this] {
        showSavePanel (false);
        if (onPresetSaved)
            onPresetSaved();
    };

    for (int i = 0; i < (int) riffLanes.size(); ++i)
        riffLanes[(size_t) i] = createRiffLane (i, *this);

    imageFolder = juce::File::getSpecialLocation (juce::File::userPicturesDirectory);
    packFolder = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);

    // Registered last, when the tree, pack header and list that the callbacks use exist.
    presetManager.addListener (this);
}

KvLibraryPanel::~KvLibraryPanel()
{
    // No manager callback may arrive once the parts below begin to go.
    presetManager.removeListener (this);
    fileChooser.reset();
    // Lanes go in the reverse order of their creation.
    for (auto it = riffLanes.rbegin(); it != riffLanes.rend(); ++it)
        it->reset();
    treePanel.removePanel (&tree);
    // The tree view doesn't own its root item, so it must let go of it before rootItem is
    // destroyed.
    tree.setRootItem (nullptr);
}

void KvLibraryPanel::addRootItems()
{
    rootItem->addSubItem (new BrowserPresetItem (this, All, "All"));
    rootItem->addSubItem (new BrowserPresetItem (this, Factory, "Factory Presets"));
    rootItem->addSubItem (new BrowserPresetItem (this, User, "User Presets"));
    rootItem->addSubItem (new BrowserPresetItem (this, Favorites, "Favorites", getDrawable ("loveInactive"), getDrawable ("loveActive")));
    // rootItem owns the items added here; packsItem is a plain pointer to one of them and is valid
    // as long as rootItem lives.
    packsItem = new BrowserPresetItem (this, PacksFolder, "Packs", getDrawable ("pack"), nullptr, true);
    rootItem->addSubItem (packsItem);
}

void KvLibraryPanel::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff2a2d3b));
    g.setColour (juce::Colour (treeBackground));
    // The tree's colour runs down to the panel's lower edge, behind the Remix All button and the
    // riff lanes.
    g.fillRect (treePanel.getBounds().withBottom (getHeight()));
}

void KvLibraryPanel::resized()
{
    const int w = getWidth(), h = getHeight();
    const int topH = juce::jmin (h, truncatedPercentOfFraction (h, 10));

    const int sw = truncatedPercentOfFraction (w, 40), sh = truncatedPercentOfFraction (h, 4);
    searchBox.setBounds ((w - sw) / 2, (topH - sh) / 2, sw, sh);

    const auto search = searchBox.getBounds();
    // The button starts 13% of the width to the left of the search box and is 11% wide, which
    // leaves a gap of about 2%.
    genreFilterButton.setBounds (juce::roundToInt (search.getX() - w * 13.0 / 100.0), juce::roundToInt (search.getY() + h * 0.5 / 100.0),
                                 juce::roundToInt (w * 11.0 / 100.0), juce::roundToInt (juce::jmax (0.0, sh - h * 1.0 / 100.0)));
    const auto button = genreFilterButton.getBounds();
    // toggleGenreFilterPopup computes the same bounds when it opens the popup; change both
    // together.
    genreFilterPopup.setBounds (button.getX() - truncatedPercentOfFraction (w, 6), button.getBottom() + truncatedPercentOfFraction (h, 2), truncatedPercentOfFraction (w, 81.8), truncatedPercentOfFraction (h, 60));

    const int leftW = juce::jmin (w, truncatedPercentOfFraction (w, 30));
    const int barH = juce::jmin (topH, h / 100), d = truncatedPercentOfFraction (h, 0.3);
    // With h = 1000 the strip is 10 high and d is 3, so the bar sits at y = 93 with a height of 4,
    // at the foot of the top row.
    progressBar.setBounds (0, topH - barH + d, leftW, juce::jmax (0, barH - 2 * d));

    const int side = juce::jmin (w - leftW, topH);
    closeButton.setBounds (w - side, 0, side, topH);

    // Remix All and the six riff lanes stand at the foot of the tree column, the tree above them.
    const int laneH = truncatedPercentOfFraction (h, 6), remixH = truncatedPercentOfFraction (h, 5);
    // With h = 1000 the foot takes 50 + 6 * 60 = 410, so the tree ends at 590. The 6 must match
    // the number of lanes placed below.
    const int footH = juce::jmin (h - topH, remixH + 6 * laneH);
    const int treeBottom = h - footH;
    // A header of size 0 leaves the whole panel to the tree.
    treePanel.setPanelHeaderSize (&tree, 0);
    treePanel.setBounds (0, topH, leftW, treeBottom - topH);
    const int m = truncatedPercentOfFraction (h, 0.5);
    remixAllButton.setBounds (m, treeBottom + m, juce::jmax (0, leftW - 2 * m), juce::jmax (0, remixH - 2 * m));
    for (size_t i = 0; i < riffLanes.size(); ++i)
        if (riffLanes[i] != nullptr)
            riffLanes[i]->setBounds (0, treeBottom + remixH + (int) i * laneH, leftW, laneH);

    // The gap is at least one pixel, unless the left column already takes the full width.
    const int gap = juce::jmin (w - leftW, juce::jmax (1, truncatedPercentOfFraction (w, 0.1)));
    const int d2 = truncatedPercentOfFraction (w, 0.3);
    const int x = leftW + gap + d2;
    const int width = juce::jmax (0, w - leftW - gap - 2 * d2);
    int y = topH;
    int rest = juce::jmax (0, h - topH);
    // Taken before the save panel and pack header get their share, so the unit stays the same
    // whether they show or not.
    presetList.rowUnitHeight = rest;

    // Hands out height from the top and never more than is left. With h = 1000 there are 900: 230
    // for the save panel, 250 for the pack header and 420 for the list.
    auto place = [&] (juce::Component& c, double percent) {
        const int height = juce::jmin (rest, truncatedPercentOfFraction (h, percent));
        c.setBounds (x, y, width, height);
        y += height;
        rest -= height;
    };
    if (savePanel.isVisible())
        place (savePanel, 23);
    if (packHeader->isVisible())
        place (*packHeader, 25);
    presetList.setBounds (x, y, width, rest);

    const int thickness = truncatedPercentOfFraction (presetList.getWidth(), 2);
    // A list too narrow for a 2% bar falls back to the look and feel's default, since a thickness
    // of 0 would hide the bar.
    presetList.getViewport()->setScrollBarThickness (thickness > 0 ? thickness : getLookAndFeel().getDefaultScrollbarWidth());
}

//==================================================================================================
// Views and collections

void KvLibraryPanel::selectViewItem (bool deselectOthers)
{
    // Brings the tree's selection in line with the manager's view. Kinds up to Favorites share
    // their numbers with the views; a pack is found by its index, and index -1 selects nothing
    // here.
    BrowserPresetItem* item = nullptr;
    if (presetManager.browserView == KvBrowserView::Pack)
        item = getPackItem (presetManager.browserPackIndex);
    else if ((int) presetManager.browserView <= (int) Favorites)
        item = getItemOfKind ((std::uint16_t) presetManager.browserView);

    if (item != nullptr)
        item->setSelected (true, deselectOthers, juce::dontSendNotification);
}

void KvLibraryPanel::browserViewChanged()
{
    endAudition (presetManager);
    savePanel.setVisible (false);
    genreFilterPopup.setVisible (false);
    genreFilterButton.setToggleState (false, juce::dontSendNotification);
    // The list is laid out over the space of the hidden save panel before the selection changes.
    resized();
    selectViewItem (true);
    // resized() gives the pack header room only while it is visible, so the layout has to follow
    // this line.
    packHeader->setVisible (presetManager.browserView == KvBrowserView::Pack);
    resized();
}

void KvLibraryPanel::favoritesChanged()
{
    // The heart icon shows whether there are favourites at all, independent of the row's
    // selection.
    if (auto* favorites = getItemOfKind (Favorites))
        favorites->icon = getDrawable (presetManager.favoritePresets.empty() ? "loveInactive" : "loveActive");
    tree.repaint();
    presetList.rebuildPresetList (true);
}

void KvLibraryPanel::smartListChanged()
{
    presetList.rebuildPresetList (true);
}

void KvLibraryPanel::packsChanged()
{
    // Deletes the old rows, so pointers to them end here. Packs are added first and in the
    // manager's order, then the two action rows: getPackItem and getPackIndex rely on position and
    // index being equal.
    packsItem->clearSubItems();
    const bool packView = presetManager.browserView == KvBrowserView::Pack;

    for (size_t i = 0; i < presetManager.packs.size(); ++i)
    {
        auto* item = new BrowserPresetItem (this, Pack, presetManager.packs[i]->name);
        packsItem->addSubItem (item);
        // A new item isn't selected yet, so this notifies and sets the browser view once more for
        // the rebuilt row.
        if (packView && presetManager.browserPackIndex == (int) i)
            item->selectAsClick();
    }

    auto* create = new BrowserPresetItem (this, CreatePack, "Create New Pack +");
    packsItem->addSubItem (create);
    // In the pack view a negative index stands for the row that creates a pack.
    if (packView && presetManager.browserPackIndex < 0)
        create->selectAsClick();

    // The row shows an ImportButton with a text of its own, so the item needs no name.
    packsItem->addSubItem (new BrowserPresetItem (this, ImportPack, juce::String()));
}

int KvLibraryPanel::getNumPackItems() const
{
    int n = 0;
    // Counts pack rows alone: the create and import rows are children of the same folder.
    for (int i = 0; i < packsItem->getNumSubItems(); ++i)
        if (auto* item = dynamic_cast<BrowserPresetItem*> (packsItem->getSubItem (i)); item != nullptr && item->kind == Pack)
            ++n;
    return n;
}

KvLibraryPanel::BrowserPresetItem* KvLibraryPanel::getPackItem (int packIndex) const
{
    // The upper limit keeps an index from reaching the create and import rows behind the packs.
    if (packIndex < 0 || packIndex >= getNumPackItems())
        return nullptr;
    return dynamic_cast<BrowserPresetItem*> (packsItem->getSubItem (packIndex));
}

// Looks through the root's children first, then the packs folder's, and returns the first match;
// for kinds that occur once, that is the item itself.
KvLibraryPanel::BrowserPresetItem* KvLibraryPanel::getItemOfKind (std::uint16_t kind) const
{
    for (auto* parent : { static_cast<juce::TreeViewItem*> (rootItem.get()), static_cast<juce::TreeViewItem*> (packsItem) })
        for (int i = 0; i < parent->getNumSubItems(); ++i)
            if (auto* item = dynamic_cast<BrowserPresetItem*> (parent->getSubItem (i)); item != nullptr && item->kind == kind)
                return item;
    return nullptr;
}

void KvLibraryPanel::refresh()
{
    genreFilterPopup.setVisible (false);
    genreFilterButton.setToggleState (false, juce::dontSendNotification);

    // The library must be loaded before packsChanged, which builds its rows from the manager's
    // packs.
    presetManager.loadLibrary();
    packsChanged();
    treePanel.expandPanelFully (&tree, true);

    presetList.rebuildPresetList (false);
    presetList.selectPreset (presetManager.currentPresetKey);

    const bool packView = presetManager.browserView == KvBrowserView::Pack;
    presetList.setVisible (true);
    packHeader->setVisible (packView);
    genreFilterButton.setVisible (true);
    packHeader->browserViewChanged();
    // Passing false keeps any other row selected, unlike the call in browserViewChanged.
    selectViewItem (false);

    presetList.rebuildPresetList (false);
    presetList.selectPreset (presetManager.currentPresetKey);
    resized();
}

void KvLibraryPanel::showSavePanel (bool show)
{
    endAudition (presetManager);
    if (show)
    {
        refresh();
        presetManager.setBrowserView ((std::uint8_t) KvBrowserView::User, -1);
        // browserViewChanged hides the save panel, so it is shown after the view has been set.
        savePanel.setVisible (true);
        savePanel.prefillPresetName();
    }
    else
    {
        savePanel.setVisible (false);
    }

    genreFilterPopup.setVisible (false);
    genreFilterButton.setToggleState (false, juce::dontSendNotification);
    resized();
}

void KvLibraryPanel::applyLibraryFilters()
{
    // Searching or choosing a genre means browsing, so an open save panel gives way and the list
    // gets its space.
    if (savePanel.isVisible())
    {
        endAudition (presetManager);
        savePanel.setVisible (false);
        resized();
    }

    presetList.setFilter (searchBox.getText(), genreFilterTags[0], genreFilterTags[1], genreFilterTags[2]);
}

//==================================================================================================
// Genre filter

void KvLibraryPanel::updateGenreFilterLabel()
{
    // Counts the filled slots and remembers the last one, which is used when it is the sole one:
    // {0, 12, 0} shows the name of genre 12, {3, 12, 0} shows "2 genres".
    int n = 0;
    std::uint8_t only = 0;
    for (auto tag : genreFilterTags)
        if (tag != 0)
        {
            ++n;
            only = tag;
        }

    if (n == 0)
        genreFilterButton.label = "Genre/Style";
    else if (n == 1)
        genreFilterButton.label = only < genreNames.size() ? genreNames[only] : juce::String();
    else
        genreFilterButton.label = juce::String (n) + " genres";

    genreFilterButton.isActive = n > 0;
    genreFilterButton.repaint();
}

void KvLibraryPanel::toggleGenreFilterPopup()
{
    if (genreFilterPopup.isVisible())
    {
        genreFilterButton.setToggleState (false, juce::dontSendNotification);
        genreFilterPopup.setVisible (false);
        return;
    }

    genreFilterButton.setToggleState (true, juce::dontSendNotification);
    // The popup takes the panel's tags each time it opens, so its buttons match the filter in
    // force.
    genreFilterPopup.setSelectedTags (genreFilterTags);
    genreFilterPopup.repaint();
    const auto button = genreFilterButton.getBounds();
    genreFilterPopup.setBounds (button.getX() - truncatedPercentOfFraction (getWidth(), 6), button.getBottom() + truncatedPercentOfFraction (getHeight(), 2),
                                truncatedPercentOfFraction (getWidth(), 81.8), truncatedPercentOfFraction (getHeight(), 60));
    genreFilterPopup.setVisible (true);
    genreFilterPopup.toFront (false);
}

//==================================================================================================
// Pack import, export and erase

void KvLibraryPanel::importPack()
{
    // Held in a member so that the chooser outlives this call; a new dialog replaces the previous
    // one.
    fileChooser = std::make_unique<juce::FileChooser> ("Import pack..", packFolder, packPattern, true, false, this);
    const Kv::FileChooserRequest request { "Import pack..", packFolder, packPattern,
                                           juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles };
    const juce::Component::SafePointer<KvLibraryPanel> safe (this);
    Kv::launchFileChooser (*fileChooser, request, [safe] (const juce::File& chosen) {
        // Only a local file that still exists: nothing is fetched from anywhere.
        if (safe == nullptr || chosen == juce::File() || ! chosen.existsAsFile())
            return;
        // The next import or export starts in this folder.
        safe->packFolder = chosen.getParentDirectory();
        safe->presetManager.importPack (juce::URL (chosen));
    });
}

void KvLibraryPanel::exportPack (std::int16_t packIndex)
{
    if (packIndex < 0 || (size_t) packIndex >= presetManager.packs.size())
        return;

    // The record is remembered and not the index, since packs can be added or removed while the
    // dialog is open.
    const auto* record = presetManager.packs[(size_t) packIndex].get();
    const auto title = "Export pack " + record->name + "..";

    // The pack's name proposes the file name: made a legal name inside the folder.
    auto proposed = packFolder.getChildFile (juce::File::createLegalFileName (record->name).trimCharactersAtStart (". "));
    // A pack named ".." has nothing left after trimming, which makes the proposal the folder
    // itself; the dialog then opens there without a file name.
    if (! proposed.isAChildOf (packFolder) || proposed.getFileName().isEmpty())
        proposed = packFolder;

    fileChooser = std::make_unique<juce::FileChooser> (title, proposed, packPattern, true, false, nullptr);
    const Kv::FileChooserRequest request { title, proposed, packPattern, Kv::saveDialogFlags };
    const juce::Component::SafePointer<KvLibraryPanel> safe (this);
    Kv::launchFileChooser (*fileChooser, request, [safe, record] (const juce::File& chosen) {
        if (safe == nullptr || chosen == juce::File())
            return;
        if (chosen.existsAsFile())
            safe->packFolder = chosen.getParentDirectory();
        // Finds where the pack stands now; a negative index means it is gone and nothing is
        // exported.
        const auto index = indexOfPack (safe->presetManager, record);
        if (index >= 0)
            safe->presetManager.exportPack (index, chosen, nullptr);
    });
}

void KvLibraryPanel::erasePack (std::int16_t packIndex)
{
    if (packIndex < 0 || (size_t) packIndex >= presetManager.packs.size())
        return;

    const auto* record = presetManager.packs[(size_t) packIndex].get();
    const juce::Component::SafePointer<KvLibraryPanel> safe (this);
    manager.addPopupMessage (KvPopupType::confirmPackDelete, record->name, [safe, record] (int answer) {
        // A negative answer cancels. Zero and positive answers both remove the pack, and the
        // difference is passed on to removePack.
        if (safe == nullptr || answer < 0)
            return;
        const auto index = indexOfPack (safe->presetManager, record);
        if (index < 0)
            return;
        safe->presetManager.removePack (index, answer != 0);
        // The rows behind the removed pack have moved up, so the tree is rebuilt to make position
        // and index agree again.
        safe->packsChanged();
    });
}

//==================================================================================================
// Remix All

void KvLibraryPanel::remixAll()
{
    for (int i = 0; i < KvManager::numRiffs; ++i)
    {
        // The lock is read at the click; a locked riff is skipped and the others keep their own
        // delays.
        if (manager.sequencers[(size_t) i]->locked.load())
            continue;

        // Riffs start 33 ms apart, so riff 3 follows after 99 ms. Each run has its own pair of
        // begin and end calls on the undo history.
        callAfterDelay (i * 33, [this, i] {
            auto& riff = *manager.sequencers[(size_t) i];
            manager.undoHistory.beginTransaction();
            riff.randomize (5, KvDiceMode::Remix);
            flashRemixIndicator (i);
            manager.undoHistory.endTransaction();
        });
    }
}

//==================================================================================================
// Browser tree

using BrowserPresetItem = KvLibraryPanel::BrowserPresetItem;

BrowserPresetItem::BrowserPresetItem (KvLibraryPanel* owner, std::uint16_t k, const juce::String& n, juce::Drawable* i,
                                      juce::Drawable* selected, bool folder)
    : ownerPanel (owner), kind (k), name (n), icon (i), selectedIcon (selected), isFolder (folder)
{
}

int BrowserPresetItem::getItemHeight() const
{
    // 5% of the panel's height in whole pixels: 50 for a panel of 1000.
    return ownerPanel->getHeight() * 5 / 100;
}

std::unique_ptr<juce::Component> BrowserPresetItem::createItemComponent()
{
    // Pack rows need buttons and a drop target, and the import row is a button; the other rows get
    // no component of their own.
    if (kind == Pack)
        return std::make_unique<PackComponent> (this);
    if (kind == ImportPack)
        return std::make_unique<ImportButton> (ownerPanel);
    return nullptr;
}

juce::String BrowserPresetItem::displayName (const juce::String& text)
{
    // A name of 27 characters stays whole; from 28 on, the first 26 and two dots make 28.
    return text.length() >= 28 ? text.substring (0, 26) + ".." : text;
}

void BrowserPresetItem::paintItem (juce::Graphics& g, int width, int height)
{
    juce::ignoreUnused (width);
    if (isDropTarget)
        g.fillAll (juce::Colour (selectedRow));

    const float treeW = (float) ownerPanel->tree.getWidth();
    const float panelW = (float) ownerPanel->getWidth();
    float x = panelW * 3.0f / 100.0f;
    float areaW = juce::jmax (0.0f, treeW - 2.0f * x);
    if (kind == Pack)
    {
        // Pack names are indented by a further 1% of the panel's width. The area shrinks by the
        // same amount, so its right edge stays in place.
        x += panelW / 100.0f;
        areaW = juce::jmax (0.0f, areaW - panelW / 100.0f);
    }

    const bool bright = isSelected() || isFolder;
    const auto colour = bright ? paleText : mutedText;
    g.setColour (colour);
    g.setFont (getBoldFont ((float) height * 30.0f / 100.0f, 0.1f));
    const juce::Rectangle<float> area (x, 0.0f, areaW, (float) height);
    g.drawText (displayName (name), area, juce::Justification::centredLeft, true);

    // The folder row counts as bright but has no selected icon, so it falls back to its normal
    // one.
    auto* drawable = bright && selectedIcon != nullptr ? selectedIcon : icon;
    if (drawable == nullptr)
        return;

    const float h = (float) height;
    // An inset of 37% above and below leaves 26% of the row for the icon: 13 pixels in a row of
    // 50.
    const float inset = h * 37.0f / 100.0f;
    const juce::Rectangle<float> box (area.getX() + treeW * 0.2f, area.getY() + inset, h, juce::jmax (0.0f, h - 2.0f * inset));
    drawDrawableWithin (g, drawable, box, colour, juce::RectanglePlacement::centred);
}

void BrowserPresetItem::itemSelectionChanged (bool isNowSelected)
{
    // Losing the selection changes no view, and the import row acts through its button alone.
    if (! isNowSelected || kind == ImportPack)
        return;

    auto& presets = ownerPanel->presetManager;
    // The hidden root has no such parent, so selecting it sets no view.
    if (dynamic_cast<BrowserPresetItem*> (getParentItem()) != nullptr)
    {
        // A pack passes its index and the create row -1, which packsChanged reads back to select
        // the same row after a rebuild. Other kinds are passed on as the view number.
        if (kind == Pack)
            presets.setBrowserView ((std::uint8_t) KvBrowserView::Pack, getPackIndex());
        else if (kind == CreatePack)
            presets.setBrowserView ((std::uint8_t) KvBrowserView::Pack, -1);
        else
            presets.setBrowserView ((std::uint8_t) kind, -1);
    }

    ownerPanel->packHeader->updateImageButtons();
}

std::int16_t BrowserPresetItem::getPackIndex() const
{
    auto* parent = getParentItem();
    if (parent == nullptr)
        return -1;
    // Searched anew on each call, because the position shifts when packs come and go. The number
    // is a pack index for pack rows only.
    for (int i = 0; i < parent->getNumSubItems(); ++i)
        if (parent->getSubItem (i) == this)
            return (std::int16_t) i;
    return -1;
}

void BrowserPresetItem::selectAsClick()
{
    // Notifies just when the row isn't selected yet, so a repeated press doesn't set the same view
    // again.
    setSelected (true, true, isSelected() ? juce::dontSendNotification : juce::sendNotification);
}

//==================================================================================================
// Pack rows

using PackComponent = KvLibraryPanel::BrowserPresetItem::PackComponent;

PackComponent::PackComponent (BrowserPresetItem* owner) : item (owner), presetManager (owner->ownerPanel->presetManager)
{
    // A preset row dropped here leaves the pack change to this drop.
    setComponentID ("pack");

    exportButton.setImagesFromRegistry ("exportinactive", "exportactive");
    exportButton.imageInsetPercent = 32;
    eraseButton.setImagesFromRegistry ("eraseinactive", "eraseactive");
    eraseButton.imageInsetPercent = 32;

    auto* panel = owner->ownerPanel;
    // The index is asked for at the click and not stored, so it fits the tree as it stands then.
    exportButton.onClick = [panel, owner] { panel->exportPack (owner->getPackIndex()); };
    eraseButton.onClick = [panel, owner] { panel->erasePack (owner->getPackIndex()); };
    addAndMakeVisible (exportButton);
    addAndMakeVisible (eraseButton);
}

void PackComponent::resized()
{
    const float rowH = (float) getHeight();
    const float treeW = (float) juce::jmin (getWidth(), item->ownerPanel->tree.getWidth());
    // Half a row stays free at the right. With rows of 50 and a tree of 300, 275 remain: erase
    // starts at 225 and export at 175.
    const float remaining = juce::jmax (0.0f, treeW - rowH * 50.0f / 100.0f);
    const float side = juce::jmin (remaining, rowH);
    eraseButton.setBounds (juce::Rectangle<float> (remaining - side, 0.0f, side, side).toNearestInt());
    exportButton.setBounds (juce::Rectangle<float> (remaining - 2.0f * side, 0.0f, side, side).toNearestInt());
}

void PackComponent::mouseDown (const juce::MouseEvent&)
{
    // The component lies over the row and receives the press, so it has to pass the selection on
    // to the item.
    item->selectAsClick();
}

bool PackComponent::isInterestedInDragSource (const SourceDetails& details)
{
    // The pack on display takes no drop, as its list shows presets it already holds.
    if (presetManager.browserView == KvBrowserView::Pack && presetManager.browserPackIndex == item->getPackIndex())
        return false;

    const auto* list = details.description.getArray();
    // Just the first entry is looked at here; itemDropped checks each key by itself.
    return list != nullptr && ! list->isEmpty() && list->getFirst().toString().startsWith ("p");
}

void PackComponent::itemDragEnter (const SourceDetails&)
{
    item->isDropTarget = true;
    item->repaintItem();
}

void PackComponent::itemDragExit (const SourceDetails&)
{
    item->isDropTarget = false;
    item->repaintItem();
}

void PackComponent::itemDropped (const SourceDetails& details)
{
    const auto packIndex = item->getPackIndex();
    if (const auto* list = details.description.getArray())
        for (const auto& element : *list)
        {
            // Drag texts are only trusted as far as they name presets the library lists.
            const auto key = element.toString().substring (1);
            // With the first letter cut off, "pU7" becomes "U7", which must be in the user
            // collection; entries that fail are passed over and the rest still go in.
            if (isListedPreset (presetManager, key))
                presetManager.addPresetToPack (key, packIndex);
        }

    // Saved once after the loop, not for each preset.
    presetManager.saveContent();
    if (presetManager.browserView == KvBrowserView::Pack)
        item->ownerPanel->presetList.rebuildPresetList (false);
    // A drop isn't followed by itemDragExit, so the highlight is cleared here too.
    item->isDropTarget = false;
    item->repaintItem();
}

//==================================================================================================
// Import row

using ImportButton = KvLibraryPanel::BrowserPresetItem::ImportButton;

// The owner pointer serves the click and also the panel width that paintButton measures its margin
// from.
ImportButton::ImportButton (KvLibraryPanel* owner) : juce::Button ({}), ownerPanel (owner)
{
    onClick = [owner] { owner->importPack(); };
}

void ImportButton::paintButton (juce::Graphics& g, bool, bool down)
{
    if (down)
        g.fillAll (juce::Colour (0xff3c4055));
    g.setColour (down ? paleText : mutedText);
    g.setFont (getBoldFont ((float) getHeight() * 30.0f / 100.0f, 0.1f));
    // The same 3% margin as in paintItem, so the text lines up with the painted rows.
    const int x = juce::roundToInt (ownerPanel->getWidth() * 3.0 / 100.0);
    g.drawText ("Import Pack +", x, 0, juce::jmax (0, getWidth() - x), getHeight(), juce::Justification::centredLeft, true);
}
