#pragma once

#include "engine/KvAudioTrackManager.h"
#include "model/manager/KvManager.h"
#include "ui/plugins/KvPluginBrowserPanel.h"
#include "ui/plugins/KvPluginWindow.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

// The instrument strip inside the dice strip: from left to right a headphones button that opens the
// hosted plug-in's window, the instrument's name (a press opens or closes the plug-in browser) and a
// volume knob (a drag sets the instrument volume, a click opens the plug-in window). The browser
// and the plug-in window are made on first use and kept. The button and the knob are learnable as
// "open-instrument-ui" and "synth-volume".
class KvInstrumentSelector : public juce::Component,
                             public KvAudioTrackManager::Listener
{
public:
    explicit KvInstrumentSelector (KvManager& manager);
    ~KvInstrumentSelector() override;

    // Opens the plug-in browser over the top-level component, or closes it when it is showing.
    void showPluginBrowser();
    // Shows the hosted plug-in's editor in the plug-in window; nothing without a hosted plug-in.
    void showPluginWindow();
    void updateInstrumentName();

    // The label's text for a built-in instrument type.
    static juce::String getInstrumentTypeText (int type);
    // The plug-in window's space bar: starts a stopped transport, stops a running one; nothing
    // while the transport follows a host.
    static void toggleTransport (KvManager& manager);

    void mouseDown (const juce::MouseEvent&) override;
    void resized() override;

    void instrumentAboutToChange() override;
    void volumeChanged (float) override;
    void instrumentChanged (const juce::String&) override;

    KvManager& manager;
    std::unique_ptr<juce::DrawableButton> headphonesButton;
    std::unique_ptr<juce::Label> instrumentLabel;
    std::unique_ptr<juce::Slider> volumeKnob;
    std::unique_ptr<KvPluginBrowserPanel> pluginBrowser;
    std::unique_ptr<KvPluginWindow> pluginWindow;

private:
    JUCE_DECLARE_WEAK_REFERENCEABLE (KvInstrumentSelector)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KvInstrumentSelector)
};
