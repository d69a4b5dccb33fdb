/*
 * Keeps one shared value per step for volume and density, plus one shared list of bend segments,
 * and pushes each change into the riffs. Edits go from the lane to the riffs. The randomisers go
 * the other way first: riff 0 generates, the lane copies it, then riffs 1 and up receive the copy.
 * Bends are changed under globalBendsLock, copied, and passed on after that lock is released, so
 * it is not held together with a riff's lock. Listeners are called last, when lane and riffs have
 * been written.
 */
#include "model/manager/KvManager.h"

#include <algorithm>

// The manager's three global lanes (volume, density, bends) and how they reach the riffs. Each
// write into a riff takes that riff's lock and never another riff's; riff 0 is the model the lane
// randomisers copy from.

namespace
{
// The step of one riff takes the lane value, when the step plays (below the riff's step count)
// and the value differs. The other bytes of the step record stay.
void writeLaneStep (KvSequencer& riff, int step, std::uint8_t value, std::uint8_t KvStep::*field)
{
    const juce::ScopedLock sl (riff.lock);

    // The kvMaxSteps bound protects the array index on its own, whatever stepCount holds.
    if (step < riff.stepCount && step < kvMaxSteps && riff.steps[step].*field != value)
        riff.steps[step].*field = value;
}

bool isOverridden (KvSequencer& riff, int step)
{
    const juce::ScopedLock sl (riff.lock);
    return riff.volumeLaneExcluded[step];
}

void clearOverrides (KvSequencer& riff)
{
    const juce::ScopedLock sl (riff.lock);
    auto& flags = riff.volumeLaneExcluded;

    if (std::any_of (std::begin (flags), std::end (flags), [] (bool f) { return f; }))
        std::fill (std::begin (flags), std::end (flags), false);
}

bool volumeLaneEnabled (KvSequencer& riff)
{
    const juce::ScopedLock sl (riff.lock);
    return riff.volumeLaneEnabled;
}

// Stable, so segments with equal starts keep their relative order and a repeated sort does not
// swap them.
void sortByStart (std::vector<KvBendSegment>& list)
{
    std::stable_sort (list.begin(), list.end(),
                      [] (const KvBendSegment& a, const KvBendSegment& b) { return a.start < b.start; });
}
} // namespace

//==================================================================================================
// Volume lane

void KvManager::setGlobalStepVolume (std::uint8_t step, std::uint8_t volume, bool notify, bool skipOverriddenSteps)
{
    if (step >= numSteps)
        return;

    auto* model = sequencers[0].get();

    // Riff 0 decides for the lane itself. If step 3 is excluded in riff 0 but not in riff 1, the
    // lane keeps its old value for step 3 while riff 1 still takes the new one in the loop below.
    if (! (skipOverriddenSteps && model != nullptr && isOverridden (*model, step)))
        globalVolumes[step] = volume;

    for (auto& riff : sequencers)
    {
        if (riff == nullptr || (skipOverriddenSteps && isOverridden (*riff, step)))
            continue;

        writeLaneStep (*riff, step, volume, &KvStep::volume);
    }

    if (notify)
        listeners.call (&Listener::globalVolumesChanged);

    updateHostDisplay();
}

// Writes the step into every riff whether or not it was excluded before, then marks it excluded. A
// later setGlobalStepVolume with skipOverriddenSteps set leaves the step alone until the flags are
// cleared.
void KvManager::overrideGlobalStepVolume (std::uint8_t step, std::uint8_t volume)
{
    if (step >= numSteps)
        return;

    globalVolumes[step] = volume;

    for (auto& riff : sequencers)
    {
        if (riff == nullptr)
            continue;

        writeLaneStep (*riff, step, volume, &KvStep::volume);

        const juce::ScopedLock sl (riff->lock);
        riff->volumeLaneExcluded[step] = true;
    }

    listeners.call (&Listener::globalVolumesChanged);
    updateHostDisplay();
}

// Drops only the flags. The volumes in the lane and in the riffs stay as they are, and a riff
// follows the lane again from the next write to it.
void KvManager::clearStepVolumeOverrides()
{
    for (auto& riff : sequencers)
        if (riff != nullptr)
            clearOverrides (*riff);

    listeners.call (&Listener::globalVolumesChanged);
    updateHostDisplay();
}

void KvManager::resetGlobalVolumes()
{
    // While riff 0 plays its generated velocities the lane is not the user's to reset.
    if (sequencers[0] != nullptr && volumeLaneEnabled (*sequencers[0]))
        return;

    for (auto& v : globalVolumes)
        v = 100;

    for (auto& riff : sequencers)
    {
        if (riff == nullptr)
            continue;

        // writeLaneStep ignores steps at or past the riff's step count, so those keep their stored
        // volume.
        for (int s = 0; s < numSteps; ++s)
            writeLaneStep (*riff, s, 100, &KvStep::volume);

        // Lane and playing steps now agree, so no exclusion is left to protect.
        clearOverrides (*riff);
    }

    listeners.call (&Listener::globalVolumesChanged);
    updateHostDisplay();
}

// Riff 0 generates the volumes and the lane and the other riffs copy them. Does nothing when riff
// 0 is absent or has its own volume lane enabled.
void KvManager::randomizeGlobalVolumes()
{
    auto* model = sequencers[0].get();

    if (model == nullptr || volumeLaneEnabled (*model))
        return;

    model->randomize (2);

    for (int s = 0; s < numSteps; ++s)
    {
        std::uint8_t volume;
        {
            // Released before the loop over the other riffs, so two riff locks are not held at
            // once here.
            const juce::ScopedLock sl (model->lock);
            volume = model->steps[s].volume;
        }

        globalVolumes[(std::size_t) s] = volume;

        // Starts at 1 because riff 0 is the source and already holds the value.
        for (int r = 1; r < numRiffs; ++r)
            if (auto* riff = sequencers[(std::size_t) r].get())
                writeLaneStep (*riff, s, volume, &KvStep::volume);
    }

    for (auto& riff : sequencers)
        if (riff != nullptr)
            clearOverrides (*riff);

    listeners.call (&Listener::globalVolumesChanged);
    updateHostDisplay();
}

//==================================================================================================
// Density lane

void KvManager::setGlobalStepDensity (std::uint8_t step, std::uint8_t density)
{
    if (step >= numSteps)
        return;

    globalDensities[step] = density;

    for (auto& riff : sequencers)
        if (riff != nullptr)
            writeLaneStep (*riff, step, density, &KvStep::density);

    listeners.call (&Listener::globalDensitiesChanged);
    updateHostDisplay();
}

void KvManager::resetGlobalDensities()
{
    for (auto& d : globalDensities)
        d = 1;

    for (auto& riff : sequencers)
        if (riff != nullptr)
            for (int s = 0; s < numSteps; ++s)
                writeLaneStep (*riff, s, 1, &KvStep::density);

    listeners.call (&Listener::globalDensitiesChanged);
}

// Same path as the volume randomiser, but without the volumeLaneEnabled check and with no override
// flags to clear: density has none.
void KvManager::randomizeGlobalDensities()
{
    auto* model = sequencers[0].get();

    if (model == nullptr)
        return;

    model->randomize (3);

    for (int s = 0; s < numSteps; ++s)
    {
        std::uint8_t density;
        {
            const juce::ScopedLock sl (model->lock);
            density = model->steps[s].density;
        }

        globalDensities[(std::size_t) s] = density;

        for (int r = 1; r < numRiffs; ++r)
            if (auto* riff = sequencers[(std::size_t) r].get())
                writeLaneStep (*riff, s, density, &KvStep::density);
    }

    listeners.call (&Listener::globalDensitiesChanged);
}

//==================================================================================================
// Bends

std::vector<KvBendSegment> KvManager::getGlobalBends() const
{
    // Returns a copy, so the caller can walk the list without holding the lock.
    const juce::ScopedLock sl (globalBendsLock);
    return globalBends;
}

// Replaces the bends of the riffs from firstRiff upwards with the given list. Pass 0 to reach all
// riffs, or 1 when riff 0 already holds the list. Callers pass a copy taken under globalBendsLock,
// not the shared list.
void KvManager::rebuildRiffBends (const std::vector<KvBendSegment>& list, int firstRiff)
{
    for (int r = firstRiff; r < numRiffs; ++r)
    {
        auto* riff = sequencers[(std::size_t) r].get();

        if (riff == nullptr)
            continue;

        // Held across the rebuild so that a render never sees the list half built.
        const juce::ScopedLock sl (riff->lock);
        riff->clearBends();

        for (const auto& segment : list)
            riff->addBend (segment);
    }
}

void KvManager::addGlobalBend (KvBendSegment segment)
{
    std::vector<KvBendSegment> list;
    {
        const juce::ScopedLock sl (globalBendsLock);
        globalBends.push_back (segment);
        sortByStart (globalBends);
        list = globalBends;
    }

    rebuildRiffBends (list, 0);
    listeners.call (&Listener::globalBendsChanged);
}

// An index past the end changes nothing and notifies nobody. The list is sorted again after the
// write, so the segment may end up at another index: with starts 0, 4 and 8, moving segment 0 to
// start 6 gives 4, 6, 8 and the edited segment is now number 1. Callers should not reuse the old
// index.
void KvManager::setGlobalBend (std::uint8_t index, KvBendSegment segment)
{
    std::vector<KvBendSegment> list;
    {
        const juce::ScopedLock sl (globalBendsLock);

        if (index >= globalBends.size())
            return;

        globalBends[index] = segment;
        sortByStart (globalBends);
        list = globalBends;
    }

    rebuildRiffBends (list, 0);
    listeners.call (&Listener::globalBendsChanged);
}

void KvManager::removeGlobalBend (std::uint8_t index)
{
    std::vector<KvBendSegment> list;
    {
        const juce::ScopedLock sl (globalBendsLock);

        if (index >= globalBends.size())
            return;

        // Erasing keeps the remaining segments in order, so no sort is needed, but each later
        // segment moves down by one index.
        globalBends.erase (globalBends.begin() + index);
        list = globalBends;
    }

    rebuildRiffBends (list, 0);
    listeners.call (&Listener::globalBendsChanged);
}

void KvManager::clearGlobalBends()
{
    {
        const juce::ScopedLock sl (globalBendsLock);
        globalBends.clear();
    }

    for (auto& riff : sequencers)
        if (riff != nullptr)
            riff->clearBends();

    listeners.call (&Listener::globalBendsChanged);
}

void KvManager::randomizeGlobalBends()
{
    auto* model = sequencers[0].get();

    if (model == nullptr)
        return;

    // Must run before the copy below, which reads what riff 0 has just generated.
    model->randomize (4);

    std::vector<KvBendSegment> list;
    {
        const juce::ScopedLock sl (model->lock);
        list = model->bends;
    }

    {
        const juce::ScopedLock sl (globalBendsLock);
        globalBends = list;
    }

    // Riff 0 keeps the list it generated.
    rebuildRiffBends (list, 1);
    listeners.call (&Listener::globalBendsChanged);
}

//==================================================================================================

void KvManager::applyGlobalLanesToRiffs()
{
    // Copied once before the loop, so every riff gets the same list even if the lane changes
    // meanwhile.
    const auto list = getGlobalBends();

    for (auto& riff : sequencers)
    {
        if (riff == nullptr)
            continue;

        for (int s = 0; s < numSteps; ++s)
        {
            // Writes the lane volume into excluded steps too and leaves their flags as they are.
            writeLaneStep (*riff, s, globalVolumes[(std::size_t) s].load(), &KvStep::volume);
            writeLaneStep (*riff, s, globalDensities[(std::size_t) s].load(), &KvStep::density);
        }

        const juce::ScopedLock sl (riff->lock);
        riff->bends.clear();
        riff->listeners.call (&KvSequencer::Listener::bendsChanged);

        for (const auto& segment : list)
            riff->addBend (segment);
    }

    listeners.call (&Listener::globalVolumesChanged);
    listeners.call (&Listener::globalDensitiesChanged);
    listeners.call (&Listener::globalBendsChanged);
}

// The reverse of applyGlobalLanesToRiffs. Each step takes volume and density from the first riff
// long enough to play it: if riff 0 has 4 steps and riff 1 has 8, step 5 comes from riff 1. A step
// that no riff reaches keeps its lane value. Bends come from riff 0 alone.
void KvManager::deriveGlobalLanesFromRiffs()
{
    for (int s = 0; s < numSteps; ++s)
    {
        for (auto& riff : sequencers)
        {
            if (riff == nullptr)
                continue;

            const juce::ScopedLock sl (riff->lock);

            if (s < riff->stepCount)
            {
                globalVolumes[(std::size_t) s] = riff->steps[s].volume;
                globalDensities[(std::size_t) s] = riff->steps[s].density;
                break;
            }
        }
    }

    if (auto* model = sequencers[0].get())
    {
        std::vector<KvBendSegment> list;
        {
            const juce::ScopedLock sl (model->lock);
            list = model->bends;
        }

        const juce::ScopedLock sl (globalBendsLock);
        globalBends = std::move (list);
    }

    listeners.call (&Listener::globalVolumesChanged);
    listeners.call (&Listener::globalDensitiesChanged);
    listeners.call (&Listener::globalBendsChanged);
}

std::uint8_t KvManager::randomizeRootGhostFillForSelectedAndLinked()
{
    // nextInt excludes its limit, so the amount is 0 to 100. It is drawn once, outside the loop,
    // so all the selected riffs share it and the caller gets the value they received.
    const auto amount = (std::uint8_t) threadRandom().nextInt (101);

    forEachSelectedRiff ([amount] (KvSequencer& riff) { riff.dice.setRootGhostFillAmount (amount); });
    updateHostDisplay();
    return amount;
}
