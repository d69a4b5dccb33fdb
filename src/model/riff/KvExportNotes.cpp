#include "model/riff/KvExportNotes.h"

#include <algorithm>
#include <numeric>

namespace
{
// Rank of an event among events of equal time.
enum class Kind
{
    noteOff = 0,
    other = 1,
    noteOn = 2
};

struct Event
{
    double time;
    Kind kind;
    std::size_t index; // in the notes (note events) or in the other events
};

// Notes of one key and channel that overlap are cut where the next one starts; a note that
// starts with an earlier-listed one of its key is dropped. Returns the kept notes in list order.
std::vector<KvExportNote> separateOverlaps (std::vector<KvExportNote> notes)
{
    std::vector<std::size_t> order (notes.size());
    std::iota (order.begin(), order.end(), std::size_t { 0 });
    std::stable_sort (order.begin(), order.end(), [&notes] (std::size_t a, std::size_t b) {
        const auto& x = notes[a];
        const auto& y = notes[b];

        if (x.channel != y.channel)
            return x.channel < y.channel;

        if (x.key != y.key)
            return x.key < y.key;

        return x.on < y.on;
    });

    std::vector<bool> keep (notes.size(), true);
    bool havePrevious = false;
    std::size_t previous = 0;

    for (const auto i : order)
    {
        const auto& note = notes[i];
        auto& last = notes[previous];
        const bool sameKey = havePrevious && last.channel == note.channel && last.key == note.key;

        if (sameKey && note.on == last.on)
        {
            keep[i] = false;
            continue;
        }

        if (sameKey && last.off > note.on)
            last.off = note.on;

        havePrevious = true;
        previous = i;
    }

    std::vector<KvExportNote> kept;
    kept.reserve (notes.size());

    for (std::size_t i = 0; i < notes.size(); ++i)
        if (keep[i])
            kept.push_back (notes[i]);

    return kept;
}
} // namespace

void appendExportEvents (juce::MidiMessageSequence& sequence, std::vector<KvExportNote> notes,
                         const std::vector<juce::MidiMessage>& others)
{
    const auto kept = separateOverlaps (std::move (notes));

    std::vector<Event> events;
    events.reserve (kept.size() * 2 + others.size());

    for (std::size_t i = 0; i < kept.size(); ++i)
    {
        events.push_back ({ kept[i].on, Kind::noteOn, i });
        events.push_back ({ kept[i].off, Kind::noteOff, i });
    }

    for (std::size_t i = 0; i < others.size(); ++i)
        events.push_back ({ others[i].getTimeStamp(), Kind::other, i });

    std::stable_sort (events.begin(), events.end(), [] (const Event& a, const Event& b) {
        if (a.time != b.time)
            return a.time < b.time;

        if (a.kind != b.kind)
            return a.kind < b.kind;

        return a.index < b.index;
    });

    for (const auto& e : events)
    {
        if (e.kind == Kind::other)
        {
            sequence.addEvent (others[e.index]);
            continue;
        }

        const auto& n = kept[e.index];
        const bool on = e.kind == Kind::noteOn;
        sequence.addEvent (juce::MidiMessage ((on ? 0x90 : 0x80) | n.channel, n.key, on ? n.velocity : 0, e.time));
    }
}

void collectExportEvents (const juce::MidiMessageSequence& sequence, std::vector<KvExportNote>& notes,
                          std::vector<juce::MidiMessage>& others)
{
    for (int i = 0; i < sequence.getNumEvents(); ++i)
    {
        const auto* holder = sequence.getEventPointer (i);
        const auto& m = holder->message;

        // A matched note-off is written with its note; one that is not matched ends nothing.
        if (m.isNoteOff())
            continue;

        if (m.isNoteOn() && holder->noteOffObject != nullptr)
            notes.push_back ({ m.getTimeStamp(), holder->noteOffObject->message.getTimeStamp(), m.getChannel() - 1,
                               m.getNoteNumber(), (int) m.getVelocity() });
        else
            others.push_back (m);
    }
}
