#include "app/KvStandaloneWindow.h"

#include "ui/common/KvNativeFrame.h"

KvStandaloneWindow::KvStandaloneWindow (const juce::String& title)
    : juce::DocumentWindow (title, juce::Colour (backgroundColour),
                            juce::DocumentWindow::minimiseButton | juce::DocumentWindow::closeButton, true)
{
    const juce::Colour background (backgroundColour);
    lookAndFeel.setColour (juce::ResizableWindow::backgroundColourId, background);
    setLookAndFeel (&lookAndFeel);
    setBackgroundColour (background);

    setDropShadowEnabled (false);
    setUsingNativeTitleBar (false);

    holder = std::make_unique<KvStandaloneHolder>();

    setResizable (false, false);
    // The host owns the editor; the window only shows it.
    setContentNonOwned (holder->getEditor(), true);

    centreWithSize (getWidth(), getHeight());
    setBorderColour();

#if JUCE_LINUX
    // On X11 the framework lets go of a window's back buffer after three seconds without a repaint,
    // and when the next repaint makes a new one it sends the window's place to the X server again.
    // A window manager that reports no frame size (twm, for one) puts its frame's corner there, so
    // after every idle spell the window went down by the title bar on the next click or hover,
    // and a release could miss the control it pressed. Kept busy, the buffer is never made anew.
    startTimer (backBufferKeepAliveMs);
#endif
}

KvStandaloneWindow::~KvStandaloneWindow()
{
    stopTimer();
    holder.reset();
    setLookAndFeel (nullptr);
}

void KvStandaloneWindow::closeButtonPressed()
{
    juce::JUCEApplicationBase::quit();
}

void KvStandaloneWindow::setBorderColour()
{
    // No desktop attribute to set on this platform (nor before the window has a native peer).
}

void KvStandaloneWindow::timerCallback()
{
    // Also while minimised: a buffer dropped then is made anew at the restore.
    if (isVisible() && isOnDesktop())
        repaint (0, 0, 1, 1);

    // A window manager's notice of where it put the window can reach the framework before the
    // move it tells of (seen under twm on a loaded machine, the window then believing itself a
    // title bar higher than it is): compared with the server once a second, and corrected.
    if (auto* peer = getPeer(); peer != nullptr && isVisible())
        refreshFrameworkPlacement (*peer);
}

// Resized with the editor, the window asks the window manager for its new size at the place the
// framework believes it at; one that takes that place as its frame's corner without saying how
// large its frame is (twm) put the window lower by its title bar at every step of a resize. The
// place asked for here is where the display server has the window, less its frame.
void KvStandaloneWindow::childBoundsChanged (juce::Component* child)
{
    auto* peer = getPeer();
    const auto placement = peer != nullptr && child != nullptr && child == getContentComponent()
        ? queryNativeFramePlacement (*peer)
        : std::nullopt;
    if (! placement || placement->frameOffset == juce::Point<int>())
    {
        juce::DocumentWindow::childBoundsChanged (child);
        return;
    }

    const auto border = getContentComponentBorder();
    setBounds (juce::Rectangle<int> (child->getWidth() + border.getLeftAndRight(), child->getHeight() + border.getTopAndBottom())
                   .withPosition (placement->clientOnScreen - placement->frameOffset));
}
