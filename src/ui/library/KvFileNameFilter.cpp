#include "ui/library/KvFileNameFilter.h"

#include <clocale>
#include <cwctype>
#include <locale.h>

namespace
{
// The framework's wide-character tests (like the C library's) follow the process locale, which
// in the default "C" locale knows no letter beyond ASCII. The classification here comes from a
// UTF-8 locale of its own, whatever the process locale is.
bool isLetterOrDigit (juce::juce_wchar c)
{
    if (c < 128)
        return juce::CharacterFunctions::isLetterOrDigit ((char) c);

    static const locale_t utf8 = [] {
        auto l = newlocale (LC_CTYPE_MASK, "C.UTF-8", (locale_t) 0);
        return l != (locale_t) 0 ? l : newlocale (LC_CTYPE_MASK, "en_US.UTF-8", (locale_t) 0);
    }();
    if (utf8 != (locale_t) 0)
        return iswalnum_l ((wint_t) c, utf8) != 0;
    // Without any UTF-8 locale: Latin-1 letters and everything above Latin-1 but the
    // punctuation and symbol blocks.
    if (c < 0x100)
        return c >= 0xc0 && c != 0xd7 && c != 0xf7;
    return ! (c >= 0x2000 && c < 0x2c00) && ! (c >= 0x3000 && c < 0x3040) && ! (c >= 0xfe30 && c < 0xfe70) && ! (c >= 0xff00 && c < 0xff10);
}
} // namespace

juce::String KvFileNameFilter::filter (const juce::String& input, const juce::String& extraCharacters)
{
    juce::String result;
    result.preallocateBytes (input.getNumBytesAsUTF8());
    for (auto p = input.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        if (isLetterOrDigit (c) || extraCharacters.containsChar (c))
            result << juce::String::charToString (c);
    }
    return result;
}

juce::String KvFileNameFilter::filterNewText (juce::TextEditor&, const juce::String& newInput)
{
    return filter (newInput, extraCharacters);
}
