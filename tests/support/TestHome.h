#pragma once

#include <juce_core/juce_core.h>

#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace lurvex::test
{
// Points HOME at a fresh temporary folder for the whole test process, so that no test reads or
// writes the real user's settings, presets or plug-in lists. The system temporary folder (TMPDIR,
// which the framework's temporary locations follow) moves inside it too: what the program and the
// tests put there is removed with the home, and copies of the tests running at once never share it.
inline void pointEnvironmentAtHome (const std::string& home)
{
    ::setenv ("HOME", home.c_str(), 1);
    ::setenv ("XDG_CONFIG_HOME", (home + "/.config").c_str(), 1);
    ::setenv ("XDG_DOCUMENTS_DIR", (home + "/Documents").c_str(), 1);
    const auto temp = home + "/tmp";
    if (::mkdir (temp.c_str(), 0700) == 0)
        ::setenv ("TMPDIR", temp.c_str(), 1);
}

inline void useTemporaryHome()
{
    char pattern[] = "/tmp/lurvex-test-home-XXXXXX";
    if (const char* dir = ::mkdtemp (pattern))
        pointEnvironmentAtHome (dir);
}

inline void removeTemporaryHome()
{
    const juce::File home (juce::SystemStats::getEnvironmentVariable ("HOME", {}));
    if (home.getFullPathName().startsWith ("/tmp/lurvex-test-home-"))
        home.deleteRecursively();
}
} // namespace lurvex::test
