#pragma once

#include "model/generate/KvGenreGenerator.h"
#include "model/core/KvNote.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <cstdint>
#include <vector>

// The riff-independent half of a MIDI file import: a Standard MIDI File read from a stream and
// turned into at most 128 one-voice notes of a 32-step riff, timed in steps of the given
// quantisation. A MIDI file is outside input: every value taken from it is checked before it is
// used as a divisor, a shift or a note position, and a file this cannot time is refused with a
// reason instead of giving wrong notes.
struct KvMidiImportResult
{
    bool ok = false;
    juce::String reason;                   // why the file was refused; empty when it was only unreadable
    std::vector<KvNoteWithVelocity> notes; // one voice, sorted by start, at most 128, repeats included
    int steps = 32;                        // the riff's step count after the import
    int skipped = 0;                       // notes left out: past step 32, or beyond the riff's 128
    int lowestPitch = 127;
    int highestPitch = 0;
};

// Longer files are refused unread: a riff takes at most 128 notes from the first 32 steps, and
// even a whole song with its controller data is far smaller.
constexpr std::size_t kvMaxMidiImportBytes = 2u << 20;

KvMidiImportResult readMidiImport (juce::InputStream& stream, KvNoteLength quantization, int currentStepCount);
