#pragma once

// A preset file's bytes, whole. The stream reader reads what it finds and takes a stream that
// ends early as one whose later entries are missing, so a preset whose write was cut short would
// load as another state without a word: preset files are checked against the length their root
// states before anything of them is read.

#include <juce_core/juce_core.h>

#include <cstddef>
#include <cstdint>

// The length a "kvst" stream states for itself (its head and the root's payload), or 0 when the
// bytes do not start with a stream head.
std::uint64_t statedStreamLength (const void* data, std::size_t size);

// The preset file's bytes. A missing file reads as no bytes, which the stream reader refuses like
// any damaged preset; a file that cannot be read, is larger than any preset, or ends before its
// stated end throws std::runtime_error. Bytes that are no stream (an old XML preset) are returned
// as they are.
juce::MemoryBlock readWholePresetFile (const juce::File& file);
