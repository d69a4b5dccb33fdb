#include <juce_gui_basics/juce_gui_basics.h>

namespace
{
class PlaceholderApp final : public juce::JUCEApplication
{
public:
    const juce::String getApplicationName() override { return "Lurvex 4"; }
    const juce::String getApplicationVersion() override { return "4.0.0"; }
    bool moreThanOneInstanceAllowed() override { return true; }

    void initialise (const juce::String&) override
    {
        window = std::make_unique<juce::DocumentWindow> ("Lurvex 4", juce::Colours::black,
                                                         juce::DocumentWindow::allButtons);
        window->setUsingNativeTitleBar (true);
        window->setSize (1024, 768);
        window->centreWithSize (1024, 768);
        window->setVisible (true);
    }

    void shutdown() override { window.reset(); }
    void systemRequestedQuit() override { quit(); }

private:
    std::unique_ptr<juce::DocumentWindow> window;
};
} // namespace

START_JUCE_APPLICATION (PlaceholderApp)
