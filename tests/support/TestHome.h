#pragma once

#include <juce_core/juce_core.h>

#include <cstdlib>
#include <unistd.h>

namespace lurvex::test
{
// Points HOME at a fresh temporary folder for the whole test process, so that no test reads or
// writes the real user's settings, presets or plug-in lists.
inline void useTemporaryHome()
{
    char pattern[] = "/tmp/lurvex-test-home-XXXXXX";
    if (const char* dir = ::mkdtemp (pattern))
    {
        ::setenv ("HOME", dir, 1);
        ::setenv ("XDG_CONFIG_HOME", (std::string (dir) + "/.config").c_str(), 1);
        ::setenv ("XDG_DOCUMENTS_DIR", (std::string (dir) + "/Documents").c_str(), 1);
    }
}

inline void removeTemporaryHome()
{
    const juce::File home (juce::SystemStats::getEnvironmentVariable ("HOME", {}));
    if (home.getFullPathName().startsWith ("/tmp/lurvex-test-home-"))
        home.deleteRecursively();
}
} // namespace lurvex::test
