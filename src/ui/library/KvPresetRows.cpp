#include "ui/library/KvPresetList.h"

#include "app/KvFonts.h"
#include "app/KvImageRegistry.h"
#include "model/KvManager.h"
#include "ui/library/KvFileNameFilter.h"

namespace
{
constexpr juce::uint32 selectedRowFill = 0xff1b1c25;
constexpr juce::uint32 brightText = 0xffc9ccdb;
constexpr juce::uint32 dimText = 0xffa2a7c5;

// Images: normal, down and normal-while-on; an empty key leaves that state without image.
void setRowImages (KvDrawableButton& button, const char* normal, const char* down, const char* normalOn)
{
    auto* n = getDrawable (normal);
    auto* d = down != nullptr ? getDrawable (down) : nullptr;
    auto* on = normalOn != nullptr ? getDrawable (normalOn) : nullptr;
    button.setImages (n, nullptr, d, nullptr, on);
}
} // namespace

//==================================================================================================
using PresetItem = KvPresetList::PresetItem;
using PresetComponent = KvPresetList::PresetItem::PresetComponent;

PresetItem::PresetItem (KvPresetList* list, const juce::String& key, bool select, bool open, bool favouriteKnown)
    : presetList (*list), presetManager (list->presetManager), presetKey (key)
{
    isFactory = key.startsWith ("F");
    isZeroState = key == KvPresetManager::zeroStateKey;
    isCurrent = key == presetManager.currentPresetKey;
    isPreview = key == presetManager.previewPresetKey;
    isFavorite = favouriteKnown || presetManager.favoritePresets.count (key) > 0;

    if (select)
    {
        setSelected (true, false);
        if (open && ! isZeroState)
        {
            heightPercent = expandedHeightPercent;
            setOpen (true);
        }
    }
}

PresetItem::~PresetItem() = default;

int PresetItem::heightInPixels (int percent) const
{
    return (int) ((float) percent * 0.01f * (float) presetList.rowUnitHeight);
}

int PresetItem::getItemWidth() const { return presetList.getWidth(); }
int PresetItem::getItemHeight() const { return heightInPixels (heightPercent); }

std::unique_ptr<juce::Component> PresetItem::createItemComponent()
{
    return std::make_unique<PresetComponent> (this);
}

void PresetItem::itemOpennessChanged (bool isNowOpen)
{
    if (isNowOpen)
    {
        presetManager.readPresetInfo (presetKey);
        if (auto* root = dynamic_cast<KvPresetList::RootItem*> (getParentItem()))
            root->closeOtherItems (this);
    }
    else if (onOpennessChanged)
    {
        onOpennessChanged (false);
    }

    targetHeightPercent = isNowOpen ? expandedHeightPercent : collapsedHeightPercent;
    if (targetHeightPercent != heightPercent)
        startTimer (5);
}

void PresetItem::timerCallback()
{
    heightPercent += targetHeightPercent > heightPercent ? heightStepPercent : -heightStepPercent;
    presetList.relayoutRows();
    if (heightPercent == targetHeightPercent)
        stopTimer();
}

juce::String PresetItem::dragName (const juce::String& key)
{
    return key.length() >= 32 ? key.substring (1, 30) + ".." : key.substring (1);
}

//==================================================================================================
PresetComponent::PresetComponent (PresetItem* owner) : item (*owner), presetManager (owner->presetManager)
{
    setWantsKeyboardFocus (true);

    if (! item.isZeroState)
    {
        setRowImages (playButton, "playinactive", nullptr, "playactive");
        playButton.setTriggeredOnMouseDown (true);
        playButton.imageInsetPercent = 25;
        playButton.setToggleState (item.isPreview, juce::dontSendNotification);
        playButton.onClick = [this] { togglePreview(); };
        playButton.setVisible (! item.isCurrent);
        addChildComponent (playButton);
    }

    if (! item.isFactory)
    {
        nameEditor.setJustification (juce::Justification::centredLeft);
        nameEditor.setIndents (12, 2);
        nameEditor.setColour (juce::TextEditor::backgroundColourId, juce::Colour (0xff252835));
        nameEditor.setColour (juce::TextEditor::textColourId, juce::Colour (brightText));
        nameEditor.setColour (juce::TextEditor::highlightColourId, juce::Colour (0xff9398b7));
        nameEditor.setColour (juce::CaretComponent::caretColourId, juce::Colour (0xffeeeeee));
        nameEditor.setColour (juce::TextEditor::outlineColourId, juce::Colour (0x00000000));
        nameEditor.setColour (juce::TextEditor::focusedOutlineColourId, juce::Colour (0x00000000));
        nameEditor.setInputFilter (new KvFileNameFilter (" -_()"), true);
        nameEditor.onReturnKey = [this] { commitRename(); };
        nameEditor.onEscapeKey = [this] { cancelRename(); };
        nameEditor.onFocusLost = [this]
        {
            if (nameEditor.isVisible())
                commitRename();
        };
        addChildComponent (nameEditor);

        setRowImages (editButton, "editinactive", "editactive", nullptr);
        editButton.imageInsetPercent = 35;
        editButton.onClick = [this] { beginRename(); };
        addAndMakeVisible (editButton);
    }

    if (! item.isZeroState)
    {
        setRowImages (favoriteButton, "loveInactive", nullptr, "loveActive");
        favoriteButton.setClickingTogglesState (true);
        favoriteButton.setToggleState (item.isFavorite, juce::dontSendNotification);
        favoriteButton.onClick = [this] { toggleFavorite(); };
        addAndMakeVisible (favoriteButton);
    }

    if (! item.isFactory)
    {
        setRowImages (deleteButton, "eraseinactive", "eraseactive", nullptr);
        deleteButton.onClick = [this] { askDelete(); };
        addAndMakeVisible (deleteButton);
    }

    if (! item.isZeroState)
    {
        setRowImages (expandButton, "arrowDownActive", nullptr, "arrowUpActive");
        expandButton.setClickingTogglesState (true);
        expandButton.imageInsetPercent = 40;
        expandButton.setToggleState (item.isOpen(), juce::dontSendNotification);
        expandButton.onClick = [this] { toggleOpen(); };
        addAndMakeVisible (expandButton);
    }

    item.onOpennessChanged = [this] (bool open) { expandButton.setToggleState (open, juce::dontSendNotification); };
    presetManager.addListener (this);
}

PresetComponent::~PresetComponent()
{
    if (playButton.getToggleState())
        playButton.setToggleState (false, juce::dontSendNotification);
    item.onOpennessChanged = nullptr;
    presetManager.removeListener (this);
}

void PresetComponent::selectOnly()
{
    item.setSelected (true, true);
}

void PresetComponent::resized()
{
    const int width = getWidth();
    const int height = getHeight();
    const int rowHeight = item.heightInPixels (PresetItem::collapsedHeightPercent);
    const auto h = (float) rowHeight;

    const int stripHeight = juce::jmin (height, rowHeight);
    const int stripWidth = juce::jmax (0, width - item.presetList.getViewport()->getScrollBarThickness());

    juce::FlexBox strip;
    strip.flexDirection = juce::FlexBox::Direction::row;
    strip.flexWrap = juce::FlexBox::Wrap::noWrap;
    strip.items.add (juce::FlexItem (playButton).withWidth (h * 120.0f / 100.0f));
    strip.items.add (juce::FlexItem (nameEditor).withFlex (1.0f).withHeight (h * 60.0f / 100.0f).withAlignSelf (juce::FlexItem::AlignSelf::center));
    for (auto* b : { &editButton, &favoriteButton, &deleteButton, &expandButton })
        if (b->isVisible())
            strip.items.add (juce::FlexItem (*b).withWidth (h * 70.0f / 100.0f));
    strip.performLayout (juce::Rectangle<int> (0, 0, stripWidth, stripHeight));

    nameEditor.applyFontToAllText (getBoldFont (h * 27.0f / 100.0f, 0.1f));
}

void PresetComponent::paint (juce::Graphics& g)
{
    if (item.isSelected())
        g.fillAll (juce::Colour (selectedRowFill));

    const auto h = (float) item.heightInPixels (PresetItem::collapsedHeightPercent);
    g.setColour (juce::Colour (item.isCurrent ? brightText : dimText));
    g.setFont (getBoldFont (h * 27.0f / 100.0f, 0.1f));
    auto area = nameEditor.getBounds();
    area.setLeft (juce::jmin (area.getRight(), area.getX() + nameEditor.getHeight() * 30 / 100));
    g.drawText (item.presetKey.substring (1), area, juce::Justification::centredLeft, true);
}

//==================================================================================================
void PresetComponent::togglePreview()
{
    selectOnly();
    presetManager.previewPreset (item.presetKey == presetManager.previewPresetKey ? juce::String() : item.presetKey);
}

void PresetComponent::mouseDoubleClick (const juce::MouseEvent&)
{
    auto& list = item.presetList;
    const auto key = item.presetKey;
    presetManager.previewPreset ({});
    presetManager.loadPreset (key, false);
    if (list.onPresetLoaded)
        list.onPresetLoaded();
}

void PresetComponent::beginRename()
{
    selectOnly();
    nameEditor.setText (item.presetKey.substring (1), true);
    nameEditor.setVisible (true);
    nameEditor.toFront (true);
    nameEditor.grabKeyboardFocus();
    nameEditor.selectAll();
}

void PresetComponent::cancelRename()
{
    nameEditor.setVisible (false);
    nameEditor.setText (item.presetKey.substring (1), true);
}

void PresetComponent::commitRename()
{
    nameEditor.setVisible (false);
    // A blank name would give the bare key "U" and a hidden file: it reverts instead.
    const auto name = nameEditor.getText().trim();
    const auto newKey = "U" + name;
    if (name.isEmpty() || newKey == item.presetKey)
    {
        nameEditor.setText (item.presetKey.substring (1), true);
        return;
    }
    if (! presetManager.renamePreset (item.presetKey, newKey))
    {
        nameEditor.setText (item.presetKey.substring (1), true);
        return;
    }

    auto& itemRef = item;
    auto& list = item.presetList;
    itemRef.presetKey = newKey;
    if (list.searchText.isNotEmpty())
    {
        // The rebuild deletes this component: nothing of it is touched afterwards.
        list.rebuildPresetList (true);
        return;
    }

    if (auto* parent = itemRef.getParentItem(); parent != nullptr && parent->getNumSubItems() > 1)
    {
        struct ByKey
        {
            static int compareElements (juce::TreeViewItem* a, juce::TreeViewItem* b)
            {
                return static_cast<PresetItem*> (a)->presetKey.compareNatural (static_cast<PresetItem*> (b)->presetKey, false);
            }
        } comparator;
        parent->sortSubItems (comparator);
    }
    list.relayoutRows();
    list.scrollToKeepItemVisible (&itemRef);
    repaint();
}

void PresetComponent::toggleFavorite()
{
    selectOnly();
    item.isFavorite = favoriteButton.getToggleState();
    // In the Favorite view the change rebuilds the list and deletes this row: run it after the
    // click has finished.
    juce::Component::SafePointer<KvPresetList> list (&item.presetList);
    juce::MessageManager::callAsync ([list, key = item.presetKey, favourite = item.isFavorite]
                                     {
                                         if (list != nullptr)
                                             list->presetManager.setFavorite (key, favourite);
                                     });
}

void PresetComponent::toggleOpen()
{
    selectOnly();
    const bool open = expandButton.getToggleState();
    if (item.isOpen() != open)
        item.setOpen (open);
}

void PresetComponent::askDelete()
{
    // The row may be rebuilt away before the answer comes: the answer works from what is
    // captured here, and from the list only while it still exists.
    juce::Component::SafePointer<KvPresetList> list (&item.presetList);
    item.presetList.manager.addPopupMessage (KvPopupType::confirmPresetDelete, item.presetKey.substring (1),
                                             [list, key = item.presetKey] (int answer)
                                             {
                                                 if (answer <= 0 || list == nullptr)
                                                     return;
                                                 auto& presets = list->presetManager;
                                                 presets.deletePreset (key, false);
                                                 presets.loadLibrary();
                                                 list->rebuildPresetList (false);
                                             });
}

bool PresetComponent::keyPressed (const juce::KeyPress& key)
{
    if (key.getKeyCode() == juce::KeyPress::deleteKey)
    {
        if (deleteButton.onClick)
            deleteButton.triggerClick();
        return true;
    }
    return false;
}

//==================================================================================================
void PresetComponent::resetPress()
{
    pressCount = 0;
    dragStarted = false;
}

void PresetComponent::mouseDown (const juce::MouseEvent& e)
{
    const bool primary = e.source.getIndex() == 0;
    const bool shift = e.mods.isShiftDown();
    if (primary && ! shift)
        selectOnly();

    ++pressCount;
    if (pressCount >= 2)
    {
        if (item.presetList.dragScroller != nullptr)
            item.presetList.dragScroller->startTracking();
        dragStarted = true;
        return;
    }

    if (shift)
    {
        auto& list = item.presetList;
        int first = -1, self = -1;
        for (int i = 0; i < list.getNumRows(); ++i)
        {
            auto* row = list.getRow (i);
            if (first < 0 && row->isSelected())
                first = i;
            if (row == &item)
                self = i;
        }
        if (first >= 0 && self >= 0)
        {
            for (int i = juce::jmin (first, self); i <= juce::jmax (first, self); ++i)
                list.getRow (i)->setSelected (true, false);
        }
        else if (primary)
        {
            selectOnly();
        }
    }
}

void PresetComponent::mouseDrag (const juce::MouseEvent& e)
{
    if (e.source.getIndex() != 0 || pressCount != 1 || dragStarted)
        return;
    const int threshold = item.presetList.getWidth() * 10 / 100;
    if (juce::roundToInt (e.getOffsetFromDragStart().toFloat().getDistanceFromOrigin()) <= threshold)
        return;
    startRowDrag (e);
}

void PresetComponent::startRowDrag (const juce::MouseEvent& e)
{
    auto& list = item.presetList;
    auto* container = juce::DragAndDropContainer::findParentDragContainerFor (this);
    dragStarted = true;
    if (container == nullptr)
        return;

    juce::Array<juce::var> description;
    juce::StringArray names;
    for (int i = 0; i < list.getNumRows(); ++i)
        if (auto* row = list.getRow (i); row->isSelected())
        {
            description.add ("p" + row->presetKey);
            names.add (PresetItem::dragName (row->presetKey));
        }

    const auto hf = (float) item.presetList.rowUnitHeight * PresetItem::collapsedHeightPercent * 0.01f;
    const int imageWidth = juce::jmax (0, juce::jmax (0, list.getWidth() + (int) (-1.2f * hf)) - (int) (2.0f * hf));
    const int imageHeight = (int) ((float) names.size() * hf);
    juce::Image image (juce::Image::ARGB, juce::jmax (1, imageWidth), juce::jmax (1, imageHeight), true);
    {
        juce::Graphics g (image);
        g.fillAll (juce::Colour (0xff4c4f58));
        g.setColour (juce::Colour (0xffeeeeee));
        g.setFont (getBoldFont (hf * 0.27f, 0.1f));
        const int rowHeight = (int) hf;
        for (int k = 0; k < names.size(); ++k)
            g.drawText (names[k], juce::Rectangle<int> ((int) (1.2f * hf), k * rowHeight, imageWidth, rowHeight),
                        juce::Justification::centredLeft, true);
    }

    const auto imageOffset = -e.getPosition();
    container->startDragging (description, this, juce::ScaledImage (image, 1.0), false, &imageOffset);
}

void PresetComponent::mouseUp (const juce::MouseEvent& e)
{
    if (e.source.getIndex() != 0)
        return;

    auto* under = juce::Desktop::getInstance().findComponentAt (e.getScreenPosition());
    if (pressCount != 1 || under == nullptr)
    {
        resetPress();
        return;
    }

    auto& list = item.presetList;
    const auto packIndex = (int) presetManager.browserPackIndex;
    const bool outsideList = ! list.getScreenBounds().contains (e.getScreenPosition());
    const auto id = under->getComponentID();
    if (dragStarted && outsideList && id != "pack" && ! id.startsWith ("sL") && presetManager.browserView == KvBrowserView::Pack
        && packIndex >= 0 && packIndex < (int) presetManager.packs.size())
    {
        resetPress();
        juce::StringArray keys;
        for (int i = 0; i < list.getNumRows(); ++i)
            if (auto* row = list.getRow (i); row->isSelected())
                keys.add (row->presetKey);
        auto& pack = *presetManager.packs[(size_t) packIndex];
        for (const auto& key : keys)
            pack.presetKeys.erase (key);
        presetManager.saveContent();
        // The rebuild deletes this row: it runs after the release has been handled.
        juce::Component::SafePointer<KvPresetList> safeList (&list);
        juce::MessageManager::callAsync ([safeList]
                                         {
                                             if (safeList != nullptr)
                                                 safeList->rebuildPresetList (false);
                                         });
        return;
    }
    resetPress();
}

//==================================================================================================
void PresetComponent::currentPresetChanged (const juce::String& key)
{
    item.isCurrent = key == item.presetKey;
    playButton.setVisible (! item.isZeroState && ! item.isCurrent);
    if (isShowing())
        repaint();
}

void PresetComponent::previewPresetChanged (const juce::String& key)
{
    item.isPreview = key == item.presetKey;
    playButton.setToggleState (item.isPreview, juce::dontSendNotification);
}

void PresetComponent::presetInfoChanged (const juce::String& key)
{
    if (key == item.presetKey)
        tags = presetManager.presetInfo.genreTags;
}
