#pragma once

// File and XML helpers shared by the preset files, the library file, packs and legacy presets.

#include "library/KvFileReplace.h"

#include <juce_core/juce_core.h>

#include <cstddef>
#include <memory>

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
