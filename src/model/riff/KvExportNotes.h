#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

// The notes of an exported MIDI track, kept as pairs until they are written, so that each
// note-off ends the note it belongs to.
struct KvExportNote
{
    double on = 0.0;  // note-on time in ticks
    double off = 0.0; // note-off time in ticks, after on
    int channel = 0;  // 0..15
    int key = 0;      // 0..127
    int velocity = 1; // 1..127
};

// Appends the notes and the other events to the sequence, in time order. A MIDI file cannot hold
// two sounding notes of one key and channel: a reader ends the older one at the first note-off
// and the last note-off ends nothing. Notes of one key and channel are written as the riff
// engine plays them instead: a note ends where the next one of its key starts, which keeps its
// own length; of notes that start together only the first in the list sounds. At equal times the
// note-offs come first, then the other events, then the note-ons, each in list order.
void appendExportEvents (juce::MidiMessageSequence& sequence, std::vector<KvExportNote> notes,
                         const std::vector<juce::MidiMessage>& others);

// The notes of a sequence whose note-ons are matched with their note-offs, appended to notes;
// every other event is appended to others. A note-off that no note-on is matched with is
// dropped: it would end nothing.
void collectExportEvents (const juce::MidiMessageSequence& sequence, std::vector<KvExportNote>& notes,
                          std::vector<juce::MidiMessage>& others);
