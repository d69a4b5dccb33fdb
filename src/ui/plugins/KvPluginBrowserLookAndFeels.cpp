/*
 * Draws the buttons, popup menus and alert boxes of the plug-in browser and its scanner dialogs.
 * JUCE calls these overrides while it measures and paints, and they share the small helpers below
 * and the palette's colours. Sizes and painting come in pairs: a method that reports a font or a
 * width has to agree with the one that later draws the text, or labels are cut off. Subtractions
 * from widths and heights are clamped at zero, so a component that has not been laid out yet
 * yields an empty shape and not a negative one.
 */
#include "resources/KvFonts.h"
#include "ui/common/KvPalette.h"
#include "ui/plugins/KvPluginBrowserPanel.h"

#include <cmath>

namespace
{
// The box every browser and scanner button draws: half a pixel in, so that its one-pixel outline
// falls on whole pixels.
juce::Rectangle<float> buttonArea (const juce::Component& c)
{
    // A 100 by 30 button gives a box from 0.5 to 99.5 across and 0.5 to 29.5 down; the stroke,
    // centred on that edge, then covers exactly the outermost pixel on each side.
    return { 0.5f, 0.5f, (float) juce::jmax (c.getWidth() - 1, 0), (float) juce::jmax (c.getHeight() - 1, 0) };
}

// The outline is drawn after the fill, because half of its width lies over the filled area and
// would otherwise be painted over.
void drawRoundedButton (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour fill, juce::Colour outline)
{
    g.setColour (fill);
    g.fillRoundedRectangle (area, 4.0f);
    g.setColour (outline);
    g.drawRoundedRectangle (area, 4.0f, 1.0f);
}

void drawCentredButtonText (juce::Graphics& g, juce::TextButton& button, juce::Colour colour, juce::Font font)
{
    g.setColour (colour);
    g.setFont (font);
    g.drawText (button.getButtonText(), button.getLocalBounds(), juce::Justification::centred, true);
}

// Rounds up, so that a text 57.2 pixels wide reserves 58 and is not shortened for want of a
// fraction.
int textWidth (const juce::Font& font, const juce::String& text)
{
    return (int) std::ceil (font.getStringWidthFloat (text));
}

const juce::Colour buttonFill (darkFill);
const juce::Colour lightText (primaryText);
} // namespace

//==================================================================================================
void KvPluginBrowserPanel::ButtonLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                                                    bool isHighlighted, bool isDown)
{
    const bool enabled = button.isEnabled();
    // The states are tested in order of precedence: disabled beats pressed, and pressed beats
    // highlighted, so a disabled button does not react to the mouse.
    const auto fill = ! enabled ? buttonFill.withAlpha (0.45f)
        : isDown                ? buttonFill.brighter (0.18f)
        : isHighlighted         ? buttonFill.brighter (0.08f)
                                : buttonFill;
    drawRoundedButton (g, buttonArea (button), fill, juce::Colours::white.withAlpha (enabled ? 0.16f : 0.08f));
}

juce::Font KvPluginBrowserPanel::ButtonLookAndFeel::getTextButtonFont (juce::TextButton&, int)
{
    // Has to stay the same font as in drawButtonText, since JUCE uses this one when it measures a
    // text button.
    return getMainFont (12.0f, 0.1f);
}

void KvPluginBrowserPanel::ButtonLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    drawCentredButtonText (g, button, button.isEnabled() ? lightText : lightText.withAlpha (0.38f), getMainFont (12.0f, 0.1f));
}

//==================================================================================================
KvPluginBrowserPanel::PopupMenuLookAndFeel::PopupMenuLookAndFeel()
{
    // JUCE makes a menu window opaque when this colour is opaque. A transparent one lets the area
    // outside the rounded corners, painted by drawPopupMenuBackground, show what lies behind.
    setColour (juce::PopupMenu::backgroundColourId, juce::Colours::transparentBlack);
}

void KvPluginBrowserPanel::PopupMenuLookAndFeel::drawPopupMenuBackground (juce::Graphics& g, int width, int height)
{
    // The border comes from two nested fills: the inner shape is one pixel smaller on each side
    // and leaves a one-pixel rim of the outer colour. Its radius is 3 against 4, so that the two
    // corners run parallel.
    juce::Path outer;
    outer.addRoundedRectangle (0.0f, 0.0f, (float) width, (float) height, 4.0f);
    menuShadow.drawForPath (g, outer);
    g.setColour (juce::Colour (0xff36394c));
    g.fillPath (outer);

    juce::Path inner;
    inner.addRoundedRectangle (1.0f, 1.0f, (float) juce::jmax (width - 2, 0), (float) juce::jmax (height - 2, 0), 3.0f);
    g.setColour (buttonFill);
    g.fillPath (inner);
}

void KvPluginBrowserPanel::PopupMenuLookAndFeel::drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area,
                                                                    bool isSeparator, bool isActive, bool isHighlighted,
                                                                    bool isTicked, bool, const juce::String& text,
                                                                    const juce::String&, const juce::Drawable*,
                                                                    const juce::Colour*)
{
    // A separator is a single line at half height, 12 pixels short of either edge, and returns
    // before any text is drawn.
    if (isSeparator)
    {
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x14));
        g.fillRect (area.getX() + 12, area.getY() + area.getHeight() / 2, juce::jmax (area.getWidth() - 24, 0), 1);
        return;
    }

    // An inactive item gets no highlight, so that it does not look as if it could be chosen.
    if (isHighlighted && isActive)
    {
        g.setColour (juce::Colour (0xff4c4e6a));
        g.fillRoundedRectangle (juce::Rectangle<int> (area.getX() + 4, area.getY() + 2, juce::jmax (area.getWidth() - 8, 0),
                                                      juce::jmax (area.getHeight() - 4, 0))
                                    .toFloat(),
                                3.0f);
    }

    // A ticked item is told apart by its text colour alone. The submenu flag, shortcut text, icon
    // and custom colour that JUCE passes in are left unnamed and have no effect on the drawing.
    g.setColour (isActive ? juce::Colour (isTicked ? 0xff59edfd : 0xffeeeeee) : secondaryText.withAlpha (0.45f));
    g.setFont (getMainFont (12.0f, 0.1f));
    // One line at a minimum horizontal scale of 1.0 makes a long text end in an ellipsis instead
    // of being squeezed.
    g.drawFittedText (text, { area.getX() + 14, area.getY(), juce::jmax (area.getWidth() - 28, 0), juce::jmax (area.getHeight(), 0) },
                      juce::Justification::centredLeft, 1, 1.0f);
}

void KvPluginBrowserPanel::PopupMenuLookAndFeel::getIdealPopupMenuItemSize (const juce::String& text, bool, int standardMenuItemHeight,
                                                                            int& idealWidth, int& idealHeight)
{
    // The menu's standard height can raise a row but not lower it below 28: 22 gives 28, 40 gives
    // 40, and zero or less gives 28.
    idealHeight = standardMenuItemHeight > 0 ? juce::jmax (standardMenuItemHeight, 28) : 28;
    // A text of 100 pixels needs 148 and is raised to 180; one of 200 gives 248. The 48 covers the
    // 14 pixels drawPopupMenuItem leaves on either side, with 20 to spare.
    idealWidth = juce::jmax (180, textWidth (getMainFont (12.0f, 0.1f), text) + 48);
}

void KvPluginBrowserPanel::PopupMenuLookAndFeel::preparePopupMenuWindow (juce::Component& window)
{
    menuShadower.setOwner (&window, [] { return 8.0f; });
}

//==================================================================================================
ScannerDialogLookAndFeel::ScannerDialogLookAndFeel()
{
    // The box and list backgrounds are transparent because drawAlertBox paints the dialog's
    // background itself; an opaque colour here would cover its rounded shape.
    setColour (juce::AlertWindow::backgroundColourId, juce::Colour (0x00000000));
    setColour (juce::TextButton::buttonColourId, buttonFill);
    setColour (juce::TextButton::textColourOnId, lightText);
    setColour (juce::TextButton::textColourOffId, lightText);
    setColour (juce::ListBox::backgroundColourId, juce::Colour (0x00000000));
    setColour (juce::ListBox::outlineColourId, juce::Colour (0x14ffffff));
    setColour (juce::ListBox::textColourId, juce::Colour (0xf2eeeeee));
    setColour (juce::FileSearchPathListComponent::backgroundColourId, juce::Colour (0x00000000));
    setColour (juce::TextEditor::backgroundColourId, windowBackground);
    setColour (juce::TextEditor::outlineColourId, juce::Colour (0x00000000));
    setColour (juce::TextEditor::textColourId, lightText);
    setColour (juce::TextEditor::highlightColourId, windowBackground.darker (0.55f));
    setColour (juce::ProgressBar::backgroundColourId, buttonFill);
    setColour (juce::ProgressBar::foregroundColourId, juce::Colour (0xff59edfd));
}

void ScannerDialogLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                                     bool isHighlighted, bool isDown)
{
    // The fill does not depend on the enabled state here; a disabled button shows it through the
    // fainter text of drawButtonText.
    const auto fill = isDown ? buttonFill.brighter (0.14f) : isHighlighted ? buttonFill.brighter (0.07f)
                                                                           : buttonFill;
    drawRoundedButton (g, buttonArea (button), fill, juce::Colours::white.withAlpha ((juce::uint8) 0x1f));
}

int ScannerDialogLookAndFeel::getTextButtonWidthToFitText (juce::TextButton& button, int buttonHeight)
{
    const auto text = button.getButtonText();
    const int width = juce::jmax (buttonHeight + 20, textWidth (getExtraBoldFont (0.43f * (float) button.getHeight(), 0.1f), text) + 24);
    // The comparison is case-sensitive and looks at the displayed text. A matching button of 90
    // pixels is widened to 124, while one of 150 keeps its width.
    return text.contains ("change") ? juce::jmax (width, 124) : width;
}

void ScannerDialogLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    drawCentredButtonText (g, button, button.isEnabled() ? lightText : lightText.withAlpha (0.4f), getMainFont (13.5f, 0.1f));
}

void ScannerDialogLookAndFeel::drawAlertBox (juce::Graphics& g, juce::AlertWindow& alert, const juce::Rectangle<int>& textArea,
                                             juce::TextLayout& textLayout)
{
    // The shape is inset by one pixel so that the outline, which straddles its edge, stays inside
    // the window. The shadow goes first, because the fill has to cover the part of it under the
    // box.
    juce::Path shape;
    shape.addRoundedRectangle (1.0f, 1.0f, (float) juce::jmax (alert.getWidth() - 2, 0), (float) juce::jmax (alert.getHeight() - 2, 0), 5.0f);
    dialogShadow.drawForPath (g, shape);
    g.setColour (windowBackground);
    g.fillPath (shape);
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x14));
    g.strokePath (shape, juce::PathStrokeType (1.0f));

    g.setColour (paleText.withAlpha ((juce::uint8) 0xf2));
    textLayout.draw (g, textArea.toFloat());
}

juce::Array<int> ScannerDialogLookAndFeel::getWidthsForTextButtons (juce::AlertWindow&, const juce::Array<juce::TextButton*>& buttons)
{
    // Measured with the font that drawButtonText uses. A 60-pixel text gives 92 and is raised to
    // 108; a 100-pixel text gives 132, which is 16 pixels of padding on either side.
    const auto font = getMainFont (13.5f, 0.1f);
    juce::Array<int> widths;
    for (auto* b : buttons)
        widths.add (juce::jmax (108, textWidth (font, b->getButtonText()) + 32));
    return widths;
}

juce::Font ScannerDialogLookAndFeel::getAlertWindowTitleFont()
{
    return getBoldFont (18.0f, 0.1f);
}

juce::Font ScannerDialogLookAndFeel::getAlertWindowMessageFont()
{
    return getMainFont (13.5f, 0.1f);
}
