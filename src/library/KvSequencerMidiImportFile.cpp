#include "model/riff/KvSequencer.h"

#include "files/KvUserFileReader.h"
#include "model/riff/KvMidiImport.h"

// The file side of a riff's MIDI import: which files are read, and how.

bool KvSequencer::performMidiImport (const juce::URL& file, bool fitToScaleAfter,
                                     const std::function<void()>& beforeChange)
{
    const auto name = file.getFileName();

    // Only files on this machine: nothing is fetched from a network location.
    if (! file.isLocalFile())
        return refuseMidiImport (name, "only files on this computer can be imported");

    // The path may name a FIFO or a device: read through the bounded reader, then parse the bytes.
    const auto contents = readUserFile (file.getLocalFile(), kvMaxMidiImportBytes);

    if (contents.status == KvUserFileStatus::tooLarge)
        return refuseMidiImport (name, "the file is too large");

    if (! contents.ok())
        return refuseMidiImport (name, {});

    return importMidiBytes (name, contents.data, fitToScaleAfter, beforeChange);
}
