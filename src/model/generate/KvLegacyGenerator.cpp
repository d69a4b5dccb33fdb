#include "model/generate/KvDice.h"

#include "model/generate/KvDiceDraws.h"
#include "model/riff/KvSequencer.h"

#include <algorithm>
#include <cmath>
#include <vector>

// The legacy generator builds a riff from the dice settings alone. The order of the draws from the
// dice's generator is part of its behaviour: the note count, one float per placed note, the pitch
// indexes, the repeat fallbacks, one gate per note, the velocities, the densities, then the bend
// shuffle seed and per segment its shape and depth. The one-off shuffles (items, pitch list, pools,
// density flags) come from fresh generators and leave the dice's sequence alone.

namespace
{
// One step of a free run: a rest (length 0) or a note of that many steps.
struct RegionItem
{
    std::uint16_t length = 0;

    bool isRest() const noexcept { return length == 0; }
};

// A run of steps between locked notes.
struct FreeRegion
{
    std::vector<RegionItem> items;
    std::int32_t free = 0;   // steps not yet given to a note; negative under overlapping locked notes
    std::uint32_t start = 0; // first step
};

// The steps a locked note keeps for itself: from the step it starts in to the first step boundary
// at or after its end, so nothing generated starts under any part of it.
int firstStepOf (const KvNote& note) { return note.start / kvOneStep; }
int endStepOf (const KvNote& note) { return (note.start + note.length + kvOneStep - 1) / kvOneStep; }

struct PitchPools
{
    std::vector<std::uint8_t> root;
    std::vector<std::uint8_t> other;
    std::uint8_t rootClass = 0;
};

// A pitch to stand in for a repeated one: first from its own pool (shuffled freshly each time and
// left in that order), else one drawn from the other pool.
std::uint8_t replaceRepeatedPitch (std::uint8_t pitch, PitchPools& pools, juce::Random& random)
{
    const bool isRoot = pitch % 12 == pools.rootClass;
    auto& own = isRoot ? pools.root : pools.other;
    auto& fallback = isRoot ? pools.other : pools.root;

    auto engine = kvdraw::freshEngine();
    std::shuffle (own.begin(), own.end(), engine);

    for (auto candidate : own)
        if (candidate != pitch)
            return candidate;

    const int index = kvdraw::below (random, (int) fallback.size());
    return fallback.empty() ? pitch : fallback[(size_t) index];
}

std::uint8_t pickBendShape (const KvBendShapes& shapes, juce::Random& random)
{
    std::uint8_t allowed[13];
    std::uint64_t count = 0;

    for (std::uint8_t shape = 0; shape < 13; ++shape)
        if (shapes.test (shape))
            allowed[count++] = shape;

    const auto u = (std::uint64_t) random.nextInt64();

    // The writers of the set keep one shape allowed; should none be, the flat shape stands in.
    return count == 0 ? 0 : allowed[u % count];
}

// Gives every note a last-step gate between the Staccato bounds, keeping its whole steps.
void gateNotes (KvNoteList& notes, std::uint8_t staccato, juce::Random& random)
{
    const float st = (float) staccato;
    int low = 25;
    int high = 125;

    if (st <= 50.0f)
        high = 25 + (int) (st / 50.0f * 100.0f);
    else
        low = 25 + (int) ((st - 50.0f) / 50.0f * 100.0f);

    for (auto& note : notes)
    {
        if (note.continuation || note.length == 0)
            continue;

        const int whole = (std::max (1, (int) note.length) - 1) / kvOneStep;
        int gate = low;

        if (high != low)
            gate += kvdraw::below (random, high - low + 1);

        note.length = (std::uint16_t) std::min (kvMaxSteps * kvOneStep, whole * kvOneStep + gate);
    }
}

// Touching or overlapping notes of one pitch become one note.
void mergeTouchingNotes (KvNoteList& notes)
{
    if (notes.size() <= 1)
        return;

    std::stable_sort (notes.begin(), notes.end(), [] (const KvNote& a, const KvNote& b) {
        return a.pitch != b.pitch ? a.pitch < b.pitch : a.start < b.start;
    });

    KvNoteList merged;

    for (const auto& note : notes)
    {
        if (! merged.empty())
        {
            auto& last = merged.back();
            const int lastEnd = last.start + last.length;

            if (note.pitch == last.pitch && note.start <= lastEnd)
            {
                last.length = (std::uint16_t) (std::max (lastEnd, note.start + note.length) - last.start);
                continue;
            }
        }

        merged.push_back (note);
    }

    notes = merged;
}
} // namespace

void KvDice::generateLegacy (std::uint8_t lane)
{
    // The caller holds the riff lock already; taking it again keeps the riff-then-dice order for
    // any caller that does not.
    const juce::ScopedLock riffLock (owner.lock);
    const juce::ScopedLock diceLock (lock);

    const int S = owner.stepCount;

    // Note target, drawn for every lane.
    const float t = (float) riffComplexity / 100.0f * (float) S;
    const int lo = std::max (1, (int) (0.8f * t));
    const int hi = std::max (lo + 1, (int) (1.2f * t));
    const auto N = (std::uint8_t) (lo + kvdraw::below (random, std::max (lo, std::min (hi, S) + 1) - lo));

    if ((lane == 0 || lane == 5) && ! lockPitch)
    {
        // Locked notes stay; they cut the pattern into free runs.
        KvNoteList lockedNotes;

        for (const auto& note : owner.notes)
            if (note.locked)
                lockedNotes.push_back (note);

        std::stable_sort (lockedNotes.begin(), lockedNotes.end(),
                          [] (const KvNote& a, const KvNote& b) { return a.start < b.start; });

        owner.notes.erase (std::remove_if (owner.notes.begin(), owner.notes.end(),
                                           [] (const KvNote& note) { return ! note.locked; }),
                           owner.notes.end());

        std::vector<FreeRegion> regions;
        int prevEnd = 0;
        bool reachedEnd = false;

        for (const auto& note : lockedNotes)
        {
            FreeRegion region;
            region.free = firstStepOf (note) - prevEnd;
            region.start = (std::uint32_t) prevEnd;
            regions.push_back (std::move (region));
            // A locked note nested in an earlier, longer one must not reopen steps under that one.
            prevEnd = std::max (prevEnd, endStepOf (note));

            if (prevEnd == S)
            {
                reachedEnd = true;
                break;
            }
        }

        if (! reachedEnd)
        {
            FreeRegion region;
            region.free = S - prevEnd;
            region.start = (std::uint32_t) prevEnd;
            regions.push_back (std::move (region));
        }

        // Note lengths: always into the run with the most room left.
        int placed = (int) lockedNotes.size();
        const float x = (float) S / (float) N;
        const float nl = (float) noteLength;
        float lower = 1.0f;
        float upper = x;

        if (nl < 50.0f)
            upper = nl / 50.0f * (x - 1.0f) + 1.0f;
        else if (nl > 50.0f)
            lower = (nl - 50.0f) / 50.0f * (x - 1.0f) + 1.0f;

        while (placed < N)
        {
            std::sort (regions.begin(), regions.end(),
                       [] (const FreeRegion& a, const FreeRegion& b) { return a.free > b.free; });

            auto& region = regions.front();

            // A run with no room (or less than none, under overlapping locked notes) ends the
            // placing: a note of negative length must never be made.
            if (region.free <= 0)
                break;

            const float r = random.nextFloat();
            int length = (std::uint8_t) juce::roundToInt ((std::ceil (upper) - lower) * r + lower);
            length = std::min (length, (int) region.free);

            region.free -= length;
            region.items.push_back (RegionItem { (std::uint16_t) length });
            ++placed;
        }

        // Rests fill each run; then the run's notes and rests change places.
        for (auto& region : regions)
        {
            for (; region.free > 0; --region.free)
                region.items.push_back (RegionItem {});

            auto engine = kvdraw::freshEngine();
            std::shuffle (region.items.begin(), region.items.end(), engine);
        }

        // Pitch pools: every semitone of the range, split into the root's pitch class and the rest.
        int lowPitch = 0;
        int highPitch = 0;

        if (pitchMap.count > 0)
        {
            const int last = (int) pitchMap.count - 1;
            lowPitch = pitchMap.pitches[(size_t) juce::jlimit (0, last, pitchRange.getStart())];
            highPitch = pitchMap.pitches[(size_t) juce::jlimit (0, last, pitchRange.getEnd())];
        }

        PitchPools pools;
        pools.rootClass = owner.scale.getRoot();

        for (int p = lowPitch; p <= highPitch; ++p)
            (p % 12 == pools.rootClass ? pools.root : pools.other).push_back ((std::uint8_t) p);

        // Pitch list: the Root Notes share from the root pool, the rest snapped to the scale.
        const int total = placed;
        const int rootCount = pools.other.empty() ? total : (int) ((float) rootNotes * (float) total / 100.0f);
        std::vector<std::uint8_t> pitches;
        pitches.reserve ((size_t) total);

        while ((int) pitches.size() < rootCount && ! pools.root.empty())
            pitches.push_back (pools.root[(size_t) kvdraw::below (random, (int) pools.root.size())]);

        while ((int) pitches.size() < total && ! pools.other.empty())
        {
            int q = pools.other[(size_t) kvdraw::below (random, (int) pools.other.size())];
            quantizeToScale (owner.scale, q, std::make_pair (lowPitch, highPitch), true);
            pitches.push_back ((std::uint8_t) q);
        }

        {
            auto engine = kvdraw::freshEngine();
            std::shuffle (pitches.begin(), pitches.end(), engine);
        }

        if (! repeatNotes && pools.root.size() + pools.other.size() >= 2)
            for (size_t i = 0; i + 1 < pitches.size(); ++i)
                if (pitches[i] == pitches[i + 1])
                    pitches[i + 1] = replaceRepeatedPitch (pitches[i + 1], pools, random);

        // Emission, run by run in the order the last sort left them.
        size_t cursor = 0;

        for (const auto& region : regions)
        {
            std::uint32_t pos = 0;

            for (const auto& item : region.items)
            {
                if (item.isRest())
                {
                    pos += 1;
                    continue;
                }

                const std::uint8_t pitch = cursor < pitches.size() ? pitches[cursor++] : (std::uint8_t) 60;
                owner.addNoteAtStep ((std::uint8_t) (region.start + pos), (std::uint8_t) item.length, pitch, 0, 0, false);
                pos += item.length;
            }
        }

        if (! articulationBypass)
        {
            gateNotes (owner.notes, staccatoNotes, random);
            mergeTouchingNotes (owner.notes);
        }
    }

    if ((lane == 2 || lane == 5) && ! lockVolume)
        for (int i = 0; i < S; ++i)
            if (! owner.steps[i].lockVolume)
                owner.steps[i].volume = (std::uint8_t) kvdraw::inRange (random, volumeRange);

    if ((lane == 3 || lane == 5) && ! lockDensity)
        drawDensityLane (owner.steps);

    if ((lane == 4 || lane == 5) && ! lockBend)
    {
        const int count = (int) ((float) bendNoteAmount * 0.5f * (float) S / 100.0f);
        std::vector<int> bendSteps ((size_t) S);

        for (int i = 0; i < S; ++i)
            bendSteps[(size_t) i] = i;

        {
            auto engine = kvdraw::engineSeededBy (random);
            std::shuffle (bendSteps.begin(), bendSteps.end(), engine);
        }

        owner.bends.clear();

        for (int i = 0; i < std::min (count, S); ++i)
        {
            KvBendSegment segment;
            segment.start = (std::uint8_t) bendSteps[(size_t) i];
            segment.length = 1;
            segment.shape = pickBendShape (bendShapes, random);
            segment.range = (std::uint8_t) kvdraw::inRange (random, bendRange);
            owner.bends.push_back (segment);
        }

        // The segments are drawn on shuffled steps, but the engine finds the segment under the play
        // position by bisection: the list must stay ordered by start.
        std::sort (owner.bends.begin(), owner.bends.end(),
                   [] (const KvBendSegment& a, const KvBendSegment& b) { return a.start < b.start; });
    }
}
