#pragma once

// Reading a pack archive ("qvpack") into memory, with every check made before anything of it is
// written: the import job's first half, and what the pack fuzzer drives.

#include "library/KvPresetManager.h"

#include <juce_core/juce_core.h>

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

// False for anything that is not a pack archive this program can take whole: no or a damaged
// index, an entry over its bound, a preset name that could leave the User folder or repeats, a
// preset that would not load. The cover is not read here.
bool readPackArchive (juce::ZipFile& zip, KvPackArchive& pack);

// Whether the bytes start as a PNG file does: the one kind of cover the library keeps.
bool hasPngSignature (const juce::MemoryBlock& bytes);

// The record's place in the pack list, or -1 once it is gone: answers that come later (dialogs,
// questions, image jobs) find their pack by it, since the packs may have moved meanwhile.
std::int16_t indexOfPack (const KvPresetManager& presets, const KvPackInfo* record);
