/*
 * Holds the scale catalogue, the root and scale type a riff is tied to, and the arithmetic that
 * moves pitches onto that scale. A KvScale takes its degrees from the built-in table or the user
 * list and tells its listeners about changes. Quantizing asks the scale about one candidate pitch
 * after another, and KvScalePitchMap runs it over the whole MIDI range to list the pitches that
 * remain when folded. That list is a snapshot, so it must be built again after the root, the
 * degrees or the folded flag change.
 */
#include "model/core/KvScale.h"

#include <algorithm>

// Each id is its row position plus one, which setScaleType relies on to index the table without a
// search. Offsets are semitones above the root.
const std::array<ScaleDefinition, kvNumBuiltInScales> builtInScaleTable { {
    { "Chromatic", { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11 }, 1 },
    { "Blues", { 0, 3, 5, 6, 7, 10 }, 2 },
    { "Major", { 0, 2, 4, 5, 7, 9, 11 }, 3 },
    { "Minor", { 0, 2, 3, 5, 7, 8, 10 }, 4 },
    { "Dorian", { 0, 2, 3, 5, 7, 9, 10 }, 5 },
    { "Mixolydian", { 0, 2, 4, 5, 7, 9, 10 }, 6 },
    { "Phrygian", { 0, 1, 3, 5, 7, 8, 10 }, 7 },
    { "Lydian", { 0, 2, 4, 6, 7, 9, 11 }, 8 },
    { "Locrian", { 0, 1, 3, 5, 6, 8, 10 }, 9 },
    { "Harmonic Minor", { 0, 2, 3, 5, 7, 8, 11 }, 10 },
    { "Melodic Minor", { 0, 2, 3, 5, 7, 9, 11 }, 11 },
    { "Pentatonic Neutral", { 0, 2, 5, 7, 10 }, 12 },
    { "Pentatonic Minor", { 0, 3, 5, 7, 10 }, 13 },
    { "Pentatonic Major", { 0, 2, 4, 7, 9 }, 14 },
    { "Dim Half", { 0, 1, 3, 4, 6, 7, 10 }, 15 },
    { "Dim Whole", { 0, 2, 3, 5, 6, 8, 9, 11 }, 16 },
    { "Augmented", { 0, 3, 4, 6, 8, 11 }, 17 },
    { "Roumanian Minor", { 0, 2, 3, 6, 7, 9, 10 }, 18 },
    { "Spanish - Gypsy", { 0, 1, 4, 5, 7, 8, 10 }, 19 },
    { "Diatonic", { 0, 2, 4, 5, 7, 9 }, 20 },
    { "Double Harmonic", { 0, 1, 4, 5, 7, 8, 10 }, 21 },
    { "Eight-Tone Spanish", { 0, 1, 3, 4, 5, 6, 8, 10 }, 22 },
    { "Enigmatic", { 0, 1, 4, 6, 8, 10, 11 }, 23 },
    { "Algerian", { 0, 2, 3, 5, 6, 7, 8, 11 }, 24 },
    { "Arabian A", { 0, 2, 3, 5, 6, 8, 9, 11 }, 25 },
    { "Arabian B", { 0, 2, 4, 5, 6, 8, 10 }, 26 },
    { "Balinese", { 0, 1, 3, 7, 8 }, 27 },
    { "Byzantine", { 0, 1, 4, 5, 7, 8, 11 }, 28 },
    { "Chinese", { 0, 4, 6, 7, 11 }, 29 },
    { "Egyptian", { 0, 2, 5, 7, 10 }, 30 },
    { "Hindu", { 0, 2, 4, 5, 7, 8, 10 }, 31 },
    { "Hirajoshi", { 0, 2, 3, 7, 8 }, 32 },
    { "Hungarian Gypsy", { 0, 2, 3, 6, 7, 8, 11 }, 33 },
    { "H.Gypsy - Persian", { 0, 1, 4, 5, 7, 8, 11 }, 34 },
    { "Japanese A", { 0, 1, 5, 7, 8 }, 35 },
    { "Japanese B", { 0, 2, 5, 7, 8 }, 36 },
    { "Persian", { 0, 1, 4, 5, 6, 8, 11 }, 37 },
    { "Prometheus", { 0, 2, 4, 6, 9, 10 }, 38 },
    { "Six-Tone Symetrical", { 0, 1, 4, 5, 8, 9 }, 39 },
    { "Super Locrian", { 0, 1, 3, 4, 6, 8, 10 }, 40 },
    { "Wholetone", { 0, 2, 4, 6, 8, 10 }, 41 },
    { "Major triad", { 0, 4, 7 }, 42 },
    { "Minor triad", { 0, 3, 7 }, 43 },
    { "Major 7th", { 0, 4, 7, 11 }, 44 },
    { "Minor 7th", { 0, 3, 7, 10 }, 45 },
    { "Major Dominant", { 0, 4, 7, 10 }, 46 },
    { "Minor Major 7th", { 0, 3, 7, 11 }, 47 },
    { "Diminished", { 0, 3, 6, 9 }, 48 },
    { "Half Diminished", { 0, 3, 6, 10 }, 49 },
    { "Major 6th", { 0, 4, 7, 8 }, 50 },
    { "Minor 6th", { 0, 3, 7, 8 }, 51 },
    { "Major 9th", { 0, 2, 4, 7, 11 }, 52 },
    { "Minor 9th", { 0, 2, 3, 7, 10 }, 53 },
    { "Major Add 9", { 0, 2, 4, 7 }, 54 },
    { "Minor Add 9", { 0, 2, 3, 7 }, 55 },
    { "Major Augmented", { 0, 4, 8, 11 }, 56 },
    { "Minor Augmented", { 0, 3, 8, 10 }, 57 },
    { "Phrygian Dominant", { 0, 1, 4, 5, 7, 8 }, 58 },
    { "Hexatonic", { 0, 2, 4, 6, 8, 10 }, 59 },
    { "Tritone", { 0, 1, 4, 6, 7, 10 }, 60 },
    { "Two-Semitone Tritone", { 0, 1, 2, 6, 7, 8 }, 61 },
    { "Ultraphrygian", { 0, 1, 3, 4, 7, 8, 9 }, 62 },
    { "Kung", { 0, 2, 4, 6, 9 }, 63 },
    { "Raga Chitthakarshini", { 0, 1, 3, 5, 8 }, 64 },
    { "Mixolimic", { 0, 3, 5, 8, 11 }, 65 },
    { "Phradimic", { 0, 2, 3, 5, 8, 10 }, 66 },
    { "Epacrian", { 0, 3, 5, 7, 8, 9, 10 }, 67 },
} };

std::vector<ScaleDefinition>& userScales()
{
    // One list shared by every KvScale, constructed on the first call.
    static std::vector<ScaleDefinition> scales;
    return scales;
}

//==============================================================================
KvScale::KvScale (std::uint8_t index)
    : riffIndex (index), degrees (builtInScaleTable[defaultScaleId - 1].offsets)
{
}

void KvScale::setRoot (std::uint8_t newRoot)
{
    if (newRoot == root)
        return;

    root = newRoot;
    // Notifies after the store, so a listener that reads the scale back already sees the new root.
    listeners.call (&Listener::rootChanged, riffIndex, root);
}

// Id 0 and ids found in neither list leave the scale untouched and notify nobody. Unlike setRoot,
// choosing the current id again reloads the degrees and notifies, which picks up a user scale
// whose offsets were edited.
void KvScale::setScaleType (std::uint16_t newScaleId)
{
    if (newScaleId == 0)
        return;

    if (newScaleId <= kvNumBuiltInScales)
    {
        degrees = builtInScaleTable[(std::size_t) newScaleId - 1].offsets;
    }
    else
    {
        const auto& user = userScales();
        // With duplicate ids the earliest entry wins.
        const auto found = std::find_if (user.begin(), user.end(),
                                         [newScaleId] (const ScaleDefinition& s) { return s.id == newScaleId; });
        if (found == user.end())
            return;

        degrees = found->offsets;
    }

    scaleId = newScaleId;
    listeners.call (&Listener::scaleTypeChanged, riffIndex, (std::uint8_t) scaleId);
}

// Tests the interval above the root: pitch 0 with root 7 gives -7, which wraps to 5.
bool KvScale::isOnScale (int pitch) const
{
    // Written to stay non-negative for any stored root, not only 0..11.
    const int pitchClass = ((pitch - (int) root) % 12 + 12) % 12;
    return degrees.find ((std::uint8_t) pitchClass) != degrees.end();
}

std::uint8_t KvScale::quantizeToScale (std::uint8_t pitch) const
{
    int p = pitch;
    ::quantizeToScale (*this, p);
    // The cast loses nothing, because the result is either clamped to 0..127 or the unchanged
    // input.
    return (std::uint8_t) p;
}

// Moves pitch to the nearest scale note within the limits, with preferUp deciding ties: in C major
// 61 becomes 62, or 60 when preferUp is false. An empty scale returns before any clamping.
void quantizeToScale (const KvScale& scale, int& pitch, std::optional<std::pair<int, int>> limits, bool preferUp)
{
    if (scale.getDegrees().empty())
        return;

    int lo = 0, hi = 127;

    if (limits)
    {
        lo = std::clamp (limits->first, 0, 127);
        // Reversed limits collapse to the lower bound: 70 and 60 allow only pitch 70.
        hi = std::max (lo, std::clamp (limits->second, 0, 127));
    }

    pitch = std::clamp (pitch, lo, hi);

    if (scale.isOnScale (pitch))
        return;

    // Reaches as far as the more distant limit, so every allowed pitch is tried. If none is on the
    // scale, pitch keeps its clamped value.
    const int maxDistance = std::max (pitch - lo, hi - pitch);
    const int direction = preferUp ? 1 : -1;

    for (int d = 1; d <= maxDistance; ++d)
    {
        // The preferred side comes first at each distance, but a candidate beyond the limits is
        // skipped, so the other side can still win.
        for (const int candidate : { pitch + direction * d, pitch - direction * d })
        {
            if (candidate >= lo && candidate <= hi && scale.isOnScale (candidate))
            {
                pitch = candidate;
                return;
            }
        }
    }
}

//==============================================================================
KvScalePitchMap::KvScalePitchMap (const KvScale& ownerScale) : owner (ownerScale)
{
    for (int i = 0; i < 128; ++i)
        pitches[(std::size_t) i] = i;
}

void KvScalePitchMap::buildScalePitchMap()
{
    if (! folded)
    {
        for (int i = 0; i < 128; ++i)
            pitches[(std::size_t) i] = i;

        count = 128;
        return;
    }

    count = 0;

    for (int p = 0; p < 128; ++p)
    {
        // Ties go up, so in C major pitches 0 to 5 give 0, 2, 2, 4, 4, 5.
        int q = p;
        quantizeToScale (owner, q, std::make_pair (0, 127), true);

        // Quantized values never fall as p rises, so comparing with the last entry is enough to
        // drop repeats. This keeps the list strictly ascending, as the binary searches in
        // lookupScalePitch require.
        if (count == 0 || pitches[count - 1] < q)
            pitches[count++] = q;
    }
}

// Returns a half-open range of row indices, empty when the pitch has no row. Folded to C major,
// pitch 4 gives 2 and 3, while pitch 3 gives 2 and 2, the place where it would be inserted.
std::pair<int, int> KvScalePitchMap::lookupScalePitch (int pitch) const
{
    if (! folded)
        return { pitch, pitch + 1 };

    const auto* begin = pitches.data();
    // Entries past count may be left over from an earlier, longer build, so the search stops
    // there.
    const auto* end = begin + count;
    const auto first = std::lower_bound (begin, end, pitch);
    const auto last = std::upper_bound (first, end, pitch);
    return { (int) (first - begin), (int) (last - begin) };
}
