#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

// One scanner process: a copy of the program started as plug-in scanner worker. Replies and a
// lost connection arrive on the connection's own thread and are handed to the waiting request
// through the mutex and the condition variable.
class KvPluginScannerCoordinator : public juce::ChildProcessCoordinator
{
public:
    // Starts the worker; when that is impossible the error text says so and nothing runs.
    explicit KvPluginScannerCoordinator (const juce::File& scannerExecutable);
    ~KvPluginScannerCoordinator() override;

    void handleMessageFromWorker (const juce::MemoryBlock& message) override;
    void handleConnectionLost() override;

    // The worker's process id (0 when none was started or it could not be told apart).
    int getWorkerProcessId() const noexcept { return workerProcessId; }

    std::mutex mutex;
    std::condition_variable condition;
    std::unique_ptr<juce::XmlElement> lastReply; // null when the reply was not XML
    juce::String errorText;                      // empty while the worker runs; fixed after construction
    bool connectionLost = false;
    bool gotResult = false;
    bool aborted = false;

private:
    int workerProcessId = 0;

    JUCE_DECLARE_NON_COPYABLE (KvPluginScannerCoordinator)
};

// The known plug-in list's custom scanner: every file is examined in a scanner process, so that a
// plug-in that crashes or hangs costs that file and that process, never this one.
class KvOutOfProcessScanner : public juce::KnownPluginList::CustomScanner
{
public:
    // The longest a file may keep the scanner process busy before it is ended and the file failed.
    static constexpr int defaultFileTimeLimitMs = 60000;

    KvOutOfProcessScanner();
    ~KvOutOfProcessScanner() override;

    // Any scanning thread. True with the types found, or true with nothing when the scan is being
    // stopped, the request was aborted or no scanner process can be started; false (the list then
    // records the file as failed) when the scanner process died or ran out of time on the file.
    bool findPluginTypesFor (juce::AudioPluginFormat& format, juce::OwnedArray<juce::PluginDescription>& result,
                             const juce::String& fileOrIdentifier) override;

    // The list reports the end of a scan: the cancel flag is cleared and the scanner process ends.
    void scanFinished() override;

    // Ends the wait for the file being examined now: no result, not failed; the next file starts a
    // new scanner process. Also while that file's scanner process is still starting.
    void abortCurrentRequest();

    // The current scanner process's start-up error, empty when it runs or none exists.
    juce::String getErrorText();

    // The program started as scanner: by default this program's own file.
    void setScannerExecutable (const juce::File& executable);
    juce::File getScannerExecutable();
    void setFileTimeLimit (int milliseconds) { fileTimeLimitMs = juce::jmax (1, milliseconds); }

    std::mutex mutex; // guards the coordinator (taken before a coordinator's own mutex)
    std::shared_ptr<KvPluginScannerCoordinator> coordinator;
    std::atomic<bool> cancel { false };

private:
    bool shouldStop() const;
    // Forgets the coordinator (when it is still the current one); it ends its process once the
    // last holder lets go, outside every lock.
    void dropCoordinator (std::shared_ptr<KvPluginScannerCoordinator>& which);

    // One request at a time: two scans sharing the scanner take turns instead of reading each
    // other's replies.
    std::timed_mutex requestMutex;
    // Counts the aborts: a request ends when it changes while the request runs, so an abort that
    // comes while the scanner process is being started is not lost.
    std::atomic<unsigned> abortCount { 0 };
    juce::File scannerExecutable;
    std::atomic<int> fileTimeLimitMs { defaultFileTimeLimitMs };

    JUCE_DECLARE_NON_COPYABLE (KvOutOfProcessScanner)
};

// The process-wide owner of the plug-in formats (VST3) and of the list of known instrument
// plug-ins, which it keeps in ".brwklurv.pgl" in the application-data folder.
class KvPluginManager : public juce::ChangeListener
{
public:
    // Created on first use; null when called again while the constructor runs.
    static KvPluginManager* getInstance();
    // Application shut-down and processor destruction: deletes the instance.
    static void stop();

    ~KvPluginManager() override;

    static juce::File getPluginListFile();

    void loadPluginList();
    void savePluginList();
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;

    // Scans the default folders of every format on a thread of its own, through the same list and
    // scanner as the browser's scans. A scanner process that cannot start ends the scan after the
    // first file; the optional callback gets its error text (empty when none), on the message thread.
    // Does nothing while such a scan is still running.
    void scanAllFormatsAsync (std::function<void (const juce::String& errorText)> onFinished = {});
    bool isScanningAllFormats() const;

    // The list's custom scanner (owned by the list).
    KvOutOfProcessScanner* getOutOfProcessScanner() const noexcept { return outOfProcessScanner; }

    juce::AudioPluginFormatManager formatManager;
    juce::KnownPluginList knownPluginList;
    bool browserScanRunning = false; // message thread
    bool loadingList = false;

private:
    KvPluginManager();

    class ScanAllThread;

    KvOutOfProcessScanner* outOfProcessScanner = nullptr;
    std::unique_ptr<ScanAllThread> scanAllThread;

    JUCE_DECLARE_NON_COPYABLE (KvPluginManager)
};
