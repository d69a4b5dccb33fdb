#include "library/KvLibraryFiles.h"

#include <cerrno>
#include <cstdint>
#include <limits>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

bool moveFileWithoutReplacing (const juce::File& source, const juce::File& target)
{
    const auto from = source.getFullPathName();
    const auto to = target.getFullPathName();

    if (! source.existsAsFile() || target.exists())
        return false;

    // The check above can race with another program; the kernel's no-replace rename cannot.
    if (::renameat2 (AT_FDCWD, from.toRawUTF8(), AT_FDCWD, to.toRawUTF8(), RENAME_NOREPLACE) == 0)
        return true;

    if (errno != EINVAL && errno != ENOSYS)
        return false;

    // A file system without the no-replace rename: a hard link fails when the name is taken.
    if (::link (from.toRawUTF8(), to.toRawUTF8()) != 0)
        return false;

    return ::unlink (from.toRawUTF8()) == 0;
}

namespace
{
// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF, no NUL.
bool isWellFormedUtf8 (const std::uint8_t* p, std::size_t size)
{
    std::size_t i = 0;
    while (i < size)
    {
        const auto c = p[i];
        if (c == 0)
            return false;
        if (c < 0x80)
        {
            ++i;
            continue;
        }

        int extra;
        std::uint32_t min, cp;
        if ((c & 0xe0) == 0xc0) { extra = 1; min = 0x80; cp = c & 0x1fu; }
        else if ((c & 0xf0) == 0xe0) { extra = 2; min = 0x800; cp = c & 0x0fu; }
        else if ((c & 0xf8) == 0xf0) { extra = 3; min = 0x10000; cp = c & 0x07u; }
        else return false;

        if (i + (std::size_t) extra >= size)
            return false;
        for (int k = 1; k <= extra; ++k)
        {
            const auto d = p[i + (std::size_t) k];
            if ((d & 0xc0) != 0x80)
                return false;
            cp = (cp << 6) | (d & 0x3fu);
        }
        if (cp < min || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff))
            return false;
        i += (std::size_t) extra + 1;
    }
    return true;
}
} // namespace

std::unique_ptr<juce::XmlElement> parseUntrustedXml (const void* data, std::size_t size)
{
    auto* bytes = static_cast<const std::uint8_t*> (data);
    if (size >= 3 && bytes[0] == 0xef && bytes[1] == 0xbb && bytes[2] == 0xbf)
    {
        bytes += 3;
        size -= 3;
    }

    if (size == 0 || size > (std::size_t) std::numeric_limits<int>::max() || ! isWellFormedUtf8 (bytes, size))
        return nullptr;

    const auto text = juce::String::fromUTF8 (reinterpret_cast<const char*> (bytes), (int) size);

    if (text.containsIgnoreCase ("<!DOCTYPE") || text.containsIgnoreCase ("<!ENTITY"))
        return nullptr;

    // Processing instructions anywhere but the declaration at the start are refused too: the
    // framework's parser can loop without end on one inside an element.
    const auto body = text.trimStart();
    const auto declarationEnd = body.startsWith ("<?xml") ? body.indexOf ("?>") : -1;
    if (body.indexOf (declarationEnd < 0 ? 0 : declarationEnd + 2, "<?") >= 0)
        return nullptr;

    juce::XmlDocument document (text);
    return document.getDocumentElement();
}

std::unique_ptr<juce::XmlElement> parseUntrustedXml (const juce::MemoryBlock& bytes)
{
    return parseUntrustedXml (bytes.getData(), bytes.getSize());
}
