#include "model/KvUserScalesFile.h"

#include "library/KvUserFileReader.h"

#include <algorithm>
#include <cstring>
#include <set>

namespace
{
const char* const rootTag = "BrimsonwerkLurvex_Scales";

// Root, "Scale", degree: the format needs three levels. The parser descends one call per level, so
// a file of nothing but opening tags would otherwise exhaust the stack.
constexpr int maxElementDepth = 8;

// Whether the text is free of declarations, of processing instructions inside elements and of
// raw angle brackets inside attribute values, and nested no deeper than the limit. Counts every
// opening tag that is not closed on the spot, so it never sees less depth than the parser would.
bool isShallowPlainMarkup (const juce::String& text)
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

bool isUsableId (long id)
{
    return id >= kvFirstUserScaleId && id <= 0xffff;
}
} // namespace

std::uint16_t nextFreeUserScaleId (const std::vector<ScaleDefinition>& scales)
{
    std::uint16_t highest = kvFirstUserScaleId - 1;
    for (const auto& s : scales)
        highest = std::max (highest, s.id);

    if (highest < 0xffff)
        return (std::uint16_t) (highest + 1);

    std::set<std::uint16_t> used;
    for (const auto& s : scales)
        used.insert (s.id);

    for (std::uint32_t id = kvFirstUserScaleId; id <= 0xffff; ++id)
        if (used.count ((std::uint16_t) id) == 0)
            return (std::uint16_t) id;

    return 0;
}

std::optional<std::vector<ScaleDefinition>> parseUserScales (const juce::String& text)
{
    if (! isShallowPlainMarkup (text))
        return std::nullopt;

    juce::XmlDocument document (text);
    const auto root = document.getDocumentElement();
    if (root == nullptr)
        return std::nullopt;

    struct Record
    {
        juce::String name;
        KvScaleDegrees degrees;
        long id;
    };

    std::vector<Record> records;

    for (const auto* element : root->getChildIterator())
    {
        if (records.size() >= kvMaxUserScales)
            break;

        if (! element->hasTagName ("Scale"))
            continue;

        Record record { element->getStringAttribute ("name"), {}, readUserDecimal (element->getStringAttribute ("id")) };

        for (const auto* degree : element->getChildIterator())
        {
            const auto value = readUserDecimal (degree->getAllSubText());
            if (value >= 0 && value <= 11)
                record.degrees.insert ((std::uint8_t) value);
        }

        if (! record.degrees.empty())
            records.push_back (std::move (record));
    }

    // Ids that were valid keep their place, also when a record before them has to be given a new
    // one: presets name their riffs' scales by these ids.
    std::set<std::uint16_t> used;
    std::vector<bool> keepsId (records.size(), false);

    for (std::size_t i = 0; i < records.size(); ++i)
        keepsId[i] = isUsableId (records[i].id) && used.insert ((std::uint16_t) records[i].id).second;

    std::uint32_t highest = used.empty() ? kvFirstUserScaleId - 1u : *used.rbegin();
    std::uint32_t lowestCandidate = kvFirstUserScaleId;
    std::vector<ScaleDefinition> result;
    result.reserve (records.size());

    for (std::size_t i = 0; i < records.size(); ++i)
    {
        auto id = (std::uint32_t) records[i].id;

        if (! keepsId[i])
        {
            if (highest < 0xffff)
            {
                id = ++highest;
            }
            else
            {
                while (lowestCandidate <= 0xffff && used.count ((std::uint16_t) lowestCandidate) != 0)
                    ++lowestCandidate;
                if (lowestCandidate > 0xffff)
                    continue;
                id = lowestCandidate;
            }
            used.insert ((std::uint16_t) id);
        }

        result.emplace_back (records[i].name, records[i].degrees, (std::uint16_t) id);
    }

    return result;
}

juce::String userScalesToText (const std::vector<ScaleDefinition>& scales)
{
    juce::XmlElement root (rootTag);

    for (const auto& s : scales)
    {
        auto* element = root.createNewChildElement ("Scale");
        element->setAttribute ("id", (int) s.id);
        element->setAttribute ("name", s.name);

        for (const auto degree : s.offsets)
            element->createNewChildElement ("I")->addTextElement (juce::String ((int) degree));
    }

    juce::XmlElement::TextFormat format;
    format.lineWrapLength = 60;
    format.newLineChars = "\r\n";
    return root.toString (format);
}
