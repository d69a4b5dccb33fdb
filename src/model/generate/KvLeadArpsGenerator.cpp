/*
 * Renders an arpeggio in two halves from a preset, a random engine and a list of allowed pitches.
 * Grid and pitch material are fixed first, without draws; type, variant, rhythms and degrees
 * follow, and both halves are rendered into one event list. That list is sorted and thinned to one
 * note per onset before it is converted and written to the riff. The same engine passes through
 * all the drawing stages, so an added, dropped or reordered draw changes what a seed produces from
 * there on.
 */
#include "model/generate/KvLeadArpsPatterns.h"

#include "model/core/KvScale.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace
{
constexpr int roleSlide = 2;
constexpr int roleRatchet = 3;
constexpr int roleLead = 7;

// Presets from the frame give at most 255 grid steps (an 8-beat loop over a riff range); the cap
// only keeps a malformed one (a step length close to 0) from overflowing the conversion.
constexpr double maxGridSteps = 65536.0;

int clampInt (int x, int low, int high) noexcept { return x < low ? low : std::min (high, x); }

// Nearest entry of an ascending list; the lower one on equal distance.
int nearestPitch (const std::vector<int>& pitches, int target)
{
    // Reads the first entry straight away, so the list must not be empty; both callers test for
    // that.
    int best = pitches.front();
    for (const int p : pitches)
        if (std::abs (p - target) < std::abs (best - target))
            best = p;
    return best;
}

bool floatChance (float p, KvGenreEngine& engine)
{
    const float u = drawUnitFloat (engine);
    return std::min (std::max (p, 0.0f), 1.0f) > u;
}

std::vector<int> scaleIntervalsForId (std::uint16_t scaleId)
{
    if (scaleId >= 1 && scaleId <= kvNumBuiltInScales)
    {
        const auto& offsets = builtInScaleTable[(size_t) scaleId - 1].offsets;
        return std::vector<int> (offsets.begin(), offsets.end());
    }
    return { 0, 2, 3, 5, 7, 8, 10 };
}

bool startsTogether (const ArpEvent& a, const ArpEvent& b) noexcept
{
    return std::fabs (a.start - b.start) <= 1e-9;
}
} // namespace

ArpHarmony buildArpHarmony (const KvGenerationPreset& preset, const std::vector<int>& scalePitches)
{
    ArpHarmony harmony;
    harmony.scalePitches = scalePitches;
    harmony.scaleIntervals = scaleIntervalsForId (preset.scaleId);

    // Pulls the base note into pitchLow..pitchHigh before it is snapped to the scale. With no
    // scale pitches the clamped note itself is the anchor, and renderArpHalf then uses it for
    // every event.
    const int centre = preset.baseNote < preset.pitchLow ? preset.pitchLow
                                                         : std::min (preset.pitchHigh, preset.baseNote);
    harmony.anchorPitch = scalePitches.empty() ? centre : nearestPitch (scalePitches, centre);
    return harmony;
}

ArpConfig makeArpConfig (const KvGenerationPreset& preset)
{
    ArpConfig config;
    config.stepBeats = preset.stepBeats > 0.0 ? preset.stepBeats : 0.25;
    config.loopBeats = preset.loopBeats > 0.0 ? preset.loopBeats : 8.0;

    const double steps = std::round (config.loopBeats / config.stepBeats);
    config.totalSteps = (int) std::clamp (steps, 1.0, maxGridSteps);
    if (std::fabs (config.loopBeats - 8.0) < 1e-9 && std::fabs (config.stepBeats - 0.25) < 1e-9)
        config.totalSteps = 32;
    // 32 steps give bars of 16; 33 also give 16, with one step left for the tail in
    // buildLeadArpsEvents. A grid of one step still gets a bar of 1, so its second half starts
    // past the grid and renders nothing.
    config.barSteps = std::max (1, config.totalSteps / 2);
    return config;
}

// For each entry the draws come in the order octave, ratchet, then per part jitter, slide and
// bend. Each is skipped when its preset switch or threshold rules it out, so the number of draws
// depends on the preset; an entry past the grid end takes none.
void renderArpHalf (std::vector<ArpEvent>& events, const ArpRhythm& rhythm, const ArpDegrees& degrees,
                    int stepOffset, int arpType, int variant, const ArpConfig& config,
                    const ArpHarmony& harmony, const KvGenerationPreset& preset, bool secondHalf,
                    KvGenreEngine& engine)
{
    const int numDegrees = (int) degrees.size();

    for (int i = 0; i < (int) rhythm.size(); ++i)
    {
        const auto& entry = rhythm[(size_t) i];
        const int gridStep = entry.step + stepOffset;
        if (gridStep >= config.totalSteps)
            continue;

        const int lengthInSteps = std::max (std::min (config.totalSteps - gridStep, entry.length), 1);
        int degree = numDegrees == 0 ? 0 : degrees[(size_t) (i % numDegrees)];

        int octave = 0;
        // Variant 4 has already raised its degrees by 7 in buildSecondArpDegrees, so in a
        // seven-note scale those degrees aim two octaves up before the pitch list limits them.
        if (secondHalf && (arpType == 8 || variant == 4 || variant == 9))
            octave = 1;
        if (preset.intensity > 0.75f && floatChance (preset.variation * 0.3f, engine))
            octave += 1;

        int pitch = harmony.anchorPitch;
        if (! harmony.scalePitches.empty())
        {
            // Folds the degree into one octave of the scale and carries the rest into the octave
            // count. With intervals 0 2 3 5 7 8 10 and base note 60, degree 9 becomes 2 an octave
            // up, 3 + 12 + 60 = 75, and degree -1 becomes 6 an octave down, 58. The loops need at
            // least one interval to end.
            const int m = (int) harmony.scaleIntervals.size();
            while (degree < 0)
            {
                degree += m;
                --octave;
            }
            while (degree >= m)
            {
                degree -= m;
                ++octave;
            }
            const int target = harmony.scaleIntervals[(size_t) degree] + 12 * octave + preset.baseNote;
            pitch = nearestPitch (harmony.scalePitches, target);
        }

        bool ratchet = false;
        if (preset.ratchets != 0 && preset.intensity > 0.68f && lengthInSteps >= 2)
        {
            ratchet = floatChance (preset.intensity * 0.25f * preset.variation + 0.1f, engine);
            // The chance above is drawn even where its result is dropped here. With bars of 16
            // this covers grid steps 28 and up, the last four of the second half.
            if (secondHalf && preset.slides != 0 && gridStep >= 2 * config.barSteps - 4)
                ratchet = false;
        }

        const int parts = ratchet ? 2 : 1;
        const double partLength = lengthInSteps * config.stepBeats / parts;
        const double onsetBase = gridStep * config.stepBeats;
        // The gate applies to each part: two steps of 0.25 beats split by a ratchet give parts of
        // 0.25, and a gate of 0.5 sounds 0.125 of each. The floor gives a gate of 0 a short note
        // instead of none.
        const double gateLength = std::max ((double) preset.gate * partLength, 0.001);
        const char* const entryRole = articulationRoleName (ratchet ? roleRatchet : roleLead);
        const bool accent = entry.weight >= 0.86f;

        for (int k = 0; k < parts; ++k)
        {
            const int weightOffset = (int) std::round (entry.weight * preset.accent * 16.0f);
            const int jitter = preset.velocityJitter != 0
                ? drawInt (engine, -preset.velocityJitter, preset.velocityJitter)
                : 0;
            const int velocity = clampInt (preset.baseVelocity + jitter + weightOffset, 1, 127);

            const double onset = k * partLength + onsetBase;
            const double length = std::min (config.loopBeats - onset, gateLength);

            const char* role = entryRole;
            if (secondHalf && ! ratchet && preset.slides != 0 && preset.intensity > 0.7f
                && floatChance (preset.variation * 0.12f + 0.05f, engine))
                role = articulationRoleName (roleSlide);

            // The output is discarded and leaves this note unchanged, but taking it moves the
            // engine on, so later draws depend on it.
            if (preset.bends != 0 && preset.intensity > 0.82f && floatChance (preset.variation * 0.04f, engine))
                (void) engine();

            if (length > 0.0 && onset >= 0.0 && onset < config.loopBeats)
                events.push_back ({ onset, length, pitch, velocity, gridStep, k, accent, role });
        }
    }
}

std::vector<ArpEvent> sortAndCleanArpEvents (std::vector<ArpEvent> events)
{
    std::stable_sort (events.begin(), events.end(), [] (const ArpEvent& a, const ArpEvent& b) {
        if (! startsTogether (a, b))
            return a.start < b.start;
        return a.partIndex < b.partIndex;
    });

    std::vector<ArpEvent> cleaned;
    cleaned.reserve (events.size());
    for (const auto& event : events)
    {
        if (! cleaned.empty() && startsTogether (cleaned.back(), event))
        {
            if (event.velocity > cleaned.back().velocity)
                cleaned.back() = event;
            continue;
        }
        // Checking the last kept event is enough, because each earlier one was already cut at its
        // own successor. A note at 1.0 lasting 0.5 beats is left with 0.25 when the next starts at
        // 1.25.
        if (! cleaned.empty() && cleaned.back().start + cleaned.back().length > event.start)
            cleaned.back().length = std::max (event.start - cleaned.back().start, 0.001);
        cleaned.push_back (event);
    }
    return cleaned;
}

std::vector<ArpEvent> buildLeadArpsEvents (const KvGenerationPreset& preset, KvGenreEngine& engine,
                                           const std::vector<int>& scalePitches)
{
    const ArpConfig config = makeArpConfig (preset);
    const ArpHarmony harmony = buildArpHarmony (preset, scalePitches);

    const int arpType = pickArpType (preset, engine);
    const int variant = pickArpVariant (arpType, preset, engine);

    const ArpRhythm firstRhythm = buildArpRhythm (arpType, config, preset, engine);
    const ArpRhythm secondRhythm = buildSecondArpRhythm (firstRhythm, variant, config, preset);
    const ArpDegrees firstDegrees = buildArpDegrees (arpType, (int) firstRhythm.size(), engine);
    const ArpDegrees secondDegrees = buildSecondArpDegrees (firstDegrees, variant, (int) secondRhythm.size());

    std::vector<ArpEvent> events;
    events.reserve (64);
    renderArpHalf (events, firstRhythm, firstDegrees, 0, arpType, variant, config, harmony, preset, false, engine);
    renderArpHalf (events, secondRhythm, secondDegrees, config.barSteps, arpType, variant, config, harmony,
                   preset, true, engine);

    // An odd step count leaves one step after the two bars. The limit of 1 then drops the entry at
    // step 4 and cuts the one at step 0 to a single step, so the tail is one entry on degree 4,
    // rendered with the second-half rules.
    if (2 * config.barSteps < config.totalSteps)
    {
        const ArpRhythm tail = normalizeArpRhythm ({ { 0, 2, 0.86f }, { 4, 2, 0.78f } },
                                                   config.totalSteps - 2 * config.barSteps);
        ArpDegrees tailDegrees;
        for (size_t i = 0; i < tail.size(); ++i)
            tailDegrees.push_back (i % 2 == 0 ? 4 : 0);
        renderArpHalf (events, tail, tailDegrees, 2 * config.barSteps, arpType, variant, config, harmony,
                       preset, true, engine);
    }

    return sortAndCleanArpEvents (std::move (events));
}

std::vector<ArticulatedNote> leadArpsNotesFromEvents (const std::vector<ArpEvent>& events)
{
    std::vector<ArticulatedNote> notes;
    notes.reserve (events.size());
    for (const auto& event : events)
    {
        // Written as a negated comparison so that a NaN length is skipped too.
        if (! (event.length > 0.0))
            continue;

        const auto record =
            generatedArticulation (event.velocity, event.accent, event.partIndex, event.step, event.role);
        ArticulatedNote out;
        if (articulatedNoteFromBeats (event.start, event.length, event.pitch, record, out))
            notes.push_back (out);
    }
    return notes;
}

void generateLeadArps (KvSequencer& riff, const KvGenerationPreset& preset, KvGenreEngine& engine,
                       const std::vector<int>& scalePitches)
{
    // The events come in start order, so a full riff only loses the latest notes.
    writeArticulatedNotes (riff, leadArpsNotesFromEvents (buildLeadArpsEvents (preset, engine, scalePitches)));
}
