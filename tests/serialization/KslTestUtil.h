#pragma once

// Helpers for the stream library tests: write a stream into bytes, read bytes back, and build
// byte vectors by hand, field by field.

#include "serialization/Ksl.h"

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace ksl::test
{
using Bytes = std::vector<std::uint8_t>;

inline Bytes toBytes (const juce::MemoryOutputStream& out)
{
    const auto* data = static_cast<const std::uint8_t*> (out.getData());
    return Bytes (data, data + out.getDataSize());
}

inline Bytes toBytes (const juce::MemoryBlock& block)
{
    const auto* data = static_cast<const std::uint8_t*> (block.getData());
    return Bytes (data, data + block.getSize());
}

inline juce::MemoryBlock toBlock (const Bytes& bytes)
{
    return juce::MemoryBlock (bytes.data(), bytes.size());
}

// The complete stream a root writer produces when fill writes into it.
inline Bytes writeStream (const std::function<void (ksl::Writer&)>& fill)
{
    juce::MemoryOutputStream out;
    {
        ksl::Writer root (out);
        fill (root);
        root.closeElement();
    }
    return toBytes (out);
}

inline std::string hex (const Bytes& bytes)
{
    static const char* digits = "0123456789abcdef";
    std::string text;
    for (std::size_t i = 0; i < bytes.size(); ++i)
    {
        if (i > 0)
            text += ' ';
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 15];
    }
    return text;
}

inline Bytes fromHex (std::string_view text)
{
    Bytes bytes;
    int nibbles = 0, value = 0;
    for (const char c : text)
    {
        int digit = -1;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        if (digit < 0)
            continue;
        value = value * 16 + digit;
        if (++nibbles == 2)
        {
            bytes.push_back ((std::uint8_t) value);
            nibbles = value = 0;
        }
    }
    return bytes;
}

// Builds entries byte by byte, for streams the writer would never produce.
class ByteBuilder
{
public:
    ByteBuilder& u8 (std::uint64_t v) { return le (v, 1); }
    ByteBuilder& u16 (std::uint64_t v) { return le (v, 2); }
    ByteBuilder& u32 (std::uint64_t v) { return le (v, 4); }
    ByteBuilder& u64 (std::uint64_t v) { return le (v, 8); }
    ByteBuilder& raw (const Bytes& more)
    {
        for (const auto b : more) // (a range insert here trips a false GCC 12 overflow warning)
            bytes.push_back (b);
        return *this;
    }
    ByteBuilder& text (std::string_view s)
    {
        bytes.insert (bytes.end(), s.begin(), s.end());
        return *this;
    }

    // An element entry with a correct check byte, or the given one.
    ByteBuilder& element (std::uint32_t id, const Bytes& payload, int check = -1)
    {
        u32 (id).u8 (0).u64 (payload.size());
        u8 (check >= 0 ? (std::uint8_t) check : ksl::checkByte (id, 0, payload.size()));
        return raw (payload);
    }
    ByteBuilder& small (std::uint32_t id, ksl::ValueKind kind, const Bytes& payload)
    {
        return u32 (id).u8 (0x10).u8 (payload.size()).u8 ((std::uint8_t) kind).raw (payload);
    }
    ByteBuilder& sized (std::uint32_t id, ksl::ValueKind kind, const Bytes& payload)
    {
        return u32 (id).u8 (0x11).u32 (payload.size()).u8 ((std::uint8_t) kind).raw (payload);
    }
    ByteBuilder& block (std::uint32_t id, ksl::EntryType type, const Bytes& payload)
    {
        return u32 (id).u8 ((std::uint8_t) type).u64 (payload.size()).raw (payload);
    }
    // A list whose items are given as their bodies.
    ByteBuilder& list (std::uint32_t id, const std::vector<Bytes>& items)
    {
        ByteBuilder body;
        for (const auto& item : items)
            body.u64 (item.size()).raw (item);
        return block (id, ksl::EntryType::List, body.bytes);
    }
    // A compact list item entry.
    ByteBuilder& item (std::uint32_t id, ksl::ValueKind kind, const Bytes& payload)
    {
        return u32 (id).u32 (payload.size()).u8 ((std::uint8_t) kind).raw (payload);
    }

    // A complete stream around this builder's bytes as the root payload.
    Bytes stream() const
    {
        ByteBuilder head;
        head.text ("kvst").u32 (0).u8 (0).u64 (bytes.size()).u8 (ksl::checkByte (0, 0, bytes.size()));
        return head.raw (bytes).bytes;
    }

    Bytes bytes;

private:
    ByteBuilder& le (std::uint64_t v, int n)
    {
        for (int i = 0; i < n; ++i)
            bytes.push_back ((std::uint8_t) (v >> (8 * i)));
        return *this;
    }
};

// Owns the input a reader works on.
struct StreamFixture
{
    explicit StreamFixture (Bytes streamBytes)
        : bytes (std::move (streamBytes)), input (bytes.data(), bytes.size(), false), reader (input) {}

    Bytes bytes;
    juce::MemoryInputStream input;
    ksl::Reader reader;
};

// Runs fn and returns the what() text of the ksl error it throws ("" when none).
template <typename Fn>
std::string errorText (Fn&& fn)
{
    try
    {
        fn();
    }
    catch (const ksl::SerializationError& e)
    {
        return e.what();
    }
    return {};
}
} // namespace ksl::test
