/*
 * Edits a single riff in place: its notes, steps and bends. Step volumes follow the notes, so
 * adding a note raises the silent steps it covers to 80, and removing one silences steps that no
 * remaining note uses. Edits that may switch on a block try out the note list for both outcomes
 * before they change anything. shiftNotes marks the two halves of a note cut at the pattern end
 * with splitPair and joins them again at the next shift. Some methods call others while holding
 * the riff lock, which relies on that lock being re-entrant.
 */
#include "model/riff/KvSequencer.h"

#include <algorithm>

// Note, step and bend editing. Every operation takes the riff lock, changes the data, fires its
// callbacks and releases the lock. An operation that adds notes works out the resulting list
// first and refuses (returning false, riff untouched) when it would not fit: nothing here lets
// the note list's capacity error escape into the audio thread or a UI callback.

namespace
{
// The riff's notes plus at most one new piece per note and the drawn note.
using NoteScratch = boost::container::static_vector<KvNote, 2 * kvMaxNotes + 1>;

// Steps [first, last] a note uses for the step-volume rules. A note of length 0 uses its start
// step; a note whose 16-bit end wraps uses none (first > last).
struct UsedSteps
{
    int first;
    int last;
};

// A note added by an edit; any nonzero continuation or isLocked byte sets that flag.
KvNote placedNote (std::uint16_t start, std::uint16_t length, std::uint8_t pitch, std::uint8_t continuation, std::uint8_t isLocked)
{
    KvNote note;
    note.start = start;
    note.length = length;
    note.pitch = pitch;
    note.continuation = continuation != 0;
    note.locked = isLocked != 0;
    return note;
}

UsedSteps stepsUsedBy (const KvNote& note)
{
    const int first = note.start / kvOneStep;

    // Handled apart, because subtracting 1 below would name the wrong step, or wrap to 65535 for a
    // note at 0.
    if (note.length == 0)
        return { first, first };

    // The - 1 finds the step of the note's final unit: a note filling exactly step 2 ends in step
    // 2, not 3. The cast applies before the division, so the sum wraps in 16 bits first.
    return { first, (std::uint16_t) (note.start + note.length - 1) / kvOneStep };
}

// The piano roll's draw gesture on a list: every note overlapping the step is cut at it (a tail
// behind the step survives as a new note), emptied notes go, the new note is appended. Returns
// whether a split note was cut.
bool drawNoteInto (const KvNoteList& in, std::uint8_t step, std::uint8_t pitch, NoteScratch& out)
{
    const int s0 = step * kvOneStep;
    const int e0 = s0 + kvOneStep;
    // Each input note leaves at most one tail, so this capacity is enough.
    boost::container::static_vector<KvNote, kvMaxNotes> tails;
    bool cutSplitNote = false;

    // addNoteInteractive passes the same scratch list more than once, so earlier results have to
    // go first.
    out.clear();

    // Taken by value, so the cuts change only the copy and the function can serve as a trial on
    // the riff's own list.
    for (auto note : in)
    {
        const int end = (std::uint16_t) (note.start + note.length);

        // Both ranges are half-open: a note ending exactly at s0 or starting at e0 is left alone.
        if (note.start < e0 && end > s0)
        {
            cutSplitNote = cutSplitNote || note.splitPair;

            if (end > e0)
            {
                // Drawing at step 4 into a note on steps 2 to 7 leaves steps 2 and 3 as the head
                // and 5 to 7 as this tail. The tail takes over only the pitch; its other flags
                // keep KvNote's defaults.
                KvNote tail;
                tail.start = (std::uint16_t) e0;
                tail.length = (std::uint16_t) (end - e0);
                tail.pitch = note.pitch;
                tails.push_back (tail);
            }

            // A note starting at or inside the drawn step has no head left, and length 0 marks it
            // for removal just below.
            note.length = (std::uint16_t) (note.start < s0 ? s0 - note.start : 0);
        }

        if (note.length != 0)
            out.push_back (note);
    }

    out.insert (out.end(), tails.begin(), tails.end());

    KvNote drawn;
    drawn.start = (std::uint16_t) s0;
    drawn.length = kvOneStep;
    drawn.pitch = pitch;
    out.push_back (drawn);
    return cutSplitNote;
}

// Joins every pair of notes that a shift cut in two at the pattern end back into one note.
void joinSplitPairs (NoteScratch& list)
{
    size_t i = 0;

    while (i < list.size())
    {
        if (! list[i].splitPair)
        {
            ++i;
            continue;
        }

        // The partner is the next marked note of the same pitch; pitch is the only link between
        // two halves. A note without a partner keeps its mark and is passed over.
        size_t j = i + 1;

        while (j < list.size() && ! (list[j].splitPair && list[j].pitch == list[i].pitch))
            ++j;

        if (j == list.size())
        {
            ++i;
            continue;
        }

        // The piece at the pattern's start is the tail; the other one keeps its start.
        const size_t head = list[i].start != 0 ? i : j;
        const size_t tail = head == i ? j : i;

        // A head of one step at the pattern's last step and a tail of two steps at 0 become one
        // note of three steps. It then reaches past the pattern end, and shiftNotes cuts it again
        // if it still does so after moving.
        list[head].length = (std::uint16_t) (list[head].length + list[tail].length);
        list[head].splitPair = false;
        list.erase (list.begin() + (std::ptrdiff_t) tail);

        // If the tail was at i, erasing it moved an unexamined note into that slot, so i has to
        // stay. Otherwise the joined head sits at i and is done.
        if (tail != i)
            ++i;
    }
}

// Makes the second half of a cut note. The lock flag is not copied, because shiftNotes skips
// locked notes before it gets to cutting.
KvNote splitPiece (const KvNote& from, int start, int length)
{
    KvNote piece;
    piece.start = (std::uint16_t) start;
    piece.length = (std::uint16_t) length;
    piece.pitch = from.pitch;
    piece.continuation = from.continuation;
    piece.splitPair = true;
    return piece;
}
} // namespace

//==================================================================================================
// Helpers

void KvSequencer::raiseSilentStepsUsedBy (const KvNote& note)
{
    // Only volumes of 0 change, so a level already set survives. The second loop bound is needed
    // because a note may reach beyond the step array.
    const auto used = stepsUsedBy (note);

    for (int s = used.first; s <= used.last && s < kvMaxSteps; ++s)
        if (steps[s].volume == 0)
            steps[s].volume = 80;
}

// Works in three passes: find the steps kept notes use, silence the steps only marked notes use,
// then close the gaps. The marks go by index, so the list must keep its order until the last pass.
// The caller holds the riff lock.
void KvSequencer::removeMarkedNotes (const bool (&marked)[kvMaxNotes], bool clearSplitPairs)
{
    bool usedByKept[kvMaxSteps] = {};
    bool removedSplitNote = false;
    bool removedAny = false;

    for (size_t i = 0; i < notes.size(); ++i)
    {
        if (marked[i])
            continue;

        const auto used = stepsUsedBy (notes[i]);

        for (int s = used.first; s <= used.last && s < kvMaxSteps; ++s)
            usedByKept[s] = true;
    }

    for (size_t i = 0; i < notes.size(); ++i)
    {
        if (! marked[i])
            continue;

        const auto used = stepsUsedBy (notes[i]);

        // With a marked note on steps 2 to 4 and a kept one on step 4, steps 2 and 3 go silent and
        // step 4 keeps its volume.
        for (int s = used.first; s <= used.last && s < kvMaxSteps; ++s)
            if (! usedByKept[s])
                steps[s].volume = 0;
    }

    // This index never runs ahead of i, so a note is only written to a slot that has been read,
    // and the order is preserved.
    size_t kept = 0;

    for (size_t i = 0; i < notes.size(); ++i)
    {
        if (marked[i])
        {
            removedAny = true;
            removedSplitNote = removedSplitNote || notes[i].splitPair;
            continue;
        }

        notes[kept++] = notes[i];
    }

    notes.resize (kept);

    if (! removedAny)
        return;

    // A split mark does not say which note is the other half, so the marks of the whole riff are
    // dropped together.
    if (clearSplitPairs && removedSplitNote)
        for (auto& note : notes)
            note.splitPair = false;

    listeners.call (&Listener::notesChanged);
}

std::uint8_t KvSequencer::blockForStep (std::uint8_t step) const
{
    // There is at least one block, and a step past the pattern counts as its last step: with 16
    // steps, step 20 is looked up as 15. The result is therefore always an index below the block
    // count.
    const int blocks = std::max ((int) getNumBlocks(), 1);
    const int s = std::min ((int) step, std::max ((int) stepCount - 1, 0));
    const int b = blockIndexOfStep (s, stepCount, blocks);
    return (std::uint8_t) std::min (b, blocks - 1);
}

bool KvSequencer::notesAfterBlockActivation (std::uint8_t step, KvNoteList& cleared, bool& mayClear) const
{
    const auto block = blockForStep (step);

    // The block's hidden notes are cleared only when the block really gets switched on; whether
    // it does can depend on the other riffs, so callers check both outcomes.
    mayClear = ! isBlockActive (block) && block < getNumBlocks() && block < 16 && ! gategridLocks[block];

    // True without a list means activation cannot replace the notes; callers have to check
    // mayClear before they look at cleared.
    if (! mayClear)
        return true;

    bool cutSplitNote = false;
    return buildActivatedNotes (block, cleared, cutSplitNote);
}

void KvSequencer::activateBlockForStep (std::uint8_t step)
{
    const auto block = blockForStep (step);

    if (isBlockActive (block))
        return;

    prepareManualGategridBlockActivation (block);
    setBlockActive (block, true, false, true, true);

    // Asked again because setBlockActive may have left the block off; content is activated only
    // for a block that is now on.
    if (block < getNumBlocks() && isBlockActive (block))
        activateBlockContent (block);
}

//==================================================================================================
// Notes

bool KvSequencer::addNote (std::uint16_t start, std::uint16_t length, std::uint8_t pitch, std::uint8_t continuation, std::uint8_t isLocked)
{
    const juce::ScopedLock sl (lock);

    // Refused before any step volume is raised, so a full list leaves the riff as it was.
    if (notes.size() >= notes.capacity())
        return false;

    // A note ending exactly on a step boundary also wakes the following step.
    const int last = (std::uint16_t) (start + length) / kvOneStep;

    // The end is not reduced by 1 as in stepsUsedBy: a note at 0 with length kvOneStep gives last
    // = 1 and raises steps 0 and 1.
    for (int s = start / kvOneStep; s <= last && s < kvMaxSteps; ++s)
        if (steps[s].volume == 0)
            steps[s].volume = 80;

    appendNote (notes, placedNote (start, length, pitch, continuation, isLocked));

    listeners.call (&Listener::notesChanged);
    return true;
}

bool KvSequencer::addNoteAtStep (std::uint8_t step, std::uint8_t lengthSteps, std::uint8_t pitch, std::uint8_t continuation,
                                 std::uint8_t isLocked, bool activateBlock)
{
    const juce::ScopedLock sl (lock);

    if (notes.size() >= notes.capacity())
        return false;

    if (activateBlock)
    {
        KvNoteList cleared;
        bool mayClear = false;

        if (! notesAfterBlockActivation (step, cleared, mayClear))
            return false;

        // Activation may replace the note list with this one, so it needs a free slot too, besides
        // the current list checked above.
        if (mayClear && cleared.size() >= cleared.capacity())
            return false;

        // The first change to the riff. Both lists it can leave behind were found to have room for
        // one more note.
        activateBlockForStep (step);
    }

    // The end step is exclusive here, unlike in addNote: step 4 with lengthSteps 2 raises steps 4
    // and 5 only.
    for (int s = step; s < step + lengthSteps && s < kvMaxSteps; ++s)
        if (steps[s].volume == 0)
            steps[s].volume = 80;

    appendNote (notes, placedNote ((std::uint16_t) (step * kvOneStep), (std::uint16_t) (lengthSteps * kvOneStep), pitch, continuation, isLocked));

    listeners.call (&Listener::notesChanged);
    return true;
}

bool KvSequencer::addNoteInteractive (std::uint8_t step, std::uint8_t pitch)
{
    const juce::ScopedLock sl (lock);

    KvNoteList cleared;
    bool mayClear = false;
    NoteScratch drawn;

    if (! notesAfterBlockActivation (step, cleared, mayClear))
        return false;

    // A trial for the case that the block stays as it is. Drawing can add up to two notes when it
    // hits the middle of a long one, which turns into head, tail and drawn note, so a free slot
    // alone proves nothing.
    drawNoteInto (notes, step, pitch, drawn);

    if (drawn.size() > (size_t) kvMaxNotes)
        return false;

    if (mayClear)
    {
        // The second trial covers the case that activation swaps in the cleared list. Which case
        // applies is known only after activation, when it is too late to refuse.
        drawNoteInto (cleared, step, pitch, drawn);

        if (drawn.size() > (size_t) kvMaxNotes)
            return false;
    }

    activateBlockForStep (step);

    // Drawn afresh instead of reusing a trial, because activation may have changed the notes. The
    // result fits, as both possible lists were measured.
    const bool cutSplitNote = drawNoteInto (notes, step, pitch, drawn);
    notes.assign (drawn.begin(), drawn.end());

    if (step < kvMaxSteps && steps[step].volume == 0)
        steps[step].volume = 80;

    // joinSplitPairs matches halves by pitch alone, so a mark left over from a cut note could join
    // the wrong pieces at the next shift.
    if (cutSplitNote)
        for (auto& note : notes)
            note.splitPair = false;

    listeners.call (&Listener::notesChanged);
    return true;
}

void KvSequencer::setNote (std::uint8_t index, KvNote note)
{
    const juce::ScopedLock sl (lock);

    // Debug builds stop here; otherwise the call returns with the riff unchanged and no listener
    // called.
    if (index >= notes.size())
    {
        jassertfalse;
        return;
    }

    // Looks at the old note, so it must come before the overwrite. Its other half would otherwise
    // stay marked without a partner.
    if (notes[index].splitPair)
        for (auto& n : notes)
            n.splitPair = false;

    notes[index] = note;
    // Raises steps for the new position only; steps the old note used keep their volume.
    raiseSilentStepsUsedBy (note);
    listeners.call (&Listener::notesChanged);
}

void KvSequencer::removeNote (std::uint8_t index)
{
    const juce::ScopedLock sl (lock);

    if (index >= notes.size())
    {
        jassertfalse;
        return;
    }

    // A single mark is enough to let the shared removal silence the freed steps, close the gap and
    // notify.
    bool marked[kvMaxNotes] = {};
    marked[index] = true;
    removeMarkedNotes (marked, false);
}

void KvSequencer::clearNotes()
{
    const juce::ScopedLock sl (lock);

    // Only the volumes go to 0; density and the other step fields keep their values.
    for (auto& step : steps)
        step.volume = 0;

    notes.clear();
    listeners.call (&Listener::notesChanged);
}

bool KvSequencer::shiftNotes (std::int8_t direction)
{
    const juce::ScopedLock sl (lock);

    // The shift works on a copy, so refusing later costs nothing. Halves from an earlier shift are
    // joined first, so repeated shifts do not chop a note into ever more pieces.
    NoteScratch moved (notes.begin(), notes.end());
    joinSplitPairs (moved);

    // Collected separately so that moved does not grow while the loop walks over it. A note is cut
    // at most once, so the capacity suffices.
    boost::container::static_vector<KvNote, kvMaxNotes> pieces;

    for (auto& note : moved)
    {
        if (note.locked)
            continue;

        // Every value that is not above 0 shifts left, 0 included.
        if (direction > 0)
        {
            const int start = (note.start + kvOneStep) % kvPatternEnd;
            // How far the note reaches past the pattern end. Three steps of length landing on the
            // last step give an overhang of two steps: one step stays there, and a piece of two
            // steps goes to 0.
            const int over = start + note.length - kvPatternEnd;
            note.start = (std::uint16_t) start;

            if (over > 0)
            {
                const int kept = note.length - over;

                if (kept == 0)
                {
                    note.start = 0;
                    note.length = (std::uint16_t) over;
                }
                else
                {
                    note.length = (std::uint16_t) kept;
                    note.splitPair = true;
                    pieces.push_back (splitPiece (note, 0, over));
                }
            }
        }
        else if (note.start >= kvOneStep)
        {
            note.start = (std::uint16_t) (note.start - kvOneStep);
        }
        else
        {
            // The note starts inside the first step, so it wraps to the last step and keeps its
            // offset within the step.
            const int wrapped = note.start + kvPatternEnd - kvOneStep;

            if (wrapped + note.length <= kvPatternEnd)
            {
                note.start = (std::uint16_t) wrapped;
            }
            else
            {
                // The part pushed out at the front reappears at the end. A note of three steps at
                // 0 stays at 0 with two steps, and a piece of one step takes the pattern's last
                // step.
                const int cut = kvPatternEnd - wrapped;
                note.start = 0;
                note.length = (std::uint16_t) (note.length - cut);
                note.splitPair = true;
                pieces.push_back (splitPiece (note, wrapped, cut));
            }
        }
    }

    // Checked before the first write to the riff, since cutting may have produced more notes than
    // the list holds.
    if (moved.size() + pieces.size() > (size_t) kvMaxNotes)
        return false;

    notes.assign (moved.begin(), moved.end());
    notes.insert (notes.end(), pieces.begin(), pieces.end());

    // At least 1, so that the iterators passed to rotate stay in order; with one step nothing
    // moves.
    const int count = std::clamp ((int) stepCount, 1, kvMaxSteps);

    // A right shift turns steps 1 2 3 4 into 4 1 2 3, a left shift into 2 3 4 1. Steps past the
    // count stay in place.
    if (direction > 0)
        std::rotate (steps, steps + count - 1, steps + count);
    else
        std::rotate (steps, steps + 1, steps + count);

    listeners.call (&Listener::stepsChanged);
    listeners.call (&Listener::notesChanged);
    return true;
}

void KvSequencer::reverse()
{
    const juce::ScopedLock sl (lock);
    const int count = std::clamp ((int) stepCount, 1, kvMaxSteps);
    const int end = count * kvOneStep;

    // Mirrored within the pattern; a note reaching past its end keeps only the part inside it.
    // Notes wholly past the end are not part of the pattern and stay where they are.
    for (auto& note : notes)
    {
        if (note.start >= end)
            continue;

        // In a pattern of 16 steps, a note on steps 2 to 4 ends at 5 and so starts at 16 - 5 = 11
        // after mirroring, covering steps 11 to 13.
        const int noteEnd = std::min (note.start + note.length, end);
        note.length = (std::uint16_t) (noteEnd - note.start);
        note.start = (std::uint16_t) (end - noteEnd);
    }

    std::reverse (steps, steps + count);

    for (auto& segment : bends)
    {
        if (segment.start >= count)
            continue;

        // A segment of length 0 still plays one step.
        const int segmentEnd = std::min (segment.start + std::max ((int) segment.length, 1), count);

        // Cut while start still holds the old position, because the room left depends on it.
        if (segment.start + segment.length > count)
            segment.length = (std::uint8_t) (count - segment.start);

        // In 16 steps, a segment of length 0 at step 3 has its end at 4 and moves to step 12.
        segment.start = (std::uint8_t) (count - segmentEnd);
    }

    // Mirroring turns the order around, and the list is kept sorted by start, as addBend does.
    std::sort (bends.begin(), bends.end(),
               [] (const KvBendSegment& a, const KvBendSegment& b) { return a.start < b.start; });

    listeners.call (&Listener::notesChanged);
    listeners.call (&Listener::stepsChanged);
    listeners.call (&Listener::bendsChanged);
}

//==================================================================================================
// Steps, bends and lanes

void KvSequencer::setStep (std::uint8_t index, const KvStep& step, bool notifyStep, bool notifySteps)
{
    const juce::ScopedLock sl (lock);

    // Writing an identical step notifies nobody, whatever the two flags say.
    if (index < kvMaxSteps && steps[index] == step)
        return;

    // Steps beyond the current pattern length are ignored here, whereas setStepVolume accepts
    // every index in the array.
    if (index >= stepCount || index >= kvMaxSteps)
        return;

    steps[index] = step;

    if (notifyStep)
        listeners.call (&Listener::stepChanged, index);

    if (notifySteps)
        listeners.call (&Listener::stepsChanged);
}

void KvSequencer::setStepVolume (std::uint8_t index, std::uint8_t volume)
{
    const juce::ScopedLock sl (lock);

    if (index >= kvMaxSteps)
    {
        jassertfalse;
        return;
    }

    steps[index].volume = volume;
    listeners.call (&Listener::stepsChanged);
}

void KvSequencer::setAllStepVolumes (std::uint8_t volume)
{
    const juce::ScopedLock sl (lock);

    // Covers the whole array, including steps past stepCount that are not part of the pattern at
    // the moment.
    for (auto& step : steps)
        step.volume = volume;

    listeners.call (&Listener::stepsChanged);
}

void KvSequencer::addBend (const KvBendSegment& segment)
{
    const juce::ScopedLock sl (lock);
    bends.push_back (segment);
    // Keeps the list ordered by start. std::sort is not stable, so segments with the same start
    // may end up in either order.
    std::sort (bends.begin(), bends.end(),
               [] (const KvBendSegment& a, const KvBendSegment& b) { return a.start < b.start; });
    listeners.call (&Listener::bendsChanged);
}

void KvSequencer::clearBends()
{
    const juce::ScopedLock sl (lock);
    bends.clear();
    listeners.call (&Listener::bendsChanged);
}

void KvSequencer::clear()
{
    const juce::ScopedLock sl (lock);

    // A locked riff is left as it is, without callbacks. clearNotes and clearBends do not make
    // this test.
    if (locked)
        return;

    std::fill (std::begin (steps), std::end (steps), KvStep {});
    notes.clear();
    bends.clear();
    // Only the exclusions are reset; the lane's values stay.
    std::fill (std::begin (volumeLaneExcluded), std::end (volumeLaneExcluded), false);

    listeners.call (&Listener::stepsChanged);
    listeners.call (&Listener::notesChanged);
    listeners.call (&Listener::bendsChanged);
}

void KvSequencer::resetMode (KvMode lane)
{
    const juce::ScopedLock sl (lock);

    switch (lane)
    {
        case KvMode::Pitch:
            // Step volumes stay as they are, unlike in clearNotes, which silences them too.
            notes.clear();
            listeners.call (&Listener::notesChanged);
            break;
        case KvMode::Duration:
            break;
        case KvMode::Volume:
            // Takes the riff lock a second time and calls stepsChanged itself, so no callback is
            // needed here.
            setAllStepVolumes (100);
            break;
        case KvMode::Density:
            for (auto& step : steps)
                step.density = 1;

            listeners.call (&Listener::stepsChanged);
            break;
        case KvMode::Bend:
            bends.clear();
            listeners.call (&Listener::bendsChanged);
            break;
    }
}
