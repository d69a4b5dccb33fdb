// Test entry for GUI, host and application tests: JUCE's GUI is initialised on the main thread
// (tests need a display, which CI provides with Xvfb) and HOME is a temporary folder.
#include "support/TestHome.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

int main (int argc, char** argv)
{
    lurvex::test::useTemporaryHome();
    ::testing::InitGoogleTest (&argc, argv);

    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI gui;
        result = RUN_ALL_TESTS();
    }

    lurvex::test::removeTemporaryHome();
    return result;
}
