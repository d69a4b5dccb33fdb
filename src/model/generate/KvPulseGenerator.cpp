// "Pulse": a Euclidean pulse thinned or filled towards a density, walking a fixed degree pattern
// with occasional chord-tone jumps, octave shifts, accents, ties and ratchets. Its own engine is
// seeded from the preset's seed, so the draws below must stay in exactly this order.

#include "model/generate/KvGenreStyles.h"
#include "model/riff/KvSequencer.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace
{
// The style's fixed rhythmic and melodic profile.
constexpr float profileDensityOffset = -0.05f;
// Weight on off-beat steps. It feeds both the fill chance in buildPulseOnsets and the accent
// chance in choosePulseNote, so changing it alters density and accents together.
constexpr float profileWeakStepWeight = 0.46f;
constexpr float profileChordToneWeight = 0.84f;
constexpr float profileLengthWeight = 0.6f;
// With weight 0 the slide probability is 0, yet the slide test still takes its draw, which keeps
// the position of the later draws.
constexpr float profileSlideWeight = 0.0f;
constexpr float profileTieWeight = 0.02f;
constexpr float profileRatchetWeight = 0.08f;
constexpr float profileOctaveWeight = 0.42f;
// Indexed by the running onset count modulo 8, not by the step, so rests do not skip entries.
constexpr int profileDegreePattern[8] = { 0, 4, 0, 2, 0, 4, 3, 2 };
constexpr int profileOctavePattern[8] = { 0, 0, 0, 1, 0, 0, 1, 0 };

// A probability test of this style: p clamped to 0..1 in single precision against one float draw.
bool pulseChance (float p, KvGenreEngine& engine)
{
    // Sums passed in may exceed 1. The draw happens even when p is 0, so turning a setting down to
    // zero does not by itself shift the later draws.
    p = genreClamp (p, 0.0f, 1.0f);
    const float u = drawUnitFloat (engine);
    return p >= u;
}

// Division rounding towards minus infinity, for degrees below the root: -1 / 7 truncates to 0 in
// C++, but here gives -1, the octave below. b must not be zero.
int floorDiv (int a, int b)
{
    int q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0)))
        --q;
    return q;
}

// Remainder in 0..m-1 for a positive m, also when a is negative: -3 modulo 12 gives 9.
int positiveMod (int a, int m)
{
    const int r = a % m;
    return r < 0 ? r + m : r;
}
} // namespace

//==============================================================================
int pulseScaleClassOf (std::uint16_t scaleId)
{
    // The returned number is the row in pulseScaleIntervals, so the two lists must keep the same
    // order.
    switch (scaleId)
    {
        case 3: return 0;  // Major
        case 4: return 1;  // Minor
        case 10: return 2; // Harmonic Minor
        case 11: return 3; // Melodic Minor
        case 5: return 4;  // Dorian
        case 7: return 5;  // Phrygian
        case 6: return 6;  // Mixolydian
        case 13: return 7; // Pentatonic Minor
        case 2: return 8;  // Blues
        default: return 9; // chromatic
    }
}

// Semitone offsets from the base note. The reference points to static storage and stays valid. No
// row is empty, which pulseDegreeToPitch relies on when it divides by the row's size.
const std::vector<int>& pulseScaleIntervals (int scaleClass)
{
    static const std::vector<int> tables[10] = {
        { 0, 2, 4, 5, 7, 9, 11 },
        { 0, 2, 3, 5, 7, 8, 10 },
        { 0, 2, 3, 5, 7, 8, 11 },
        { 0, 2, 3, 5, 7, 9, 11 },
        { 0, 2, 3, 5, 7, 9, 10 },
        { 0, 1, 3, 5, 7, 8, 10 },
        { 0, 2, 4, 5, 7, 9, 10 },
        { 0, 3, 5, 7, 10 },
        { 0, 3, 5, 6, 7, 10 },
        { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11 },
    };
    // A class outside the table falls back to the Minor row instead of indexing past the end.
    if (scaleClass < 0 || scaleClass > 9)
        return tables[1];
    return tables[scaleClass];
}

// Brings the settings into the ranges the generator indexes and divides by. Running it twice gives
// the same result, so both makePulseSettings and generatePulseEvents can call it.
void normalizePulseSettings (PulseSettings& s)
{
    s.scaleClass = genreClamp (s.scaleClass, 0, 9);
    // Swapping before clamping keeps low <= high, since clamping both ends to the same limits
    // cannot reverse them.
    if (s.pitchLow > s.pitchHigh)
        std::swap (s.pitchLow, s.pitchHigh);
    s.pitchLow = genreClamp (s.pitchLow, 0, 127);
    s.pitchHigh = genreClamp (s.pitchHigh, 0, 127);

    const int span = std::max (s.pitchHigh - s.pitchLow, 0);
    // Index into the four-entry tables of emitPulseEvents and the highest octave choosePulseOctave
    // allows. A range of 36..60 spans 24 and gives 1; 36..61 gives 2.
    s.rangeClass = span <= 12 ? 0 : (span <= 24 ? 1 : (span <= 43 ? 2 : 3));

    if (s.loopBeats <= 0.0)
        s.loopBeats = 4.0;
    // stepBeats divides loopBeats to get the step count, so zero or less must not get through.
    if (s.stepBeats <= 0.0)
        s.stepBeats = 0.25;

    for (float* f : { &s.intensity, &s.density, &s.syncopation, &s.motion, &s.repetition,
                      &s.chordTones, &s.octaveJumps, &s.accent, &s.cadence })
        *f = genreClamp (*f, 0.0f, 1.0f);
    s.gate = genreClamp (s.gate, 0.05f, 1.5f);
    s.swing = genreClamp (s.swing, 0.0f, 0.75f);

    s.baseVelocity = genreClamp (s.baseVelocity, 1, 127);
    s.velocityJitter = genreClamp (s.velocityJitter, 0, 64);
    s.accentBoost = genreClamp (s.accentBoost, 0, 64);
    s.channel = genreClamp (s.channel, 1, 16);
}

// Copies the preset's values and normalises them; rangeClass is not copied but derived from the
// pitch limits.
PulseSettings makePulseSettings (const KvGenerationPreset& p)
{
    PulseSettings s;
    s.baseNote = p.baseNote;
    s.scaleClass = pulseScaleClassOf (p.scaleId);
    s.pitchLow = p.pitchLow;
    s.pitchHigh = p.pitchHigh;
    s.loopBeats = p.loopBeats;
    s.stepBeats = p.stepBeats;
    s.intensity = p.intensity;
    s.density = p.density;
    s.syncopation = p.syncopation;
    s.motion = p.motion;
    s.repetition = p.repetition;
    s.chordTones = p.chordTones;
    s.octaveJumps = p.octaveJumps;
    s.accent = p.accent;
    s.gate = p.gate;
    s.cadence = p.cadence;
    s.swing = p.swing;
    s.baseVelocity = p.baseVelocity;
    s.velocityJitter = p.velocityJitter;
    s.accentBoost = p.accentBoost;
    s.channel = p.channel;
    s.downbeat = p.downbeat;
    s.resolve = p.resolve;
    s.slides = p.slides;
    s.ratchets = p.ratchets;
    s.seed = p.seed;
    normalizePulseSettings (s);
    return s;
}

std::vector<int> buildPulsePitchPool (const PulseSettings& s)
{
    const auto& intervals = pulseScaleIntervals (s.scaleClass);
    std::vector<int> pool;
    for (int p = s.pitchLow; p <= s.pitchHigh; ++p)
    {
        // Distance above the base note within one octave. For base 57 and pitch 60: 0 - 9 = -9,
        // which wraps to 3, a member of the Minor row.
        const int iv = positiveMod (positiveMod (p, 12) - positiveMod (s.baseNote, 12), 12);
        if (std::find (intervals.begin(), intervals.end(), iv) != intervals.end())
            pool.push_back (p);
    }
    return pool;
}

int countSetBits (const std::vector<bool>& mask)
{
    return (int) std::count (mask.begin(), mask.end(), true);
}

// Spreads k onsets as evenly as possible over 16 steps, then rotates them. k = 5 without rotation
// sets steps 3, 6, 9, 12 and 15; a rotation of 1 moves them to 4, 7, 10, 13 and 0.
std::array<bool, 16> buildPulseBasePattern (float intensity, KvGenreEngine& engine)
{
    const int k = intensity < 0.34f ? 5 : (intensity < 0.74f ? 7 : 9);
    const int rotation = (int) (engine() >> 30);

    std::array<bool, 16> mask {};
    for (int i = 0; i < 16; ++i)
        if ((i + 1) * k / 16 > i * k / 16)
            mask[(std::size_t) ((rotation + i) % 16)] = true;
    return mask;
}

// Repeats the 16-step base over the loop, then flips single steps towards the wanted density.
// steps must be at least 1, because step 0 may be forced on.
std::vector<bool> buildPulseOnsets (const PulseSettings& s, int steps, KvGenreEngine& engine)
{
    const auto base = buildPulseBasePattern (s.intensity, engine);
    std::vector<bool> mask ((std::size_t) steps);
    for (int i = 0; i < steps; ++i)
        mask[(std::size_t) i] = base[(std::size_t) (i % 16)];

    const float target = genreClamp (s.density + profileDensityOffset, 0.04f, 0.96f);
    const float current = (float) countSetBits (mask) / (float) (steps > 1 ? steps : 1);

    const float rate = (1.0f - s.syncopation) * 0.4f + s.motion * 0.26f + 0.5f;
    // At most one of add and remove is above zero. With density 0.5 the target is 0.45; seven
    // onsets in 16 give 0.4375, so add is 0.0125 times rate.
    const float add = std::max (target - current, 0.0f) * rate;
    const float remove = std::max (current - target, 0.0f) * rate;

    for (int i = 0; i < steps; ++i)
    {
        const bool strong = (i % 4) == 0;
        const auto index = (std::size_t) i;
        if (mask[index])
        {
            // An onset on every fourth step is kept and, through the short circuit, takes no draw.
            // The number of draws therefore depends on the base pattern.
            if (! strong && pulseChance (s.motion * 0.05f + remove, engine))
                mask[index] = false;
        }
        else
        {
            // An empty weak step weighs 0.984 against 0.5 for a strong one, so filling favours the
            // off-beats.
            const float weight = strong ? 0.5f : profileWeakStepWeight * 0.4f + 0.8f;
            if (pulseChance (weight * add + s.motion * 0.04f, engine))
                mask[index] = true;
        }
    }

    if (s.downbeat)
        mask[0] = true;
    // Thinning can empty the pattern when the downbeat is not forced; this guarantees one onset.
    if (countSetBits (mask) == 0)
        mask[0] = true;
    return mask;
}

int choosePulseOctave (const PulseSettings& s, int onset, KvGenreEngine& engine)
{
    int o = profileOctavePattern[onset % 8];
    const float jump = genreClamp ((profileOctaveWeight + 0.35f) * s.octaveJumps, 0.0f, 1.0f);
    // The second draw, for the direction, is taken only when the jump succeeds. At full
    // octaveJumps the chance is 0.77 * 0.35, about 0.27.
    if (pulseChance (jump * 0.35f, engine))
    {
        const float u = drawUnitFloat (engine);
        o += u <= 0.7f ? 1 : -1;
    }
    // In range class 0 this also cancels the upward octaves of the fixed pattern.
    return genreClamp (o, -1, s.rangeClass);
}

int pickPulseChordDegree (KvGenreEngine& engine)
{
    static constexpr double weights[3] = { 0.58, 0.27, 0.15 };
    // Positions in the scale row, not semitones: 4 is 7 semitones up in Major but 10 in Pentatonic
    // Minor.
    static constexpr int degrees[3] = { 0, 4, 2 };

    const double total = weights[0] + weights[1] + weights[2];
    const double t = drawUnit (engine) * total;
    double running = 0.0;
    for (int i = 0; i < 3; ++i)
    {
        running += weights[i];
        if (running >= t)
            return degrees[i];
    }
    return degrees[2];
}

// i is the step, n the count of onsets before it, next the following onset's step or -1. The
// degree is settled in stages, and a later stage overrides or shifts an earlier one.
PulseNoteChoice choosePulseNote (const PulseSettings& s, int i, int steps, int n, int next, bool last,
                                 KvGenreEngine& engine)
{
    PulseNoteChoice c;
    c.degree = profileDegreePattern[n % 8];
    c.octave = choosePulseOctave (s, n, engine);

    // Start of the closing zone, the last eighth of the loop but at least two steps: 14 of 16, 28
    // of 32.
    const int late = steps - std::max (steps / 8, 2);
    const bool strong = (i % 4) == 0;
    if (strong && pulseChance (s.chordTones * profileChordToneWeight * 0.55f, engine))
        c.degree = pickPulseChordDegree (engine);

    if (pulseChance ((1.0f - s.repetition * 0.55f) * s.motion, engine))
    {
        // Two named draws fix their order; inside one expression the compiler could evaluate them
        // either way round. The degree may fall below 0 here, which pulseDegreeToPitch handles.
        const float u2 = drawUnitFloat (engine);
        const float u3 = drawUnitFloat (engine);
        c.degree += (u2 <= 0.5f ? -1 : 1) * (u3 > 0.82f ? 2 : 1);
    }

    bool resolved = false;
    if (s.resolve && last && pulseChance (s.cadence, engine))
    {
        const float u = drawUnitFloat (engine);
        c.degree = u <= 0.72f ? 0 : 4;
        resolved = true;
    }
    // Skipped after a resolve, so the closing degree is not overwritten and no draw is spent.
    if (! resolved && i >= late && pulseChance (s.cadence * 0.28f, engine))
        c.degree = pickPulseChordDegree (engine);

    const float accentWeight = strong ? 0.72f : profileWeakStepWeight * 0.32f + 0.18f;
    c.accent = pulseChance (accentWeight * s.accent, engine);

    // Slides and ties need an onset on the very next step. The last onset has next = -1 and never
    // qualifies.
    if (next == i + 1)
    {
        const float slideP = s.slides ? (s.intensity + 0.55f) * profileSlideWeight : 0.0f;
        c.slide = pulseChance (slideP, engine);
        if (! c.slide)
            c.tie = pulseChance ((s.gate * 0.5f + 0.5f) * profileTieWeight, engine);
    }

    if (s.ratchets && ! c.slide && ! c.tie
        && pulseChance ((s.intensity * 0.9f + 0.35f) * profileRatchetWeight, engine))
    {
        const float u = drawUnitFloat (engine);
        c.ratchetCount = u <= 0.78f ? 2 : 3;
    }

    c.lengthFactor = c.accent ? 1.08f : 1.0f;
    if (c.slide || c.tie)
        c.lengthFactor += 0.35f;
    return c;
}

// Splits the degree into whole octaves and a row position. Base 60, Minor, degree -1, octave 0: q
// = -1, r = 6, pitch 60 + 10 - 12 = 58.
int pulseDegreeToPitch (int base, int scaleClass, int degree, int octave, int low, int high, int target)
{
    const auto& iv = pulseScaleIntervals (scaleClass);
    const int n = (int) iv.size();
    const int q = floorDiv (degree, n);
    const int r = degree - q * n;
    const int pitch = base + iv[(std::size_t) r] + 12 * (q + octave);
    if (low <= pitch && pitch <= high)
        return pitch;

    // Out of range: take the same pitch class nearest to target, the lower one on a tie. In 36..60
    // with target 48, pitch 74 becomes 50, since 38 is further away.
    const int pitchClass = positiveMod (base + iv[(std::size_t) r], 12);
    int best = -1;
    for (int p = low; p <= high; ++p)
    {
        if (positiveMod (p, 12) != pitchClass)
            continue;
        if (best < 0 || std::abs (p - target) < std::abs (best - target))
            best = p;
    }
    // A range narrower than an octave may lack the pitch class; the target itself is then used,
    // even if it is outside the scale.
    return best >= 0 ? best : genreClamp (target, low, high);
}

void emitPulseEvents (const PulseSettings& s, const PulseNoteChoice& choice, int i, int next, int prevPitch,
                      KvGenreEngine& engine, std::vector<PulseEvent>& events)
{
    static constexpr double targetShare[4] = { 0.28, 0.52, 0.58, 0.62 };
    static constexpr int leapLimit[4] = { 12, 14, 19, 24 };

    const int span = s.pitchHigh - s.pitchLow;
    const int target = s.pitchLow + (int) std::floor (span * targetShare[s.rangeClass]);
    const int chosen = pulseDegreeToPitch (s.baseNote, s.scaleClass, choice.degree, choice.octave,
                                           s.pitchLow, s.pitchHigh, target);
    int pitch = chosen;

    const int limit = leapLimit[s.rangeClass];
    // The first note is exempt, as prevPitch is then just the base note.
    if (! events.empty())
    {
        // Folds a large leap by octaves towards the previous pitch: from 40, a 60 with limit 14
        // becomes 48. Each limit is at least 12, so a fold cannot overshoot and the loop ends. If
        // folding leaves the range, the original pitch stands despite its leap.
        while (std::abs (pitch - prevPitch) > limit)
        {
            pitch += pitch > prevPitch ? -12 : 12;
            if (pitch < s.pitchLow || pitch > s.pitchHigh)
            {
                pitch = chosen;
                break;
            }
        }
    }

    double start = i * s.stepBeats;
    // Odd steps are delayed by up to 0.375 of a step: swing 0.5 with quarter-beat steps adds
    // 0.0625 beats.
    if (s.swing > 0.0f && (i % 2) == 1)
        start += s.swing * s.stepBeats * 0.5;
    start = std::max (start, 0.0);

    const bool held = choice.slide || choice.tie;
    float lf = (profileLengthWeight * 0.45f + 0.68f) * s.gate * choice.lengthFactor;
    lf = genreClamp (lf, 0.05f, held ? 1.35f : 1.0f);
    double length = lf * s.stepBeats;
    // A held note overlaps the next step by at most 0.08 of a step. At gate 1 an unaccented tie
    // reaches 0.95 * 1.35 = 1.2825 and is cut to 1.08.
    if (held && next == i + 1)
        length = std::min (lf, 1.08f) * s.stepBeats;

    const int r = std::max (choice.ratchetCount, 1);
    const double subStep = s.stepBeats / r;
    // Each repeat leaves a gap before the next: two repeats in a 0.25 step are 0.125 apart and at
    // most 0.1025 long.
    const double subLength = std::min (subStep * 0.82, length / r);

    for (int k = 0; k < r; ++k)
    {
        int v = s.baseVelocity;
        // Each ratchet repeat draws its own jitter; with jitter 0 no draw is taken.
        if (s.velocityJitter > 0)
            v += drawInt (engine, -s.velocityJitter, s.velocityJitter);
        if (i % 16 == 0)
            v += (int) std::trunc ((float) s.accentBoost * s.accent);
        else if (i % 4 == 0)
            v += (int) std::trunc ((float) s.accentBoost * s.accent * 0.62f);
        if (choice.accent)
            v += (int) std::trunc (s.accent * 20.0f);
        v = genreClamp (v, 1, 127);

        PulseEvent e;
        e.pitch = pitch;
        e.start = start + k * subStep;
        e.length = r == 1 ? length : subLength;
        e.velocity = v;
        e.channel = s.channel;
        // articulationRoleName receives this number in generatePulse. Ratchet takes precedence
        // over slide, and slide over tie.
        e.type = r > 1 ? 3 : (choice.slide ? 2 : (choice.tie ? 1 : 0));
        e.accent = choice.accent;
        e.slide = choice.slide;
        e.step = i;
        e.ratchetIndex = k;
        events.push_back (e);
    }
}

std::vector<PulseEvent> generatePulseEvents (const PulseSettings& settings)
{
    PulseSettings s = settings;
    normalizePulseSettings (s);
    KvGenreEngine engine (s.seed);

    std::vector<PulseEvent> events;
    // No scale note fits the range, so the result is empty. The pool serves only as this check;
    // pitches come from pulseDegreeToPitch.
    if (buildPulsePitchPool (s).empty())
        return events;

    const int steps = std::max (1, (int) genreRoundHalfAway (s.loopBeats / s.stepBeats));
    const auto mask = buildPulseOnsets (s, steps, engine);

    int prevPitch = s.baseNote;
    int n = 0;
    for (int i = 0; i < steps; ++i)
    {
        if (! mask[(std::size_t) i])
            continue;

        // The search stops at the loop's end without wrapping, so the final onset is recognised by
        // -1.
        int next = -1;
        for (int j = i + 1; j < steps; ++j)
            if (mask[(std::size_t) j])
            {
                next = j;
                break;
            }

        const auto choice = choosePulseNote (s, i, steps, n, next, next == -1, engine);
        emitPulseEvents (s, choice, i, next, prevPitch, engine, events);
        // The pitch actually emitted, after any folding, is what the next leap is measured from.
        if (! events.empty())
            prevPitch = events.back().pitch;
        ++n;
    }

    // Swing can put events out of order: at swing 0.75 the third ratchet of an odd step starts
    // 0.375 + 0.667 = 1.042 steps after its grid position, past the next step's start.
    std::stable_sort (events.begin(), events.end(), [] (const PulseEvent& a, const PulseEvent& b) {
        if (a.start != b.start)
            return a.start < b.start;
        return a.ratchetIndex < b.ratchetIndex;
    });
    return events;
}

//==============================================================================
void generatePulse (KvSequencer& riff, const KvGenerationPreset& preset)
{
    const auto events = generatePulseEvents (makePulseSettings (preset));

    const auto notes =
        articulatedNotesFromEvents (events, [] (const PulseEvent& e) { return articulationRoleName (e.type); });

    // Clears the riff's old articulations before the new notes are written, also when no events
    // were generated.
    riffArticulations[riff.riffIndex].clear();
    writeArticulatedNotes (riff, notes);
}
