/*
 * Keeps two note lists, paired by index, with the lengths from before and after the last fill.
 * applyFill records the first, lengthens the notes and records the second; getUnfilledNotes finds
 * a current note in the second and takes its length back from the first. setFillAmount runs them
 * in the order restore, then fill, because filling notes that are already filled would add one
 * lengthening to another. The riff's lock is re-entrant, so these calls can nest under it.
 */
#include "model/riff/KvSequencer.h"

#include "model/generate/KvGenreGenerator.h"
#include "model/manager/KvManager.h"

#include <algorithm>
#include <cmath>

// The riff's fill: notes lengthened toward the next note by a share of the gap, with the lengths
// from before the fill kept so that a roll can start from the unfilled notes and fill again.

namespace
{
bool isKeptByLocks (const KvSequencer& riff, const KvNote& note, std::uint8_t blockCount)
{
    return note.locked
        || overlapsActiveGategridBlock (note.start, note.start + std::max ((int) note.length, 1), riff.gategridLocks,
                                        riff.stepCount, blockCount, kvOneStep);
}

// Same note, the locked flag aside.
bool sameNoteIgnoringLock (const KvNote& a, const KvNote& b)
{
    return a.start == b.start && a.length == b.length && a.pitch == b.pitch && a.continuation == b.continuation
        && a.splitPair == b.splitPair;
}
} // namespace

KvNoteList KvSequencer::getUnfilledNotes() const
{
    const juce::ScopedLock sl (lock);
    const auto blockCount = manager.gategridBlocksCount.load();
    KvNoteList result = notes;
    const auto pairs = std::min (filledNotes.size(), unfilledNotes.size());

    for (auto& note : result)
    {
        // A note locked since the fill keeps its filled length, and the next applyFill records
        // that as its unfilled one.
        if (isKeptByLocks (*this, note, blockCount))
            continue;

        // A note edited since the fill matches no entry and keeps its current length.
        for (std::size_t k = 0; k < pairs; ++k)
        {
            if (sameNoteIgnoringLock (filledNotes[k], note))
            {
                note.length = unfilledNotes[k].length;
                break;
            }
        }
    }

    return result;
}

void KvSequencer::applyFill (bool randomizeAmount)
{
    const juce::ScopedLock sl (lock);

    if (randomizeAmount && fillRandom)
        fillAmount = (std::uint8_t) random.nextInt (101);

    unfilledNotes = notes;

    const auto blockCount = manager.gategridBlocksCount.load();
    const int blocks = std::max ((int) blockCount, 1);

    for (auto& note : notes)
    {
        if (note.continuation || note.locked || note.start >= kvPatternEnd || isKeptByLocks (*this, note, blockCount))
            continue;

        int next = kvPatternEnd;

        for (const auto& other : unfilledNotes)
            if (! other.continuation && other.start > note.start)
                next = std::min (next, (int) other.start);

        for (int b = 0; b < (int) blockCount && b < 16; ++b)
        {
            if (! gategridLocks[b])
                continue;

            // A locked block limits the fill like a note start does. With 10 steps in 4 blocks,
            // block 3 begins at 7.5, rounded to step 8.
            const int p = kvOneStep * (int) std::nearbyint ((double) b * stepCount / blocks);

            if (p > note.start)
                next = std::min (next, p);
        }

        // A note already reaching past next has gap 0 and is never shortened. Start 0, length 100,
        // next 400 and amount 50 give gap 300 and length 250.
        const int gap = std::max (next - (int) note.start - (int) note.length, 0);
        const float share = (float) (gap * (int) fillAmount) / 100.0f;
        note.length = (std::uint16_t) (note.length + (int) std::nearbyint (share));
    }

    filledNotes = notes;
    listeners.call (&Listener::fillChanged, riffIndex);
}

void KvSequencer::setFillAmount (std::uint8_t amount)
{
    const juce::ScopedLock sl (lock);

    fillAmount = std::min<std::uint8_t> (amount, 100);
    fillRandom = false;

    // A locked riff stores the new amount but leaves its notes alone.
    if (locked.load())
    {
        listeners.call (&Listener::fillChanged, riffIndex);
        return;
    }

    notes = getUnfilledNotes();
    applyFill (false);
    listeners.call (&Listener::notesChanged);
}
