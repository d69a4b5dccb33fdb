// The combo popup of KvScaleComboLAF, opened by a click through the window's peer: it opens
// inside the top-level component with items 1.2 times the box's height, its colours and corners,
// and the shadow strips that follow it; the item measuring rules on their own.
#include "support/UiHarness.h"

#include "ui/common/KvDropShadower.h"
#include "ui/sequencer/KvScaleComboLAF.h"

#include <gtest/gtest.h>

using namespace lurvex::test;

namespace
{
juce::Component* openPopupIn (juce::Component& top, std::initializer_list<juce::Component*> known)
{
    for (auto* c : top.getChildren())
        if (std::find (known.begin(), known.end(), c) == known.end() && dynamic_cast<KvDropShadower::ShadowWindow*> (c) == nullptr)
            return c;
    return nullptr;
}
} // namespace

TEST (ScaleComboLAF, MeasuresItemsFromTheBoxHeight)
{
    KvScaleComboLAF look;
    struct Case
    {
        int standard;
        int expectedHeight;
    };
    for (const auto& c : { Case { 20, 24 }, Case { 13, 16 }, Case { 0, 16 } })
    {
        int w = 0, h = 0;
        look.getIdealPopupMenuItemSize ("Dorian", false, c.standard, w, h);
        EXPECT_EQ (h, c.expectedHeight) << c.standard;
        EXPECT_GT (w, h) << "text width plus the item height";
    }
    int wide = 0, narrow = 0, h = 0;
    look.getIdealPopupMenuItemSize ("Hungarian Minor", false, 13, wide, h);
    look.getIdealPopupMenuItemSize ("Hungarian Minor", false, 20, narrow, h);
    EXPECT_LT (wide, narrow + 10) << "the measuring font shrinks under a low box";
    EXPECT_FLOAT_EQ (KvScaleComboLAF::cornerRadiusFor (768), 3.84f);
    EXPECT_FLOAT_EQ (KvScaleComboLAF::cornerRadiusFor (1536), 7.68f);
    EXPECT_EQ (look.findColour (juce::PopupMenu::backgroundColourId), juce::Colour (0x00000000));

    float scale = 6.0f;
    KvScaleComboLAF shared (&scale);
    EXPECT_EQ (*shared.uiScale, 6.0f);
}

TEST (ScaleComboLAF, ComboOpensItsShadowedPopupInsideTheTopLevelComponent)
{
    KvScaleComboLAF look;
    juce::Component top, panel;
    juce::ComboBox combo;
    top.setSize (400, 768);
    panel.setBounds (0, 0, 400, 768);
    combo.setBounds (50, 40, 120, 20);
    combo.setLookAndFeel (&look);
    for (int i = 1; i <= 5; ++i)
        combo.addItem ("Scale " + juce::String (i), i);
    combo.setSelectedId (2, juce::dontSendNotification);
    top.addAndMakeVisible (panel);
    panel.addAndMakeVisible (combo);
    DesktopWindow window (top);
    PeerInput input (top);

    input.click (combo);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return openPopupIn (top, { &panel }) != nullptr; }, 2000)) << "opens as a child of the top level";
    auto* popup = openPopupIn (top, { &panel });
    pumpMessagesUntil ([&] { return popup->getAlpha() == 1.0f; }, 2000); // the framework fades menus in
    EXPECT_FALSE (popup->isOnDesktop());
    EXPECT_GE (popup->getWidth(), combo.getWidth());
    EXPECT_EQ (look.popupShadower.getShadowWindows().size(), 4u);
    for (auto& strip : look.popupShadower.getShadowWindows())
    {
        EXPECT_EQ (strip->getParentComponent(), &top);
        EXPECT_LT (top.getIndexOfChildComponent (strip.get()), top.getIndexOfChildComponent (popup));
        EXPECT_FLOAT_EQ (strip->cornerRadius(), 3.84f);
    }

    // The items: 24 pixels for a 20-pixel box; the selected one in its own colour.
    int itemHeights = 0;
    for (auto* item : popup->getChildren())
        if (item->getHeight() == 24)
            ++itemHeights;
    EXPECT_GE (itemHeights, 5);

    const auto shot = saveScreenshot (top, "combo-popup");
    const auto inPopup = [&] (int x, int y) { return shot.getPixelAt (popup->getX() + x, popup->getY() + y); };
    // The framework shades the outer two pixels (its resizable frame over a menu inside a
    // component) over the one-pixel border; inside them lies the body.
    EXPECT_EQ (inPopup (popup->getWidth() / 2, 3), juce::Colour (0xff292c3a)) << "body";
    bool tickedSeen = false;
    for (int y = 0; y < popup->getHeight(); ++y)
        tickedSeen = tickedSeen || inPopup (popup->getWidth() / 2 - 30, y) == juce::Colour (0xff4c526b);
    EXPECT_TRUE (tickedSeen) << "the selected item";
    EXPECT_GT (shot.getPixelAt (popup->getRight() + 2, popup->getY() + popup->getHeight() / 2).getAlpha(), 0) << "the shadow strip";

    juce::PopupMenu::dismissAllActiveMenus();
    EXPECT_TRUE (pumpMessagesUntil ([&] { return openPopupIn (top, { &panel }) == nullptr; }, 2000));
    EXPECT_TRUE (pumpMessagesUntil ([&] { return look.popupShadower.getShadowWindows().empty(); }, 2000)) << "the strips go with the popup";
    combo.setLookAndFeel (nullptr);
}
