#pragma once

#include "ui/common/KvPalette.h"
#include "ui/common/KvPercent.h"

#include <juce_gui_basics/juce_gui_basics.h>

// The two looks of the settings view. SettingsPanelLAF draws the panel's own controls (its two
// combo boxes, the device tabs, the two switches and the two text buttons); MappingComboLAF draws
// the combo boxes of the rows stacked inside the panel. Both open their combo popups inside the
// panel rather than as windows of their own, and take every font from getMainFont, so they follow
// the user's font size.

// The colours the settings view's parts share.
namespace SettingsColours
{
inline const juce::Colour plainText { paleText };    // titles, values, labels
inline const juce::Colour restingText { mutedText }; // captions, buttons at rest
inline const juce::Colour accent { 0xff94cdfa };     // current item, switch dots, root notes
inline const juce::Colour darkBody { 0xff22242f };   // section bodies, boxes
inline const juce::Colour rowBody { 0xff2a2d3b };    // headers, tabs, row boxes
inline const juce::Colour switchOn { 0xff4c526b };   // switched-on fields
inline const juce::Colour highlight { 0xff373b4e };  // highlighted menu item
} // namespace SettingsColours

// The settings view sizes by percentAsFloat; this name stays for code that measures its texts.
inline float settingsPercent (double value, double percent) { return percentAsFloat (value, percent); }

// The settings view's text face at the height, with its extra kerning.
juce::Font settingsFont (double height);

// The corner that the settings panel's bodies and the controls joining them share: a 25th of 4 %
// of the reference's height over 7 (0 without a reference).
float settingsPanelCorner (const juce::Component* reference);

class SettingsPanelLAF : public juce::LookAndFeel_V4
{
public:
    SettingsPanelLAF() = default;

    // The panel's text buttons have no body: their text is drawn here, and drawButtonText adds nothing.
    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool, bool) override {}
    void drawToggleButton (juce::Graphics&, juce::ToggleButton&, bool shouldDrawButtonAsHighlighted,
                           bool shouldDrawButtonAsDown) override;

    void drawPopupMenuBackground (juce::Graphics&, int width, int height) override;
    void drawPopupMenuItem (juce::Graphics&, const juce::Rectangle<int>& area, bool isSeparator, bool isActive, bool isHighlighted,
                            bool isTicked, bool hasSubMenu, const juce::String& text, const juce::String& shortcutKeyText,
                            const juce::Drawable* icon, const juce::Colour* textColour) override;

    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown, int buttonX, int buttonY, int buttonW,
                       int buttonH, juce::ComboBox&) override;
    void positionComboBoxText (juce::ComboBox&, juce::Label&) override;
    juce::PopupMenu::Options getOptionsForComboBoxPopupMenu (juce::ComboBox&, juce::Label&) override;

    int getTabButtonOverlap (int) override { return 0; }
    int getTabButtonBestWidth (juce::TabBarButton&, int tabDepth) override;
    void drawTabButton (juce::TabBarButton&, juce::Graphics&, bool isMouseOver, bool isMouseDown) override;
    void drawTabAreaBehindFrontButton (juce::TabbedButtonBar&, juce::Graphics&, int, int) override {}

    // The component ID of the preview-note shape switch, which shows the setting's shape.
    static const juce::String previewShapeSwitchId;

    // How a popup item of the given area's height is drawn (42 % of it for this look).
    static void drawItem (juce::Graphics&, const juce::Rectangle<int>& area, bool isActive, bool isHighlighted, bool isTicked,
                          const juce::String& text, double fontPercent);
};

class MappingComboLAF : public juce::LookAndFeel_V4
{
public:
    MappingComboLAF() = default;

    void drawPopupMenuBackground (juce::Graphics&, int width, int height) override;
    void drawPopupMenuItem (juce::Graphics&, const juce::Rectangle<int>& area, bool isSeparator, bool isActive, bool isHighlighted,
                            bool isTicked, bool hasSubMenu, const juce::String& text, const juce::String& shortcutKeyText,
                            const juce::Drawable* icon, const juce::Colour* textColour) override;

    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown, int buttonX, int buttonY, int buttonW,
                       int buttonH, juce::ComboBox&) override;
    void positionComboBoxText (juce::ComboBox&, juce::Label&) override;
    juce::PopupMenu::Options getOptionsForComboBoxPopupMenu (juce::ComboBox&, juce::Label&) override;
};
