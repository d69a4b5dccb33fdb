/*
 * Implements the preset rows: an item holds the key, flags and animated height, and its component
 * holds the controls and handles the pointer. User actions go to the preset manager, whose
 * callbacks come back to the components on screen and are matched by preset key. Opening a row
 * makes the manager read that preset's tags and riff flags into one shared scratch, from which the
 * row fills its selectors and riff buttons. A list rebuild deletes items and components, so
 * handlers that cause one either post it to the message loop or touch nothing of the row
 * afterwards.
 */
#include "ui/library/KvPresetList.h"

#include "resources/KvFonts.h"
#include "resources/KvImageRegistry.h"
#include "model/manager/KvManager.h"
#include "ui/common/KvPalette.h"
#include "ui/library/KvFileNameFilter.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr juce::uint32 selectedRowFill = 0xff1b1c25;

// Images: normal, down and normal-while-on; an empty key leaves that state without image.
void setRowImages (KvDrawableButton& button, const char* normal, const char* down, const char* normalOn)
{
    auto* n = getDrawable (normal);
    auto* d = down != nullptr ? getDrawable (down) : nullptr;
    auto* on = normalOn != nullptr ? getDrawable (normalOn) : nullptr;
    // The mouse-over and disabled slots stay null, and the button shows its normal image for them.
    button.setImages (n, nullptr, d, nullptr, on);
}
} // namespace

//==================================================================================================
using PresetItem = KvPresetList::PresetItem;
using PresetComponent = KvPresetList::PresetItem::PresetComponent;

PresetItem::PresetItem (KvPresetList* list, const juce::String& key, bool select, bool open, bool favouriteKnown)
    : presetList (*list), presetManager (list->presetManager), presetKey (key)
{
    // The first letter of a key tells its origin, F for factory presets and U for renamed user
    // presets. The rest is the name shown.
    isFactory = key.startsWith ("F");
    isZeroState = key == KvPresetManager::zeroStateKey;
    isCurrent = key == presetManager.currentPresetKey;
    isPreview = key == presetManager.previewPresetKey;
    // Rows built from the favourites set pass favouriteKnown, which saves the lookup.
    isFavorite = favouriteKnown || presetManager.favoritePresets.count (key) > 0;

    if (select)
    {
        setSelected (true, false);
        if (open && ! isZeroState)
        {
            // The height is set before the row is opened: setOpen calls itemOpennessChanged, which
            // finds the target height already reached and starts no animation. The item has no
            // parent yet, so no other row is closed from here.
            heightPercent = expandedHeightPercent;
            setOpen (true);
        }
    }
}

PresetItem::~PresetItem() = default;

// The result is cut to whole pixels: with a rowUnitHeight of 610, 7 percent gives 42 and 15
// percent gives 91. While the unit is 0, rows have no height.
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

// Runs for each change of openness, whether it comes from the arrow, from another row opening or
// from the constructor. Opening reads the preset's info, which an existing component receives
// through presetInfoChanged, and closes the other rows. Closing tells the component, because its
// arrow was not clicked when another row caused it.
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

// Moves the height one step towards the target and lays the list out again, so 7 to 15 percent
// takes eight ticks. The end is found by equality: a step size that does not divide the distance
// would overshoot and the timer would never stop. A change of target midway simply turns the
// movement round.
void PresetItem::timerCallback()
{
    heightPercent += targetHeightPercent > heightPercent ? heightStepPercent : -heightStepPercent;
    presetList.relayoutRows();
    if (heightPercent == targetHeightPercent)
        stopTimer();
}

juce::String PresetItem::dragName (const juce::String& key)
{
    // The origin letter is dropped. A key of 32 characters or more keeps 29 of its name plus two
    // dots, 31 in all, while a key of 31 shows its 30 characters in full.
    return key.length() >= 32 ? key.substring (1, 30) + ".." : key.substring (1);
}

//==================================================================================================
PresetComponent::PresetComponent (PresetItem* owner) : item (*owner), presetManager (owner->presetManager)
{
    setWantsKeyboardFocus (true);

    // The popup is created before the first layout, which attaches and places it. It stays hidden
    // until a selector is clicked, and openTagCombo tells which of the three it serves, or -1 for
    // none.
    tagPopup = std::make_unique<TagPopup>();
    tagPopup->setVisible (false);
    tagPopup->grid.onTagSelected = [this] (std::uint8_t tag) { tagChosen (tag); };
    tagPopup->onClose = [this] {
        openTagCombo = -1;
        tagPopup->setVisible (false);
    };

    // The item's flags decide which controls a row gets: the zero state has no preview, favourite
    // or expand button, and a factory preset has neither rename nor delete. Controls left out are
    // never made visible and have no onClick, which resized and keyPressed rely on.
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
        nameEditor.setColour (juce::TextEditor::backgroundColourId, darkFill);
        nameEditor.setColour (juce::TextEditor::textColourId, paleText);
        nameEditor.setColour (juce::TextEditor::highlightColourId, juce::Colour (0xff9398b7));
        nameEditor.setColour (juce::CaretComponent::caretColourId, primaryText);
        nameEditor.setColour (juce::TextEditor::outlineColourId, juce::Colour (0x00000000));
        nameEditor.setColour (juce::TextEditor::focusedOutlineColourId, juce::Colour (0x00000000));
        // The second argument makes the editor the owner of the filter and responsible for
        // deleting it.
        nameEditor.setInputFilter (new KvFileNameFilter (" -_()"), true);
        nameEditor.onReturnKey = [this] { commitRename(); };
        nameEditor.onEscapeKey = [this] { cancelRename(); };
        // Hiding the editor takes its focus away, which leads here again from commitRename and
        // cancelRename. The visibility test keeps that from committing a second time, or from
        // committing a cancelled name.
        nameEditor.onFocusLost = [this] {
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
        // The button flips its own state before onClick runs, so toggleFavorite reads the new
        // state from it. The expand button below works the same way.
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

    for (int k = 0; k < 3; ++k)
    {
        auto combo = std::make_unique<TagComboBox>();
        combo->setWantsKeyboardFocus (false);
        combo->setLookAndFeel (&item.presetList.tagComboLookAndFeel);
        combo->setColour (juce::ComboBox::textColourId, paleText);
        combo->onClicked = [this, k] { showTagPopup (k); };
        // Factory presets show their tags, but their selectors are disabled.
        combo->setEnabled (! item.isFactory);
        addAndMakeVisible (*combo);
        tagCombos[(size_t) k] = std::move (combo);
    }
    for (std::uint8_t r = 0; r < 6; ++r)
    {
        riffButtons[r] = std::make_unique<RiffButton> (item, r);
        addAndMakeVisible (*riffButtons[r]);
    }

    // The item outlives its component and has a single slot for this callback, so the destructor
    // has to clear it.
    item.onOpennessChanged = [this] (bool open) { expandButton.setToggleState (open, juce::dontSendNotification); };
    // Registration comes before the read below, so that the answer reaches this row through
    // presetInfoChanged.
    presetManager.addListener (this);

    // A row that is open already (scrolled back into view, or restored open by a rebuild) had its
    // info announced before this component existed: take it from the manager's scratch when it
    // holds this preset, else read it now.
    if (item.isOpen())
    {
        if (presetManager.infoPresetKey == item.presetKey)
            applyPresetInfo();
        else
            presetManager.readPresetInfo (item.presetKey);
    }
}

// Undoes the links that reach beyond this component. The selectors let go of the look and feel
// owned by the list, the popup leaves the top-level component it was added to, and the item drops
// the callback that captured this component. A callback left behind would be called on a deleted
// object when the row closes.
PresetComponent::~PresetComponent()
{
    if (playButton.getToggleState())
        playButton.setToggleState (false, juce::dontSendNotification);
    for (auto& combo : tagCombos)
        combo->setLookAndFeel (nullptr);
    if (auto* parent = tagPopup->getParentComponent())
        parent->removeChildComponent (tagPopup.get());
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

    // The strip keeps the height of a closed row while the row grows, so its controls stay in
    // place during the animation. Its width leaves out the scroll bar, which would otherwise cover
    // the last button.
    const int stripHeight = juce::jmin (height, rowHeight);
    const int stripWidth = juce::jmax (0, width - item.presetList.getViewport()->getScrollBarThickness());

    juce::FlexBox strip;
    strip.flexDirection = juce::FlexBox::Direction::row;
    strip.flexWrap = juce::FlexBox::Wrap::noWrap;
    // The play button's width is reserved even while the button is hidden, so names stay aligned
    // across rows. For a row height of 40 it takes 48, the name field is 24 high, and each visible
    // button to its right takes 28. The name gets the remaining width.
    strip.items.add (juce::FlexItem (playButton).withWidth (h * 120.0f / 100.0f));
    strip.items.add (juce::FlexItem (nameEditor).withFlex (1.0f).withHeight (h * 60.0f / 100.0f).withAlignSelf (juce::FlexItem::AlignSelf::center));
    for (auto* b : { &editButton, &favoriteButton, &deleteButton, &expandButton })
        if (b->isVisible())
            strip.items.add (juce::FlexItem (*b).withWidth (h * 70.0f / 100.0f));
    strip.performLayout (juce::Rectangle<int> (0, 0, stripWidth, stripHeight));

    nameEditor.applyFontToAllText (getBoldFont (h * 27.0f / 100.0f, 0.1f));

    // Below the strip of an open row: the tag selectors in the left half of the band, the riff
    // previews in three columns and two rows in its right half.
    const int rest = height - stripHeight;
    if (width > 0 && rest > 0)
    {
        // For a row 400 wide and 90 high with a row height of 40, the margins are 12 and 8 and the
        // band is 376 by 24 at (12, 48). The selectors share its left 188 pixels, each followed by
        // a spacer a tenth of its width. The riff area starts at (200, 44) and is 188 by 42, which
        // with a gap of 2 gives six cells of 61 by 20.
        const int mx = 3 * rowHeight / 10, my = 2 * rowHeight / 10;
        const juce::Rectangle<int> band (mx, stripHeight + my, juce::jmax (0, width - 2 * mx),
                                         juce::jmax (0, juce::jmin (rowHeight, rest) - 2 * my));
        juce::FlexBox tagBand;
        tagBand.flexDirection = juce::FlexBox::Direction::row;
        for (auto& combo : tagCombos)
        {
            tagBand.items.add (juce::FlexItem (*combo).withFlex (1.0f));
            tagBand.items.add (juce::FlexItem().withFlex (0.1f));
        }
        tagBand.performLayout (band.withWidth (band.getWidth() / 2));

        const juce::Rectangle<int> riffArea (band.getX() + band.getWidth() / 2, stripHeight + my / 2, band.getWidth() - band.getWidth() / 2,
                                             juce::jmax (0, rest - my));
        const int gap = juce::jmax (1, my / 4);
        const int cellW = juce::jmax (0, (riffArea.getWidth() - 2 * gap) / 3);
        const int cellH = juce::jmax (0, (riffArea.getHeight() - gap) / 2);
        for (int r = 0; r < 6; ++r)
            riffButtons[(size_t) r]->setBounds (riffArea.getX() + (r % 3) * (cellW + gap), riffArea.getY() + (r / 3) * (cellH + gap), cellW,
                                                cellH);
    }
    else
    {
        // In a closed row the selectors and riff buttons get empty bounds, so they neither show
        // nor take clicks.
        for (auto& combo : tagCombos)
            combo->setBounds ({});
        for (auto& riff : riffButtons)
            riff->setBounds ({});
    }

    // In the constructor the row has no parent yet, so the popup is attached from here, when the
    // row has been placed.
    attachTagPopup();
    layoutTagPopup();
}

//==================================================================================================
void PresetComponent::attachTagPopup()
{
    // The popup covers the whole window: it lives on the topmost component, never in the row.
    auto* top = getTopLevelComponent();
    // A row without a parent is its own top-level component; the popup then waits for a later
    // call. When it already sits on the right parent there is nothing to move.
    if (tagPopup == nullptr || top == this || tagPopup->getParentComponent() == top)
        return;
    tagPopup->moveTo (*top, false);
}

void PresetComponent::layoutTagPopup()
{
    auto* parent = tagPopup != nullptr ? tagPopup->getParentComponent() : nullptr;
    if (parent == nullptr)
        return;
    // The popup takes 82 by 62 percent of its parent and is centred: in a window of 1000 by 800 it
    // is 820 by 496 at (90, 152).
    const double pw = parent->getWidth(), ph = parent->getHeight();
    const double w = pw * 0.82, h = ph * 0.62;
    tagPopup->setBounds (juce::roundToInt (pw * 0.5 - w * 0.5), juce::roundToInt (ph * 0.5 - h * 0.5), juce::roundToInt (w),
                         juce::roundToInt (h));
}

void PresetComponent::showTagPopup (int comboIndex)
{
    if (tagPopup == nullptr || comboIndex < 0 || comboIndex > 2)
        return;
    attachTagPopup();
    // A second click on the selector that opened the popup closes it. A click on another selector
    // goes on and moves the open popup to that slot.
    if (openTagCombo == comboIndex && tagPopup->isVisible())
    {
        openTagCombo = -1;
        tagPopup->setVisible (false);
        return;
    }
    // Tags that were not read cannot be edited: storing the rest would overwrite the file's.
    if (! infoRead)
        return;

    for (size_t k = 0; k < 3; ++k)
        if (const int index = tagCombos[k]->getSelectedItemIndex(); index >= 0)
            tags[k] = (std::uint8_t) index;

    openTagCombo = comboIndex;
    layoutTagPopup();
    tagPopup->lightTag (tags[(size_t) comboIndex]);
    tagPopup->repaint();
    tagPopup->setVisible (true);
    tagPopup->toFront (false);
}

// Stores the chosen tag in the slot that opened the popup and writes all three tags to the preset
// together, which is why they must have been read first. A call with no slot open changes nothing.
void PresetComponent::tagChosen (std::uint8_t tag)
{
    if (openTagCombo < 0 || openTagCombo > 2 || ! infoRead)
        return;

    tags[(size_t) openTagCombo] = tag;
    // Ids are the tag plus one, because a combo box uses id 0 for no selection: tag 0 has id 1.
    // The selectors are set without notification.
    for (size_t k = 0; k < 3; ++k)
        tagCombos[k]->setSelectedId (tags[k] + 1, juce::dontSendNotification);

    auto& list = item.presetList;
    presetManager.setPresetTags (item.presetKey, tags.data());
    openTagCombo = -1;
    tagPopup->setVisible (false);

    // The preset may no longer pass the list's genre filter. The rebuild deletes this row and the
    // popup whose button is still being clicked: it runs after the click.
    if (std::any_of (list.genreTags.begin(), list.genreTags.end(), [] (std::uint8_t t) { return t != 0; }))
    {
        juce::Component::SafePointer<KvPresetList> safeList (&list);
        juce::MessageManager::callAsync ([safeList] {
            if (safeList != nullptr)
                safeList->rebuildPresetList (true);
        });
    }
}

void PresetComponent::paint (juce::Graphics& g)
{
    if (item.isSelected())
        g.fillAll (juce::Colour (selectedRowFill));

    const auto h = (float) item.heightInPixels (PresetItem::collapsedHeightPercent);
    g.setColour (item.isCurrent ? paleText : mutedText);
    g.setFont (getBoldFont (h * 27.0f / 100.0f, 0.1f));
    // The name is painted where the rename editor lies, and the editor covers it while renaming.
    // The text starts 30 percent of the editor's height in from its left edge, 7 pixels for a
    // height of 24, and never beyond its right edge.
    auto area = nameEditor.getBounds();
    area.setLeft (juce::jmin (area.getRight(), area.getX() + nameEditor.getHeight() * 30 / 100));
    g.drawText (item.presetKey.substring (1), area, juce::Justification::centredLeft, true);
}

//==================================================================================================
void PresetComponent::togglePreview()
{
    selectOnly();
    // Pressing play on the row being previewed passes an empty key, which ends the preview. The
    // button does not flip itself: its state follows in previewPresetChanged.
    presetManager.previewPreset (item.presetKey == presetManager.previewPresetKey ? juce::String() : item.presetKey);
}

// The preview is ended before the preset is loaded. The list reference is taken beforehand, since
// after the load it is all the handler uses and the row is no longer needed.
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
    // The editor must be visible before it asks for the keyboard, because a hidden component
    // cannot take the focus. Selecting the whole name lets typing replace it.
    nameEditor.setVisible (true);
    nameEditor.toFront (true);
    nameEditor.grabKeyboardFocus();
    nameEditor.selectAll();
}

void PresetComponent::cancelRename()
{
    // Hiding comes first: the loss of focus then finds the editor invisible and does not commit
    // the abandoned text.
    nameEditor.setVisible (false);
    nameEditor.setText (item.presetKey.substring (1), true);
}

// Ends the editing and tries to rename the preset to U plus the trimmed text. A blank or unchanged
// name, or a rename the manager refuses, puts the old name back into the editor. After success the
// row is moved to its sorted place or, while a search is active, the whole list is rebuilt, since
// the new name may no longer match.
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
    // The item takes the new key before any rebuild, because the rebuild finds the row to select
    // again by the key of the selected item.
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
                // Natural order compares runs of digits as numbers, so U2 comes before U10, and
                // here case is ignored. The casts hold because the root's children are all preset
                // items.
                return static_cast<PresetItem*> (a)->presetKey.compareNatural (static_cast<PresetItem*> (b)->presetKey, false);
            }
        } comparator;
        parent->sortSubItems (comparator);
    }
    // The rows are laid out in their new order first, so that scrolling aims at the row's new
    // position.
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
    // The key and state are captured by value, because the row may be gone when the call runs.
    juce::MessageManager::callAsync ([list, key = item.presetKey, favourite = item.isFavorite] {
        if (list != nullptr)
            list->presetManager.setFavorite (key, favourite);
    });
}

void PresetComponent::toggleOpen()
{
    selectOnly();
    const bool open = expandButton.getToggleState();
    // The arrow may already agree with the item, and then there is nothing to do. Otherwise
    // opening or closing goes on in itemOpennessChanged.
    if (item.isOpen() != open)
        item.setOpen (open);
}

void PresetComponent::askDelete()
{
    // The row may be rebuilt away before the answer comes: the answer works from what is
    // captured here, and from the list only while it still exists.
    juce::Component::SafePointer<KvPresetList> list (&item.presetList);
    item.presetList.manager.addPopupMessage (KvPopupType::confirmPresetDelete, item.presetKey.substring (1),
                                             [list, key = item.presetKey] (int answer) {
                                                 // An answer of zero or less keeps the preset.
                                                 if (answer <= 0 || list == nullptr)
                                                     return;
                                                 auto& presets = list->presetManager;
                                                 presets.deletePreset (key, false);
                                                 // The library is loaded again before the rebuild,
                                                 // since the rebuild lists whatever keys the manager
                                                 // holds at that moment.
                                                 presets.loadLibrary();
                                                 list->rebuildPresetList (false);
                                             });
}

// The delete key acts like the delete button and so asks first. Where that button has no action,
// as on a factory row, the key is still consumed and nothing happens. triggerClick delivers the
// click later through the message loop, not inside this handler.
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

// The primary pointer without shift selects this row alone, and with shift it extends the
// selection. A second pointer pressed while the first is held hands the gesture to the list's drag
// scroller.
void PresetComponent::mouseDown (const juce::MouseEvent& e)
{
    const bool primary = e.source.getIndex() == 0;
    const bool shift = e.mods.isShiftDown();
    if (primary && ! shift)
        selectOnly();

    // Counts presses since the last reset. The release of a secondary pointer does not lower it;
    // the primary pointer's release sets it back to 0.
    ++pressCount;
    if (pressCount >= 2)
    {
        if (item.presetList.dragScroller != nullptr)
            item.presetList.dragScroller->startTracking();
        // Marking the drag as started keeps mouseDrag from beginning a preset drag while the list
        // is scrolling.
        dragStarted = true;
        return;
    }

    if (shift)
    {
        auto& list = item.presetList;
        // The anchor is the topmost selected row. With row 2 selected, shift on row 5 selects 2 to
        // 5; with row 4 selected, shift on row 1 selects 1 to 4. Rows selected outside that range
        // stay selected, and with no selection at all the pressed row alone is taken.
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
    // The pointer must travel more than a tenth of the list's width, 30 pixels for a list 300
    // wide, so a slightly unsteady click does not become a drag.
    const int threshold = item.presetList.getWidth() * 10 / 100;
    if (juce::roundToInt (e.getOffsetFromDragStart().toFloat().getDistanceFromOrigin()) <= threshold)
        return;
    startRowDrag (e);
}

// Drags all selected rows at once, described by an array with "p" and the key for each. The image
// is a block with one line per preset name, in the list's order.
void PresetComponent::startRowDrag (const juce::MouseEvent& e)
{
    auto& list = item.presetList;
    auto* container = juce::DragAndDropContainer::findParentDragContainerFor (this);
    // Set before the container is checked, so that without a container the attempt is not repeated
    // on each further move.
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
    // For a list 300 wide and a row height of 42, the image is 300 - 50 - 84 = 166 wide, and three
    // names make it 126 high. The image gets at least one pixel each way, since an empty one could
    // not be drawn into.
    const int imageWidth = juce::jmax (0, juce::jmax (0, list.getWidth() + (int) (-1.2f * hf)) - (int) (2.0f * hf));
    const int imageHeight = (int) ((float) names.size() * hf);
    juce::Image image (juce::Image::ARGB, juce::jmax (1, imageWidth), juce::jmax (1, imageHeight), true);
    {
        juce::Graphics g (image);
        g.fillAll (juce::Colour (0xff4c4f58));
        g.setColour (primaryText);
        g.setFont (getBoldFont (hf * 0.27f, 0.1f));
        const int rowHeight = (int) hf;
        for (int k = 0; k < names.size(); ++k)
            g.drawText (names[k], juce::Rectangle<int> ((int) (1.2f * hf), k * rowHeight, imageWidth, rowHeight),
                        juce::Justification::centredLeft, true);
    }

    // The negated pointer position puts the image's top left corner on that of the row, so it
    // appears to lift off from there.
    const auto imageOffset = -e.getPosition();
    container->startDragging (description, this, juce::ScaledImage (image, 1.0), false, &imageOffset);
}

// Ends the gesture when the primary pointer is released. If presets dragged out of a pack view are
// let go outside the list, and not on a component with the id "pack" or an id starting with "sL",
// they are removed from the pack. Other releases just reset the press state.
void PresetComponent::mouseUp (const juce::MouseEvent& e)
{
    if (e.source.getIndex() != 0)
        return;

    auto* under = juce::Desktop::getInstance().findComponentAt (e.getScreenPosition());
    // A gesture that involved a second pointer was a scroll, and a release over none of the
    // program's components has no target, so neither changes the pack.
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
        // The selected keys are collected first, then erased from the pack, and the content is
        // saved once for all of them.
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
        juce::MessageManager::callAsync ([safeList] {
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
    // The manager's announcement reaches each component, so the same comparison marks the new
    // current row and clears the previous one. The play button is hidden on the current preset.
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

// The scratch holds one preset at a time, so a row takes it over only when the announced key is
// its own.
void PresetComponent::presetInfoChanged (const juce::String& key)
{
    if (key == item.presetKey)
        applyPresetInfo();
}

// Copies the manager's scratch into the row's controls. Both callers have checked that it belongs
// to this preset; without that, the row would show, and later store, another preset's tags.
void PresetComponent::applyPresetInfo()
{
    const auto& info = presetManager.presetInfo;
    for (size_t r = 0; r < riffButtons.size(); ++r)
    {
        riffButtons[r]->setEmpty (info.riffIsEmpty[r] != 0);
        riffButtons[r]->repaint();
    }
    tags = info.genreTags;
    for (size_t k = 0; k < 3; ++k)
        tagCombos[k]->setSelectedId (tags[k] + 1, juce::dontSendNotification);
    // From here on the genre popup may open and its choice may be stored.
    infoRead = true;
}

//==================================================================================================
using TagComboBox = PresetComponent::TagComboBox;

TagComboBox::TagComboBox()
{
    for (int i = 0; i < genreNames.size(); ++i)
        if (genreNames[i].isNotEmpty())
            addItem (genreNames[i], i + 1);
}

void TagComboBox::mouseDown (const juce::MouseEvent&)
{
    // The framework delivers presses to disabled components too: a factory row's box takes none.
    pressed = isEnabled();
}

void TagComboBox::mouseDrag (const juce::MouseEvent& e)
{
    // The framework reports no exit while a button is held: leaving during the press ends it here.
    if (! getLocalBounds().contains (e.getPosition()))
        pressed = false;
}

void TagComboBox::mouseExit (const juce::MouseEvent&)
{
    pressed = false;
}

void TagComboBox::mouseUp (const juce::MouseEvent&)
{
    if (pressed && onClicked)
    {
        // The press is cleared before the callback runs, so the state is already settled if the
        // callback leads back to this box.
        pressed = false;
        onClicked();
        return;
    }
    pressed = false;
}

//==================================================================================================
using RiffButton = PresetComponent::RiffButton;

namespace
{
const char* const riffIconKeys[6] = { "sequencer1", "sequencer2", "sequencer3", "sequencer4", "sequencer5", "sequencer6" };
}

// The label starts out blank, which is different from the "-" of an empty riff: it means the
// preset has not been read, and mouseDrag refuses to drag until setEmpty has run.
RiffButton::RiffButton (PresetItem& owner, std::uint8_t index) : juce::TextButton (juce::String()), item (owner), riffIndex (index)
{
}

void RiffButton::setEmpty (bool empty)
{
    label = empty ? juce::String ("-") : "Riff " + juce::String (riffIndex + 1);
}

juce::String RiffButton::dragDescription() const
{
    // The number is read back from the label: "Riff 3" of the preset UBass gives "pR3 UBass",
    // while the "-" of an empty riff has no digits and gives "pR0 UBass".
    return "pR" + juce::String (juce::jmax (0, label.getTrailingIntValue())) + " " + item.presetKey;
}

void RiffButton::drawFace (juce::Graphics& g, bool forDragImage) const
{
    const float w = (float) getWidth(), h = (float) getHeight();
    const float s = juce::jmin (w, h);
    const bool empty = isEmpty();

    // In a button 61 by 20 the inset is 5.4 and the icon area 9.2 square. The text starts at 22
    // and ends at 41, which leaves a button height free on the right. A drag image rounds the
    // inset down to 5.
    const float inset = forDragImage ? std::floor (h * 27.0f / 100.0f) : h * 27.0f / 100.0f;
    const juce::Rectangle<float> iconArea (inset, inset, juce::jmax (0.0f, s - 2.0f * inset), juce::jmax (0.0f, h - 2.0f * inset));
    if (auto* icon = getDrawable (empty ? "riffEmpty" : riffIconKeys[riffIndex % 6]))
        icon->drawWithin (g, iconArea, juce::RectanglePlacement::centred, 1.0f);

    const float textX = s + (forDragImage ? std::floor (h * 10.0f / 100.0f) : h * 10.0f / 100.0f);
    const float textRight = w - juce::jmin (w - s, h);
    g.setColour (empty && ! forDragImage ? secondaryText : riffColours[riffIndex % 6]);
    g.setFont (getBoldFont (h * 45.0f / 100.0f, 0.1f));
    g.drawText (label, juce::Rectangle<float> (textX, 0.0f, juce::jmax (0.0f, textRight - textX), h), juce::Justification::centredLeft, true);
}

void RiffButton::paintButton (juce::Graphics& g, bool, bool)
{
    const auto h = (float) getHeight();
    g.setColour (darkFill);
    g.fillRoundedRectangle (getLocalBounds().toFloat(), h * 10.0f / 100.0f);
    drawFace (g, false);
}

void RiffButton::mouseDrag (const juce::MouseEvent& e)
{
    // A preview whose preset was not read has nothing to offer: it would drag as an empty riff.
    if (dragging || label.isEmpty() || getWidth() <= 0 || getHeight() <= 0)
        return;
    // Set once for each press, so further moves do not start another drag; mouseUp clears it.
    dragging = true;

    juce::Image image (juce::Image::ARGB, getWidth(), getHeight(), true);
    {
        juce::Graphics g (image);
        g.setColour (riffDarkColours[riffIndex % 6].interpolatedWith (primaryText, 0.1f));
        g.fillRoundedRectangle (getLocalBounds().toFloat(), (float) getHeight() * 10.0f / 100.0f);
        // The image reuses the button's own drawing at the same size, on the riff's dark colour
        // instead of the plain fill.
        drawFace (g, true);
    }

    if (auto* container = juce::DragAndDropContainer::findParentDragContainerFor (this))
    {
        // As with the rows, the negated position keeps the image where the button was under the
        // pointer.
        const auto offset = -e.getPosition();
        container->startDragging (dragDescription(), this, juce::ScaledImage (image, 1.0), false, &offset);
    }
}

void RiffButton::mouseUp (const juce::MouseEvent&)
{
    dragging = false;
    repaint();
}
