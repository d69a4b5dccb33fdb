#include "model/riff/KvMidiImport.h"

#include "model/riff/KvMidiFileCheck.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr int maxImportSteps = 32;
constexpr int patternEnd = maxImportSteps * kvOneStep;
// Beyond 1/128 a time-signature denominator means nothing; the power is only a byte.
constexpr int maxDenominatorPower = 7;

struct TimeSignature
{
    int numerator = 4;
    int denominatorPower = 2;
    bool damaged = false;

    bool isFourFour() const { return numerator == 4 && denominatorPower == 2; }
};

// The first time-signature event of the first track that has one other than 4/4, read from its
// raw bytes (the numerator and the power of two of the denominator).
TimeSignature findTimeSignature (const juce::MidiFile& file)
{
    TimeSignature found;

    for (int t = 0; t < file.getNumTracks() && found.isFourFour(); ++t)
    {
        for (const auto* event : *file.getTrack (t))
        {
            const auto& m = event->message;

            if (! m.isMetaEvent() || m.getMetaEventType() != 0x58)
                continue;

            if (m.getMetaEventLength() < 2)
            {
                found.damaged = true;
                return found;
            }

            const auto* data = m.getMetaEventData();
            found.numerator = data[0];
            found.denominatorPower = std::min ((int) data[1], maxDenominatorPower);
            break;
        }
    }

    return found;
}

// One note-on or note-off of the combined sequence; end is the time of its note-off once paired
// (negative while it has none).
struct NoteEvent
{
    double time = 0.0;
    double end = -1.0;
    bool on = false;
    int key = 0; // channel * 128 + note number
    std::uint8_t note = 0;
    std::uint8_t velocity = 0;
};

// Every note-on and note-off of every track, in one list in time order (at equal times the
// note-offs first, as the reader orders each track, then track order), each note-on paired with
// the next event of its channel and note number, which ends it whether that is a note-off or
// another note-on. A note-on of a key whose sounding note started at the same tick strikes no
// second note: the same note doubled (in two tracks, or twice in one) is one note ended by the
// first of its note-offs. Done in one pass: the framework's pairing searches ahead from every
// note-on, which a file of unmatched note-ons turns into quadratic time.
std::vector<NoteEvent> collectNoteEvents (const juce::MidiFile& file)
{
    std::vector<NoteEvent> events;

    for (int t = 0; t < file.getNumTracks(); ++t)
    {
        for (const auto* holder : *file.getTrack (t))
        {
            const auto& m = holder->message;

            // The reader keeps data bytes as the file gives them: one with its top bit set is no
            // note number or velocity at all.
            if (! m.isNoteOnOrOff() || m.getRawDataSize() < 3 || m.getNoteNumber() > 127 || m.getVelocity() > 127)
                continue;

            NoteEvent e;
            e.time = m.getTimeStamp();
            e.on = m.isNoteOn();
            e.note = (std::uint8_t) m.getNoteNumber();
            e.key = (m.getChannel() - 1) * 128 + e.note;
            e.velocity = m.getVelocity();
            events.push_back (e);
        }
    }

    std::stable_sort (events.begin(), events.end(), [] (const NoteEvent& a, const NoteEvent& b) {
        return a.time < b.time || (a.time == b.time && ! a.on && b.on);
    });

    std::vector<int> sounding (16 * 128, -1);

    for (int i = 0; i < (int) events.size(); ++i)
    {
        auto& e = events[(std::size_t) i];
        auto& open = sounding[(std::size_t) e.key];

        if (e.on && open >= 0 && events[(std::size_t) open].time == e.time)
        {
            e.on = false; // neither a note nor the end of one
            continue;
        }

        if (open >= 0)
            events[(std::size_t) open].end = e.time;

        open = e.on ? i : -1;
    }

    return events;
}

// A tick time in hundredths of a step, truncated toward zero, kept wide: a time far past the
// riff must not wrap round into it.
long long toHundredths (double ticks, double offset, double ticksPerHundredth)
{
    const double h = std::trunc ((ticks - offset) / ticksPerHundredth);
    return (long long) juce::jlimit (0.0, 1.0e15, h);
}
} // namespace

KvMidiImportResult readMidiImport (juce::InputStream& stream, KvNoteLength quantization, int currentStepCount)
{
    KvMidiImportResult result;
    // Bounded before anything is parsed: every event of the file becomes an object in memory.
    juce::MemoryBlock bytes;
    if ((std::size_t) stream.readIntoMemoryBlock (bytes, (ssize_t) kvMaxMidiImportBytes + 1) > kvMaxMidiImportBytes)
    {
        result.reason = "the file is too large";
        return result;
    }

    if (const auto damage = findMidiFileDamage (bytes.getData(), bytes.getSize()); damage.isNotEmpty())
    {
        result.reason = damage;
        return result;
    }

    // Without the framework's note pairing: the notes are paired below in one pass, and its
    // pairing inserts into the middle of a track for every unmatched note-on (quadratic time).
    juce::MemoryInputStream checked (bytes, false);
    juce::MidiFile file;

    if (! file.readFrom (checked, false))
        return result;

    // Ticks per quarter note; a negative value is SMPTE frame timing, which has no quarter notes.
    const int timeFormat = file.getTimeFormat();

    if (timeFormat == 0)
    {
        result.reason = "the file's time division is 0";
        return result;
    }

    if (timeFormat < 0)
    {
        result.reason = "SMPTE timing is not supported";
        return result;
    }

    const auto signature = findTimeSignature (file);

    if (signature.damaged)
    {
        result.reason = "the time signature is damaged";
        return result;
    }

    if (signature.numerator == 0)
    {
        result.reason = "the time signature has 0 beats per bar";
        return result;
    }

    const double q = timeFormat;
    const double ticksPerStep = 4.0 * q * wholeNotesOf (quantization);
    const double ticksPerHundredth = ticksPerStep / kvOneStep;
    const double ticksPerBar = 4.0 * q * signature.numerator / (double) (1 << signature.denominatorPower);

    const auto events = collectNoteEvents (file);

    double offset = 0.0;

    for (const auto& e : events)
    {
        if (e.on && e.end >= 0.0)
        {
            offset = std::floor (e.time / ticksPerBar) * ticksPerBar;
            break;
        }
    }

    double lastTime = 0.0;

    for (int t = 0; t < file.getNumTracks(); ++t)
        if (const auto* track = file.getTrack (t); track->getNumEvents() > 0)
            lastTime = std::max (lastTime, track->getEndTime() - offset);

    const double fileSteps = std::floor (lastTime / ticksPerStep) + 1.0;

    // Collected without a limit: the one-voice reduction may bring a dense file down to 128.
    std::vector<KvNoteWithVelocity> records;

    for (const auto& e : events)
    {
        if (! e.on || e.end < 0.0)
            continue;

        const long long start = toHundredths (e.time, offset, ticksPerHundredth);
        const long long end = toHundredths (e.end, offset, ticksPerHundredth);

        if (start >= patternEnd)
        {
            ++result.skipped;
            continue;
        }

        long long length = std::max (end - start, 1LL);
        length = std::min (length, patternEnd - start);

        KvNoteWithVelocity record;
        record.note.start = (std::uint16_t) start;
        record.note.length = (std::uint16_t) length;
        record.note.pitch = e.note;
        record.velocity = e.velocity;
        records.push_back (record);
    }

    auto voice = removeDuplicateNotes (std::move (records));

    if (voice.size() > (std::size_t) kvMaxNotes)
    {
        result.skipped += (int) (voice.size() - (std::size_t) kvMaxNotes);
        voice.resize ((std::size_t) kvMaxNotes);
    }

    int maxEnd = 0;

    for (const auto& r : voice)
    {
        result.lowestPitch = std::min (result.lowestPitch, (int) r.note.pitch);
        result.highestPitch = std::max (result.highestPitch, (int) r.note.pitch);
        maxEnd = std::max (maxEnd, r.note.start + r.note.length);
    }

    const double wanted = std::max ({ std::min (fileSteps, 1.0e6), std::ceil (maxEnd / (double) kvOneStep), (double) currentStepCount });
    result.steps = (int) juce::jlimit (16.0, (double) maxImportSteps, wanted);
    const int end = result.steps * kvOneStep;

    // A short file is repeated to fill the riff, bar-wise.
    if (! voice.empty())
    {
        const double bars = std::max (1.0, std::ceil (lastTime / ticksPerBar - 0.0001));
        const double n = std::nearbyint (bars * ticksPerBar / ticksPerHundredth);
        const double pattern = std::max (n, (double) maxEnd);

        if (pattern > 0.0 && pattern < end)
        {
            const auto p = (int) pattern;
            const std::size_t originals = voice.size();

            for (int k = 1; k <= 3 && k * p < end; ++k)
            {
                for (std::size_t i = 0; i < originals && voice.size() < (std::size_t) kvMaxNotes; ++i)
                {
                    auto copy = voice[i];
                    const int start = copy.note.start + k * p;

                    if (start >= end)
                        continue;

                    copy.note.start = (std::uint16_t) start;
                    copy.note.length = (std::uint16_t) std::min ((int) copy.note.length, end - start);
                    voice.push_back (copy);
                }
            }
        }
    }

    result.notes = std::move (voice);
    result.ok = true;
    return result;
}
