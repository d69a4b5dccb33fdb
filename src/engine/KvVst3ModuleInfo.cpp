#include "engine/KvVst3ModuleInfo.h"

#include "files/KvUserFileReader.h"

#include <limits>
#include <string>
#include <unordered_map>

namespace
{
// Text the JSON reader can take without harm. The reader recurses once per bracket, so deeper
// nesting than the limit is refused; and after a minus sign it reads one character without
// looking for the end of the text, so a minus followed by nothing but white space would have it
// read past the end. The reader takes strings in single quotes as well as double ones: brackets
// inside either kind do not count.
bool safeForJsonReader (const juce::String& text)
{
    int depth = 0;
    juce::juce_wchar quote = 0;
    bool escaped = false;

    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
    {
        const auto c = *p;
        if (quote != 0)
        {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == quote)
                quote = 0;
        }
        else if (c == '"' || c == '\'')
            quote = c;
        else if (c == '[' || c == '{')
        {
            if (++depth > kvMaxModuleInfoNesting)
                return false;
        }
        else if (c == ']' || c == '}')
            --depth;
        else if (c == '-')
        {
            auto next = p + 1;
            while (juce::CharacterFunctions::isWhitespace (*next))
                ++next;
            if (next.isEmpty())
                return false;
        }
    }
    return true;
}

bool namesInstrument (const juce::String& subCategory)
{
    return subCategory.containsIgnoreCase ("Instrument") || subCategory.containsIgnoreCase ("Synth");
}
} // namespace

bool moduleInfoDeclaresInstrument (const juce::String& jsonText)
{
    // Text read from a file may hold bytes that are no UTF-8; walking it by characters (as the
    // JSON reader does) would run past its end.
    if (! juce::CharPointer_UTF8::isValidString (jsonText.toRawUTF8(), std::numeric_limits<int>::max()))
        return false;

    if (! safeForJsonReader (jsonText))
        return false;

    const auto parsed = juce::JSON::parse (jsonText);
    if (! parsed.isObject())
        return false;

    const auto* classes = parsed.getProperty ("Classes", {}).getArray();
    if (classes == nullptr)
        return false;

    for (const auto& c : *classes)
    {
        if (! c.isObject())
            continue;

        if (const auto* subCategories = c.getProperty ("Sub Categories", {}).getArray())
            for (const auto& s : *subCategories)
                if (namesInstrument (s.toString()))
                    return true;
    }
    return false;
}

bool hasInstrumentSubCategory (const juce::File& bundle)
{
    const auto contents = readUserFile (bundle.getChildFile ("Contents/moduleinfo.json"), kvMaxModuleInfoBytes);
    return contents.ok() && moduleInfoDeclaresInstrument (contents.asText());
}

bool isVst3Instrument (const juce::String& path)
{
    static std::unordered_map<std::string, bool> vst3InstrumentCache = [] {
        std::unordered_map<std::string, bool> cache;
        cache.max_load_factor (1.0f);
        cache.rehash (8);
        return cache;
    }();

    const auto key = path.toStdString();
    if (const auto found = vst3InstrumentCache.find (key); found != vst3InstrumentCache.end())
        return found->second;

    const juce::File file (path);
    const bool answer = file.getFileExtension().toLowerCase() == ".vst3" && hasInstrumentSubCategory (file);
    vst3InstrumentCache.emplace (key, answer);
    return answer;
}
