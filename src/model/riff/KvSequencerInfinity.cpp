#include "model/riff/KvSequencer.h"

#include "model/manager/KvManager.h"
#include "model/riff/KvSequencerSavedContent.h"

#include <algorithm>
#include <cmath>
#include <vector>

// Riff infinity in Disintegration and Grow: each loop end removes or adds a share of the riff's
// notes, so that the riff is empty (or grown) when the loop count is reached. Both run on the
// audio thread inside the block; whatever must reach the message thread is posted.

namespace
{
// A draw in [low, high); a range without room gives its start.
int drawIn (juce::Random& random, int low, int high)
{
    return high > low ? low + random.nextInt (high - low) : low;
}

// The evolution's last loop asks the manager, on the message thread, to switch riff infinity off
// with the settings it has then.
void switchManagerInfinityOff (KvManager& manager)
{
    manager.postToMessageThread ([&manager] {
        KvInfinityMode mode;
        std::uint8_t loops;
        {
            const juce::ScopedLock sl (manager.getCallbackLock());
            mode = manager.riffInfinityMode;
            loops = manager.riffInfinitySteps;
        }
        manager.setRiffInfinityState (mode, loops, false);
    });
}
} // namespace

//==================================================================================================
void KvSequencer::disintegrateSequence()
{
    const juce::ScopedLock sl (lock);

    if (locked.load())
        return;

    const SavedContent saved (*this, false);
    const int S = stepCount;
    const int position = ++infinityPosition;
    const int loops = std::max<int> (infinitySteps, 1);

    if (position >= loops)
    {
        flushRequested = true;
        std::fill (std::begin (steps), std::begin (steps) + std::min (S, kvMaxSteps), KvStep {});
        notes.clear();
        keepLockedContent (saved, false);
        setInfinityActive (false);

        listeners.call (&Listener::stepsChanged);
        listeners.call (&Listener::notesChanged);
        switchManagerInfinityOff (manager);
        return;
    }

    listeners.call (&Listener::sequenceEvolved, riffIndex, (std::uint8_t) position);

    std::vector<std::uint8_t> noteSteps;
    for (const auto& note : notes)
        if (note.start < kvPatternEnd)
            noteSteps.push_back ((std::uint8_t) (note.start / kvOneStep));

    std::sort (noteSteps.begin(), noteSteps.end());
    noteSteps.erase (std::unique (noteSteps.begin(), noteSteps.end()), noteSteps.end());

    juce::Random shuffleSource; // seeded at random
    shuffleBytes (noteSteps, shuffleSource);

    // position < loops here, so at least two loops are left, this one included.
    int k = (int) noteSteps.size() / (loops - position + 1);

    // More loops than steps: thin out slowly, at most one step every fourth loop.
    if (loops > S)
        k = (position % 4 != 0) ? 0 : (random.nextBool() ? 1 : 0);

    for (int i = 0; i < k && ! noteSteps.empty(); ++i)
    {
        const int step = noteSteps.back();
        noteSteps.pop_back();

        // A locked note stays where it is (it would come back with the locked content anyway);
        // keeping it in the list keeps its step sounding.
        removeNotesIf ([step] (const KvNote& note) { return ! note.locked && note.start / kvOneStep == step; });
    }

    keepLockedContent (saved, false);

    listeners.call (&Listener::stepsChanged);
    listeners.call (&Listener::notesChanged);
}

//==================================================================================================
void KvSequencer::growSequence()
{
    const juce::ScopedLock sl (lock);

    if (locked.load())
        return;

    const SavedContent saved (*this, false);
    const int S = std::min ((int) stepCount, kvMaxSteps);
    const int position = ++infinityPosition;
    const int loops = std::max<int> (infinitySteps, 1);

    // Steps some note already covers, and where the earliest note starts.
    bool covered[kvMaxSteps] = {};
    int smallestFirst = -1;

    for (const auto& note : notes)
    {
        const int first = note.start / kvOneStep;
        const int width = note.length / kvOneStep;

        for (int s = first; s < first + width && s < S; ++s)
            covered[s] = true;

        smallestFirst = smallestFirst < 0 ? first : std::min (smallestFirst, first);
    }

    std::vector<std::uint8_t> freeSteps;
    for (int s = 0; s < S; ++s)
        if (! covered[s])
            freeSteps.push_back ((std::uint8_t) s);

    int complexity;
    bool repeatNotes;
    juce::Range<int> pitchRange, volumeRange;
    {
        const juce::ScopedLock diceLock (dice.lock);
        complexity = dice.riffComplexity;
        repeatNotes = dice.repeatNotes;
        pitchRange = dice.pitchRange;
        volumeRange = dice.volumeRange;
    }

    // How many notes a full riff of this complexity holds, give or take a fifth.
    auto targetDraw = [&] {
        const float t = (float) complexity / 100.0f * (float) S;
        const int lo = std::max (1, (int) (0.8f * t));
        const int hi = std::max (lo, std::min (std::max (lo + 1, (int) (1.2f * t)), S) + 1);
        return lo + dice.random.nextInt (std::max (1, hi - lo));
    };

    const int ticksLeft = std::max (1, loops - position + 1);
    int count = targetDraw() / loops;

    if (targetDraw() >= S)
        count = (int) std::ceil ((float) freeSteps.size() / (float) ticksLeft);

    if (position == loops)
    {
        const int N = (int) std::count_if (notes.begin(), notes.end(), [] (const KvNote& n) { return n.start < kvPatternEnd; });

        if (N < targetDraw())
            count = targetDraw() - N + 1;
    }

    if (loops - position > targetDraw())
        count = random.nextBool() ? 1 : 0;

    // Weight the start of the riff while it has no note there yet.
    if (notes.empty() || smallestFirst * smallestFirst > S)
        for (int copy = 0; copy < 2; ++copy)
            for (int s = 0; s * s < S; ++s)
                freeSteps.push_back ((std::uint8_t) s);

    shuffleBytes (freeSteps, random);

    if (count > 0)
    {
        std::vector<std::uint8_t> newPitches;

        if (! repeatNotes)
        {
            for (int p : dice.getUnusedScalePitches (notes))
                newPitches.push_back ((std::uint8_t) juce::jlimit (0, 127, p));

            juce::Random shuffleSource; // seeded at random
            shuffleBytes (newPitches, shuffleSource);
        }

        const int low = pitchRange.getStart();
        const int high = pitchRange.getEnd();

        for (std::size_t i = 0; i < freeSteps.size() && (int) i < count; ++i)
        {
            int pitch = drawIn (random, low, high + 1);

            if (newPitches.empty())
                quantizeToScale (scale, pitch, std::make_pair (low, high), true);

            const std::uint8_t step = freeSteps.back();
            freeSteps.erase (std::remove (freeSteps.begin(), freeSteps.end(), step), freeSteps.end());

            if (! newPitches.empty())
                pitch = newPitches[i % newPitches.size()];

            // A full riff takes no more notes: the growth stops here.
            if (! addNoteAtStep (step, 1, (std::uint8_t) juce::jlimit (0, 127, pitch), 0, 0, false))
                break;

            const int volumeLow = volumeRange.getStart();
            const int volume = drawIn (random, volumeLow, std::max (volumeLow, volumeRange.getEnd()));
            steps[step] = KvStep { (std::uint8_t) juce::jlimit (0, 127, volume), 1, false, false };
        }
    }

    if (position >= loops)
    {
        setInfinityActive (false);
        switchManagerInfinityOff (manager);
    }

    keepLockedContent (saved, false);

    listeners.call (&Listener::sequenceEvolved, riffIndex, infinityPosition);
    listeners.call (&Listener::stepsChanged);
    listeners.call (&Listener::notesChanged);
}

//==================================================================================================
void KvSequencer::resetLocks()
{
    const juce::ScopedLock sl (lock);

    for (auto& note : notes)
        note.locked = false;

    for (auto& step : steps)
    {
        step.lockVolume = false;
        step.lockDensity = false;
    }

    listeners.call (&Listener::notesChanged);
    listeners.call (&Listener::stepsChanged);
}
