#pragma once

// What the library tests share: the stand-in for the library view, which is the drag container
// that rows and lanes start their drags through, and the cleanup of the temporary library.

#include "library/KvPresetManager.h"
#include "model/manager/KvManager.h"
#include "support/TestSupport.h"
#include "ui/library/KvPresetList.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace librarytest
{
struct LibraryHost : juce::Component, juce::DragAndDropContainer
{
};

// The component the list's tree made for the row of the key, null while the row is out of view.
inline KvPresetList::PresetItem::PresetComponent* findRowComponent (KvPresetList& list, const juce::String& key)
{
    lurvex::test::pumpMessages (20);
    std::function<KvPresetList::PresetItem::PresetComponent*(juce::Component&)> find = [&] (juce::Component& c)
        -> KvPresetList::PresetItem::PresetComponent* {
        if (auto* p = dynamic_cast<KvPresetList::PresetItem::PresetComponent*> (&c); p != nullptr && p->item.presetKey == key)
            return p;
        for (auto* child : c.getChildren())
            if (auto* p = find (*child))
                return p;
        return nullptr;
    };
    return find (list);
}

// Waits for the manager's library writes, then empties the user presets and the library file.
inline void resetLibraryFolders (KvManager& manager)
{
    lurvex::test::pumpMessagesUntil ([&] { return manager.threadPool->getNumJobs() == 0; }, 5000);
    auto& presets = *manager.presetManager;
    presets.userFolder.deleteRecursively();
    presets.userFolder.createDirectory();
    presets.libraryFile.deleteFile();
}
} // namespace librarytest
