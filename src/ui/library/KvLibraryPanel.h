#pragma once

#include "library/KvPresetManager.h"
#include "ui/common/KvDrawableButton.h"
#include "ui/library/KvGenreTagPopup.h"
#include "ui/library/KvLibraryButtons.h"
#include "ui/library/KvPackCovers.h"
#include "ui/library/KvPresetList.h"
#include "ui/library/KvSavePresetPanel.h"
#include "ui/library/KvSearchBox.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>

class KvManager;

// The genre filter's popup: up to three genre tags chosen on the library's genre grid.
class KvPresetGenreFilterPopup : public KvGenreTagPopup
{
public:
    using Tags = KvGenreTagGrid::Tags;

    KvPresetGenreFilterPopup();

    // Loads the tags into the grid (the buttons follow, without notification).
    void setSelectedTags (const Tags& tags) { grid.setTags (tags); }
    const Tags& getSelectedTags() const { return grid.selectedTags; }

    std::function<void (const Tags&)> onTagsChanged;

    static constexpr const char* titleText = "Select up to 3 genre tags";

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KvPresetGenreFilterPopup)
};

// The library view: the browser tree with the packs, the search box and genre filter, the pack
// header, the preset list and the save panel. Preset rows and riff lanes drag through it.
class KvLibraryPanel : public juce::Component,
                       public juce::DragAndDropContainer,
                       private KvPresetManager::Listener
{
public:
    class BrowserPresetItem;
    class PackHeader;
    class RiffLane;

    enum BrowserItemKind : std::uint16_t
    {
        All = 0,
        Factory = 1,
        User = 2,
        Favorites = 3,
        Pack = 5,
        Root = 16,
        PacksFolder = 17,
        CreatePack = 18,
        ImportPack = 19
    };

    explicit KvLibraryPanel (KvManager& manager);
    ~KvLibraryPanel() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    // Re-reads the library and brings the tree, the list and the pack header in line with it.
    void refresh();
    // Right after refresh: true when the save button opened the view.
    void showSavePanel (bool show);
    // The search text and genre tags into the preset list's filter.
    void applyLibraryFilters();
    void updateGenreFilterLabel();
    void toggleGenreFilterPopup();
    // Opens the pack import chooser.
    void importPack();
    // Opens the export chooser for the pack.
    void exportPack (std::int16_t packIndex);
    // Asks whether to delete the pack (and its presets).
    void erasePack (std::int16_t packIndex);
    // Remixes every riff not locked now, riff i after i x 33 ms, each as its own undo step.
    void remixAll();

    // The tree's pack rows, in the preset manager's order.
    int getNumPackItems() const;
    BrowserPresetItem* getPackItem (int packIndex) const;
    BrowserPresetItem* getItemOfKind (std::uint16_t kind) const;

    // The preset manager's listener callbacks (the pack header also calls packsChanged).
    void browserViewChanged() override;
    void favoritesChanged() override;
    void smartListChanged() override;
    void packsChanged() override;

    std::function<void()> onPresetSaved;
    KvManager& manager;
    KvPresetManager& presetManager;
    std::unique_ptr<BrowserPresetItem> rootItem;
    RemixAllButton remixAllButton;
    KvDrawableButton closeButton { {}, juce::DrawableButton::ImageFitted };
    juce::TreeView tree;
    juce::ConcertinaPanel treePanel;
    KvPresetList presetList;
    std::unique_ptr<PackHeader> packHeader;
    KvSavePresetPanel savePanel { manager, &presetList };
    juce::ProgressBar progressBar;
    KvSearchBox searchBox;
    GenreFilterButton genreFilterButton { "genreFilter" };
    KvPresetGenreFilterPopup genreFilterPopup;
    KvGenreTagGrid::Tags genreFilterTags { 0, 0, 0 };

    // The riff lanes are built with them (createRiffLane); each adds itself to the panel, and the
    // layout leaves them without bounds.
    struct RiffLaneDeleter
    {
        void operator() (RiffLane*) const noexcept;
    };
    using RiffLanePtr = std::unique_ptr<RiffLane, RiffLaneDeleter>;
    static RiffLanePtr createRiffLane (int riff, KvLibraryPanel& panel);
    // Shows lane riff's remix indicator and fades it out, after Remix All remixed the riff.
    void flashRemixIndicator (int riff);
    std::array<RiffLanePtr, 6> riffLanes;

    std::unique_ptr<juce::FileChooser> fileChooser;
    juce::File imageFolder;
    juce::File packFolder;
    BrowserPresetItem* packsItem = nullptr;

    // Runs fn after the delay on the message thread; tests replace it with a clock of their own.
    std::function<void (int milliseconds, std::function<void()> fn)> callAfterDelay;

private:
    void addRootItems();
    void selectViewItem (bool deselectOthers);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KvLibraryPanel)
};

class KvLibraryPanel::BrowserPresetItem : public juce::TreeViewItem
{
public:
    class PackComponent;
    class ImportButton;

    BrowserPresetItem (KvLibraryPanel* owner, std::uint16_t kind, const juce::String& name, juce::Drawable* icon = nullptr,
                       juce::Drawable* selectedIcon = nullptr, bool isFolder = false);

    bool mightContainSubItems() override { return isFolder; }
    bool canBeSelected() const override { return ! isFolder && kind != ImportPack; }
    int getItemHeight() const override;
    std::unique_ptr<juce::Component> createItemComponent() override;
    void paintItem (juce::Graphics&, int width, int height) override;
    void itemSelectionChanged (bool isNowSelected) override;
    juce::String getUniqueName() const override { return juce::String (kind) + name; }

    // The row's position among the Packs item's children; -1 when it has no parent.
    std::int16_t getPackIndex() const;
    // As a click on a plain row: the others deselected, this one selected with a notification
    // unless it was selected already.
    void selectAsClick();

    // The text as the row shows it: 28 characters or more become the first 26 and "..".
    static juce::String displayName (const juce::String& name);

    KvLibraryPanel* ownerPanel;
    std::uint16_t kind;
    juce::String name;
    juce::Drawable* icon;
    juce::Drawable* selectedIcon;
    bool isFolder;
    bool isDropTarget = false;
};

// A pack's row: the export and erase buttons, and a drop target for preset rows.
class KvLibraryPanel::BrowserPresetItem::PackComponent : public juce::Component, public juce::DragAndDropTarget
{
public:
    explicit PackComponent (BrowserPresetItem* item);

    void resized() override;
    void mouseDown (const juce::MouseEvent&) override;

    bool isInterestedInDragSource (const SourceDetails&) override;
    void itemDragEnter (const SourceDetails&) override;
    void itemDragExit (const SourceDetails&) override;
    void itemDropped (const SourceDetails&) override;
    bool shouldDrawDragImageWhenOver() override { return true; }

    BrowserPresetItem* item;
    KvPresetManager& presetManager;
    KvDrawableButton exportButton { {}, juce::DrawableButton::ImageFitted };
    KvDrawableButton eraseButton { {}, juce::DrawableButton::ImageFitted };
};

// The "Import Pack +" row.
class KvLibraryPanel::BrowserPresetItem::ImportButton : public juce::Button
{
public:
    explicit ImportButton (KvLibraryPanel* owner);
    void paintButton (juce::Graphics&, bool highlighted, bool down) override;

    KvLibraryPanel* ownerPanel;
};

// The strip above the preset list in the pack view: the pack's cover, name, author and
// description, each editable in place; with no pack selected it creates one.
class KvLibraryPanel::PackHeader : public juce::Component, public KvPresetManager::Listener
{
public:
    class BackgroundImage : public juce::ImageComponent
    {
    public:
        explicit BackgroundImage (PackHeader* header);
        void paint (juce::Graphics&) override;

        PackHeader* header;
        juce::DropShadow shadow { juce::Colour (0x66000000), 21, { 0, 0 } };

    private:
        // Blurring the shadow costs far more than a frame may: it is drawn once per placement.
        juce::Image shadowImage;
        juce::Rectangle<int> shadowArea;
        juce::Rectangle<float> shadowFor;
        juce::Point<int> shadowWindowSize;
    };

    explicit PackHeader (KvLibraryPanel* owner);
    ~PackHeader() override;

    void paint (juce::Graphics&) override;
    void paintOverChildren (juce::Graphics&) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent&) override;

    void browserViewChanged() override;
    void packImageChanged (std::int16_t packIndex) override;

    void choosePackImage();
    void removePackImage();
    void commitName();
    void commitAuthor();
    void commitDescription();
    void revertName();
    void revertAuthor();
    void revertDescription();
    // The add-image button shows exactly while there is no cover; the remove button otherwise.
    void updateImageButtons();
    // The selected pack, or null for a new pack.
    KvPackInfo* selectedPack() const;

    static juce::String defaultAuthor();

    KvLibraryPanel* owner;
    KvPresetManager* presetManager;
    BackgroundImage background { this };
    juce::ImageComponent cover;
    KvDrawableButton addImageButton { {}, juce::DrawableButton::ImageFitted };
    std::unique_ptr<juce::Drawable> plusImage, plusDownImage;
    KvDrawableButton removeImageButton { {}, juce::DrawableButton::ImageFitted };
    KvDrawableButton nameEditButton { {}, juce::DrawableButton::ImageFitted };
    KvDrawableButton authorEditButton { {}, juce::DrawableButton::ImageFitted };
    KvDrawableButton descriptionEditButton { {}, juce::DrawableButton::ImageFitted };
    TextEditorLAF editorLookAndFeel;
    juce::TextEditor nameEditor, authorEditor, descriptionEditor;
    int labelHeight = 0;
    // The cover chosen before its pack exists; shared with the image job, which may finish after
    // the header is gone.
    std::shared_ptr<KvPackCover> pendingCover = std::make_shared<KvPackCover>();

    static constexpr int maxAuthorLength = 30;
    static constexpr int maxDescriptionLength = 120;

private:
    void setCoverImage (const juce::Image& image);
    void startEditing (juce::TextEditor& editor);
    void revertField (juce::TextEditor& editor, juce::String KvPackInfo::*field, const juce::String& newPackValue);
    void commitField (juce::TextEditor& editor, juce::String KvPackInfo::*field);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PackHeader)
};
