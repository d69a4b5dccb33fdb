/*
 * Turns the user scale list into XML text and back, and picks ids for new scales. Reading refuses
 * unsuitable markup through parseUntrustedXml, gathers the usable records, then settles ids in two
 * passes: the first reserves valid ids, the second fills the gaps. Writing builds an element tree
 * from the list and lets JUCE format it. No state survives between calls.
 */
#include "library/KvUserScalesFile.h"

#include "files/KvUntrustedXml.h"
#include "files/KvUserFileReader.h"

#include <algorithm>
#include <set>

namespace
{
const char* const rootTag = "BrimsonwerkLurvex_Scales";

// Root, "Scale", degree: the format needs three levels.
constexpr int maxElementDepth = 8;

// The test runs on the wide value before any narrowing: 65604 cast to 16 bits would wrap to 68 and
// pass for a valid id.
bool isUsableId (long id)
{
    return id >= kvFirstUserScaleId && id <= 0xffff;
}
} // namespace

std::uint16_t nextFreeUserScaleId (const std::vector<ScaleDefinition>& scales)
{
    // Starting one below the first user id makes an empty list yield exactly that first id.
    std::uint16_t highest = kvFirstUserScaleId - 1;
    for (const auto& s : scales)
        highest = std::max (highest, s.id);

    if (highest < 0xffff)
        return (std::uint16_t) (highest + 1);

    std::set<std::uint16_t> used;
    for (const auto& s : scales)
        used.insert (s.id);

    // The counter is 32 bits wide because a 16-bit one would wrap from 65535 to 0 and the loop
    // would never end.
    for (std::uint32_t id = kvFirstUserScaleId; id <= 0xffff; ++id)
        if (used.count ((std::uint16_t) id) == 0)
            return (std::uint16_t) id;

    return 0;
}

std::optional<std::vector<ScaleDefinition>> parseUserScales (const juce::String& text)
{
    const auto root = parseUntrustedXml (text, maxElementDepth);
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
        // The limit counts records kept so far, so elements skipped below do not use it up.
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

    // insert reports false for a repeat, so the first holder of an id keeps it. Ids 70, 70, 5 give
    // true, false, false; the pass below then assigns 71 and 72 to the last two.
    for (std::size_t i = 0; i < records.size(); ++i)
        keepsId[i] = isUsableId (records[i].id) && used.insert ((std::uint16_t) records[i].id).second;

    std::uint32_t highest = used.empty() ? kvFirstUserScaleId - 1u : *used.rbegin();
    std::uint32_t lowestCandidate = kvFirstUserScaleId;
    std::vector<ScaleDefinition> result;
    result.reserve (records.size());

    for (std::size_t i = 0; i < records.size(); ++i)
    {
        // For a record that does not keep its id this value is a placeholder, replaced below
        // before use.
        auto id = (std::uint32_t) records[i].id;

        if (! keepsId[i])
        {
            if (highest < 0xffff)
            {
                id = ++highest;
            }
            else
            {
                // The candidate only moves forward, so all records together scan the range once.
                // With 68 and 65535 taken, the next record gets 69.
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

    // A document without usable records gives an empty list, which callers can tell apart from
    // nullopt.
    return result;
}

juce::String userScalesToText (const std::vector<ScaleDefinition>& scales)
{
    juce::XmlElement root (rootTag);

    for (const auto& s : scales)
    {
        // The root owns the new child; this pointer only fills it in.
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
