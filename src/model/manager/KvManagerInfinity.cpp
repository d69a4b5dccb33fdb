#include "model/manager/KvManager.h"

#include <algorithm>
#include <cmath>
#include <vector>

// Riff and grid boundaries: the processor reports loop ends and loop-fraction ticks from inside
// its block, and the infinity modes regenerate, thin out or grow the riffs and their gate grids.
// The settings live under the processor's callback lock, so a block always sees a whole change.

namespace
{
std::uint8_t atLeastOne (std::uint8_t count)
{
    return std::max<std::uint8_t> (count, 1);
}

// Switches the candidate blocks of one riff for one gate-grid tick: Disintegration switches on
// blocks off, Grow switches off blocks on, by an equal share of what is left per remaining tick.
void evolveGategridBlocks (const KvManager::GategridInfinityContext& context, KvSequencer& riff, bool switchOn)
{
    if (riff.locked.load())
        return;

    const int count = std::min ((int) context.manager.gategridBlocksCount.load(), KvManager::maxBlocks);
    std::vector<std::uint8_t> candidates;
    {
        const juce::ScopedLock sl (riff.lock);

        for (int b = 0; b < count; ++b)
            if (! riff.gategridLocks[b] && riff.blockActive[b] != switchOn)
                candidates.push_back ((std::uint8_t) b);
    }

    const int n = (int) candidates.size();

    if (n == 0)
        return;

    // Ticks left including this one; a count lowered below the position leaves this tick the last.
    const int ticksLeft = std::max (1, (int) context.steps - (int) context.position + 1);
    int k = 0;

    if (n >= ticksLeft)
        k = (n + ticksLeft - 1) / ticksLeft;
    else if (context.done)
        k = n;
    else if ((float) n / (float) ticksLeft > KvManager::threadRandom().nextFloat())
        k = 1;

    if (k == 0)
        return;

    juce::Random shuffleSource; // seeded at random
    shuffleBytes (candidates, shuffleSource);

    for (int i = 0; i < std::min (k, n); ++i)
    {
        // setBlockActive checks again, under the riff's lock, that the block is below the count,
        // unlocked and not yet switched; in MONO it settles the column with this riff preferred.
        riff.setBlockActive (candidates[(std::size_t) i], switchOn, false, true, true);
    }
}
} // namespace

//==================================================================================================
// Settings

void KvManager::setRiffInfinityState (KvInfinityMode mode, std::uint8_t steps, bool active)
{
    steps = atLeastOne (steps);

    const juce::ScopedLock cl (getCallbackLock());

    const bool modeChanged = mode != riffInfinityMode;
    const bool stepsChanged = steps != riffInfinitySteps;
    const bool anyChanged = modeChanged || stepsChanged || active != riffInfinityActive;

    riffInfinityMode = mode;
    riffInfinitySteps = steps;
    riffInfinityActive = active;

    if (! (active && ! modeChanged && ! stepsChanged))
        riffInfinityPosition = 0;

    forEachSelectedRiff ([mode, steps, active, anyChanged] (KvSequencer& riff) {
        riff.setInfinityMode (mode);
        riff.setInfinityLoops (steps);
        riff.setInfinityActive (active);

        if (anyChanged)
        {
            const juce::ScopedLock sl (riff.lock);
            riff.infinityPosition = 0;
            riff.listeners.call (&KvSequencer::Listener::infinityPositionChanged, riff.riffIndex, (std::uint8_t) 0);
        }
    });

    listeners.call (&Listener::riffInfinityStateChanged, riffInfinityMode, riffInfinitySteps, riffInfinityActive);
    listeners.call (&Listener::riffInfinityPositionChanged, riffInfinityPosition);
}

void KvManager::setGategridInfinityState (KvInfinityMode mode, std::uint8_t steps, bool active)
{
    steps = atLeastOne (steps);

    const juce::ScopedLock cl (getCallbackLock());

    const auto oldMode = gategridInfinityMode;
    const bool wasActive = gategridInfinityActive;
    const bool modeChanged = mode != oldMode;
    const bool stepsChanged = steps != gategridInfinitySteps;

    gategridInfinityMode = mode;
    gategridInfinitySteps = steps;
    gategridInfinityActive = active;

    if (! (active && ! modeChanged && ! stepsChanged))
        gategridInfinityPosition = 0;

    // Grow starts from an empty grid: every unlocked block of the acting riffs goes off, also in
    // a locked riff. Starting Grow again while it grows clears nothing.
    if (mode == KvInfinityMode::Grow && active && ! (wasActive && oldMode == KvInfinityMode::Grow))
    {
        const int count = std::min ((int) gategridBlocksCount.load(), maxBlocks);

        forEachSelectedRiff ([count] (KvSequencer& riff) {
            for (int b = 0; b < count; ++b)
                riff.setBlockActive ((std::uint8_t) b, false, false, true, true);
        });
    }

    listeners.call (&Listener::gategridInfinityStateChanged, gategridInfinityMode, gategridInfinitySteps,
                    gategridInfinityActive);
    listeners.call (&Listener::gategridInfinityPositionChanged, gategridInfinityPosition);
}

void KvManager::setGategridInfinitySubdivision (std::uint8_t ticksPerLoop)
{
    // The processor counts whole, half or quarter loops; anything else is a whole loop.
    const auto value = (ticksPerLoop == 2 || ticksPerLoop == 4) ? ticksPerLoop : (std::uint8_t) 1;

    {
        const juce::ScopedLock cl (getCallbackLock());

        if (value == gategridInfinitySubdivision)
            return;

        gategridInfinitySubdivision = value;
        gategridInfinityPosition = 0;
    }

    listeners.call (&Listener::gategridInfinitySubdivisionChanged, value);
    listeners.call (&Listener::gategridInfinityPositionChanged, (std::uint8_t) 0);
    updateHostDisplay();
}

//==================================================================================================
// Boundaries

void KvManager::handleRiffBoundary()
{
    const juce::ScopedLock cl (getCallbackLock());

    if (! riffInfinityActive)
        return;

    switch (riffInfinityMode)
    {
        case KvInfinityMode::Infinity:
        {
            ++riffInfinityPosition;

            if (riffInfinityPosition >= atLeastOne (riffInfinitySteps))
            {
                forEachSelectedRiff ([] (KvSequencer& riff) { riff.randomize (0); });
                randomizeGlobalVolumes();
                randomizeGlobalDensities();
                randomizeGlobalBends();
                riffInfinityPosition = 0;
            }

            const auto position = riffInfinityPosition;

            forEachSelectedRiff ([position] (KvSequencer& riff) {
                const juce::ScopedLock sl (riff.lock);

                if (riff.infinityPosition != position)
                {
                    riff.infinityPosition = position;
                    riff.listeners.call (&KvSequencer::Listener::infinityPositionChanged, riff.riffIndex, position);
                }
            });
            break;
        }

        case KvInfinityMode::Disintegration:
            ++riffInfinityPosition;
            forEachSelectedRiff ([] (KvSequencer& riff) { riff.disintegrateSequence(); });
            break;

        case KvInfinityMode::Grow:
            ++riffInfinityPosition;
            forEachSelectedRiff ([] (KvSequencer& riff) { riff.growSequence(); });
            break;

        default:
            break;
    }

    listeners.call (&Listener::riffInfinityPositionChanged, riffInfinityPosition);
}

void KvManager::handleGridBoundary()
{
    const juce::ScopedLock cl (getCallbackLock());

    if (! gategridInfinityActive)
        return;

    const auto steps = atLeastOne (gategridInfinitySteps);

    switch (gategridInfinityMode)
    {
        case KvInfinityMode::Infinity:
            ++gategridInfinityPosition;

            if (gategridInfinityPosition >= steps)
            {
                randomizeGategridBlocksForSelected();
                gategridInfinityPosition = 0;
            }
            break;

        case KvInfinityMode::Disintegration:
        case KvInfinityMode::Grow:
        {
            ++gategridInfinityPosition;
            const bool done = gategridInfinityPosition >= steps;
            const GategridInfinityContext context { *this, gategridInfinityPosition, steps, done };
            const bool grow = gategridInfinityMode == KvInfinityMode::Grow;

            forEachSelectedRiff ([&context, grow] (KvSequencer& riff) {
                if (grow)
                    growGategridBlocks (context, riff);
                else
                    disintegrateGategridBlocks (context, riff);
            });

            if (done)
            {
                gategridInfinityActive = false;
                gategridInfinityPosition = 0;

                postToMessageThread ([this] {
                    KvInfinityMode mode;
                    std::uint8_t count;
                    bool active;
                    {
                        const juce::ScopedLock sl (getCallbackLock());
                        mode = gategridInfinityMode;
                        count = gategridInfinitySteps;
                        active = gategridInfinityActive;
                    }
                    listeners.call (&Listener::gategridInfinityStateChanged, mode, count, active);
                });
            }
            break;
        }

        default:
            break;
    }

    listeners.call (&Listener::gategridInfinityPositionChanged, gategridInfinityPosition);
}

void KvManager::disintegrateGategridBlocks (const GategridInfinityContext& context, KvSequencer& riff)
{
    evolveGategridBlocks (context, riff, false);
}

void KvManager::growGategridBlocks (const GategridInfinityContext& context, KvSequencer& riff)
{
    evolveGategridBlocks (context, riff, true);
}
