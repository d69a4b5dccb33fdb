#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>

// Why the tracks of a Standard MIDI File cannot be read, or an empty string when they can. The
// framework's reader stops reading a track where its data stops making sense and still reports
// the file as read, so a damaged file would come in with fewer notes or none; every chunk and
// every event is walked here first so that such a file is refused instead. The header is found
// as the reader finds it; a file whose header the reader refuses is left to the reader.
juce::String findMidiFileDamage (const void* data, std::size_t size);
