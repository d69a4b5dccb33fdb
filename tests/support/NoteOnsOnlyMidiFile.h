#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>

namespace lurvex::test
{
// A MIDI file of one track of note-ons that no note-off ends, pitches cycling, its track data
// at least trackBytes long: every note is ended by the next note-on of its pitch, which the
// framework's own pairing handles by inserting into the middle of the track.
inline juce::MemoryBlock noteOnsOnlyMidiFile (std::size_t trackBytes)
{
    juce::MemoryOutputStream track;
    for (int n = 0; track.getDataSize() < trackBytes; ++n)
        for (const int b : { 0x01, 0x90, n % 128, 100 })
            track.writeByte ((char) b);

    juce::MemoryOutputStream file;
    file.write ("MThd", 4);
    for (const int b : { 0, 0, 0, 6, 0, 0, 0, 1, 0x01, 0xe0 })
        file.writeByte ((char) b);
    file.write ("MTrk", 4);
    file.writeIntBigEndian ((int) track.getDataSize());
    file.write (track.getData(), track.getDataSize());
    return file.getMemoryBlock();
}
} // namespace lurvex::test
