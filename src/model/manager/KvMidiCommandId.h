#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>

#include "common/KvNameHash.h"

// Identity of a MIDI-learnable command: the FNV-1a 32-bit hash of its kebab-case key
// ("trigger-mode" -> 0x0A24E631). The same ids key the host-parameter tables of the manager.
enum class KvMidiCommandId : std::uint32_t
{
};

// Stored wherever "no command" has to be expressed; no key hashes to it.
inline constexpr KvMidiCommandId kvNoMidiCommand = static_cast<KvMidiCommandId> (0xFFFFFFFFu);

constexpr KvMidiCommandId kvMidiCommandId (std::string_view key) noexcept
{
    return static_cast<KvMidiCommandId> (kvNameHash (key));
}
