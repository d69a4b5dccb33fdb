#pragma once

#include "app/KvStandaloneHolder.h"

#include "ui/common/KvDefaultLAF.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

// The main window: holds the standalone host and shows its editor, at the editor's size, centred,
// with its own title bar (minimise and close only) drawn in the editor's background colour.
class KvStandaloneWindow : public juce::DocumentWindow,
                           private juce::Timer
{
public:
    static constexpr juce::uint32 backgroundColour = 0xff1c1d25;

    explicit KvStandaloneWindow (const juce::String& title);
    ~KvStandaloneWindow() override;

    KvStandaloneHolder& getHolder() noexcept { return *holder; }

    // Quits at once, without the check for open dialogs that a system quit request makes.
    void closeButtonPressed() override;

    // The desktop's window border in the background colour. Only one desktop offers a border
    // colour attribute; elsewhere there is nothing to set.
    void setBorderColour();

    // How often a pixel of the window is repainted to keep its back buffer; well below the
    // framework's three idle seconds after which it lets the buffer go.
    static constexpr int backBufferKeepAliveMs = 1000;

    void childBoundsChanged (juce::Component* child) override;

private:
    void timerCallback() override;

    KvDefaultLAF lookAndFeel; // also draws the title bar
    std::unique_ptr<KvStandaloneHolder> holder;

    JUCE_DECLARE_NON_COPYABLE (KvStandaloneWindow)
};
