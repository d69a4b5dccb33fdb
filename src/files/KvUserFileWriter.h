#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <functional>

// Writers for the files the program keeps in the user's folders (settings, scales, presets, the
// library, packs). A file is never rewritten in place: the new bytes go to an exclusively created
// sibling "NAME.tmp-XXXXXXXX" (eight hex digits, unpredictable), and only a complete sibling is
// renamed over the target, so a failed or interrupted write leaves the old file whole. A writer
// holds an advisory lock on its sibling while it writes, which tells a sibling of a write in
// progress (elsewhere) from one left by a process that was killed.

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

// replaceFileWithBytes in two steps, for a set of files that must all be complete before any
// replaces its target (a pack's presets): write() leaves the complete sibling, commit() renames
// it over the target. A sibling not committed is removed when the object goes.
class KvStagedFile
{
public:
    KvStagedFile() = default;
    ~KvStagedFile();
    KvStagedFile (KvStagedFile&& other) noexcept;
    KvStagedFile& operator= (KvStagedFile&& other) noexcept;
    KvStagedFile (const KvStagedFile&) = delete;
    KvStagedFile& operator= (const KvStagedFile&) = delete;

    // False on any failure, with nothing left behind.
    bool write (const juce::File& target, const void* data, std::size_t size, bool syncToDisk = true);
    bool commit();
    void discard();

    const juce::File& getTarget() const noexcept { return target; }

private:
    juce::File target;
    juce::String siblingPath; // empty when nothing is staged
};

// Removes from the folder (not below it) the siblings that writes killed before their rename left
// behind: regular files named NAME.tmp- followed by one to eight hex digits, where isOwnFile (NAME)
// is true, and that no writer holds. Called at start for the program's own folders and files only.
// Returns how many were removed.
int removeInterruptedWrites (const juce::File& folder, const std::function<bool (const juce::String&)>& isOwnFile);
