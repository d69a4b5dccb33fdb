/*
 * Each test gets its own manager, whose riffs are brought to a known state before a RiffLog is
 * attached to each riff, its dice and its scale, so the setup leaves no entries. The builders and
 * setters here write riff fields directly and fire no callbacks, which means that a log holds what
 * the riff's own operations announced. Tests read a log with take(), which also empties it, so a
 * second call shows only later callbacks.
 */
#pragma once

// A manager with its six riffs, the riff callbacks logged as text, and small builders for notes.
// Shared by the editing, scale and gate-grid block tests.

#include "engine/KvPlayhead.h"
#include "model/manager/KvManager.h"
#include "model/riff/KvSequencer.h"
#include "model/riff/BlankRiffs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

// GoogleTest finds PrintTo through the namespace of the printed type, so it stands beside KvNote,
// outside riffedit. The cast to int keeps an 8-bit pitch from printing as a character.
inline void PrintTo (const KvNote& n, std::ostream* os)
{
    *os << "{" << n.start << ", " << n.length << ", p" << (int) n.pitch << (n.continuation ? " cont" : "")
        << (n.locked ? " locked" : "") << (n.splitPair ? " split" : "") << "}";
}

inline void PrintTo (const KvBendSegment& s, std::ostream* os)
{
    *os << "{start " << (int) s.start << ", length " << (int) s.length << ", shape " << (int) s.shape << ", range "
        << (int) s.range << "}";
}

namespace juce
{
// Has to be in juce for the same lookup, as Range belongs there.
inline void PrintTo (const Range<int>& r, std::ostream* os) { *os << "[" << r.getStart() << ", " << r.getEnd() << "]"; }
} // namespace juce

namespace riffedit
{
// Start and length are in hundredths of a step, so step 4 is note (400, 100). The casts wrap
// values outside the field types silently, and the three flags are easy to mix up: split, locked,
// continuation.
inline KvNote note (int start, int length, int pitch = 60, bool split = false, bool locked = false,
                    bool continuation = false)
{
    KvNote n;
    n.start = (std::uint16_t) start;
    n.length = (std::uint16_t) length;
    n.pitch = (std::uint8_t) pitch;
    n.splitPair = split;
    n.locked = locked;
    n.continuation = continuation;
    return n;
}

// Counts in whole steps, unlike note().
inline KvBendSegment bend (int start, int length, int shape = 0, int range = 2)
{
    return { (std::uint8_t) start, (std::uint8_t) length, (std::uint8_t) shape, (std::uint8_t) range };
}

using Notes = std::vector<KvNote>;
using Log = std::vector<std::string>;

// Returns a copy, so a list taken before an operation stays as it was for a later comparison.
inline Notes notesOf (const KvSequencer& riff) { return Notes (riff.notes.begin(), riff.notes.end()); }

// Goes around the riff's own editing: no callback, no capacity check, no change to step volumes,
// and the riff's lock is not taken.
inline void setNotes (KvSequencer& riff, const Notes& notes)
{
    riff.notes.assign (notes.begin(), notes.end());
}

inline std::vector<int> volumesOf (const KvSequencer& riff, int first, int end)
{
    std::vector<int> v;
    for (int s = first; s < end; ++s)
        v.push_back (riff.steps[s].volume);
    return v;
}

// Logs the riff callbacks these operations fire, prefixed with the riff index where it is given.
struct RiffLog : KvSequencer::Listener, KvDice::Listener, KvScale::Listener
{
    // Refers to the fixture's log, which must outlive this object.
    Log& log;
    explicit RiffLog (Log& target) : log (target) {}

    void stepChanged (std::uint8_t s) override { log.push_back ("step " + std::to_string (s)); }
    void stepsChanged() override { log.push_back ("steps"); }
    void notesChanged() override { log.push_back ("notes"); }
    void bendsChanged() override { log.push_back ("bends"); }
    void blocksChanged (std::uint8_t riff) override { log.push_back ("blocks " + std::to_string (riff)); }
    void showScaleChanged (std::uint8_t, bool on) override { log.push_back (std::string ("showScale ") + (on ? "1" : "0")); }
    void foldChanged (std::uint8_t, bool on) override { log.push_back (std::string ("fold ") + (on ? "1" : "0")); }

    // Writes the raw bounds: the range (40, 70) becomes "pitchRange 40-70", although 70 itself is
    // outside a juce::Range.
    void pitchRangeChanged (std::uint8_t, const juce::Range<int>& r) override
    {
        log.push_back ("pitchRange " + std::to_string (r.getStart()) + "-" + std::to_string (r.getEnd()));
    }

    void rootChanged (std::uint8_t, std::uint8_t root) override { log.push_back ("root " + std::to_string (root)); }
    void scaleTypeChanged (std::uint8_t, std::uint8_t id) override { log.push_back ("scaleType " + std::to_string (id)); }
};

class RiffFixture : public ::testing::Test
{
protected:
    RiffFixture()
    {
        lurvex::test::blankAllRiffs (manager);

        // Start from a known grid: every block of every riff off and unlocked, POLY unless a
        // test asks for MONO.
        manager.setGategridMode (KvManager::POLY);

        for (auto& r : manager.sequencers)
        {
            std::fill (std::begin (r->blockActive), std::end (r->blockActive), false);
            std::fill (std::begin (r->gategridLocks), std::end (r->gategridLocks), false);
        }

        // Attached last, after the grid has been set, so that the changes above stay out of the
        // logs.
        for (int i = 0; i < KvManager::numRiffs; ++i)
        {
            logs[i] = std::make_unique<RiffLog> (riffLogs[i]);
            riff (i).listeners.add (logs[i].get());
            riff (i).dice.listeners.add (logs[i].get());
            riff (i).scale.listeners.add (logs[i].get());
        }
    }

    // The log objects are declared after the manager and are destroyed before it, so the riffs
    // must drop their pointers to them here.
    ~RiffFixture() override
    {
        for (int i = 0; i < KvManager::numRiffs; ++i)
        {
            riff (i).listeners.remove (logs[i].get());
            riff (i).dice.listeners.remove (logs[i].get());
            riff (i).scale.listeners.remove (logs[i].get());
        }
    }

    KvSequencer& riff (int i) { return *manager.sequencers[(size_t) i]; }

    Log take (int i = 0)
    {
        auto copy = riffLogs[i];
        riffLogs[i].clear();
        return copy;
    }

    void clearLogs()
    {
        for (auto& l : riffLogs)
            l.clear();
    }

    // Blocks past the end of the given list keep their flags.
    void setBlocks (int i, std::vector<int> flags)
    {
        for (size_t b = 0; b < flags.size(); ++b)
            riff (i).blockActive[b] = flags[b] != 0;
    }

    std::vector<int> blocks (int i, int count = 8)
    {
        std::vector<int> v;
        for (int b = 0; b < count; ++b)
            v.push_back (riff (i).blockActive[b] ? 1 : 0);
        return v;
    }

    // The order of these members matters. The manager is built with the playhead, r0 binds to a
    // riff the manager owns, and the log objects hold references into riffLogs. Moving one above
    // what it depends on would use it before it is constructed.
    KvPlayhead playhead;
    KvManager manager { nullptr, playhead };
    KvSequencer& r0 = riff (0);
    Log riffLogs[KvManager::numRiffs];
    std::unique_ptr<RiffLog> logs[KvManager::numRiffs];
};
} // namespace riffedit
