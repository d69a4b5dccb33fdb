// libFuzzer target: a pack archive's reading and checks (the import's first half) over arbitrary
// bytes, and the legacy preset conversion that the import applies to old presets.
#include "library/KvLegacyPresets.h"
#include "library/KvPackArchive.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    {
        juce::MemoryInputStream archive (data, size, false);
        KvPackArchive pack;
        if (readPackArchive (archive, pack))
            for (const auto& preset : pack.presets)
                if (KvPresetManager::getPresetNameProblem (preset.name).isNotEmpty() || ! hasPresetStructure (preset.bytes))
                    std::abort();
    }

    // The same bytes as an old XML preset.
    juce::MemoryInputStream in (data, size, false);
    juce::MemoryOutputStream out;
    if (importLegacyPreset (in, out) && ! hasPresetStructure (out.getMemoryBlock()))
        std::abort();
    return 0;
}
