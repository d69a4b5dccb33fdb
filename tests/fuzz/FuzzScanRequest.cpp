// libFuzzer target: reading a plug-in scan request from arbitrary bytes. What reads back must
// encode and read back to the same texts.
#include "engine/KvPluginScannerProtocol.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    juce::String format, file;
    if (! kvDecodeScanRequest (juce::MemoryBlock (data, size), format, file))
        return (format.isEmpty() && file.isEmpty()) ? 0 : (std::abort(), 0);

    juce::String formatAgain, fileAgain;
    if (! kvDecodeScanRequest (kvEncodeScanRequest (format, file), formatAgain, fileAgain)
        || formatAgain != format || fileAgain != file)
        std::abort();
    return 0;
}
