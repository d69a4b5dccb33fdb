/*
 * Changes the gate grid that the riffs share: it resizes it, rerolls it with dice or shifts it. A
 * resize rewrites each riff's blocks and locks in place, while the dice snapshot all riffs into a
 * GridCopy, let rollPoly or rollMono work on that copy and then write back the targets' unlocked
 * blocks. The callback lock is taken before any riff's own lock, and code added here must keep
 * that order. In MONO each of the three operations ends its block changes with
 * enforceSingleActiveBlock on every column in use, because the steps before it can leave several
 * riffs on in one column.
 */
#include "model/manager/KvManager.h"

#include <algorithm>
#include <cmath>
#include <vector>

// The manager's side of the gate grid: the block count shared by every riff, the gate-grid dice
// and the shift. All three hold the processor's callback lock for their whole run.

namespace
{
constexpr int numRiffs = KvManager::numRiffs;
constexpr int maxBlocks = KvManager::maxBlocks;

// constantsFor fills this by position, so reordering the fields means reordering its three rows as
// well.
struct ComplexityConstants
{
    float pickProbability; // POLY: a target takes part
    float onProbability;   // POLY: a block of a taking-part target is on
    int wantedSharedLow;   // POLY: wanted number of columns held by two riffs or more
    int wantedSharedHigh;
    float changeProbability; // MONO: chance to move to another target at a run end
};

ComplexityConstants constantsFor (KvManager::GategridComplexity complexity)
{
    switch (complexity)
    {
        case KvManager::LOW: return { 0.3f, 0.25f, 1, 2, 0.3f };
        case KvManager::MED: return { 0.6f, 0.5f, 3, 4, 1.0f };
        case KvManager::HIGH:
        default: return { 1.0f, 0.7f, 5, 6, 1.0f };
    }
}

// Returns how many columns one target keeps before the next run starts. LOW gives 4 up to bound -
// 1: with 16 blocks the bound is 8 and the run is 4 to 7, with 8 blocks the bound is 5 and the run
// is exactly 4. MED gives 2 to 4.
int monoRunLength (KvManager::GategridComplexity complexity, int blockCount, juce::Random& random)
{
    switch (complexity)
    {
        case KvManager::LOW:
        {
            // The floor of 5 keeps the argument of nextInt at 1 or more, which it needs on small
            // grids.
            const int bound = std::max (5, blockCount / 2);
            return 4 + random.nextInt (bound - 4);
        }
        case KvManager::MED: return 2 + random.nextInt (3);
        case KvManager::HIGH:
        default: return 1;
    }
}

// nextFloat stays below 1, so a probability of 1.0 always succeeds, and the strict comparison
// makes 0 always fail.
bool happens (float probability, juce::Random& random)
{
    return probability > random.nextFloat();
}

// The list must not be empty, since nextInt needs a positive range; callers check this first.
template <typename List>
auto pickOne (const List& list, juce::Random& random)
{
    return list[(std::size_t) random.nextInt ((int) list.size())];
}

// The dice works on a copy of the six grids and writes the differences back at the end, each riff
// under its own lock; a riff's lock is never held while another's is taken.
struct GridCopy
{
    bool exists[numRiffs] = {};
    bool riffLocked[numRiffs] = {};
    bool on[numRiffs][maxBlocks] = {};
    bool blockLocked[numRiffs][maxBlocks] = {};
    int count = 8;

    // Reads every riff, not just the targets, because holders and the protected check in rollMono
    // need the whole column. A null sequencer keeps its all-false defaults and so counts as
    // silent.
    GridCopy (KvManager& manager, int blockCount) : count (blockCount)
    {
        for (int r = 0; r < numRiffs; ++r)
        {
            auto* riff = manager.sequencers[(std::size_t) r].get();

            if (riff == nullptr)
                continue;

            const juce::ScopedLock sl (riff->lock);
            exists[r] = true;
            riffLocked[r] = riff->locked.load();

            for (int b = 0; b < maxBlocks; ++b)
            {
                on[r][b] = riff->blockActive[b];
                blockLocked[r][b] = riff->gategridLocks[b];
            }
        }
    }

    // Counts all riffs that are on in the column, including locked and unselected ones the dice
    // can't change.
    int holders (int b) const
    {
        int n = 0;
        for (int r = 0; r < numRiffs; ++r)
            n += on[r][b] ? 1 : 0;
        return n;
    }

    // Only a target's unlocked block is ever written.
    void set (int r, int b, bool value)
    {
        if (! blockLocked[r][b])
            on[r][b] = value;
    }

    // Targets must be non-null riffs, which the caller ensures when it collects them. Locks are
    // read again from the riff instead of the copy, so a block locked since the snapshot keeps its
    // state. Blocks from count upwards are not touched.
    void writeBack (KvManager& manager, const std::vector<int>& targets) const
    {
        for (int r : targets)
        {
            auto& riff = *manager.sequencers[(std::size_t) r];
            const juce::ScopedLock sl (riff.lock);

            for (int b = 0; b < count; ++b)
                if (! riff.gategridLocks[b] && riff.blockActive[b] != on[r][b])
                    riff.blockActive[b] = on[r][b];
        }
    }
};

// Expects a non-empty target list whose unlocked blocks were already cleared, so a target that
// isn't picked starts out empty apart from its locked blocks. The passes build on each other:
// fill, ensure one shared column, cap the holders, then adjust the number of shared columns.
void rollPoly (GridCopy& grid, const std::vector<int>& targets, const ComplexityConstants& k, juce::Random& random)
{
    const int c = grid.count;

    // Leaves out targets whose block is locked, so a later grid.set on a riff from this list does
    // take effect.
    auto targetsWhere = [&] (int b, auto predicate) {
        std::vector<int> list;
        for (int r : targets)
            if (! grid.blockLocked[r][b] && predicate (r))
                list.push_back (r);
        return list;
    };

    // Who takes part, and their blocks.
    std::vector<int> picked;
    for (int r : targets)
        if (happens (k.pickProbability, random))
            picked.push_back (r);

    // With LOW's 0.3 chance per target it is common that nobody is picked; one target is then
    // forced in.
    if (picked.empty())
        picked.push_back (pickOne (targets, random));

    for (int r : picked)
        for (int b = 0; b < c; ++b)
            if (! grid.blockLocked[r][b])
                grid.on[r][b] = happens (k.onProbability, random);

    // No column is left silent by the targets when one of them can play it.
    for (int b = 0; b < c; ++b)
    {
        // Only targets count here, so a column held by an unselected riff alone still gets a
        // target and becomes shared.
        const bool anyTargetOn = std::any_of (targets.begin(), targets.end(), [&] (int r) { return grid.on[r][b]; });

        if (anyTargetOn)
            continue;

        // This draws from all targets, including those that weren't picked above. If every
        // target's block is locked, the column stays as it is.
        const auto free = targetsWhere (b, [] (int) { return true; });
        if (! free.empty())
            grid.set (pickOne (free, random), b, true);
    }

    // At least one column shared by two riffs, when the targets allow it.
    bool anyShared = false;
    for (int b = 0; b < c; ++b)
        anyShared = anyShared || grid.holders (b) >= 2;

    if (! anyShared)
    {
        std::vector<std::pair<int, std::vector<int>>> entries;

        for (int b = 0; b < c; ++b)
        {
            // A column qualifies when one target is on and another can be switched on, so the
            // added block makes two targets share it.
            if (! std::any_of (targets.begin(), targets.end(), [&] (int r) { return grid.on[r][b]; }))
                continue;

            auto offTargets = targetsWhere (b, [&] (int r) { return ! grid.on[r][b]; });
            if (! offTargets.empty())
                entries.emplace_back (b, std::move (offTargets));
        }

        if (! entries.empty())
        {
            const auto& entry = entries[(std::size_t) random.nextInt ((int) entries.size())];
            grid.set (pickOne (entry.second, random), entry.first, true);
        }
    }

    // No column played by more than two riffs.
    for (int b = 0; b < c; ++b)
    {
        // Capping before the shared columns are counted matters: with two holders, switching one
        // off is enough to make a column single again.
        const int holders = grid.holders (b);
        if (holders <= 2)
            continue;

        // A uniform pick of which riffs let go, drawn from the run's generator: a Mersenne
        // Twister seeded per column would cost more than the rest of the dice together.
        auto order = targetsWhere (b, [&] (int r) { return grid.on[r][b]; });
        // Only unlocked targets can let go. With 5 holders of which 4 are unlocked targets, 3 are
        // switched off; with only 1 such target, just that one goes and 4 holders remain.
        const int k2 = std::min ((int) order.size(), holders - 2);

        for (int i = 0; i < k2; ++i)
        {
            // A partial Fisher-Yates shuffle: each step picks from the entries not yet used, so no
            // riff is drawn twice.
            const int j = i + random.nextInt ((int) order.size() - i);
            std::swap (order[(std::size_t) i], order[(std::size_t) j]);
            grid.set (order[(std::size_t) i], b, false);
        }
    }

    // Bring the number of shared columns into the complexity's range.
    std::vector<std::uint8_t> shared, single;
    for (int b = 0; b < c; ++b)
    {
        const int holders = grid.holders (b);
        if (holders >= 2)
            shared.push_back ((std::uint8_t) b);
        else if (holders == 1)
            single.push_back ((std::uint8_t) b);
    }

    const int P = (int) shared.size();

    // MED wants at least 3, so with 1 shared column up to 2 single ones gain a second riff.
    // Columns without an unlocked, silent target are passed over without counting, and the loop
    // may run out of columns before the wanted number is reached.
    if (P < k.wantedSharedLow)
    {
        juce::Random shuffleSource;
        shuffleBytes (single, shuffleSource);
        int added = 0;

        for (auto b : single)
        {
            if (added >= k.wantedSharedLow - P)
                break;

            const auto offTargets = targetsWhere (b, [&] (int r) { return ! grid.on[r][b]; });
            if (! offTargets.empty())
            {
                grid.set (pickOne (offTargets, random), b, true);
                ++added;
            }
        }
    }
    else if (P > k.wantedSharedHigh)
    {
        juce::Random shuffleSource;
        shuffleBytes (shared, shuffleSource);

        // The first wantedSharedHigh entries of the shuffled list are kept and each later one
        // loses a riff. For MED with 6 shared columns, entries 4 and 5 are thinned, leaving 4. A
        // column whose holders are all locked or not targets stays shared.
        for (std::size_t i = (std::size_t) k.wantedSharedHigh; i < shared.size(); ++i)
        {
            const int b = shared[i];
            const auto onTargets = targetsWhere (b, [&] (int r) { return grid.on[r][b]; });
            if (! onTargets.empty())
                grid.set (pickOne (onTargets, random), b, false);
        }
    }
}

// Walks the columns from left to right and gives each to the current target, which can change only
// where a run ends. It only switches blocks on, so it relies on the caller having cleared the
// targets first.
void rollMono (GridCopy& grid, const std::vector<int>& targets, KvManager::GategridComplexity complexity,
               const ComplexityConstants& k, juce::Random& random)
{
    const int c = grid.count;
    int current = pickOne (targets, random);
    int runCounter = 0;
    // Starting at zero makes the first column open a run, so a length is drawn before anything is
    // placed.
    int runLength = 0;

    for (int b = 0; b < c; ++b)
    {
        if (runCounter >= runLength)
        {
            runLength = monoRunLength (complexity, c, random);
            runCounter = 0;

            // changeProbability is consulted for LOW only; MED and HIGH change target at every run
            // end.
            if (targets.size() > 1 && (complexity != KvManager::LOW || happens (k.changeProbability, random)))
            {
                int next = current;
                // Ends because the targets are distinct and there are at least two of them.
                while (next == current)
                    next = pickOne (targets, random);
                current = next;
            }
        }

        bool heldByProtected = false;
        // A block that is on and can't be changed, through its own lock or its riff's, keeps the
        // column to itself. The run still advances over such a column.
        for (int r = 0; r < numRiffs; ++r)
            heldByProtected = heldByProtected || ((grid.riffLocked[r] || grid.blockLocked[r][b]) && grid.on[r][b]);

        if (! heldByProtected)
            grid.set (current, b, true);

        ++runCounter;
    }

    // LOW can leave everything to one target: hand one of its blocks to another.
    if (complexity != KvManager::LOW || targets.size() < 2)
        return;

    int playing = 0, player = -1;
    for (int r : targets)
    {
        if (std::any_of (grid.on[r], grid.on[r] + c, [] (bool v) { return v; }))
        {
            ++playing;
            player = r;
        }
    }

    // Zero playing targets leaves nothing to hand over, and with two or more the grid is already
    // divided.
    if (playing != 1)
        return;

    std::vector<std::pair<int, std::vector<int>>> entries;
    for (int b = 0; b < c; ++b)
    {
        // Both sides of the handover must be unlocked, otherwise one of the two set calls below
        // would do nothing and the block would be doubled or lost.
        if (! grid.on[player][b] || grid.blockLocked[player][b])
            continue;

        std::vector<int> others;
        for (int r : targets)
            if (r != player && ! grid.on[r][b] && ! grid.blockLocked[r][b])
                others.push_back (r);

        if (! others.empty())
            entries.emplace_back (b, std::move (others));
    }

    if (entries.empty())
        return;

    const auto& entry = entries[(std::size_t) random.nextInt ((int) entries.size())];
    const int receiver = pickOne (entry.second, random);
    grid.set (player, entry.first, false);
    grid.set (receiver, entry.first, true);
}
} // namespace

//==================================================================================================
void KvManager::setGategridBlocksCount (std::uint8_t count)
{
    // The lower limit of 1 also protects the divisions by n below.
    const int n = juce::jlimit (1, maxBlocks, (int) count);

    const juce::ScopedLock cl (getCallbackLock());
    const int old = gategridBlocksCount.load();

    if (n == old)
        return;

    gategridBlocksCount = (std::uint8_t) n;

    for (auto& riff : sequencers)
    {
        if (riff == nullptr)
            continue;

        const juce::ScopedLock sl (riff->lock);
        bool on[maxBlocks] = {};
        bool locks[maxBlocks] = {};

        // New block j takes over the old blocks it overlaps when both grids span the same steps.
        for (int j = 0; j < n; ++j)
        {
            // Going from 8 to 4 blocks, new block 1 covers old blocks 2 and 3 and is on if either
            // was. From 4 to 8, new blocks 2 and 3 both copy old block 1. From 3 to 2, old block 1
            // overlaps both new blocks and feeds each.
            const int first = (int) std::floor ((double) j * old / n);
            const int last = (int) std::ceil ((double) (j + 1) * old / n) - 1;

            for (int i = std::max (first, 0); i <= last && i < old && i < maxBlocks; ++i)
            {
                on[j] = on[j] || riff->blockActive[i];
                locks[j] = locks[j] || riff->gategridLocks[i];
            }
        }

        // The whole arrays are copied, so blocks and locks from n upwards are cleared and don't
        // reappear when the count grows again.
        std::copy (std::begin (on), std::end (on), std::begin (riff->blockActive));
        std::copy (std::begin (locks), std::end (locks), std::begin (riff->gategridLocks));
        riff->listeners.call (&KvSequencer::Listener::blocksChanged, riff->riffIndex);
    }

    listeners.call (&Listener::gategridBlocksCountChanged, (std::uint8_t) n);

    // Merging can put two riffs in one column: from 8 to 4, riffs on at old blocks 2 and 3 both
    // land on new block 1.
    if (gategridMode.load() == MONO)
        for (int b = 0; b < n; ++b)
            enforceSingleActiveBlock ((std::uint8_t) b);

    updateHostDisplay();
}

void KvManager::randomizeGategridBlocksForSelected()
{
    const juce::ScopedLock cl (getCallbackLock());
    juce::Random random; // seeded at random

    // Locked riffs are left out here, so the dice never write to them, though their blocks still
    // count in the copy.
    std::vector<int> targets;
    for (int r = 0; r < numRiffs; ++r)
        if (auto* riff = sequencers[(std::size_t) r].get())
            if (isRiffSelectedOrLinked ((std::uint8_t) r) && ! riff->locked.load())
                targets.push_back (r);

    if (targets.empty())
        return;

    const int c = juce::jlimit (1, maxBlocks, (int) gategridBlocksCount.load());
    const auto complexity = gategridComplexity.load();
    const auto constants = constantsFor (complexity);
    const bool mono = gategridMode.load() == MONO;

    GridCopy grid (*this, c);

    // Clears the copy only; locked blocks keep their state because set skips them.
    for (int r : targets)
        for (int b = 0; b < c; ++b)
            grid.set (r, b, false);

    if (mono)
        rollMono (grid, targets, complexity, constants, random);
    else
        rollPoly (grid, targets, constants, random);

    grid.writeBack (*this, targets);

    if (mono)
        for (int b = 0; b < c; ++b)
            enforceSingleActiveBlock ((std::uint8_t) b);

    // Listeners are called after the write-back and the MONO pass, so they see the finished grid.
    for (int r : targets)
        sequencers[(std::size_t) r]->listeners.call (&KvSequencer::Listener::blocksChanged, (std::uint8_t) r);
}

void KvManager::shiftGategridBlocksForSelected (std::int32_t direction)
{
    const juce::ScopedLock cl (getCallbackLock());

    forEachSelectedRiff ([direction] (KvSequencer& riff) {
        if (! riff.locked.load())
            riff.shiftBlocks (direction);
    });

    // Locked riffs stay put while the others move, so a shifted block can arrive in a column that
    // is already taken.
    if (gategridMode.load() == MONO)
    {
        const auto count = gategridBlocksCount.load();
        for (std::uint8_t b = 0; b < count; ++b)
            enforceSingleActiveBlock (b);
    }
}
