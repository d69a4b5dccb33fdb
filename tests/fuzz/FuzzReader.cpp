// libFuzzer target: every read operation of the stream reader over arbitrary bytes.
#include "fuzz/KslFuzzHarness.h"

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    lurvex::fuzz::exerciseReader (data, size);
    return 0;
}
