#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <optional>

class KvManager;

// Riffs dragged between the panels: "rs" and the riff index (a riff selector: the two riffs
// exchange their contents) or "rd" and the riff index (a library riff lane: its notes are copied).
namespace Kv
{
// The run of digits at the end of a description, negated after a "-"; none without digits.
std::optional<int> trailingNumber (const juce::String& description);

// Whether the description is a riff drag ("rs" or "rd" first).
bool isRiffDescription (const juce::String& description);

// The riff 0..5 the description names when it may be dropped onto the target riff; none for any
// other description, a number outside 0..5 or the target itself.
std::optional<std::uint8_t> droppedRiff (const juce::String& description, std::uint8_t targetRiff);

// The drop itself: one undo step, under the processor's callback lock since both riffs change.
// False, with nothing changed, when the description is refused.
bool dropRiff (KvManager& manager, const juce::String& description, std::uint8_t targetRiff);
} // namespace Kv
