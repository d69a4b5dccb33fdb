// "Hook": a short melodic hook played from fixed 16-step motif tables, one per bar. The draws
// below come from the frame's engine in a fixed order; one seed always yields the same hook.

#include "model/generate/KvGenreStyles.h"
#include "model/riff/KvSequencer.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace
{
// Codes for the last column of the motif tables. They are not scale indexes: degreeIndexOf turns
// them into positions in the interval list of the current scale.
constexpr int kRoot = 0, kSecond = 1, kThird = 2, kFourth = 3, kFifth = 4, kSeventh = 5, kSixth = 6;

// Hook probability tests: a double draw against p.
bool hookChance (double p, KvGenreEngine& engine)
{
    // One draw is taken whatever p is, so callers that must not consume a draw have to test their
    // other conditions first with &&.
    const double u = drawUnit (engine);
    return p > u;
}

int positiveMod (int a, int m)
{
    // The % operator keeps the sign of a, so -1 % 12 gives -1 and is lifted to 11. m must be
    // positive.
    const int r = a % m;
    return r < 0 ? r + m : r;
}

// The entry of the list nearest to the target; the lower one on ties. The list is ascending.
int nearestOf (const std::vector<int>& pitches, int target)
{
    // The list must not be empty; both fallback paths of pickDegreePitch check this before
    // calling.
    int best = pitches.front();
    for (int p : pitches)
        if (std::abs (p - target) < std::abs (best - target))
            best = p;
    return best;
}

// Bundles what playHookMotif needs for both bars. It holds references, so it is usable only while
// the locals of generateHookEvents live; events is the output that both bars append to.
struct HookContext
{
    int stepCount;
    const KvGenerationPreset& preset;
    KvGenreEngine& engine;
    const HookDegreeAnchors& anchors;
    const std::vector<int>& scalePitches;
    const std::vector<int>& intervals;
    int firstStep;
    std::vector<HookEvent>& events;
};

// The fourth and sixth are taken as the entry after the third and fifth, so they depend on the
// scale: with 0 3 5 7 10 the code kSixth lands on 10. The index may run past the list;
// pickDegreePitch wraps it into the next octave.
int degreeIndexOf (const HookDegreeAnchors& a, int code)
{
    switch (code)
    {
        case kRoot: return a.root;
        case kSecond: return a.second;
        case kThird: return a.third;
        case kFourth: return a.third + 1;
        case kFifth: return a.fifth;
        case kSeventh: return a.seventh;
        default: return a.fifth + 1;
    }
}

bool isOffBeat (int step) { return step % 4 == 1 || step % 4 == 2 || step % 4 == 3; }

// Turns the rows of one bar into events. Each row goes through keep test, degree, octave,
// velocity, length, ratchet and ghost in that order, and every step may draw from the engine, so
// moving or adding a draw changes all notes after it.
void playHookMotif (HookContext& c, const std::vector<HookMotifRow>& motif, int offset)
{
    const auto& p = c.preset;
    for (const auto& r : motif)
    {
        const int s = r.step + offset;
        // Rows outside the range are dropped before any draw. With 24 steps the second bar plays
        // only its rows 0 to 7.
        if (s < 0 || s >= c.stepCount)
            continue;

        // Chance that a row which is not an anchor plays. Intensity 0.5 and density 0.8 give 0.75
        // * 0.8 = 0.6; with syncopation 0.5 an off-beat row rises to 0.64 and a row on the beat to
        // 0.63.
        float keep = (p.intensity * 0.5f + 0.5f) * p.density;
        if (isOffBeat (r.step))
            keep += p.syncopation * 0.16f * p.intensity;
        else
            keep += (1.0f - p.syncopation) * 0.06f;
        keep = genreClamp (keep, 0.05f, 0.98f);

        // The last beat of the second bar is always played, like an anchor. Such rows skip the
        // keep draw altogether.
        const bool tail = offset >= 16 && r.step >= 12;
        if (! (r.anchor || tail) && ! hookChance ((double) keep, c.engine))
            continue;

        int degree = degreeIndexOf (c.anchors, r.degree);

        const bool downbeat = r.step == 0 || r.step == 8;
        const bool strong = r.lead || downbeat || tail;
        if (strong)
        {
            // Drawn for every strong row, even a lead row at step 12 of the first bar, which then
            // ignores the result. At intensity 0.5 a downbeat is pulled to the root, or to the
            // fifth in the second bar, when u exceeds 0.275.
            const double u = drawUnit (c.engine);
            if (u > 0.55 * (double) p.intensity && (downbeat || tail))
                degree = offset < 16 ? c.anchors.root : c.anchors.fifth;
        }

        // Runs after the pull to root or fifth, so even a pulled degree can still move.
        degree = varyHookDegree (degree, p.intensity, p.variation, strong, c.engine);

        int octaveShift = 0;
        if (p.intensity > 0.65f && hookChance ((double) p.variation * 0.16 + 0.14, c.engine))
        {
            const double u2 = drawUnit (c.engine);
            octaveShift = 0.66 > u2 ? 1 : -1;
        }

        const int pitch = pickDegreePitch (p, c.scalePitches, c.intervals, degree, octaveShift);

        const float offsetTimesAccent = (float) r.velocityOffset * p.accent;
        // The table offset is scaled by accent before jitter and base are added: offset 16 with
        // accent 0.5 adds 8.
        int velocity = (int) genreRoundHalfEven ((double) offsetTimesAccent);
        velocity += drawInt (c.engine, -p.velocityJitter, p.velocityJitter);
        velocity += p.baseVelocity;
        velocity = genreClamp (velocity, 1, 127);

        int lengthSteps = std::max (r.length, 1);
        if (p.intensity > 0.55f && hookChance ((double) p.variation * 0.1, c.engine))
            lengthSteps = 1;

        // The factors 0.25 and 4.0 cancel, leaving gate * lengthSteps * kvOneStep; a two-step row
        // at gate 0.5 lasts one step before the clamp.
        int length = (int) genreRoundHalfEven ((double) p.gate * (lengthSteps * 0.25) * kvOneStep * 4.0);
        length = genreClamp (std::max (length, 1), 12, 180);

        const int start = (c.firstStep + s) * kvOneStep;
        // The chance is drawn before the loop length is compared, so a pair refused for lack of
        // room has still used its draw. Step 15 needs a loop of at least 4 beats.
        const bool ratchetPair = p.ratchets && p.intensity > 0.72f && lengthSteps == 1
            && hookChance ((double) p.variation * 0.14 + 0.08, c.engine)
            && p.loopBeats >= s * 0.25 + 0.25;
        if (ratchetPair)
        {
            int ratchetLength = (int) genreRoundHalfEven ((double) p.gate * 0.125 * kvOneStep * 4.0);
            ratchetLength = genreClamp (std::max (ratchetLength, 1), 8, 90);

            HookEvent first;
            first.start = start;
            first.length = ratchetLength;
            first.pitch = pitch;
            first.velocity = velocity;
            first.ratchet = true;
            first.lead = r.lead;
            first.ratchetIndex = 0;
            first.step = s;
            first.role = "Ratchet";
            c.events.push_back (first);

            HookEvent second = first;
            second.start = start + 50;
            second.velocity = velocity - 10;
            second.ratchetIndex = 1;
            c.events.push_back (second);

            // Called once per note of the pair, matching the single call for a plain note.
            consumeSpareDraws (p, c.engine);
            consumeSpareDraws (p, c.engine);
        }
        else
        {
            HookEvent e;
            e.start = start;
            e.length = length;
            e.pitch = pitch;
            e.velocity = velocity;
            e.lead = r.lead;
            e.step = s;
            e.role = r.lead ? "Lead" : "Normal";
            c.events.push_back (e);

            consumeSpareDraws (p, c.engine);
        }

        // A ghost takes the step before an off-beat note. generateHook does not write it, but it
        // stays in the event list and can shorten the note before it.
        if (p.ghostMutes && p.intensity > 0.6f && isOffBeat (r.step) && r.step > 0
            && hookChance ((double) p.syncopation * 0.1 + 0.05, c.engine) && s - 1 >= 0)
        {
            HookEvent ghost;
            ghost.start = (c.firstStep + s - 1) * kvOneStep;
            ghost.length = 40;
            ghost.pitch = pickDegreePitch (p, c.scalePitches, c.intervals, c.anchors.root, 0);
            ghost.velocity = genreClamp (p.baseVelocity / 2, 1, 127);
            ghost.muted = true;
            ghost.step = s - 1;
            ghost.role = kvRoleGhostMute;
            c.events.push_back (ghost);
        }
    }
}
} // namespace

//==============================================================================
const std::vector<HookMotifRow>& selectHookMotif (bool secondBar, float intensity)
{
    constexpr bool A = true, N = false; // anchor / lead flags

    // Columns are step, length in steps, velocity offset, anchor, lead and degree code. Every
    // table anchors steps 0, 8 and 12, so these always sound when in range. The tables are static
    // because callers keep references to them.
    static const std::vector<HookMotifRow> shortFirst = {
        { 0, 2, 16, A, A, kRoot },
        { 4, 1, 4, N, N, kThird },
        { 6, 1, -4, N, N, kFifth },
        { 8, 2, 12, A, A, kThird },
        { 12, 2, 14, A, A, kRoot },
        { 14, 1, -2, N, N, kFifth },
    };
    static const std::vector<HookMotifRow> shortSecond = {
        { 0, 2, 12, A, A, kFifth },
        { 3, 1, -2, N, N, kFourth },
        { 5, 1, -4, N, N, kThird },
        { 8, 1, 10, A, A, kFifth },
        { 10, 1, -3, N, N, kSecond },
        { 12, 2, 16, A, A, kRoot },
    };
    static const std::vector<HookMotifRow> mediumFirst = {
        { 0, 1, 18, A, A, kRoot },
        { 2, 1, -2, N, N, kThird },
        { 4, 1, 8, A, N, kFifth },
        { 7, 1, 2, N, N, kThird },
        { 8, 1, 14, A, A, kRoot },
        { 11, 1, -5, N, N, kFourth },
        { 12, 1, 12, A, A, kFifth },
        { 14, 1, 0, N, N, kSeventh },
    };
    static const std::vector<HookMotifRow> mediumSecond = {
        { 0, 1, 14, A, A, kFifth },
        { 3, 1, 0, N, N, kSeventh },
        { 5, 1, -4, N, N, kFourth },
        { 6, 1, -2, N, N, kThird },
        { 8, 1, 12, A, A, kFifth },
        { 10, 1, -2, N, N, kSecond },
        { 12, 2, 18, A, A, kRoot },
        { 15, 1, -8, N, N, kRoot },
    };
    static const std::vector<HookMotifRow> longFirst = {
        { 0, 1, 18, A, A, kRoot },
        { 1, 1, -7, N, N, kSecond },
        { 3, 1, -2, N, N, kThird },
        { 4, 1, 10, A, N, kFifth },
        { 6, 1, -4, N, N, kSeventh },
        { 8, 1, 16, A, A, kRoot },
        { 9, 1, -6, N, N, kThird },
        { 11, 1, -2, N, N, kFourth },
        { 12, 1, 14, A, A, kFifth },
        { 14, 1, 2, N, N, kSeventh },
    };
    static const std::vector<HookMotifRow> longSecond = {
        { 0, 1, 14, A, A, kFifth },
        { 2, 1, -4, N, N, kSeventh },
        { 3, 1, -7, N, N, kSixth },
        { 5, 1, -2, N, N, kFourth },
        { 7, 1, -4, N, N, kThird },
        { 8, 1, 14, A, A, kFifth },
        { 10, 1, -3, N, N, kSecond },
        { 11, 1, -5, N, N, kThird },
        { 12, 1, 18, A, A, kRoot },
        { 15, 1, -8, N, N, kRoot },
    };

    // The limits belong to the upper group: exactly 0.35 picks the medium tables and exactly 0.72
    // the long ones.
    if (intensity < 0.35f)
        return secondBar ? shortSecond : shortFirst;
    if (intensity < 0.72f)
        return secondBar ? mediumSecond : mediumFirst;
    return secondBar ? longSecond : longFirst;
}

std::vector<int> listScaleIntervals (const std::vector<int>& scalePitches, int baseNote)
{
    std::vector<int> intervals;
    for (int pitch : scalePitches)
    {
        // Reduces each pitch to its distance above the base note within one octave: base 40 with
        // pitches 40, 43 and 52 gives 0, 3, 0, stored as 0 and 3.
        const int iv = positiveMod (pitch - baseNote, 12);
        if (std::find (intervals.begin(), intervals.end(), iv) == intervals.end())
            intervals.push_back (iv);
    }
    std::sort (intervals.begin(), intervals.end());
    return intervals;
}

HookDegreeAnchors findHookDegreeAnchors (const std::vector<int>& intervals)
{
    HookDegreeAnchors a;
    // The default anchors do no harm here, as pickDegreePitch does not use the degree when the
    // interval list is empty.
    if (intervals.empty())
        return a;

    // The first index whose interval is one of the two wanted ones; else the nearest, first on ties.
    auto find = [&intervals] (int want1, int want2) {
        for (std::size_t i = 0; i < intervals.size(); ++i)
            if (intervals[i] == want1 || intervals[i] == want2)
                return (int) i;

        // Reached when the scale lacks the degree. For 0 3 5 7 10 the second is equally far from 0
        // and 3, so it falls on index 0, the root.
        int best = 0;
        int bestDistance = -1;
        for (std::size_t i = 0; i < intervals.size(); ++i)
        {
            const int d = std::min (std::abs (intervals[i] - want1), std::abs (intervals[i] - want2));
            if (bestDistance < 0 || d < bestDistance)
            {
                best = (int) i;
                bestDistance = d;
            }
        }
        return best;
    };

    // Needs no search: the list is ascending, so index 0 is the base note itself whenever the
    // scale contains it.
    a.root = 0;
    a.third = find (3, 4);
    a.fifth = find (7, 7);
    a.second = find (2, 1);
    a.seventh = find (10, 11);
    return a;
}

int pickDegreePitch (const KvGenerationPreset& preset, const std::vector<int>& scalePitches,
                     const std::vector<int>& intervals, int idx, int octaveShift)
{
    if (intervals.empty())
    {
        if (scalePitches.empty())
            return genreClamp (preset.baseNote, 0, 127);
        return nearestOf (scalePitches, preset.baseNote);
    }

    const int n = (int) intervals.size();
    int b = 0;
    // Brings a negative index into the list while counting octaves down: in a seven-note scale -1
    // becomes 6 with b = -1, the top degree one octave lower. Index 8 instead gives entry 1 one
    // octave up.
    while (idx < 0)
    {
        idx += n;
        b -= 1;
    }
    const int p0 = preset.baseNote + intervals[(std::size_t) (idx % n)] + 12 * (idx / n + b);

    // Moves the note by whole octaves towards a point 62% up the pitch range. For range 40 to 64
    // that point is 54.88, so p0 = 40 has a lift of 1.24 and t becomes 52. Octaves already in p0
    // are largely evened out here; octaveShift is added after the rounding and so survives.
    const double lift = ((preset.pitchHigh - preset.pitchLow) * 0.62 + preset.pitchLow - p0) / 12.0;
    const int k = (int) genreRoundHalfAway (lift);
    const int t = p0 + 12 * (k + octaveShift);

    const int pitchClass = positiveMod (t, 12);
    std::vector<int> sameClass;
    for (int p : scalePitches)
        if (positiveMod (p, 12) == pitchClass)
            sameClass.push_back (p);

    // Staying in the same pitch class keeps the chosen degree, but the result is limited to listed
    // pitches, so an octave shift beyond the list has no effect.
    if (! sameClass.empty())
        return nearestOf (sameClass, t);
    if (! scalePitches.empty())
        return nearestOf (scalePitches, t);
    return genreClamp (t, 0, 127);
}

int varyHookDegree (int d, float intensity, float variation, bool strong, KvGenreEngine& engine)
{
    // Intensity 0.5 and variation 0.4 give 0.55 * 0.4 = 0.22.
    const double change = ((double) intensity * 0.7 + 0.2) * (double) variation;

    if (strong)
    {
        const double u = drawUnit (engine);
        // Strong notes mostly stay put: at intensity 0.5 only a draw up to 0.175 lets them go on
        // to the tests below. Returning here also skips those draws.
        if (u > (double) (0.35f * intensity))
            return d;
    }

    if (hookChance (change, engine))
    {
        const int span = intensity > 0.7f ? 2 : 1;
        int k = drawInt (engine, -span, span);
        // A zero would leave the degree unchanged, so it is replaced by a step down or up.
        if (k == 0)
        {
            const double u = drawUnit (engine);
            k = 0.5 > u ? -1 : 1;
        }
        d += k;
    }

    if (intensity > 0.75f && hookChance ((double) (variation * 0.15f), engine))
    {
        const double u = drawUnit (engine);
        // Seven list positions, not semitones: a full octave only in a seven-note scale.
        d += 0.5 > u ? -7 : 7;
    }
    return d;
}

// The thresholds and chances here decide how many draws are used, so changing them alters every
// later note of the hook.
void consumeSpareDraws (const KvGenerationPreset& p, KvGenreEngine& engine)
{
    // Slides and bends are not written by this style, but their draws stay so that a seed keeps
    // giving the same hook.
    if (p.slides && p.intensity > 0.62f && hookChance ((double) p.variation * 0.1 + 0.06, engine))
    {
        engine();
        engine();
    }
    if (p.bends && p.intensity > 0.72f && hookChance ((double) p.variation * 0.08 + 0.04, engine))
    {
        engine();
        engine();
    }
}

std::vector<HookEvent> generateHookEvents (const KvGenerationPreset& preset, KvGenreEngine& engine,
                                           const std::vector<int>& scalePitches, int firstStep, int stepCount)
{
    const auto& motifA = selectHookMotif (false, preset.intensity);
    const auto& motifB = selectHookMotif (true, preset.intensity);

    const auto intervals = listScaleIntervals (scalePitches, preset.baseNote);
    const auto anchors = findHookDegreeAnchors (intervals);

    std::vector<HookEvent> events;
    events.reserve (32);

    HookContext context { stepCount, preset, engine, anchors, scalePitches, intervals, firstStep, events };
    // The first bar must be played first, since both bars share one engine.
    playHookMotif (context, motifA, 0);
    if (stepCount > 16)
        playHookMotif (context, motifB, 16);

    // Ghosts are appended after the note they precede, so the list is not yet in time order. A
    // stable sort keeps events with equal starts in the order they were added.
    std::stable_sort (events.begin(), events.end(),
                      [] (const HookEvent& a, const HookEvent& b) { return a.start < b.start; });

    // Cuts a note where the next event begins, ghosts included: a two-step note at step 4 followed
    // by a ghost at step 5 shrinks to at most one step. Writing i + 1 < size() also keeps the loop
    // from running on an empty list, and the last event keeps its length.
    for (std::size_t i = 0; i + 1 < events.size(); ++i)
    {
        auto& e = events[i];
        if (e.muted || e.ratchet)
            continue;
        const int gap = events[i + 1].start - e.start;
        if (gap > 0 && e.length > gap)
            e.length = gap;
    }
    return events;
}

void generateHook (KvSequencer& riff, const KvGenerationPreset& preset, KvGenreEngine& engine,
                   const std::vector<int>& scalePitches, int firstStep, int stepCount)
{
    const auto events = generateHookEvents (preset, engine, scalePitches, firstStep, stepCount);

    // Old records have to go first, because records are matched to notes by position.
    riffArticulations[riff.riffIndex].clear();
    for (const auto& e : events)
    {
        // Skips both note and record, so a ghost does not shift the pairing.
        if (e.muted)
            continue;

        if (e.start <= kvPatternEnd - 1)
        {
            // The riff holds 128 notes: stop there so that record i still belongs to note i.
            if (! addGeneratedNote (riff, e.start, e.length, e.pitch, e.velocity))
                break;
        }

        appendArticulation (riff, generatedArticulation (e.velocity, e.lead, e.ratchetIndex, e.step, e.role));
    }
}
