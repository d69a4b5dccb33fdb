#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>

// The reader for every file the user can put where the program looks: the settings file, and
// the library, scales, presets, packs and saved state. Such a path may name anything: a FIFO
// (whose open blocks until a writer comes), a device such as /dev/zero (endless), a folder, or a
// file far larger than any the program writes. Only a regular file is read, the open never
// blocks, and no more than the caller's limit plus one byte is ever read, so a hostile or
// damaged file costs at most that much memory and returns at once.
enum class KvUserFileStatus
{
    ok,
    missing,         // nothing at the path
    notARegularFile, // a folder, FIFO, device or socket (links are followed to what they name)
    tooLarge,        // more than the limit
    readError        // anything else the system refused
};

struct KvUserFileContents
{
    KvUserFileStatus status = KvUserFileStatus::missing;
    juce::MemoryBlock data; // the whole file when status is ok, else empty

    bool ok() const noexcept { return status == KvUserFileStatus::ok; }
    // The bytes as text: UTF-8, or UTF-16 when a byte-order mark says so.
    juce::String asText() const;
};

KvUserFileContents readUserFile (const juce::File& file, std::size_t maxBytes);

// The C library's decimal conversion (leading blanks, a sign, digits; 0 when none) for numbers
// read from such files, with values that do not fit a long held at its ends instead of undefined.
long readUserDecimal (const juce::String& text);
