/*
 * Loads a preset file whole and holds it against the length in its own head. readWholePresetFile
 * reads under a size limit, then asks statedStreamLength. Only a stated length above the bytes
 * present is refused, so bytes without a stream head, which state 0, pass.
 */
#include "library/KvPresetBytes.h"

#include "library/KvPresetManager.h"
#include "files/KvUserFileReader.h"
#include "serialization/KslFormat.h"

#include <cstring>
#include <stdexcept>

namespace
{
constexpr std::size_t streamHeadBytes = 18; // magic, root id, type, payload size, check byte
}

std::uint64_t statedStreamLength (const void* data, std::size_t size)
{
    const auto* bytes = static_cast<const std::uint8_t*> (data);
    if (size < streamHeadBytes || std::memcmp (bytes, ksl::streamMagic.data(), ksl::streamMagic.size()) != 0)
        return 0;

    // The payload size is stored lowest byte first, so it is gathered from byte 16 down to byte 9:
    // 2C 01 and six zeros give 300, and a length of 318.
    std::uint64_t payload = 0;
    for (int i = 7; i >= 0; --i)
        payload = (payload << 8) | bytes[9 + i];

    // Held at the maximum, because a wrapped sum could look like a short length and pass the
    // check.
    return payload > UINT64_MAX - streamHeadBytes ? UINT64_MAX : payload + streamHeadBytes;
}

juce::MemoryBlock readWholePresetFile (const juce::File& file)
{
    auto contents = readUserFile (file, KvPresetManager::maxPresetFileBytes);
    if (contents.status == KvUserFileStatus::missing)
        return {};
    if (! contents.ok())
        throw std::runtime_error ("preset file cannot be read");

    const auto stated = statedStreamLength (contents.data.getData(), contents.data.getSize());
    if (stated > contents.data.getSize())
        throw std::runtime_error ("preset file ends before its stated end");

    return std::move (contents.data);
}
