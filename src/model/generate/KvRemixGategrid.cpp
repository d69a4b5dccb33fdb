/*
 * Redraws the gate blocks of the acting riffs in a set of remix snapshots and leaves locked riffs
 * and locked blocks as they are. randomizeRemixGategrids wraps the manager and the snapshots in a
 * Grid, wipes the blocks it may write, then hands the Grid to monoPath or polyPath according to
 * the mode. polyPath scatters blocks and then corrects the columns in several passes, while
 * monoPath walks the columns in runs and finishes with keepOneRiffPerGategridBlock on each. Both
 * paths need at least one eligible riff, which the entry point checks before it changes anything.
 */
#include "model/generate/KvPerformanceManager.h"

#include "model/manager/KvManager.h"
#include "model/riff/KvSequencer.h"

#include <algorithm>

// New gate-grid patterns for the snapshots of a generated remix. Works on the snapshots only; the
// riffs are read for their existence, their lock and whether they act (selected or linked).

namespace
{
class Grid
{
public:
    Grid (KvManager& m, KvRemixStates& s)
        : manager (m), states (s), blocks (std::min<int> (m.gategridBlocksCount.load(), KvManager::maxBlocks))
    {
        // Existence, riff locks and eligibility are read once here and stay fixed for the life of
        // the Grid. keepOneRiffPerGategridBlock reads the riff locks again from the manager.
        for (int i = 0; i < KvManager::numRiffs; ++i)
        {
            const auto* riff = manager.sequencers[(std::size_t) i].get();
            exists[i] = riff != nullptr;
            riffLocked[i] = riff != nullptr && riff->locked.load();

            if (riff != nullptr && ! riffLocked[i] && manager.isRiffSelectedOrLinked ((std::uint8_t) i))
                eligible.push_back (i);
        }
    }

    bool on (int i, int b) const { return states[(std::size_t) i].gategridBlocks[b] != 0; }
    bool locked (int i, int b) const { return states[(std::size_t) i].gategridLocks[b] != 0; }
    void set (int i, int b, bool value) { states[(std::size_t) i].gategridBlocks[b] = value ? 1 : 0; }
    // Tells only that the block may be written, not whether it is on; a caller that needs a silent
    // block has to test on() as well.
    bool isFree (int i, int b) const { return isEligible (i) && ! locked (i, b); }

    bool isEligible (int i) const { return std::find (eligible.begin(), eligible.end(), i) != eligible.end(); }

    // Riffs of all six that have the block on, eligible or not.
    int count (int b) const
    {
        int n = 0;
        for (int i = 0; i < KvManager::numRiffs; ++i)
            n += on (i, b) ? 1 : 0;
        return n;
    }

    template <typename Predicate>
    std::vector<int> eligibleWhere (Predicate p) const
    {
        std::vector<int> result;
        for (const int i : eligible)
            if (p (i))
                result.push_back (i);
        return result;
    }

    KvManager& manager;
    KvRemixStates& states;
    // Columns in use, at most maxBlocks. Blocks from this number on are neither cleared nor drawn.
    const int blocks;
    bool exists[KvManager::numRiffs] = {};
    bool riffLocked[KvManager::numRiffs] = {};
    // Indices of riffs that exist, are not locked and act, in ascending order.
    std::vector<int> eligible;
};

int pick (const std::vector<int>& list, juce::Random& random)
{
    // The list must not be empty, because nextInt needs a limit above zero.
    return list[(std::size_t) random.nextInt ((int) list.size())];
}

// block is the chance for each free block of a riff that takes part, riff the chance to take part
// at all. sharedLow to sharedHigh is the wanted number of columns in which two or more riffs play.
struct Probabilities
{
    float block;
    float riff;
    int sharedLow;
    int sharedHigh;
};

Probabilities polyProbabilities (int complexity)
{
    switch (complexity)
    {
        case KvManager::LOW: return { 0.25f, 0.3f, 1, 2 };
        case KvManager::MED: return { 0.5f, 0.6f, 3, 4 };
        case KvManager::HIGH: return { 0.7f, 1.0f, 5, 6 };
        // Any other complexity takes the chances of MED but the narrow band of LOW.
        default: return { 0.5f, 0.6f, 1, 2 };
    }
}

// The order of the passes matters: silent columns are filled first, then crowded ones are cut to
// two, and only then are the shared columns counted against the band.
void polyPath (Grid& g, int complexity, juce::Random& random)
{
    const auto p = polyProbabilities (complexity);
    const int B = g.blocks;

    std::vector<int> chosen;
    for (const int i : g.eligible)
        if (random.nextFloat() < p.riff)
            chosen.push_back (i);

    // All draws can fail: with two eligible riffs at 0.3 that happens in 0.7 * 0.7 = 49% of the
    // cases.
    if (chosen.empty())
        chosen.push_back (pick (g.eligible, random));

    for (const int i : chosen)
        for (int b = 0; b < B; ++b)
            if (! g.locked (i, b) && random.nextFloat() < p.block)
                g.set (i, b, true);

    // No column of the acting riffs stays silent when one of them may fill it.
    for (int b = 0; b < B; ++b)
    {
        // A locked block that is on counts as sound here, but a riff outside the eligible list
        // does not, so a column played only by such a riff still gets an acting one.
        if (! g.eligibleWhere ([&] (int i) { return g.on (i, b); }).empty())
            continue;

        const auto candidates = g.eligibleWhere ([&] (int i) { return g.isFree (i, b); });
        if (! candidates.empty())
            g.set (pick (candidates, random), b, true);
    }

    // At least one shared column where possible.
    bool anyShared = false;
    // count looks at all six riffs, so an acting riff beside one that does not act already makes a
    // shared column.
    for (int b = 0; b < B; ++b)
        anyShared = anyShared || g.count (b) >= 2;

    if (! anyShared)
    {
        // Each option is a column an acting riff already plays, together with the riffs that could
        // join it there.
        std::vector<std::pair<int, std::vector<int>>> options;

        for (int b = 0; b < B; ++b)
        {
            const bool someOn = ! g.eligibleWhere ([&] (int i) { return g.on (i, b); }).empty();
            auto freeOff = g.eligibleWhere ([&] (int i) { return g.isFree (i, b) && ! g.on (i, b); });

            if (someOn && ! freeOff.empty())
                options.emplace_back (b, std::move (freeOff));
        }

        if (! options.empty())
        {
            const auto& option = options[(std::size_t) random.nextInt ((int) options.size())];
            g.set (pick (option.second, random), option.first, true);
        }
    }

    // At most two riffs per column, as far as unlocked acting riffs make the excess.
    for (int b = 0; b < B; ++b)
    {
        const int c = g.count (b);
        if (c <= 2)
            continue;

        auto candidates = g.eligibleWhere ([&] (int i) { return g.on (i, b) && ! g.locked (i, b); });
        shuffleIndices (candidates);

        // With four riffs on and three of them removable, min(3, 2) = 2 go. With only one
        // removable, three riffs stay in the column.
        const int n = std::min ((int) candidates.size(), c - 2);
        for (int k = 0; k < n; ++k)
            g.set (candidates[(std::size_t) k], b, false);
    }

    // The number of shared columns into the complexity's band.
    std::vector<int> shared;
    std::vector<int> single;

    for (int b = 0; b < B; ++b)
    {
        const int c = g.count (b);
        if (c >= 2)
            shared.push_back (b);
        else if (c == 1)
            single.push_back (b);
    }

    if ((int) shared.size() > p.sharedHigh)
    {
        shuffleIndices (shared);

        // With five shared columns and a limit of 2, the last three after the shuffle lose one
        // riff each. A column whose acting riffs are all locked there stays shared.
        for (std::size_t k = (std::size_t) p.sharedHigh; k < shared.size(); ++k)
        {
            const int b = shared[k];
            const auto candidates = g.eligibleWhere ([&] (int i) { return g.on (i, b) && ! g.locked (i, b); });

            if (! candidates.empty())
                g.set (pick (candidates, random), b, false);
        }
    }
    else if ((int) shared.size() < p.sharedLow)
    {
        const int shortfall = p.sharedLow - (int) shared.size();
        int added = 0;
        shuffleIndices (single);

        // Only a successful join counts towards the shortfall, so a column nobody can join is
        // passed over and the next one is tried.
        for (std::size_t k = 0; k < single.size() && added < shortfall; ++k)
        {
            const int b = single[k];
            const auto candidates = g.eligibleWhere ([&] (int i) { return g.isFree (i, b) && ! g.on (i, b); });

            if (! candidates.empty())
            {
                g.set (pick (candidates, random), b, true);
                ++added;
            }
        }
    }
}

void monoPath (Grid& g, int complexity, juce::Random& random)
{
    const int B = g.blocks;
    const int numEligible = (int) g.eligible.size();

    // An index into eligible, not a riff number.
    int k = random.nextInt (numEligible);
    int runLength = 0;
    int done = 0;

    auto chooseNewRiff = [&] {
        if (numEligible >= 2)
        {
            // Redraws until the riff differs, which ends only because at least two riffs are
            // eligible.
            int next = k;
            while (next == k)
                next = random.nextInt (numEligible);
            k = next;
        }
        else
        {
            k = 0;
        }
    };

    for (int b = 0; b < B; ++b)
    {
        // Both counters start at 0, so the first column opens a run.
        if (done >= runLength)
        {
            done = 0;

            if (complexity == KvManager::LOW)
            {
                // The max keeps the argument of nextInt at 1 or more. With 16 blocks it is 8 - 4 =
                // 4 and runs last 4 to 7 columns; with 8 blocks it is 1 and they last 4.
                runLength = 4 + random.nextInt (std::max (5, B / 2) - 4);
                if (random.nextFloat() < 0.3f)
                    chooseNewRiff();
            }
            else if (complexity == KvManager::HIGH)
            {
                runLength = 1;
                chooseNewRiff();
            }
            else
            {
                runLength = 2 + random.nextInt (3);
                chooseNewRiff();
            }
        }

        // A column a locked riff or a locked block already plays stays as it is.
        bool covered = false;
        for (int i = 0; i < KvManager::numRiffs && ! covered; ++i)
            covered = g.exists[i] && (g.riffLocked[i] || g.locked (i, b)) && g.on (i, b);

        const int riff = g.eligible[(std::size_t) k];
        if (! covered && ! g.locked (riff, b))
            g.set (riff, b, true);

        // A covered column uses up the run too, so runs are measured in columns and not in blocks
        // switched on.
        ++done;
    }

    // LOW with a single riff playing everything: hand one of its blocks to another riff.
    if (complexity == KvManager::LOW && numEligible >= 2)
    {
        const auto playing = g.eligibleWhere ([&] (int i) {
            for (int b = 0; b < B; ++b)
                if (g.on (i, b))
                    return true;
            return false;
        });

        if (playing.size() == 1)
        {
            const int only = playing.front();
            std::vector<std::pair<int, std::vector<int>>> options;

            for (int b = 0; b < B; ++b)
            {
                // A locked block cannot be given away, so only free blocks of the single player
                // become options.
                if (! g.on (only, b) || g.locked (only, b))
                    continue;

                auto others = g.eligibleWhere ([&] (int i) { return i != only && g.isFree (i, b) && ! g.on (i, b); });
                if (! others.empty())
                    options.emplace_back (b, std::move (others));
            }

            if (! options.empty())
            {
                const auto& option = options[(std::size_t) random.nextInt ((int) options.size())];
                const int to = pick (option.second, random);
                g.set (only, option.first, false);
                g.set (to, option.first, true);
            }
        }
    }

    // Resolves columns where a riff that is neither locked nor acting plays beside the drawn one.
    // Such a riff may lose its block here, since only locks protect it.
    for (int b = 0; b < B; ++b)
        keepOneRiffPerGategridBlock (g.manager, g.states, (std::uint8_t) b, random);
}
} // namespace

void keepOneRiffPerGategridBlock (KvManager& manager, KvRemixStates& states, std::uint8_t block, juce::Random& random)
{
    if (block >= KvManager::maxBlocks)
        return;

    auto isProtected = [&] (int i) {
        const auto* riff = manager.sequencers[(std::size_t) i].get();
        return (riff != nullptr && riff->locked.load()) || states[(std::size_t) i].gategridLocks[block] != 0;
    };

    std::vector<int> holders;
    for (int i = 0; i < KvManager::numRiffs; ++i)
        if (states[(std::size_t) i].gategridBlocks[block] != 0)
            holders.push_back (i);

    if (holders.size() < 2)
        return;

    // Drawn even when a protected holder replaces it below, so the generator advances by the same
    // call either way.
    int keeper = pick (holders, random);

    // The first protected holder in riff order becomes the keeper. With holders 0, 2 and 4 and
    // riff 2 locked, 0 and 4 are cleared.
    for (const int i : holders)
    {
        if (isProtected (i))
        {
            keeper = i;
            break;
        }
    }

    // Further protected holders stay on as well, so a column can still end with more than one
    // riff.
    for (const int i : holders)
        if (i != keeper && ! isProtected (i))
            states[(std::size_t) i].gategridBlocks[block] = 0;
}

void randomizeRemixGategrids (KvManager& manager, KvRemixStates& states, juce::Random& random)
{
    Grid g (manager, states);

    if (g.eligible.empty())
        return;

    // Both paths mainly switch blocks on, so old free blocks would otherwise survive into the new
    // pattern.
    for (const int i : g.eligible)
        for (int b = 0; b < g.blocks; ++b)
            if (! g.locked (i, b))
                g.set (i, b, false);

    const int complexity = (int) manager.gategridComplexity.load();

    if (manager.gategridMode.load() == KvManager::MONO)
        monoPath (g, complexity, random);
    else
        polyPath (g, complexity, random);
}
