#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>

// Identity of a MIDI-learnable command: the FNV-1a 32-bit hash of its kebab-case key
// ("trigger-mode" -> 0x0A24E631). The same ids key the host-parameter tables of the manager.
enum class KvMidiCommandId : std::uint32_t
{
};

// Stored wherever "no command" has to be expressed; no key hashes to it.
inline constexpr KvMidiCommandId kvNoMidiCommand = static_cast<KvMidiCommandId> (0xFFFFFFFFu);

// FNV-1a 32-bit over the key's bytes (no terminator).
constexpr std::uint32_t kvFnv1a32 (std::string_view text) noexcept
{
    std::uint32_t hash = 0x811c9dc5u;
    for (const char c : text)
    {
        hash ^= static_cast<std::uint8_t> (c);
        hash *= 0x01000193u;
    }
    return hash;
}

constexpr KvMidiCommandId kvMidiCommandId (std::string_view key) noexcept
{
    return static_cast<KvMidiCommandId> (kvFnv1a32 (key));
}
