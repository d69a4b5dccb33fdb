// libFuzzer target: the library file "library.kvx" read by the preset manager over arbitrary bytes.
#include "engine/KvPlayhead.h"
#include "library/KvPresetManager.h"
#include "model/manager/KvManager.h"
#include "fuzz/ManagerFuzzTarget.h"

#include <juce_events/juce_events.h>

#include <cstdlib>

namespace
{
struct Target
{
    KvPlayhead playhead;
    KvManager manager { nullptr, playhead };
};

Target* target = nullptr;
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    target = lurvex::fuzz::startManagerTarget<Target>();
    // Every read of the library file rescans the presets, and with the factory set that is some
    // 300 files per input, none of which the input names or changes.
    target->manager.presetManager->factoryPresets.clear();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    auto& presets = *target->manager.presetManager;
    presets.libraryFile.replaceWithData (data, size);
    presets.loadLibrary();

    // Whatever was read, no key or cover name leads out of its folder.
    for (const auto* keys : { &presets.favoritePresets, &presets.smartPresets })
        for (const auto& key : *keys)
            if (! presets.getPresetFilePath (key).isAChildOf (presets.userFolder.getParentDirectory()))
                std::abort();
    for (const auto& pack : presets.packs)
        if (pack->imageName.isNotEmpty() && ! presets.imageCacheFolder.getChildFile (pack->imageName + ".png").isAChildOf (presets.imageCacheFolder))
            std::abort();
    return 0;
}
