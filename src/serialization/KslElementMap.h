#pragma once

// Rewrites one value of a stored "kvst" stream without understanding the rest: the root's
// top-level entries are read into memory with their headers and payload bytes as they are, one
// entry's payload can be replaced, and a complete stream is written again with sizes and check
// bytes made to fit. Child elements travel as raw bytes.

#include "serialization/KslDetail.h"
#include "serialization/KslErrors.h"
#include "serialization/KslFormat.h"

#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>
#include <unordered_map>
#include <variant>
#include <vector>

namespace ksl
{
class ElementMap
{
public:
    // Reads the whole input. Throws SerializationFormatError ("wrong format structure") on a bad
    // head, an unknown entry type, a top-level element whose check byte does not match, or any
    // stated size that runs past its container: a damaged stream is never rewritten as valid.
    ElementMap (juce::InputStream& input, juce::OutputStream& output);

    // Overwrites the three payload bytes of the Bytes value with that id.
    void replaceBytes (std::uint32_t id, const std::array<std::uint8_t, 3>& bytes);

    // Recomputes the root's payload size and check byte; returns the payload size plus 14
    // (the stream's length without its magic).
    std::uint64_t computeSize();

    // Writes the root header and every entry (the caller writes the magic first).
    void writeTo (juce::OutputStream& out);
    void writeTo() { writeTo (output); }

    std::size_t getNumEntries() const noexcept { return entries.size(); }

private:
    using Payload = std::variant<juce::MemoryBlock,
                                 SerializationV2Detail::PayloadBuffer<8>,
                                 SerializationV2Detail::PayloadBuffer<64>,
                                 std::vector<std::uint8_t>>;

    struct Entry
    {
        std::uint32_t id = 0;
        EntryType type = EntryType::Element;
        std::uint64_t sizeField = 0; // as stored: payload size or total size
        std::uint8_t checkByte = 0;  // elements
        std::uint8_t kind = 0;       // values
        Payload payload;
    };

    static std::size_t payloadSize (const Payload& payload) noexcept;
    static const void* payloadData (const Payload& payload) noexcept;

    juce::OutputStream& output;
    std::uint32_t rootId = 0;
    std::uint8_t rootType = 0;
    std::uint8_t rootCheckByte = 0;
    std::uint64_t rootPayloadSize = 0;

    // Stored order is kept, so a rewrite changes nothing but the replaced value.
    std::vector<Entry> entries;
    std::unordered_map<std::uint32_t, std::size_t> indexById;
};
} // namespace ksl
