/*
 * Draws a framed panel and lays out a close button and a genre grid in proportion to its own size.
 * Clicks on the grid go to the grid's callbacks and a click on the close button to onClose, so
 * hiding the popup is left to the owner. resized() hands the grid its measures before its bounds,
 * because the grid reads them while laying itself out.
 */
#include "ui/library/KvGenreTagPopup.h"

#include "resources/KvFonts.h"
#include "resources/KvImageRegistry.h"
#include "ui/common/KvPalette.h"

namespace
{
constexpr juce::uint32 frameColour = 0xff4c526b;
constexpr juce::uint32 bodyColour = 0xff292c3a;

// Keeps a radius between 0 and half the shorter side, so a tiny or empty rectangle gets no
// oversized or negative corner.
float limitedCorner (float radius, float w, float h)
{
    return juce::jmax (0.0f, juce::jmin (radius, w / 2.0f, h / 2.0f));
}
} // namespace

KvGenreTagPopup::KvGenreTagPopup() : KvGenreTagPopup (KvGenreTagGrid::Choice::single, "Genre", CloseCell::truncated) {}

KvGenreTagPopup::KvGenreTagPopup (KvGenreTagGrid::Choice choice, const juce::String& titleText, CloseCell cell)
    : title (titleText), closeCell (cell), grid (choice)
{
    closeButton.setImagesFromRegistry ("close", "closedown");
    closeButton.onClick = [this] {
        if (onClose)
            onClose();
    };
    addAndMakeVisible (closeButton);
    addAndMakeVisible (grid);
}

KvGenreTagPopup::~KvGenreTagPopup() = default;

void KvGenreTagPopup::moveTo (juce::Component& newParent, bool visible)
{
    // Under the same parent the popup stays where it is, and toFront alone raises it.
    if (auto* old = getParentComponent(); old != nullptr && old != &newParent)
        old->removeChildComponent (this);
    setVisible (visible);
    // addChildComponent leaves the visibility set above untouched, unlike addAndMakeVisible.
    newParent.addChildComponent (*this);
    toFront (false);
}

void KvGenreTagPopup::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth(), h = (float) getHeight();
    const float corner = h * 1.5f / 100.0f;
    g.setColour (juce::Colour (frameColour));
    g.fillRoundedRectangle (0.0f, 0.0f, w, h, limitedCorner (corner, w, h));

    const auto inner = juce::Rectangle<float> (4.0f, 4.0f, juce::jmax (0.0f, w - 8.0f), juce::jmax (0.0f, h - 8.0f));
    const float titleH = juce::jmin (inner.getHeight(), h * 7.0f / 100.0f);
    // With h = 400 the title takes 28 pixels and the gap 4.8, so the body starts at 4 + 32.8 =
    // 36.8; the title stands on the frame colour.
    auto body = inner.withTrimmedTop (juce::jmin (inner.getHeight(), titleH + h * 1.2f / 100.0f));
    g.setColour (juce::Colour (bodyColour));
    g.fillRoundedRectangle (body, limitedCorner (corner - 4.0f, body.getWidth(), body.getHeight()));

    g.setColour (paleText);
    g.setFont (getMainFont (titleH * 26.0f / 100.0f, 0.1f));
    g.drawFittedText (title, inner.withHeight (titleH).toNearestInt(), juce::Justification::centred, 1, 1.0f);
}

void KvGenreTagPopup::resized()
{
    const int w = getWidth(), h = getHeight();
    const int headerH = juce::jmin (h, (int) (h * 9.3 / 100.0));

    const double cellWidth = headerH * 1.45;
    // With h = 400 the header is 37 and the cell 53.65 wide: 53 truncated, 54 rounded.
    const int cell = juce::jmin (w, closeCell == CloseCell::rounded ? juce::roundToInt (cellWidth) : (int) cellWidth);
    const int side = juce::roundToInt (headerH * 1.4);
    // The square is larger than the header: for a header of 37 it is 52, so it starts at y = -7
    // and is centred over the header.
    closeButton.setBounds (w - cell + (cell - side) / 2, (headerH - side) / 2, side, side);

    const int mx = (int) (w * 4 / 100.0), my = (int) (h * 3 / 100.0);
    grid.rowHeight = h * 8.0f / 100.0f;
    grid.columnGap = w * 2.0f / 100.0f;
    grid.rowGap = h * 1.2f / 100.0f;
    const juce::Rectangle<int> area (mx, headerH + my, juce::jmax (0, w - 2 * mx), juce::jmax (0, h - headerH - 2 * my));
    // The measures follow the popup's size even where the grid's own size comes out the same.
    const bool sameSize = grid.getWidth() == area.getWidth() && grid.getHeight() == area.getHeight();
    grid.setBounds (area);
    // setBounds triggers a layout just on a size change, so new gaps or row heights need this
    // direct call otherwise.
    if (sameSize)
        grid.resized();
}
