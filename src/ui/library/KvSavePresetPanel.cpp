/*
 * Builds and runs the panel that saves the working state as a user preset. The name field and the
 * three tags are the state it edits; they are filled from the current preset or by the dice, and
 * read again when SAVE or Return is used. Saving goes through a check for a taken name, then a
 * write, then a reload of the library and its list. The genre popup is owned here but is a child
 * of the panel's parent, so it has to be attached, placed and hidden separately, and
 * openTagSelector records which selector it serves, -1 for none.
 */
#include "ui/library/KvSavePresetPanel.h"

#include "resources/KvFonts.h"
#include "library/KvPresetManager.h"
#include "model/manager/KvManager.h"
#include "ui/common/KvPalette.h"
#include "ui/library/KvFileNameFilter.h"
#include "ui/library/KvPresetList.h"

namespace
{
constexpr juce::uint32 panelFill = 0xff1f222c;
constexpr juce::uint32 fieldFill = 0xff323647;
} // namespace

KvSavePresetPanel::TagSelector::TagSelector() : juce::Button ("savePresetTagSelector")
{
}

void KvSavePresetPanel::TagSelector::paintButton (juce::Graphics& g, bool, bool)
{
    // Sizes are percentages of the button's height, so corner and text scale together: a height of
    // 30 gives a corner of 3 and a font of 12.
    const auto h = (float) getHeight();
    g.setColour (juce::Colour (fieldFill));
    g.fillRoundedRectangle (getLocalBounds().toFloat(), h * 10.0f / 100.0f);
    g.setColour (paleText);
    g.setFont (getMainFont (h * 40.0f / 100.0f, 0.1f));
    g.drawFittedText (label, getLocalBounds(), juce::Justification::centred, 1, 1.0f);
}

//==================================================================================================
KvSavePresetPanel::KvSavePresetPanel (KvManager& m, KvPresetList* list)
    : manager (m), presetManager (*m.presetManager), presetList (list),
      nameGenerator (KvPresetNameGenerator::buildDefaultConfig())
{
    nameEditor.setJustification (juce::Justification::centred);
    nameEditor.setColour (juce::TextEditor::backgroundColourId, juce::Colour (fieldFill));
    nameEditor.setColour (juce::TextEditor::outlineColourId, juce::Colours::transparentBlack);
    nameEditor.setColour (juce::TextEditor::focusedOutlineColourId, juce::Colours::transparentBlack);
    nameEditor.setColour (juce::TextEditor::textColourId, paleText);
    nameEditor.setColour (juce::TextEditor::highlightColourId, mutedText);
    nameEditor.setColour (juce::CaretComponent::caretColourId, paleText);
    // The editor takes ownership of the filter (true). The extra characters include the space and
    // brackets that the " (edit)" suffix of prefillPresetName needs.
    nameEditor.setInputFilter (new KvFileNameFilter (" -_()"), true);
    // Return goes through the button, so keyboard and mouse share the one save path.
    nameEditor.onReturnKey = [this] { saveButton.triggerClick(); };
    addAndMakeVisible (nameEditor);

    diceButton.setImagesFromRegistry ("presetNameDiceDefault", "presetNameDiceClicked");
    diceButton.imageInsetPercent = 18;
    diceButton.setTooltip ("Generate random preset name");
    diceButton.onClick = [this] { randomizePresetName(); };
    addAndMakeVisible (diceButton);

    // The captured i is both the selector's position and its index in tags, which is how a click
    // finds the tag to edit.
    for (int i = 0; i < 3; ++i)
    {
        tagSelectors[(size_t) i] = std::make_unique<TagSelector>();
        tagSelectors[(size_t) i]->onClick = [this, i] { toggleTagPopup (i); };
        addAndMakeVisible (*tagSelectors[(size_t) i]);
    }

    tagPopup = std::make_unique<TagPopup>();
    tagPopup->setVisible (false);
    tagPopup->grid.onTagSelected = [this] (std::uint8_t tag) { tagChosen (tag); };
    tagPopup->onClose = [this] { closeTagPopup(); };

    buttonLAF.backgroundOffColour = juce::Colour (0xff4c526b);
    buttonLAF.backgroundOnColour = juce::Colour (0xff515771);
    buttonLAF.textOffColour = buttonLAF.textOnColour = paleText;
    buttonLAF.cornerBase = 1;
    buttonLAF.cornerPercent = 10.0f;
    buttonLAF.separatorWidthPercent = 0.0f;
    // The button only refers to buttonLAF and does not own it, so the destructor has to detach it
    // again.
    saveButton.setLookAndFeel (&buttonLAF);
    saveButton.onClick = [this] { savePresetFromPanel(); };
    addAndMakeVisible (saveButton);

    closeButton.setImagesFromRegistry ("close", "closedown");
    closeButton.imageInsetPercent = 30;
    addAndMakeVisible (closeButton);
}

KvSavePresetPanel::~KvSavePresetPanel()
{
    saveButton.setLookAndFeel (nullptr);
    // The parent holds the popup as a child without owning it, so it is taken out there before the
    // unique_ptr deletes it.
    if (auto* parent = tagPopup->getParentComponent())
        parent->removeChildComponent (tagPopup.get());
}

//==================================================================================================
void KvSavePresetPanel::tagChosen (std::uint8_t tag)
{
    // With no selector open there is no tag to write, and -1 would index outside the array.
    if (openTagSelector < 0 || openTagSelector > 2)
        return;
    // Store the tag before closing: closeTagPopup resets openTagSelector to -1 and the index would
    // be lost.
    tags[(size_t) openTagSelector] = tag;
    closeTagPopup();
    updateTagSelectors();
}

void KvSavePresetPanel::closeTagPopup()
{
    // The index is cleared together with the visibility, because attachTagPopup takes an index of
    // 0 or more to mean that the popup is open.
    openTagSelector = -1;
    if (tagPopup != nullptr)
        tagPopup->setVisible (false);
    updateTagSelectors();
}

void KvSavePresetPanel::updateTagSelectors()
{
    for (size_t i = 0; i < tagSelectors.size(); ++i)
    {
        // A tag is an index into genreNames; one past the end of the list shows "-" instead of
        // reading outside it.
        tagSelectors[i]->label = tags[i] < genreNames.size() ? genreNames[tags[i]] : juce::String ("-");
        tagSelectors[i]->repaint();
    }
}

void KvSavePresetPanel::toggleTagPopup (int index)
{
    // Attach first, since positionTagPopup does nothing while the popup has no parent.
    attachTagPopup();
    // A second click on the same selector closes the popup. A click on another one keeps it open
    // and switches it to that selector's tag.
    if (openTagSelector == index && tagPopup->isVisible())
    {
        closeTagPopup();
        return;
    }
    openTagSelector = index;
    positionTagPopup();
    tagPopup->selectedTag = tags[(size_t) index];
    tagPopup->lightTag (tagPopup->selectedTag);
    tagPopup->repaint();
    tagPopup->setVisible (true);
    tagPopup->toFront (false);
    updateTagSelectors();
}

void KvSavePresetPanel::attachTagPopup()
{
    auto* parent = getParentComponent();
    if (tagPopup == nullptr || parent == nullptr || tagPopup->getParentComponent() == parent)
        return;
    // A closed popup stays hidden in its new parent: the library would otherwise show it the
    // moment it adopts the panel.
    tagPopup->moveTo (*parent, openTagSelector >= 0);
}

void KvSavePresetPanel::positionTagPopup()
{
    if (tagPopup == nullptr || tagPopup->getParentComponent() == nullptr)
        return;
    // The popup is larger than the panel and centred in the parent. A 400 x 200 panel in a 1000 x
    // 800 parent gives 472 x 520 at (264, 140).
    const double w = getWidth() * 1.18, h = getHeight() * 2.6;
    const auto* parent = getParentComponent();
    // The panel can be without a parent while the popup still sits in the previous one; the
    // panel's own centre is used then.
    const auto centre = parent != nullptr ? juce::Point<double> (parent->getWidth() / 2.0, parent->getHeight() / 2.0)
                                          : getBounds().toDouble().getCentre();
    tagPopup->setBounds (juce::roundToInt (centre.x - w / 2.0), juce::roundToInt (centre.y - h / 2.0), juce::roundToInt (w),
                         juce::roundToInt (h));
}

juce::String KvSavePresetPanel::presetNameFromKey (const juce::String& key)
{
    // Strips the one-letter prefix of factory (F) and user (U) keys: "UPad" gives "Pad". A lone
    // "F" is returned whole, so a non-empty key never turns into an empty name.
    return key.length() > 1 && (key.startsWith ("F") || key.startsWith ("U")) ? key.substring (1) : key;
}

//==================================================================================================
void KvSavePresetPanel::focusNameEnd()
{
    nameEditor.toFront (true);
    nameEditor.grabKeyboardFocus();
    nameEditor.setCaretPosition (nameEditor.getTotalNumChars());
}

void KvSavePresetPanel::prefillPresetName()
{
    const auto key = presetManager.currentPresetKey;
    auto name = key.substring (1);
    // A factory name would be refused on saving, so "FPad" is offered as "Pad (edit)", while
    // "UPad" stays "Pad" and leads to the overwrite question.
    if (key.startsWith ("F"))
        name += " (edit)";
    nameEditor.setText (name, true);
    focusNameEnd();
    std::copy (std::begin (presetManager.currentPresetTags), std::end (presetManager.currentPresetTags), tags.begin());
    closeTagPopup();
    updateTagSelectors();
}

void KvSavePresetPanel::randomizePresetName()
{
    KvPresetNameGenerator::Options options;
    options.category = "any";
    options.maxLength = 32;
    options.maxAttempts = 128;
    options.allowNumbers = true;

    // The names are collected anew on every click, from both libraries and without their prefix,
    // so a preset saved a moment ago counts as taken.
    KvPresetNameGenerator::TakenNames taken;
    collectPresetNames (taken, presetManager.factoryPresets);
    collectPresetNames (taken, presetManager.userPresets);

    // The generator works in UTF-8, as do the collected names, so the result has to be decoded as
    // such.
    nameEditor.setText (juce::String::fromUTF8 (nameGenerator.generate (options, taken).c_str()), true);
    focusNameEnd();
}

void KvSavePresetPanel::savePresetFromPanel()
{
    const auto name = nameEditor.getText().trim();
    // Nothing happens for a blank name: the panel stays open and shows no message.
    if (name.isEmpty())
        return;

    // Factory presets come first and cannot be overwritten from here: the message has no callback,
    // so this path ends without a write.
    if (presetManager.factoryPresets.count ("F" + name) > 0)
    {
        manager.addPopupMessage (KvPopupType::presetAlreadyExists, name, nullptr);
        return;
    }

    if (presetManager.userPresets.count ("U" + name) > 0)
    {
        // The panel outlives any answer in practice; the pointer only guards a late one.
        juce::Component::SafePointer<KvSavePresetPanel> self (this);
        // This returns before the user has answered; only answer 1 writes. The name is captured by
        // value, so the preset written is the one the question named, even if the field has
        // changed since.
        manager.addPopupMessage (KvPopupType::confirmPresetOverwrite, name, [self, name] (int answer) {
            if (answer == 1 && self != nullptr)
                self->writePresetFromPanel (name);
        });
        return;
    }

    writePresetFromPanel (name);
}

void KvSavePresetPanel::writePresetFromPanel (const juce::String& name)
{
    // No check for an existing preset happens here, so callers must have settled that. On failure
    // the panel stays open with its name and tags, ready for another try.
    if (! presetManager.savePreset ("U" + name, tags.data()))
    {
        manager.addPopupMessage (KvPopupType::presetSaveFailed, name, nullptr);
        return;
    }

    // Reload before rebuilding, so that the list is made from a library that includes the new
    // file.
    presetManager.loadLibrary();
    if (presetList != nullptr)
        presetList->rebuildPresetList (true);
    // Without a handler the panel falls back on the close button, whose click action is set by the
    // owner and not in this class.
    if (onPresetSaved)
        onPresetSaved();
    else
        closeButton.triggerClick();
}

//==================================================================================================
void KvSavePresetPanel::visibilityChanged()
{
    // The popup is not a child of this panel, so hiding the panel would leave it on screen.
    if (! isVisible())
        closeTagPopup();
}

void KvSavePresetPanel::parentHierarchyChanged()
{
    // The popup has to follow the panel into its new parent before it can be centred there.
    attachTagPopup();
    positionTagPopup();
}

void KvSavePresetPanel::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth(), h = (float) getHeight();
    g.setColour (juce::Colour (panelFill));
    g.fillRect (0.0f, 0.0f, w, h * 98.85f / 100.0f);

    g.setColour (mutedText);
    g.setFont (getMainFont (h * 7.16f / 100.0f, 0.1f));
    g.drawText ("Save New Preset", juce::Rectangle<float> (0.0f, h * 11.0f / 100.0f, w, h * 10.0f / 100.0f),
                juce::Justification::centred, true);
}

void KvSavePresetPanel::resized()
{
    const double W = getWidth(), H = getHeight();
    // The controls share an inner area of 70 % of each side. For 400 x 200 it is 280 x 140 at (60,
    // 30), the size used in the numbers below.
    const juce::Rectangle<double> inner (0.15 * W, 0.15 * H, 0.70 * W, 0.70 * H);
    auto apply = [] (juce::Component& c, juce::Rectangle<double> r) { c.setBounds (r.toNearestInt()); };

    // Name row: the dice square at the right end, a gap of 1 % of the inner width, the field.
    const double rowY = inner.getY() + 0.14 * H;
    // Rows are cut off at the inner bottom and never get a negative height. Here rowY is 58 and
    // rowH 28, so the dice takes 28 at x 312 and the field 249.2.
    const double rowH = juce::jmax (0.0, juce::jmin (0.14 * H, inner.getBottom() - rowY));
    const double dice = juce::jmin (rowH, inner.getWidth());
    apply (diceButton, { inner.getRight() - dice, rowY, dice, rowH });
    const double fieldW = juce::jmax (0.0, inner.getWidth() - dice - 0.01 * inner.getWidth());
    apply (nameEditor, { inner.getX(), rowY, fieldW, rowH });
    // The font depends on the field's new height, so it is set after the bounds, and on the
    // existing text too.
    nameEditor.applyFontToAllText (getBoldFont ((float) nameEditor.getHeight() * 0.4f, 0.1f));

    // Tag row: three selectors of 32 % of the inner width, the middle one centred between the others.
    const double stripTop = inner.getY() + 0.32 * H;
    const double stripFull = juce::jmax (0.0, juce::jmin (0.18 * H, inner.getBottom() - stripTop));
    // The inset is at most half the strip, so selH cannot go below zero. Here the strip is 36 high
    // from 94, the inset 5, and the selectors are 26 high from 99.
    const double shrink = juce::jmin (0.025 * H, stripFull / 2.0);
    const double selY = stripTop + shrink, selH = stripFull - 2.0 * shrink;
    const double selW = 0.32 * inner.getWidth();
    const double left = inner.getX(), right = inner.getRight() - selW;
    apply (*tagSelectors[0], { left, selY, selW, selH });
    apply (*tagSelectors[2], { right, selY, selW, selH });
    // With selectors 89.6 wide at 60 and 250.4, the middle one starts at 155.2, leaving equal gaps
    // of 5.6.
    apply (*tagSelectors[1], { (left + selW + right) / 2.0 - selW / 2.0, selY, selW, selH });

    const double saveH = juce::jmin (0.16 * H, inner.getHeight());
    apply (saveButton, { inner.getX(), inner.getBottom() - saveH, inner.getWidth(), saveH });

    apply (closeButton, { 0.924 * W, 0.037 * H, 0.16 * H, 0.16 * H });

    // The popup's size derives from the panel's, so it is placed again after each resize.
    attachTagPopup();
    positionTagPopup();
}
