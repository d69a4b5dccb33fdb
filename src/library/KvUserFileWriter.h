#pragma once

#include <juce_core/juce_core.h>

// Writes the text (UTF-8) to a new, exclusively created sibling of the target, flushes it to disk
// and renames it over the target, so that the old file stays whole until the new one is complete.
// Creates the target's folder when needed; a folder in the target's place is replaced only when
// it is empty. Returns false on any failure, leaving the old file (if any) in place and no
// temporary file behind.
bool replaceFileWithText (const juce::File& target, const juce::String& text);
