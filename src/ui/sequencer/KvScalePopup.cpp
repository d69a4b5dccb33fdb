/*
 * Runs the scale chooser as a set of nested sessions over the riffs held by the manager.
 * prepareToShow takes the snapshot and opens the preview; without an open preview, clicks in the
 * list do nothing. A list click restores the snapshot and applies the clicked scale, and the
 * session ends in select, which replays the last preview inside an undo transaction, or in
 * revertPreview. The custom editor is an inner session with its own note copies and works on
 * intervals above editRoot; it ends in saveCustomScale or cancelCustomScaleEdit. The flags
 * previewActive, previewApplied and editingCustomScale decide which of these steps act.
 */
#include "ui/sequencer/KvScalePopup.h"

#include "resources/KvFonts.h"
#include "engine/KvPlayhead.h"
#include "model/core/KvDomainConstants.h"
#include "model/manager/KvManager.h"
#include "ui/common/KvPalette.h"
#include "ui/common/KvUiHelpers.h"

#include <algorithm>
#include <iterator>

namespace
{
const auto& keyNames = kvNoteNames;
const char* const keyComponentId = "customScaleKey";

// Position and size are rounded separately, so the right edge can differ by a pixel from the
// rounded float edge: x 0.4 and width 10.4 give 0 and 10, although the edge at 10.8 would round to
// 11.
juce::Rectangle<int> rounded (juce::Rectangle<float> r)
{
    return { juce::roundToInt (r.getX()), juce::roundToInt (r.getY()), juce::roundToInt (r.getWidth()),
             juce::roundToInt (r.getHeight()) };
}

// White keys C D E F G A B take the white indexes 0..6; a black key lies on the line before the
// white key that follows it.
int whiteIndexOf (int key)
{
    static const int index[12] = { 0, 1, 1, 2, 2, 3, 4, 4, 5, 5, 6, 6 };
    return index[key];
}
} // namespace

// The double-click callback looks up selectButton.onClick when it is called, so it does not matter
// that the handler is only assigned in the body below.
KvScalePopup::KvScalePopup (KvManager& m, std::function<void()> onCloseToUse)
    : manager (m),
      grid (
          m, [this] (bool isBuiltIn, std::uint16_t id) { previewScale (isBuiltIn, id); },
          [this] (std::uint16_t) { selectButton.onClick(); }),
      onClose (std::move (onCloseToUse))
{
    // The popup is its own look-and-feel, which is how the draw overrides at the end come to paint
    // its child buttons and name field.
    setLookAndFeel (this);

    setUpScaleList (viewport, grid);
    viewport.setVisible (true);

    saveCustomScaleButton.onClick = [this] { beginCustomScaleEdit(); };
    saveButton.onClick = [this] { saveCustomScale(); };
    cancelButton.onClick = [this] { cancelCustomScaleEdit(); };
    removeButton.onClick = [this] { remove(); };
    selectButton.onClick = [this] { select(); };
    closeButton.onClick = [this] { close(); };

    for (int k = 0; k < 12; ++k)
    {
        auto& key = keyButtons[(std::size_t) k];
        key.setButtonText (keyNames[k]);
        // The ID is how the draw overrides tell the twelve keys from the text buttons.
        key.setComponentID (keyComponentId);
        // JUCE flips the toggle state before it calls onClick, so toggleScaleKey reads the new
        // state, not the old one.
        key.setClickingTogglesState (true);
        key.onClick = [this, k] { toggleScaleKey (k); };
        key.setVisible (false);
    }

    nameEditor.setJustification (juce::Justification::centredLeft);
    nameEditor.setTextToShowWhenEmpty (namePlaceholder, mutedText);
    nameEditor.setColour (juce::TextEditor::textColourId, paleText);
    nameEditor.setColour (juce::CaretComponent::caretColourId, paleText);
    setNameOutline (juce::Colour (0x00000000));
    nameEditor.onTextChange = [this] { validateScaleName(); };
    // Return obeys the same condition as the SAVE button, so an empty or taken name cannot be
    // saved from the keyboard.
    nameEditor.onReturnKey = [this] {
        if (saveButton.isEnabled())
            saveCustomScale();
    };
    nameEditor.onEscapeKey = [this] { cancelCustomScaleEdit(); };
    nameEditor.setVisible (false);
    saveButton.setVisible (false);
    cancelButton.setVisible (false);

    setUpShadow (shadow);
    setComponentEffect (&shadow);

    // addChildComponent leaves the visible flag as set above, while addAndMakeVisible turns it on;
    // the editor's controls therefore start hidden.
    addChildComponent (viewport);
    addAndMakeVisible (saveCustomScaleButton);
    addChildComponent (nameEditor);
    addChildComponent (saveButton);
    addChildComponent (cancelButton);
    for (auto& key : keyButtons)
        addChildComponent (key);
    addAndMakeVisible (removeButton);
    addAndMakeVisible (selectButton);
    addAndMakeVisible (closeButton);
}

KvScalePopup::~KvScalePopup()
{
    // The riffs are put back first, while the children that revertPreview touches still exist. The
    // effect and the look-and-feel are then detached because the shadow member and the
    // look-and-feel base are destroyed before the Component base that points to them.
    revertPreview();
    setComponentEffect (nullptr);
    setLookAndFeel (nullptr);
}

//==================================================================================================
// The six riffs

void KvScalePopup::stashScaleTargets()
{
    scaleTargets.stash (manager);
}

void KvScalePopup::restoreScaleTargets()
{
    scaleTargets.restore (manager);
}

bool KvScalePopup::riffsDifferFromTargets() const
{
    return scaleTargets.differ (manager);
}

void KvScalePopup::applyScaleToTargets (std::uint16_t id)
{
    KvScaleTargets::apply (manager, id);
}

//==================================================================================================
// List mode

void KvScalePopup::prepareToShow()
{
    // This only switches the view and puts no notes back. The snapshot below takes the riffs as
    // they stand, so an earlier preview must have been ended by select or revertPreview, or it
    // would become the state CLOSE returns to.
    setCustomScaleEditing (false);
    nameEditor.clear();
    grid.refresh();

    // The grid is refreshed first so that the selected button is up to date; with none selected
    // the list starts at the top.
    auto* on = grid.getSelectedButton();
    viewport.setViewPosition (0, on != nullptr ? on->getY() : 0);

    {
        const juce::ScopedLock sl (manager.getCallbackLock());
        if (auto* riff = manager.sequencers[manager.selectedRiff.load()].get())
            initialScaleId = previewScaleId = riff->scale.getScaleType();
        stashScaleTargets();
    }

    previewActive = true;
    previewApplied = false;
    updateRemoveButton();
}

void KvScalePopup::previewScale (bool isBuiltIn, std::uint16_t id)
{
    // The second click of a double-click arrives after SELECT has closed the preview.
    if (! previewActive || editingCustomScale)
        return;

    previewScaleId = id;

    {
        // Every preview starts again from the riffs as they were taken, so previews never pile up.
        const juce::ScopedLock sl (manager.getCallbackLock());
        restoreScaleTargets();
        applyScaleToTargets (id);
        previewApplied = true;
    }

    if (isBuiltIn)
        fadeOut (&removeButton, 100, true);
    else
        fadeIn (&removeButton, 100, false);
}

void KvScalePopup::select()
{
    {
        const juce::ScopedLock sl (manager.getCallbackLock());

        // One undo step that returns the six riffs to where they were before the popup opened;
        // a preview that changed nothing makes no step.
        if (previewActive && previewApplied && riffsDifferFromTargets())
        {
            // The preview is taken off before the transaction begins, so the step starts from the
            // snapshot and not from riffs that already carry the new scale.
            restoreScaleTargets();
            manager.undoHistory.beginTransaction();
            applyScaleToTargets (previewScaleId);
            manager.undoHistory.endTransaction();
        }

        // Cleared before onClose runs: if the owner hides the popup there, visibilityChanged calls
        // revertPreview, which must find no open preview or it would undo the commit.
        previewActive = false;
        previewApplied = false;
    }

    if (onClose)
        onClose();
}

void KvScalePopup::close()
{
    revertPreview();
    if (onClose)
        onClose();
}

// Does nothing once the preview is closed, so close, the destructor and visibilityChanged can all
// call it in any order.
void KvScalePopup::revertPreview()
{
    if (! previewActive)
        return;

    // The editor must be left before the snapshot goes back. Its note copies date from when the
    // editor opened and may hold the notes of a previewed list scale, so writing them last would
    // overwrite the restored notes.
    cancelCustomScaleEdit();
    cancelAudition();

    {
        const juce::ScopedLock sl (manager.getCallbackLock());
        if (previewApplied)
            restoreScaleTargets();
        previewActive = false;
        previewApplied = false;
    }
}

void KvScalePopup::remove()
{
    // Built-in scales have ids below kvFirstUserScaleId and are refused here; if the manager
    // cannot remove the scale, the popup's state stays untouched.
    const auto removed = previewScaleId;
    if (removed < kvFirstUserScaleId || ! manager.removeUserScale (removed))
        return;

    // The riffs that carried the scale now carry "Chromatic": so does what CLOSE returns to, and
    // the preview names the riffs' new scale, so that SELECT commits nothing that is gone.
    for (auto& t : scaleTargets.targets)
        if (t.scaleId == removed)
            t.scaleId = 1;
    if (initialScaleId == removed)
        initialScaleId = 1;
    if (auto* riff = manager.sequencers[manager.selectedRiff.load()].get())
        previewScaleId = riff->scale.getScaleType();

    grid.refresh();
    updateRemoveButton();
}

// Goes by the scale the selected riff carries now, not by previewScaleId. A missing riff counts as
// id 0, which no saved user scale has, so the button is hidden.
void KvScalePopup::updateRemoveButton()
{
    const auto* riff = manager.sequencers[manager.selectedRiff.load()].get();
    const auto id = riff != nullptr ? riff->scale.getScaleType() : (std::uint16_t) 0;

    if (! editingCustomScale && id >= kvFirstUserScaleId)
    {
        removeButton.setVisible (true);
        // Sets full opacity directly, whatever a fade started by previewScale has left.
        removeButton.setAlpha (1.0f);
    }
    else
    {
        removeButton.setVisible (false);
    }
}

void KvScalePopup::visibilityChanged()
{
    if (! isShowing())
        revertPreview();
}

//==================================================================================================
// Custom scale editor

void KvScalePopup::setCustomScaleEditing (bool editing)
{
    // The flag has to change first, because updateRemoveButton, resized and paint all read it.
    editingCustomScale = editing;

    viewport.setVisible (! editing);
    saveCustomScaleButton.setVisible (! editing);
    selectButton.setVisible (! editing);
    closeButton.setVisible (! editing);
    nameEditor.setVisible (editing);
    saveButton.setVisible (editing);
    cancelButton.setVisible (editing);
    for (auto& key : keyButtons)
        key.setVisible (editing);

    updateRemoveButton();
    // Called by hand because the popup's size has not changed, yet the button row holds other
    // components in each mode.
    resized();
    repaint();
}

void KvScalePopup::beginCustomScaleEdit()
{
    {
        const juce::ScopedLock sl (manager.getCallbackLock());

        if (auto* riff = manager.sequencers[manager.selectedRiff.load()].get())
        {
            const juce::ScopedLock riffLock (riff->lock);
            // Degrees are intervals above the root, so root and degrees are read together under
            // the riff's lock. The callback lock is taken first and the riff lock inside it.
            editRoot = riff->scale.getRoot();
            editDegrees = riff->scale.getDegrees();
        }
        // An empty scale becomes the root alone, which keeps the rule that at least one key is on.
        if (editDegrees.empty())
            editDegrees = { 0 };

        // These copies are the base for each custom preview and for CANCEL. They hold the notes as
        // they are now, including the effect of a list preview, unlike the snapshot from
        // prepareToShow.
        for (std::size_t i = 0; i < noteCopies.size(); ++i)
        {
            if (auto* riff = manager.sequencers[i].get())
            {
                const juce::ScopedLock riffLock (riff->lock);
                noteCopies[i] = riff->notes;
            }
        }
    }

    // Turns key k into its interval above the root. With root 2, key 6 gives (6 - 2 + 12) % 12 = 4
    // and key 1 gives 11; without the + 12 key 1 would give -1.
    for (int k = 0; k < 12; ++k)
        keyButtons[(std::size_t) k].setToggleState (editDegrees.count ((std::uint8_t) ((k - editRoot + 12) % 12)) != 0,
                                                    juce::dontSendNotification);

    // The text is cleared without a change message, so validateScaleName is called explicitly
    // below to disable SAVE for the empty name.
    nameEditor.setText ({}, false);
    setCustomScaleEditing (true);
    validateScaleName();
}

// Updates editDegrees from the key's new state, previews the result and sounds the key. Switching
// off the last key is turned back and returns early, with no preview and no audition.
void KvScalePopup::toggleScaleKey (int k)
{
    const auto degree = (std::uint8_t) ((k - editRoot + 12) % 12);
    auto& key = keyButtons[(std::size_t) k];
    const bool on = key.getToggleState();

    if (on)
    {
        editDegrees.insert (degree);
    }
    else
    {
        // The scale keeps at least one key.
        if (editDegrees.size() <= 1)
        {
            // No notification is sent, so putting the key back on does not run this handler again.
            key.setToggleState (true, juce::dontSendNotification);
            return;
        }
        editDegrees.erase (degree);
    }

    previewCustomScale();

    const auto& playhead = manager.playhead;
    // Keys sound in the octave from MIDI note 60, so key 6 plays 66. The riff index is capped at
    // 5, the last of the six. Switching a key off, or playback by transport or keyboard, stops an
    // audition instead.
    if (on && ! playhead.isEffectivelyPlaying() && playhead.getKeyboardTriggeredRiff() == KvPlayhead::noTriggeredRiff)
        manager.midiManager.requestAuditionNote ((std::uint8_t) std::min<int> (manager.selectedRiff.load(), 5),
                                                 juce::jlimit (0, 127, 60 + k));
    else
        cancelAudition();

    validateScaleName();
    // The popup itself paints the key names in the colour of their state, so it needs a repaint
    // besides the one the button does.
    repaint();
}

// Starts from noteCopies each time, so toggling keys back and forth does not pile up changes to
// the notes.
void KvScalePopup::previewCustomScale()
{
    const juce::ScopedLock sl (manager.getCallbackLock());

    for (std::size_t i = 0; i < noteCopies.size(); ++i)
    {
        auto* riff = manager.sequencers[i].get();
        if (riff == nullptr)
            continue;

        // The same pitch classes on every riff, written as intervals above the riff's own root.
        const int root = riff->scale.getRoot();
        KvScaleDegrees rebased;
        for (const auto p : editDegrees)
            rebased.insert ((std::uint8_t) ((p + editRoot + 12 - root) % 12));

        riff->applyScaleDegrees (&noteCopies[i], &rebased);
    }

    previewApplied = true;
}

// The early return lets revertPreview and the Escape key call this whatever the mode. It restores
// only the notes copied when the editor opened, so a list preview made before that stays on the
// riffs.
void KvScalePopup::cancelCustomScaleEdit()
{
    if (! editingCustomScale)
        return;

    cancelAudition();

    {
        const juce::ScopedLock sl (manager.getCallbackLock());
        for (std::size_t i = 0; i < noteCopies.size(); ++i)
            if (auto* riff = manager.sequencers[i].get())
                riff->applyScaleDegrees (&noteCopies[i], nullptr);
    }

    setCustomScaleEditing (false);
}

// Enables SAVE for a trimmed, non-empty name that no built-in or user scale has, ignoring case: "
// minor " clashes with a scale called "Minor". Runs on each text change and after a key change.
void KvScalePopup::validateScaleName()
{
    const auto name = nameEditor.getText().trim();
    const auto upper = name.toUpperCase();
    bool exists = false;

    for (const auto& s : builtInScaleTable)
        exists = exists || s.name.toUpperCase() == upper;
    for (const auto& s : userScales())
        exists = exists || s.name.trim().toUpperCase() == upper;

    saveButton.setEnabled (name.isNotEmpty() && ! editDegrees.empty() && ! exists);
    nameEditor.setTooltip (exists ? nameTakenTooltip : namePlaceholder);
    // Clears the red outline that a failed save leaves, as soon as the name or a key changes.
    setNameOutline (juce::Colour (0x00000000));
}

void KvScalePopup::saveCustomScale()
{
    if (! editingCustomScale || ! saveButton.isEnabled())
        return;

    // The manager writes the file outside the callback lock and changes the list under it.
    const auto id = manager.addUserScale (nameEditor.getText().trim(), editDegrees);

    // An id of 0 means the scale was not stored. The editor stays open with name and keys intact,
    // and the riffs keep the custom preview, so the user can try again.
    if (id == 0)
    {
        nameEditor.setTooltip (saveFailedTooltip);
        setNameOutline (juce::Colour (0xffff0000));
        nameEditor.repaint();
        return;
    }

    cancelAudition();

    {
        const juce::ScopedLock sl (manager.getCallbackLock());

        // As in select, the snapshot goes back before the transaction begins, so one undo step
        // covers root, scale and notes together.
        restoreScaleTargets();
        manager.undoHistory.beginTransaction();
        for (auto& riff : manager.sequencers)
            if (riff != nullptr)
                riff->setScaleRoot (editRoot);
        applyScaleToTargets ((std::uint16_t) id);
        // Runs after the id is applied, so the final notes come from noteCopies, as in the preview
        // the user heard. With a riff's root now equal to editRoot the rebasing changes nothing:
        // (p + r + 12 - r) % 12 = p.
        previewCustomScale();
        manager.undoHistory.endTransaction();

        // The saved scale is what a later CLOSE returns to.
        initialScaleId = previewScaleId = (std::uint16_t) id;
        stashScaleTargets();
        // Must follow previewCustomScale, which sets the flag. The preview stays active on the new
        // snapshot, so the user can go on choosing, and CLOSE has nothing to put back.
        previewApplied = false;
    }

    setCustomScaleEditing (false);
    grid.refresh();
    // The viewport limits the position to its range, so asking for the full grid height scrolls to
    // the end. The layout run by setCustomScaleEditing has already sized the grid for the added
    // scale.
    viewport.setViewPosition (0, grid.getHeight());
    updateRemoveButton();
}

void KvScalePopup::cancelAudition()
{
    manager.midiManager.requestAuditionStop();
}

// Sets the outline for both the focused and the unfocused field, so it looks the same whichever
// has the keyboard.
void KvScalePopup::setNameOutline (juce::Colour colour)
{
    nameEditor.setColour (juce::TextEditor::outlineColourId, colour);
    nameEditor.setColour (juce::TextEditor::focusedOutlineColourId, colour);
}

// Relies on kvNoteNames spelling black keys with a sharp sign; a flat spelling would lay them out
// and draw them as white keys.
bool KvScalePopup::isBlackKey (int key)
{
    return juce::String (keyNames[key]).contains ("#");
}

//==================================================================================================
// Layout and drawing

juce::Rectangle<float> KvScalePopup::panelBounds (float w, float h)
{
    return { 0.02f * w, 0.0f, 0.96f * w, 0.98f * h };
}

// Insets the panel by 2 % of the width on all four sides. A popup of 500 by 400 has a panel from y
// 0 to 392 and content from y 10 to 382; the height stops at 0 for a very flat popup.
juce::Rectangle<float> KvScalePopup::contentBounds (float w, float h)
{
    return { 0.04f * w, 0.02f * w, 0.92f * w, std::max (0.0f, 0.98f * h - 0.04f * w) };
}

juce::Rectangle<int> KvScalePopup::layoutScaleList (juce::Viewport& viewport, ScaleGrid& grid, float w, float h)
{
    const auto content = contentBounds (w, h);

    const auto viewArea = content.withHeight (content.getHeight() * 0.85f);
    viewport.setBounds (rounded (viewArea));

    // Half a percent of the width, so 460 gives 2 pixels; when a narrow list rounds to 0, the
    // look-and-feel's default width is used.
    const int thickness = juce::roundToInt (viewArea.getWidth() * 0.5f / 100.0f);
    viewport.setScrollBarThickness (thickness >= 1 ? thickness : viewport.getLookAndFeel().getDefaultScrollbarWidth());

    const auto gridWidth = viewArea.getWidth() - viewArea.getWidth() * 2.0f / 100.0f;
    // A row is a seventh of the visible height, so ten rows make the grid 10/7 as high as the view
    // and it scrolls. The width leaves 2 % free for the scroll bar.
    const auto gridHeight = (float) ScaleGrid::rowsFor (userScales().size()) * viewArea.getHeight() / 7.0f;
    grid.setBounds (0, 0, juce::roundToInt (gridWidth), juce::roundToInt (gridHeight));

    const auto band = content.getHeight() * 0.15f;
    // The lowest 15 % of the content is the button band: a quarter of it is gap, 70 % is the row
    // and 5 % stays free below.
    return rounded ({ content.getX(), viewArea.getBottom() + 0.25f * band, gridWidth, 0.70f * band });
}

void KvScalePopup::resized()
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    const auto content = contentBounds (w, h);
    // Must use the same 0.85 share as layoutScaleList, since the keys are placed in this area.
    const auto viewArea = content.withHeight (content.getHeight() * 0.85f);
    const auto row = layoutScaleList (viewport, grid, w, h);
    const auto gridWidth = (float) grid.getWidth();

    auto buttons = makeStretchedGrid (juce::roundToInt (gridWidth) / 100);
    buttons.templateRows = { juce::Grid::TrackInfo (juce::Grid::Fr (1)) };

    using Track = juce::Grid::TrackInfo;
    if (editingCustomScale)
    {
        buttons.templateColumns = { Track (juce::Grid::Fr (1)), Track (juce::Grid::Fr (2)), Track (juce::Grid::Fr (1)) };
        buttons.items = { juce::GridItem (saveButton), juce::GridItem (nameEditor), juce::GridItem (cancelButton) };
    }
    else
    {
        buttons.templateColumns = { Track (juce::Grid::Fr (2)), Track (juce::Grid::Fr (1)), Track (juce::Grid::Fr (1)),
                                    Track (juce::Grid::Fr (1)) };
        // The remove button keeps its column while hidden, so the other buttons do not shift when
        // it comes and goes.
        buttons.items = { juce::GridItem (saveCustomScaleButton), juce::GridItem (removeButton),
                          juce::GridItem (selectButton), juce::GridItem (closeButton) };
    }
    buttons.performLayout (row);

    // Read after performLayout, which has just sized the field in edit mode. setFont covers text
    // typed later, applyFontToAllText what is already there.
    const auto fieldHeight = (float) nameEditor.getHeight();
    const auto font = getMainFont (fieldHeight * 0.4f, 0.1f);
    nameEditor.setFont (font);
    nameEditor.applyFontToAllText (font);
    nameEditor.setIndents (juce::roundToInt (fieldHeight * 0.03f), 0);

    // The keys take the list's place.
    const auto area = viewArea.reduced (0.18f * w, 0.10f * h);
    const auto keyboard = area.withSizeKeepingCentre (area.getWidth() * 0.8f, area.getHeight() * 0.8f);
    const auto u = keyboard.getWidth() / 7.0f;

    for (int k = 0; k < 12; ++k)
    {
        const auto i = (float) whiteIndexOf (k);
        juce::Rectangle<float> r;
        // With a white key width u of 100, key 1 has index 1 and spans 72.5 to 127.5, centred on
        // the line between the first two white keys; key 2, also index 1, is centred at 150.
        if (isBlackKey (k))
            r = { keyboard.getX() + i * u - 0.275f * u, keyboard.getY() + 0.08f * keyboard.getHeight(), 0.55f * u, 0.55f * u };
        else
            r = { keyboard.getX() + (i + 0.5f) * u - 0.275f * u, keyboard.getY() + 0.44f * keyboard.getHeight(), 0.55f * u,
                  0.46f * 0.85f * keyboard.getHeight() };
        keyButtons[(std::size_t) k].setBounds (rounded (r));
    }
}

void KvScalePopup::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    const auto panel = panelBounds (w, h);

    paintPanel (g, panel);

    if (! editingCustomScale)
        return;

    g.setFont (getMainFont (h * 0.045f * 0.8f * 0.9f, 0.1f));

    for (int k = 0; k < 12; ++k)
    {
        const auto key = keyButtons[(std::size_t) k].getBounds().toFloat();
        // Names stand above the black keys and below the white ones, outside the key buttons,
        // which is why the popup draws them.
        const auto y = isBlackKey (k) ? key.getY() - 0.056f * h : key.getBottom() + 0.016f * h;
        const juce::Rectangle<float> box (key.getX() - 0.008f * w, y, key.getWidth() + 0.016f * w, 0.04f * h);
        g.setColour (keyButtons[(std::size_t) k].getToggleState() ? juce::Colour (0xff94cdfa) : paleText);
        g.drawText (keyNames[k], box, juce::Justification::centred, true);
    }
}

void KvScalePopup::drawButtonBackground (juce::Graphics& g, juce::Button& b, const juce::Colour&, bool highlighted, bool)
{
    const auto bounds = b.getLocalBounds().toFloat();

    if (b.getComponentID() == keyComponentId)
    {
        const bool black = b.getButtonText().contains ("#");
        g.setColour (b.getToggleState() ? juce::Colour (0xff94cdfa) : black ? juce::Colour (0xff40455b)
                                                                            : juce::Colour (0xff4c526b));
        // Black keys have equal width and height, so the ellipse is a circle; white keys are
        // taller and get fully rounded ends.
        if (black)
            g.fillEllipse (bounds);
        else
            g.fillRoundedRectangle (bounds, bounds.getWidth() * 0.5f);
        return;
    }

    fillButton (g, bounds, buttonFill (&b == &selectButton, isButtonOn (b), highlighted, &b == &saveButton || &b == &cancelButton));
}

void KvScalePopup::drawButtonText (juce::Graphics& g, juce::TextButton& b, bool, bool)
{
    if (b.getComponentID() == keyComponentId)
        return;

    juce::Colour colour = isButtonOn (b) ? paleText : mutedText;
    if (&b == &saveButton)
        colour = juce::Colour (0xffffffff);
    else if (&b == &selectButton)
        colour = paleText;

    // A disabled SAVE only drops from white to the pale text colour; other disabled buttons keep
    // 40 % of their opacity (0x66 of 255).
    if (! b.isEnabled())
        colour = &b == &saveButton ? paleText : colour.withAlpha ((juce::uint8) 0x66);

    g.setColour (colour);
    g.setFont (buttonFont (b));
    g.drawFittedText (b.getButtonText(), b.getLocalBounds(), juce::Justification::centred, 2, 1.0f);
}

void KvScalePopup::fillTextEditorBackground (juce::Graphics& g, int width, int height, juce::TextEditor&)
{
    fillEditorBox (g, width, height, juce::Colour (0xff262835));
}
