#pragma once

#include <cstdint>
#include <string_view>

// FNV-1a 32-bit over a name's bytes (no terminator). The saved state's element ids and the
// program's MIDI command ids are both this hash of their names, so both sides share this one.
constexpr std::uint32_t kvNameHash (std::string_view text) noexcept
{
    std::uint32_t hash = 0x811c9dc5u;
    for (const char c : text)
    {
        hash ^= static_cast<std::uint8_t> (c);
        hash *= 0x01000193u;
    }
    return hash;
}
