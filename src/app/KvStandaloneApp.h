#pragma once

#include "app/KvStandaloneWindow.h"
#include "resources/KvVersion.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class KvPluginScannerWorker;

// The application object. Started with the scanner identifier on its command line the process
// becomes the plug-in scanner worker and opens no window; otherwise it opens the main window.
class KvStandaloneApp : public juce::JUCEApplication
{
public:
    KvStandaloneApp();
    ~KvStandaloneApp() override;

    const juce::String getApplicationName() override { return "Lurvex 4"; }
    static constexpr const char* versionText = kvVersionText;

    const juce::String getApplicationVersion() override { return versionText; }
    // The scanner worker is a second instance of the program.
    bool moreThanOneInstanceAllowed() override { return true; }
    void initialise (const juce::String& commandLine) override;
    void shutdown() override;
    void anotherInstanceStarted (const juce::String&) override {}
    // Dismisses every open dialog and retries after 100 ms until none is left, then quits.
    void systemRequestedQuit() override;
    void suspended() override {}
    void resumed() override;
    void unhandledException (const std::exception*, const juce::String&, int) override {}
    void memoryWarningReceived() override {}
    bool backButtonPressed() override { return false; }

    KvStandaloneWindow* getMainWindow() const noexcept { return mainWindow.get(); }

    // The scanner worker while this process is a scanner, else null.
    static KvPluginScannerWorker* getPluginScannerWorker();

protected:
    // Ends the message loop (the framework's quit).
    virtual void quitNow();

private:
    std::unique_ptr<KvStandaloneWindow> mainWindow;

    JUCE_DECLARE_NON_COPYABLE (KvStandaloneApp)
};

// Lets the font getters read the font-size setting of the global settings.
void installFontSizeSetting();
