#pragma once

#include <juce_core/juce_core.h>

#include <memory>

// The framework's XML reader is written for documents the program made. Over text anyone could
// have put in the user's folders (or a damaged peer's reply) it expands the entities of a document
// type declaration without bound, descends one call per nesting level until the stack runs out,
// and goes round in circles on a processing instruction inside an element, a '<' inside a tag or a
// '>' inside a quoted value. None of these appear in what the program writes, so text holding any
// of them, or nested deeper than the caller's format ever needs, is refused before parsing.
bool isPlainShallowXml (const juce::String& text, int maxElementDepth);

// The document element of the text, or nullptr when it is refused as above or does not parse.
std::unique_ptr<juce::XmlElement> parseUntrustedXml (const juce::String& text, int maxElementDepth);
