/*
 * Builds a bass line of timed and pitched events for a loop from a seed and a set of parameters.
 * generateGenreRhythm drives it: the intensity picks a style, a template of that style gives the
 * hits, and bar by bar these are morphed and shaped before they receive interval, pitch, velocity
 * and role. Note lengths come last because they depend on where the next event starts. One
 * RhythmRandom runs through all stages, so adding, dropping or reordering a draw shifts the draws
 * after it. Times are in beats, four to a bar.
 */
#include "model/generate/KvRhythmTemplates.h"

#include "model/core/KvScale.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace
{
// Nearest integer, halves away from zero.
double roundHalfAway (double x) { return std::round (x); }

// Nearest multiple of a sixteenth of a beat, halves away from zero.
double toSixteenth (double beats) { return roundHalfAway (beats * 16.0) / 16.0; }

// Times come out of floating-point divisions and products, so equality gets a tolerance far below
// the smallest step of a sixteenth of a beat.
bool sameTime (double a, double b) { return std::abs (a - b) < 1e-9; }

bool hasHitAt (const std::vector<RhythmHit>& hits, double time)
{
    return std::any_of (hits.begin(), hits.end(), [time] (const RhythmHit& h) { return sameTime (h.time, time); });
}

// On the first or third beat of the bar. The time is a multiple of a sixteenth, so whatever is
// left over after the nudge of 1e-9 is either about 1e-9 or at least a sixteenth.
bool onFirstOrThirdBeat (double time) { return std::fmod (time + 1e-9, 2.0) < 2e-9; }

void sortByTime (std::vector<RhythmHit>& hits)
{
    std::stable_sort (hits.begin(), hits.end(), [] (const RhythmHit& a, const RhythmHit& b) { return a.time < b.time; });
}

template <typename T>
T clampTo (T x, T low, T high)
{
    return x < low ? low : (x > high ? high : x);
}

// The entry nearest to the target; the earlier one on equal distance.
std::int32_t nearestEntry (const std::vector<std::int32_t>& values, double target)
{
    std::int32_t best = values.empty() ? 0 : values.front();
    // A negative distance marks that no entry has been measured yet. An empty list returns 0.
    double bestDistance = -1.0;
    for (auto v : values)
    {
        const double d = std::abs ((double) v - target);
        if (bestDistance < 0.0 || d < bestDistance)
        {
            best = v;
            bestDistance = d;
        }
    }
    return best;
}

int positiveModulo (int x, int m)
{
    // The remainder takes the sign of x in C++: -5 % 12 is -5, which becomes 7. m has to be
    // positive.
    const int r = x % m;
    return r < 0 ? r + m : r;
}
} // namespace

//==============================================================================
const std::array<RhythmTemplate, numRhythmTemplates>& rhythmTemplateTable()
{
    // Each row holds the style number, a name and the patterns for even and odd bars. A character
    // stands for a quarter of a beat: X and O are accented, O and o are open, and a dash is a
    // rest.
    static const std::array<RhythmTemplate, numRhythmTemplates> table { {
        { 1, "house_01", "--O---x---O---x-", "--O---x-x-O-x-x-" },
        { 1, "house_02", "--x---O-x-x---O-", "--O-x-x---O---x-" },
        { 1, "house_03", "x-O---x---O-x-x-", "--O---x-x-O---xx" },
        { 1, "house_04", "--O-x-x---x---O-", "x-O---xx--O-x-x-" },
        { 2, "techhouse_01", "X--x--x-X---x-x-", "X-x---x-X--x--xx" },
        { 2, "techhouse_02", "X---x-x--x--Xx--", "X-x--x---Xx-x---" },
        { 2, "techhouse_03", "X-x--x---xx-X---", "X--xx---X-x--x-x" },
        { 2, "techhouse_04", "X--x-x--X---xx--", "X-x---xxX--x-x--" },
        { 3, "techno_01", "X-x-xx-xX-x-x-xx", "X-xx-x-xX-xx-x-x" },
        { 3, "techno_02", "X-x-x-xxx-X-x-xx", "Xxx-x-xxX-x-xxx-" },
        { 3, "techno_03", "X-xx-x-xx-Xx-x-x", "X-x-xxx-X-x-xx-x" },
        { 3, "techno_04", "Xx-x-xx-Xx-x-x-x", "X-x-xx-xXxx-x-xx" },
        { 4, "acid_01", "Xx-xx-x-Xxx-x-xx", "X-xxx-xxX-x-xx-x" },
        { 4, "acid_02", "Xxx-xx-xX-xx-xxx", "Xx-x-xxxX-xx-x-x" },
        { 4, "acid_03", "Xx-xxx-xXxx--x-x", "Xxxx-x-xx-xx-Xxx" },
        { 4, "acid_04", "X-xx-xXx-x-xxx-x", "Xxx-x-xxXx-x-xx-" },
        { 5, "trance_01", "--O---x---O---x-", "--O---x-x-O---x-" },
        { 5, "trance_02", "--x---O---x-x-O-", "--O-x-x---O---x-" },
        { 5, "trance_03", "--O---x-x-x---O-", "--O-x-x-x-O-x-x-" },
        { 5, "trance_04", "--x-x-O---x---O-", "--O---xx--O-x-x-" },
        { 6, "psy_01", "-xxx-xxx-xxx-xxx", "-xxx-xxx-xx--xxx" },
        { 6, "psy_02", "-xxx-xx--xxx-xxx", "-xx--xxx-xxx-xxx" },
        { 6, "psy_03", "-xXx-xxx-xXx-xxx", "-xxx-xXx-xxx-xXx" },
        { 6, "psy_04", "-xxx-xxx-x-x-xxx", "-xxx-x-x-xxx-xxx" },
        { 7, "electro_01", "X--x-x---x-Xx---", "X-x---xx--X--x-x" },
        { 7, "electro_02", "X---xx-x--X-x---", "X-xx---x-X---xx-" },
        { 7, "electro_03", "X-x--x---Xx---x-", "X--x---xx-X-x-x-" },
        { 7, "electro_04", "X--xx---x-X--x--", "Xx---x-x--Xx---x" },
        { 8, "italo_01", "X-x-x-x-X-x-x-x-", "X-x-xx-xX-x-x-xx" },
        { 8, "italo_02", "X-xxxx-xX-xxxx-x", "Xx-x-xx-Xx-x-xx-" },
        { 8, "italo_03", "X-x-xx-xXx-x-xx-", "Xxx-x-x-X-x-xxx-" },
        { 8, "italo_04", "Xx-x-x-xx-Xx-x-x", "X-x-xxx-Xx-x-xx-" },
        { 9, "ebm_01", "X--x-x-xX-x--x-x", "X-x--xx-X-x--xx-" },
        { 9, "ebm_02", "X---x-xxx---X-xx", "Xx--x-x-Xx--x-x-" },
        { 9, "ebm_03", "X-x-x--xX--x-x-x", "X--xx-x-X-x-x--x" },
        { 9, "ebm_04", "Xx---xx-X-x---xx", "X-x--x-xXx--x-x-" },
        { 10, "melodic_01", "O---x--xO---x--x", "O--x----O--x--x-" },
        { 10, "melodic_02", "O---x-x---O---xx", "O-x---x-O---x---" },
        { 10, "melodic_03", "O--x---xO-x---x-", "O---xx--O--x-x--" },
        { 10, "melodic_04", "O-x----xO---x-x-", "O---x--xO-x---xx" },
        { 11, "modular_01", "X--x-x--X-x--x-x", "X-x--x-xX--x-x--" },
        { 11, "modular_02", "X--x--x-X--x--x-", "X-x---x-X-x---x-" },
        { 11, "modular_03", "X-x--x---Xx--x-x", "X--x-x-xX---x--x" },
        { 11, "modular_04", "X---x-x-X--x-x--", "X-x-x---Xx---x-x" },
        { 12, "dubstep_01", "O------x----O---", "O---x------O--x-" },
        { 12, "dubstep_02", "O-----x-O-----x-", "O--x------O---x-" },
        { 12, "dubstep_03", "O-------x--O----", "O-x-----O----x--" },
        { 12, "dubstep_04", "O---x---O------x", "O------xO---x---" },
        { 13, "808_01", "O-------O---x---", "O----x------O--x" },
        { 13, "808_02", "O------xO-------", "O---x---------O-" },
        { 13, "808_03", "O---x---O-----x-", "O-x-----O---x---" },
        { 13, "808_04", "O-----x---O-----", "O--x----O------x" },
    } };
    return table;
}

std::vector<const RhythmTemplate*> templatesOfStyle (int style)
{
    // The pointers lead into the static table and stay valid for the whole run. Every style has
    // four rows, and generateGenreRhythm relies on that when it picks an index below 4.
    std::vector<const RhythmTemplate*> rows;
    for (const auto& t : rhythmTemplateTable())
        if (t.style == style)
            rows.push_back (&t);
    return rows;
}

const RhythmStyleProfile& rhythmStyleProfile (int style)
{
    static const std::array<RhythmStyleProfile, numRhythmStyles> profiles { {
        /*  1 house     */ { 0.78, 0.02, 0.01, false, { 0, 0, 7, 0, 12, 7, 0, 3 }, { 0, 12, 7, 10, 0, 15, 12, 7 } },
        /*  2 techhouse */ { 0.67, 0.04, 0.01, false, { 0, 0, 7, 3, 0, 10, 7, 0 }, { 0, 12, 10, 7, 15, 12, 7, 0 } },
        /*  3 techno    */ { 0.60, 0.04, 0.02, false, { 0, 0, 7, 0, 0, 12, 7, 0 }, { 0, 7, 12, 7, 0, 15, 12, 0 } },
        /*  4 acid      */ { 0.50, 0.34, 0.12, false, { 0, 12, 7, 3, 0, 2, 3, 7, 10, 12, 7, 2 }, { 0, 15, 19, 12, 10, 7, 3, 2, 12, 10, 7, 0 } },
        /*  5 trance    */ { 0.72, 0.04, 0.02, false, { 0, 0, 7, 0, 12, 7, 0, 0 }, { 0, 12, 7, 12, 15, 12, 7, 0 } },
        /*  6 psy       */ { 0.48, 0.02, 0.01, false, { 0, 0, 7, 0, 0, 12, 7, 0, 0, 7, 3, 0 }, { 0, 7, 12, 7, 0, 15, 12, 7, 3, 7, 0, 0 } },
        /*  7 electro   */ { 0.58, 0.08, 0.05, false, { 0, 12, 7, 3, 0, 10, 7, 0 }, { 0, 19, 15, 12, 10, 7, 3, 0 } },
        /*  8 italo     */ { 0.62, 0.03, 0.02, false, { 0, 12, 7, 12, 3, 15, 7, 12 }, { 0, 12, 19, 12, 15, 12, 7, 0 } },
        /*  9 ebm       */ { 0.54, 0.05, 0.03, false, { 0, 0, 10, 7, 0, 12, 10, 7 }, { 0, 12, 10, 15, 7, 12, 3, 0 } },
        /* 10 melodic   */ { 0.88, 0.14, 0.04, true, { 0, 7, 10, 7, 3, 5, 7, 0 }, { 0, 12, 15, 12, 10, 7, 3, 0 } },
        /* 11 modular   */ { 0.57, 0.18, 0.08, false, { 0, 7, 12, 3, 10, 15, 7, 2 }, { 0, 12, 19, 15, 10, 7, 14, 0 } },
        /* 12 dubstep   */ { 0.93, 0.16, 0.16, true, { 0, 0, 7, 12, 3, 0 }, { 0, 12, 19, 10, 7, 0 } },
        /* 13 808       */ { 0.95, 0.38, 0.28, true, { 0, 0, 12, 7, 0, -5 }, { 0, 12, 19, 15, 7, 0 } },
    } };
    // An unknown style falls back to row 3. The rows are found by position, so they have to stay
    // in the order of the style numbers.
    if (style < 1 || style > numRhythmStyles)
        style = 3;
    return profiles[(std::size_t) style - 1];
}

const std::array<std::vector<std::int32_t>, 3>& styleEnergyLists()
{
    // The lists overlap: styles 3, 7 and 11 can come up at both middle and high intensity.
    static const std::array<std::vector<std::int32_t>, 3> lists { {
        { 1, 5, 10, 9, 13 },    // low: house, trance, melodic, ebm, 808
        { 2, 3, 7, 8, 11, 12 }, // middle: techhouse, techno, electro, italo, modular, dubstep
        { 3, 4, 6, 7, 11 },     // high: techno, acid, psy, electro, modular
    } };
    return lists;
}

const std::array<std::vector<std::int32_t>, 68>& scaleIntervalTable()
{
    // The built-in scale list is the one source of the scales' offsets; its id N sits at index N - 1.
    static const std::array<std::vector<std::int32_t>, 68> table = [] {
        // Indexed by the scale id itself, so row 0 stays empty and 67 is the highest id that fits.
        std::array<std::vector<std::int32_t>, 68> rows;
        for (const auto& scale : builtInScaleTable)
            if (scale.id >= 1 && scale.id <= kvNumBuiltInScales)
                rows[scale.id].assign (scale.offsets.begin(), scale.offsets.end());
        return rows;
    }();
    return table;
}

const std::vector<std::int32_t>& scaleIntervalsFor (int scaleId)
{
    // An id outside the built-in range uses scale 1, so the index never leaves the table.
    return scaleIntervalTable()[(std::size_t) (scaleId >= 1 && scaleId <= kvNumBuiltInScales ? scaleId : 1)];
}

//==============================================================================
std::vector<RhythmHit> parseRhythmPattern (const char* pattern, double grid)
{
    std::vector<RhythmHit> hits;
    if (pattern == nullptr)
        return hits;

    // Reads at most one bar of 16 characters and stops early at the end of a shorter string.
    for (int i = 0; i < 16 && pattern[i] != '\0'; ++i)
    {
        const char c = pattern[i];
        if (c != 'X' && c != 'x' && c != 'O' && c != 'o')
            continue;

        // Step i lies at i quarters of a beat and is then moved to the nearest grid time. On a
        // grid of 0.5, step 3 at 0.75 gives 1.5, rounds to 2 and lands on 1.0.
        double t = i * 0.25;
        if (grid > 0.0 && std::isfinite (grid))
            t = roundHalfAway (t / grid) * grid;
        // Rounding can push a late step onto the next bar line: on a grid of 0.5, step 15 at 3.75
        // becomes 4.0 and is pulled back to 3.5.
        if (t > 4.0 - grid)
            t = 4.0 - grid;
        if (t < 0.0)
            t = 0.0;

        const bool accent = c == 'X' || c == 'O';
        const bool open = c == 'O' || c == 'o';

        const auto same = std::find_if (hits.begin(), hits.end(), [t] (const RhythmHit& h) { return sameTime (h.time, t); });
        // On a coarse grid several characters can share one time. They merge into a single hit
        // that is accented or open if any of them was, so the times in the result stay distinct.
        if (same != hits.end())
        {
            same->accent = same->accent || accent;
            same->open = same->open || open;
        }
        else
        {
            hits.push_back ({ t, accent, open });
        }
    }

    sortByTime (hits);
    return hits;
}

//==============================================================================
RhythmParams normaliseRhythmParams (RhythmParams p)
{
    p.baseNote = clampTo (p.baseNote, 0, 127);

    // A reversed range is turned round and not rejected: 60 to 36 becomes 36 to 60.
    if (p.pitchLow > p.pitchHigh)
        std::swap (p.pitchLow, p.pitchHigh);
    p.pitchLow = clampTo (p.pitchLow, 0, 127);
    p.pitchHigh = clampTo (p.pitchHigh, 0, 127);
    if (p.pitchLow > p.pitchHigh)
        std::swap (p.pitchLow, p.pitchHigh);

    // Anything that is not a positive finite length becomes two bars.
    if (! std::isfinite (p.loopBeats) || p.loopBeats <= 0.0)
        p.loopBeats = 8.0;
    // A tiny loop would round to 0, so one sixteenth of a beat is the floor. Event starts are
    // rounded to the same unit, which finishBassLengths depends on.
    p.loopBeats = std::max (toSixteenth (p.loopBeats), 0.0625);

    if (! std::isfinite (p.stepBeats) || p.stepBeats <= 0.0)
    {
        p.stepBeats = 0.25;
    }
    else
    {
        // Later code assumes one of these four grids. On equal distance the coarser one wins, as
        // the comparison is strict: 0.375 is 0.125 away from both 0.5 and 0.25 and becomes 0.5.
        static constexpr double grids[] = { 1.0, 0.5, 0.25, 0.125 };
        double best = grids[0];
        for (double g : grids)
            if (std::abs (p.stepBeats - g) < std::abs (p.stepBeats - best))
                best = g;
        p.stepBeats = best;
    }

    p.intensity = clampTo (p.intensity, 0.0f, 1.0f);
    p.density = clampTo (p.density, 0.0f, 1.0f);
    p.variation = clampTo (p.variation, 0.0f, 1.0f);
    p.syncopation = clampTo (p.syncopation, 0.0f, 1.0f);
    p.accent = clampTo (p.accent, 0.0f, 1.0f);
    p.gate = clampTo (p.gate, 0.0f, 1.0f);
    p.baseVelocity = clampTo (p.baseVelocity, 1, 127);
    // Half the width of the velocity spread, which generateGenreRhythm uses as 2 * jitter + 1
    // possible values.
    p.velocityJitter = clampTo (p.velocityJitter, 0, 126);
    return p;
}

//==============================================================================
std::vector<RhythmHit> morphBar (const std::vector<RhythmHit>& hitsA, const std::vector<RhythmHit>& hitsB,
                                 float p, RhythmRandom& random)
{
    // Starts from A and moves towards B: hits found only in A are dropped with chance q, then each
    // hit of B is taken over with chance q. Near 0 the result is A, near 1 it is B.
    const double q = clampTo (p, 0.0f, 1.0f);
    std::vector<RhythmHit> out = hitsA;

    // The index advances only when a hit stays, because erase moves the next one into its place.
    for (std::size_t i = 0; i < out.size();)
    {
        if (hasHitAt (hitsB, out[i].time))
        {
            ++i;
            continue;
        }
        if (q > random.nextUnit())
            out.erase (out.begin() + (std::ptrdiff_t) i);
        else
            ++i;
    }

    for (const auto& g : hitsB)
    {
        const auto found = std::find_if (out.begin(), out.end(), [&g] (const RhythmHit& h) { return sameTime (h.time, g.time); });
        // Drawn for each hit of B, whether or not the time is already taken, so the number of
        // draws here depends on B alone.
        const bool take = q > random.nextUnit();
        if (! take)
            continue;
        if (found != out.end())
        {
            // The time is already there, so only the character of the hit changes and no duplicate
            // arises.
            found->accent = g.accent;
            found->open = g.open;
        }
        else
        {
            out.push_back (g);
        }
    }

    // The draws can remove every hit of A and take none of B. The bar then becomes B, or A when B
    // is empty too.
    if (out.empty())
        out = hitsB.empty() ? hitsA : hitsB;

    sortByTime (out);
    return out;
}

// Expects hits in time order with distinct times, as parseRhythmPattern and morphBar return them.
// Brings their number to a target first, then moves some and may add a pickup. Hits are appended
// out of order on the way, so the list is sorted again at the end.
void shapeBar (std::vector<RhythmHit>& hits, int bar, bool odd, const RhythmParams& params,
               bool pickupAllowed, RhythmRandom& random)
{
    const double grid = params.stepBeats;

    // The steps below need at least one hit. An odd bar gets it half a beat late, an even one on
    // the bar line.
    if (hits.empty())
        hits.push_back ({ odd ? 0.5 : 0.0, true, false });

    const int stepsPerBar = std::max ((int) std::floor (4.0 / grid), 1);
    // Scales the hit count from 0.45 with both values at 0 to 1.35 with both at 1. Eight hits at
    // density 0.5 and intensity 0.5 give 8 * 0.9 = 7.2, so 7 remain.
    const double factor = params.density * 0.72 + 0.45 + params.intensity * 0.18;
    const int target = clampTo ((int) roundHalfAway ((double) hits.size() * factor), 1, stepsPerBar);

    // Thinning: the weakest hit goes, never the first of the bar.
    while ((int) hits.size() > target)
    {
        // The target is at least 1, so the loop runs with two or more hits and index 1 exists.
        std::size_t weakest = 1;
        double lowest = 0.0;
        for (std::size_t i = 1; i < hits.size(); ++i)
        {
            const auto& h = hits[i];
            double score = h.accent ? 4.0 : 0.0;
            score += 1.0;
            // On-beat hits get 1.5 and others at most 1.25. At full syncopation that gap of 0.25
            // is smaller than the random part of up to 0.35, so either may go first.
            score += std::fmod (h.time + 1e-9, 1.0) < 2e-9 ? 1.5 : params.syncopation * 1.25;
            score += h.open ? 0.5 : 0.0;
            score += 0.35 * random.nextUnit();
            if (i == 1 || score < lowest)
            {
                weakest = i;
                lowest = score;
            }
        }
        hits.erase (hits.begin() + (std::ptrdiff_t) weakest);
    }

    // Filling from the free grid times, off-beat ones preferred in syncopated styles.
    while ((int) hits.size() < target)
    {
        std::vector<double> candidates;
        // The bound just under 4 leaves out the next bar line even if a product comes out slightly
        // too small.
        for (int k = 0; k * grid < 3.999999999; ++k)
            if (! hasHitAt (hits, k * grid))
                candidates.push_back (k * grid);
        if (candidates.empty())
            break;

        // This draw happens in any case. A syncopated style replaces it with a second draw, unless
        // the grid has no free off-beat time, as on whole beats.
        auto index = (std::size_t) random.pickIndex (candidates.size());
        if (params.syncopation > 0.55f)
        {
            std::vector<std::size_t> offBeat;
            for (std::size_t c = 0; c < candidates.size(); ++c)
            {
                // Position within the beat. The limit of 0.2 counts 0.25, 0.5 and 0.75 as off-beat
                // but not 0.125, which lies close behind the beat.
                const double r = std::fmod (candidates[c] + 1e-9, 1.0);
                if (r > 0.2 && r < 0.95)
                    offBeat.push_back (c);
            }
            if (! offBeat.empty())
                index = offBeat[(std::size_t) random.pickIndex (offBeat.size())];
        }

        const double t = candidates[index];
        hits.push_back ({ t, onFirstOrThirdBeat (t), false });
    }

    // Nudging from the third bar on.
    if (bar >= 2 && hits.size() >= 2)
    {
        // Runs from 0 to 1 and sets both the number of tries and the chance of each. Intensity 1
        // with variation 0.5 gives 0.5, so two tries at 50%.
        const double amount = (params.intensity * 0.75 + 0.25) * params.variation;
        const int tries = (int) std::floor (2.0 * amount) + 1;
        const double p = clampTo (amount, 0.0, 1.0);
        for (int n = 0; n < tries; ++n)
        {
            if (! (p > random.nextUnit()))
                continue;
            // Index 0 is never moved, so the first entry of the list keeps its time.
            const auto i = 1 + (std::size_t) random.pickIndex (hits.size() - 1);
            const double delta = random.nextUnit() < 0.5 ? grid : -grid;
            const double t = roundHalfAway ((hits[i].time + delta) / grid) * grid;
            // A move that leaves the bar or lands on another hit is dropped and not retried, which
            // keeps the times distinct.
            if (t >= 0.0 && t < 4.0 && ! hasHitAt (hits, t))
                hits[i].time = t;
        }
    }

    // A pickup just before one of the hits, in energetic dense lines.
    if (pickupAllowed && grid >= 0.249999999 && params.intensity > 0.72f && params.density > 0.55f)
    {
        // The chance stays small: about 1% just above the threshold and 0.3 * 0.65 = 19.5% at full
        // intensity.
        const float p = clampTo ((params.intensity - 0.7f) * 0.65f, 0.0f, 1.0f);
        if (p > random.nextUnit())
        {
            std::vector<RhythmHit> candidates;
            for (const auto& h : hits)
            {
                // An eighth of a beat ahead lies between the grid times here, since the condition
                // above asks for a grid of 0.25 or more. A hit on the bar line offers no pickup,
                // as its time would be negative.
                const double t = h.time - 0.125;
                if (t >= 0.0 && ! hasHitAt (hits, t))
                    candidates.push_back ({ t, false, false });
            }
            if (! candidates.empty())
                hits.push_back (candidates[(std::size_t) random.pickIndex (candidates.size())]);
        }
    }

    sortByTime (hits);
}

//==============================================================================
BassPitchContext buildBassPitchContext (const RhythmParams& params)
{
    // Collects the playable pitches in ascending order and an anchor to which intervals are added.
    // intervalToBassPitch relies on the ascending order when two pitches are equally near.
    BassPitchContext context;
    context.intervals = scaleIntervalsFor (params.scaleId);

    auto inScale = [&context] (int interval) {
        return std::find (context.intervals.begin(), context.intervals.end(), interval) != context.intervals.end();
    };

    // Measured from the base note in both directions: with base 36, pitch 43 gives 7 and pitch 31
    // gives -5, which also becomes 7.
    for (int p = params.pitchLow; p <= params.pitchHigh; ++p)
        if (inScale (positiveModulo (p - params.baseNote, 12)))
            context.pitches.push_back (p);
    // A narrow range may hold no scale pitch at all. The base note, moved into the range, keeps
    // the list from being empty.
    if (context.pitches.empty())
        context.pitches.push_back (clampTo (params.baseNote, params.pitchLow, params.pitchHigh));

    std::vector<std::int32_t> roots;
    for (auto p : context.pitches)
        if (positiveModulo (p - params.baseNote, 12) == 0)
            roots.push_back (p);

    // The anchor sits in the lower third of the range. From 24 to 60 the target is 34.8, so with
    // base note 36 the root 36 is chosen over 24 and 48.
    const double target = params.pitchLow + (params.pitchHigh - params.pitchLow) * 0.3;
    context.anchor = nearestEntry (roots.empty() ? context.pitches : roots, target);
    return context;
}

std::int32_t chooseRhythmStyle (float intensity, RhythmRandom& random)
{
    const auto& lists = styleEnergyLists();
    const auto& list = intensity < 0.35 ? lists[0] : (intensity > 0.72 ? lists[2] : lists[1]);
    return list[(std::size_t) random.pickIndex (list.size())];
}

// The rules run from weak to strong and later ones overwrite earlier ones: motif, remembered bar,
// leap, root on strong beats, calm lines, jump on the second hit. The last two steps only fold the
// octave. The result is in semitones from the anchor and goes into the bar memory in this final
// form.
std::int32_t chooseBassInterval (bool odd, bool first, bool onHalfBar, bool isLast, int hitIndex, int bar,
                                 const std::vector<std::int32_t>& memoryEven,
                                 const std::vector<std::int32_t>& memoryOdd,
                                 const RhythmStyleProfile& profile, const RhythmParams& params,
                                 RhythmRandom& random)
{
    // The line ends on the root, and no draw is used for it.
    if (isLast)
        return 0;

    const double intensity = params.intensity;
    // Readiness to leap, from 0.21 at intensity 0 to 0.7 at intensity 1.
    const double a = 0.7 * (intensity * 0.7 + 0.3);
    // Wraps round when the bar has more hits than the list has entries. The modulo needs a
    // non-empty list, so each use is guarded.
    const auto at = [hitIndex] (const std::vector<std::int32_t>& v) { return v[(std::size_t) hitIndex % v.size()]; };

    const auto& motif = odd ? profile.oddMotif : profile.evenMotif;
    std::int32_t interval = motif.empty() ? 0 : at (motif);

    // Odd bars sometimes answer with what the first even bar played.
    if (odd && ! memoryEven.empty())
        if (random.nextUnit() > 0.82)
            interval = at (memoryEven);

    // Later bars repeat the first bar of their kind, with the odd leap.
    if (bar >= 2)
    {
        const auto& memory = odd ? memoryOdd : memoryEven;
        if (! memory.empty())
            interval = at (memory);
        // The mask yields 0 to 7, so leapIntervals needs at least eight entries. With variation 0
        // the chance is 0 and the remembered line returns without leaps from here.
        if (random.chance ((intensity * 0.65 + 0.2) * params.variation))
            interval = leapIntervals[random.nextRaw() & 7];
    }

    // Overrides motif, memory and leap, so each bar opens on the root.
    if (first)
    {
        interval = 0;
    }
    else if (onHalfBar)
    {
        // The pull towards root or fifth on the strong beats weakens with intensity, from about
        // 69% at 0 to about 50% at 1.
        if (random.chance (0.84 * (0.82 - intensity * 0.22)))
            interval = random.nextUnit() < 0.76 ? 0 : 7;
    }

    // Calm lines keep to root and fifth.
    if (params.intensity < 0.3f && interval != 0 && interval != 7 && interval != 12)
        interval = random.nextUnit() < 0.75 ? 0 : 7;

    // The second hit of an odd bar likes to jump up.
    if (odd && hitIndex == 1 && a > 0.26)
        if (random.chance (a * 0.45 + 0.45))
            interval = profile.oddMotif.size() > 2 && profile.oddMotif[2] >= 12 ? profile.oddMotif[2] : 12;

    // Unless the draw allows the high octave, the interval drops below 12: 19 becomes 7 and 12
    // becomes 0. Odd bars keep it more often.
    if (interval >= 12)
        if (! random.chance (a + (odd ? 0.18 : 0.0)))
            interval %= 12;

    // Lifts a low interval by an octave unless the draw keeps it: -5 becomes 7, the same degree
    // one octave up.
    if (interval < 0)
        if (! random.chance (a * 0.5 + 0.3))
            interval += 12;

    return interval;
}

std::int32_t intervalToBassPitch (std::int32_t interval, bool odd, const BassPitchContext& context,
                                  const RhythmParams& params)
{
    // The targets lie midway between the minor and major form, so whichever the scale has is
    // found. If it has both 3 and 4, the earlier entry wins.
    const auto third = nearestEntry (context.intervals, 3.5);
    const auto seventh = nearestEntry (context.intervals, 10.5);
    const auto second = nearestEntry (context.intervals, 2.0);

    // Splits the interval into octave and degree, so that a third, seventh or second written in
    // one mode follows the chosen scale. 15 is 12 plus 3 and becomes 16 in a scale with a major
    // third. Negative values count as the octave below.
    const int octave = interval >= 0 ? 12 * (interval / 12) : -12;
    const int pitchClass = positiveModulo (interval, 12);

    int semitones = interval;
    if (pitchClass == 3 || pitchClass == 4)
        semitones = third + octave;
    else if (pitchClass == 10 || pitchClass == 11)
        semitones = seventh + octave;
    else if (pitchClass == 1 || pitchClass == 2)
        semitones = second + octave;

    const int target = context.anchor + semitones;
    // The target may be off scale or out of range, so the nearest playable pitch is taken. On
    // equal distance even bars keep the lower pitch and odd bars go up.
    int pitch = context.pitches.empty() ? target : context.pitches.front();
    int bestDistance = -1;
    for (auto p : context.pitches)
    {
        const int d = std::abs (p - target);
        // Ascending list: a later pitch at equal distance is the higher one.
        if (bestDistance < 0 || d < bestDistance || (d == bestDistance && odd))
        {
            pitch = p;
            bestDistance = d;
        }
    }
    return clampTo (pitch, params.pitchLow, params.pitchHigh);
}

// Sets the final length of every event from the room up to the next start, the grid, the gate and
// the style. The sort has to come first, since the next entry in the list is taken as the next in
// time.
void finishBassLengths (std::vector<BassEvent>& events, const RhythmParams& params)
{
    std::stable_sort (events.begin(), events.end(), [] (const BassEvent& a, const BassEvent& b) { return a.start < b.start; });

    const double loop = params.loopBeats;
    const double grid = params.stepBeats;
    for (std::size_t k = 0; k < events.size(); ++k)
    {
        auto& e = events[k];
        const bool hasNext = k + 1 < events.size();
        const double next = hasNext ? events[k + 1].start : loop;
        // The last event has room up to the loop end. The floor of a sixteenth keeps events with
        // the same start from getting length 0.
        const double room = std::max (std::min (loop, next) - e.start, 0.0625);

        // The length before the gate acts: open notes may fill the room in sustained styles and
        // two grid steps in others, closed ones 1.5 steps or one.
        double want;
        if (e.open)
            want = e.sustain ? room : std::min (2.0 * grid, room);
        else
            want = e.sustain ? std::min (1.5 * grid, room) : grid;

        // Even a closed gate leaves 18% of the length. Gate 0.5 with noteLength 0.78 gives about
        // 0.5, so a wanted 0.25 becomes 0.125.
        const double f = clampTo (params.gate * 0.82 * e.noteLength + 0.18, 0.1, 1.0);
        double len = std::max (toSixteenth (std::min (want, room) * f), 0.0625);
        len = std::max (toSixteenth (std::min ({ len, room, loop - e.start })), 0.0625);
        if (e.start + len > loop)
            len = std::max (toSixteenth (loop - e.start), 0.0625);
        if (params.trimToNext && hasNext)
        {
            const double gap = next - e.start;
            if (len > gap)
                len = std::max (toSixteenth (gap), 0.0625);
        }
        e.length = len;
    }

    events.erase (std::remove_if (events.begin(), events.end(),
                                  [loop] (const BassEvent& e) { return e.start < 0.0 || e.start >= loop || e.length <= 0.0; }),
                  events.end());
}

//==============================================================================
std::vector<BassEvent> generateGenreRhythm (const RhythmParams& rawParams)
{
    const RhythmParams params = normaliseRhythmParams (rawParams);
    // The only source of chance in this function, seeded from the parameters.
    RhythmRandom random (params.seed);

    const auto style = chooseRhythmStyle (params.intensity, random);
    const auto& profile = rhythmStyleProfile (style);
    const auto& rhythm = *templatesOfStyle (style)[(std::size_t) random.pickIndex (4)];

    const auto context = buildBassPitchContext (params);
    // A started bar counts in full: 6 beats give 2 bars, and the hits of the second one beyond
    // beat 6 are skipped below.
    const int bars = std::max ((int) std::ceil (params.loopBeats / 4.0), 1);
    const double intensity = params.intensity;

    int prevPitch = context.anchor;
    bool hasPrevious = false;
    std::vector<std::int32_t> memoryEven, memoryOdd;
    std::vector<BassEvent> events;

    for (int b = 0; b < bars; ++b)
    {
        const double barStart = 4.0 * b;
        if (barStart >= params.loopBeats - 1e-9)
            break;
        const bool odd = b % 2 == 1;

        const auto hitsA = parseRhythmPattern (rhythm.patternA, params.stepBeats);
        const auto hitsB = parseRhythmPattern (rhythm.patternB, params.stepBeats);
        // Even bars start from pattern A each time. Odd bars are morphed anew, so two odd bars can
        // differ even before shaping.
        auto hits = odd ? morphBar (hitsA, hitsB, bassMorphChance, random) : hitsA;
        shapeBar (hits, b, odd, params, true, random);

        std::vector<std::int32_t> barIntervals;
        for (std::size_t i = 0; i < hits.size(); ++i)
        {
            const auto& hit = hits[i];
            const double h = hit.time;
            const double t = toSixteenth (barStart + h);
            if (t < 0.0 || t >= params.loopBeats - 1e-9)
                continue;

            const bool isLast = b == bars - 1 && i + 1 == hits.size();
            const bool onHalfBar = onFirstOrThirdBeat (toSixteenth (h));

            const auto interval = chooseBassInterval (odd, i == 0, onHalfBar, isLast, (int) i, b, memoryEven,
                                                      memoryOdd, profile, params, random);
            barIntervals.push_back (interval);
            const auto pitch = intervalToBassPitch (interval, odd, context, params);

            bool accent = false;
            // Strong places are accented with a chance of 35% at accent 0 up to certainty at 1.
            // Other hits never are, and no draw is spent on them.
            if (hit.accent || onHalfBar || i == 0)
                accent = random.chance (params.accent * 0.65 + 0.35);

            int v = params.baseVelocity;
            // A jitter of 5 draws 0 to 10 and subtracts 5, which spreads the velocity evenly from
            // -5 to 5.
            if (params.velocityJitter > 0)
                v += (int) random.pickIndex ((std::uint64_t) (2 * params.velocityJitter + 1)) - params.velocityJitter;
            // An accent adds up to 20. Unaccented hits off the beat lose up to 5 with rising
            // syncopation.
            if (accent)
                v += (int) roundHalfAway (params.accent * 20.0);
            else if (std::fmod (h + 1e-9, 1.0) > 0.2)
                v -= (int) roundHalfAway (params.syncopation * 5.0);
            v = clampTo (v, 1, 127);

            std::int32_t role = hit.open ? bassRoleTie : bassRoleNormal;
            // A slide needs a previous note at least two semitones away and replaces the tie of an
            // open hit. The previous note may belong to the bar before.
            if (params.slides && hasPrevious && std::abs (pitch - prevPitch) >= 2)
                if (random.chance ((intensity * 0.75 + 0.25) * profile.slideChance))
                    role = bassRoleSlide;

            std::int32_t bend = 0;
            if (params.bends && random.chance ((intensity * 0.8 + 0.2) * profile.bendChance))
            {
                // Two separate statements fix the order of the draws, which a single expression
                // would leave to the compiler. The first decides the sign, the second the size: 50
                // in 70% of the cases, otherwise 100.
                const double u1 = random.nextUnit();
                const double u2 = random.nextUnit();
                bend = (u2 < 0.7 ? 50 : 100) * (u1 < 0.5 ? 1 : -1);
            }

            BassEvent e;
            e.start = t;
            // Only a placeholder, which finishBassLengths replaces.
            e.length = params.stepBeats;
            e.pitch = pitch;
            e.velocity = v;
            e.role = role;
            e.accent = accent;
            // Counts quarters of a beat from the loop start. A pickup at 1.875 gives 7.5 and
            // rounds to 8, the same step as the hit at 2.0 that it leads into.
            e.step = (std::int32_t) roundHalfAway (t * 4.0);
            e.bend = bend;
            e.open = hit.open;
            e.sustain = profile.sustain;
            e.noteLength = profile.noteLength;
            events.push_back (e);

            prevPitch = pitch;
            hasPrevious = true;
        }

        // Filled by the first bar of each kind and then left alone, so bars from the third on
        // refer to bars 0 and 1 and not to their direct predecessors.
        auto& memory = odd ? memoryOdd : memoryEven;
        if (memory.empty())
            memory = barIntervals;
    }

    // Happens when a short loop ends before the first hit, for example a loop of 0.25 beats with a
    // pattern that starts at 0.5. One note on the anchor fills in.
    if (events.empty())
    {
        BassEvent e;
        e.start = 0.0;
        e.length = std::min (params.stepBeats, params.loopBeats);
        e.pitch = context.anchor;
        e.velocity = params.baseVelocity;
        e.noteLength = profile.noteLength;
        events.push_back (e);
    }

    finishBassLengths (events, params);

    for (auto& e : events)
    {
        e.pitch = clampTo (e.pitch, params.pitchLow, params.pitchHigh);
        e.velocity = clampTo (e.velocity, 1, 127);
        e.start = std::max (toSixteenth (e.start), 0.0);
        e.length = std::max (toSixteenth (e.length), 0.0625);
        // Start and loop length are both multiples of a sixteenth and the start lies before the
        // end, so at least one sixteenth is left and the floor cannot push the note past the loop.
        if (e.start + e.length > params.loopBeats)
            e.length = std::max (toSixteenth (params.loopBeats - e.start), 0.0625);
    }
    std::stable_sort (events.begin(), events.end(), [] (const BassEvent& a, const BassEvent& b) { return a.start < b.start; });
    return events;
}
