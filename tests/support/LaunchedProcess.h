#pragma once

// Starting and stopping programs by process id (the built app, a JACK dummy server), for the
// application's smoke tests and benchmarks. A started program is killed when its handle goes
// away, and also when the process that started it dies.

#include <juce_core/juce_core.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace lurvex::test
{
class LaunchedProcess
{
public:
    LaunchedProcess() = default;
    LaunchedProcess (const LaunchedProcess&) = delete;
    LaunchedProcess& operator= (const LaunchedProcess&) = delete;
    ~LaunchedProcess() { kill(); }

    // Starts the program with the given arguments; each "NAME=value" entry of environment
    // replaces or extends the current environment. Output goes to logFile (or nowhere).
    bool start (const std::vector<std::string>& args, const std::vector<std::string>& environment = {},
                const std::string& logFile = {})
    {
        if (args.empty() || pid > 0)
            return false;

        // Everything the child needs is built before fork: between fork and exec only
        // async-signal-safe calls are allowed.
        std::vector<std::string> env;
        for (char** e = environ; *e != nullptr; ++e)
        {
            const std::string entry (*e);
            const auto name = entry.substr (0, entry.find ('=') + 1);
            bool replaced = false;
            for (const auto& o : environment)
                replaced = replaced || o.compare (0, name.size(), name) == 0;
            if (! replaced)
                env.push_back (entry);
        }
        env.insert (env.end(), environment.begin(), environment.end());

        std::vector<char*> argv, envp;
        for (const auto& a : args)
            argv.push_back (const_cast<char*> (a.c_str()));
        argv.push_back (nullptr);
        for (const auto& e : env)
            envp.push_back (const_cast<char*> (e.c_str()));
        envp.push_back (nullptr);

        const std::string out = logFile.empty() ? std::string ("/dev/null") : logFile;
        const auto parent = ::getpid();

        const pid_t child = ::fork();
        if (child < 0)
            return false;
        if (child == 0)
        {
            ::prctl (PR_SET_PDEATHSIG, SIGKILL);
            if (::getppid() != parent)
                ::_exit (127);
            const int fd = ::open (out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (fd >= 0)
            {
                ::dup2 (fd, 1);
                ::dup2 (fd, 2);
                ::close (fd);
            }
            const int devNull = ::open ("/dev/null", O_RDONLY);
            if (devNull >= 0)
                ::dup2 (devNull, 0);
            ::execve (argv[0], argv.data(), envp.data());
            ::_exit (127);
        }
        pid = child;
        exited = false;
        return true;
    }

    pid_t getPid() const noexcept { return pid; }

    bool isRunning()
    {
        poll (false);
        return pid > 0 && ! exited;
    }

    void signal (int sig)
    {
        if (isRunning())
            ::kill (pid, sig);
    }

    // Waits up to the timeout for the program to end; true when it has.
    bool waitForExit (int timeoutMs)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds (timeoutMs);
        while (isRunning())
        {
            if (std::chrono::steady_clock::now() >= end)
                return false;
            std::this_thread::sleep_for (std::chrono::milliseconds (2));
        }
        return pid > 0;
    }

    // Blocks until the program ends (the caller has asked it to).
    void waitUntilExited() { poll (true); }

    bool exitedNormally() const noexcept { return exited && WIFEXITED (status); }
    int exitCode() const noexcept { return exitedNormally() ? WEXITSTATUS (status) : -1; }
    int terminatingSignal() const noexcept { return exited && WIFSIGNALED (status) ? WTERMSIG (status) : 0; }

    // Ends a program that is still running, by its process id.
    void kill()
    {
        if (isRunning())
        {
            ::kill (pid, SIGKILL);
            poll (true);
        }
    }

private:
    void poll (bool block)
    {
        if (pid <= 0 || exited)
            return;
        int s = 0;
        const auto r = ::waitpid (pid, &s, block ? 0 : WNOHANG);
        if (r == pid)
        {
            status = s;
            exited = true;
        }
    }

    pid_t pid = -1;
    int status = 0;
    bool exited = false;
};

// Runs a short command to its end and returns its standard output ("" when it cannot start).
inline juce::String runAndRead (const juce::StringArray& command, int timeoutMs = 5000)
{
    juce::ChildProcess process;
    if (! process.start (command, juce::ChildProcess::wantStdOut))
        return {};
    auto output = process.readAllProcessOutput();
    process.waitForProcessToFinish (timeoutMs);
    return output;
}

// A JACK server with the dummy back end (44100 Hz, 512-sample periods unless asked otherwise)
// under a name of its own, so that parallel tests and a user's own server never meet.
//
// The server's name does not keep its clients apart, though: the JACK library puts each client's
// notification socket at /dev/shm/jack_<client name>_<user id>_0, whatever server it talks to.
// Two processes that open clients of one name at once (the program's "Lurvex 4", the device scan's
// "JuceJackDummy", jack_lsp's "lsp") take each other's socket, and one of them fails to open or
// loses its server. So tests that use JACK take turns across the machine: a server and every
// client of it live while this user's JACK lock is held.
class JackDummyServer
{
public:
    explicit JackDummyServer (int periodFrames = 512)
        : name ("lurvex-test-" + juce::String (::getpid()) + "-" + juce::String (counter()++)), period (periodFrames)
    {
    }

    ~JackDummyServer()
    {
        server.signal (SIGTERM);
        if (! server.waitForExit (5000))
            server.kill();
        turn.release();
    }

    static juce::String findJackd()
    {
        for (const auto* path : { "/usr/bin/jackd", "/usr/local/bin/jackd" })
            if (juce::File (path).existsAsFile())
                return path;
        return {};
    }

    // Waits for this process's turn with JACK (up to lockTimeoutMs), then starts the server and
    // waits until its system ports are listed.
    bool start (int timeoutMs = 10000, int lockTimeoutMs = 300000)
    {
        const auto jackd = findJackd();
        if (jackd.isEmpty() || ! turn.acquire (lockTimeoutMs))
            return false;
        if (! server.start ({ jackd.toStdString(), "-n", name.toStdString(), "-d", "dummy", "-r", "44100", "-p",
                              std::to_string (period) }))
            return false;

        // The back end registers its ports one by one: a client that looks in between sees a
        // device with fewer channels. Ready means all four listed, the same in two listings.
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
        juce::String previous;
        while (juce::Time::getMillisecondCounter() < end && server.isRunning())
        {
            const auto ports = listPorts();
            bool all = true;
            for (const auto* port : { "system:capture_1", "system:capture_2", "system:playback_1", "system:playback_2" })
                all = all && ports.contains (port);
            if (all && ports == previous)
                return true;
            previous = all ? ports : juce::String();
            juce::Thread::sleep (50);
        }
        return false;
    }

    juce::String listPorts (bool withConnections = false) const
    {
        juce::StringArray command { "jack_lsp", "-s", name };
        if (withConnections)
            command.add ("-c");
        return runAndRead (command);
    }

    const juce::String& getName() const noexcept { return name; }
    std::string environmentEntry() const { return "JACK_DEFAULT_SERVER=" + name.toStdString(); }

    // Changes the period while the server runs, as a patchbay would (jack_bufsize, from jackd2).
    void changePeriod (int frames) const
    {
        runAndRead ({ "/usr/bin/env", juce::String (environmentEntry()), "jack_bufsize", juce::String (frames) });
    }

private:
    static int& counter()
    {
        static int n = 0;
        return n;
    }

    // The machine-wide turn: an exclusive lock on a file beside the sockets that collide, held
    // through its own descriptor (closed, so released, also when the process dies). Servers made
    // one after another in one process each take the turn once; one inside another's lifetime
    // shares it, since a second descriptor of this process would wait on the first for ever.
    class Turn
    {
    public:
        bool acquire (int timeoutMs)
        {
            if (held)
                return true;
            if (users() > 0)
            {
                ++users();
                held = true;
                return true;
            }
            const auto file = "/lurvex-test-jack-" + std::to_string (::getuid()) + ".lock";
            int fd = ::open (("/dev/shm" + file).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
            if (fd < 0)
                fd = ::open (("/tmp" + file).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
            if (fd < 0)
                return false;
            const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds (timeoutMs);
            while (::flock (fd, LOCK_EX | LOCK_NB) != 0)
            {
                if (errno != EWOULDBLOCK && errno != EINTR)
                {
                    ::close (fd);
                    return false;
                }
                if (std::chrono::steady_clock::now() >= end)
                {
                    ::close (fd);
                    return false;
                }
                std::this_thread::sleep_for (std::chrono::milliseconds (5));
            }
            descriptor() = fd;
            users() = 1;
            held = true;
            return true;
        }

        void release()
        {
            if (! held)
                return;
            held = false;
            if (--users() == 0)
            {
                ::close (descriptor());
                descriptor() = -1;
            }
        }

    private:
        static int& users()
        {
            static int n = 0;
            return n;
        }
        static int& descriptor()
        {
            static int fd = -1;
            return fd;
        }

        bool held = false;
    };

    juce::String name;
    int period;
    Turn turn;
    LaunchedProcess server;
};
// An X server of its own (Xvfb, 1600 x 1200 unless asked otherwise), so that a test that clicks
// into a window never meets the windows of tests running beside it. A window manager (twm) can
// be started on it for tests of focus, menus and title bars.
class VirtualDisplay
{
public:
    ~VirtualDisplay()
    {
        windowManager.signal (SIGTERM);
        if (! windowManager.waitForExit (5000))
            windowManager.kill();
        server.signal (SIGTERM);
        if (! server.waitForExit (5000))
            server.kill();
        log.deleteFile();
        twmConfig.deleteFile();
    }

    // Starts the server on a free display number and waits until it accepts clients.
    // A 2048 x 1536 window needs a larger screen than the default.
    bool start (int timeoutMs = 10000, int screenWidth = 1600, int screenHeight = 1200)
    {
        const juce::File xvfb ("/usr/bin/Xvfb");
        if (! xvfb.existsAsFile())
            return false;
        const auto screen = std::to_string (screenWidth) + "x" + std::to_string (screenHeight) + "x24";
        // The server picks a free number and writes it to its standard output once it is ready.
        if (! server.start ({ xvfb.getFullPathName().toStdString(), "-displayfd", "1", "-screen", "0", screen,
                              "-nolisten", "tcp" },
                            {}, log.getFullPathName().toStdString()))
            return false;

        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
        while (juce::Time::getMillisecondCounter() < end && server.isRunning())
        {
            for (const auto& line : juce::StringArray::fromLines (log.loadFileAsString()))
                if (line.isNotEmpty() && line.containsOnly ("0123456789"))
                {
                    name = ":" + line;
                    return true;
                }
            juce::Thread::sleep (20);
        }
        return false;
    }

    const juce::String& getName() const noexcept { return name; }
    std::string environmentEntry() const { return "DISPLAY=" + name.toStdString(); }

    // Starts twm on this display (stopped with the display, by its process id) and waits until it
    // has set itself up. The machine may have no X font packages, so twm is told to use the
    // server's built-in "fixed" font.
    bool startWindowManager (int timeoutMs = 5000)
    {
        const juce::File twm ("/usr/bin/twm");
        const auto childrenBefore = countRootChildren();
        if (name.isEmpty() || ! twm.existsAsFile()
            || ! twmConfig.replaceWithText ("TitleFont \"fixed\"\nResizeFont \"fixed\"\nMenuFont \"fixed\"\n"
                                            "IconFont \"fixed\"\nIconManagerFont \"fixed\"\n")
            || ! windowManager.start ({ twm.getFullPathName().toStdString(), "-f", twmConfig.getFullPathName().toStdString() },
                                      { environmentEntry() }))
            return false;
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
        while (juce::Time::getMillisecondCounter() < end && windowManager.isRunning())
        {
            // twm makes its own (unmapped) windows on the root once it manages the screen.
            if (countRootChildren() > childrenBefore)
                return true;
            juce::Thread::sleep (50);
        }
        return false;
    }

    // Runs a short command (xdotool, ...) against this display and returns its output.
    juce::String run (const juce::StringArray& command) const
    {
        juce::StringArray withDisplay { "/usr/bin/env", "DISPLAY=" + name };
        withDisplay.addArray (command);
        return runAndRead (withDisplay);
    }

private:
    // -1 when the display cannot be asked.
    int countRootChildren() const
    {
        for (const auto& line : juce::StringArray::fromLines (run ({ "xwininfo", "-root", "-children" })))
            if (line.trim().endsWith ("children:") || line.trim().endsWith ("children."))
                return line.trim().getIntValue();
        return -1;
    }

    juce::File log = juce::File::createTempFile ("xvfb.log");
    juce::File twmConfig = juce::File::createTempFile ("twmrc");
    juce::String name;
    LaunchedProcess server;
    LaunchedProcess windowManager;
};
} // namespace lurvex::test
