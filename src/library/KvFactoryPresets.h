#pragma once

// The factory presets the program carries inside itself: their names, and the lookup of their
// bytes. The bytes are made at build time by tools/factory-presets from the program's own genre
// generator and preset writer, and embedded by src/resources/factory.

#include <juce_core/juce_core.h>

#include <array>
#include <vector>

namespace kvfactory
{
// The six style families, 50 presets each, in the order of the install table.
inline constexpr std::array<const char*, 6> families { "Bass Hooks", "Guitar Hybrid", "Hook Riff",
                                                       "Hybrid", "Lead Arps", "Pulse" };
inline constexpr int presetsPerFamily = 50;
inline constexpr int numPresets = (int) families.size() * presetsPerFamily + 1;

struct Entry
{
    juce::String resourceName; // the file name with every space and "." as "_"
    juce::String fileName;
};

// "Lurvex <family> <nn>.kvp" for every family and n = 1..50, then "Zero State.kvp".
const std::vector<Entry>& installTable();

// The file name of preset n (1-based) of a family.
juce::String styleFileName (int family, int n);

// The embedded bytes of a resource and their size, or nullptr when there is no such resource.
// Defined by the embedded content (src/resources/factory), or by the generator's stand-in.
const char* findResource (const char* resourceName, int& size);
} // namespace kvfactory
