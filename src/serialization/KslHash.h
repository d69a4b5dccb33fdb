#pragma once

#include "common/KvNameHash.h"

namespace ksl
{
// The stream's element ids are the name hash of their names.
constexpr std::uint32_t fnv1a32 (std::string_view text) noexcept { return kvNameHash (text); }
} // namespace ksl
