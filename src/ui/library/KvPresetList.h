#pragma once

#include "library/KvPresetManager.h"
#include "ui/common/KvDrawableButton.h"
#include "ui/library/KvGenreTagPopup.h"
#include "ui/library/KvPresetListLooks.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>

class KvManager;

// The scrolling list of the library view: one row per preset of the preset manager's browser
// view, narrowed by up to three genre tags and a search text. Rows are tree items whose
// components the tree creates while they are in view; every rebuild replaces all of them.
// It accepts no drops: presets are dropped on riff lanes and packs. Message thread only.
class KvPresetList : public juce::TreeView, private KvPresetManager::Listener
{
public:
    class RootItem;
    class PresetItem;

    explicit KvPresetList (KvManager& manager);
    ~KvPresetList() override;

    void fileDragMove (const juce::StringArray&, int, int) override {}
    void itemDragMove (const juce::DragAndDropTarget::SourceDetails&) override {}

    // Rebuilds every row from the browser view and the filter, keeping the scroll offset and,
    // when asked, the selected row (by key) and its openness.
    void rebuildPresetList (bool keepSelection);
    // Stores the filter; a visible list rebuilds at once, a hidden one at its next rebuild.
    void setFilter (const juce::String& search, std::uint8_t tag1, std::uint8_t tag2, std::uint8_t tag3);
    void selectPreset (const juce::String& key);
    // Loads the preset after (+1) or before (-1) the current one in the list's order, wrapping;
    // the first row when the current preset is not listed.
    void loadAdjacentPreset (std::int8_t direction);
    // Makes the tree measure and place its rows again, keeping the scroll position.
    void relayoutRows();

    // Whether the key passes the tag and search filter (the tag test reads the preset's file).
    bool passesFilter (const juce::String& key) const;
    int getNumRows() const;
    PresetItem* getRow (int index) const;

    std::function<void()> onPresetLoaded;
    KvManager& manager;
    KvPresetManager& presetManager;
    KvPresetTagComboLAF tagComboLookAndFeel;
    juce::String searchText;
    std::array<std::uint8_t, 3> genreTags { 0, 0, 0 };
    std::unique_ptr<KvViewportDragScroller> dragScroller;
    int rowUnitHeight = 0;
    juce::XmlElement relayoutState { "X" };

private:
    void browserViewChanged() override;
    void favoritesChanged() override;
    void smartListChanged() override;

    std::unique_ptr<RootItem> root;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KvPresetList)
};

class KvPresetList::RootItem : public juce::TreeViewItem
{
public:
    bool mightContainSubItems() override { return true; }
    // Closes every open row but `keep`, so at most one row is open.
    void closeOtherItems (juce::TreeViewItem* keep);
};

// One listed preset: its key, flags and height. The tree creates its component while the row is
// in view; the item outlives the component.
class KvPresetList::PresetItem : public juce::TreeViewItem, private juce::Timer
{
public:
    class PresetComponent;

    PresetItem (KvPresetList* list, const juce::String& presetKey, bool select, bool open, bool favouriteKnown);
    ~PresetItem() override;

    bool mightContainSubItems() override { return ! isZeroState; }
    juce::String getUniqueName() const override { return presetKey; }
    void itemOpennessChanged (bool isNowOpen) override;
    int getItemWidth() const override;
    int getItemHeight() const override;
    std::unique_ptr<juce::Component> createItemComponent() override;

    // Row heights are percentages of the list's rowUnitHeight.
    int heightInPixels (int percent) const;
    bool isAnimating() const { return isTimerRunning(); }
    // The row's text in a drag image: the name, shortened for long keys.
    static juce::String dragName (const juce::String& key);

    KvPresetList& presetList;
    KvPresetManager& presetManager;
    juce::String presetKey;
    bool isFactory = false;
    bool isZeroState = false;
    bool isCurrent = false;
    bool isPreview = false;
    bool isFavorite = false;
    std::function<void (bool)> onOpennessChanged;

    static constexpr int collapsedHeightPercent = 7;
    static constexpr int expandedHeightPercent = 15;
    static constexpr int heightStepPercent = 1;
    int heightPercent = collapsedHeightPercent;
    int targetHeightPercent = collapsedHeightPercent;

private:
    void timerCallback() override;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetItem)
};

class KvPresetList::PresetItem::PresetComponent : public juce::Component, private KvPresetManager::Listener
{
public:
    class TagComboBox;
    class RiffButton;
    // The row's genre chooser, opened over the whole window.
    using TagPopup = KvGenreTagPopup;

    explicit PresetComponent (PresetItem* item);
    ~PresetComponent() override;

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void resized() override;

    void togglePreview();
    void beginRename();
    void commitRename();
    void cancelRename();
    void toggleFavorite();
    void toggleOpen();
    // Asks whether to delete the preset; the answer acts on the key and list captured here.
    void askDelete();
    // Opens the genre popup for the selector, or closes it when it is open for it already.
    void showTagPopup (int comboIndex);
    void layoutTagPopup();

    PresetItem& item;
    KvPresetManager& presetManager;
    KvDrawableButton playButton { {}, juce::DrawableButton::ImageFitted };
    juce::TextEditor nameEditor;
    KvDrawableButton editButton { {}, juce::DrawableButton::ImageFitted };
    KvDrawableButton favoriteButton { {}, juce::DrawableButton::ImageFitted };
    KvDrawableButton deleteButton { {}, juce::DrawableButton::ImageFitted };
    KvDrawableButton expandButton { {}, juce::DrawableButton::ImageFitted };
    std::array<std::unique_ptr<TagComboBox>, 3> tagCombos;
    std::unique_ptr<TagPopup> tagPopup;
    std::array<std::uint8_t, 3> tags { 0, 0, 0 };
    int openTagCombo = -1;
    std::array<std::unique_ptr<RiffButton>, 6> riffButtons;
    // Whether tags and riff flags were read from the preset: tags are never stored before.
    bool infoRead = false;
    bool dragStarted = false;
    std::uint8_t pressCount = 0;

private:
    void currentPresetChanged (const juce::String& key) override;
    void previewPresetChanged (const juce::String& key) override;
    void presetInfoChanged (const juce::String& key) override;

    void selectOnly();
    void resetPress();
    void startRowDrag (const juce::MouseEvent&);
    void applyPresetInfo();
    void tagChosen (std::uint8_t tag);
    void attachTagPopup();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetComponent)
};

// One genre-tag selector of an open row: shows the slot's genre and opens the row's genre popup
// on a completed click (pressed and released on it); the box's own menu never opens.
class KvPresetList::PresetItem::PresetComponent::TagComboBox : public juce::ComboBox
{
public:
    TagComboBox();

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;

    std::function<void()> onClicked;
    bool pressed = false;
};

// One riff of the row's preset: shows whether it was stored empty and drags it, as
// "pR<number> <key>", onto a riff lane of the library.
class KvPresetList::PresetItem::PresetComponent::RiffButton : public juce::TextButton
{
public:
    RiffButton (PresetItem& item, std::uint8_t riffIndex);

    // "-" for an empty riff, else "Riff N". Does not repaint.
    void setEmpty (bool empty);
    bool isEmpty() const { return label == "-"; }
    // "pR", the riff number (0 for an empty riff), a space and the preset key.
    juce::String dragDescription() const;

    void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void mouseDown (const juce::MouseEvent&) override {}
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;

    PresetItem& item;
    juce::String label;
    std::uint8_t riffIndex = 0;
    bool dragging = false;

private:
    // Icon and label; the drag image keeps the riff colour for an empty riff and whole pixels.
    void drawFace (juce::Graphics&, bool forDragImage) const;
};
