// The built program, started as a user would, each run on an X server of its own: with a JACK
// dummy server it opens the device and plays; with no audio server at all it still runs; either
// way it shows its window and quits cleanly (close button, or SIGTERM from the session). Started
// with the scanner identifier it becomes a windowless worker that ends with its coordinator.
#include "app/KvPluginScannerWorker.h"

#include "support/LaunchedProcess.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <juce_graphics/juce_graphics.h>

#include <map>
#include <sys/wait.h>

namespace
{
using lurvex::test::LaunchedProcess;
using lurvex::test::VirtualDisplay;

const char* const appPath = LURVEX_APP_PATH;
constexpr int startTimeoutMs = 15000;
constexpr int quitTimeoutMs = 10000;

// A HOME of its own for each run of the program.
struct AppHome
{
    juce::TemporaryFile folder { "lurvex-smoke-home" };
    AppHome() { folder.getFile().createDirectory(); }
    ~AppHome() { folder.getFile().deleteRecursively(); }
    juce::File appDataFolder() const { return folder.getFile().getChildFile (".config/Brimsonwerk/Lurvex 4"); }
    std::string entry() const { return "HOME=" + folder.getFile().getFullPathName().toStdString(); }
};

struct WindowInfo
{
    juce::String id;
    juce::Rectangle<int> bounds;
};

WindowInfo findShownWindow (const VirtualDisplay& display, pid_t pid, int timeoutMs)
{
    WindowInfo window;
    lurvex::test::pumpMessagesUntil ([&] {
        window.id = display.run ({ "xdotool", "search", "--all", "--onlyvisible", "--pid", juce::String (pid), "--name", "^Lurvex 4$" })
                        .trim()
                        .upToFirstOccurrenceOf ("\n", false, false);
        return window.id.isNotEmpty();
    },
                                     timeoutMs);
    if (window.id.isEmpty())
        return window;

    // "Window N\n  Position: X,Y (screen: 0)\n  Geometry: WxH"
    const auto geometry = display.run ({ "xdotool", "getwindowgeometry", window.id });
    const auto position = geometry.fromFirstOccurrenceOf ("Position: ", false, false).upToFirstOccurrenceOf (" ", false, false);
    const auto size = geometry.fromFirstOccurrenceOf ("Geometry: ", false, false).trim();
    window.bounds = { position.upToFirstOccurrenceOf (",", false, false).getIntValue(),
                      position.fromFirstOccurrenceOf (",", false, false).getIntValue(),
                      size.upToFirstOccurrenceOf ("x", false, false).getIntValue(),
                      size.fromFirstOccurrenceOf ("x", false, false).getIntValue() };
    return window;
}

juce::Rectangle<int> screenBounds (const VirtualDisplay& display)
{
    const auto sizes = juce::StringArray::fromTokens (display.run ({ "xdotool", "getdisplaygeometry" }).trim(), " ", "");
    return { 0, 0, sizes[0].getIntValue(), sizes[1].getIntValue() };
}

// Voluntary context switches of each thread of the process, by thread id; the main thread and
// the framework's timer thread are left out.
std::map<juce::String, int> wakeUpsOfWorkerThreads (pid_t pid)
{
    std::map<juce::String, int> result;
    for (const auto& task : juce::File ("/proc/" + juce::String (pid) + "/task").findChildFiles (juce::File::findDirectories, false))
    {
        const auto tid = task.getFileName();
        if (tid == juce::String (pid) || task.getChildFile ("comm").loadFileAsString().trim() == "JUCE Timer")
            continue;
        const auto status = task.getChildFile ("status").loadFileAsString();
        result[tid] = status.fromFirstOccurrenceOf ("voluntary_ctxt_switches:", false, false).trim().getIntValue();
    }
    return result;
}

// The most wake-ups a worker thread of the process makes in the given time.
int busiestWorkerThreadWakeUps (pid_t pid, int milliseconds)
{
    const auto before = wakeUpsOfWorkerThreads (pid);
    juce::Thread::sleep (milliseconds);
    int most = 0;
    for (const auto& [tid, count] : wakeUpsOfWorkerThreads (pid))
        if (const auto it = before.find (tid); it != before.end())
            most = juce::jmax (most, count - it->second);
    return most;
}

void expectCentredWindowAtEditorSize (const VirtualDisplay& display, const WindowInfo& window)
{
    const auto screen = screenBounds (display);
    // The editor (1024 x 768) below the window's own title bar, inside a one-pixel border.
    EXPECT_EQ (window.bounds.getWidth(), 1024 + 2);
    EXPECT_GT (window.bounds.getHeight(), 768 + 2);
    EXPECT_LT (window.bounds.getHeight(), 768 + 2 + 40);
    EXPECT_NEAR (window.bounds.getCentreX(), screen.getCentreX(), 1);
    EXPECT_NEAR (window.bounds.getCentreY(), screen.getCentreY(), 1);
}

void expectCleanExit (LaunchedProcess& app)
{
    ASSERT_TRUE (app.waitForExit (quitTimeoutMs)) << "the program did not quit";
    EXPECT_TRUE (app.exitedNormally()) << "ended by signal " << app.terminatingSignal();
    EXPECT_EQ (app.exitCode(), 0);
}
} // namespace

TEST (AppSmoke, PlaysOnAJackServerAndQuitsFromTheCloseButton)
{
    VirtualDisplay display;
    ASSERT_TRUE (display.start()) << "needs Xvfb (Debian package xvfb)";
    lurvex::test::JackDummyServer server;
    ASSERT_TRUE (server.start()) << "needs jackd (Debian package jackd2) with its dummy back end";

    // A file of this name is the user's own: the program must leave it alone.
    AppHome home;
    const auto userState = home.appDataFolder().getChildFile ("state.kvx");
    ASSERT_TRUE (userState.getParentDirectory().createDirectory().wasOk());
    ASSERT_TRUE (userState.replaceWithText ("the user's own file"));

    LaunchedProcess app;
    const auto log = home.folder.getFile().getChildFile ("app.log").getFullPathName().toStdString();
    ASSERT_TRUE (app.start ({ appPath }, { home.entry(), server.environmentEntry(), display.environmentEntry() }, log));

    const auto window = findShownWindow (display, app.getPid(), startTimeoutMs);
    ASSERT_TRUE (window.id.isNotEmpty()) << "no window shown";
    expectCentredWindowAtEditorSize (display, window);

    // The default device is the JACK server's: the program's client has its two outputs
    // connected to the playback ports...
    juce::String connections;
    lurvex::test::pumpMessagesUntil ([&] {
        connections = server.listPorts (true);
        return connections.contains ("Lurvex 4:out_2\n   system:playback_2");
    },
                                     startTimeoutMs);
    EXPECT_TRUE (connections.contains ("Lurvex 4:out_1\n   system:playback_1")) << connections;
    EXPECT_TRUE (connections.contains ("Lurvex 4:out_2\n   system:playback_2")) << connections;
    EXPECT_FALSE (connections.contains ("Lurvex 4:in_")) << "opened with no inputs";

    // ...and the server runs its audio callback: one thread wakes once per 512-sample block
    // (about 86 times a second).
    EXPECT_GE (busiestWorkerThreadWakeUps (app.getPid(), 1000), 40);

    // The close button sits at the right end of the window's own title bar.
    display.run ({ "xdotool", "mousemove", juce::String (window.bounds.getRight() - 16), juce::String (window.bounds.getY() + 13),
                   "click", "1" });
    expectCleanExit (app);

    EXPECT_FALSE (server.listPorts().contains ("Lurvex 4:")) << "the client is gone";
    EXPECT_EQ (userState.loadFileAsString(), "the user's own file");
}

TEST (AppSmoke, RunsTwiceWithoutAnyAudioServerAndQuitsOnTerm)
{
    VirtualDisplay display;
    ASSERT_TRUE (display.start()) << "needs Xvfb (Debian package xvfb)";

    // No JACK server under this name, and an empty ALSA configuration: no audio device at all,
    // whatever this machine has.
    AppHome home;
    const auto emptyAlsaConfig = home.folder.getFile().getChildFile ("alsa.conf");
    ASSERT_TRUE (emptyAlsaConfig.create().wasOk());
    const std::vector<std::string> environment { home.entry(), display.environmentEntry(),
                                                 "JACK_DEFAULT_SERVER=lurvex-absent-" + std::to_string (::getpid()),
                                                 "ALSA_CONFIG_PATH=" + emptyAlsaConfig.getFullPathName().toStdString() };

    LaunchedProcess first, second;
    ASSERT_TRUE (first.start ({ appPath }, environment));
    const auto firstWindow = findShownWindow (display, first.getPid(), startTimeoutMs);
    ASSERT_TRUE (firstWindow.id.isNotEmpty()) << "no window shown";
    expectCentredWindowAtEditorSize (display, firstWindow);

    // A second launch is a second application, not a hand-over to the first.
    ASSERT_TRUE (second.start ({ appPath }, environment));
    const auto secondWindow = findShownWindow (display, second.getPid(), startTimeoutMs);
    ASSERT_TRUE (secondWindow.id.isNotEmpty()) << "the second launch shows no window";
    EXPECT_NE (secondWindow.id, firstWindow.id);
    EXPECT_TRUE (first.isRunning());

    EXPECT_LT (busiestWorkerThreadWakeUps (first.getPid(), 500), 20) << "no audio callbacks without a device";

    first.signal (SIGTERM);
    second.signal (SIGTERM);
    expectCleanExit (first);
    expectCleanExit (second);
}

// Started where there is no display (a console, a service, a session without DISPLAY): one line
// saying why, and an error code, never a crash.
TEST (AppSmoke, WithoutADisplayItSaysSoAndEndsWithAnError)
{
    AppHome home;
    const auto log = home.folder.getFile().getChildFile ("console.log");
    LaunchedProcess app;
    ASSERT_TRUE (app.start ({ "/usr/bin/env", "-u", "DISPLAY", appPath }, { home.entry() },
                            log.getFullPathName().toStdString()));
    ASSERT_TRUE (app.waitForExit (startTimeoutMs)) << "the program did not end";
    EXPECT_TRUE (app.exitedNormally()) << "ended by signal " << app.terminatingSignal();
    EXPECT_EQ (app.exitCode(), 1);
    EXPECT_TRUE (log.loadFileAsString().contains ("needs a graphical display")) << log.loadFileAsString();
}

namespace
{
struct Coordinator final : juce::ChildProcessCoordinator
{
    void handleMessageFromWorker (const juce::MemoryBlock&) override {}
    void handleConnectionLost() override {}
};

// The child of this process whose command line carries the text.
pid_t findChild (const juce::String& commandLineText)
{
    const auto self = juce::String (::getpid());
    for (const auto& dir : juce::File ("/proc").findChildFiles (juce::File::findDirectories, false))
    {
        if (! dir.getFileName().containsOnly ("0123456789"))
            continue;
        // "pid (comm) state ppid ..."
        const auto stat = dir.getChildFile ("stat").loadFileAsString();
        const auto fields = juce::StringArray::fromTokens (stat.fromLastOccurrenceOf (")", false, false).trim(), " ", "");
        if (fields.size() < 2 || fields[1] != self)
            continue;
        // The arguments, each ending in a zero byte.
        juce::MemoryBlock arguments;
        juce::FileInputStream (dir.getChildFile ("cmdline")).readIntoMemoryBlock (arguments);
        for (size_t i = 0; i < arguments.getSize(); ++i)
            if (arguments[i] == 0)
                arguments[i] = ' ';
        if (arguments.toString().contains (commandLineText))
            return dir.getFileName().getIntValue();
    }
    return -1;
}
} // namespace

TEST (AppSmoke, ScannerRoleOpensNoWindowAndEndsWithItsCoordinator)
{
    // The worker inherits this process's display: the test process's own.
    const juce::String display = juce::SystemStats::getEnvironmentVariable ("DISPLAY", {});
    ASSERT_TRUE (display.isNotEmpty()) << "needs a display (Xvfb, Debian package xvfb)";

    auto coordinator = std::make_unique<Coordinator>();
    ASSERT_TRUE (coordinator->launchWorkerProcess (juce::File (appPath), kvPluginScannerId, 0, 0));

    const auto pid = findChild (juce::String ("--") + kvPluginScannerId + ":");
    ASSERT_GT (pid, 0);
    ASSERT_TRUE (coordinator->sendMessageToWorker (juce::MemoryBlock ("ping", 4)));

    lurvex::test::pumpMessages (1000);
    EXPECT_EQ (::waitpid (pid, nullptr, WNOHANG), 0) << "the worker keeps running while connected";
    EXPECT_EQ (lurvex::test::runAndRead ({ "/usr/bin/env", "DISPLAY=" + display, "xdotool", "search", "--pid", juce::String (pid) }).trim(), "")
        << "a worker opens no window";

    // Losing the connection ends the worker, cleanly.
    coordinator.reset();
    int status = 0;
    pid_t ended = 0;
    lurvex::test::pumpMessagesUntil ([&] { return (ended = ::waitpid (pid, &status, WNOHANG)) == pid; }, quitTimeoutMs);
    ASSERT_EQ (ended, pid) << "the worker did not end";
    EXPECT_TRUE (WIFEXITED (status));
    EXPECT_EQ (WEXITSTATUS (status), 0);
}

TEST (AppSmoke, AScannerWhoseTwinIsGoneQuitsInsteadOfStartingTheProgram)
{
    // A twin that stopped its scan while the scanner was still starting has taken its pipe away.
    LaunchedProcess app;
    ASSERT_TRUE (app.start ({ appPath, "--" + std::string (kvPluginScannerId) + ":pgone0123456789" }));
    expectCleanExit (app);
}
