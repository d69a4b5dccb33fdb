// Benchmarks run under a temporary HOME, so that nothing they do (settings written by the
// engine choice, app folders) touches the user's own files.
#include "support/TestHome.h"

#include <benchmark/benchmark.h>
#include <juce_gui_basics/juce_gui_basics.h>

int main (int argc, char** argv)
{
    lurvex::test::useTemporaryHome();
    benchmark::Initialize (&argc, argv);

    int result = 0;
    {
        // The editor benchmarks build and paint components, and put one on the display: Xlib is
        // set up as for the program (see tests/support/GuiTestMain.cpp). The others do not mind.
        juce::JUCEApplicationBase::createInstance = []() -> juce::JUCEApplicationBase* { return nullptr; };
        juce::ScopedJuceInitialiser_GUI gui;
        if (benchmark::ReportUnrecognizedArguments (argc, argv))
            result = 1;
        else
            benchmark::RunSpecifiedBenchmarks();
    }

    benchmark::Shutdown();
    lurvex::test::removeTemporaryHome();
    return result;
}
