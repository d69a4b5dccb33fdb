// Scans from the plug-in browser over the plug-in manager's list, with the fixture bundles examined
// only in scanner processes of the built program: the folder chooser (its folder dialog through
// the program's seam), the warning about unsuitable folders, the progress dialog with its "Skip
// Plugin", "Stop" and "Abort" driven through the dialog's own peer, dropped folders scanned in the
// background, a scanner that cannot start, and the list file written when a scan ends.
#include "support/UiHarness.h"
#include "ui/plugins/PluginFixtures.h"

#include "resources/KvImageRegistry.h"
#include "ui/plugins/KvPluginBrowserScanner.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

namespace plugin_scan_test
{

using namespace lurvex::test;

namespace
{
struct HeldImages
{
    HeldImages() { DrawableRegistry::acquire(); }
    ~HeldImages() { DrawableRegistry::release(); }
};

juce::AlertWindow* modalAlert()
{
    return dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent());
}

// The message an alert window shows (its accessible label carries the title, ". " and the text).
juce::String messageOf (juce::AlertWindow& window)
{
    for (auto* child : window.getChildren())
        if (auto* label = dynamic_cast<juce::Label*> (child))
        {
            const auto prefix = window.getName() + ". ";
            const auto text = label->getText();
            return text.startsWith (prefix) ? text.substring (prefix.length()) : text;
        }
    return {};
}

// Gives the dialog (one of its buttons) the keyboard focus, for its shortcut keys.
bool focusDialogForKeys (juce::AlertWindow& dialog)
{
    return pumpMessagesUntil ([&] {
        if (! dialog.hasKeyboardFocus (true))
            dialog.grabKeyboardFocus();
        return dialog.hasKeyboardFocus (true);
    },
                              3000);
}

juce::TextButton* buttonOf (juce::Component& parent, const juce::String& text)
{
    for (auto* child : parent.getChildren())
        if (auto* button = dynamic_cast<juce::TextButton*> (child); button != nullptr && button->getButtonText() == text)
            return button;
    return nullptr;
}

// The browser over the plug-in manager, whose scanner processes are the built program.
struct ScanBrowser
{
    explicit ScanBrowser (int fileTimeLimitMs = 60000)
    {
        manager().getOutOfProcessScanner()->setScannerExecutable (juce::File (LURVEX_APP_PATH));
        manager().getOutOfProcessScanner()->setFileTimeLimit (fileTimeLimitMs);
        track.prepare (44100.0, 512);
        panel = std::make_unique<KvPluginBrowserPanel> (track);
        panel->setSize (900, 640);
        window = std::make_unique<DesktopWindow> (*panel);
        input = std::make_unique<PeerInput> (*panel);
        panel->openBrowser();
    }

    ~ScanBrowser()
    {
        input.reset();
        window.reset();
        panel.reset();
        pumpMessages (20);
    }

    static KvPluginManager& manager() { return *KvPluginManager::getInstance(); }
    juce::KnownPluginList& list() { return manager().knownPluginList; }
    juce::AudioPluginFormat& vst3() { return *manager().formatManager.getFormat (0); }

    // A button of a dialog, pressed through the window that shows the dialog.
    static void press (juce::AlertWindow& dialog, const juce::String& text)
    {
        auto* button = buttonOf (dialog, text);
        ASSERT_NE (button, nullptr) << text;
        PeerInput (*dialog.getTopLevelComponent()).click (*button);
    }

    KvPluginBrowserPanel::Scanner* scanner() const { return panel->currentScanner.get(); }

    bool waitUntilScanEnds (int timeoutMs = 30000)
    {
        return pumpMessagesUntil ([this] { return panel->currentScanner == nullptr; }, timeoutMs);
    }

    // Waits until the progress dialog names the file being examined.
    bool waitUntilExamining (const juce::String& name, int timeoutMs = 15000)
    {
        return pumpMessagesUntil ([&]() -> bool {
            return scanner() != nullptr
                && messageOf (scanner()->progressWindow) == KvPluginBrowserPanel::Scanner::progressMessageFor (name);
        },
                                  timeoutMs);
    }

    juce::StringArray typeNames()
    {
        juce::StringArray names;
        for (const auto& d : list().getTypes())
            names.add (juce::File (d.fileOrIdentifier).getFileNameWithoutExtension());
        names.sort (true);
        return names;
    }

    ResetPluginManager resetPluginManager;
    HeldImages images;
    KvAudioTrackManager track;
    std::unique_ptr<KvPluginBrowserPanel> panel;
    std::unique_ptr<DesktopWindow> window;
    std::unique_ptr<PeerInput> input;
};

// A folder of links to fixture bundles.
juce::File folderWith (const juce::String& name, std::initializer_list<const char*> kinds)
{
    const auto folder = testHome().getChildFile (name);
    folder.deleteRecursively();
    folder.createDirectory();
    for (auto* kind : kinds)
        fixtureBundle (kind).createSymbolicLink (folder.getChildFile (fixtureBundle (kind).getFileName()), true);
    return folder;
}

// This process's children as the system lists them ("pid state name" each, sorted): running,
// or ended and not yet waited for (state Z).
juce::StringArray childProcesses()
{
    juce::StringArray children;
    if (auto* dir = ::opendir ("/proc"))
    {
        while (auto* entry = ::readdir (dir))
        {
            std::ifstream file (std::string ("/proc/") + entry->d_name + "/stat");
            std::stringstream text;
            text << file.rdbuf();
            const auto stat = text.str();
            const auto close = stat.rfind (')');
            if (close == std::string::npos)
                continue;
            std::istringstream rest (stat.substr (close + 1));
            std::string state;
            long parent = 0;
            if (rest >> state >> parent && parent == (long) ::getpid())
                children.add (juce::String (stat.substr (0, close + 1)) + " " + state);
        }
        ::closedir (dir);
    }
    children.sort (false);
    return children;
}

juce::String listFileText()
{
    return KvPluginManager::getPluginListFile().loadFileAsString();
}
} // namespace

TEST (PluginScan, FolderScanThroughTheChooserFindsTheInstrumentAndFailsTheCrash)
{
    ChooserSeam seam;
    ScanBrowser b;
    auto* settings = getPluginScanSettings();
    const auto folder = folderWith ("scan-a", { "Synth", "Crash" });
    const auto extra = folderWith ("scan-b", { "Mono" });
    KvPluginBrowserPanel::setLastSearchPath (*settings, b.vst3(), juce::FileSearchPath (folder.getFullPathName()));
    KvPluginManager::getPluginListFile().deleteFile();

    b.panel->scanFor (b.vst3(), {});
    auto* chooser = modalAlert();
    ASSERT_NE (chooser, nullptr);
    EXPECT_EQ (chooser->getName(), "Select folders to scan...");
    auto& pathList = b.scanner()->pathList;
    EXPECT_EQ (pathList.getPath().toString(), folder.getFullPathName()) << "the folders of the last folder scan";

    // "+" asks for a folder through the program's file dialog and adds the answer.
    seam.answer = extra;
    PeerInput (*chooser->getTopLevelComponent()).click (*buttonOf (pathList, "+"));
    ASSERT_TRUE (pumpMessagesUntil ([&] { return pathList.getPath().getNumPaths() == 2; }));
    ASSERT_EQ (seam.requests.size(), 1u);
    EXPECT_EQ (seam.requests[0].title, "Add a folder...");
    EXPECT_NE (seam.requests[0].flags & juce::FileBrowserComponent::canSelectDirectories, 0);

    const auto chosenFolders = pathList.getPath().toString();
    ScanBrowser::press (*chooser, "Scan");
    ASSERT_TRUE (pumpMessagesUntil ([&] { return b.scanner() == nullptr || b.scanner()->progressWindow.isCurrentlyModal(); }));
    EXPECT_TRUE (b.manager().browserScanRunning || b.scanner() == nullptr);
    ASSERT_TRUE (b.waitUntilScanEnds());

    EXPECT_EQ (b.typeNames().joinIntoString (", "), "LurvexFixtureMono, LurvexFixtureSynth");
    EXPECT_EQ (b.list().getBlacklistedFiles(),
               juce::StringArray (folder.getChildFile (fixtureBundle ("Crash").getFileName()).getFullPathName()));
    EXPECT_FALSE (b.manager().browserScanRunning);

    // The chosen folders are remembered; the list file holds the result.
    EXPECT_EQ (settings->getValue ("lastPluginScanPath_VST3"), chosenFolders);
    EXPECT_TRUE (listFileText().contains ("LurvexFixtureSynth.vst3"));
    EXPECT_TRUE (listFileText().contains ("LurvexFixtureCrash.vst3"));

    // The browser lists the crash under "Failed to Scan", chosen by a click.
    pumpMessages (20);
    ASSERT_EQ (b.panel->sections.back().title, "Failed to Scan");
    const int failedRow = (int) b.panel->sections.size() - 1;
    b.input->click ({ b.panel->sectionList.getWidth() / 2.0f, failedRow * 48.0f + 24.0f }, &b.panel->sectionList);
    EXPECT_EQ (b.panel->selectedSection, KvPluginBrowserPanel::failedSection);
    ASSERT_EQ (b.panel->rows.size(), 1u);
    EXPECT_EQ (b.panel->rows[0].name, "LurvexFixtureCrash");
    const auto image = saveScreenshot (*b.panel, "plugin-browser-failed-to-scan");
    ASSERT_TRUE (image.isValid());
    const auto rowArea = b.panel->sectionList.getBounds().withTrimmedTop (failedRow * 48).withHeight (48);
    EXPECT_EQ (checkFilledRectangle (image, rowArea, juce::Colour (0xff121217)), "") << "the chosen section's row";
}

TEST (PluginScan, UnsuitableFoldersAreAskedAboutAndCancelScansNothing)
{
    ScanBrowser b;
    auto* settings = getPluginScanSettings();
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    const auto folder = folderWith ("scan-c", { "Synth" });

    // Cancel in the chooser: nothing scanned, no message, the list file still written.
    KvPluginManager::getPluginListFile().deleteFile();
    b.panel->scanFor (b.vst3(), {});
    ASSERT_NE (modalAlert(), nullptr);
    ASSERT_TRUE (focusDialogForKeys (*modalAlert()));
    EXPECT_TRUE (PeerInput (*modalAlert()->getTopLevelComponent()).key (juce::KeyPress::escapeKey)) << "Escape cancels";
    ASSERT_TRUE (b.waitUntilScanEnds (5000));
    EXPECT_EQ (b.list().getNumTypes(), 0);
    EXPECT_TRUE (KvPluginManager::getPluginListFile().existsAsFile());

    // A relative entry is never asked about; of two unsuitable folders only the first is named.
    KvPluginBrowserPanel::setLastSearchPath (*settings, b.vst3(),
                                             juce::FileSearchPath ("relative/vst3;" + folder.getFullPathName() + ";"
                                                                   + home.getFullPathName() + ";/"));
    b.panel->scanFor (b.vst3(), {});
    ScanBrowser::press (*modalAlert(), "Scan");
    ASSERT_TRUE (pumpMessagesUntil ([] { return modalAlert() != nullptr && modalAlert()->getName() == "Plugin Scanning"; }));
    auto* warning = modalAlert();
    EXPECT_TRUE (messageOf (*warning).endsWith ("\r\nAre you sure you want to scan the folder \"" + home.getFullPathName() + "\"?"))
        << messageOf (*warning);
    EXPECT_TRUE (messageOf (*warning).startsWith ("If you choose to scan folders that contain non-plugin files")) << messageOf (*warning);

    // "Cancel" ends the scan before anything is examined.
    ScanBrowser::press (*warning, "Cancel");
    ASSERT_TRUE (b.waitUntilScanEnds (5000));
    EXPECT_EQ (b.list().getNumTypes(), 0);
    EXPECT_FALSE (b.manager().browserScanRunning);
}

TEST (PluginScan, AHangingFileIsNamedAndCanBeSkippedStoppedOrAborted)
{
    ScanBrowser b;
    const auto earlier = describe ("Earlier", "Maker", "Synth");
    b.list().addType (earlier);
    const auto hang = fixtureBundle ("Hang").getFullPathName();

    // Files are taken from the end of the list: the synth first, then the hang.
    b.panel->scanFor (b.vst3(), { hang, fixtureBundle ("Synth").getFullPathName() });
    auto* progress = modalAlert();
    ASSERT_NE (progress, nullptr);
    EXPECT_EQ (progress->getName(), "Scanning for plug-ins...");
    for (auto* text : { "Abort", "Skip Plugin", "Stop" })
        EXPECT_NE (buttonOf (*progress, text), nullptr) << text;

    // The dialog names the file being examined, not the one before it.
    ASSERT_TRUE (b.waitUntilExamining (hang)) << messageOf (*progress);
    EXPECT_EQ (b.typeNames().joinIntoString (", "), "Earlier-Maker-Synth, LurvexFixtureSynth");
    const auto image = saveScreenshot (*progress, "plugin-scan-progress");
    ASSERT_TRUE (image.isValid());
    EXPECT_EQ (checkFilledRectangle (image, progress->getLocalBounds().reduced (2), juce::Colour (0xff1c1d25)), "")
        << "the dialog's body";

    // "Skip Plugin": the dialog stays, the file leaves no trace, the scan ends by itself.
    ScanBrowser::press (*progress, "Skip Plugin");
    ASSERT_TRUE (b.waitUntilScanEnds (10000));
    EXPECT_EQ (b.typeNames().joinIntoString (", "), "Earlier-Maker-Synth, LurvexFixtureSynth");
    EXPECT_TRUE (b.list().getBlacklistedFiles().isEmpty());

    // "Stop" keeps what was found so far.
    b.list().removeType (b.list().getTypes()[b.list().getTypes()[0].name == "Earlier" ? 1 : 0]);
    b.panel->scanFor (b.vst3(), { hang, fixtureBundle ("Synth").getFullPathName() });
    ASSERT_TRUE (b.waitUntilExamining (hang));
    ScanBrowser::press (*modalAlert(), "Stop");
    ASSERT_TRUE (b.waitUntilScanEnds (10000));
    EXPECT_EQ (b.typeNames().joinIntoString (", "), "Earlier-Maker-Synth, LurvexFixtureSynth");
    EXPECT_TRUE (b.list().getBlacklistedFiles().isEmpty());

    // "Abort" (Escape) takes back only what this scan added: the earlier plug-ins stay.
    b.panel->scanFor (b.vst3(), { hang, fixtureBundle ("Mono").getFullPathName() });
    ASSERT_TRUE (b.waitUntilExamining (hang));
    EXPECT_EQ (b.typeNames().joinIntoString (", "), "Earlier-Maker-Synth, LurvexFixtureMono, LurvexFixtureSynth");
    ASSERT_TRUE (focusDialogForKeys (*modalAlert()));
    EXPECT_TRUE (PeerInput (*modalAlert()->getTopLevelComponent()).key (juce::KeyPress::escapeKey));
    ASSERT_TRUE (b.waitUntilScanEnds (10000));
    EXPECT_EQ (b.typeNames().joinIntoString (", "), "Earlier-Maker-Synth, LurvexFixtureSynth");
    EXPECT_TRUE (b.list().getBlacklistedFiles().isEmpty());
    EXPECT_FALSE (listFileText().contains ("LurvexFixtureMono")) << "saved after the abort";
    EXPECT_TRUE (listFileText().contains ("LurvexFixtureSynth"));
}

TEST (PluginScan, DroppedFoldersAreScannedInTheBackgroundWithATimeLimitPerFile)
{
    ScanBrowser b (3000);
    const auto outer = testHome().getChildFile ("dropped");
    outer.deleteRecursively();
    const auto inner = folderWith ("dropped/inner", { "Synth", "Hang" });

    EXPECT_TRUE (b.panel->isInterestedInFileDrag ({ outer.getFullPathName() }));
    b.panel->filesDropped ({ outer.getFullPathName() }, 10, 10);

    // The drop returns at once: the files are examined behind the progress dialog.
    ASSERT_NE (b.scanner(), nullptr);
    EXPECT_TRUE (b.scanner()->progressWindow.isCurrentlyModal());
    EXPECT_FALSE (b.panel->isInterestedInFileDrag ({ outer.getFullPathName() })) << "one scan at a time";

    // The hanging file runs out of time and is failed; the folders were opened to find both.
    ASSERT_TRUE (b.waitUntilScanEnds (30000));
    EXPECT_EQ (b.typeNames().joinIntoString (", "), "LurvexFixtureSynth");
    EXPECT_EQ (b.list().getBlacklistedFiles(),
               juce::StringArray (inner.getChildFile (fixtureBundle ("Hang").getFileName()).getFullPathName()));
    EXPECT_TRUE (listFileText().contains ("LurvexFixtureSynth"));
}

TEST (PluginScan, AScannerThatCannotStartEndsTheScanWithItsMessage)
{
    ScanBrowser b;
    const auto missing = testHome().getChildFile ("no-scanner-here");
    b.manager().getOutOfProcessScanner()->setScannerExecutable (missing);

    b.panel->scanFor (b.vst3(), { fixtureBundle ("Mono").getFullPathName(), fixtureBundle ("Synth").getFullPathName() });
    ASSERT_TRUE (b.waitUntilScanEnds (10000));
    ASSERT_TRUE (pumpMessagesUntil ([] { return modalAlert() != nullptr && modalAlert()->getName() == "Plug-in scan could not start"; }));
    EXPECT_TRUE (messageOf (*modalAlert()).contains (missing.getFullPathName()));
    EXPECT_EQ (b.list().getNumTypes(), 0);
    EXPECT_TRUE (b.list().getBlacklistedFiles().isEmpty());
    ScanBrowser::press (*modalAlert(), "OK");
    pumpMessages (20);
}

// Every scanner process of a scan, those of the crashing and of the hanging plug-in included, is
// ended and waited for when it is done with: none stays behind, running or as a zombie, after a
// folder scan or after "Abort".
TEST (PluginScan, NoScannerProcessOutlivesItsScan)
{
    ScanBrowser b (3000);
    const auto folder = folderWith ("scan-all", { "Synth", "Mono", "Crash", "Hang", "Effect" });
    KvPluginBrowserPanel::setLastSearchPath (*getPluginScanSettings(), b.vst3(), juce::FileSearchPath (folder.getFullPathName()));
    const auto before = childProcesses();
    const auto noneLeft = [&] { return pumpMessagesUntil ([&] { return childProcesses() == before; }, 5000); };

    b.panel->scanFor (b.vst3(), {});
    ASSERT_NE (modalAlert(), nullptr);
    ScanBrowser::press (*modalAlert(), "Scan");
    ASSERT_TRUE (b.waitUntilScanEnds (30000));
    auto failed = b.list().getBlacklistedFiles();
    failed.sort (false);
    EXPECT_EQ (failed, juce::StringArray (folder.getChildFile (fixtureBundle ("Crash").getFileName()).getFullPathName(), folder.getChildFile (fixtureBundle ("Hang").getFileName()).getFullPathName()));
    EXPECT_TRUE (noneLeft()) << "after the folder scan: " << childProcesses().joinIntoString ("; ");

    // The scanner process stuck in the hanging plug-in is this process's child while it runs.
    b.panel->scanFor (b.vst3(), { fixtureBundle ("Hang").getFullPathName(), fixtureBundle ("Synth").getFullPathName() });
    ASSERT_TRUE (b.waitUntilExamining (fixtureBundle ("Hang").getFullPathName()));
    EXPECT_GT (childProcesses().size(), before.size());
    ScanBrowser::press (*modalAlert(), "Abort");
    ASSERT_TRUE (b.waitUntilScanEnds (10000));
    EXPECT_TRUE (noneLeft()) << "after Abort: " << childProcesses().joinIntoString ("; ");
}

} // namespace plugin_scan_test
