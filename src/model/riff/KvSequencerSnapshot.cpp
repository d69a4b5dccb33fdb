#include "model/riff/KvSequencer.h"

#include "model/manager/KvManager.h"

#include <algorithm>
#include <iterator>

// Taking and applying riff snapshots. getState copies under the riff lock in one go; setState is
// not atomic: it goes through the setters piece by piece, in a fixed order, and each setter takes
// and releases the locks itself (undo and redo hold the processor's callback lock around all six
// riffs, which keeps the audio thread out for the whole restore).

KvSequencerState KvSequencer::getState (const KvManager& manager, KvSequencer& riff)
{
    KvSequencerState state {};
    const juce::ScopedLock sl (riff.lock);

    std::copy (std::begin (riff.steps), std::end (riff.steps), std::begin (state.steps));
    std::copy (std::begin (riff.volumeLane), std::end (riff.volumeLane), std::begin (state.volumeLane));

    for (int i = 0; i < kvMaxSteps; ++i)
        state.volumeLaneExcluded[i] = riff.volumeLaneExcluded[i] ? 1 : 0;

    state.notes = riff.notes;

    state.fillAmount = riff.fillAmount;
    state.fillRandom = riff.fillRandom;
    state.unfilledNotes = riff.unfilledNotes;
    state.filledNotes = riff.filledNotes;

    state.bends.clear();
    state.bends.reserve (riff.bends.size());
    for (const auto& segment : riff.bends)
        state.bends.push_back (segment);

    state.quantization = (std::uint8_t) riff.quantization;
    state.stepsCount = riff.stepCount;
    state.range = riff.range;
    state.shuffle = riff.shuffle;
    state.motion = (std::uint8_t) riff.motion;
    state.infinityMode = (std::uint8_t) riff.infinityMode;
    state.infinitySteps = riff.infinitySteps;
    state.infinityActive = riff.infinityActive;
    state.scaleType = riff.scale.getScaleType();
    state.scaleKey = riff.scale.getRoot();
    state.octave = riff.octaveState.load();
    state.isActive = riff.active;
    state.bypassVolume = riff.volumeLaneEnabled ? 1 : 0;
    state.bypassDensity = riff.densityBypass ? 1 : 0;
    state.bypassBend = riff.bendBypass ? 1 : 0;
    state.foldActive = riff.foldActive;

    const int blockCount = manager.gategridBlocksCount.load();

    for (int i = 0; i < 16; ++i)
    {
        state.gategridBlocks[i] = i < blockCount && riff.blockActive[i] ? 1 : 0;
        state.gategridLocks[i] = i < blockCount && riff.gategridLocks[i] ? 1 : 0;
    }

    state.gategridPlaybackSpeed = riff.gategridPlaybackSpeed.load();

    const auto& dice = riff.dice;
    const juce::ScopedLock diceLock (dice.lock);

    state.diceLockPitch = dice.lockPitch;
    state.diceLockVolume = dice.lockVolume;
    state.diceLockDensity = dice.lockDensity;
    state.diceLockBend = dice.lockBend;
    state.dicePitchRangeLock = dice.pitchRangeLocked;
    state.dicePitchRange = dice.pitchRange;
    state.diceVolumeRange = dice.volumeRange;
    state.diceDensityRange = dice.densityRange;
    state.diceBendRange = dice.bendRange;
    state.diceVolumeFullRange = dice.volumeFullRange;
    state.diceRootNotes = dice.rootNotes;
    state.diceRootGhostFill = dice.rootGhostFill;
    state.diceComplexity = dice.riffComplexity;
    state.diceRepeatNotes = dice.repeatNotes ? 1 : 0;
    state.diceStaccatoNotes = dice.staccatoNotes;
    state.diceLegatoNotes = dice.legatoNotes;
    state.diceDensityNoteAmount = dice.densityNoteAmount;
    state.diceBendNoteAmount = dice.bendNoteAmount;
    state.diceBendShapes = dice.bendShapes;

    return state;
}

namespace
{
// Velocity lane (clamped to 1..127, one index per lock) and exclusion flags (all or nothing).
void restoreLanes (KvSequencer& riff, const KvSequencerState& state)
{
    for (int i = 0; i < kvMaxSteps; ++i)
    {
        const juce::ScopedLock sl (riff.lock);
        riff.volumeLane[i] = (std::uint8_t) juce::jlimit (1, 127, (int) state.volumeLane[i]);
    }

    const juce::ScopedLock sl (riff.lock);
    bool differs = false;

    for (int i = 0; i < kvMaxSteps && ! differs; ++i)
        differs = riff.volumeLaneExcluded[i] != (state.volumeLaneExcluded[i] != 0);

    if (differs)
        for (int i = 0; i < kvMaxSteps; ++i)
            riff.volumeLaneExcluded[i] = state.volumeLaneExcluded[i] != 0;
}

// Through the setter, one record at a time; records at or beyond the step count stay.
void restoreStepsThroughSetter (KvSequencer& riff, const KvSequencerState& state)
{
    const int count = riff.stepCount;

    for (int i = 0; i < kvMaxSteps; ++i)
        riff.setStep ((std::uint8_t) i, state.steps[i], true, i == count - 1);
}

// Only the records that differ, each announced on its own.
void restoreChangedSteps (KvSequencer& riff, const KvSequencerState& state)
{
    const int count = std::min ((int) riff.stepCount, kvMaxSteps);

    for (int i = 0; i < count; ++i)
    {
        const juce::ScopedLock sl (riff.lock);

        if (riff.steps[i] == state.steps[i])
            continue;

        riff.steps[i] = state.steps[i];
        riff.listeners.call (&KvSequencer::Listener::stepChanged, (std::uint8_t) i);
    }
}

void restoreNotes (KvSequencer& riff, const KvSequencerState& state)
{
    const juce::ScopedLock sl (riff.lock);

    // Records past the step count are never restored and keep the values they had. Clearing the
    // notes silences every record and a note ending on the pattern's end wakes the record after
    // it, so they are put back once the notes are in.
    const int count = std::min ((int) riff.stepCount, kvMaxSteps);
    KvStep beyond[kvMaxSteps];
    std::copy (std::begin (riff.steps) + count, std::end (riff.steps), beyond);

    riff.clearNotes();

    // The split-pair mark belongs to the moment a note was cut; it is not carried over.
    for (const auto& note : state.notes)
        riff.addNote (note.start, note.length, note.pitch, note.continuation ? 1 : 0, note.locked ? 1 : 0);

    std::copy (beyond, beyond + (kvMaxSteps - count), std::begin (riff.steps) + count);
}

void restoreFill (KvSequencer& riff, const KvSequencerState& state)
{
    const juce::ScopedLock sl (riff.lock);
    riff.fillAmount = state.fillAmount;
    riff.fillRandom = state.fillRandom;
    riff.unfilledNotes = state.unfilledNotes;
    riff.filledNotes = state.filledNotes;
    riff.listeners.call (&KvSequencer::Listener::fillChanged, riff.riffIndex);
}

void restoreDice (KvDice& dice, const KvSequencerState& state)
{
    dice.setLockPitch (state.diceLockPitch);
    dice.setLockVolume (state.diceLockVolume);
    dice.setLockDensity (state.diceLockDensity);
    dice.setLockBend (state.diceLockBend);
    dice.setPitchRangeLocked (state.dicePitchRangeLock);
    dice.setPitchRange (state.dicePitchRange);
    dice.setVolumeRange (state.diceVolumeRange);

    {
        const juce::ScopedLock sl (dice.lock);

        if (dice.densityRange != state.diceDensityRange)
        {
            dice.densityRange = state.diceDensityRange;
            dice.listeners.call (&KvDice::Listener::densityRangeChanged, dice.riffIndex, dice.densityRange);
        }
    }

    {
        const juce::ScopedLock sl (dice.lock);

        if (dice.bendRange != state.diceBendRange)
        {
            dice.bendRange = state.diceBendRange;
            dice.listeners.call (&KvDice::Listener::bendRangeChanged, dice.riffIndex, dice.bendRange);
        }
    }

    {
        // Stored as it was: the step velocities were already stored in their final form.
        const juce::ScopedLock sl (dice.lock);

        if (dice.volumeFullRange != state.diceVolumeFullRange)
        {
            dice.volumeFullRange = state.diceVolumeFullRange;
            dice.listeners.call (&KvDice::Listener::volumeFullRangeChanged, dice.riffIndex, dice.volumeFullRange);
        }
    }

    dice.setRootNotes (state.diceRootNotes);
    dice.setRootGhostFillAmount (state.diceRootGhostFill);
    dice.setComplexity (state.diceComplexity);
    dice.setRepeatNotes (state.diceRepeatNotes != 0);
    dice.setStaccatoNotes (state.diceStaccatoNotes);
    dice.setLegatoNotes (state.diceLegatoNotes);
    dice.setDensityNoteAmount (state.diceDensityNoteAmount);
    dice.setBendNoteAmount (state.diceBendNoteAmount);

    if (dice.bendShapes != state.diceBendShapes)
    {
        const juce::ScopedLock sl (dice.lock);

        // A dice with no shape at all could not bend: an empty stored set keeps the current one.
        if (state.diceBendShapes.any())
            dice.bendShapes = state.diceBendShapes;

        dice.listeners.call (&KvDice::Listener::bendShapesChanged, dice.riffIndex, dice.bendShapes);
    }
}
} // namespace

void KvSequencer::restoreInfinityActive (bool shouldBeActive)
{
    // setInfinityActive with Grow empties the riff so that the evolution can grow it from nothing.
    // A snapshot has just put its own notes in: switching Grow on here must keep them.
    const juce::ScopedLock sl (lock);

    if (infinityActive == shouldBeActive)
        return;

    infinityActive = shouldBeActive;
    infinityPosition = 0;
    listeners.call (&Listener::infinityActiveChanged, riffIndex, shouldBeActive);
    listeners.call (&Listener::infinityPositionChanged, riffIndex, (std::uint8_t) 0);
    pushRiffHost (kvMidiCommandId ("infinity-active"));
}

void KvSequencer::setState (KvManager& manager, KvSequencer& riff, const KvSequencerState& state, bool notesOnly)
{
    if (notesOnly)
    {
        restoreStepsThroughSetter (riff, state);
        restoreLanes (riff, state);
        restoreNotes (riff, state);
        // Adding notes wakes the steps they use; the second pass puts the stored records back.
        restoreStepsThroughSetter (riff, state);
        restoreLanes (riff, state);
        restoreFill (riff, state);
        return;
    }

    restoreChangedSteps (riff, state);
    restoreLanes (riff, state);
    restoreNotes (riff, state);
    restoreChangedSteps (riff, state);
    restoreLanes (riff, state);

    {
        const juce::ScopedLock sl (riff.lock);
        riff.bends.clear();
        riff.listeners.call (&Listener::bendsChanged);
    }

    for (const auto& segment : state.bends)
        riff.addBend (segment);

    riff.setQuantization ((KvNoteLength) state.quantization);
    riff.setSteps (state.stepsCount);
    riff.setStepRange (state.range);
    riff.setShuffle (state.shuffle);
    riff.setMotion ((KvMotion) state.motion);
    riff.setInfinityMode ((KvInfinityMode) state.infinityMode);
    riff.setInfinityLoops (state.infinitySteps);
    riff.restoreInfinityActive (state.infinityActive);

    {
        // The scale's own setters: the notes were restored as they were and are not re-quantised.
        // The audio thread reads the degree set under the riff lock. The dice's pitch map is built
        // from the scale, so it is rebuilt here; the pitch range itself comes back with the dice.
        const juce::ScopedLock sl (riff.lock);
        riff.scale.setScaleType (state.scaleType);
        riff.scale.setRoot (state.scaleKey);
        riff.dice.pitchMap.buildScalePitchMap();
    }

    if (riff.octaveState.load() != state.octave)
    {
        const juce::ScopedLock sl (riff.lock);
        riff.octaveState = state.octave;
        riff.listeners.call (&Listener::octaveChanged, riff.riffIndex, state.octave);
    }

    if (riff.active != state.isActive)
    {
        const juce::ScopedLock sl (riff.lock);

        if (! riff.active && state.isActive && (riff.isPlaying() || riff.isTriggered()))
            riff.resyncRequested = true;

        riff.active = state.isActive;
        riff.listeners.call (&Listener::sequencerActiveChanged, state.isActive);
    }

    riff.setVolumeLaneEnabled (state.bypassVolume != 0);
    riff.setDensityBypass (state.bypassDensity != 0);
    riff.setBendBypass (state.bypassBend != 0);
    riff.setFold (state.foldActive);

    const int blockCount = std::min ((int) manager.gategridBlocksCount.load(), 16);

    for (int i = 0; i < blockCount; ++i)
    {
        {
            const juce::ScopedLock sl (riff.lock);

            if (riff.blockActive[i] != (state.gategridBlocks[i] != 0))
            {
                riff.blockActive[i] = state.gategridBlocks[i] != 0;
                riff.listeners.call (&Listener::blocksChanged, riff.riffIndex);
            }
        }

        const juce::ScopedLock sl (riff.lock);

        if (riff.gategridLocks[i] != (state.gategridLocks[i] != 0))
        {
            riff.gategridLocks[i] = state.gategridLocks[i] != 0;
            riff.listeners.call (&Listener::blocksChanged, riff.riffIndex);
        }
    }

    riff.setSpeed (state.gategridPlaybackSpeed);
    restoreDice (riff.dice, state);
    restoreFill (riff, state);
}
