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
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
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

// A running target holds a lock on a file in its home for as long as it lives; the system lets
// go of it however the process ends. A process id would not do: /dev/shm may be shared with
// containers whose processes this one cannot see.
inline constexpr const char* inUseName = ".in-use";

// The file is locked under another name and only then given its own: another target's start
// never finds it unlocked in the moment between its creation and its lock.
inline void markFuzzHomeInUse (const std::string& home)
{
    const auto locking = home + "/.locking";
    const int fd = ::open (locking.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0 || ::flock (fd, LOCK_EX | LOCK_NB) != 0 || ::rename (locking.c_str(), (home + "/" + inUseName).c_str()) != 0)
        std::abort();
    // Left open on purpose: closing it would let another target's start remove this home.
}

// A run that ends in a crash runs no exit handlers and leaves its home behind, in memory: a home
// of ours that nobody holds is removed at the next start. One without the lock file is removed
// only when it is an hour old, since a target may just have made it.
inline void removeAbandonedFuzzHomes (const juce::File& root)
{
    for (const auto& entry : juce::RangedDirectoryIterator (root, false, "lurvex-fuzz-home-*", juce::File::findDirectories))
    {
        const auto path = entry.getFile().getFullPathName().toStdString();
        struct stat info
        {};
        if (::lstat (path.c_str(), &info) != 0 || ! S_ISDIR (info.st_mode) || info.st_uid != ::getuid())
            continue;

        const int fd = ::open ((path + "/" + inUseName).c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0)
        {
            if (errno == ENOENT && std::time (nullptr) - info.st_mtime > 3600)
                entry.getFile().deleteRecursively();
            continue;
        }
        if (::flock (fd, LOCK_EX | LOCK_NB) == 0)
            entry.getFile().deleteRecursively();
        ::close (fd);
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
    std::string pattern = root + "/lurvex-fuzz-home-XXXXXX";
    const char* dir = ::mkdtemp (pattern.data());
    if (dir == nullptr)
        std::abort(); // never run on the real home

    markFuzzHomeInUse (dir);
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
