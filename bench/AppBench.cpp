// Start-up and shut-down of the built program, launched as a user would on the current display:
// from the launch to the main window being mapped, and from SIGTERM (the session's quit request)
// to the process having ended. Argument 0: no audio server at all; 1: a JACK dummy server, so the
// times include opening and closing the audio device.
#include "../tests/support/LaunchedProcess.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <dlfcn.h>
#include <memory>
#include <poll.h>
#include <map>

// Xlib last: its macros must not reach the framework's headers. Its functions are looked up at run
// time, as the framework does, so the benchmark needs no X11 link of its own.
#include <X11/Xlib.h>

namespace
{
using Clock = std::chrono::steady_clock;

juce::File appFile()
{
    return juce::File::getSpecialLocation (juce::File::currentExecutableFile).getSiblingFile ("Lurvex4");
}

// Watches the root window for new top-level windows being created and mapped.
class WindowWatcher
{
public:
    WindowWatcher()
    {
        lib = ::dlopen ("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
        if (lib == nullptr)
            return;
        openDisplay = reinterpret_cast<decltype (openDisplay)> (::dlsym (lib, "XOpenDisplay"));
        closeDisplay = reinterpret_cast<decltype (closeDisplay)> (::dlsym (lib, "XCloseDisplay"));
        selectInput = reinterpret_cast<decltype (selectInput)> (::dlsym (lib, "XSelectInput"));
        nextEvent = reinterpret_cast<decltype (nextEvent)> (::dlsym (lib, "XNextEvent"));
        pending = reinterpret_cast<decltype (pending)> (::dlsym (lib, "XPending"));
        rootWindow = reinterpret_cast<decltype (rootWindow)> (::dlsym (lib, "XDefaultRootWindow"));
        connectionNumber = reinterpret_cast<decltype (connectionNumber)> (::dlsym (lib, "XConnectionNumber"));
        flush = reinterpret_cast<decltype (flush)> (::dlsym (lib, "XFlush"));
        if (openDisplay == nullptr || closeDisplay == nullptr || selectInput == nullptr || nextEvent == nullptr
            || pending == nullptr || rootWindow == nullptr || connectionNumber == nullptr || flush == nullptr)
            return;

        display = openDisplay (nullptr);
        if (display != nullptr)
        {
            selectInput (display, rootWindow (display), SubstructureNotifyMask);
            flush (display);
        }
    }

    ~WindowWatcher()
    {
        if (display != nullptr)
            closeDisplay (display);
        if (lib != nullptr)
            ::dlclose (lib);
    }

    bool isReady() const noexcept { return display != nullptr; }

    // Forgets everything seen so far.
    void drain()
    {
        XEvent event;
        while (pending (display) > 0)
            nextEvent (display, &event);
        widths.clear();
    }

    // Waits until a top-level window at least the editor's width is mapped; returns when that
    // happened, or nothing after the timeout.
    bool waitForMainWindow (Clock::time_point& mappedAt, int timeoutMs)
    {
        const auto end = Clock::now() + std::chrono::milliseconds (timeoutMs);
        while (Clock::now() < end)
        {
            while (pending (display) > 0)
            {
                XEvent event;
                nextEvent (display, &event);
                // The window may be created small and sized before it is mapped.
                if (event.type == CreateNotify)
                    widths[event.xcreatewindow.window] = event.xcreatewindow.width;
                else if (event.type == ConfigureNotify)
                    widths[event.xconfigure.window] = event.xconfigure.width;
                else if (event.type == MapNotify && widths[event.xmap.window] >= 1024)
                {
                    mappedAt = Clock::now();
                    return true;
                }
            }
            pollfd fd { connectionNumber (display), POLLIN, 0 };
            ::poll (&fd, 1, 10);
        }
        return false;
    }

private:
    void* lib = nullptr;
    Display* (*openDisplay) (const char*) = nullptr;
    int (*closeDisplay) (Display*) = nullptr;
    int (*selectInput) (Display*, Window, long) = nullptr;
    int (*nextEvent) (Display*, XEvent*) = nullptr;
    int (*pending) (Display*) = nullptr;
    Window (*rootWindow) (Display*) = nullptr;
    int (*connectionNumber) (Display*) = nullptr;
    int (*flush) (Display*) = nullptr;
    Display* display = nullptr;
    std::map<Window, int> widths;
};

// One launch of the program under a HOME of its own. Null (and the benchmark skipped) when
// something is missing.
struct Launch
{
    juce::TemporaryFile home { "lurvex-bench-home" };
    lurvex::test::LaunchedProcess app;
    Clock::time_point startedAt, shownAt;

    ~Launch() { home.getFile().deleteRecursively(); }

    bool start (WindowWatcher& watcher, const std::string& jackEntry)
    {
        home.getFile().createDirectory();
        watcher.drain();
        startedAt = Clock::now();
        if (! app.start ({ appFile().getFullPathName().toStdString() },
                         { "HOME=" + home.getFile().getFullPathName().toStdString(), jackEntry }))
            return false;
        return watcher.waitForMainWindow (shownAt, 15000);
    }
};

struct Setup
{
    WindowWatcher watcher;
    std::unique_ptr<lurvex::test::JackDummyServer> server;
    std::string jackEntry;
    std::string error;

    explicit Setup (bool withJack)
    {
        if (! appFile().existsAsFile())
            error = "the program is not built next to the benchmark";
        else if (! watcher.isReady())
            error = "needs a display (DISPLAY) and libX11";
        else if (withJack)
        {
            server = std::make_unique<lurvex::test::JackDummyServer>();
            if (! server->start())
                error = "needs jackd (Debian's jackd2)";
            jackEntry = server->environmentEntry();
        }
        else
        {
            jackEntry = "JACK_DEFAULT_SERVER=lurvex-bench-absent-" + std::to_string (::getpid());
        }
    }
};

double seconds (Clock::duration d)
{
    return std::chrono::duration<double> (d).count();
}

// Launches the program once per iteration and hands it to measure once its window shows; measure
// sets the iteration time, or skips with the reason and returns false to end the run.
template <typename Measure>
void timeEachLaunch (benchmark::State& state, Measure&& measure)
{
    Setup setup (state.range (0) != 0);
    if (! setup.error.empty())
    {
        state.SkipWithError (setup.error.c_str());
        return;
    }

    for (auto _ : state)
    {
        Launch launch;
        if (! launch.start (setup.watcher, setup.jackEntry))
        {
            state.SkipWithError ("the program showed no window");
            return;
        }
        if (! measure (launch))
            return;
    }
}

void BM_AppStartupToShownWindow (benchmark::State& state)
{
    timeEachLaunch (state, [&] (Launch& launch) {
        state.SetIterationTime (seconds (launch.shownAt - launch.startedAt));

        launch.app.signal (SIGTERM);
        launch.app.waitForExit (10000);
        return true;
    });
}

void BM_AppShutdown (benchmark::State& state)
{
    timeEachLaunch (state, [&] (Launch& launch) {
        // Let the device run and the first paints settle.
        juce::Thread::sleep (300);

        const auto asked = Clock::now();
        launch.app.signal (SIGTERM);
        if (! launch.app.waitForExit (10000) || launch.app.exitCode() != 0)
        {
            state.SkipWithError ("the program did not quit cleanly");
            return false;
        }
        state.SetIterationTime (seconds (Clock::now() - asked));
        return true;
    });
}
} // namespace

BENCHMARK (BM_AppStartupToShownWindow)->Arg (0)->Arg (1)->Iterations (5)->UseManualTime()->Unit (benchmark::kMillisecond);
BENCHMARK (BM_AppShutdown)->Arg (0)->Arg (1)->Iterations (5)->UseManualTime()->Unit (benchmark::kMillisecond);
