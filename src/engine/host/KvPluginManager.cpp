#include "engine/host/KvPluginManager.h"

#include "engine/KvAppFolders.h"
#include "engine/KvPluginScannerProtocol.h"
#include "library/KvUntrustedXml.h"
#include "library/KvUserFileReader.h"
#include "library/KvUserFileWriter.h"

#include <chrono>

namespace
{
// The list and the scanner's replies are a root with one element per plug-in.
constexpr int maxPluginXmlDepth = 4;
// Thousands of plug-ins take a few MiB; anything far beyond is not a list the program wrote.
constexpr std::size_t maxPluginListFileBytes = 32 * 1024 * 1024;

// A coordinator's connection reports a failed ping through the message thread. Deleting the
// coordinator on a scan thread could free the connection while that report is running there, so
// a coordinator always ends on the message thread (at once when it is let go there, or when the
// message loop no longer runs).
std::shared_ptr<KvPluginScannerCoordinator> makeCoordinator (const juce::File& executable)
{
    return std::shared_ptr<KvPluginScannerCoordinator> (new KvPluginScannerCoordinator (executable),
                                                        [] (KvPluginScannerCoordinator* c)
    {
        auto* mm = juce::MessageManager::getInstanceWithoutCreating();
        if (mm == nullptr || mm->isThisTheMessageThread() || ! juce::MessageManager::callAsync ([c] { delete c; }))
            delete c;
    });
}
} // namespace

//==================================================================================================
KvPluginScannerCoordinator::KvPluginScannerCoordinator (const juce::File& scannerExecutable)
{
    // No stream flags: the worker's output goes nowhere. A pipe that nobody reads would stop a
    // plug-in that writes a lot while it is examined, and that would look like a hang.
    if (! scannerExecutable.existsAsFile()
        || ! launchWorkerProcess (scannerExecutable, kvPluginScannerId, kvPluginScannerPingTimeoutMs, 0))
        errorText = "Could not start the plug-in scanner: " + scannerExecutable.getFullPathName()
                    + ". Check that the application can run, then try again.";
}

KvPluginScannerCoordinator::~KvPluginScannerCoordinator()
{
    // Before the mutex and the condition variable go: the connection's thread may still deliver.
    killWorkerProcess();
}

void KvPluginScannerCoordinator::handleMessageFromWorker (const juce::MemoryBlock& message)
{
    const std::lock_guard<std::mutex> sl (mutex);
    lastReply = parseUntrustedXml (message.toString(), maxPluginXmlDepth);
    gotResult = true;
    condition.notify_all();
}

void KvPluginScannerCoordinator::handleConnectionLost()
{
    const std::lock_guard<std::mutex> sl (mutex);
    connectionLost = true;
    condition.notify_all();
}

//==================================================================================================
KvOutOfProcessScanner::KvOutOfProcessScanner()
    : scannerExecutable (juce::File::getSpecialLocation (juce::File::currentExecutableFile))
{
}

KvOutOfProcessScanner::~KvOutOfProcessScanner()
{
    std::shared_ptr<KvPluginScannerCoordinator> last;
    {
        const std::lock_guard<std::mutex> sl (mutex);
        last = std::move (coordinator);
    }
}

void KvOutOfProcessScanner::setScannerExecutable (const juce::File& executable)
{
    const std::lock_guard<std::mutex> sl (mutex);
    scannerExecutable = executable;
}

juce::File KvOutOfProcessScanner::getScannerExecutable()
{
    const std::lock_guard<std::mutex> sl (mutex);
    return scannerExecutable;
}

juce::String KvOutOfProcessScanner::getErrorText()
{
    const std::lock_guard<std::mutex> sl (mutex);
    return coordinator != nullptr ? coordinator->errorText : juce::String();
}

bool KvOutOfProcessScanner::shouldStop() const
{
    return cancel.load() || shouldExit() || juce::Thread::currentThreadShouldExit();
}

void KvOutOfProcessScanner::dropCoordinator (std::shared_ptr<KvPluginScannerCoordinator>& which)
{
    {
        const std::lock_guard<std::mutex> sl (mutex);
        if (coordinator == which)
            coordinator.reset();
    }
    which.reset();
}

bool KvOutOfProcessScanner::findPluginTypesFor (juce::AudioPluginFormat& format,
                                                juce::OwnedArray<juce::PluginDescription>& result,
                                                const juce::String& fileOrIdentifier)
{
    if (shouldStop())
        return true;

    // Waiting for another scan's request to end can take as long as that file's time limit; a
    // stop ends this wait too.
    std::unique_lock<std::timed_mutex> oneRequest (requestMutex, std::defer_lock);
    while (! oneRequest.try_lock_for (std::chrono::milliseconds (20)))
        if (shouldStop())
            return true;

    const auto abortsAtStart = abortCount.load();
    const auto abortedSinceStart = [&] { return abortCount.load() != abortsAtStart; };
    std::shared_ptr<KvPluginScannerCoordinator> current;

    {
        const std::lock_guard<std::mutex> sl (mutex);
        if (coordinator == nullptr)
            coordinator = makeCoordinator (scannerExecutable);

        // Without a scanner process nothing can be examined: the file counts as scanned with
        // nothing found, and the scan reads the error text to stop and report it.
        if (coordinator->errorText.isNotEmpty())
            return true;

        current = coordinator;
    }

    {
        const std::lock_guard<std::mutex> sl (current->mutex);
        current->gotResult = false;
        current->aborted = false;
        current->lastReply.reset();
    }

    // Aborted while the process was being started: it is not asked at all.
    if (abortedSinceStart())
    {
        dropCoordinator (current);
        return true;
    }

    if (! current->sendMessageToWorker (kvEncodeScanRequest (format.getName(), fileOrIdentifier)))
    {
        dropCoordinator (current);
        return false;
    }

    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds (fileTimeLimitMs.load());
    std::unique_ptr<juce::XmlElement> reply;

    {
        std::unique_lock<std::mutex> lock (current->mutex);

        for (;;)
        {
            const auto sliceEnd = std::min (deadline, Clock::now() + std::chrono::seconds (30));
            current->condition.wait_until (lock, sliceEnd, [&] {
                return current->gotResult || current->connectionLost || current->aborted || abortedSinceStart();
            });

            if (current->gotResult)
            {
                current->gotResult = false;
                reply = std::move (current->lastReply);
                break;
            }

            const bool crashed = current->connectionLost;
            const bool aborted = current->aborted || abortedSinceStart();
            const bool outOfTime = Clock::now() >= deadline;

            if (crashed || aborted || outOfTime || shouldStop())
            {
                current->connectionLost = false;
                current->aborted = false;
                lock.unlock();
                dropCoordinator (current);
                // A process that died or ran out of time fails the file; a stopped wait does not.
                return ! (crashed || (outOfTime && ! aborted));
            }
        }
    }

    if (reply != nullptr)
        for (auto* child : reply->getChildIterator())
        {
            juce::PluginDescription description;
            if (description.loadFromXml (*child))
                result.add (new juce::PluginDescription (description));
        }

    return true;
}

void KvOutOfProcessScanner::scanFinished()
{
    cancel = false;

    std::shared_ptr<KvPluginScannerCoordinator> finished;
    {
        const std::lock_guard<std::mutex> sl (mutex);
        finished = std::move (coordinator);
    }

    // A request of another scan may still hold it: let that wait end too.
    if (finished != nullptr)
    {
        const std::lock_guard<std::mutex> sl (finished->mutex);
        finished->aborted = true;
        finished->condition.notify_all();
    }
}

void KvOutOfProcessScanner::abortCurrentRequest()
{
    ++abortCount;
    const std::lock_guard<std::mutex> sl (mutex);

    if (coordinator != nullptr)
    {
        const std::lock_guard<std::mutex> cl (coordinator->mutex);
        coordinator->aborted = true;
        coordinator->condition.notify_one();
    }
}

//==================================================================================================
class KvPluginManager::ScanAllThread : public juce::Thread
{
public:
    ScanAllThread (KvPluginManager& m, std::function<void (const juce::String&)> callback)
        : juce::Thread ("pluginscan"), manager (m), onFinished (std::move (callback))
    {
    }

    ~ScanAllThread() override
    {
        signalThreadShouldExit();
        if (auto* scanner = manager.getOutOfProcessScanner())
            scanner->abortCurrentRequest();
        stopThread (10000);
    }

    void run() override
    {
        juce::String errorText;

        for (auto* format : manager.formatManager.getFormats())
        {
            juce::PluginDirectoryScanner directoryScanner (manager.knownPluginList, *format,
                                                           format->getDefaultLocationsToSearch(), true,
                                                           juce::File(), true);
            juce::String name;

            while (! threadShouldExit() && directoryScanner.scanNextFile (true, name))
            {
                if (auto* scanner = manager.getOutOfProcessScanner())
                    errorText = scanner->getErrorText();
                if (errorText.isNotEmpty())
                    break;
            }

            // The scanner process is dropped when the directory scanner goes; read its error first.
            if (errorText.isEmpty())
                if (auto* scanner = manager.getOutOfProcessScanner())
                    errorText = scanner->getErrorText();

            if (errorText.isNotEmpty() || threadShouldExit())
                break;
        }

        if (errorText.isNotEmpty())
            juce::Logger::writeToLog (errorText);

        if (onFinished != nullptr && ! threadShouldExit())
            juce::MessageManager::callAsync ([callback = onFinished, errorText] { callback (errorText); });
    }

private:
    KvPluginManager& manager;
    std::function<void (const juce::String&)> onFinished;
};

//==================================================================================================
namespace
{
// Both exist before main runs.
juce::CriticalSection singletonLock;
std::atomic<KvPluginManager*> singleton { nullptr };
bool singletonBeingCreated = false;
} // namespace

KvPluginManager* KvPluginManager::getInstance()
{
    if (auto* existing = singleton.load())
        return existing;

    const juce::ScopedLock sl (singletonLock);

    if (singleton.load() == nullptr)
    {
        if (singletonBeingCreated)
            return nullptr;

        singletonBeingCreated = true;
        singleton = new KvPluginManager();
        singletonBeingCreated = false;
    }

    return singleton.load();
}

void KvPluginManager::stop()
{
    const juce::ScopedLock sl (singletonLock);
    std::unique_ptr<KvPluginManager> stopped (singleton.exchange (nullptr));
}

KvPluginManager::KvPluginManager()
{
    formatManager.addDefaultFormats();
    knownPluginList.addChangeListener (this);

    auto scanner = std::make_unique<KvOutOfProcessScanner>();
    outOfProcessScanner = scanner.get();
    knownPluginList.setCustomScanner (std::move (scanner));

    loadPluginList();
}

KvPluginManager::~KvPluginManager()
{
    scanAllThread.reset();
    knownPluginList.removeChangeListener (this);
}

juce::File KvPluginManager::getPluginListFile()
{
    const auto folder = getApplicationFolders().appDataFolder;
    return folder == juce::File() ? juce::File() : folder.getChildFile (".brwklurv.pgl");
}

void KvPluginManager::loadPluginList()
{
    const auto file = getPluginListFile();

    if (file == juce::File())
        return;

    const auto contents = readUserFile (file, maxPluginListFileBytes);
    if (! contents.ok())
        return;

    loadingList = true;

    if (auto xml = parseUntrustedXml (contents.asText(), maxPluginXmlDepth))
        knownPluginList.recreateFromXml (*xml);

    loadingList = false;
}

void KvPluginManager::savePluginList()
{
    const auto file = getPluginListFile();

    if (file == juce::File())
        return;

    // Replaced whole, so a failed write never leaves half a list for the next start.
    if (auto xml = knownPluginList.createXml())
        replaceFileWithText (file, xml->toString());
}

void KvPluginManager::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (source == &knownPluginList && ! browserScanRunning && ! loadingList)
        savePluginList();
}

bool KvPluginManager::isScanningAllFormats() const
{
    return scanAllThread != nullptr && scanAllThread->isThreadRunning();
}

void KvPluginManager::scanAllFormatsAsync (std::function<void (const juce::String&)> onFinished)
{
    if (isScanningAllFormats())
        return;

    scanAllThread = std::make_unique<ScanAllThread> (*this, std::move (onFinished));
    scanAllThread->startThread();
}
