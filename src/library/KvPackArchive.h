#pragma once

// Reading a pack archive ("qvpack"), with every check made before anything of it is kept: the
// import job's first half, and what the pack fuzzer drives.

#include "library/KvPresetManager.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <vector>

struct KvPackArchivePreset
{
    juce::String name;       // a plain file name (checked)
    juce::MemoryBlock bytes; // a whole current preset (old XML presets already converted)
};

struct KvPackArchive
{
    KvPackInfo record;                        // name, author, description and the index's image name
    std::vector<KvPackArchivePreset> presets; // in index order, names unique
};

// What an archive may make the program inflate in all, index and cover included: a few times the
// largest real pack (every factory preset in one pack is about 15 MB).
constexpr std::size_t kvMaxPackInflatedBytes = 64u << 20;

// Reads the archive's index into the record and hands its presets to onPreset one at a time, in
// index order, so that no more than one preset is held. False, at the first one, for anything
// that is not a pack archive this program can take whole: no or a damaged index, entries that
// overlap (one compressed body read as several), an entry over its bound or the archive over
// kvMaxPackInflatedBytes, a preset name that could leave the User folder or repeats, a preset
// that would not load or carries bytes after its root element, or onPreset returning false. The
// presets handed over before a refusal are the caller's to undo. The cover is not read here.
bool readPackArchive (juce::InputStream& archive, KvPackInfo& record,
                      const std::function<bool (KvPackArchivePreset&&)>& onPreset);

// The same, every preset collected in memory.
bool readPackArchive (juce::InputStream& archive, KvPackArchive& pack);

// Whether the bytes start as a PNG file does: the one kind of cover the library keeps.
bool hasPngSignature (const juce::MemoryBlock& bytes);

// The record's place in the pack list, or -1 once it is gone: answers that come later (dialogs,
// questions, image jobs) find their pack by it, since the packs may have moved meanwhile.
std::int16_t indexOfPack (const KvPresetManager& presets, const KvPackInfo* record);
