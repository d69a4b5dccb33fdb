/*
 * Moves and compares riff snapshots. Move construction runs through move assignment, which relies
 * on the defaulted copy for everything but the bend storage, so a new field is carried along
 * without extra code. Equality instead names its fields by hand, and a new field must be added
 * there or edits to it will go unnoticed.
 */
#include "model/riff/KvSequencerState.h"

#include <algorithm>
#include <iterator>
#include <utility>

KvSequencerState::KvSequencerState (KvSequencerState&& other) noexcept
{
    *this = std::move (other);
}

KvSequencerState& KvSequencerState::operator= (KvSequencerState&& other) noexcept
{
    // Without this test, a snapshot moved onto itself would end with its own three note lists
    // cleared.
    if (this == &other)
        return *this;

    // Take the bend storage out first, so the copy below copies an empty list and cannot allocate.
    auto takenBends = std::move (other.bends);
    other.bends.clear();

    *this = static_cast<const KvSequencerState&> (other);
    // Has to follow the copy, which would otherwise overwrite the bends with the emptied list.
    bends = std::move (takenBends);

    // Steps, lanes and settings keep their values in the source, so a moved-from snapshot is not a
    // default one.
    other.notes.clear();
    other.unfilledNotes.clear();
    other.filledNotes.clear();
    return *this;
}

bool KvSequencerState::operator== (const KvSequencerState& o) const noexcept
{
    // Field order, stopping at the first difference: content first, where edits usually are.
    if (! std::equal (std::begin (steps), std::end (steps), std::begin (o.steps)))
        return false;

    // The sounding notes can match while the lists behind the fill differ, so all three are
    // compared.
    if (notes != o.notes || unfilledNotes != o.unfilledNotes || filledNotes != o.filledNotes)
        return false;

    if (fillAmount != o.fillAmount || fillRandom != o.fillRandom)
        return false;

    if (bends != o.bends)
        return false;

    // Exclusion flags compare as raw bytes: 1 and 2 both restore as excluded but count as
    // different here. getState writes only 0 or 1.
    if (! std::equal (std::begin (volumeLane), std::end (volumeLane), std::begin (o.volumeLane))
        || ! std::equal (std::begin (volumeLaneExcluded), std::end (volumeLaneExcluded), std::begin (o.volumeLaneExcluded)))
        return false;

    if (quantization != o.quantization || stepsCount != o.stepsCount || range != o.range || shuffle != o.shuffle
        || motion != o.motion || infinityMode != o.infinityMode || infinitySteps != o.infinitySteps
        || infinityActive != o.infinityActive || scaleType != o.scaleType || scaleKey != o.scaleKey
        || octave != o.octave || isActive != o.isActive || bypassVolume != o.bypassVolume
        || bypassDensity != o.bypassDensity || bypassBend != o.bypassBend || foldActive != o.foldActive)
        return false;

    // All 16 entries count. With block 10 active, a capture at 16 blocks stores 1 there and one at
    // 8 blocks stores 0, so the two differ.
    if (! std::equal (std::begin (gategridBlocks), std::end (gategridBlocks), std::begin (o.gategridBlocks))
        || ! std::equal (std::begin (gategridLocks), std::end (gategridLocks), std::begin (o.gategridLocks)))
        return false;

    // Plain floating-point equality: a NaN speed never equals anything.
    if (! (gategridPlaybackSpeed == o.gategridPlaybackSpeed))
        return false;

    return diceLockPitch == o.diceLockPitch && diceLockVolume == o.diceLockVolume
        && diceLockDensity == o.diceLockDensity && diceLockBend == o.diceLockBend
        && dicePitchRangeLock == o.dicePitchRangeLock && dicePitchRange == o.dicePitchRange
        && diceVolumeRange == o.diceVolumeRange && diceDensityRange == o.diceDensityRange
        && diceBendRange == o.diceBendRange && diceVolumeFullRange == o.diceVolumeFullRange
        && diceRootNotes == o.diceRootNotes && diceRootGhostFill == o.diceRootGhostFill
        && diceComplexity == o.diceComplexity && diceRepeatNotes == o.diceRepeatNotes
        && diceStaccatoNotes == o.diceStaccatoNotes && diceLegatoNotes == o.diceLegatoNotes
        && diceDensityNoteAmount == o.diceDensityNoteAmount && diceBendNoteAmount == o.diceBendNoteAmount
        && diceBendShapes == o.diceBendShapes;
}

bool equalSequencerStates (const KvSequencerState& a, const KvSequencerState& b) noexcept
{
    return a == b;
}
