#pragma once

#include "files/KvUserFileReader.h"

#include <juce_core/juce_core.h>

#include <cstddef>
#include <memory>

// A user's file read in place rather than whole, for files too large to hold (pack archives):
// opened as readUserFile opens (never blocking, regular files only, at most maxBytes long), then
// read at any position. The stream holds the opened file, so a path swapped afterwards changes
// nothing. Null, with the reason in status, when the file cannot be taken.
std::unique_ptr<juce::InputStream> openUserFile (const juce::File& file, std::size_t maxBytes, KvUserFileStatus& status);
