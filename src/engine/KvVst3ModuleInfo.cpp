#include "engine/KvVst3ModuleInfo.h"

#include "library/KvUserFileReader.h"

#include <limits>
#include <string>
#include <unordered_map>

namespace
{
// The deepest bracket nesting of the text outside strings, stopping once past the limit.
bool nestingWithinLimit (const juce::String& text)
{
    int depth = 0;
    bool inString = false, escaped = false;

    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
    {
        const auto c = *p;
        if (inString)
        {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
        }
        else if (c == '"')
            inString = true;
        else if (c == '[' || c == '{')
        {
            if (++depth > kvMaxModuleInfoNesting)
                return false;
        }
        else if (c == ']' || c == '}')
            --depth;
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

    if (! nestingWithinLimit (jsonText))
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
    static std::unordered_map<std::string, bool> vst3InstrumentCache = []
    {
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
