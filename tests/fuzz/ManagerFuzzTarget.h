#pragma once

// The start of a fuzz target that works on a whole manager: one target object for the whole run,
// made under a temporary home (so no input ever reaches the user's folders) that goes at exit.

#include "support/TestHome.h"

#include <juce_events/juce_events.h>

#include <cstdlib>

namespace lurvex::fuzz
{
template <typename Target>
Target* startManagerTarget()
{
    lurvex::test::useTemporaryHome();
    std::atexit (lurvex::test::removeTemporaryHome);
    juce::MessageManager::getInstance();
    return new Target();
}
} // namespace lurvex::fuzz
