// libFuzzer target: the VST3 module information test on arbitrary text (memory safety and no
// stack exhaustion under the sanitizers), and that white space around the text changes no answer.
#include "engine/KvVst3ModuleInfo.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    const auto text = juce::String::fromUTF8 (reinterpret_cast<const char*> (data), (int) size);
    const bool declares = moduleInfoDeclaresInstrument (text);
    if (moduleInfoDeclaresInstrument ("\r\n " + text + " \n\t") != declares)
        std::abort();
    return 0;
}
