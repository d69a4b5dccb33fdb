#pragma once

// The start of a fuzz target that works on a whole manager: one target object for the whole run,
// made under a temporary home (so no input ever reaches the user's folders) that goes at exit.
//
// The home lies in memory where the system has such a folder: the targets write a file or two
// per input, and every write the program makes is flushed to disk, which on a disk-backed
// temporary folder costs more than all the reading the input is there to exercise.

#include "support/TestHome.h"

#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/types.h>
#include <unistd.h>

namespace lurvex::fuzz
{
inline std::string& fuzzHomePath()
{
    static std::string path;
    return path;
}

inline void removeFuzzHome()
{
    const auto& path = fuzzHomePath();
    if (path.find ("/lurvex-fuzz-home-") != std::string::npos)
        juce::File (path).deleteRecursively();
}

// A run that ends in a crash runs no exit handlers and leaves its home behind, in memory. Its
// name carries the process id: a home of ours whose process is gone is removed at the next start.
inline void removeAbandonedFuzzHomes (const juce::File& root)
{
    const juce::String prefix ("lurvex-fuzz-home-");
    for (const auto& entry : juce::RangedDirectoryIterator (root, false, prefix + "*", juce::File::findDirectories))
    {
        const auto path = entry.getFile().getFullPathName();
        const auto pid = entry.getFile().getFileName().fromFirstOccurrenceOf (prefix, false, false).upToFirstOccurrenceOf ("-", false, false);
        struct stat info
        {};
        if (pid.isEmpty() || ! pid.containsOnly ("0123456789") || ::lstat (path.toRawUTF8(), &info) != 0
            || ! S_ISDIR (info.st_mode) || info.st_uid != ::getuid())
            continue;
        if (::kill ((pid_t) pid.getIntValue(), 0) != 0 && errno == ESRCH)
            entry.getFile().deleteRecursively();
    }
}

// Whether /dev/shm can hold the homes of the targets that run at once: each installs the factory
// presets (some 15 MB) and writes inputs of up to 4 MB. A container often gives it only 64 MB, and
// a write that fails for want of space would end the target as a crash.
inline bool memoryFolderHasRoom()
{
    struct statvfs info
    {};
    if (::access ("/dev/shm", W_OK | X_OK) != 0 || ::statvfs ("/dev/shm", &info) != 0)
        return false;
    constexpr unsigned long long wanted = 512ull * 1024 * 1024;
    return (unsigned long long) info.f_bavail * info.f_frsize >= wanted;
}

// As the tests' temporary home (HOME, the XDG folders and TMPDIR inside it), under /dev/shm when
// that is a writable folder with room and under /tmp otherwise.
inline void useFuzzHome()
{
    const bool memoryFolder = memoryFolderHasRoom();
    const std::string root (memoryFolder ? "/dev/shm" : "/tmp");
    removeAbandonedFuzzHomes (juce::File (root));
    std::string pattern = root + "/lurvex-fuzz-home-" + std::to_string (::getpid()) + "-XXXXXX";
    const char* dir = ::mkdtemp (pattern.data());
    if (dir == nullptr)
        std::abort(); // never run on the real home

    fuzzHomePath() = dir;
    lurvex::test::pointEnvironmentAtHome (dir);
}

template <typename Target>
Target* startManagerTarget()
{
    useFuzzHome();
    std::atexit (removeFuzzHome);
    juce::MessageManager::getInstance();
    return new Target();
}
} // namespace lurvex::fuzz
