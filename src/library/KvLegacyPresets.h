#pragma once

// Presets written by older versions as XML documents, converted in place into "kvst" streams.

#include "model/core/KvNote.h"

#include <juce_core/juce_core.h>

#include <cstdint>

// The format version of a preset stream: the kvst root's version entry (0 for every stream this
// program writes), or the "v" attribute of an XML document; 0 for anything else.
std::uint8_t getPresetFormatVersion (juce::InputStream& stream);

// Converts a version-1 XML preset file into a kvst preset that loads. The original is replaced
// (through a temporary sibling) only once the converted bytes read back as a preset; false, with
// the file untouched, for any other file or a failure.
bool upgradeLegacyPresetFile (const juce::File& file);

// Converts the whole XML input into a complete kvst preset stream (every element the preset
// loader needs is written, empty where the old document has nothing). False when the input is
// not XML this program can read.
bool importLegacyPreset (juce::InputStream& input, juce::OutputStream& output);

// Fills steps from an old "Steps" element (encoded or element form); null leaves them alone.
void loadLegacySteps (KvStep (&steps)[kvMaxSteps], const juce::XmlElement* stepsElement);

// Whether the bytes hold a kvst preset with every element the preset loader requires.
bool hasPresetStructure (const juce::MemoryBlock& bytes);
