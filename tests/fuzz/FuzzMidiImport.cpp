// libFuzzer target: the MIDI file import's reader over arbitrary bytes. The first byte chooses the
// riff's quantisation; whatever the file holds, the result must be a riff the model can hold.
#include "model/riff/KvMidiImport.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;

    const auto quantization = (KvNoteLength) (data[0] % kvNumNoteLengths);
    juce::MemoryInputStream stream (data + 1, size - 1, false);
    const auto result = readMidiImport (stream, quantization, 32);

    if (! result.ok)
        return 0;

    if (result.notes.size() > (std::size_t) kvMaxNotes || result.steps < 16 || result.steps > 32
        || result.skipped < 0)
        std::abort();

    for (const auto& r : result.notes)
        if (r.note.start >= 3200 || r.note.length < 1 || r.note.start + r.note.length > 3200 || r.velocity == 0
            || r.note.pitch > 127)
            std::abort();

    return 0;
}
