#pragma once

#include "ui/plugins/KvPluginBrowserPanel.h"

#include <atomic>
#include <deque>
#include <memory>
#include <mutex>

class KvOutOfProcessScanner;

// The browser's scan settings file ".brwklurv.plugin-scan.settings" in the application data folder,
// where the folders of the last folder scan are kept. One for the process, deleted at shut-down.
juce::PropertiesFile* getPluginScanSettings();

// Such a settings file at any path, read at once (through the bounded reader: anything but a
// small regular file gives empty settings) and written whole on every change. The framework
// object's own getFile() is empty: it never opens the path itself.
std::unique_ptr<juce::PropertiesFile> openPluginScanSettings (const juce::File& file);

// One scan started from the browser, with its dialogs. The panel owns it while it runs.
//
// A folder scan first asks for the folders (preset with those of the last folder scan) and warns
// about unsuitable ones; a scan of given files, or of dropped files and folders, starts at once.
// The files are examined by one pool thread, each in the plug-in manager's scanner process, while
// the progress dialog stays responsive: the message thread only looks at the scan every 20 ms and
// never waits for it. "Skip Plugin" gives up the file being examined, "Stop" keeps what was
// found so far, "Abort" (or Escape) also takes back what this scan added to the known list.
class KvPluginBrowserPanel::Scanner : private juce::Timer
{
public:
    enum class Kind
    {
        folderOrFiles, // the directory scanner over chosen folders, or over the given files
        droppedFiles   // dropped items; a folder that holds no plug-in itself is opened
    };

    enum DialogResult
    {
        abortResult = 0,
        skipResult = 1,
        stopResult = 2,
        closedByScanResult = 99
    };

    Scanner (KvPluginBrowserPanel& owner, juce::AudioPluginFormat& format, const juce::StringArray& filesOrIdentifiers,
             juce::PropertiesFile* properties, bool allowAsync, int numThreads, const juce::String& title,
             const juce::String& text, Kind kind = Kind::folderOrFiles);
    ~Scanner() override;

    // Folders whose scan would wade through many files that are no plug-ins (a root, the home
    // folder or a folder holding one of the user's special folders) are asked about first.
    static bool isStupidPath (const juce::File& folder);

    // The folder list of the chooser: its "+" and "change..." buttons open their folder dialog
    // through the program's file-dialog seam.
    class PathList : public juce::FileSearchPathListComponent
    {
    public:
        PathList();
        ~PathList() override;
        void returnKeyPressed (int row) override;
        void addFolder();

    private:
        std::unique_ptr<juce::FileChooser> chooser;
        juce::ListBox* findListBox() const;
    };

    // The message of the progress dialog while a file is examined: "Testing:" and its name.
    static juce::String progressMessageFor (const juce::String& pluginName);

    KvPluginBrowserPanel& owner;
    juce::AudioPluginFormat& formatToScan;
    const juce::StringArray filesOrIdentifiersToScan;
    juce::PropertiesFile* const propertiesToUse;
    const Kind kind;
    std::unique_ptr<juce::PluginDirectoryScanner> directoryScanner;
    ScannerDialogLookAndFeel dialogLookAndFeel;
    juce::AlertWindow pathChooserWindow, progressWindow;
    PathList pathList;
    juce::String pluginBeingScanned;
    juce::SpinLock pluginNameLock;
    double progress = 0.0;
    const int numThreads;
    const bool allowAsync;
    bool timerReentrancyCheck = false;
    std::atomic<bool> finished { false };
    std::unique_ptr<juce::ThreadPool> pool;
    juce::Component::SafePointer<juce::AlertWindow> messageBox;

private:
    class ScanJob;

    void warnUserAboutStupidPaths();
    void startScan();
    void finishedScan();
    bool doNextScan();
    // The scan thread's first step: the directory scanner searches the folders for plug-in files.
    void prepareOnScanThread();
    bool scanNextDroppedItem();
    double currentProgress() const;
    KvOutOfProcessScanner* outOfProcessScanner() const;
    void timerCallback() override;
    static void startScanCallback (int result, juce::AlertWindow* window, Scanner* scanner);
    static void progressWindowCallback (int result, juce::AlertWindow* window, Scanner* scanner);
    void adjustPathListButtons();
    void stopScanning();
    void takeBackWhatThisScanAdded();

    juce::FileSearchPath searchPath;
    std::once_flag directoryScannerMade;
    std::atomic<juce::PluginDirectoryScanner*> activeDirectoryScanner { nullptr };
    bool scanStarted = false;

    // The known list's descriptions when the scan started: "Abort" restores them.
    juce::Array<juce::PluginDescription> typesBeforeScan;
    bool abortRequested = false;
    // Pool threads still inside their job; the scan is over only when none is.
    std::atomic<int> runningJobs { 0 };

    // Dropped items still to examine (pool thread only), and the progress over them.
    std::deque<juce::String> droppedItems;
    std::atomic<int> droppedItemsDone { 0 }, droppedItemsKnown { 0 };

    JUCE_DECLARE_NON_COPYABLE (Scanner)
};
