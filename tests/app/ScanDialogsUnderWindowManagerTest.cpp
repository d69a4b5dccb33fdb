// The program's main window on a display of its own with twm, a window manager that keeps no
// dialog above its owner: the plug-in scan's dialogs show above the main window, also once the
// main window has had the pointer (and with it the focus) and a click.
#include "app/KvStandaloneWindow.h"
#include "support/UiHarness.h"
#include "support/XScreen.h"
#include "ui/common/KvEditor.h"
#include "ui/controls/KvControlPanel.h"
#include "ui/plugins/KvInstrumentSelector.h"
#include "ui/plugins/KvPluginBrowserScanner.h"
#include "ui/plugins/PluginFixtures.h"

#include <gtest/gtest.h>

using namespace lurvex::test;

namespace
{
// The program's window, shown as the application shows it, on the display in DISPLAY.
struct MainWindow
{
    MainWindow()
    {
        window = std::make_unique<KvStandaloneWindow> ("Lurvex 4");
        window->setVisible (true);
    }

    ~MainWindow()
    {
        window.reset();
        pumpMessages (20);
    }

    KvEditor& editor() { return *dynamic_cast<KvEditor*> (window->getHolder().getEditor()); }
    unsigned long id() const { return (unsigned long) (juce::pointer_sized_int) window->getPeer()->getNativeHandle(); }

    // Where the X server has the window's client area.
    juce::Rectangle<int> onScreen() const
    {
        const auto a = windowAreaOnScreen (display, id());
        return a.size() == 4 ? juce::Rectangle<int> (a[0], a[1], a[2], a[3]) : juce::Rectangle<int>();
    }

    // Where a point of a component inside the window is on the X server's screen.
    juce::Point<int> onScreen (juce::Component& c, juce::Point<int> p) const
    {
        return onScreen().getPosition() + window->getLocalPoint (&c, p);
    }

    // The share of the component's opaque pixels that the display shows as the component draws them.
    float shownShare (juce::Component& c) const
    {
        const auto area = c.getLocalBounds().withPosition (onScreen (c, {}));
        const auto pixels = grabScreenArea (display, area.getX(), area.getY(), area.getWidth(), area.getHeight());
        const auto drawn = c.createComponentSnapshot (c.getLocalBounds(), true, 1.0f);
        if (pixels.size() != (size_t) (area.getWidth() * area.getHeight()))
            return 0.0f;
        int opaque = 0, same = 0;
        for (int y = 0; y < area.getHeight(); ++y)
            for (int x = 0; x < area.getWidth(); ++x)
                if (const auto colour = drawn.getPixelAt (x, y); colour.isOpaque())
                {
                    ++opaque;
                    same += juce::Colour (pixels[(size_t) (y * area.getWidth() + x)]).withAlpha (1.0f) == colour ? 1 : 0;
                }
        return opaque > 0 ? (float) same / (float) opaque : 0.0f;
    }

    const std::string display = juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).toStdString();
    std::unique_ptr<KvStandaloneWindow> window;
};
} // namespace

// Each scan dialog is drawn on the display where it is, over the browser in the main window,
// also after the pointer went into the main window (twm gives it the focus) and a click there.
TEST (ScanDialogsUnderWindowManager, ShowAboveTheMainWindow)
{
    constexpr const char* childVariable = "LURVEX_SCAN_DIALOGS_CHILD";
    if (! isOwnDisplayChild (childVariable))
        return runOnOwnDisplayWithWindowManager (childVariable);

    ResetPluginManager resetPluginManager;
    auto& manager = *KvPluginManager::getInstance();
    manager.getOutOfProcessScanner()->setScannerExecutable (juce::File (LURVEX_APP_PATH));
    manager.getOutOfProcessScanner()->setFileTimeLimit (20000);

    MainWindow m;
    ASSERT_TRUE (pumpMessagesUntil ([&] { return m.window->isShowing() && ! m.onScreen().isEmpty(); }, 5000));
    auto& selector = *m.editor().controlPanel->instrumentSelector;
    selector.showPluginBrowser();
    ASSERT_TRUE (pumpMessagesUntil ([&] { return selector.pluginBrowser != nullptr && selector.pluginBrowser->isShowing(); }));
    auto& browser = *selector.pluginBrowser;
    auto& vst3 = *manager.formatManager.getFormat (0);

    const auto folder = testHome().getChildFile ("dialog-scan");
    folder.createDirectory();
    fixtureBundle ("Hang").createSymbolicLink (folder.getChildFile (fixtureBundle ("Hang").getFileName()), true);
    KvPluginBrowserPanel::setLastSearchPath (*getPluginScanSettings(), vst3, juce::FileSearchPath (folder.getFullPathName()));

    // Shown, then the main window gets the pointer (and with it the focus) and a click beside the
    // dialog: the dialog is still what the display shows where it is.
    auto staysInFront = [&] (juce::AlertWindow& dialog) {
        EXPECT_TRUE (pumpMessagesUntil ([&] { return m.shownShare (dialog) > 0.97f; }, 3000)) << m.shownShare (dialog);
        const auto beside = m.onScreen (*m.window, { 40, 100 });
        ASSERT_FALSE (dialog.getLocalBounds().withPosition (m.onScreen (dialog, {})).contains (beside));
        realClick (beside);
        pumpMessages (300);
        EXPECT_TRUE (dialog.isCurrentlyModal());
        EXPECT_TRUE (pumpMessagesUntil ([&] { return m.shownShare (dialog) > 0.97f; }, 3000)) << m.shownShare (dialog);
    };

    browser.scanFor (vst3, {});
    auto* chooser = dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent());
    ASSERT_NE (chooser, nullptr);
    ASSERT_EQ (chooser->getName(), "Select folders to scan...");
    {
        SCOPED_TRACE ("folder chooser");
        staysInFront (*chooser);
    }

    // "Scan", clicked on the display: the progress dialog, while the hanging plug-in is examined.
    juce::TextButton* scan = nullptr;
    for (auto* child : chooser->getChildren())
        if (auto* button = dynamic_cast<juce::TextButton*> (child); button != nullptr && button->getButtonText() == "Scan")
            scan = button;
    ASSERT_NE (scan, nullptr);
    realClick (m.onScreen (*scan, scan->getLocalBounds().getCentre()));
    ASSERT_TRUE (pumpMessagesUntil ([&] { return browser.currentScanner != nullptr && browser.currentScanner->progressWindow.isShowing(); }));
    auto& progress = browser.currentScanner->progressWindow;
    EXPECT_EQ (progress.getName(), "Scanning for plug-ins...");
    {
        SCOPED_TRACE ("progress");
        staysInFront (progress);
    }

    browser.currentScanner->progressWindow.exitModalState (KvPluginBrowserPanel::Scanner::abortResult);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return browser.currentScanner == nullptr; }, 10000));
    browser.dismiss();
    pumpMessages (20);
}
