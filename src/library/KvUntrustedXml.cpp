#include "library/KvUntrustedXml.h"

#include <algorithm>
#include <cstring>

// Counts every opening tag that is not closed on the spot, so the scan never sees less depth than
// the parser would.
bool isPlainShallowXml (const juce::String& text, int maxElementDepth)
{
    auto p = text.getCharPointer();
    int depth = 0;

    const auto skipPast = [&p] (const char* terminator)
    {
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

        if (p.compareUpTo (juce::CharPointer_UTF8 ("<!--"), 4) == 0)
        {
            if (! skipPast ("-->"))
                return true;
            continue;
        }

        if (p.compareUpTo (juce::CharPointer_UTF8 ("<![CDATA["), 9) == 0)
        {
            if (! skipPast ("]]>"))
                return true;
            continue;
        }

        const auto next = p[1];

        if (next == '!')
            return false; // a document type or entity declaration

        if (next == '?')
        {
            // Before the root only (the declaration): inside an element, a processing instruction
            // followed by text sends the parser round in circles.
            if (depth > 0)
                return false;
            if (! skipPast ("?>"))
                return true;
            continue;
        }

        if (next == '/')
        {
            depth = std::max (0, depth - 1);
            ++p;
            continue;
        }

        // An opening tag: find its end outside quoted attribute values.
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
