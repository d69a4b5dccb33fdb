/*
 * Turns a preset into a one-note-at-a-time riff from a small set of 16-step rhythm tables. A
 * seeded draw picks one table, which is thinned and extended into a first bar, then varied into a
 * second, and the two bars alternate over the loop. Their rows become events timed in beats, which
 * are sorted, reduced to one per start, trimmed, and written to the riff as notes with
 * articulation records. One random generator runs through these steps, so adding, dropping or
 * reordering a draw changes what follows it for the same seed.
 */
#include "model/generate/KvGuitarGenerator.h"

#include "model/core/KvScale.h"
#include "model/riff/KvSequencer.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace
{
constexpr std::int32_t AP = guitarRoleAccentPalm;
constexpr std::int32_t PM = guitarRolePalmMute;
constexpr std::int32_t OP = guitarRoleOpen;
constexpr std::int32_t LD = guitarRoleLead;
constexpr std::int32_t HY = guitarRoleHybrid;

// Flags of a pattern row, in the column order of GuitarRow.
constexpr int A = 1, T = 2, V = 4, S = 8;

// Packs the four booleans of a GuitarRow into one flags column to keep the tables short; toRow
// unpacks them. Both are filled by position, so the column order matters.
struct PatternRow
{
    std::int32_t step, length, interval, role;
    int flags;
};

GuitarRow toRow (const PatternRow& r)
{
    return { r.step, r.length, r.interval, r.role, (r.flags & A) != 0, (r.flags & T) != 0,
             (r.flags & V) != 0, (r.flags & S) != 0 };
}

// Steps count from 0 to 15 within the bar and intervals are semitones from the anchor pitch. An
// index out of range takes the nearest end of the table list.
const std::vector<PatternRow>& patternRows (int index)
{
    static const std::vector<PatternRow> patterns[numGuitarPatterns] = {
        { { 0, 1, 0, AP, A }, { 1, 1, 0, PM, T | V }, { 2, 1, 0, PM, T | V }, { 4, 1, 3, OP, V }, { 6, 1, 5, OP, T | V }, { 8, 1, 0, AP, A }, { 10, 2, 7, OP, A | V }, { 13, 1, 0, PM, T | V }, { 14, 1, 3, OP, T | V } },

        { { 0, 2, 0, AP, A }, { 3, 1, 0, PM, T | V }, { 5, 1, 3, OP, V }, { 6, 1, 5, OP, T | V }, { 8, 1, 0, PM, A }, { 10, 1, 6, LD, A | T | V }, { 12, 2, 7, OP, A | V }, { 15, 1, 0, PM, T | V } },

        { { 0, 1, 0, HY, A }, { 2, 1, 0, PM, T | V }, { 3, 1, 12, OP, A | V }, { 5, 1, 10, OP, V }, { 6, 1, 7, PM, T | V }, { 8, 1, 0, HY, A }, { 11, 1, 3, OP, T | V }, { 13, 1, 0, PM, T | V }, { 14, 1, 6, HY, A | V } },

        { { 0, 1, 0, PM, 0 }, { 2, 2, 3, LD, V | S }, { 5, 1, 5, LD, T | V }, { 6, 2, 7, LD, A | V }, { 10, 1, 0, PM, T | V }, { 11, 1, 0, PM, T | V }, { 13, 1, 7, OP, V }, { 14, 2, 10, LD, A | V } },

        { { 0, 1, 0, AP, A }, { 2, 1, 7, OP, V }, { 4, 1, 10, LD, V }, { 6, 2, 12, LD, A | V }, { 9, 1, 0, PM, T | V }, { 10, 1, 7, PM, T | V }, { 12, 1, 5, OP, V }, { 14, 2, 3, LD, A | V } },
    };
    return patterns[std::clamp (index, 0, numGuitarPatterns - 1)];
}

// The row every bar falls back to: an accented palm-muted root on the downbeat.
GuitarRow downbeatRow() { return { 0, 1, 0, AP, true, false, false, false }; }

// Unlike std::clamp, this stays defined when low is above high: x below low gives low, and other
// values give high.
std::int32_t clampInt (std::int32_t x, std::int32_t low, std::int32_t high) noexcept
{
    return x < low ? low : std::min (high, x);
}

float clampUnit (float x) noexcept { return std::min (std::max (x, 0.0f), 1.0f); }

// The list must not be empty. The strict comparison keeps the earlier, lower pitch on a tie: with
// 60 and 62, a target of 61 gives 60.
std::int32_t nearestOf (const std::vector<std::int32_t>& ascending, std::int32_t target)
{
    std::int32_t best = ascending.front();
    for (const auto p : ascending)
        if (std::abs (p - target) < std::abs (best - target))
            best = p;
    return best;
}

// The % operator keeps the sign of the dividend, so -1 would stay -1; adding 12 and reducing again
// gives 11.
int positiveMod12 (int x) noexcept { return ((x % 12) + 12) % 12; }

// Stability matters: rows on the same step keep their insertion order, and the duplicate passes
// that follow decide by that order which row survives.
void sortRowsByStep (std::vector<GuitarRow>& rows)
{
    std::stable_sort (rows.begin(), rows.end(),
                      [] (const GuitarRow& a, const GuitarRow& b) { return a.step < b.step; });
}

// A count of generator steps from a beat quotient. Presets from the frame give at most 255 (an
// 8-beat loop over a riff range); the bounds keep a malformed step length (0, negative, tiny, not
// a number) from breaking the conversion or building millions of events that are never written.
constexpr double maxGeneratorSteps = 65536.0;

std::int32_t toStepCount (double steps) noexcept
{
    // Written as a negation so that not-a-number also ends up here and gives 1.
    if (! (steps >= 1.0))
        return 1;
    // The bound is applied before the cast, because converting an infinite or too large double to
    // int32 is undefined.
    return (std::int32_t) std::min (steps, maxGeneratorSteps);
}

// Starts are floating-point products of step and step length, so equality is tested with a
// tolerance far below the length of a usable step.
bool startsTogether (const GuitarEvent& a, const GuitarEvent& b) noexcept
{
    return std::fabs (a.start - b.start) <= 1e-9;
}

// Limits the gate to 0.05..1, so a gate of zero still leaves a sounding note and a note does not
// outlast its row's length.
double gateFactor (const KvGenerationPreset& preset) noexcept
{
    return std::max (std::min (std::max (preset.gate, 0.0f), 1.0f), 0.05f);
}
} // namespace

// Codes above 9 take the palm-mute name instead of the "Normal" that articulationRoleName gives to
// unknown codes.
const char* guitarRoleName (std::int32_t roleCode)
{
    return articulationRoleName (roleCode > 9 ? (int) guitarRolePalmMute : (int) roleCode);
}

std::vector<GuitarRow> guitarPattern (int index)
{
    std::vector<GuitarRow> rows;
    for (const auto& r : patternRows (index))
        rows.push_back (toRow (r));
    return rows;
}

// Lists, in ascending order, the pitches of the preset's range whose distance from baseNote is a
// scale degree. The result has at least one entry: if nothing matches, it is baseNote clamped to
// the range.
std::vector<std::int32_t> guitarScalePitches (const KvGenerationPreset& preset)
{
    std::vector<int> degrees { 0, 2, 3, 5, 7, 8, 10 };
    // Scale ids count from 1 while the table counts from 0. Id 0 and ids past the built-in scales
    // keep the seven default degrees above.
    if (preset.scaleId >= 1 && preset.scaleId <= kvNumBuiltInScales)
    {
        const auto& offsets = builtInScaleTable[(size_t) preset.scaleId - 1].offsets;
        degrees.assign (offsets.begin(), offsets.end());
    }

    std::vector<std::int32_t> pitches;
    for (std::int32_t p = preset.pitchLow; p <= preset.pitchHigh; ++p)
        if (std::find (degrees.begin(), degrees.end(), positiveMod12 (p - preset.baseNote)) != degrees.end())
            pitches.push_back (p);

    if (pitches.empty())
        pitches.push_back (clampInt (preset.baseNote, preset.pitchLow, preset.pitchHigh));
    return pitches;
}

// Brings a pitch into the range by whole octaves first, which keeps its pitch class, then snaps it
// to the nearest listed pitch.
std::int32_t fitGuitarPitch (std::int32_t x, const KvGenerationPreset& preset,
                             const std::vector<std::int32_t>& pitches)
{
    const std::int32_t low = preset.pitchLow;
    const std::int32_t high = preset.pitchHigh;
    // Adds the fewest octaves that reach low. With low 48, 36 gains 12 and becomes 48, while 30
    // gains 12 * (17 / 12) + 12 = 24 and becomes 54.
    if (x < low)
        x += 12 * ((low - x - 1) / 12) + 12;
    if (x > high)
        x -= 12 * ((x - high - 1) / 12) + 12;
    // In a range narrower than an octave the two shifts can cancel out: with 48..52, 47 goes to 59
    // and back to 47, and the clamp makes it 48.
    x = clampInt (x, low, high);
    return pitches.empty() ? x : nearestOf (pitches, x);
}

// Chooses the pitch that row intervals are added to: the note of baseNote's pitch class nearest to
// a point a third of the way up the range. For 48..84 the target is 48 + 11.88, rounded to 60, so
// a base note of 60 gives 60.
std::int32_t guitarAnchorPitch (const KvGenerationPreset& preset, const std::vector<std::int32_t>& pitches)
{
    const auto target = (std::int32_t) std::round (preset.pitchLow + (preset.pitchHigh - preset.pitchLow) * 0.33);
    std::int32_t anchor = pitches.empty() ? target : nearestOf (pitches, target);

    const int rootClass = positiveMod12 (preset.baseNote);
    bool found = false;
    std::int32_t best = 0;
    for (std::int32_t p = preset.pitchLow; p <= preset.pitchHigh; ++p)
        if (positiveMod12 (p) == rootClass && (! found || std::abs (p - target) < std::abs (best - target)))
        {
            best = p;
            found = true;
        }
    // A root inside the range wins over the nearest scale pitch, which stays as the anchor when
    // the range holds no root.
    if (found)
        anchor = best;

    return anchor < preset.pitchLow ? preset.pitchLow : std::min (preset.pitchHigh, anchor);
}

// Drops some thinnable rows at random; steps 0 and 8 are exempt, so the main beats survive. Only
// rows that can be dropped consume a draw.
std::vector<GuitarRow> thinGuitarRows (const std::vector<GuitarRow>& rows, const KvGenerationPreset& preset,
                                       GuitarRandom& random)
{
    // Chance that a thinnable row stays. Density 0.7 and intensity 0.64 give 0.476 + 0.18 + 0.115,
    // about 0.77.
    const float keep = clampUnit (preset.density * 0.68f + 0.18f + preset.intensity * 0.18f);

    std::vector<GuitarRow> kept;
    for (auto row : rows)
    {
        // Quiet presets get a tamer bar: wide intervals shrink to 7 or -5 (12 becomes 7), the
        // tritone 6 becomes 5, lead and hybrid roles fall back to open or palm-muted, and slides
        // are removed.
        if (preset.intensity <= 0.34f)
        {
            if (row.interval > 7 || row.interval < -7)
                row.interval = row.interval < 1 ? -5 : 7;
            if (row.interval == 6)
                row.interval = 5;
            if (row.role == guitarRoleLead || row.role == guitarRoleHybrid)
                row.role = row.accent ? guitarRoleOpen : guitarRolePalmMute;
            row.slide = false;
        }

        if (row.thinnable && row.step != 0 && row.step != 8)
        {
            const float u = random.unit();
            if (! (keep > u))
                continue;
        }
        kept.push_back (row);
    }

    if (std::none_of (kept.begin(), kept.end(), [] (const GuitarRow& r) { return r.step == 0; }))
        kept.push_back (downbeatRow());
    sortRowsByStep (kept);
    return kept;
}

// Adds up to two rows to busier bars. The one on step 7 depends on a draw, taken only above
// intensity 0.62; the one on step 15 is certain above 0.72 and uses no draw.
void addGuitarExtraRows (std::vector<GuitarRow>& rows, const KvGenerationPreset& preset, GuitarRandom& random)
{
    if (preset.intensity > 0.62f)
    {
        const float p = clampUnit (preset.syncopation * 0.35f + 0.25f);
        const float u = random.unit();
        if (p > u)
            rows.push_back ({ 7, 1, 0, guitarRolePalmMute, false, true, true, false });
    }
    if (preset.intensity > 0.72f)
        rows.push_back ({ 15, 1, 7, guitarRoleOpen, true, true, true, false });

    sortRowsByStep (rows);

    std::vector<GuitarRow> unique;
    for (const auto& row : rows)
    {
        if (! unique.empty() && unique.back().step == row.step)
        {
            // On a shared step the later row wins unless that would replace an accented row with
            // an unaccented one. In the second table, the added accented row on step 15 replaces
            // the plain palm mute there.
            if (row.accent || ! unique.back().accent)
                unique.back() = row;
            continue;
        }
        unique.push_back (row);
    }
    rows = std::move (unique);
}

// Derives the second bar from the finished first one: variable rows may change interval and role,
// and the end of the bar is overlaid with a fill that leads back to the next downbeat.
std::vector<GuitarRow> varyGuitarBar (const std::vector<GuitarRow>& rows, const KvGenerationPreset& preset,
                                      GuitarRandom& random)
{
    const float intensity = preset.intensity;
    // Chance that a variable row changes. Variation 0.2 and intensity 0.64 give 0.14 + 0.224,
    // about 0.36.
    const float change = clampUnit (preset.variation * 0.7f + intensity * 0.35f);

    std::vector<GuitarRow> bar;
    for (auto row : rows)
    {
        // Clears the last four steps for the fill. At intensity 0.24 or less the old rows stay,
        // and the fill replaces just those whose step it shares.
        if (row.step >= 12 && intensity > 0.24f)
            continue;

        if (row.variable)
        {
            const float u1 = random.unit();
            if (change > u1)
            {
                // The first half of the bar needs a second draw to change interval, so it stays
                // closer to the first bar than the second half does. The 9 must not exceed the
                // size of guitarVariationIntervals.
                if (row.step < 8)
                {
                    const float u2 = random.unit();
                    if (0.45f > u2)
                        row.interval = guitarVariationIntervals[random.index (9)];
                }
                else
                {
                    row.interval = guitarVariationIntervals[random.index (9)];
                }

                if (intensity > 0.55f)
                {
                    const float u3 = random.unit();
                    if (0.35f > u3)
                        row.role = row.role == guitarRolePalmMute ? guitarRoleOpen : guitarRoleLead;
                }
            }
        }

        // Overrides any interval drawn above. It comes after the draws, so the random sequence
        // does not depend on it.
        if (row.step == 10 && intensity > 0.5f)
            row.interval = 5;

        bar.push_back (row);
    }

    if (intensity < 0.35f)
    {
        bar.push_back ({ 12, 1, 5, guitarRoleOpen, false, false, true, false });
        bar.push_back ({ 14, 1, 3, guitarRoleOpen, false, false, true, false });
    }
    else
    {
        bar.push_back ({ 11, 1, 7, guitarRoleOpen, true, false, true, false });
        bar.push_back ({ 12, 1, intensity > 0.72f ? 12 : 5, guitarRoleLead, true, false, true, false });
        bar.push_back ({ 14, 1, 3, guitarRoleLead, false, false, true, false });
    }
    bar.push_back ({ 15, 1, 0, guitarRoleAccentPalm, true, false, false, false });

    sortRowsByStep (bar);

    std::vector<GuitarRow> unique;
    for (const auto& row : bar)
    {
        // Here the last row added wins, whatever its accent. The fill rows were appended last and
        // the sort is stable, so they replace bar rows on the same step, such as a row on step 11.
        if (! unique.empty() && unique.back().step == row.step)
            unique.back() = row;
        else
            unique.push_back (row);
    }
    return unique;
}

std::int32_t guitarRowVelocity (const GuitarRow& row, const KvGenerationPreset& preset, GuitarRandom& random)
{
    const std::int32_t j = preset.velocityJitter;
    // Uniform over -j..j: for 12, an index among 25 values shifted down by 12. Without jitter no
    // draw is taken, which shifts the later draws.
    const std::int32_t jitter = j > 0 ? -j + (std::int32_t) random.index ((std::uint32_t) (2 * j + 1)) : 0;

    // Stronger beats get more weight, by the row's place in its bar rather than in the loop. An
    // accented downbeat has weight 1.65; with accent 0.7 the boost is 0.7 * 1.65 * 18 = 20.79,
    // rounded to 21.
    float weight = 0.0f;
    if (row.step % 16 == 0)
        weight = 1.0f;
    else if (row.step % 4 == 0)
        weight = 0.55f;
    else if (row.step % 2 == 0)
        weight = 0.22f;
    if (row.accent)
        weight += 0.65f;

    const float accent = std::min (std::max (preset.accent, 0.0f), 1.0f);
    const auto boost = (std::int32_t) std::round (accent * weight * 18.0f);
    return clampInt (preset.baseVelocity + boost + jitter, 1, 127);
}

void addGuitarNote (std::vector<GuitarEvent>& events, const GuitarRow& row, std::int32_t step,
                    const KvGenerationPreset& preset, const std::vector<std::int32_t>& pitches,
                    std::int32_t anchor, GuitarRandom& random)
{
    const double t = step * preset.stepBeats;
    // Returns before the velocity draw, so a row outside the loop leaves the random sequence
    // untouched.
    if (t < 0.0 || t >= preset.loopBeats)
        return;

    const std::int32_t pitch = fitGuitarPitch (anchor + row.interval, preset, pitches);
    // The gated length is at least a tenth of a step and ends no later than the loop. Gate 0.8, a
    // quarter-beat step and row length 2 give 0.4 beats.
    const double length = std::min (preset.loopBeats - t,
                                    std::max (gateFactor (preset) * preset.stepBeats * std::max (row.length, 1),
                                              0.1 * preset.stepBeats));
    const std::int32_t velocity = guitarRowVelocity (row, preset, random);
    // The slide role replaces the row's own role only when the preset allows slides; otherwise the
    // row keeps its role.
    const std::int32_t role = (row.slide && preset.slides != 0) ? (std::int32_t) guitarRoleSlide : row.role;

    events.push_back ({ t, length, pitch, velocity, step, 0, row.accent, role });
}

// Makes the events monophonic and keeps them inside the loop. The order matters: the duplicate and
// trimming passes compare neighbours, so they need the sorted list, and trimming must see the
// starts that remain after duplicates are gone.
void finishGuitarEvents (std::vector<GuitarEvent>& events, const KvGenerationPreset& preset)
{
    const double end = std::max (preset.loopBeats, 0.25);

    events.erase (std::remove_if (events.begin(), events.end(), [end] (const GuitarEvent& e) { return e.start < 0.0 || e.start >= end || e.length <= 0.0; }),
                  events.end());

    std::stable_sort (events.begin(), events.end(), [] (const GuitarEvent& a, const GuitarEvent& b) {
        if (! startsTogether (a, b))
            return a.start < b.start;
        return a.ratchetIndex < b.ratchetIndex;
    });

    std::vector<GuitarEvent> kept;
    kept.reserve (events.size());
    for (const auto& e : events)
    {
        if (! kept.empty() && startsTogether (kept.back(), e))
        {
            // Same rule as in addGuitarExtraRows: the later event wins unless it is unaccented and
            // the kept one is accented.
            if (! (! e.accent && kept.back().accent))
                kept.back() = e;
            continue;
        }
        kept.push_back (e);
    }

    if (preset.trimToNext != 0)
        for (size_t i = 0; i < kept.size(); ++i)
        {
            // The last event is trimmed against the loop end. A 0.4-beat note whose successor
            // starts 0.25 beats later is cut to 0.25.
            const double next = i + 1 < kept.size() ? kept[i + 1].start : end;
            kept[i].length = std::min (kept[i].length, std::max (next - kept[i].start, 0.0001));
        }

    for (auto& e : kept)
    {
        e.pitch = clampInt (e.pitch, preset.pitchLow, preset.pitchHigh);
        e.velocity = clampInt (e.velocity, 1, 127);
        e.length = std::min (std::max (end - e.start, 0.0), std::max (e.length, 0.0001));
    }

    kept.erase (std::remove_if (kept.begin(), kept.end(), [] (const GuitarEvent& e) { return e.length <= 0.0; }),
                kept.end());
    events = std::move (kept);
}

std::vector<GuitarEvent> buildGuitarEvents (const KvGenerationPreset& preset)
{
    GuitarRandom random (preset.seed);
    const auto pitches = guitarScalePitches (preset);
    const auto anchor = guitarAnchorPitch (preset, pitches);

    // The draw order from here is part of the result: pattern choice, thinning, extra rows, second
    // bar, then ratchets and velocities event by event.
    const auto pattern = guitarPattern ((int) random.index (numGuitarPatterns));
    auto rowsA = thinGuitarRows (pattern, preset, random);
    addGuitarExtraRows (rowsA, preset, random);
    const auto rowsB = varyGuitarBar (rowsA, preset, random);

    // An 8-beat loop with quarter-beat steps has 32 steps in bars of 16. Both counts are at least
    // 1, so the loop below advances and the division by stepsPerBar is valid.
    const std::int32_t totalSteps = toStepCount (std::ceil (preset.loopBeats / preset.stepBeats));
    const std::int32_t stepsPerBar = toStepCount (std::round (4.0 / preset.stepBeats));

    std::vector<GuitarEvent> events;
    events.reserve (64);

    for (std::int32_t offset = 0; offset < totalSteps; offset += stepsPerBar)
    {
        // Even bars use the first version and odd bars the varied one.
        const auto& rows = ((offset / stepsPerBar) % 2 == 1) ? rowsB : rowsA;
        for (const auto& row : rows)
        {
            const std::int32_t step = row.step + offset;
            if (step >= totalSteps)
                continue;

            if (preset.ratchets != 0 && preset.intensity > 0.68f && row.step != 0 && row.step != 8)
            {
                // At intensity 0.8 the chance is 0.064 + 0.055, about 0.12. The draw is taken only
                // for rows that pass the test above.
                const float p = clampUnit (preset.intensity * 0.08f + 0.055f);
                const float u = random.unit();
                if (p > u)
                {
                    const std::int32_t pitch = fitGuitarPitch (anchor + row.interval, preset, pitches);
                    for (std::int32_t k = 0; k < 2; ++k)
                    {
                        // The two hits share one step number and start half a step apart. With
                        // gate 0.8 and a quarter-beat step they start 0.125 beats apart and last
                        // 0.1 each.
                        const double t = step * preset.stepBeats + k * preset.stepBeats * 0.5;
                        if (t < 0.0 || t >= preset.loopBeats)
                            continue;
                        const double length = std::min (preset.loopBeats - t,
                                                        gateFactor (preset) * preset.stepBeats * 0.5);
                        const std::int32_t velocity = guitarRowVelocity (row, preset, random);
                        // Only the first hit carries the accent flag, though guitarRowVelocity
                        // raises both for an accented row. Each hit has its own velocity draw.
                        if (length > 0.0)
                            events.push_back ({ t, length, pitch, velocity, step, k, k == 0 && row.accent,
                                                guitarRoleRatchet });
                    }
                    continue;
                }
            }

            addGuitarNote (events, row, step, preset, pitches, anchor, random);
        }
    }

    // Falls back to a single downbeat note. With a loop of zero beats or less, addGuitarNote
    // refuses that too and the result stays empty.
    if (events.empty())
        addGuitarNote (events, downbeatRow(), 0, preset, pitches, anchor, random);

    finishGuitarEvents (events, preset);
    return events;
}

std::vector<ArticulatedNote> guitarNotesFromEvents (const std::vector<GuitarEvent>& events)
{
    return articulatedNotesFromEvents (events, [] (const GuitarEvent& e) { return guitarRoleName (e.role); });
}

void generateGuitar (KvSequencer& riff, const KvGenerationPreset& preset, bool /*variant*/)
{
    // Everything is decided before the riff is touched; the preset alone, with its seed,
    // determines the notes.
    const auto notes = guitarNotesFromEvents (buildGuitarEvents (preset));

    {
        const juce::ScopedLock sl (riff.lock);
        // Records are matched to notes by position, so leftovers must go before
        // writeArticulatedNotes appends. A JUCE critical section is re-entrant, so a caller may
        // already hold this lock.
        riffArticulations[riff.riffIndex].clear();
    }
    writeArticulatedNotes (riff, notes);
}
