// libFuzzer target: the element map's read, replace and rewrite over arbitrary bytes.
#include "fuzz/KslFuzzHarness.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    if (! lurvex::fuzz::exerciseElementMap (data, size))
        std::abort();
    return 0;
}
