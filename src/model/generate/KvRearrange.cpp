#include "model/generate/KvDice.h"

#include "model/generate/KvDiceDraws.h"
#include "model/riff/KvSequencer.h"

#include <algorithm>
#include <vector>

// Rearrange moves a riff's notes and rests around without changing what they are. The locked notes
// cut the riff into segments; a note leaves its segment only in exchange for a note or rests of the
// same total length, so every segment keeps its length. Each note travels with the step record of
// the step it starts on, each rest with one step record of its segment.
//
// Positions and lengths here are whole steps. A note written back keeps only the whole steps of its
// length (a note shorter than one step keeps one). A locked note stays where it is and keeps every
// step it touches, so nothing is written back under any part of it.

namespace
{
struct SegmentItem
{
    KvStep step;
    bool isNote = false;
    KvNote note;    // valid when isNote
    int length = 1; // steps taken: 1 for a rest
};

struct RearrangeSegment
{
    std::vector<SegmentItem> items;
    std::uint32_t start = 0;

    int restCount() const
    {
        return (int) std::count_if (items.begin(), items.end(), [] (const SegmentItem& i) { return ! i.isNote; });
    }

    int firstNoteIndex() const
    {
        for (size_t i = 0; i < items.size(); ++i)
            if (items[i].isNote)
                return (int) i;

        return -1;
    }

    void sortNotesFirst()
    {
        std::stable_partition (items.begin(), items.end(), [] (const SegmentItem& i) { return i.isNote; });
    }
};

int firstStepOf (const KvNote& note) { return note.start / kvOneStep; }
int wholeStepsOf (const KvNote& note) { return std::max (1, note.length / kvOneStep); }
int endStepOf (const KvNote& note) { return std::max (firstStepOf (note) + 1, (note.start + note.length + kvOneStep - 1) / kvOneStep); }

SegmentItem restItem (const KvStep& step)
{
    SegmentItem item;
    item.step = step;
    return item;
}

// Cuts the riff (notes sorted by start) into segments at its locked notes. Unlocked notes that do
// not fit into the free steps of their segment (notes that overlap each other) are left where they
// are; everything else becomes an item. Returns the notes that stay: the locked ones and the ones
// that did not fit, in their order.
KvNoteList buildRearrangeSegments (const KvNoteList& sortedNotes, const KvStep (&steps)[kvMaxSteps], int S,
                                   std::vector<RearrangeSegment>& segments)
{
    KvNoteList staying;
    int segStart = 0;
    int cursor = 0;
    RearrangeSegment open;

    // The end of the segment that a note at position index falls in: the next locked note's first
    // step or the end of the riff.
    auto segmentEndAfter = [&] (size_t index) {
        for (size_t k = index; k < sortedNotes.size(); ++k)
            if (sortedNotes[k].locked)
                return std::max (segStart, std::min (S, firstStepOf (sortedNotes[k])));

        return S;
    };

    auto closeSegment = [&] (int restsUntil) {
        for (; cursor < restsUntil - segStart; ++cursor)
            open.items.push_back (restItem (steps[std::min (segStart + cursor, kvMaxSteps - 1)]));

        open.start = (std::uint32_t) segStart;
        segments.push_back (std::move (open));
        open = RearrangeSegment {};
        cursor = 0;
    };

    for (size_t i = 0; i < sortedNotes.size(); ++i)
    {
        const auto& note = sortedNotes[i];

        if (segStart >= S)
        {
            staying.push_back (note);
            continue;
        }

        if (note.locked)
        {
            closeSegment (firstStepOf (note));
            segStart = std::max (segStart, endStepOf (note));
            staying.push_back (note);
            continue;
        }

        const int length = wholeStepsOf (note);

        if (cursor + length > segmentEndAfter (i) - segStart)
        {
            staying.push_back (note);
            continue;
        }

        SegmentItem item;
        item.step = steps[std::min (firstStepOf (note), kvMaxSteps - 1)];
        item.isNote = true;
        item.note = note;
        item.length = length;
        open.items.push_back (item);
        cursor += length;
    }

    if (segStart < S)
        closeSegment (S);

    return staying;
}

// A partner for S1's chosen note of length l1: a note item of another segment (with the rests to
// even out the lengths on the side that needs them) or, failing that, a segment with l1 rests.
struct Partner
{
    int segment = -1;
    int item = -1; // -1: the segment itself (a move)
};

Partner findSwapPartner (const std::vector<RearrangeSegment>& segments, int s1, int l1, int r1,
                         juce::Random& random)
{
    for (int j = 0; j < (int) segments.size(); ++j)
    {
        if (j == s1)
            continue;

        const auto& sj = segments[(size_t) j];
        const int rj = sj.restCount();

        for (int k = 0; k < (int) sj.items.size(); ++k)
        {
            const auto& item = sj.items[(size_t) k];

            if (! item.isNote)
                continue;

            if (random.nextBool())
                continue;

            const int l2 = item.length;

            if (l2 == l1 || (l2 < l1 && rj >= l1 - l2) || (l2 > l1 && r1 >= l2 - l1))
                return { j, k };
        }

        if (rj >= l1)
            return { j, -1 };
    }

    return {};
}

// Moves the last count items of from to the end of to.
void moveTail (RearrangeSegment& from, RearrangeSegment& to, int count)
{
    const auto first = from.items.end() - count;
    to.items.insert (to.items.end(), first, from.items.end());
    from.items.erase (first, from.items.end());
}
} // namespace

void KvDice::rearrange()
{
    const juce::ScopedLock riffLock (owner.lock);
    const juce::ScopedLock diceLock (lock);

    const int S = owner.stepCount;

    std::stable_sort (owner.notes.begin(), owner.notes.end(),
                      [] (const KvNote& a, const KvNote& b) { return a.start < b.start; });

    std::vector<RearrangeSegment> segments;
    const KvNoteList staying = buildRearrangeSegments (owner.notes, owner.steps, S, segments);

    const int swaps = kvdraw::below (random, (int) owner.notes.size());

    owner.notes = staying;

    for (int pass = 0; pass < swaps; ++pass)
    {
        {
            auto engine = kvdraw::engineSeededBy (random);
            std::shuffle (segments.begin(), segments.end(), engine);
        }

        int s1 = -1;
        int chosen = -1;

        for (int s = 0; s < (int) segments.size(); ++s)
        {
            auto& segment = segments[(size_t) s];
            auto engine = kvdraw::engineSeededBy (random);
            std::shuffle (segment.items.begin(), segment.items.end(), engine);

            chosen = segment.firstNoteIndex();

            if (chosen >= 0)
            {
                s1 = s;
                break;
            }
        }

        if (s1 < 0)
            break;

        auto& first = segments[(size_t) s1];
        const int l1 = first.items[(size_t) chosen].length;
        const int r1 = first.restCount();
        const auto partner = findSwapPartner (segments, s1, l1, r1, random);

        if (partner.segment < 0)
            continue;

        auto& second = segments[(size_t) partner.segment];

        if (partner.item >= 0)
        {
            const int l2 = second.items[(size_t) partner.item].length;
            std::swap (first.items[(size_t) chosen], second.items[(size_t) partner.item]);
            first.sortNotesFirst();
            second.sortNotesFirst();

            const int d = l1 - l2;

            if (d > 0)
                moveTail (second, first, d);
            else if (d < 0)
                moveTail (first, second, -d);
        }
        else
        {
            second.sortNotesFirst();
            moveTail (second, first, l1 - 1);
            std::swap (first.items[(size_t) chosen], second.items.back());
        }
    }

    for (auto& segment : segments)
    {
        auto engine = kvdraw::engineSeededBy (random);
        std::shuffle (segment.items.begin(), segment.items.end(), engine);

        auto pos = (int) segment.start;

        for (const auto& item : segment.items)
        {
            if (item.isNote)
                owner.addNoteAtStep ((std::uint8_t) pos, (std::uint8_t) item.length, item.note.pitch, 0, 0, false);

            owner.setStep ((std::uint8_t) pos, item.step, true, true);
            pos += item.length;
        }
    }
}

void KvSequencer::rearrange()
{
    // A locked riff is left alone by every generator.
    if (locked)
        return;

    dice.rearrange();
    listeners.call (&Listener::stepsChanged);
}
