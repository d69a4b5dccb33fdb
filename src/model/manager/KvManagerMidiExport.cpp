#include "model/manager/KvManager.h"

#include "engine/KvPlayhead.h"
#include "model/riff/KvExportNotes.h"

#include <array>
#include <cmath>
#include <memory>
#include <vector>

// Riffs written as Standard MIDI Files for the drag-out and the save dialog. The audio thread is
// kept out only while the riffs are read; the file is written afterwards, into a temporary file
// beside the target that replaces the target once it is complete.

namespace
{
constexpr int ticksPerQuarterNote = 960;

juce::File exportTarget (const juce::File& file)
{
    return file.hasFileExtension ("mid;midi") ? file : file.withFileExtension ("mid");
}

// The riffs' own End of Track events would end the track early when several riffs share it:
// every one is dropped and a single one closes the track after its last event.
void endTrackOnce (juce::MidiMessageSequence& sequence)
{
    for (int i = sequence.getNumEvents(); --i >= 0;)
        if (sequence.getEventPointer (i)->message.isEndOfTrackMetaEvent())
            sequence.deleteEvent (i, false);

    sequence.addEvent (juce::MidiMessage::endOfTrack().withTimeStamp (sequence.getEndTime()));
}

bool writeMidiFile (const juce::File& target, const juce::MidiMessageSequence& track, int fileFormat)
{
    // A folder is never the user's MIDI file: it is neither removed nor replaced.
    if (target.isDirectory())
        return false;

    juce::MidiFile midiFile;
    midiFile.setTicksPerQuarterNote (ticksPerQuarterNote);
    midiFile.addTrack (track);

    juce::TemporaryFile temporary (target);

    {
        juce::FileOutputStream out (temporary.getFile());

        if (out.failedToOpen())
            return false;

        if (! midiFile.writeTo (out, fileFormat))
            return false;

        out.flush();

        if (out.getStatus().failed())
            return false;
    }

    return temporary.getFile().replaceFileIn (target);
}
} // namespace

juce::MidiMessageSequence KvManager::buildMidiExportSequence (int riff)
{
    juce::MidiMessageSequence sequence;
    const auto microsecondsPerQuarter = (int) std::lround (60000000.0 / playhead.getBpm());
    sequence.addEvent (juce::MidiMessage::tempoMetaEvent (microsecondsPerQuarter).withTimeStamp (0.0));

    // Under the callback lock each riff only writes its own short list; they are merged into the
    // track, sorted and paired after the lock is released.
    std::array<juce::MidiMessageSequence, numRiffs> perRiff;
    {
        const juce::ScopedLock sl (getCallbackLock());

        for (int i = 0; i < numRiffs; ++i)
        {
            auto* sequencer = sequencers[(std::size_t) i].get();

            if (sequencer == nullptr || (riff >= 0 && riff != i))
                continue;

            if (riff < 0)
            {
                const juce::ScopedLock riffLock (sequencer->lock);

                if (! sequencer->active)
                    continue;
            }

            sequencer->buildExportEvents (perRiff[(std::size_t) i]);
        }
    }

    // Riffs may share a channel: their notes of one key are separated across riffs as within one.
    std::vector<KvExportNote> notes;
    std::vector<juce::MidiMessage> others;

    for (const auto& events : perRiff)
        collectExportEvents (events, notes, others);

    appendExportEvents (sequence, std::move (notes), others);
    sequence.updateMatchedPairs();
    endTrackOnce (sequence);
    return sequence;
}

bool KvManager::exportRiffToMidiFile (const juce::File& file, std::uint8_t riff)
{
    if (riff >= numRiffs)
        return false;

    const int format = allMode.load() || selectedRiffsMask.load() == 0 ? 1 : 0;
    return writeMidiFile (exportTarget (file), buildMidiExportSequence (riff), format);
}

bool KvManager::exportAllRiffsToMidiFile (const juce::File& file)
{
    const int format = allMode.load() || selectedRiffsMask.load() == 0 ? 1 : 0;
    return writeMidiFile (exportTarget (file), buildMidiExportSequence (-1), format);
}
