#include "model/riff/KvSequencer.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

// The note stretch: 2.0 squeezes the riff into its first half and repeats it, 0.5 spreads it over
// twice its length. A stretch away from level 0 keeps the notes it replaced, so that the opposite
// stretch gives them back exactly instead of computing them back from rounded values.

namespace
{

bool isApproximatelyOne (double f)
{
    const double diff = std::abs (f - 1.0);
    return diff <= std::numeric_limits<double>::min()
        || diff <= std::numeric_limits<double>::epsilon() * std::max (1.0, std::abs (f));
}

// The stretched list: scaled, repeated when squeezing, sorted by pitch then start and with notes
// of one pitch that touch or overlap joined. Empty when a spread would drop every note.
std::vector<KvNote> stretchedList (const KvNoteList& notes, double f, bool up)
{
    std::vector<KvNote> list (notes.begin(), notes.end());

    if (! up)
    {
        list.erase (std::remove_if (list.begin(), list.end(),
                                    [f] (const KvNote& n) { return ! n.locked && (double) n.start >= f * kvPatternEnd; }),
                    list.end());

        if (list.empty())
            return list;
    }

    for (auto& note : list)
    {
        if (note.locked)
            continue;

        const int start = juce::jlimit (0, kvPatternEnd - 1, (int) std::trunc (note.start / f));
        const int length = (int) std::trunc (std::max (note.length / f, 1.0));
        note.start = (std::uint16_t) start;
        note.length = (std::uint16_t) std::min (length, kvPatternEnd - start);
    }

    if (up)
    {
        const int copies = (int) std::trunc (f);
        const int stride = (int) std::trunc (kvPatternEnd / f);
        const std::size_t originals = list.size();

        for (int k = 1; k < copies; ++k)
        {
            for (std::size_t i = 0; i < originals; ++i)
            {
                if (list[i].locked)
                    continue;

                KvNote copy = list[i];
                copy.start = (std::uint16_t) (copy.start + k * stride);

                if (copy.start < kvPatternEnd)
                {
                    copy.length = (std::uint16_t) std::min ((int) copy.length, kvPatternEnd - copy.start);
                    list.push_back (copy);
                }
            }
        }
    }

    // Stable, so that of two notes with one pitch and start the merge always keeps the same flags.
    std::stable_sort (list.begin(), list.end(), [] (const KvNote& x, const KvNote& y) {
        return x.pitch != y.pitch ? x.pitch < y.pitch : x.start < y.start;
    });

    std::vector<KvNote> merged;
    merged.reserve (list.size());

    for (const auto& note : list)
    {
        if (! merged.empty())
        {
            auto& last = merged.back();
            const int lastEnd = last.start + last.length;

            if (last.pitch == note.pitch && lastEnd >= note.start)
            {
                last.length = (std::uint16_t) (std::max (lastEnd, note.start + note.length) - last.start);
                continue;
            }
        }

        merged.push_back (note);
    }

    return merged;
}
} // namespace

void KvSequencer::stretchNotes (double f)
{
    const juce::ScopedLock sl (lock);

    if (notes.empty() || ! std::isfinite (f) || f <= 0.0 || isApproximatelyOne (f))
        return;

    // The saved lists belong to the notes the last stretch produced. Once anything else has
    // replaced them (an edit, an undo, a preset, a remix), giving a saved list back would bring
    // back notes that are no longer this riff's: the history starts over.
    if (! stretchHistory.empty() && notes != stretchedNotes)
    {
        stretchHistory.clear();
        stretchLevel = 0;
    }

    const bool up = f > 1.0;
    const int newLevel = stretchLevel + (up ? 1 : -1);

    if (newLevel < -3 || newLevel > 3)
        return;

    const bool towardZero = (stretchLevel > 0 && ! up) || (stretchLevel < 0 && up);

    if (! stretchHistory.empty() && stretchLevel != 0 && towardZero)
    {
        notes = stretchHistory.back();
        stretchHistory.pop_back();
        stretchLevel = (std::int8_t) newLevel;

        if (newLevel == 0)
            stretchHistory.clear();

        stretchedNotes = notes;
        listeners.call (&Listener::notesChanged);
        return;
    }

    const auto result = stretchedList (notes, f, up);

    if (result.empty() || result.size() > (std::size_t) kvMaxNotes)
        return;

    stretchHistory.push_back (notes);
    notes.assign (result.begin(), result.end());
    stretchLevel = (std::int8_t) newLevel;
    stretchedNotes = notes;

    listeners.call (&Listener::notesChanged);
}
