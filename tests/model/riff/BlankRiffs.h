#pragma once

// A new manager rolls the full dice on every riff. Tests written against empty riffs (no notes,
// every step at its default, the manager's lanes at their start values) clear them here first.

#include "model/generate/KvGenreGenerator.h"
#include "model/manager/KvManager.h"
#include "model/riff/KvSequencer.h"

#include <algorithm>
#include <iterator>

namespace lurvex::test
{
// Puts back what a roll writes: steps, notes, bends, the velocity lane and its exclusions, the
// fill state, the stretch history, the pitch ranges the genre engine picks and the articulation
// records; then the manager's global lanes. Block flags, selection and settings are left alone.
inline void blankAllRiffs (KvManager& manager)
{
    for (int i = 0; i < KvManager::numRiffs; ++i)
    {
        auto& riff = *manager.sequencers[(size_t) i];

        // A riff that never went through a roll holds the values to go back to.
        const KvSequencer blank (manager, manager.playhead, manager.midiManager, (std::uint8_t) i);

        const juce::ScopedLock sl (riff.lock);
        std::copy (std::begin (blank.steps), std::end (blank.steps), std::begin (riff.steps));
        riff.notes = blank.notes;
        riff.bends = blank.bends;
        std::copy (std::begin (blank.volumeLane), std::end (blank.volumeLane), std::begin (riff.volumeLane));
        std::copy (std::begin (blank.volumeLaneExcluded), std::end (blank.volumeLaneExcluded),
                   std::begin (riff.volumeLaneExcluded));
        riff.fillAmount = blank.fillAmount;
        riff.fillRandom = blank.fillRandom;
        riff.unfilledNotes = blank.unfilledNotes;
        riff.filledNotes = blank.filledNotes;
        riff.stretchLevel = blank.stretchLevel;
        riff.stretchHistory.clear();

        {
            const juce::ScopedLock diceLock (riff.dice.lock);
            riff.dice.pitchRange = blank.dice.pitchRange;
            riff.dice.infinityPitchRange = blank.dice.infinityPitchRange;
        }

        riffArticulations[(size_t) i].clear();
    }

    for (auto& v : manager.globalVolumes)
        v.store (80);
    for (auto& d : manager.globalDensities)
        d.store (1);
}
} // namespace lurvex::test
