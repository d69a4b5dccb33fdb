/*
 * Copies notes between riffs, remixes one riff into another, exchanges two riffs, and pastes a
 * step range inside one riff. Both copying methods follow the same order: snapshot the source,
 * record the destination in a SavedContent, overwrite, then hand that record to keepLockedContent.
 * Recording any later would capture content that is already replaced. Velocities travel through
 * the volume lane, which holds one value per step. pasteRegion instead builds new lists beside the
 * old ones and commits them only when everything fitted. Listeners are told at the end, when the
 * data is complete.
 */
#include "model/riff/KvSequencer.h"

#include "model/generate/KvGenreGenerator.h"
#include "model/manager/KvManager.h"
#include "model/riff/KvSequencerSavedContent.h"

#include <algorithm>
#include <iterator>
#include <memory>
#include <utility>
#include <vector>

// Moving content between riffs (drag and drop, the dice's copy-and-remix) and inside one riff (the
// piano roll's region paste). A riff's lock is held only while that riff is read or written: the
// source is copied first, then the destination is locked.

namespace
{
// What copyNotesFrom needs of its source, taken under the source's lock.
struct NotesAndVelocities
{
    KvNoteList notes;
    KvStep steps[kvMaxSteps];
    std::uint8_t volumeLane[kvMaxSteps];
    bool volumeLaneExcluded[kvMaxSteps];
    bool volumeLaneEnabled = true;
    std::vector<KvBendSegment> bends;

    explicit NotesAndVelocities (const KvSequencer& source)
        : notes (source.notes), volumeLaneEnabled (source.volumeLaneEnabled), bends (source.bends)
    {
        // Plain arrays cannot be copied in the initializer list the way the list and vector
        // members are, hence the element copies here.
        std::copy (std::begin (source.steps), std::end (source.steps), std::begin (steps));
        std::copy (std::begin (source.volumeLane), std::end (source.volumeLane), std::begin (volumeLane));
        std::copy (std::begin (source.volumeLaneExcluded), std::end (source.volumeLaneExcluded),
                   std::begin (volumeLaneExcluded));
    }

    // The velocity the source plays a note with.
    std::uint8_t velocityAt (std::uint16_t start) const
    {
        // Note starts count in units of which kvOneStep make one step, so a start halfway through
        // step 2 reads step 2. A start beyond the last step reads the last one, which keeps the
        // index inside the arrays.
        const int t = std::min (start / kvOneStep, kvMaxSteps - 1);
        // The step's own volume counts when the lane is off as a whole or excludes this step.
        return volumeLaneExcluded[t] || ! volumeLaneEnabled ? steps[t].volume : volumeLane[t];
    }
};

// Everything swapWith exchanges.
struct SwappedContent
{
    // The steps and volumeLaneEnabled are not held here, so each riff keeps its own through a
    // swap.
    KvNoteList notes;
    std::vector<KvBendSegment> bends;
    std::uint8_t volumeLane[kvMaxSteps];
    bool volumeLaneExcluded[kvMaxSteps];
    std::uint8_t fillAmount = 0;
    bool fillRandom = false;
    KvNoteList unfilledNotes;
    KvNoteList filledNotes;
    std::int8_t stretchLevel = 0;
    std::vector<KvNoteList> stretchHistory;
    KvNoteList stretchedNotes;

    // Takes the riff's content; the stretch history is moved out.
    explicit SwappedContent (KvSequencer& riff)
        : notes (riff.notes), bends (riff.bends), fillAmount (riff.fillAmount), fillRandom (riff.fillRandom),
          unfilledNotes (riff.unfilledNotes), filledNotes (riff.filledNotes), stretchLevel (riff.stretchLevel),
          stretchHistory (std::move (riff.stretchHistory)), stretchedNotes (riff.stretchedNotes)
    {
        std::copy (std::begin (riff.volumeLane), std::end (riff.volumeLane), std::begin (volumeLane));
        std::copy (std::begin (riff.volumeLaneExcluded), std::end (riff.volumeLaneExcluded),
                   std::begin (volumeLaneExcluded));
        // A moved-from vector is valid but its content is unspecified; clearing it gives the riff
        // a known empty history until moveInto writes the new one.
        riff.stretchHistory.clear();
    }

    // The caller holds the riff's lock. Bends and stretch history are moved out, so an instance
    // can be written into a riff only once.
    void moveInto (KvSequencer& riff)
    {
        riff.notes = notes;
        riff.bends = std::move (bends);
        std::copy (std::begin (volumeLane), std::end (volumeLane), std::begin (riff.volumeLane));
        std::copy (std::begin (volumeLaneExcluded), std::end (volumeLaneExcluded), std::begin (riff.volumeLaneExcluded));
        riff.fillAmount = fillAmount;
        riff.fillRandom = fillRandom;
        riff.unfilledNotes = unfilledNotes;
        riff.filledNotes = filledNotes;
        riff.stretchLevel = stretchLevel;
        riff.stretchHistory = std::move (stretchHistory);
        riff.stretchedNotes = stretchedNotes;
    }
};

// The articulation table is shared and indexed by riffIndex. A riff whose index lies outside the
// table has no entry, and nothing happens.
void clearArticulations (const KvSequencer& riff)
{
    if (riff.riffIndex < riffArticulations.size())
        riffArticulations[riff.riffIndex].clear();
}

// The piece rule of a region paste, for one element [s, e) (e = max(s, s + length)): what lies
// before the destination, what lies after it, and the copy of its part inside the source region.
// Each piece is handed over as (start, length) only when it is not empty.
template <typename Emit>
void pastePieces (int s, int length, int da, int db, int end, int a, int b, int offset, Emit&& emit)
{
    const int e = std::max (s, s + length);

    // For an element [2, 10), region [0, 4), offset 4 and end 16, the destination is [4, 8). This
    // step emits [2, 4), the next one [8, 10), and the last one the copy [6, 8).
    const int beforeEnd = std::max (s, std::min (e, std::max (da, 0)));
    if (beforeEnd > s)
        emit (s, beforeEnd - s);

    // When the destination reaches past the end, max (db, end) is db and nothing remains behind
    // it.
    const int s2 = std::max (db, s);
    const int afterEnd = std::max (s2, std::min (e, std::max (db, end)));
    if (afterEnd > s2)
        emit (s2, afterEnd - s2);

    // The shifted start can be negative or too large for the field it goes into, so both callers
    // test it before narrowing.
    const int s3 = std::max (a, s);
    const int copyEnd = std::max (s3, std::min (e, b));
    if (copyEnd > s3)
        emit (s3 + offset, copyEnd - s3);
}
} // namespace

//==================================================================================================
void KvSequencer::copyNotesFrom (KvSequencer* source)
{
    if (source == nullptr)
        return;

    // The pointer lets the snapshot be built inside the source lock's scope and outlive it.
    std::unique_ptr<NotesAndVelocities> copied;
    {
        const juce::ScopedLock sourceLock (source->lock);
        copied = std::make_unique<NotesAndVelocities> (*source);
    }

    {
        const juce::ScopedLock sl (lock);
        const SavedContent saved (*this, true);

        std::vector<KvNoteWithVelocity> records;
        records.reserve (copied->notes.size());

        // Each note is paired with its velocity now, because the destination's lane is rebuilt
        // from these records and not copied as it stands.
        for (const auto& note : copied->notes)
            records.push_back ({ note, copied->velocityAt (note.start) });

        records = removeDuplicateNotes (std::move (records));

        notes.clear();
        // Steps where no copied note starts get 80, so no value of the old lane remains.
        std::fill (std::begin (volumeLane), std::end (volumeLane), (std::uint8_t) 80);
        std::fill (std::begin (volumeLaneExcluded), std::end (volumeLaneExcluded), false);

        for (const auto& record : records)
        {
            // appendNote reports false when it cannot add the note; the rest is then left out and
            // the notes already placed stay.
            if (! appendNote (notes, record.note))
                break;

            const int step = record.note.start / kvOneStep;

            // Notes starting in the same step share one lane entry and the last record wins:
            // velocities 90 and then 110 in step 3 leave 110. A note starting past the lane is
            // kept without an entry.
            if (step < kvMaxSteps)
                volumeLane[step] = record.velocity == 0 ? (std::uint8_t) 80 : record.velocity;
        }

        bends = copied->bends;

        clearArticulations (*this);
        keepLockedContent (saved, true);

        // Fill and stretch start over for the new notes, so their levels drop to 0 and the history
        // and fill lists of the old content are emptied.
        stretchLevel = 0;
        stretchHistory.clear();
        fillAmount = 0;
        fillRandom = false;
        unfilledNotes.clear();
        filledNotes.clear();
    }

    listeners.call (&Listener::notesChanged);
    listeners.call (&Listener::bendsChanged);
}

//==================================================================================================
void KvSequencer::copyRiffFrom (KvSequencer* source)
{
    // A locked riff refuses the whole copy before any lock is taken.
    if (source == nullptr || source == this || locked.load())
        return;

    std::uint8_t sourceStepCount;
    KvSequencerRange sourceRange;
    std::uint16_t sourceScaleType;
    std::uint8_t sourceRoot;
    juce::Range<int> sourcePitchRange;
    KvStep sourceSteps[kvMaxSteps];
    std::uint8_t sourceVolumeLane[kvMaxSteps];
    KvNoteList sourceNotes;
    {
        const juce::ScopedLock sourceLock (source->lock);
        sourceStepCount = source->stepCount;
        sourceRange = source->range;
        sourceScaleType = source->scale.getScaleType();
        sourceRoot = source->scale.getRoot();
        {
            // The dice has a lock of its own, taken here inside the riff's lock. Code that needs
            // both has to keep this order.
            const juce::ScopedLock diceLock (source->dice.lock);
            sourcePitchRange = source->dice.pitchRange;
        }
        std::copy (std::begin (source->steps), std::end (source->steps), std::begin (sourceSteps));
        std::copy (std::begin (source->volumeLane), std::end (source->volumeLane), std::begin (sourceVolumeLane));
        // The notes before fill are wanted, because applyFill runs on this riff at the end.
        sourceNotes = source->getUnfilledNotes();
    }

    const juce::ScopedLock sl (lock);
    // Recorded ahead of the setters and put into saved below, so that a change the setters make to
    // the notes does not pass for the riff's earlier content.
    const KvNoteList notesBefore = notes;
    const auto articulatedBefore = getArticulatedNotes (*this);

    setSteps (sourceStepCount);
    setStepRange (sourceRange);
    setScaleType (sourceScaleType);
    setScaleRoot (sourceRoot);
    dice.setPitchRange (sourcePitchRange);

    {
        // The lock is already held by this thread; juce's CriticalSection is re-entrant, so taking
        // it again succeeds.
        const juce::ScopedLock inner (lock);
        SavedContent saved (*this, true);
        saved.notes = notesBefore;
        saved.articulatedBefore = articulatedBefore;

        std::copy (std::begin (sourceSteps), std::end (sourceSteps), std::begin (steps));
        std::copy (std::begin (sourceVolumeLane), std::end (sourceVolumeLane), std::begin (volumeLane));
        std::fill (std::begin (volumeLaneExcluded), std::end (volumeLaneExcluded), false);

        notes = sourceNotes;
        // Lock flags stay behind in the source; the copied notes arrive unlocked.
        for (auto& note : notes)
            note.locked = false;
        bends.clear();

        dice.remix (steps, notes);

        // Has to follow the remix, since the lane takes the step volumes the remix left. A step
        // volume of 0 becomes 80 in the lane, while the step itself stays at 0.
        for (int step = 0; step < kvMaxSteps; ++step)
            volumeLane[step] = steps[step].volume == 0 ? (std::uint8_t) 80 : steps[step].volume;

        clearArticulations (*this);
        keepLockedContent (saved, true);
        applyFill (true);
    }

    listeners.call (&Listener::stepsChanged);
    listeners.call (&Listener::notesChanged);
    listeners.call (&Listener::bendsChanged);
}

//==================================================================================================
void KvSequencer::swapWith (KvSequencer* other)
{
    if (other == nullptr || other == this)
        return;

    // One riff lock at a time; the callback lock (taken first, as the lock order asks) keeps the
    // audio thread from playing the half-swapped pair.
    const juce::ScopedLock callbackLock (manager.getCallbackLock());

    // Both snapshots must exist before either riff is written, or the first write would destroy
    // content the other riff still has to receive.
    std::unique_ptr<SwappedContent> mine;
    std::unique_ptr<SwappedContent> theirs;
    {
        const juce::ScopedLock sl (lock);
        mine = std::make_unique<SwappedContent> (*this);
    }
    {
        const juce::ScopedLock sl (other->lock);
        theirs = std::make_unique<SwappedContent> (*other);
    }
    {
        const juce::ScopedLock sl (lock);
        theirs->moveInto (*this);
    }
    {
        const juce::ScopedLock sl (other->lock);
        mine->moveInto (*other);
    }

    // Both riff locks are released by now, but the callback lock lasts until the method returns,
    // so slow listeners prolong it.
    listeners.call (&Listener::notesChanged);
    listeners.call (&Listener::bendsChanged);
    other->listeners.call (&Listener::notesChanged);
    other->listeners.call (&Listener::bendsChanged);
}

//==================================================================================================
bool KvSequencer::pasteRegion (juce::Range<int> region, int offset)
{
    // The region is half-open and counts in steps: region [4, 8) with offset 8 gives da = 12 and
    // db = 16.
    const int a = region.getStart();
    const int b = region.getEnd();
    const int da = a + offset;
    const int db = std::max (a + offset, b + offset);

    {
        const juce::ScopedLock sl (lock);
        const int S = stepCount;

        KvNoteList newNotes;
        // Once a piece finds no room this stays false, and the method returns before notes, bends
        // or steps have been touched.
        bool fits = true;

        for (const auto& note : notes)
        {
            // Notes use finer units than steps, so every bound is scaled by kvOneStep; the bends
            // below count in steps already.
            pastePieces (note.start, note.length, kvOneStep * da, kvOneStep * db, kvOneStep * S, kvOneStep * a, kvOneStep * b, kvOneStep * offset,
                         [&] (int start, int length) {
                             // Tested before the cast, since -1 would become 65535 in 16 bits.
                             // Such a piece is dropped whole and does not count as a failed fit.
                             if (start < 0 || start > 0xffff)
                                 return;

                             KvNote piece = note;
                             piece.start = (std::uint16_t) start;
                             piece.length = (std::uint16_t) length;
                             fits = fits && appendNote (newNotes, piece);
                         });
        }

        if (! fits)
            return false;

        std::vector<KvBendSegment> newBends;

        for (const auto& segment : bends)
        {
            pastePieces (segment.start, segment.length, da, db, S, a, b, offset, [&] (int start, int length) {
                // The same test for 8 bits, where a start of 256 would turn into 0.
                if (start < 0 || start > 0xff)
                    return;

                KvBendSegment piece = segment;
                piece.start = (std::uint8_t) start;
                piece.length = (std::uint8_t) length;
                newBends.push_back (piece);
            });
        }

        // The records are read in full before any is written: source and destination may overlap.
        std::vector<KvStep> copiedSteps;
        for (int i = std::max (a, 0); i < std::min (b, kvMaxSteps); ++i)
            copiedSteps.push_back (steps[i]);

        // Runs over the same range as the loop above, so the index stays inside copiedSteps. With
        // region [4, 8) and offset 2, step 4 is read from index 0 and written to step 6. Targets
        // outside the array are skipped.
        for (int i = std::max (a, 0); i < std::min (b, kvMaxSteps); ++i)
            if (i + offset >= 0 && i + offset < kvMaxSteps)
                steps[i + offset] = copiedSteps[(size_t) (i - std::max (a, 0))];

        notes = newNotes;
        bends = std::move (newBends);
    }

    listeners.call (&Listener::stepsChanged);
    listeners.call (&Listener::notesChanged);
    listeners.call (&Listener::bendsChanged);
    return true;
}
