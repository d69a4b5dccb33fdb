// libFuzzer target: the user scales file's reader over arbitrary text. Whatever the file holds, the
// list must be one the model can use: at most the cap, ids unique and 68 or more, every record
// with at least one degree in 0..11; and writing it out and reading it again gives the same list.
#include "library/KvUserScalesFile.h"

#include <cstdlib>
#include <set>

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    if (size > kvMaxScalesFileBytes)
        return 0;

    const auto text = juce::String::createStringFromData (data, (int) size);
    const auto list = parseUserScales (text);

    if (! list)
        return 0;

    if (list->size() > kvMaxUserScales)
        std::abort();

    std::set<std::uint16_t> ids;

    for (const auto& s : *list)
    {
        if (s.id < kvFirstUserScaleId || ! ids.insert (s.id).second || s.offsets.empty() || *s.offsets.rbegin() > 11)
            std::abort();
    }

    // Names that hold characters XML cannot carry (control characters) may not survive the trip;
    // the ids and degrees always do.
    const auto again = parseUserScales (userScalesToText (*list));
    if (! again || again->size() != list->size())
        std::abort();

    for (std::size_t i = 0; i < list->size(); ++i)
        if ((*again)[i].id != (*list)[i].id || (*again)[i].offsets != (*list)[i].offsets)
            std::abort();

    return 0;
}
