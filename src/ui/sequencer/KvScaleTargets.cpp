/*
 * Keeps a copy of what a scale preview changes on the riffs and can write it back or compare with
 * it. stash must run before restore or differ mean anything; apply changes the riffs without
 * touching the copy. stash, differ and apply take no callback lock themselves, so KvScalePopup
 * holds it around them. Empty riff slots are skipped throughout.
 */
#include "ui/sequencer/KvScaleTargets.h"

#include "model/manager/KvManager.h"

#include <algorithm>
#include <iterator>

void KvScaleTargets::stash (KvManager& manager)
{
    for (std::size_t i = 0; i < targets.size(); ++i)
    {
        auto* riff = manager.sequencers[i].get();
        if (riff == nullptr)
            continue;

        auto& t = targets[i];
        const juce::ScopedLock sl (riff->lock);
        t.root = riff->scale.getRoot();
        t.scaleId = riff->scale.getScaleType();
        std::copy (std::begin (riff->steps), std::end (riff->steps), std::begin (t.steps));
        t.notes = riff->notes;
        // The dice lock is taken inside the riff lock, here and in differ; new code should keep
        // that order to avoid a deadlock.
        const juce::ScopedLock diceLock (riff->dice.lock);
        t.pitchRange = riff->dice.pitchRange;
    }
}

void KvScaleTargets::restore (KvManager& manager) const
{
    // Callers may already hold this lock; a JUCE critical section can be taken again by the same
    // thread.
    const juce::ScopedLock sl (manager.getCallbackLock());

    for (std::size_t i = 0; i < targets.size(); ++i)
    {
        auto* riff = manager.sequencers[i].get();
        if (riff == nullptr)
            continue;

        const auto& t = targets[i];
        riff->setScaleRoot (t.root);
        riff->setScaleType (t.scaleId);

        restoreSteps (*riff, t.steps);

        riff->applyScaleDegrees (&t.notes, nullptr);

        juce::Range<int> range;
        {
            const juce::ScopedLock diceLock (riff->dice.lock);
            range = riff->dice.pitchRange;
        }
        // Called after the dice lock is released, and only for a range that really changed.
        if (range != t.pitchRange)
            riff->dice.setPitchRange (t.pitchRange);
    }
}

bool KvScaleTargets::differ (KvManager& manager) const
{
    for (std::size_t i = 0; i < targets.size(); ++i)
    {
        auto* riff = manager.sequencers[i].get();
        if (riff == nullptr)
            continue;

        const auto& t = targets[i];
        const juce::ScopedLock sl (riff->lock);
        const juce::ScopedLock diceLock (riff->dice.lock);

        if (riff->scale.getRoot() != t.root || riff->scale.getScaleType() != t.scaleId || riff->notes != t.notes
            || riff->dice.pitchRange != t.pitchRange
            || ! std::equal (std::begin (t.steps), std::end (t.steps), std::begin (riff->steps)))
            return true;
    }
    return false;
}

void KvScaleTargets::apply (KvManager& manager, std::uint16_t id)
{
    for (auto& riff : manager.sequencers)
    {
        if (riff == nullptr)
            continue;
        riff->setScaleType (id);
        riff->fitToScale();
    }
}

void KvScaleTargets::restoreSteps (KvSequencer& riff, const KvStep (&steps)[kvMaxSteps])
{
    bool stepsDiffer = false;
    {
        const juce::ScopedLock riffLock (riff.lock);
        stepsDiffer = ! std::equal (std::begin (steps), std::end (steps), std::begin (riff.steps));
        if (stepsDiffer)
            std::copy (std::begin (steps), std::end (steps), std::begin (riff.steps));
    }
    // Listeners are told after the riff's lock is released, and not at all when the steps were
    // already equal.
    if (stepsDiffer)
        riff.listeners.call (&KvSequencer::Listener::stepsChanged);
}
