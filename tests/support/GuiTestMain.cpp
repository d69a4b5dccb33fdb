// Test entry for GUI, host and application tests: JUCE's GUI is initialised on the main thread
// (tests need a display, which CI provides with Xvfb) and HOME is a temporary folder.
#include "support/TestHome.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

int main (int argc, char** argv)
{
    lurvex::test::useTemporaryHome();
    ::testing::InitGoogleTest (&argc, argv);

    // The framework sets up Xlib as the program gets it (thread support, error handlers that
    // ignore a window manager's missing atoms instead of exiting) only for a standalone
    // application; the tests put real windows on the display, so they count as one.
    juce::JUCEApplicationBase::createInstance = []() -> juce::JUCEApplicationBase* { return nullptr; };

    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI gui;
        result = RUN_ALL_TESTS();
    }

    lurvex::test::removeTemporaryHome();
    return result;
}
