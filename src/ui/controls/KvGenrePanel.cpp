/*
 * Shows the style picker: searchable cards, a preview toggle, and a root and scale bar for the
 * selected riff. prepareToShow readies the tab from the manager's state and stashes the style and
 * the riff that cancelChanges puts back. A card click goes through selectStyle, which writes the
 * style tag at once and rebuilds the cards later from the message loop. makeNewRiff generates into
 * the unlocked selected riffs as one undo step and then moves the stash forward. rebuildStyleCards
 * and resized work as a pair, since the number of cards shown sets the height of the scrolled
 * area.
 */
#include "ui/controls/KvGenrePanel.h"

#include "resources/KvFonts.h"
#include "resources/KvImageRegistry.h"
#include "engine/KvGlobalSettingsManager.h"
#include "engine/KvPlayhead.h"
#include "model/core/KvDomainConstants.h"
#include "model/manager/KvManager.h"
#include "model/core/KvScale.h"
#include "ui/common/KvPalette.h"
#include "ui/common/KvUiHelpers.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace
{
constexpr float cardAspect = 3.6036036f;
const auto& rootNames = kvNoteNames;

juce::Rectangle<int> roundedRect (float x, float y, float w, float h)
{
    return { juce::roundToInt (x), juce::roundToInt (y), juce::roundToInt (w), juce::roundToInt (h) };
}

float disabledAwareOpacity (const juce::Component& c, float enabledOpacity, float disabledOpacity)
{
    return c.isEnabled() ? enabledOpacity : disabledOpacity; // isEnabled covers the parents too
}

// The combo box and scale button shape: a pill whose bottom corners square off while its list is
// open, with the menu arrow at the right.
void drawRootScaleShape (juce::Graphics& g, float w, float h, bool open)
{
    juce::Path shape;
    const auto corner = 0.5f * h;
    shape.addRoundedRectangle (0.0f, 0.0f, w, h, corner, corner, true, true, ! open, ! open);
    g.setColour (darkFill);
    g.fillPath (shape);

    const auto s = juce::jmin (w, 0.5f * h);
    if (auto* icon = getDrawable (open ? "menudown" : "menu"))
        icon->drawWithin (g, { w - s, 0.3f * h, s, 0.4f * h }, juce::RectanglePlacement::centred, 1.0f);
}
} // namespace

//==================================================================================================
// Cards

juce::Rectangle<float> StyleCardButton::cardShape (float w, float h)
{
    return { 0.03f * w, 0.08f * h, 0.94f * w, 0.84f * h };
}

void StyleCardButton::paintButton (juce::Graphics& g, bool, bool down)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    const auto card = cardShape (w, h);
    const auto corner = 0.04f * 0.84f * h;

    juce::Path shape;
    shape.addRoundedRectangle (card, corner);
    juce::DropShadow (juce::Colours::black.withAlpha ((juce::uint8) 0x47), (int) juce::jmax (1.0f, 0.055f * h),
                      { 0, juce::roundToInt (0.01f * h) })
        .drawForPath (g, shape);

    const auto opacity = disabledAwareOpacity (*this, down ? 0.92f : 1.0f, 0.35f);

    if (image != nullptr)
    {
        const juce::Graphics::ScopedSaveState save (g);
        g.reduceClipRegion (shape);
        image->drawWithin (g, card, juce::RectanglePlacement::fillDestination, opacity);
    }

    if (getToggleState())
    {
        const auto t = juce::jmax (0.01f * h, 1.5f);
        g.setColour (juce::Colour (0xff62daff));
        g.drawRoundedRectangle (card.reduced (t / 2.0f), corner, t);
    }
}

// The limit is a tenth of the card's height: on a card 100 px high, a release 10 px away still
// clicks and one 11 px away does not. Returning before the base class skips both the toggle and
// onClick.
void StyleCardButton::mouseUp (const juce::MouseEvent& e)
{
    // A drag of the scrolling area over a card is no click.
    if (juce::roundToInt (e.getDistanceFromDragStart()) > (int) (0.1f * (float) getHeight()))
        return;
    juce::TextButton::mouseUp (e);
}

ViewportComponent::ViewportComponent()
{
    setBufferedToImage (true);
}

// A new card has no bounds until resized runs. Its onClick runs after the click has flipped the
// toggle, so the callback is given the new state.
void ViewportComponent::addButton (int styleIndex, const juce::String& displayName, const juce::String& imageName, bool selected)
{
    auto card = std::make_unique<StyleCardButton> (getPackImage (imageName));
    card->setButtonText (displayName);
    card->setComponentID (juce::String (styleIndex));
    card->setClickingTogglesState (true);
    card->setToggleState (selected, juce::dontSendNotification);
    auto* c = card.get();
    card->onClick = [this, styleIndex, c] {
        if (onStyleSelected)
            onStyleSelected (styleIndex, c->getToggleState());
    };
    addAndMakeVisible (*card);
    cards.push_back (std::move (card));
}

// Destroys the cards, so it must not run from within a card's own click handling.
void ViewportComponent::clearButtons()
{
    for (auto& c : cards)
        removeChildComponent (c.get());
    cards.clear();
}

// Two columns with side margins of 7.5% and a gap of 3.5%. For w = 1000 a card is 407.5 wide and
// about 113 high; card 3 is in column 1 of row 1, at x 517.5 and y 22 + 113 + 14 = 149.
juce::Rectangle<int> ViewportComponent::cardBounds (int k, float w)
{
    const auto c = (w - 2.0f * 0.075f * w - 0.035f * w) / 2.0f;
    const auto d = c / cardAspect;
    const auto column = (float) (k % 2);
    const auto row = (float) (k / 2);
    return roundedRect ((c + 0.035f * w) * column + 0.075f * w, (0.022f * w + d) * row + 0.014f * w, c, d);
}

void ViewportComponent::resized()
{
    for (std::size_t k = 0; k < cards.size(); ++k)
        cards[k]->setBounds (cardBounds ((int) k, (float) getWidth()));
}

//==================================================================================================
// Look-and-feels

void SearchLAF::fillTextEditorBackground (juce::Graphics& g, int width, int height, juce::TextEditor&)
{
    g.setColour (juce::Colour (0xff3c4055));
    g.fillRoundedRectangle (1.0f, 1.0f, (float) width - 2.0f, (float) height - 2.0f, 0.5f * (float) height);
}

void PreviewLAF::drawButtonBackground (juce::Graphics& g, juce::Button& b, const juce::Colour&, bool, bool)
{
    const auto w = (float) b.getWidth();
    const auto h = (float) b.getHeight();
    g.setColour (darkFill);
    // Two overlapping shapes make one outline, round at the left end and nearly square at the
    // right; they share the middle from 0.3 to 0.7 of the width.
    g.fillRoundedRectangle (0.0f, 0.0f, 0.7f * w, h, 0.5f * h);
    g.fillRoundedRectangle (0.3f * w, 0.0f, 0.7f * w, h, 0.1f * h);

    const auto s = juce::jmin (w, h);
    if (auto* icon = getDrawable (b.getToggleState() ? "StopV2" : "PlayV2"))
        icon->drawWithin (g, { 0.1f * h, 0.1f * h, s - 0.2f * h, 0.8f * h }, juce::RectanglePlacement::centred, 1.0f);

    g.setColour (primaryText);
    g.setFont (getMainFont (0.3f * h, 0.1f));
    g.drawFittedText ("PREVIEW", juce::Rectangle<float> (s, 0.0f, w - s, h).toNearestInt(), juce::Justification::centred, 1, 1.0f);
}

void ButtonLAF::drawButtonBackground (juce::Graphics& g, juce::Button& b, const juce::Colour&, bool, bool down)
{
    const auto opacity = b.isEnabled() ? 1.0f : 0.5f;
    auto colour = darkFill;
    if (down)
        colour = colour.brighter (0.1f);
    const auto h = (float) b.getHeight();
    g.setColour (colour.withMultipliedAlpha (opacity));
    g.fillRoundedRectangle (b.getLocalBounds().toFloat(), 0.1f * h);

    g.setColour (primaryText.withMultipliedAlpha (opacity));
    g.setFont (getMainFont (0.35f * h, 0.1f));
    g.drawFittedText (b.getButtonText(), b.getLocalBounds(), juce::Justification::centred, 1, 1.0f);
}

void RootScaleLAF::drawComboBox (juce::Graphics& g, int width, int height, bool, int, int, int, int, juce::ComboBox& box)
{
    drawRootScaleShape (g, (float) width, (float) height, box.isPopupActive());
}

void RootScaleLAF::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    const auto w = (float) box.getWidth();
    const auto h = (float) box.getHeight();
    label.setColour (juce::Label::textColourId, secondaryText);
    label.setFont (getMainFont (0.4f * h, 0.1f));
    label.setBounds (0, 0, juce::roundToInt (w - juce::jmin (w, 0.5f * h)), box.getHeight());
    label.setJustificationType (juce::Justification::centred);
}

juce::PopupMenu::Options RootScaleLAF::getOptionsForComboBoxPopupMenu (juce::ComboBox& box, juce::Label& label)
{
    return KvScaleComboLAF::getOptionsForComboBoxPopupMenu (box, label).withMaximumNumColumns (5);
}

void RootScaleLAF::drawButtonBackground (juce::Graphics& g, juce::Button& b, const juce::Colour&, bool, bool)
{
    const auto w = (float) b.getWidth();
    const auto h = (float) b.getHeight();
    drawRootScaleShape (g, w, h, b.getToggleState());
    g.setColour (secondaryText);
    g.setFont (getMainFont (0.4f * h, 0.1f));
    g.drawFittedText (b.getButtonText(), juce::Rectangle<float> (0.0f, 0.0f, juce::jmax (0.0f, w - 0.5f * h), h).toNearestInt(),
                      juce::Justification::centred, 1);
}

//==================================================================================================
// The tab

const std::array<KvGenrePanel::StyleRow, KvGenrePanel::numStyles> KvGenrePanel::styleTable { {
    { "Pulse", "Pulse", "Pulse-1600" },
    { "Hook Riffs", "Hook", "Hook-Riffs-1600" },
    { "Guitar Hybrid", "Guitar", "Guitar-and-Hybrid-1600" },
    { "Lead Arps", "Lead Arps", "Lead-Arps-1600" },
    { "Bass Hooks", "Bass Hooks", "Bass-Hooks-1600" },
    { "Hybrid", "Hybrid", "Hybrid-1600" },
} };

KvGenrePanel::KvGenrePanel (KvManager& m)
    : manager (m),
      lockToggle (rootScaleBar.getChild<0>()),
      rootCombo (rootScaleBar.getChild<1>()),
      scaleButton (rootScaleBar.getChild<2>())
{
    searchField.setLookAndFeel (&searchLAF);
    searchField.setColour (juce::TextEditor::textColourId, primaryText);
    searchField.setColour (juce::CaretComponent::caretColourId, primaryText);
    searchField.setTextToShowWhenEmpty ("Search", secondaryText);
    searchField.setJustification (juce::Justification::centredLeft);
    addAndMakeVisible (searchField);

    cardHolder = new ViewportComponent();
    // The viewport owns the holder and deletes it; cardHolder only points to it.
    cardViewport.setViewedComponent (cardHolder, true);
    cardViewport.setScrollOnDragMode (juce::Viewport::ScrollOnDragMode::all);
    auto& bar = cardViewport.getVerticalScrollBar();
    bar.setColour (juce::ScrollBar::thumbColourId, juce::Colour (0xffffffff));
    bar.setColour (juce::ScrollBar::trackColourId, juce::Colour (0xff3b3c53));
    bar.setColour (juce::ScrollBar::backgroundColourId, juce::Colour (0xff3b3c53));
    cardHolder->onStyleSelected = [this] (int index, bool state) { selectStyle (index, state); };
    addAndMakeVisible (cardViewport);

    previewButton.setLookAndFeel (&previewLAF);
    previewButton.setClickingTogglesState (true);
    previewButton.onClick = [this] { togglePreview(); };
    addAndMakeVisible (previewButton);

    makeNewRiffButton.setLookAndFeel (&buttonLAF);
    makeNewRiffButton.onClick = [this] { makeNewRiff(); };
    addAndMakeVisible (makeNewRiffButton);

    lockToggle.setBackgroundStyle (darkFill, { 1, 10.0f });
    lockToggle.setSegmentStyle (juce::Colour (0xff611e3e), darkFill, { 1, 10.0f });
    lockToggle.deselectOnReselect = true;
    KvMultiToggle::IconOption lock;
    lock.offImage = getDrawable ("lockGenreInactive");
    lock.onImage = getDrawable ("lockGenreActive");
    lock.inset = { 1, 20.0f };
    lockToggle.options.push_back (lock);
    // With a single option, index 0 means locked; a deselected toggle counts as unlocked, which
    // prepareToShow writes as -1.
    lockToggle.onChange = [this] (int index) { manager.setKeyScaleLock (index == 0); };

    rootCombo.setLookAndFeel (&rootScaleLAF);
    // Item ids start at 1 because the combo box keeps 0 for no selection; the handler uses the
    // index, 0 to 11, which is the root itself. An index of -1 is turned away before the cast to
    // an unsigned byte, where it would become 255.
    for (int i = 0; i < 12; ++i)
        rootCombo.addItem (rootNames[i], i + 1);
    rootCombo.onChange = [this] {
        const auto index = rootCombo.getSelectedItemIndex();
        if (auto* riff = manager.sequencers[manager.selectedRiff.load()].get(); riff != nullptr && index >= 0)
            riff->setScaleRoot ((std::uint8_t) index);
    };

    scaleButton.setLookAndFeel (&rootScaleLAF);
    scaleButton.setClickingTogglesState (true);
    scaleButton.onClick = [this] { scalePopupClicked(); };

    rootScaleBar.setWeights (0, 13.0f, 0.0f);
    rootScaleBar.setWeights (1, 23.0f, 0.0f);
    rootScaleBar.setWeights (2, 70.0f, 0.0f);
    rootScaleBar.setInnerMargin (1, 0.0f);
    rootScaleBar.setBackgroundColour (darkFill);
    rootScaleBar.setCorner (1, 10.0f);
    addAndMakeVisible (rootScaleBar);

    useThisButton.setLookAndFeel (&buttonLAF);
    cancelButton.setLookAndFeel (&buttonLAF);
    addAndMakeVisible (useThisButton);
    addAndMakeVisible (cancelButton);

    scalePopup = std::make_unique<KvGenreScalePopup> (
        manager, [this] { updateScaleButtonText(); },
        [this] {
            // Silent, since a notification would run scalePopupClicked and start a second fade.
            scaleButton.setToggleState (false, juce::dontSendNotification);
            fadeOut (scalePopup.get(), 100, false);
            updateScaleButtonText();
        });
    addChildComponent (*scalePopup);
}

KvGenrePanel::~KvGenrePanel()
{
    // Runs first, while the popup and buttons its notifications reach still exist. The
    // look-and-feels are then detached, as a component must not hold one that has been destroyed.
    stopPreview();
    for (auto* c : std::initializer_list<juce::Component*> { &searchField, &previewButton, &makeNewRiffButton, &rootCombo,
                                                             &scaleButton, &useThisButton, &cancelButton })
        c->setLookAndFeel (nullptr);
}

// Matches the tag or the display name without regard to case, so "hook" and "Hook Riffs" both give
// 1. An empty or unknown tag gives the default style.
int KvGenrePanel::styleIndexForTag (const juce::String& tag)
{
    if (tag.isEmpty())
        return defaultStyle;
    for (int i = 0; i < numStyles; ++i)
        if (tag.equalsIgnoreCase (styleTable[(std::size_t) i].tag) || tag.equalsIgnoreCase (styleTable[(std::size_t) i].displayName))
            return i;
    return defaultStyle;
}

// Gives the first selected style, or -1 when there is none.
int KvGenrePanel::getSelectedStyle() const
{
    const auto it = std::find (selectedStyles.begin(), selectedStyles.end(), true);
    return it == selectedStyles.end() ? -1 : (int) std::distance (selectedStyles.begin(), it);
}

void KvGenrePanel::prepareToShow()
{
    previewButton.clearShortcuts();

    // Clearing records no undo step and empties the field's undo history.
    searchField.clear();
    searchField.repaint();

    selectedStyles.fill (false);
    selectedStyles[(std::size_t) styleIndexForTag (manager.genreName.get())] = true;
    stashedStyles = selectedStyles;

    rebuildStyleCards();

    lockToggle.setSelectedIndex (manager.keyScaleLock.load() ? 0 : -1);

    // Taken before the user can change anything in the tab. The combo box is then set silently, so
    // its onChange does not write the root back to the riff.
    stashSelectedRiff();
    if (auto* riff = manager.sequencers[(std::size_t) stashedRiff].get())
        rootCombo.setSelectedItemIndex (riff->scale.getRoot(), juce::dontSendNotification);
    updateScaleButtonText();
    useThisButton.setEnabled (getSelectedStyle() >= 0);

    // The shortcut is added last and was cleared at the start, so showing the tab again does not
    // register the space key twice.
    previewButton.addShortcut (juce::KeyPress (juce::KeyPress::spaceKey));
}

// Keeps the riff's index along with its content, so a later change of selection does not redirect
// the comparison or the restore.
void KvGenrePanel::stashSelectedRiff()
{
    stashedRiff = manager.selectedRiff.load();
    if (auto* riff = manager.sequencers[(std::size_t) stashedRiff].get())
    {
        const juce::ScopedLock sl (riff->lock);
        std::copy (std::begin (riff->steps), std::end (riff->steps), std::begin (stash.steps));
        stash.root = riff->scale.getRoot();
        stash.scaleId = riff->scale.getScaleType();
    }
}

// Looks at the stashed riff, which need not be the selected one by now. An empty slot counts as
// unchanged, so nothing is restored to it.
bool KvGenrePanel::stashedRiffDiffers() const
{
    auto* riff = manager.sequencers[(std::size_t) stashedRiff].get();
    if (riff == nullptr)
        return false;
    const juce::ScopedLock sl (riff->lock);
    return riff->scale.getRoot() != stash.root || riff->scale.getScaleType() != stash.scaleId
        || ! std::equal (std::begin (stash.steps), std::end (stash.steps), std::begin (riff->steps));
}

void KvGenrePanel::makeNewRiff()
{
    const auto style = getSelectedStyle();
    auto* selected = manager.sequencers[(std::size_t) manager.selectedRiff.load()].get();
    if (style < 0 || selected == nullptr)
        return;
    // The tag reaches the manager ahead of the roll, so the generation finds the new style there.
    writeStyleTag (style);

    {
        // As the dice's roll: the callback lock first for the whole generation (copies hold two
        // riff locks), one undo step, and the whole riff generated from the style, never remixed.
        const juce::ScopedLock callbackLock (manager.getCallbackLock());

        std::vector<KvSequencer*> riffs;
        manager.forEachSelectedRiff ([&riffs] (KvSequencer& r) {
            if (! r.locked.load())
                riffs.push_back (&r);
        });
        // With every riff locked, leaving here avoids an empty undo step and keeps the old stash;
        // the style tag stays changed.
        if (riffs.empty())
            return;

        auto& history = manager.undoHistory;
        history.beginTransaction();

        // Every riff generated takes the root and scale the tab shows (the selected riff's).
        const auto root = selected->scale.getRoot();
        const auto scaleId = selected->scale.getScaleType();
        for (auto* r : riffs)
        {
            // The setters run just for riffs that differ, and before the generation, so the riffs
            // are generated in their final root and scale.
            if (r->scale.getScaleType() != scaleId)
                r->setScaleType (scaleId);
            if (r->scale.getRoot() != root)
                r->setScaleRoot (root);
        }

        if (manager.fillLink.load())
            manager.randomizeRootGhostFillForSelectedAndLinked();

        // Tells the riff's listeners that it has new content. They are called with the callback
        // lock held and the undo transaction open, so a listener must not wait for the audio
        // thread.
        const auto generated = [] (KvSequencer& r) { r.listeners.call (&KvSequencer::Listener::riffRandomized, r.riffIndex); };
        const bool legacyEngine = KvGlobalSettingsManager::getInstance()->getRandomizationEngine() == 1;

        if (! legacyEngine)
        {
            // One riff is generated and the others take a copy; the selected riff is the one
            // generated whenever it may change.
            auto* source = std::find (riffs.begin(), riffs.end(), selected) != riffs.end() ? selected : riffs.front();
            // When the selected riff is locked, the first riff collected is the source: with 4 and
            // 6 in the list, 4 is generated and 6 copies it.
            source->randomize (5, KvDiceMode::Random);
            generated (*source);
            for (auto* r : riffs)
                if (r != source)
                {
                    r->copyRiffFrom (source);
                    generated (*r);
                }
        }
        else
        {
            for (auto* r : riffs)
            {
                r->randomize (5, KvDiceMode::Random);
                generated (*r);
            }
        }

        if (manager.gategridRandomLink.load())
            manager.randomizeGategridBlocksForSelected();

        if (legacyEngine)
        {
            manager.randomizeGlobalVolumes();
            manager.randomizeGlobalDensities();
            manager.randomizeGlobalBends();
        }

        history.endTransaction();
    }

    // The new riff is what the tab now keeps: CANCEL takes back the style, not the riff.
    stashSelectedRiff();
    rootCombo.setSelectedItemIndex (selected->scale.getRoot(), juce::dontSendNotification);
    updateScaleButtonText();
    useThisButton.setEnabled (true);
}

// The toggles are switched off with a notification, so that togglePreview releases the riff and
// scalePopupClicked fades the popup out. A toggle that is already off is left alone.
void KvGenrePanel::stopPreview()
{
    previewButton.clearShortcuts();
    if (previewButton.getToggleState())
        previewButton.setToggleState (false, juce::sendNotification);
    if (scaleButton.getToggleState())
        scaleButton.setToggleState (false, juce::sendNotification);
}

// The click has already flipped the toggle when this runs. The preview uses the keyboard trigger,
// which is given the riff selected at this moment; this code does not follow a later selection.
void KvGenrePanel::togglePreview()
{
    auto& playhead = manager.playhead;
    if (previewButton.getToggleState())
    {
        // The next block moves the playhead, so the block's own advance never races this write.
        playhead.requestPosition (0);
        playhead.setKeyboardTriggeredRiff ((std::int8_t) manager.selectedRiff.load());
    }
    else
    {
        playhead.setKeyboardTriggeredRiff (KvPlayhead::noTriggeredRiff);
    }
}

// The index must be valid, as it is not checked here. The host is told just when the tag changes,
// so choosing the same style again leaves it undisturbed.
void KvGenrePanel::writeStyleTag (int index)
{
    const juce::String tag (styleTable[(std::size_t) index].tag);
    if (manager.genreName.get() != tag)
    {
        manager.genreName.set (tag);
        manager.updateHostDisplay();
    }
}

// toggleState is the card's state after the click. A false state comes from clicking a card that
// was switched on; its style stays selected, since a click can replace a style but not clear it,
// and the rebuild draws the card switched on again.
void KvGenrePanel::selectStyle (int index, bool toggleState)
{
    if (index < 0 || index >= numStyles)
        return;

    if (toggleState)
    {
        selectedStyles.fill (false);
        selectedStyles[(std::size_t) index] = true;
        writeStyleTag (index);
        makeNewRiffButton.setEnabled (true);
        useThisButton.setEnabled (true);
    }
    else
    {
        selectedStyles[(std::size_t) index] = true;
    }

    // We are inside the clicked card's click handling: a rebuild now would destroy it mid-call, so
    // the rebuild runs from the message loop once the click has finished.
    if (! rebuildPending)
    {
        // Further clicks before the rebuild share this one call, and a rebuild done meanwhile
        // clears the flag, so the queued call does nothing. The safe pointer covers a panel
        // destroyed in between.
        rebuildPending = true;
        juce::MessageManager::callAsync ([safe = juce::Component::SafePointer<KvGenrePanel> (this)] {
            if (safe != nullptr && safe->rebuildPending)
                safe->rebuildStyleCards();
        });
    }
}

void KvGenrePanel::rebuildStyleCards()
{
    rebuildPending = false;
    // The position is read first because laying out the panel moves the holder back to the top.
    const auto previousY = cardViewport.getViewPositionY();

    cardHolder->clearButtons();
    const auto search = searchField.getText();
    bool anySelectedShown = false;
    for (int i = 0; i < numStyles; ++i)
    {
        const auto& row = styleTable[(std::size_t) i];
        // The search looks at the display name alone: "hook" keeps Hook Riffs and Bass Hooks. The
        // cards left close up in the grid, while each keeps its own style index.
        if (search.isNotEmpty() && ! juce::String (row.displayName).containsIgnoreCase (search))
            continue;
        cardHolder->addButton (i, row.displayName, row.imageName, selectedStyles[(std::size_t) i]);
        anySelectedShown = anySelectedShown || selectedStyles[(std::size_t) i];
    }
    // A selected style hidden by the search stays selected but disables this button, so a riff is
    // not made from a style that is out of sight.
    makeNewRiffButton.setEnabled (anySelectedShown);

    libraryShown = true;
    cardViewport.setVisible (true);
    searchField.setVisible (true);

    // Called directly because a holder whose size does not change gets no resized call, which
    // would leave the new cards without bounds.
    cardHolder->resized();
    resized();

    if (cardViewport.isVisible())
    {
        // Fewer cards may make the old position too large: with a holder 500 high and a view of
        // 300 the limit is 200, so 260 becomes 200.
        const auto maxY = juce::jmax (0, cardHolder->getHeight() - cardViewport.getViewHeight());
        cardViewport.setViewPosition (cardViewport.getViewPositionX(), juce::jlimit (0, maxY, previousY));
    }
    cardHolder->repaint();
}

void KvGenrePanel::updateScaleButtonText()
{
    auto* riff = manager.sequencers[manager.selectedRiff.load()].get();
    if (riff == nullptr)
        return;

    const auto id = riff->scale.getScaleType();
    juce::String name;
    // Ids above the built-in count are looked up among the user scales; built-in ids count from 1,
    // so id 1 is table entry 0. With id 0, or a user scale that is not found, the name stays
    // empty.
    if (id > kvNumBuiltInScales)
    {
        for (const auto& s : userScales())
            if (s.id == id)
                name = s.name;
    }
    else if (id >= 1)
    {
        name = builtInScaleTable[(std::size_t) id - 1].name;
    }

    if (name != scaleButton.getButtonText())
    {
        scaleButton.setButtonText (name);
        scaleButton.repaint();
    }
}

// The riff is restored only if it differs from the stash, so that cancelling adds no empty undo
// step. After makeNewRiff the stash already holds the new riff, which is then kept.
void KvGenrePanel::cancelChanges()
{
    if (useThisButton.isEnabled() && stashedRiffDiffers())
    {
        if (auto* riff = manager.sequencers[(std::size_t) stashedRiff].get())
        {
            manager.undoHistory.beginTransaction();
            riff->setScaleRoot (stash.root);
            riff->setScaleType (stash.scaleId);
            // Steps are written last, so the stashed values stand whatever the root and scale
            // setters did to them.
            KvScaleTargets::restoreSteps (*riff, stash.steps);
            manager.undoHistory.endTransaction();
        }
    }

    selectedStyles = stashedStyles;
    const auto selected = getSelectedStyle();
    if (selected >= 0)
        writeStyleTag (selected);

    rebuildStyleCards();
}

void KvGenrePanel::scalePopupClicked()
{
    scalePopup->setBounds (scalePopupBounds());
    if (scaleButton.getToggleState())
    {
        fadeIn (scalePopup.get(), 100, false);
        scalePopup->prepareToShow();
    }
    else
    {
        fadeOut (scalePopup.get(), 100, false);
    }
}

// The popup is centred and its bottom edge meets the top of the root and scale bar, so the bar
// must be laid out first. In a tab 1000 high the bar is at 955 and the popup, 494 high, at 461.
juce::Rectangle<int> KvGenrePanel::scalePopupBounds() const
{
    const int w = (int) (0.913 * getWidth());
    const int h = (int) (0.494 * getHeight());
    return { (getWidth() - w) / 2, rootScaleBar.getY() - h, w, h };
}

void KvGenrePanel::textEditorTextChanged (juce::TextEditor&)
{
    // The rebuild can be direct here: the call comes from the search field, so no card is in the
    // middle of a click.
    rebuildStyleCards();
}

//==================================================================================================
// Layout and drawing

void KvGenrePanel::resized()
{
    const auto W = (float) getWidth();
    const auto H = (float) getHeight();

    searchField.setBounds (roundedRect (0.31f * W, 0.16f * H, 0.37f * W, 0.04f * H));
    const auto fieldHeight = (float) searchField.getHeight();
    searchField.applyFontToAllText (getMainFont (0.35f * fieldHeight, 0.1f));
    const auto indents = juce::Point<int> ((int) (0.8f * fieldHeight), 0);
    if (searchField.getLeftIndent() != indents.x || searchField.getTopIndent() != indents.y)
    {
        searchField.setIndents (indents.x, indents.y);
        searchField.repaint();
    }
    // Removing first leaves one registration however often the panel is laid out. The constructor
    // does not register, so text changes are reported from the first layout on.
    searchField.removeListener (this);
    searchField.addListener (this);

    cardViewport.setBounds (roundedRect (0.03f * W, 0.25f * H, 0.94f * W, 0.70f * H));
    const int thickness = (int) (0.005f * (float) cardViewport.getWidth());
    cardViewport.setScrollBarThickness (thickness >= 1 ? thickness : getLookAndFeel().getDefaultScrollbarWidth());

    const auto V = (float) cardViewport.getWidth();
    const int n = cardHolder->getNumButtons();
    const int rows = (n + 1) / 2;
    const auto c = (V - 0.15f * V - 0.035f * V) / 2.0f / cardAspect;
    // Rows of cards, a margin above and below, and the gaps between rows: V = 1000 and six cards
    // give 3 * 113.08 + 28 + 44, about 411. The cards are placed from the holder's width, 3% less
    // than V, so they end a little above this height.
    const int holderHeight = rows == 0 ? 0 : juce::roundToInt ((float) rows * c + 2.0f * 0.014f * V + (float) (rows - 1) * 0.022f * V);
    // Moves the holder to the top of the view; rebuildStyleCards puts the earlier position back
    // afterwards.
    cardHolder->setBounds (0, 0, juce::jmax (0, (int) V - (int) (0.03f * V)), juce::jmax (0, holderHeight));

    // The controls below the cards, in one row at the bottom edge.
    const auto rowY = 0.955f * H;
    const auto rowH = 0.035f * H;
    previewButton.setBounds (roundedRect (0.03f * W, rowY, 0.12f * W, rowH));
    makeNewRiffButton.setBounds (roundedRect (0.16f * W, rowY, 0.14f * W, rowH));
    rootScaleBar.setBounds (roundedRect (0.34f * W, rowY, 0.32f * W, rowH));
    useThisButton.setBounds (roundedRect (0.70f * W, rowY, 0.13f * W, rowH));
    cancelButton.setBounds (roundedRect (0.84f * W, rowY, 0.13f * W, rowH));

    scalePopup->setBounds (scalePopupBounds());
}

void KvGenrePanel::paint (juce::Graphics& g)
{
    const auto W = (float) getWidth();
    const auto H = (float) getHeight();

    const auto* top = getTopLevelComponent();
    // The gradient covers the whole window's height, shifted by the panel's own position: at y 100
    // in a window 1100 high it runs from -100 to 1000. It is kept in a member because
    // paintOverChildren takes its colours from it.
    const auto y = (float) getY();
    backgroundGradient = juce::ColourGradient (juce::Colour (0xff565c77), 0.0f, -y, juce::Colour (0xff323647), 0.0f,
                                               (float) top->getHeight() - y, false);
    backgroundGradient.addColour (0.35, juce::Colour (0xff40455b));
    backgroundGradient.addColour (0.45, juce::Colour (0xff323647));
    g.setGradientFill (backgroundGradient);
    g.fillAll();

    g.setColour (juce::Colour (0xffffffff));
    g.setFont (getMainFont (0.021f * H, 0.1f));
    g.drawFittedText ("Pick a Style", 0, juce::roundToInt (0.059f * H), juce::roundToInt (W), juce::roundToInt (H - 0.059f * H),
                      juce::Justification::centredTop, 1);

    g.setColour (secondaryText);
    g.setFont (getMainFont (0.0118f * H, 0.1f));
    g.drawFittedText ("Select a style profile to configure the generation engine.\r\n"
                      "Lurvex will use your selection to generate new riffs and sequences.",
                      0, juce::roundToInt (0.096f * H), juce::roundToInt (W), juce::roundToInt (0.049f * H),
                      juce::Justification::centredTop, 2);

    const int thickness = (int) (0.005f * W);
    cardViewport.setScrollBarThickness (thickness >= 1 ? thickness : getLookAndFeel().getDefaultScrollbarWidth());
}

void KvGenrePanel::paintOverChildren (juce::Graphics& g)
{
    // Fades are drawn when the view is scrolled away from both ends; with the cards at the top or
    // the bottom, or all in view, there are none.
    const auto viewY = cardViewport.getViewPositionY();
    if (! cardViewport.isVisible() || cardHolder->getHeight() <= cardViewport.getViewHeight() || viewY < 1
        || viewY + cardViewport.getViewHeight() >= cardHolder->getHeight())
        return;

    const auto W = (float) getWidth();
    const auto H = (float) getHeight();
    const auto r = cardViewport.getBounds().toFloat();
    // The view is 0.70 of the panel's height, so what remains for a fade is 0.05: at H = 1000 the
    // fades are 50 px high, starting at 250 and at 900.
    const auto b = juce::jmax (0.0f, r.getHeight() - 0.65f * H);
    const auto x = r.getX() + 0.04f * W;
    const auto width = juce::jmax (0.0f, juce::jmax (0.0f, r.getWidth() - 0.04f * W) - 0.06f * W);

    const auto end = backgroundGradient.getColourAtPosition (1.0);
    const auto bottomTop = r.getY() + 0.65f * H;
    g.setGradientFill (juce::ColourGradient (end.withAlpha (0.0f), 0.0f, bottomTop, end, 0.0f, bottomTop + b, false));
    g.fillRect (x, bottomTop, width, b);

    // Finds the background colour behind the top edge: with the gradient from -100 to 1000 and the
    // view at 250, the position is 350 / 1100, about 0.32. The test avoids a division by zero when
    // the gradient has no length.
    const auto p1 = backgroundGradient.point1.y;
    const auto p2 = backgroundGradient.point2.y;
    const auto atTop = p2 > p1 ? backgroundGradient.getColourAtPosition ((r.getY() - p1) / (p2 - p1)) : end;
    g.setGradientFill (juce::ColourGradient (atTop, 0.0f, r.getY(), end.withAlpha (0.0f), 0.0f, r.getY() + b, false));
    g.fillRect (x, r.getY(), width, b);
}
