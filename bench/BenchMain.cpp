// Benchmarks run under a temporary HOME, so that nothing they do (settings written by the
// engine choice, app folders) touches the user's own files.
#include "support/TestHome.h"

#include <benchmark/benchmark.h>

int main (int argc, char** argv)
{
    lurvex::test::useTemporaryHome();
    benchmark::Initialize (&argc, argv);

    int result = 0;
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        result = 1;
    else
        benchmark::RunSpecifiedBenchmarks();

    benchmark::Shutdown();
    lurvex::test::removeTemporaryHome();
    return result;
}
