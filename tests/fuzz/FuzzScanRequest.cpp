// libFuzzer target: reading a plug-in scan request from arbitrary bytes (memory safety under the
// sanitizers), and the framing: a request of two ASCII texts reads back exactly as sent. Texts that
// are not valid UTF-8 are the string class's to repair and are not compared.
#include "engine/KvPluginScannerProtocol.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    juce::String format, file;
    if (! kvDecodeScanRequest (juce::MemoryBlock (data, size), format, file))
    {
        if (format.isNotEmpty() || file.isNotEmpty())
            std::abort();
        return 0;
    }

    const auto* text = reinterpret_cast<const char*> (data);
    const auto framedLength = std::strlen (text) + 1 + std::strlen (text + std::strlen (text) + 1) + 1;
    if (! std::all_of (data, data + framedLength, [] (std::uint8_t c) { return c < 0x80; }))
        return 0;

    const auto sent = kvEncodeScanRequest (format, file);
    if (sent.getSize() != framedLength || std::memcmp (sent.getData(), data, framedLength) != 0)
        std::abort();
    return 0;
}
