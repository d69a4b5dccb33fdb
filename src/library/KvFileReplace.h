#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>

// Writes the bytes into a new sibling of the target and renames it over the target, so that the
// old file stays whole until the new one is complete. A folder in the target's place is never
// removed. False on any failure, with the old file as it was.
bool replaceFileWithBytes (const juce::File& target, const void* data, std::size_t size);
