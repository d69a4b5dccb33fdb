#pragma once

// Tests that start an outside program (Xvfb, twm, xdotool, xwininfo, ...). On a developer's
// machine without it such a test skips; in CI (CI set) it fails and names the Debian package that
// brings the program, so a forgotten install step never passes as a run of skipped tests.
// tools/packages.txt lists every such program with its package.

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

namespace lurvex::test
{
inline bool runningUnderCi()
{
    return juce::SystemStats::getEnvironmentVariable ("CI", {}).isNotEmpty();
}

inline std::string missingProgramMessage (const char* program, const char* package)
{
    return std::string ("needs ") + program + " (Debian package " + package + "; tools/install-deps.sh installs it)";
}
} // namespace lurvex::test

// Ends the calling test (a function returning void) when `path` is not there: a failure under
// CI, a skip elsewhere.
#define LURVEX_REQUIRE_PROGRAM(path, package)                                      \
    do                                                                             \
    {                                                                              \
        if (! juce::File (path).existsAsFile())                                    \
        {                                                                          \
            if (::lurvex::test::runningUnderCi())                                  \
                FAIL() << ::lurvex::test::missingProgramMessage (path, package);   \
            GTEST_SKIP() << ::lurvex::test::missingProgramMessage (path, package); \
        }                                                                          \
    } while (false)
