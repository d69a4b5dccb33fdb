/*
 * Styles the popup of a combo box and keeps it inside the box's outermost component. The options
 * built for the box carry that component and the box height; the height then sets the item size,
 * and the component's height sets the corner radius. The painted body and the shadow around the
 * window both take their radius from cornerRadiusFor, so their corners match.
 */
#include "ui/sequencer/KvScaleComboLAF.h"

#include "resources/KvFonts.h"
#include "ui/common/KvPalette.h"

#include <cmath>

namespace
{
const juce::Colour popupBorder (0xff42475e);
const juce::Colour popupBody (0xff292c3a);
const juce::Colour tickedItem (0xff4c526b);
const juce::Colour highlightedItem (0xff373b4e);
const juce::Colour tickedText (paleText);
const juce::Colour itemText (mutedText);
} // namespace

KvScaleComboLAF::KvScaleComboLAF()
{
    // A transparent background lets what lies behind the menu show outside the rounded corners.
    setColour (juce::PopupMenu::backgroundColourId, juce::Colour (0x00000000));
}

KvScaleComboLAF::KvScaleComboLAF (float* sharedUiScale) : KvDefaultLAF (sharedUiScale)
{
    setColour (juce::PopupMenu::backgroundColourId, juce::Colour (0x00000000));
}

KvScaleComboLAF::~KvScaleComboLAF() = default;

juce::PopupMenu::Options KvScaleComboLAF::getOptionsForComboBoxPopupMenu (juce::ComboBox& box, juce::Label& label)
{
    // A box without a parent ends up as its own outermost component, so the pointer is never null.
    juce::Component* outermost = &box;
    while (outermost->getParentComponent() != nullptr)
        outermost = outermost->getParentComponent();

    return juce::LookAndFeel_V4::getOptionsForComboBoxPopupMenu (box, label)
        .withParentComponent (outermost)
        .withStandardItemHeight (box.getHeight());
}

void KvScaleComboLAF::drawPopupMenuBackgroundWithOptions (juce::Graphics& g, int width, int height, const juce::PopupMenu::Options& options)
{
    const auto* parent = options.getParentComponent();
    const float r = cornerRadiusFor (parent != nullptr ? parent->getHeight() : 0);
    const float W = (float) width, H = (float) height;

    juce::Path outer;
    outer.addRoundedRectangle (0.0f, 0.0f, W, H, juce::jmin (W / 2.0f, r), juce::jmin (H / 2.0f, r), true, true, true, true);
    popupShadow.drawForPath (g, outer);
    g.setColour (popupBorder);
    g.fillPath (outer);

    const float iw = juce::jmax (W - 2.0f, 0.0f), ih = juce::jmax (H - 2.0f, 0.0f);
    // The body's radius is one pixel less than the border's, so the border stays one pixel wide
    // around the corners. In a parent 1000 px high the radii are 5 and 4.
    const float ir = juce::jmax (r - 1.0f, 0.0f);
    juce::Path inner;
    inner.addRoundedRectangle (1.0f, 1.0f, iw, ih, juce::jmin (iw / 2.0f, ir), juce::jmin (ih / 2.0f, ir), true, true, true, true);
    g.setColour (popupBody);
    g.fillPath (inner);
}

void KvScaleComboLAF::drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area, bool, bool, bool isHighlighted,
                                         bool isTicked, bool, const juce::String& text, const juce::String&, const juce::Drawable*,
                                         const juce::Colour*)
{
    const float h = (float) area.getHeight();
    // Sizes follow the reduced box, not the full item: an item 40 px high loses 4 px on each side,
    // and the text height is 40 % of the remaining 32, so 12.8.
    const auto r = area.toFloat().reduced (h * 10.0f / 100.0f);

    // The tick wins over the highlight, so the chosen item looks the same under the pointer.
    g.setColour (isTicked ? tickedItem : (isHighlighted ? highlightedItem : popupBody));
    g.fillRoundedRectangle (r, r.getHeight() * 7.0f / 100.0f);

    g.setColour (isTicked ? tickedText : itemText);
    g.setFont (getMainFont (r.getHeight() * 40.0f / 100.0f, 0.1f));
    const int inset = juce::roundToInt (juce::jmin (5.0f, r.getWidth() * 5.0f / 100.0f));
    g.drawText (text, r.reduced ((float) inset, 0.0f), juce::Justification::centred, true);
}

juce::Font KvScaleComboLAF::getPopupMenuFont()
{
    return getExtraBoldFont (12.0f, 0.1f);
}

void KvScaleComboLAF::getIdealPopupMenuItemSize (const juce::String& text, bool, int standardHeight, int& idealWidth, int& idealHeight)
{
    auto font = getPopupMenuFont();
    if (standardHeight < 1)
    {
        idealHeight = juce::roundToInt (font.getHeight() * 1.3f);
    }
    else
    {
        // The font shrinks only when the box is too low for it: a standard height of 13 caps it at
        // 10 and gives items 16 px high.
        if (font.getHeight() > (float) standardHeight / 1.3f)
            font.setHeight ((float) standardHeight / 1.3f);
        idealHeight = juce::roundToInt ((float) standardHeight * 1.2f);
    }
    // Adding the item height to the text width leaves room at both sides that grows with the item.
    idealWidth = (int) std::ceil (font.getStringWidthFloat (text)) + idealHeight;
}

void KvScaleComboLAF::preparePopupMenuWindow (juce::Component& window)
{
    // The callback outlives this call, so it holds a safe pointer that turns null if the parent is
    // deleted; the radius is then 0. Reading the height inside the callback picks up a later
    // resize.
    juce::Component::SafePointer<juce::Component> parent (window.getParentComponent());
    popupShadower.setOwner (&window, [parent] {
        return cornerRadiusFor (parent != nullptr ? parent->getHeight() : 0);
    });
}
