#pragma once

// The full riffs the note-grid benchmarks paint: six riffs of 128 notes over pitches 48 to 84, a
// ninth of them locked, every gate-grid block on, generation ranges 48 to 84.
#include "model/manager/KvManager.h"

#include <algorithm>
#include <iterator>

namespace lurvex::bench
{
inline void fillRiffsWithFullNoteLists (KvManager& m)
{
    for (int r = 0; r < 6; ++r)
    {
        auto& riff = *m.sequencers[(size_t) r];
        riff.dice.setPitchRange ({ 48, 84 });
        const juce::ScopedLock sl (riff.lock);
        riff.notes.clear();
        for (int i = 0; i < 128; ++i)
        {
            KvNote n;
            n.start = (std::uint16_t) (i * 25);
            n.length = (std::uint16_t) (50 + (i % 3) * 25);
            n.pitch = (std::uint8_t) (48 + (i * 7 + r * 5) % 37);
            n.locked = i % 9 == 0;
            riff.notes.push_back (n);
        }
        std::fill (std::begin (riff.blockActive), std::end (riff.blockActive), true);
    }
}
} // namespace lurvex::bench
