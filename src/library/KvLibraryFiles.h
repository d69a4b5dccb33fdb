#pragma once

// File and XML helpers shared by the preset files, the library file, packs and legacy presets.

#include <juce_core/juce_core.h>

#include <cstddef>
#include <memory>

// Writes the bytes into a new sibling of the target and renames it over the target, so that the
// old file stays whole until the new one is complete. A folder in the target's place is never
// removed. False on any failure, with the old file as it was.
bool replaceFileWithBytes (const juce::File& target, const void* data, std::size_t size);

// Moves a file to a new name in place, refusing to replace anything already there (a file of
// that name, a case variant on a case-insensitive volume, a folder). False when nothing moved.
bool moveFileWithoutReplacing (const juce::File& source, const juce::File& target);

// Parses XML that came from outside (library and pack index files, legacy presets). A document
// with a DTD is refused: this program never writes one, and its entities are the way to make a
// small file expand into a huge one. Null when the text is refused or does not parse.
// The bytes must be well-formed UTF-8 (a byte-order mark is allowed): the framework's parser can
// run past the end of malformed text.
std::unique_ptr<juce::XmlElement> parseUntrustedXml (const void* data, std::size_t size);
std::unique_ptr<juce::XmlElement> parseUntrustedXml (const juce::MemoryBlock& bytes);
