#pragma once

#include "model/core/KvDomainConstants.h"

#include <boost/container/static_vector.hpp>

#include <cstdint>

// Value records from which a riff is made. Positions inside a riff are hundredths of a step:
// step s starts at kvOneStep * s, and kvPatternEnd marks the end of the 32-step pattern.

// One note of a riff. Kept at 8 bytes: the state and preset formats store it byte for byte.
struct KvNote
{
    std::uint16_t start = kvPatternEnd; // note-on position in hundredths of a step
    std::uint16_t length = kvOneStep;   // covers [start, start + length)
    std::uint8_t pitch = 0;             // MIDI note number before transposition
    bool continuation = false;          // sends no note-on; keeps a sounding note of the same pitch alive
    bool locked = false;                // protected from generators and remixes
    bool splitPair = false;             // one half of a note cut in two at a boundary

    bool operator== (const KvNote& o) const noexcept
    {
        return start == o.start && length == o.length && pitch == o.pitch
            && continuation == o.continuation && locked == o.locked && splitPair == o.splitPair;
    }
    bool operator!= (const KvNote& o) const noexcept { return ! (*this == o); }
};

static_assert (sizeof (KvNote) == 8, "KvNote must stay 8 bytes");

// A riff holds at most this many notes.
inline constexpr int kvMaxNotes = 128;

using KvNoteList = boost::container::static_vector<KvNote, kvMaxNotes>;

// Appends a note; a full list refuses it and is left unchanged.
inline bool appendNote (KvNoteList& list, const KvNote& note) noexcept
{
    if (list.size() >= list.capacity())
        return false;

    list.push_back (note);
    return true;
}

// Number of per-step records a riff keeps (it plays the first 32).
inline constexpr int kvMaxSteps = 128;

// One per-step record.
struct KvStep
{
    std::uint8_t volume = 80; // 0..127; 0 silences the step's note
    std::uint8_t density = 1; // strikes per step (1 = no repeat)
    bool lockVolume = false;
    bool lockDensity = false;

    bool operator== (const KvStep& o) const noexcept
    {
        return volume == o.volume && density == o.density && lockVolume == o.lockVolume
            && lockDensity == o.lockDensity;
    }
    bool operator!= (const KvStep& o) const noexcept { return ! (*this == o); }
};

// Playback range, both ends included.
struct KvSequencerRange
{
    std::uint8_t first = 0;
    std::uint8_t last = 31;

    // Computed in 8 bits like everywhere else the range is used.
    std::uint8_t span() const noexcept { return (std::uint8_t) (last - first + 1); }

    bool operator== (const KvSequencerRange& o) const noexcept { return first == o.first && last == o.last; }
    bool operator!= (const KvSequencerRange& o) const noexcept { return ! (*this == o); }
};

// Length of one step; indexes the note-length table below.
enum class KvNoteLength : std::uint8_t
{
    n4_1 = 0,
    n2_1,
    n1_1,
    n1_2,
    n1_2T,
    n1_4,
    n1_4T,
    n1_8,
    n1_8T,
    n1_16,
    n1_16T,
    n1_32,
    n1_32T,
    n1_64
};

inline constexpr int kvNumNoteLengths = 14;

// Duration of each note length in whole notes, in enumeration order.
inline constexpr double kvNoteLengthWholeNotes[kvNumNoteLengths] = {
    4.0, 2.0, 1.0, 1.0 / 2.0, 1.0 / 3.0, 1.0 / 4.0, 1.0 / 6.0,
    1.0 / 8.0, 1.0 / 12.0, 1.0 / 16.0, 1.0 / 24.0, 1.0 / 32.0, 1.0 / 48.0, 1.0 / 64.0
};

// Division names shown to the user (also the choices of the "Quantization" host parameter).
inline constexpr const char* kvNoteLengthNames[kvNumNoteLengths] = {
    "4/1", "2/1", "1/1", "1/2", "1/2T", "1/4", "1/4T", "1/8", "1/8T", "1/16", "1/16T", "1/32", "1/32T", "1/64"
};

inline double wholeNotesOf (KvNoteLength length) noexcept
{
    const auto i = (unsigned) length;
    return i < (unsigned) kvNumNoteLengths ? kvNoteLengthWholeNotes[i] : kvNoteLengthWholeNotes[9];
}

inline const char* nameOf (KvNoteLength length) noexcept
{
    const auto i = (unsigned) length;
    return i < (unsigned) kvNumNoteLengths ? kvNoteLengthNames[i] : kvNoteLengthNames[9];
}

inline bool isTriplet (KvNoteLength length) noexcept
{
    switch (length)
    {
        case KvNoteLength::n1_2T:
        case KvNoteLength::n1_4T:
        case KvNoteLength::n1_8T:
        case KvNoteLength::n1_16T:
        case KvNoteLength::n1_32T:
            return true;
        default:
            return false;
    }
}

// Step direction.
enum class KvMotion : std::uint8_t
{
    Forward = 0,
    Backwards = 1,
    PingPong = 2
};

inline constexpr const char* kvMotionNames[3] = { "Forward", "Backwards", "Ping Pong" };

// The lane the riff's editors show.
enum class KvMode : std::uint8_t
{
    Pitch = 0,
    Duration = 1,
    Volume = 2,
    Density = 3,
    Bend = 4
};

// One pitch-bend segment, in steps.
struct KvBendSegment
{
    std::uint8_t start = 0;  // first step
    std::uint8_t length = 0; // in steps; 0 counts as 1 where divided by
    std::uint8_t shape = 0;  // row of the bend shape table (0..12)
    std::uint8_t range = 0;  // depth in semitones

    bool operator== (const KvBendSegment& o) const noexcept
    {
        return start == o.start && length == o.length && shape == o.shape && range == o.range;
    }
    bool operator!= (const KvBendSegment& o) const noexcept { return ! (*this == o); }
};
