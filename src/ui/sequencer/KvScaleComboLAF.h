#pragma once

#include "ui/common/KvDefaultLAF.h"
#include "ui/common/KvDropShadower.h"

// The base of every combo-box look: the popup a combo box opens lies inside the box's top-level
// component, with items 1.2 times as tall as the box, a rounded body with a one-pixel border and
// a soft shadow whose corners follow that component's height. Derived looks draw the box itself.
class KvScaleComboLAF : public KvDefaultLAF
{
public:
    KvScaleComboLAF();
    explicit KvScaleComboLAF (float* sharedUiScale);
    ~KvScaleComboLAF() override;

    void drawPopupMenuBackgroundWithOptions (juce::Graphics&, int width, int height, const juce::PopupMenu::Options&) override;
    void drawPopupMenuItem (juce::Graphics&, const juce::Rectangle<int>& area, bool isSeparator, bool isActive, bool isHighlighted,
                            bool isTicked, bool hasSubMenu, const juce::String& text, const juce::String& shortcutKeyText,
                            const juce::Drawable* icon, const juce::Colour* textColour) override;
    juce::Font getPopupMenuFont() override;
    void getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator, int standardMenuItemHeight, int& idealWidth,
                                    int& idealHeight) override;
    void preparePopupMenuWindow (juce::Component& window) override;

    juce::PopupMenu::Options getOptionsForComboBoxPopupMenu (juce::ComboBox&, juce::Label&) override;

    // 0.5 % of the height of the component the popup opens in.
    static float cornerRadiusFor (int parentHeight) { return (float) parentHeight * 0.5f / 100.0f; }

    juce::DropShadow popupShadow { juce::Colour (0x66000000), 3, { 3, 3 } };
    KvDropShadower popupShadower { popupShadow };
};
