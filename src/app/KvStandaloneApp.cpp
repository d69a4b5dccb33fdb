#include "app/KvStandaloneApp.h"

#include "resources/KvFonts.h"
#include "app/KvPluginScannerWorker.h"
#include "engine/host/KvPluginManager.h"
#include "engine/KvGlobalSettingsManager.h"
#include "model/manager/KvManager.h"

#include <cerrno>
#include <cstdio>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace
{
// Process-wide: deleted at shut-down, or at process exit when still set.
std::unique_ptr<KvPluginScannerWorker>& scannerWorker()
{
    static std::unique_ptr<KvPluginScannerWorker> worker;
    return worker;
}

// A desktop session asks programs to end with SIGTERM. The handler only writes to a pipe; the
// message loop reads it and turns it into the system quit request.
class TerminationRequests
{
public:
    static void install()
    {
        if (pipeEnds[0] >= 0 || ::pipe2 (pipeEnds, O_CLOEXEC | O_NONBLOCK) != 0)
            return;

        juce::LinuxEventLoop::registerFdCallback (pipeEnds[0], [] (int fd) {
            char drained[16];
            while (::read (fd, drained, sizeof (drained)) > 0)
            {}
            if (auto* app = juce::JUCEApplicationBase::getInstance())
                app->systemRequestedQuit();
        });

        struct sigaction action
        {};
        action.sa_handler = [] (int) {
            const auto savedErrno = errno;
            const char byte = 1;
            [[maybe_unused]] const auto written = ::write (pipeEnds[1], &byte, 1);
            errno = savedErrno;
        };
        sigemptyset (&action.sa_mask);
        action.sa_flags = SA_RESTART;
        ::sigaction (SIGTERM, &action, nullptr);
    }

    static void remove()
    {
        if (pipeEnds[0] < 0)
            return;
        std::signal (SIGTERM, SIG_DFL);
        juce::LinuxEventLoop::unregisterFdCallback (pipeEnds[0]);
        ::close (pipeEnds[0]);
        ::close (pipeEnds[1]);
        pipeEnds[0] = pipeEnds[1] = -1;
    }

private:
    static inline int pipeEnds[2] = { -1, -1 };
};
} // namespace

void installFontSizeSetting()
{
    setExtraFontHeightSource ([] { return KvGlobalSettingsManager::getInstance()->getExtraFontHeight(); });
}

KvStandaloneApp::KvStandaloneApp() = default;

KvStandaloneApp::~KvStandaloneApp() = default;

KvPluginScannerWorker* KvStandaloneApp::getPluginScannerWorker()
{
    return scannerWorker().get();
}

void KvStandaloneApp::initialise (const juce::String& commandLine)
{
    auto& worker = scannerWorker();
    worker = std::make_unique<KvPluginScannerWorker>();
    if (worker->initialiseFromCommandLine (commandLine, kvPluginScannerId, kvPluginScannerPingTimeoutMs))
    {
        worker->watchConnectionFromNowOn();
        return;
    }
    worker.reset();

    // Started as a scanner by a twin that let go before the connection stood (its scan was stopped
    // meanwhile): a scanner never goes on as a second copy of the program.
    if (commandLine.contains (juce::String ("--") + kvPluginScannerId + ":"))
    {
        quit();
        return;
    }

    // Without an X display the framework has no screen to place the window on and the window's
    // first layout reads one that isn't there: say so and end with an error instead. Without
    // DISPLAY the framework would try display :0, whoever's that is; an X program has none then.
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty()
        || juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
    {
        std::fputs ("Lurvex 4 needs a graphical display, and none could be opened (is DISPLAY set?)\n", stderr);
        setApplicationReturnValue (1);
        quit();
        return;
    }

    installFontSizeSetting();
    TerminationRequests::install();

    mainWindow = std::make_unique<KvStandaloneWindow> (getApplicationName());
    mainWindow->setVisible (true);
    // The native window exists only now.
    mainWindow->setBorderColour();
}

void KvStandaloneApp::shutdown()
{
    if (auto& worker = scannerWorker(); worker != nullptr)
    {
        auto finished = std::move (worker);
        finished.reset();
        return;
    }

    TerminationRequests::remove();

    // A "state.kvx" in the application-data folder is the user's: this program never writes one,
    // so it never deletes one either.
    mainWindow = nullptr;
    KvPluginManager::stop();
}

void KvStandaloneApp::systemRequestedQuit()
{
    auto& modals = *juce::ModalComponentManager::getInstance();
    if (modals.getNumModalComponents() == 0)
    {
        quitNow();
        return;
    }

    // Oldest first, each with result 0; the dialogs go away asynchronously, so look again later.
    modals.cancelAllModalComponents();
    juce::Timer::callAfterDelay (100, [] {
        if (auto* app = juce::JUCEApplicationBase::getInstance())
            app->systemRequestedQuit();
    });
}

void KvStandaloneApp::resumed()
{
    // The user scales file may have been edited while the program was in the background.
    if (mainWindow != nullptr)
        if (auto* manager = mainWindow->getHolder().getManager())
            manager->loadScales();
}

void KvStandaloneApp::quitNow()
{
    quit();
}
