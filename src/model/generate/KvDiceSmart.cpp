// The Smart generator: a new riff from two riffs of the user's Smart presets, the lower notes of
// one under the upper notes of the other.

#include "model/generate/KvDice.h"
#include "model/riff/KvSequencer.h"

#include <algorithm>
#include <vector>

namespace
{
struct SmartSource
{
    KvStep steps[kvMaxSteps];
    KvNoteList notes;

    bool operator== (const SmartSource& o) const
    {
        return std::equal (std::begin (steps), std::end (steps), std::begin (o.steps)) && notes == o.notes;
    }
};

// B draws again while it is A's riff, a bounded number of times: a collection of one preset (or
// of presets sharing the riff) still gives a result.
constexpr int maxReloads = 16;

// Where A's part ends and B's begins: A keeps the lower half of its pitches and B brings the
// register above. A riff of one pitch keeps that line and takes everything above it from B.
int chooseSplitPitch (const std::vector<int>& used)
{
    if (used.size() == 1)
        return used.front() + 1;
    return used[used.size() / 2];
}

std::vector<KvNote> notesSortedByStart (const KvNoteList& notes, bool keepLower, int splitPitch)
{
    std::vector<KvNote> kept;
    for (const auto& n : notes)
        if ((n.pitch < splitPitch) == keepLower)
            kept.push_back (n);

    std::stable_sort (kept.begin(), kept.end(), [] (const KvNote& a, const KvNote& b) { return a.start < b.start; });
    return kept;
}

// Merges by start (A first on equal starts), then resolves overlaps between neighbours: of two
// notes starting together the later in the line (B's) stays; otherwise the earlier is cut where the
// next begins. Dropped notes and notes past the pattern are removed.
std::vector<KvNote> joinNoteLines (const std::vector<KvNote>& lower, const std::vector<KvNote>& upper)
{
    std::vector<KvNote> line;
    line.reserve (lower.size() + upper.size());
    std::size_t i = 0, j = 0;

    while (i < lower.size() || j < upper.size())
    {
        if (j < upper.size() && (i == lower.size() || upper[j].start < lower[i].start))
            line.push_back (upper[j++]);
        else
            line.push_back (lower[i++]);
    }

    int dropped = 0;
    for (std::size_t k = 0; k + 1 < line.size(); ++k)
    {
        auto& a = line[k];
        const auto& b = line[k + 1];
        const auto aEnd = (std::uint16_t) (a.start + a.length);
        const auto bEnd = (std::uint16_t) (b.start + b.length);

        if (b.start < std::max (a.start, aEnd) && a.start < std::max (b.start, bEnd))
        {
            if (a.start == b.start)
                a.start = (std::uint16_t) (kvPatternEnd + dropped++);
            else
                a.length = (std::uint16_t) (b.start - a.start);
        }
    }

    line.erase (std::remove_if (line.begin(), line.end(), [] (const KvNote& n) { return n.start >= kvPatternEnd; }), line.end());
    return line;
}
} // namespace

void KvDice::generateSmart()
{
    const juce::ScopedLock sl (lock);

    // Nothing to build from: the riff stays as it is rather than being emptied.
    if (owner.isSmartCollectionEmpty())
        return;

    SmartSource a, b;
    owner.loadPresetNotes (a.steps, a.notes);

    const auto used = getUsedPitches (a.notes);
    if (used.empty())
    {
        owner.clear();
        return;
    }

    owner.loadPresetNotes (b.steps, b.notes);
    for (int reloads = 0; b == a && reloads < maxReloads; ++reloads)
    {
        b = SmartSource {};
        owner.loadPresetNotes (b.steps, b.notes);
    }

    const int splitPitch = chooseSplitPitch (used);
    const auto line = joinNoteLines (notesSortedByStart (a.notes, true, splitPitch),
                                     notesSortedByStart (b.notes, false, splitPitch));

    if (line.empty())
    {
        owner.clear();
        return;
    }

    owner.clearNotes();
    for (std::size_t k = 0; k < line.size(); ++k)
    {
        const auto& n = line[k];
        const int next = k + 1 < line.size() ? line[k + 1].start : kvPatternEnd;
        const int gap = next > n.start ? next - n.start : 1;
        const int length = juce::jlimit (1, kvOneStep, std::min (gap, (int) n.length));
        owner.addNote (n.start, (std::uint16_t) length, n.pitch, n.continuation, n.locked);
    }

    std::size_t current = 0;
    bool fromA = line.front().pitch < splitPitch;
    const int stepCount = std::min ((int) owner.stepCount, kvMaxSteps);

    for (int i = 0; i < stepCount; ++i)
    {
        while (current < line.size() && line[current].start + line[current].length <= i * kvOneStep)
            if (++current < line.size())
                fromA = line[current].pitch < splitPitch;

        const auto& record = fromA ? a.steps[i] : b.steps[i];
        const juce::ScopedLock riffLock (owner.lock);
        if (owner.steps[i] != record)
        {
            owner.steps[i] = record;
            owner.listeners.call (&KvSequencer::Listener::stepChanged, (std::uint8_t) i);
        }
    }

    owner.fitToScale();
    owner.focusPitchRange (false);
}
