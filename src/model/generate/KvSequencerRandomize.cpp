/*
 * Rolls new material for one riff, redoes its root fill, swaps in a roll while a control is held,
 * and fits note lengths to the dice settings. A full roll and regenerate share one shape: take a
 * SavedContent snapshot, strip the fill with getUnfilledNotes, generate, merge locked parts back
 * through keepLockedContent, then run applyFill and call the listeners. The snapshot has to
 * precede the first change, because the merge and the early returns both read from it. Both take
 * the manager's callback lock before the riff's own lock, and dice.lock is taken last, for short
 * reads.
 */
#include "model/riff/KvSequencer.h"

#include "engine/KvGlobalSettingsManager.h"
#include "library/KvPresetManager.h"
#include "model/generate/KvGenreGenerator.h"
#include "model/manager/KvManager.h"
#include "model/riff/KvSequencerSavedContent.h"
#include "model/manager/KvWarningTexts.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <vector>

// The riff's side of the dice: save what the riff holds, let one generator write a new riff, put
// back whatever the user locked (locked notes, the content of locked gate-grid blocks), fill again
// and tell the listeners.

namespace
{
// Flags at or past blockCount are ignored, so a blockCount of 0 gives false whatever the array
// holds.
bool anyFlagSet (const bool flags[16], std::uint8_t blockCount)
{
    const int n = std::min ((int) blockCount, 16);
    return std::any_of (flags, flags + n, [] (bool f) { return f; });
}

// Keeps the count within 1..16, the size of the flag arrays, so that the block loops stay inside
// them and blockStepSpan is not asked to divide a riff into zero blocks.
int blockLimit (std::uint8_t blockCount) { return std::min (std::max ((int) blockCount, 1), 16); }

// A strict ordering, as the sort needs: length decides only between notes of equal start and
// pitch.
bool lessByStartPitchLength (const KvNote& a, const KvNote& b)
{
    if (a.start != b.start)
        return a.start < b.start;
    if (a.pitch != b.pitch)
        return a.pitch < b.pitch;
    return a.length < b.length;
}

// Halves to the even neighbour, in single precision.
int nearestEven (float x) { return (int) std::nearbyint (x); }

// The relative test scales with the larger magnitude; the absolute one covers values so close to
// zero that the scaled tolerance would vanish.
bool floatsApproximatelyEqual (float a, float b)
{
    const float diff = std::abs (a - b);
    return diff <= std::numeric_limits<float>::min()
        || diff <= std::max (std::abs (a), std::abs (b)) * std::numeric_limits<float>::epsilon();
}

bool libraryGenreFilterOn (const KvManager& manager)
{
    const auto* presets = manager.presetManager.get();
    return presets != nullptr && presets->genreFilterActive
        && std::any_of (presets->genreFilter.begin(), presets->genreFilter.end(),
                        [] (const auto& genre) { return genre.second; });
}

// The next 32-bit output as a fraction in [0, 1).
float nextUnitFloat (juce::Random& random)
{
    // The cast to float can round the largest integers up to 4294967296, which would give exactly
    // 1, hence the cap below.
    const float u = (float) (std::uint32_t) random.nextInt() / 4294967296.0f;
    return std::min (u, 0.99999988f);
}
} // namespace

//==================================================================================================
// Gate-grid merges

void copyStepsInGategridBlocks (KvStep (&current)[kvMaxSteps], const KvStep (&saved)[kvMaxSteps], const bool flags[16],
                                std::uint8_t stepCount, std::uint8_t blockCount)
{
    if (! anyFlagSet (flags, blockCount))
        return;

    const int n = blockLimit (blockCount);

    for (int b = 0; b < n; ++b)
    {
        if (! flags[b])
            continue;

        // The span is computed from the clamped block count; the loop then cuts it to the array,
        // so a span reaching outside 0..kvMaxSteps copies only its valid part.
        const auto span = KvSequencerBase::blockStepSpan (b, stepCount, n);

        for (int j = std::max (span.first, 0); j < span.end && j < kvMaxSteps; ++j)
            current[j] = saved[j];
    }
}

// Builds the list anew: first the saved notes that are locked or touch a flagged block, then those
// current notes that neither touch such a block nor overlap an accepted note of the same pitch.
// With nothing locked, current is left exactly as it is, overlaps and order included.
void mergeNotesInGategridBlocks (KvNoteList& current, const KvNoteList& saved, const bool flags[16], std::uint8_t stepCount,
                                 std::uint8_t blockCount)
{
    const bool anyBlock = anyFlagSet (flags, blockCount);
    const bool anyLockedNote = std::any_of (saved.begin(), saved.end(), [] (const KvNote& n) { return n.locked; });

    if (! anyBlock && ! anyLockedNote)
        return;

    auto inFlaggedBlock = [&] (const KvNote& note) {
        // A note of length 0 is tested as if it had length 1, so it still belongs to the block in
        // which it starts.
        return overlapsActiveGategridBlock (note.start, note.start + std::max ((int) note.length, 1), flags, stepCount,
                                            blockCount, kvOneStep);
    };

    KvNoteList result;

    for (const auto& note : saved)
        if (note.locked || inFlaggedBlock (note))
            result.push_back (note);

    for (const auto& note : current)
    {
        if (inFlaggedBlock (note))
            continue;

        // Kept notes went in first, so when the list is full it is new notes that are dropped.
        if (result.size() >= result.capacity())
            break;

        const int start = note.start;
        const int end = start + note.length;
        // Ends are exclusive: a new note 0..48 and a kept one 48..96 of the same pitch only touch,
        // and both stay. As result grows, new notes are also checked against the new ones accepted
        // before them.
        const bool soundsOnKept = std::any_of (result.begin(), result.end(), [&] (const KvNote& other) {
            return other.pitch == note.pitch && start < other.start + other.length && end > other.start;
        });

        if (! soundsOnKept)
            result.push_back (note);
    }

    std::stable_sort (result.begin(), result.end(), lessByStartPitchLength);
    current = result;
}

//==================================================================================================
// Saved content and the merge after a generation

void KvSequencer::keepLockedContent (const SavedContent& saved, bool mergeBends)
{
    // Has to be read before the merges below, which overwrite the generated notes;
    // updateArticulations needs the saved and the generated state to settle the merged one.
    const auto after = getArticulatedNotes (*this);
    const auto S = saved.stepCount;
    const auto B = saved.blockCount;

    // Step and block counts come from the snapshot, so block borders are those the saved content
    // was laid out with, while the lock flags are the current ones.
    copyStepsInGategridBlocks (steps, saved.steps, gategridLocks, S, B);
    mergeNotesInGategridBlocks (notes, saved.notes, gategridLocks, S, B);

    // randomize asks for the bends to be merged, regenerate does not.
    if (mergeBends)
        mergeStepEventsInGategridBlocks (bends, saved.bends, gategridLocks, S, B);

    restoreBlockLaneValues (volumeLane, saved.volumeLane, gategridLocks, S, B);

    if (anyFlagSet (gategridLocks, B))
    {
        const int n = blockLimit (B);

        for (int b = 0; b < n; ++b)
        {
            if (! gategridLocks[b])
                continue;

            const auto span = blockStepSpan (b, S, n);

            // randomize may have cleared these exclusions for the whole riff, so locked blocks get
            // their old ones back.
            for (int j = std::max (span.first, 0); j < span.end && j < kvMaxSteps; ++j)
                volumeLaneExcluded[j] = saved.volumeLaneExcluded[j];
        }
    }

    updateArticulations (*this, saved.articulatedBefore, after, gategridLocks, S, B);
}

//==================================================================================================
// randomize

void KvSequencer::randomize (std::uint8_t lane)
{
    randomize (lane, manager.diceMode.load());
}

// wholeRiffMode matters for lane 5 only; every other lane, 0 included, goes to the legacy
// generator. Lanes 0 and 5 both count as a full roll: their fill is taken off first and applied
// again at the end.
void KvSequencer::randomize (std::uint8_t lane, KvDiceMode wholeRiffMode)
{
    if (locked.load())
        return;

    const juce::ScopedLock callbackLock (manager.getCallbackLock());
    const juce::ScopedLock sl (lock);

    const bool fullRiff = lane == 0 || lane == 5;

    // A pitch range locked to one row whose pitch is off the scale cannot be generated into:
    // refuse the roll before anything, the riff's generator included, has moved.
    if (fullRiff)
    {
        const juce::ScopedLock diceLock (dice.lock);
        const auto& map = dice.pitchMap;

        if (dice.pitchRangeLocked && dice.pitchRange.getStart() == dice.pitchRange.getEnd() && map.count > 0)
        {
            // The clamp keeps a range that lies beyond the current map from indexing past its last
            // row.
            const int row = juce::jlimit (0, (int) map.count - 1, dice.pitchRange.getEnd());
            const int pitch = map.pitches[(size_t) row];
            int snapped = pitch;
            quantizeToScale (scale, snapped, std::nullopt, true);

            if (snapped != pitch)
                return;
        }
    }

    // Taken while the fill is still in the notes, so that an early return can put back the riff as
    // it was.
    const SavedContent saved (*this, true);

    if (fullRiff)
        notes = getUnfilledNotes();

    // A roll that covers lane 2 starts with no step excluded; keepLockedContent later restores the
    // exclusions of locked blocks.
    if (lane == 0 || lane == 2 || lane == 5)
        std::fill (std::begin (volumeLaneExcluded), std::end (volumeLaneExcluded), false);

    bool genreEngineRan = false;

    if (lane != 5)
    {
        dice.generateLegacy (lane);
    }
    else
    {
        const bool isSelectedRiff = manager.selectedRiff.load() == riffIndex;

        switch ((std::uint8_t) wholeRiffMode)
        {
            case (std::uint8_t) KvDiceMode::Smart:
                // Nothing to build from: every acting riff keeps what it holds; the selected
                // riff's roll tells the user why.
                if (isSmartCollectionEmpty())
                {
                    // This return skips the merge and the listener calls, so the changes made
                    // since the snapshot are undone by hand.
                    notes = saved.notes;
                    std::copy (std::begin (saved.volumeLaneExcluded), std::end (saved.volumeLaneExcluded),
                               std::begin (volumeLaneExcluded));
                    if (isSelectedRiff)
                        manager.postWarning (smartFolderEmptyWarning);
                    return;
                }

                dice.generateSmart();
                adaptLoadedNotes();
                break;

            case (std::uint8_t) KvDiceMode::Remix:
                // Tested after the fill was taken off, so a selected riff left without notes by
                // that counts as empty. Other riffs go on to remix even when empty.
                if (isSelectedRiff && notes.empty())
                {
                    notes = saved.notes;
                    manager.postWarning (emptyRemixWarning);
                    return;
                }

                dice.remix (steps, notes);
                break;

            case (std::uint8_t) KvDiceMode::Random:
                // The user's engine choice: 0 the genre engine, any other value the legacy one.
                if (KvGlobalSettingsManager::getInstance()->getRandomizationEngine() != 0)
                {
                    // With the library's genre filter on, the riff comes from a library preset of
                    // a selected genre. That reads files: a roll off the message thread (a MIDI
                    // command on the audio thread) generates instead.
                    if (juce::MessageManager::existsAndIsCurrentThread() && libraryGenreFilterOn (manager))
                    {
                        // If no preset was loaded there is no fallback generator: the roll carries
                        // on with the notes it has, and their lengths stay unadapted.
                        if (randomizeFromSmartPreset())
                            adaptLoadedNotes();
                    }
                    else
                    {
                        dice.generateLegacy (5);
                    }
                }
                else
                {
                    // One draw supplies both the hybrid choice and the preset's seed, and it is
                    // taken before pickGenrePitchRange draws from the same random source.
                    const auto seed = (std::uint32_t) random.nextInt();
                    auto styleName = manager.genreName.get();
                    int genre = genreFromName (styleName);

                    // Hybrid is resolved to one concrete style here, because both the pitch range
                    // and the preset below are chosen by style.
                    if (genre == kvGenreHybrid)
                    {
                        KvGenreEngine engine (seed);
                        styleName = canonicalGenreName (pickHybridGenre (engine));
                    }

                    genre = genreFromName (styleName);

                    bool rangeLocked;
                    {
                        const juce::ScopedLock diceLock (dice.lock);
                        rangeLocked = dice.pitchRangeLocked;
                    }

                    if (! rangeLocked)
                    {
                        const auto range = pickGenrePitchRange (genre, random);
                        bool stillUnlocked;
                        {
                            // dice.lock was free while the range was being picked, so the flag is
                            // read again: a range locked in the meantime must not be replaced.
                            const juce::ScopedLock diceLock (dice.lock);
                            stillUnlocked = ! dice.pitchRangeLocked;
                        }

                        if (stillUnlocked)
                            dice.setPitchRange ({ range.first, range.second });
                    }

                    auto preset = makeGenerationPreset (*this, styleName);
                    preset.seed = seed;
                    generateFromPreset (*this, preset);
                    genreEngineRan = true;
                }
                break;

            default:
                break;
        }
    }

    keepLockedContent (saved, true);

    // Comes after the merge and before the fill, so it works on the merged notes without fill
    // notes among them.
    if (genreEngineRan && anyFlagSet (gategridLocks, saved.blockCount))
        applyGeneratedVelocities (*this, manager);

    if (fullRiff)
        applyFill (true);

    // Reset by single-lane rolls too, but not by the early returns above, which leave the riff's
    // content in place.
    stretchLevel = 0;
    stretchHistory.clear();

    // Listeners are called with both locks still held, once the riff has its final content.
    listeners.call (&Listener::stepsChanged);
    listeners.call (&Listener::notesChanged);
    listeners.call (&Listener::bendsChanged);
}

//==================================================================================================
// regenerate

void KvSequencer::regenerate()
{
    if (locked.load())
        return;

    const juce::ScopedLock callbackLock (manager.getCallbackLock());
    const juce::ScopedLock sl (lock);

    const SavedContent saved (*this, false);
    notes = getUnfilledNotes();

    const auto list = getNotesExcludingRootFill (*this);

    // Nothing to remove and nothing to add.
    if (list.empty() || (list.size() == notes.size() && dice.rootGhostFill == 0))
    {
        // The fill was stripped for the comparison, so the full notes must go back before leaving.
        notes = saved.notes;
        return;
    }

    auto preset = makeGenerationPreset (*this, manager.genreName.get());

    // Seeded from the content, so the same riff always gets the same root fill.
    std::uint32_t h = (std::uint32_t) (riffIndex + 1) ^ 0x811C9DC5u;
    // Each step mixes in the running hash, so the order of the values counts as well as the
    // values. Unsigned arithmetic simply wraps. Only the riff index and the listed notes go in: a
    // changed setting alone does not change the seed while the list stays the same.
    auto fold = [&h] (std::uint32_t v) { h ^= v + 0x9E3779B9u + (h << 6) + (h >> 2); };

    for (const auto& entry : list)
    {
        fold (entry.note.start);
        fold (entry.note.length);
        fold (entry.note.pitch);
        // Velocity and step are clamped before the cast, as a negative value would otherwise turn
        // into a huge unsigned one.
        fold ((std::uint32_t) juce::jlimit (0, 127, (int) entry.articulation.velocity));
        fold ((std::uint32_t) std::max (0, (int) entry.articulation.step));
    }

    preset.seed = h == 0 ? 1u : h;

    const auto pitches = listScalePitches (scale, preset.pitchLow, preset.pitchHigh);
    // The order matters: writing the list drops the old root fill, addRootFill then adds to what
    // was written, and the scale fit comes last so that it covers both.
    writeGeneratedNotes (*this, list);
    addRootFill (*this, preset, pitches);
    fitNotesToScale (*this, preset);

    keepLockedContent (saved, false);

    applyGeneratedVelocities (*this, manager);
    applyFill (false);

    listeners.call (&Listener::notesChanged);
}

//==================================================================================================
// instantRandom

void KvSequencer::instantRandom (bool pressed)
{
    // A press copies steps and notes and then rolls; the release puts the copies back. A press on
    // a locked riff returns before instantRandomHeld is set.
    if (pressed)
    {
        if (locked.load())
            return;

        {
            // The scope releases this lock before randomize runs, which takes the callback lock
            // first; holding it across that call would reverse the lock order.
            const juce::ScopedLock sl (lock);
            std::copy (std::begin (steps), std::begin (steps) + std::min ((int) stepCount, kvMaxSteps),
                       std::begin (instantRandomSteps));
            instantRandomNotes = notes;
        }

        randomize (5);

        const juce::ScopedLock sl (lock);
        // Set even when randomize refused the roll; the release then restores content equal to
        // what is there.
        instantRandomHeld = true;
        listeners.call (&Listener::instantRandomChanged, instantRandomHeld);
        return;
    }

    const juce::ScopedLock sl (lock);

    // A release that follows no press which took copies has nothing of this riff's to put back:
    // restoring the older copies would throw away the riff's current content.
    if (! instantRandomHeld)
        return;

    std::copy (std::begin (instantRandomSteps), std::begin (instantRandomSteps) + std::min ((int) stepCount, kvMaxSteps),
               std::begin (steps));
    notes = instantRandomNotes;

    listeners.call (&Listener::notesChanged);
    listeners.call (&Listener::stepsChanged);

    instantRandomHeld = false;
    listeners.call (&Listener::instantRandomChanged, instantRandomHeld);
}

//==================================================================================================
// adaptLoadedNotes

void KvSequencer::adaptLoadedNotes()
{
    // randomize already holds this lock when it calls here, which works because a JUCE
    // CriticalSection can be entered again by the same thread.
    const juce::ScopedLock sl (lock);
    const auto count = notes.size();

    if (count == 0)
        return;

    int noteLengthAmount;
    int staccato;
    bool bypass;
    {
        const juce::ScopedLock diceLock (dice.lock);
        noteLengthAmount = dice.noteLength;
        staccato = dice.staccatoNotes;
        bypass = dice.articulationBypass;
    }

    const float x = (float) juce::jlimit (0, 100, staccato);
    // a and b are the upper and lower bound of a random length factor. Staccato 0 gives 0.25 for
    // both, 25 gives 0.25..0.75, 50 gives 0.25..1.25, 75 gives 0.75..1.25, and 100 gives 1.25 for
    // both.
    const float a = x <= 50.0f ? x / 50.0f + 0.25f : 1.25f;
    const float b = x <= 50.0f ? 0.25f : (x - 50.0f) / 50.0f + 0.25f;

    std::vector<int> nextStart (count, kvPatternEnd);
    std::vector<int> nextSamePitch (count, kvPatternEnd);

    // Only strictly later starts count, so the notes of a chord share the same next start; a note
    // with nothing after it keeps kvPatternEnd.
    for (std::size_t k = 0; k < count; ++k)
        for (const auto& other : notes)
            if (other.start > notes[k].start)
                nextStart[k] = std::min (nextStart[k], (int) other.start);

    // Sorts indices rather than notes, so that the list keeps its order and notes of one pitch
    // become neighbours.
    std::vector<std::size_t> byPitch (count);
    std::iota (byPitch.begin(), byPitch.end(), (std::size_t) 0);
    std::sort (byPitch.begin(), byPitch.end(), [this] (std::size_t i, std::size_t j) {
        const auto& p = notes[i];
        const auto& q = notes[j];
        if (p.pitch != q.pitch)
            return p.pitch < q.pitch;
        if (p.start != q.start)
            return p.start < q.start;
        return p.length < q.length;
    });

    for (std::size_t i = 0; i + 1 < count; ++i)
    {
        const auto& following = notes[byPitch[i + 1]];

        // Two notes with equal pitch and start give the first a next start equal to its own, and
        // the limit below then cuts it to length 1.
        if (following.pitch == notes[byPitch[i]].pitch)
            nextSamePitch[byPitch[i]] = following.start;
    }

    for (std::size_t k = 0; k < count; ++k)
    {
        auto& note = notes[k];

        if (note.continuation || note.start >= kvPatternEnd)
            continue;

        const int start = note.start;
        const int len0 = note.length == 0 ? 1 : std::min ((int) note.length, kvPatternEnd - start);
        // The longest length the setting may reach: up to the next start, but not below the
        // present length, so a note that already overlaps the next is not cut here.
        const int upper = std::max (len0, std::max (std::min (nextStart[k], kvPatternEnd) - start, 1));

        int len = len0;

        // 50 leaves the length alone, 0 shrinks it to 1, and 100 stretches it to upper. With len0
        // 24 and upper 96, 25 gives 12.5, rounded to 12, and 75 gives 60.
        if (noteLengthAmount < 50)
            len = nearestEven ((float) (len0 - 1) * (float) noteLengthAmount / 50.0f + 1.0f);
        else if (noteLengthAmount > 50)
            len = nearestEven ((float) len0 + (float) (upper - len0) * (float) (noteLengthAmount - 50) / 50.0f);

        len = len < 1 ? 1 : std::min (len, upper);

        if (! bypass)
        {
            // Allows an overlap of up to 25 into the next start, but not into the next note of the
            // same pitch or past the pattern end.
            const int c = nextStart[k] < kvPatternEnd ? std::min (nextStart[k] + 25, kvPatternEnd) : kvPatternEnd;
            const int limit = std::max (std::min (nextSamePitch[k], c) - start, 1);
            // At staccato 0 and 100 the bounds are equal and no random number is drawn, so those
            // settings leave the random source untouched.
            const float factor = floatsApproximatelyEqual (a, b) ? b : b + nextUnitFloat (random) * (a - b);

            len = nearestEven ((float) len * factor);
            len = len < 1 ? 1 : std::min (len, limit);
        }

        note.length = (std::uint16_t) len;
    }
}
