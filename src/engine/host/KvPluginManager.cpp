#include "engine/host/KvPluginManager.h"

#include "engine/KvAppFolders.h"
#include "engine/KvPluginScannerProtocol.h"
#include "files/KvUntrustedXml.h"
#include "files/KvUserFileReader.h"
#include "files/KvUserFileWriter.h"

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

#if JUCE_LINUX
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#endif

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
                                                        [] (KvPluginScannerCoordinator* c) {
                                                            auto* mm = juce::MessageManager::getInstanceWithoutCreating();
                                                            if (mm == nullptr || mm->isThisTheMessageThread() || ! juce::MessageManager::callAsync ([c] { delete c; }))
                                                                delete c;
                                                        });
}

// The framework starts the worker as a child process but neither waits for it when it ends nor
// ends one that hangs, and keeps its process id to itself: every worker would stay behind as a
// zombie until the program exits, and one stuck in a plug-in would outlive the program. So the
// id is found among this process's children right after the launch, and the worker is ended and
// waited for when its coordinator goes.
#if JUCE_LINUX
// Launches are one at a time, so a child that appears during one is that launch's.
std::mutex workerLaunchMutex;

std::string readProcFile (const std::string& path)
{
    std::string text;
    const int fd = ::open (path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return text;
    char buffer[4096];
    for (;;)
    {
        const auto n = ::read (fd, buffer, sizeof (buffer));
        if (n > 0)
            text.append (buffer, (size_t) n);
        else if (n == 0 || errno != EINTR)
            break;
    }
    ::close (fd);
    return text;
}

std::vector<int> childProcessIds()
{
    std::vector<int> ids;
    const long self = (long) ::getpid();

    if (auto* dir = ::opendir ("/proc"))
    {
        while (auto* entry = ::readdir (dir))
        {
            char* end = nullptr;
            const long pid = std::strtol (entry->d_name, &end, 10);
            if (pid <= 0 || end == nullptr || *end != 0)
                continue;

            // "pid (name) state ppid ...": the name may hold spaces and brackets of its own.
            const auto stat = readProcFile ("/proc/" + std::to_string (pid) + "/stat");
            const auto close = stat.rfind (')');
            char state = 0;
            long parent = 0;
            if (close != std::string::npos && std::sscanf (stat.c_str() + close + 1, " %c %ld", &state, &parent) == 2
                && parent == self)
                ids.push_back ((int) pid);
        }
        ::closedir (dir);
    }
    return ids;
}

// The worker among the children that were not there before the launch: the one whose command
// line carries the scanner's identifier. Right after the fork a child still shows this
// program's command line; it is given a moment to start the scanner.
int findLaunchedWorker (const std::vector<int>& childrenBefore)
{
    const auto marker = std::string ("--") + kvPluginScannerId + ":";
    const auto ownCommandLine = readProcFile ("/proc/self/cmdline");
    const auto deadline = juce::Time::getMillisecondCounter() + 2000;

    for (;;)
    {
        bool anyStarting = false;
        for (const int pid : childProcessIds())
        {
            if (std::find (childrenBefore.begin(), childrenBefore.end(), pid) != childrenBefore.end())
                continue;
            const auto commandLine = readProcFile ("/proc/" + std::to_string (pid) + "/cmdline");
            if (commandLine.find (marker) != std::string::npos)
                return pid;
            anyStarting = anyStarting || commandLine == ownCommandLine;
        }
        if (! anyStarting || juce::Time::getMillisecondCounter() > deadline)
            return 0;
        juce::Thread::sleep (1);
    }
}

// Ends the worker (it may hang in a plug-in) and collects its exit, without making the calling
// thread (usually the message thread) wait for a process that is slow to go.
void endAndReap (int pid)
{
    if (pid <= 0)
        return;
    ::kill ((pid_t) pid, SIGKILL);
    std::thread ([pid] {
        while (::waitpid ((pid_t) pid, nullptr, 0) < 0 && errno == EINTR)
        {
        }
    }).detach();
}
#endif
} // namespace

//==================================================================================================
KvPluginScannerCoordinator::KvPluginScannerCoordinator (const juce::File& scannerExecutable)
{
    bool launched = false;

    // No stream flags: the worker's output goes nowhere. A pipe that nobody reads would stop a
    // plug-in that writes a lot while it is examined, and that would look like a hang.
    if (scannerExecutable.existsAsFile())
    {
#if JUCE_LINUX
        const std::lock_guard<std::mutex> oneLaunch (workerLaunchMutex);
        const auto childrenBefore = childProcessIds();
#endif
        launched = launchWorkerProcess (scannerExecutable, kvPluginScannerId, kvPluginScannerPingTimeoutMs, 0);
#if JUCE_LINUX
        // Also after a failed launch: the process may have started before the connection failed.
        workerProcessId = findLaunchedWorker (childrenBefore);
#endif
    }

    if (! launched)
        errorText = "Could not start the plug-in scanner: " + scannerExecutable.getFullPathName()
            + ". Check that the application can run, then try again.";
}

KvPluginScannerCoordinator::~KvPluginScannerCoordinator()
{
    // Before the mutex and the condition variable go: the connection's thread may still deliver.
    killWorkerProcess();
#if JUCE_LINUX
    endAndReap (workerProcessId);
#endif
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
