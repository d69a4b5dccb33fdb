#pragma once

// The preset manager's private library state (KvPresetLibrary.cpp, KvPacks.cpp).

#include "library/KvPresetManager.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <vector>

struct KvPresetManager::LibraryState
{
    // What the cache knows of one preset file, with the file's identity when it was read.
    struct CachedInfo
    {
        std::uint64_t device = 0, inode = 0;
        std::int64_t size = -1, modifiedNs = 0;
        bool readable = false;
        KvPresetInfo info;
    };

    std::map<juce::String, CachedInfo> infoCache; // by full path; message thread only

    // The collections as saveContent found them: the job turns them into the file's text, so
    // the message thread only copies them.
    struct Content
    {
        KvPresetKeySet favorites;
        KvPresetKeySet smart;
        std::vector<KvPackInfo> packs;
    };

    // The library writes: saveContent leaves the latest collections here and starts a job unless
    // one runs; the job writes until nothing is left, so the file ends with the latest content.
    struct Writes
    {
        juce::CriticalSection lock;
        std::optional<Content> pending;
        bool jobRunning = false;
    };

    Writes writes;

    // The genre filter before the scan that is rebuilding it: selected genres stay selected.
    std::map<std::uint8_t, bool> previousFilter;
};
