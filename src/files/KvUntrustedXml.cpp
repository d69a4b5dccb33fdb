#include "files/KvUntrustedXml.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>

// Counts every opening tag that is not closed on the spot, so the scan never sees less depth than
// the parser would.
bool isPlainShallowXml (const juce::String& text, int maxElementDepth)
{
    auto p = text.getCharPointer();
    int depth = 0;
    bool elementSeen = false;

    const auto skipPast = [&p] (const char* terminator) {
        const auto at = p.indexOf (juce::CharPointer_UTF8 (terminator));
        if (at < 0)
            return false;
        p += at + (int) std::strlen (terminator);
        return true;
    };

    while (! p.isEmpty())
    {
        if (*p != '<')
        {
            ++p;
            continue;
        }

        // Unterminated, a comment or CDATA section would hide from this scan what the parser,
        // having taken its start as part of something else, goes on to read.
        if (p.compareUpTo (juce::CharPointer_UTF8 ("<!--"), 4) == 0)
        {
            if (! skipPast ("-->"))
                return false;
            continue;
        }

        if (p.compareUpTo (juce::CharPointer_UTF8 ("<![CDATA["), 9) == 0)
        {
            if (! skipPast ("]]>"))
                return false;
            continue;
        }

        const auto next = p[1];

        if (next == '!')
            return false; // a document type or entity declaration

        if (next == '?')
        {
            // Before the root only (the declaration): inside an element, a processing instruction
            // followed by text sends the parser round in circles. Stray closing tags can bring
            // this scan's depth back to nought while the parser is still inside an element, so
            // any instruction after the first tag is refused.
            if (elementSeen)
                return false;
            if (! skipPast ("?>"))
                return true;
            continue;
        }

        if (next == '/')
        {
            // The parser reads a closing tag up to its '>': one holding another tag would let
            // this scan and the parser part ways.
            depth = std::max (0, depth - 1);
            p += 2;
            while (! p.isEmpty() && *p != '>')
            {
                if (*p == '<')
                    return false;
                ++p;
            }
            continue;
        }

        // An opening tag: find its end outside quoted attribute values.
        elementSeen = true;
        ++p;
        juce::juce_wchar quote = 0;
        juce::juce_wchar previous = 0;

        while (! p.isEmpty())
        {
            const auto c = *p;
            // A tag never holds another one: raw, it would let this scan and the parser part ways.
            if (c == '<')
                return false;
            if (quote != 0)
            {
                // Written files escape it, as they escape '<'.
                if (c == '>')
                    return false;
                if (c == quote)
                    quote = 0;
            }
            else if (c == '"' || c == '\'')
            {
                quote = c;
            }
            else if (c == '>')
            {
                break;
            }
            previous = c;
            ++p;
        }

        if (previous != '/' && ++depth > maxElementDepth)
            return false;
    }

    return true;
}

std::unique_ptr<juce::XmlElement> parseUntrustedXml (const juce::String& text, int maxElementDepth)
{
    if (! isPlainShallowXml (text, maxElementDepth))
        return nullptr;

    juce::XmlDocument document (text);
    return document.getDocumentElement();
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
        if ((c & 0xe0) == 0xc0)
        {
            extra = 1;
            min = 0x80;
            cp = c & 0x1fu;
        }
        else if ((c & 0xf0) == 0xe0)
        {
            extra = 2;
            min = 0x800;
            cp = c & 0x0fu;
        }
        else if ((c & 0xf8) == 0xf0)
        {
            extra = 3;
            min = 0x10000;
            cp = c & 0x07u;
        }
        else
            return false;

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

std::unique_ptr<juce::XmlElement> parseUntrustedXml (const void* data, std::size_t size, int maxElementDepth)
{
    auto* bytes = static_cast<const std::uint8_t*> (data);
    if (size >= 3 && bytes[0] == 0xef && bytes[1] == 0xbb && bytes[2] == 0xbf)
    {
        bytes += 3;
        size -= 3;
    }

    if (size == 0 || size > (std::size_t) std::numeric_limits<int>::max() || ! isWellFormedUtf8 (bytes, size))
        return nullptr;

    return parseUntrustedXml (juce::String::fromUTF8 (reinterpret_cast<const char*> (bytes), (int) size), maxElementDepth);
}

std::unique_ptr<juce::XmlElement> parseUntrustedXml (const juce::MemoryBlock& bytes, int maxElementDepth)
{
    return parseUntrustedXml (bytes.getData(), bytes.getSize(), maxElementDepth);
}
