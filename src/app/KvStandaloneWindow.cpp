#include "app/KvStandaloneWindow.h"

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
}

KvStandaloneWindow::~KvStandaloneWindow()
{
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
