#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>

// Writers for the files the program keeps in the user's folders (settings, scales, presets, the
// library, packs). A file is never rewritten in place: the new bytes go to an exclusively created
// sibling with an unpredictable name, and only a complete sibling is renamed over the target, so
// a failed or interrupted write leaves the old file whole and no temporary file behind.

// The bytes as the target's new content. A folder in the target's place is never removed, and the
// target's folder must exist. `syncToDisk` flushes the sibling to the disk before the rename, for
// files whose loss would lose work; content the program can write again may skip it. False on
// any failure.
bool replaceFileWithBytes (const juce::File& target, const void* data, std::size_t size, bool syncToDisk = true);

// The text (UTF-8) as the target's new content, creating the target's folder when needed; an empty
// folder in the target's place is replaced (a settings folder left where the file belongs).
bool replaceFileWithText (const juce::File& target, const juce::String& text);

// Moves a file to a new name in place, refusing to replace anything already there (a file of
// that name, a case variant on a case-insensitive volume, a folder). False when nothing moved.
bool moveFileWithoutReplacing (const juce::File& source, const juce::File& target);
