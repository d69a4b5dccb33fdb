/*
 * Draws the controls of the settings view and places their texts, in sizes taken from each
 * control's height or the panel's. The framework calls the overrides whenever a control paints or
 * lays itself out, and neither look keeps state of its own between calls. Both looks lean on the
 * same helpers: comboOptions and placeComboText for the combo boxes, and the static drawItem for
 * the popup rows. What differs is the corner rule, the fill colours and the component in which a
 * popup opens.
 */
#include "ui/common/KvSettingsLooks.h"

#include "resources/KvFonts.h"
#include "ui/common/KvFittedText.h"
#include "ui/common/KvSettingsPanel.h"

#include <cmath>

namespace
{
using namespace SettingsColours;

juce::Font mainFont (double height) { return settingsFont (height); }

// The pressed button counts as open too, so the box changes shape at once on the click and not
// only when the popup has become active.
bool isOpen (juce::ComboBox& box, bool isButtonDown) { return isButtonDown || box.isPopupActive(); }

// The framework's default combo options, with items 75 % of the box's height, opening inside parent.
juce::PopupMenu::Options comboOptions (juce::LookAndFeel_V4& look, juce::ComboBox& box, juce::Label& label, juce::Component* parent)
{
    // The qualified call skips the virtual dispatch: a plain call would land in the override that
    // called this function and recurse without end. A box 40 high gets items 30 high.
    return look.juce::LookAndFeel_V4::getOptionsForComboBoxPopupMenu (box, label)
        .withStandardItemHeight ((int) percentAsFloat (box.getHeight(), 75.0))
        .withTargetComponent (&box)
        .withParentComponent (parent);
}

void placeComboText (juce::ComboBox& box, juce::Label& label)
{
    // A box 40 high gets text 15 high. The label spans the whole box, so the text is centred over
    // its full width with no room kept for an arrow.
    label.setFont (mainFont (percentAsFloat (box.getHeight(), 37.5)));
    label.setBounds (0, 0, box.getWidth(), box.getHeight());
    label.setJustificationType (juce::Justification::centred);
}

// Where a line of text in font, vertically centred in area of c, has to end so that no sibling
// lying above c covers it: the left edge of the first such sibling that meets the line's band.
int textLimitBeforeSiblings (juce::Component& c, juce::Rectangle<int> area, const juce::Font& font)
{
    auto* parent = c.getParentComponent();
    int limit = area.getRight();
    if (parent == nullptr)
        return limit;
    // The band is one text line high rather than the whole area, so siblings that only touch the
    // area above or below the text do not shorten it. Adding c's position moves it into the
    // parent's coordinates, in which sibling bounds are given.
    const auto band = juce::Rectangle<int> (area.getX(), area.getCentreY() - (int) std::ceil (font.getHeight() / 2.0f),
                                            area.getWidth(), (int) std::ceil (font.getHeight()))
        + c.getPosition();
    // Children with a higher index are painted later, so the search starts just after c. A sibling
    // that begins at or left of the text's start is skipped, as it would leave no room at all. The
    // result goes back to c's coordinates: with c at x 20 and a sibling at x 120, the text ends at
    // 100.
    for (int i = parent->getIndexOfChildComponent (&c) + 1; i < parent->getNumChildComponents(); ++i)
        if (auto* sibling = parent->getChildComponent (i);
            sibling->isVisible() && sibling->getX() > band.getX() && sibling->getBounds().intersects (band))
            limit = juce::jmin (limit, sibling->getX() - c.getX());
    return limit;
}
} // namespace

juce::Font settingsFont (double height) { return getMainFont ((float) height, 0.1f); }

float settingsPanelCorner (const juce::Component* reference)
{
    // This has to stay equal to the r in KvSettingsPanel::paint and drawSection, a seventh of the
    // header height, or the corners of controls and bodies no longer match. A panel 700 high gives
    // 28 / 7 = 4.
    return reference != nullptr ? (float) ((double) reference->getHeight() * 4.0 / 100.0 / 7.0) : 0.0f;
}

// KvSettingsPanel sets this ID on its switch and drawToggleButton compares against it; a switch
// without it gets the ordinary dot.
const juce::String SettingsPanelLAF::previewShapeSwitchId ("gategridPreviewNotesShape");

//==================================================================================================
void SettingsPanelLAF::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&, bool, bool isDown)
{
    g.setColour (isDown ? plainText : restingText);
    g.setFont (mainFont (percentAsFloat (button.getHeight(), 40.0)));
    drawShrinkingText (g, button.getButtonText(), button.getLocalBounds(), juce::Justification::centred, 1.0f);
}

// Everything is placed in fractions of the height: at 40 high the indicator is a 13.6 square at
// 13.2 from the left and top, and the text starts at 48.
void SettingsPanelLAF::drawToggleButton (juce::Graphics& g, juce::ToggleButton& toggle, bool, bool)
{
    const float w = (float) toggle.getWidth(), h = (float) toggle.getHeight();
    const juce::Rectangle<float> indicator (0.33f * h, 0.33f * h, 0.34f * h, 0.34f * h);
    const auto inner = indicator.reduced (indicator.getWidth() * 0.1f);
    const bool on = toggle.getToggleState();

    // The accent is drawn in both states here, because the form carries the state: a circle when
    // on, a square when off. For the other switches the accent dot appears only when on.
    if (toggle.getComponentID() == previewShapeSwitchId)
    {
        g.setColour (darkBody);
        on ? g.fillEllipse (indicator) : g.fillRect (indicator);
        g.setColour (accent);
        on ? g.fillEllipse (inner) : g.fillRect (inner);
    }
    else
    {
        g.setColour (darkBody);
        g.fillEllipse (indicator);
        if (on)
        {
            g.setColour (accent);
            g.fillEllipse (inner);
        }
    }

    g.setColour (plainText);
    const auto font = mainFont (percentAsFloat (h, 40.0));
    g.setFont (font);
    // The text start at 1.2 heights and the 40 % font are repeated in KvSettingsPanel::resized,
    // which measures the switches' texts; change them together.
    auto text = juce::Rectangle<float> (1.2f * h, 0.0f, juce::jmax (0.0f, w - 1.2f * h), h).toNearestInt();
    // The lower bound at the text's own left edge keeps the rectangle from moving left or turning
    // negative when a sibling leaves too little room.
    text.setRight (juce::jmax (text.getX(), textLimitBeforeSiblings (toggle, text, font)));
    drawShrinkingText (g, toggle.getButtonText(), text, juce::Justification::centredLeft, 1.0f);
}

//==================================================================================================
void SettingsPanelLAF::drawPopupMenuBackground (juce::Graphics& g, int, int) { g.fillAll (darkBody); }

void SettingsPanelLAF::drawItem (juce::Graphics& g, const juce::Rectangle<int>& area, bool isActive, bool isHighlighted, bool isTicked,
                                 const juce::String& text, double fontPercent)
{
    // A one pixel rim stays free of the highlight, and the bounds at 0 keep tiny areas from
    // getting a negative size.
    const juce::Rectangle<int> r (area.getX() + 1, area.getY() + 1, juce::jmax (0, area.getWidth() - 2), juce::jmax (0, area.getHeight() - 2));
    if (isHighlighted && isActive)
    {
        g.setColour (highlight);
        g.fillRect (r);
    }

    g.setColour (isTicked ? accent : plainText);
    g.setFont (mainFont (percentAsFloat (area.getHeight(), fontPercent)));
    // The side inset is 5 % of the width but at most 5 pixels: 3 for a width of 60, 5 from 100
    // upwards.
    const int inset = juce::roundToInt (juce::jmin (5.0f, percentAsFloat (r.getWidth(), 5.0)));
    g.drawFittedText (text, r.reduced (inset, 0), juce::Justification::centred, 1);
}

// The unnamed parameters are ignored, so separators, submenu arrows, shortcuts, icons and custom
// text colours do not show in these popups.
void SettingsPanelLAF::drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area, bool, bool isActive, bool isHighlighted,
                                          bool isTicked, bool, const juce::String& text, const juce::String&, const juce::Drawable*,
                                          const juce::Colour*)
{
    drawItem (g, area, isActive, isHighlighted, isTicked, text, 42.0);
}

//==================================================================================================
void SettingsPanelLAF::drawComboBox (juce::Graphics& g, int width, int height, bool isButtonDown, int, int, int, int, juce::ComboBox& box)
{
    // The reference is the direct parent, so the box has to be a direct child of the panel to get
    // the panel's corner.
    const float r = settingsPanelCorner (box.getParentComponent());
    const bool closed = ! isOpen (box, isButtonDown);
    const float w = (float) width, h = (float) height;

    juce::Path outline;
    // The top corners stay square to meet the section header above. The bottom ones are round only
    // while the box is closed, so an open box has a straight lower edge. Limiting the radius to
    // half the size keeps the outline valid on very small boxes.
    outline.addRoundedRectangle (0.0f, 0.0f, w, h, juce::jmin (r, w / 2.0f), juce::jmin (r, h / 2.0f), false, false, closed, closed);
    g.setColour (darkBody);
    g.fillPath (outline);
}

void SettingsPanelLAF::positionComboBoxText (juce::ComboBox& box, juce::Label& label) { placeComboText (box, label); }

juce::PopupMenu::Options SettingsPanelLAF::getOptionsForComboBoxPopupMenu (juce::ComboBox& box, juce::Label& label)
{
    return comboOptions (*this, box, label, box.getParentComponent());
}

//==================================================================================================
int SettingsPanelLAF::getTabButtonBestWidth (juce::TabBarButton& button, int)
{
    auto& bar = button.getTabbedButtonBar();
    const int W = bar.getWidth(), n = juce::jmax (1, bar.getNumTabs());
    // The last tab takes what the integer division leaves over: with two tabs in 401 pixels the
    // first gets 200 and the last 401 - 200 = 201, so no gap remains at the right.
    return button.getIndex() == n - 1 ? W - ((n - 1) * W) / n : W / n;
}

void SettingsPanelLAF::drawTabButton (juce::TabBarButton& button, juce::Graphics& g, bool, bool)
{
    // The button sits inside the tab bar, not directly in the panel, so the panel is searched for
    // up the parent chain. Without one the corner is 0.
    const float r = settingsPanelCorner (button.findParentComponentOfClass<KvSettingsPanel>());
    const float w = (float) button.getWidth(), h = (float) button.getHeight();
    const int index = button.getIndex(), last = button.getTabbedButtonBar().getNumTabs() - 1;

    juce::Path outline;
    // Only the outer top corners of the row are round: top left on the first tab, top right on the
    // last, and both if there is a single tab.
    outline.addRoundedRectangle (0.0f, 0.0f, w, h, juce::jmin (r, w / 2.0f), juce::jmin (r, h / 2.0f), index == 0, index == last, false, false);
    g.setColour (button.isFrontTab() ? rowBody.darker (0.13f) : rowBody);
    g.fillPath (outline);

    g.setColour (plainText);
    g.setFont (mainFont (percentAsFloat (h, 40.0)));
    drawShrinkingText (g, button.getButtonText(), button.getLocalBounds(), juce::Justification::centred, 1.0f);
}

//==================================================================================================
void MappingComboLAF::drawPopupMenuBackground (juce::Graphics& g, int, int) { g.fillAll (rowBody); }

void MappingComboLAF::drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area, bool, bool isActive, bool isHighlighted,
                                         bool isTicked, bool, const juce::String& text, const juce::String&, const juce::Drawable*,
                                         const juce::Colour*)
{
    // This class does not derive from SettingsPanelLAF, hence the call to its static function.
    // Text takes half the item height, 20 for an item 40 high.
    SettingsPanelLAF::drawItem (g, area, isActive, isHighlighted, isTicked, text, 50.0);
}

void MappingComboLAF::drawComboBox (juce::Graphics& g, int width, int height, bool isButtonDown, int, int, int, int, juce::ComboBox& box)
{
    // The corner follows the box's own height, 3 for a box 30 high, and the top is always round,
    // since no header joins these boxes.
    const float r = percentAsFloat (box.getHeight(), 10.0);
    const bool closed = ! isOpen (box, isButtonDown);
    const float w = (float) width, h = (float) height;

    juce::Path outline;
    outline.addRoundedRectangle (0.0f, 0.0f, w, h, r, r, true, true, closed, closed);
    // The fill comes from the box's own colour, so its owner can change it without another look.
    g.setColour (box.findColour (juce::ComboBox::backgroundColourId));
    g.fillPath (outline);
}

void MappingComboLAF::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    placeComboText (box, label);
    label.setColour (juce::Label::textColourId, box.findColour (juce::ComboBox::textColourId));
}

juce::PopupMenu::Options MappingComboLAF::getOptionsForComboBoxPopupMenu (juce::ComboBox& box, juce::Label& label)
{
    // The boxes lie deeper inside the panel, so the panel itself is looked up; a popup placed in
    // the direct parent would be clipped to that parent's bounds.
    return comboOptions (*this, box, label, box.findParentComponentOfClass<KvSettingsPanel>());
}
