#include "ui/common/KvOwnedDialog.h"

void kvPlaceDialogInOwnerWindow (juce::Component& owner, juce::TopLevelWindow& dialog)
{
    auto* window = owner.getTopLevelComponent();
    if (window == nullptr || window == &dialog || ! window->isOnDesktop())
        return;

    const auto size = dialog.getBounds();
    if (dialog.isOnDesktop())
        dialog.removeFromDesktop();

    // Above the window's other children, those kept on top among their siblings included.
    dialog.setAlwaysOnTop (true);
    window->addChildComponent (dialog);
    dialog.setBounds (size.withCentre (window->getLocalBounds().getCentre()));
}
