/*
 * Auditions scales on the riffs and either keeps the last one or puts the riffs back.
 * prepareToShow records the selected riff's scale id and stashes the riffs, and it has to run
 * before the other steps, since previewing, selecting and closing all work from that stash. A grid
 * click goes to previewScale, while SELECT and CLOSE compare the previewed id with the initial one
 * and then hand over to onClose; the popup does not hide itself.
 */
#include "ui/sequencer/KvGenreScalePopup.h"

#include "model/manager/KvManager.h"
#include "model/core/KvScale.h"
#include "ui/common/KvPalette.h"
#include "ui/common/KvUiHelpers.h"
#include "ui/sequencer/KvScalePopup.h"

// The grid's second callback goes through selectButton.onClick. selectButton is declared after
// grid and gets its handler in the body below, so the grid must not fire while it is being
// constructed.
KvGenreScalePopup::KvGenreScalePopup (KvManager& m, std::function<void()> onPreviewToUse, std::function<void()> onCloseToUse)
    : manager (m),
      grid (
          m, [this] (bool, std::uint16_t id) { previewScale (id); }, [this] (std::uint16_t) { selectButton.onClick(); }),
      onPreview (std::move (onPreviewToUse)),
      onClose (std::move (onCloseToUse))
{
    setLookAndFeel (this);

    setUpScaleList (viewport, grid);

    selectButton.onClick = [this] { select(); };
    closeButton.onClick = [this] { close(); };

    addAndMakeVisible (viewport);
    addAndMakeVisible (selectButton);
    addAndMakeVisible (closeButton);

    setUpShadow (shadow);
    setComponentEffect (&shadow);
}

KvGenreScalePopup::~KvGenreScalePopup()
{
    // Both pointers lead into this object, so they are cleared before the shadow member and the
    // look-and-feel base are destroyed.
    setComponentEffect (nullptr);
    setLookAndFeel (nullptr);
}

void KvGenreScalePopup::stashScaleTargets() { scaleTargets.stash (manager); }
void KvGenreScalePopup::restoreScaleTargets() { scaleTargets.restore (manager); }
void KvGenreScalePopup::applyScaleToTargets (std::uint16_t id)
{
    KvScaleTargets::apply (manager, id);
}

void KvGenreScalePopup::prepareToShow()
{
    grid.refresh();

    // With no selected button the list scrolls to its top; the horizontal position is kept either
    // way.
    auto* on = grid.getSelectedButton();
    viewport.setViewPosition (viewport.getViewPositionX(), on != nullptr ? on->getY() : 0);

    if (auto* riff = manager.sequencers[manager.selectedRiff.load()].get())
        initialScaleId = previewScaleId = riff->scale.getScaleType();

    stashScaleTargets();
}

void KvGenreScalePopup::previewScale (std::uint16_t id)
{
    previewScaleId = id;
    {
        // Every preview starts again from the riffs as they were taken, so previews never pile up.
        const juce::ScopedLock sl (manager.getCallbackLock());
        restoreScaleTargets();
        applyScaleToTargets (id);
    }

    if (onPreview)
        onPreview();
}

void KvGenreScalePopup::select()
{
    // Equal ids change no riff here. Otherwise the scale is applied again from the stash, not on
    // top of the previewed notes.
    if (previewScaleId != initialScaleId)
    {
        const juce::ScopedLock sl (manager.getCallbackLock());
        restoreScaleTargets();
        applyScaleToTargets (previewScaleId);
    }

    if (onClose)
        onClose();
}

void KvGenreScalePopup::close()
{
    if (previewScaleId != initialScaleId)
        restoreScaleTargets();

    if (onClose)
        onClose();
}

//==================================================================================================
// Layout and drawing: the scale popup's panel, with SELECT and CLOSE under the last two columns.

void KvGenreScalePopup::resized()
{
    const auto row = KvScalePopup::layoutScaleList (viewport, grid, (float) getWidth(), (float) getHeight());
    // A hundredth of this width, in whole pixels, goes to the button grid: 650 gives 6, anything
    // below 100 gives 0.
    const auto gridWidth = (float) grid.getWidth();

    // No template columns: every column is an implicit equal track, one per scale column.
    auto buttons = makeStretchedGrid (juce::roundToInt (gridWidth) / 100);
    buttons.templateRows = { juce::Grid::TrackInfo (juce::Grid::Fr (1)) };
    buttons.autoColumns = juce::Grid::TrackInfo (juce::Grid::Fr (1));
    buttons.items = { juce::GridItem().withArea (1, 1, 2, 5), juce::GridItem (selectButton).withArea (1, 5),
                      juce::GridItem (closeButton).withArea (1, 6) };
    buttons.performLayout (row);
}

void KvGenreScalePopup::paint (juce::Graphics& g)
{
    paintPanel (g, KvScalePopup::panelBounds ((float) getWidth(), (float) getHeight()));
}

void KvGenreScalePopup::drawButtonBackground (juce::Graphics& g, juce::Button& b, const juce::Colour&, bool highlighted, bool down)
{
    fillButton (g, b.getLocalBounds().toFloat(), buttonFill (&b == &selectButton, down, highlighted));
}

void KvGenreScalePopup::drawButtonText (juce::Graphics& g, juce::TextButton& b, bool, bool down)
{
    // SELECT is pale in every state, CLOSE only while pressed.
    g.setColour (&b == &selectButton || down ? paleText : mutedText);
    g.setFont (buttonFont (b));
    g.drawFittedText (b.getButtonText(), b.getLocalBounds(), juce::Justification::centred, 1, 1.0f);
}

void KvGenreScalePopup::fillTextEditorBackground (juce::Graphics& g, int width, int height, juce::TextEditor&)
{
    fillEditorBox (g, width, height, juce::Colour (0xff323647));
}
