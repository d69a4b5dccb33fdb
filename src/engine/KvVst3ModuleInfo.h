#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>

// Telling a VST3 instrument from an effect without loading it: the bundle's module information
// file ("Contents/moduleinfo.json") lists each class with its sub-categories. The browser asks
// this for files that failed to scan, which have no description of their own.

// The most of a module information file that is read; a larger file counts as no instrument.
inline constexpr std::size_t kvMaxModuleInfoBytes = 4u << 20;
// Deeper nesting than this is no module information file; the JSON reader recurses per level, so
// such text is refused before it is parsed.
inline constexpr int kvMaxModuleInfoNesting = 64;

// True when some class of the module information text has a sub-category containing
// "Instrument" or "Synth" (ignoring case). Text that is not a JSON object with a "Classes" array
// gives false.
bool moduleInfoDeclaresInstrument (const juce::String& jsonText);

// Reads the bundle's "Contents/moduleinfo.json" (at most kvMaxModuleInfoBytes, regular files
// only) and tests it; a missing, unreadable or oversized file gives false.
bool hasInstrumentSubCategory (const juce::File& bundle);

// Message thread. The answer for a path, computed once per path for the whole run (paths are
// compared byte for byte): false unless the path ends in ".vst3" (any case) and the bundle
// declares an instrument.
bool isVst3Instrument (const juce::String& path);
