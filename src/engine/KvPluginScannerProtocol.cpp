/*
 * Packs the two texts of a scan request into one block and takes them apart again, looking for
 * each terminator before any text is built, so a truncated block is refused instead of read past
 * its end.
 */
#include "engine/KvPluginScannerProtocol.h"

juce::MemoryBlock kvEncodeScanRequest (const juce::String& formatName, const juce::String& fileOrIdentifier)
{
    juce::MemoryOutputStream stream;
    stream.writeString (formatName);
    stream.writeString (fileOrIdentifier);
    return stream.getMemoryBlock();
}

bool kvDecodeScanRequest (const juce::MemoryBlock& request, juce::String& formatName, juce::String& fileOrIdentifier)
{
    formatName = {};
    fileOrIdentifier = {};

    const auto* data = static_cast<const char*> (request.getData());
    const auto size = request.getSize();
    const auto* firstEnd = size > 0 ? static_cast<const char*> (std::memchr (data, 0, size)) : nullptr;

    if (firstEnd == nullptr)
        return false;

    const auto* second = firstEnd + 1;
    // For "VST3" and "a" the size is 7, the second text starts at 5 and 2 bytes remain; a block
    // that stops at the first terminator leaves 0.
    const auto remaining = size - (std::size_t) (second - data);
    const auto* secondEnd = remaining > 0 ? static_cast<const char*> (std::memchr (second, 0, remaining)) : nullptr;

    if (secondEnd == nullptr)
        return false;

    formatName = juce::String::fromUTF8 (data, (int) (firstEnd - data));
    fileOrIdentifier = juce::String::fromUTF8 (second, (int) (secondEnd - second));
    return true;
}
