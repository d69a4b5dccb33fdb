#include "model/riff/KvSequencer.h"

#include "model/manager/KvManager.h"

#include <algorithm>

// Gate-grid blocks of one riff: switching, rotating, clearing a block the user draws into, and
// exchanging or copying a block between riffs. Every span comes from the engine's own block
// mapping (KvSequencerBase::blockStepSpan / blockHundredthsSpan), so what the grid shows, what
// the engine gates and what these operations move are always the same steps.

namespace
{
// Room for every note of a riff cut in two, plus a block's worth of pasted notes: intermediate
// results never outgrow it, and the final size is checked against the riff's capacity.
using NoteScratch = boost::container::static_vector<KvNote, 3 * kvMaxNotes>;

bool isMono (const KvManager& manager)
{
    return manager.gategridMode.load() == KvManager::MONO;
}

// Appends to a fixed-capacity list; false when it is full.
template <typename List, typename Item>
bool tryAppend (List& list, const Item& item)
{
    if (list.size() >= list.capacity())
        return false;

    list.push_back (item);
    return true;
}

template <typename Item>
bool tryAppend (std::vector<Item>& list, const Item& item)
{
    list.push_back (item);
    return true;
}

// Keeps what lies outside [first, end): an untouched item, or the head and tail of an item that
// reaches into the span. Works for notes (hundredths) and bend segments (steps) alike. False
// when the output is full.
template <typename Item, typename Out>
bool cutAroundSpan (const Item& item, int first, int end, Out& out, bool& overlapped)
{
    const int itemStart = item.start;
    const int itemEnd = itemStart + item.length;

    if (itemEnd <= first || itemStart >= end)
        return tryAppend (out, item);

    overlapped = true;

    if (itemStart < first)
    {
        auto head = item;
        head.length = (decltype (head.length)) (first - itemStart);

        if (! tryAppend (out, head))
            return false;
    }

    if (itemEnd > end)
    {
        auto tail = item;
        tail.start = (decltype (tail.start)) end;
        tail.length = (decltype (tail.length)) (itemEnd - end);

        if (! tryAppend (out, tail))
            return false;
    }

    return true;
}

// The riff's notes with the span replaced by the content (whose starts are relative to the span),
// sorted by start. False when the result would not fit a riff.
bool replaceNotesInSpan (KvBlockSpan span, const KvNoteList& content, const KvNoteList& riffNotes, KvNoteList& result)
{
    NoteScratch scratch;

    for (const auto& note : riffNotes)
    {
        bool overlapped = false;
        cutAroundSpan (note, span.first, span.end, scratch, overlapped);
    }

    for (auto note : content)
    {
        const int start = span.first + note.start;
        const int length = std::min (start + (int) note.length, span.end) - start;

        if (length <= 0)
            continue;

        note.start = (std::uint16_t) start;
        note.length = (std::uint16_t) length;
        scratch.push_back (note);
    }

    if (scratch.size() > (size_t) kvMaxNotes)
        return false;

    std::sort (scratch.begin(), scratch.end(), [] (const KvNote& a, const KvNote& b) { return a.start < b.start; });
    result.assign (scratch.begin(), scratch.end());
    return true;
}

// The same on bend segments, in steps.
std::vector<KvBendSegment> replaceBendsInSpan (KvBlockSpan span, const std::vector<KvBendSegment>& content,
                                               const std::vector<KvBendSegment>& riffBends)
{
    std::vector<KvBendSegment> result;
    result.reserve (riffBends.size() + content.size() + 2);

    for (const auto& segment : riffBends)
    {
        bool overlapped = false;
        cutAroundSpan (segment, span.first, span.end, result, overlapped);
    }

    for (auto segment : content)
    {
        const int start = span.first + segment.start;
        const int length = std::min (start + (int) segment.length, span.end) - start;

        if (length <= 0)
            continue;

        segment.start = (std::uint8_t) start;
        segment.length = (std::uint8_t) length;
        result.push_back (segment);
    }

    std::sort (result.begin(), result.end(),
               [] (const KvBendSegment& a, const KvBendSegment& b) { return a.start < b.start; });
    return result;
}

// Resets the span's step records and writes the content's records from its first step on.
void writeBlockSteps (KvStep (&steps)[kvMaxSteps], KvBlockSpan span, const KvSequencer::BlockContent& content)
{
    const int end = std::min (span.end, kvMaxSteps);

    for (int s = span.first; s < end; ++s)
        steps[s] = KvStep {};

    for (size_t i = 0; i < content.steps.size() && span.first + (int) i < end; ++i)
        steps[span.first + (int) i] = content.steps[i];
}

void announceContentAndBlocks (KvSequencer& riff)
{
    using L = KvSequencer::Listener;
    riff.listeners.call (&L::stepsChanged);
    riff.listeners.call (&L::notesChanged);
    riff.listeners.call (&L::bendsChanged);
    riff.listeners.call (&L::blocksChanged, riff.riffIndex);
}
} // namespace

//==================================================================================================
void KvSequencer::setBlockActive (std::uint8_t block, bool shouldBeActive, bool ignoreLock, bool enforceMono, bool notify)
{
    const juce::ScopedLock sl (lock);

    if (block >= getNumBlocks() || block >= 16)
        return;

    if ((! ignoreLock && gategridLocks[block]) || blockActive[block] == shouldBeActive)
        return;

    blockActive[block] = shouldBeActive;

    if (notify)
        listeners.call (&Listener::blocksChanged, riffIndex);

    // Runs inside this riff's lock: the manager takes the other riffs' locks after ours.
    if (enforceMono && isMono (manager))
        manager.enforceSingleActiveBlock (block, riffIndex);
}

bool KvSequencer::isBlockLocked (std::uint8_t block) const
{
    return block < getNumBlocks() && block < 16 && gategridLocks[block];
}

void KvSequencer::setBlockLocked (std::uint8_t block, bool shouldBeLocked)
{
    const juce::ScopedLock sl (lock);

    if (block >= getNumBlocks() || block >= 16 || gategridLocks[block] == shouldBeLocked)
        return;

    gategridLocks[block] = shouldBeLocked;
    listeners.call (&Listener::blocksChanged, riffIndex);
}

void KvSequencer::clearBlockLocks()
{
    {
        const juce::ScopedLock sl (lock);
        std::fill (std::begin (gategridLocks), std::end (gategridLocks), false);
    }
    listeners.call (&Listener::blocksChanged, riffIndex);
}

void KvSequencer::shiftBlocks (std::int32_t shift)
{
    const juce::ScopedLock sl (lock);
    const int count = std::min ((int) getNumBlocks(), 16);

    if (count == 0)
        return;

    bool shifted[16] = {};
    int unlockedBlocks[16];
    bool unlockedFlags[16];
    int n = 0;

    for (int b = 0; b < count; ++b)
    {
        if (gategridLocks[b])
        {
            shifted[b] = blockActive[b];
        }
        else
        {
            unlockedBlocks[n] = b;
            unlockedFlags[n] = blockActive[b];
            ++n;
        }
    }

    if (n > 0)
    {
        const int r = ((shift % n) + n) % n;

        for (int j = 0; j < n; ++j)
            shifted[unlockedBlocks[(r + j) % n]] = unlockedFlags[j];
    }

    std::copy (std::begin (shifted), std::end (shifted), std::begin (blockActive));
    listeners.call (&Listener::blocksChanged, riffIndex);
}

void KvSequencer::prepareManualGategridBlockActivation (std::uint8_t block)
{
    if (! isMono (manager))
        return;

    for (auto& slot : manager.sequencers)
    {
        auto* other = slot.get();

        if (other == nullptr || other == this)
            continue;

        bool sounding = false;

        {
            // The other riff's blocks and notes change under its lock, on any thread.
            const juce::ScopedLock otherLock (other->lock);

            if (! other->isBlockActive (block))
                continue;

            const auto span = blockHundredthsSpan (block, other->stepCount, other->getNumBlocks());

            for (const auto& note : other->notes)
            {
                const int end = note.start + note.length;

                if (! note.continuation && span.first < end && note.start < span.end)
                {
                    sounding = true;
                    break;
                }
            }
        }

        // Another riff already plays this column: drawing here means the user wants both.
        if (sounding)
        {
            manager.setGategridMode (KvManager::POLY);
            return;
        }
    }
}

bool KvSequencer::buildActivatedNotes (std::uint8_t block, KvNoteList& result, bool& cutSplitNote) const
{
    const auto stepSpan = blockStepSpan (block, stepCount, getNumBlocks());
    const auto span = blockHundredthsSpan (block, stepCount, getNumBlocks());
    cutSplitNote = false;

    if (stepSpan.isEmpty() || span.isEmpty())
    {
        result = notes;
        return true;
    }

    result.clear();

    for (const auto& note : notes)
    {
        bool overlapped = false;

        if (! cutAroundSpan (note, span.first, span.end, result, overlapped))
            return false;

        cutSplitNote = cutSplitNote || (overlapped && note.splitPair);
    }

    // A pair cut apart here can no longer be joined back into one note.
    if (cutSplitNote)
        for (auto& note : result)
            note.splitPair = false;

    return true;
}

bool KvSequencer::activateBlockContent (std::uint8_t block)
{
    const juce::ScopedLock sl (lock);
    const auto stepSpan = blockStepSpan (block, stepCount, getNumBlocks());
    const auto span = blockHundredthsSpan (block, stepCount, getNumBlocks());

    if (stepSpan.isEmpty() || span.isEmpty())
        return true;

    KvNoteList remaining;
    bool cutSplitNote = false;

    if (! buildActivatedNotes (block, remaining, cutSplitNote))
        return false;

    bool used[kvMaxSteps] = {};

    for (const auto& note : remaining)
    {
        const int first = note.start / kvOneStep;
        const int last = note.length == 0 ? first : (note.start + note.length - 1) / kvOneStep;

        for (int s = first; s <= last && s < kvMaxSteps; ++s)
            used[s] = true;
    }

    for (int s = stepSpan.first; s < std::min (stepSpan.end, kvMaxSteps); ++s)
        if (! used[s])
            steps[s].volume = 0;

    notes = remaining;
    return true;
}

KvSequencer::BlockContent KvSequencer::extractBlockContent (KvBlockSpan stepSpan, KvBlockSpan hundredthsSpan) const
{
    const juce::ScopedLock sl (lock);
    BlockContent content;

    for (int s = std::max (stepSpan.first, 0); s < std::min (stepSpan.end, kvMaxSteps); ++s)
        content.steps.push_back (steps[s]);

    for (auto note : notes)
    {
        const int lo = std::max ((int) note.start, hundredthsSpan.first);
        const int hi = std::min (hundredthsSpan.end, note.start + note.length);

        if (lo < hi)
        {
            note.start = (std::uint16_t) (lo - hundredthsSpan.first);
            note.length = (std::uint16_t) (hi - lo);
            content.notes.push_back (note);
        }
    }

    for (auto segment : bends)
    {
        const int lo = std::max ((int) segment.start, stepSpan.first);
        const int hi = std::min (stepSpan.end, segment.start + segment.length);

        if (lo < hi)
        {
            segment.start = (std::uint8_t) (lo - stepSpan.first);
            segment.length = (std::uint8_t) (hi - lo);
            content.bends.push_back (segment);
        }
    }

    return content;
}

bool KvSequencer::swapBlockWith (KvSequencer& other, std::uint8_t thisBlock, std::uint8_t otherBlock)
{
    if (thisBlock >= 16 || otherBlock >= 16)
        return false;

    const juce::ScopedLock sl (lock);
    const juce::ScopedLock otherLock (other.lock);

    const auto thisSteps = blockStepSpan (thisBlock, stepCount, getNumBlocks());
    const auto thisHundredths = blockHundredthsSpan (thisBlock, stepCount, getNumBlocks());
    const auto otherSteps = blockStepSpan (otherBlock, other.stepCount, other.getNumBlocks());
    const auto otherHundredths = blockHundredthsSpan (otherBlock, other.stepCount, other.getNumBlocks());

    if (! thisSteps.isEmpty() && ! otherSteps.isEmpty())
    {
        const auto mine = extractBlockContent (thisSteps, thisHundredths);
        const auto theirs = other.extractBlockContent (otherSteps, otherHundredths);

        // Both results are built before anything changes, so a swap that would overfill either
        // riff leaves both as they were. Two blocks of one riff: the second replacement works on
        // the result of the first.
        KvNoteList thisNotes;
        KvNoteList otherNotes;

        if (! replaceNotesInSpan (thisHundredths, theirs.notes, notes, thisNotes))
            return false;

        if (! replaceNotesInSpan (otherHundredths, mine.notes, &other == this ? thisNotes : other.notes, otherNotes))
            return false;

        auto thisBends = replaceBendsInSpan (thisSteps, theirs.bends, bends);
        auto otherBends = replaceBendsInSpan (otherSteps, mine.bends, &other == this ? thisBends : other.bends);

        writeBlockSteps (steps, thisSteps, theirs);
        notes = thisNotes;
        bends = std::move (thisBends);

        writeBlockSteps (other.steps, otherSteps, mine);
        other.notes = otherNotes;
        other.bends = std::move (otherBends);
    }

    std::swap (blockActive[thisBlock], other.blockActive[otherBlock]);
    std::swap (gategridLocks[thisBlock], other.gategridLocks[otherBlock]);

    announceContentAndBlocks (*this);
    announceContentAndBlocks (other);
    return true;
}

bool KvSequencer::copyBlockFrom (KvSequencer& source, std::uint8_t sourceBlock, std::uint8_t destinationBlock)
{
    if (sourceBlock >= 16 || destinationBlock >= 16)
        return false;

    const juce::ScopedLock sl (lock);
    const juce::ScopedLock sourceLock (source.lock);

    const auto sourceSteps = blockStepSpan (sourceBlock, source.stepCount, source.getNumBlocks());
    const auto sourceHundredths = blockHundredthsSpan (sourceBlock, source.stepCount, source.getNumBlocks());
    const auto destSteps = blockStepSpan (destinationBlock, stepCount, getNumBlocks());
    const auto destHundredths = blockHundredthsSpan (destinationBlock, stepCount, getNumBlocks());

    if (sourceSteps.isEmpty() || destSteps.isEmpty())
        return false;

    const auto content = source.extractBlockContent (sourceSteps, sourceHundredths);

    KvNoteList newNotes;

    if (! replaceNotesInSpan (destHundredths, content.notes, notes, newNotes))
        return false;

    const bool sourceOn = source.blockActive[sourceBlock];

    // MONO never switches a playing column off by a copy; the manager settles the column after.
    blockActive[destinationBlock] = isMono (manager) ? (blockActive[destinationBlock] || sourceOn) : sourceOn;
    gategridLocks[destinationBlock] = source.gategridLocks[sourceBlock];

    writeBlockSteps (steps, destSteps, content);
    notes = newNotes;
    bends = replaceBendsInSpan (destSteps, content.bends, bends);

    announceContentAndBlocks (*this);
    return true;
}
