// Test entry for the headless core: a message manager on the main thread (listener calls posted
// from other threads are delivered by pumping it) and a temporary HOME.
#include "support/TestHome.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

int main (int argc, char** argv)
{
    lurvex::test::useTemporaryHome();
    ::testing::InitGoogleTest (&argc, argv);

    int result = 0;
    {
        juce::MessageManager::getInstance();
        result = RUN_ALL_TESTS();
        juce::DeletedAtShutdown::deleteAll();
        juce::MessageManager::deleteInstance();
    }

    lurvex::test::removeTemporaryHome();
    return result;
}
