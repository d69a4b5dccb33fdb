// The scale popup kept open, its custom-scale edit intact, when a name is pasted through the
// name field's context menu; the main view saved at 1024x768 and 2048x1536 before and after SCALE,
// after the paste and after a press outside, with the popup's rectangle checked in each. The menu is a window of its own, so the presses go through the X
// server (xdotool) on a display of this test's own with a window manager: the test runs itself
// again as a child process on that display.
#include "support/UiHarness.h"

#include "ui/common/KvEditor.h"
#include "ui/controls/KvControlPanel.h"
#include "ui/sequencer/KvSequencerPanel.h"

#include <gtest/gtest.h>

namespace scale_popup_menu_test
{

using namespace lurvex::test;

namespace
{
constexpr const char* childVariable = "LURVEX_SCALE_MENU_CHILD";

std::array<bool, 12> keysOf (KvScalePopup& popup)
{
    std::array<bool, 12> out {};
    for (int i = 0; i < 12; ++i)
        out[(size_t) i] = popup.getKeyButton (i).getToggleState();
    return out;
}

// Pixels that differ between two shots inside an area of the editor.
int differingPixels (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area)
{
    int n = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            n += a.getPixelAt (x, y) != b.getPixelAt (x, y) ? 1 : 0;
    return n;
}

// The scenario itself, on the display in DISPLAY with a window manager running.
void pasteANameThroughTheMenu (juce::Point<int> size)
{
    SCOPED_TRACE (size.toString());
    EditorFixture f (size);
    pumpMessages (50);
    auto& panel = *f.editor->sequencerPanel;
    auto& popup = *panel.scalePopup;
    const auto tag = "scale-popup-" + juce::String (size.x) + "x" + juce::String (size.y);
    const auto expected = KvSequencerPanel::scalePopupBoundsFor (panel.getWidth(), panel.getHeight(), panel.getDesignScale())
        + panel.getPosition();
    const auto before = saveScreenshot (*f.editor, tag + "-1-before");
    ASSERT_TRUE (before.isValid());
    ASSERT_TRUE (f.editor->getLocalBounds().contains (expected));
    const int area = expected.getWidth() * expected.getHeight();

    f.input->click (*panel.scaleButton);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return popup.isVisible(); }, 2000));
    pumpMessages (300); // the fade in
    EXPECT_EQ (f.editor->getLocalArea (&panel, popup.getBounds()), expected);
    EXPECT_EQ (popup.getScreenBounds(), expected + f.editor->getScreenPosition());
    const auto open = saveScreenshot (*f.editor, tag + "-2-open");
    EXPECT_GT (differingPixels (before, open, expected), area / 2) << "the popup covers its rectangle";
    EXPECT_EQ (differingPixels (before, open, expected.withTop (expected.getBottom()).withBottom (open.getHeight())), 0)
        << "nothing below the popup changes";
    f.input->click (popup.getSaveCustomScaleButton());
    pumpMessages (20);
    ASSERT_TRUE (popup.isEditingCustomScale());
    f.input->click (popup.getKeyButton (11));
    pumpMessages (20);
    const auto keys = keysOf (popup);

    juce::SystemClipboard::copyTextToClipboard ("Bright");
    auto& name = popup.getNameEditor();
    realClick (name.getScreenBounds().getCentre(), 3);
    ASSERT_TRUE (pumpMessagesUntil ([] { return juce::Component::getCurrentlyModalComponent() != nullptr; }, 3000))
        << "the name field's context menu did not open";
    auto* menu = juce::Component::getCurrentlyModalComponent();
    ASSERT_FALSE (panel.isParentOf (menu)) << "the menu is expected as a window of its own";

    // The text field's menu: Cut, Copy, Paste, ... (one item component each, in order).
    ASSERT_GE (menu->getNumChildComponents(), 3);
    realClick (menu->getChildComponent (2)->getScreenBounds().getCentre(), 1);
    pumpMessagesUntil ([] { return juce::Component::getCurrentlyModalComponent() == nullptr; }, 2000);
    pumpMessages (100);

    EXPECT_EQ (name.getText(), "Bright") << "the name was pasted";
    EXPECT_TRUE (popup.isVisible()) << "a press in the menu is a press inside the popup";
    EXPECT_TRUE (panel.scaleButton->getToggleState());
    EXPECT_TRUE (popup.isEditingCustomScale()) << "the custom-scale edit was kept";
    EXPECT_EQ (keysOf (popup), keys) << "the edited keys are intact";
    EXPECT_EQ (f.editor->getLocalArea (&panel, popup.getBounds()), expected);
    const auto pasted = saveScreenshot (*f.editor, tag + "-3-pasted");
    EXPECT_GT (differingPixels (before, pasted, expected), area / 2) << "the popup is still drawn";

    // A press outside still closes the popup and abandons the edit.
    realClick (f.editor->controlPanel->getScreenBounds().getTopLeft().translated (4, 4), 1);
    EXPECT_TRUE (pumpMessagesUntil ([&] { return ! panel.scaleButton->getToggleState(); }, 2000));
    EXPECT_FALSE (popup.isEditingCustomScale());
    pumpMessagesUntil ([&] { return ! popup.isVisible(); }, 2000);
    pumpMessages (300); // the fade out
    EXPECT_FALSE (popup.isVisible());
    const auto closed = saveScreenshot (*f.editor, tag + "-4-closed");
    EXPECT_LT (differingPixels (before, closed, expected), area / 100) << "the view under the popup is back as it was";
}
} // namespace

TEST (SequencerPanelScaleMenu, APasteFromTheNameFieldsMenuKeepsTheCustomScaleEdit)
{
    if (! isOwnDisplayChild (childVariable))
        return runOnOwnDisplayWithWindowManager (childVariable);

    for (auto size : { juce::Point<int> (1024, 768), juce::Point<int> (2048, 1536) })
        pasteANameThroughTheMenu (size);
}

} // namespace scale_popup_menu_test
