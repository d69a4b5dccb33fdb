#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <memory>

// The framework's XML reader is written for documents the program made. Over text anyone could
// have put in the user's folders (or a damaged peer's reply) it expands the entities of a document
// type declaration without bound, descends one call per nesting level until the stack runs out,
// goes round in circles on a processing instruction inside an element, a '<' inside a tag or a '>'
// inside a quoted value, and can run past the end of malformed UTF-8. None of these appear in what
// the program writes, so text holding any of them, or nested deeper than the caller's format ever
// needs, is refused before parsing.
constexpr int kvDefaultMaxXmlDepth = 32;

bool isPlainShallowXml (const juce::String& text, int maxElementDepth);

// The document element, or nullptr when the text is refused as above or does not parse.
std::unique_ptr<juce::XmlElement> parseUntrustedXml (const juce::String& text, int maxElementDepth = kvDefaultMaxXmlDepth);
// The same over raw bytes, which must be well-formed UTF-8 (a byte-order mark is allowed).
std::unique_ptr<juce::XmlElement> parseUntrustedXml (const void* data, std::size_t size, int maxElementDepth = kvDefaultMaxXmlDepth);
std::unique_ptr<juce::XmlElement> parseUntrustedXml (const juce::MemoryBlock& bytes, int maxElementDepth = kvDefaultMaxXmlDepth);
