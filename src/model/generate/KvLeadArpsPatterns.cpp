/*
 * Chooses and builds the rhythms and scale degrees of an arpeggio in two halves. A weighted draw
 * picks the arp type, the type narrows the choice of variant, and the variant decides how the
 * second half is made. Rhythms start from fixed tables, may be thinned, thickened or shifted, and
 * pass through one normalising step that leaves them sorted, without overlaps and inside the bar.
 * Degrees come from one list per type and are fitted to the number of rhythm entries.
 */
#include "model/generate/KvLeadArpsPatterns.h"

#include "model/generate/KvGenreGenerator.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace
{
struct RhythmForms
{
    ArpRhythm shortForm;
    ArpRhythm longForm;
};

const std::array<RhythmForms, numArpRhythmTables>& rhythmTables()
{
    // Built on the first call and kept until the program ends, so the references that
    // arpRhythmTable returns stay valid.
    static const std::array<RhythmForms, numArpRhythmTables> tables { {
        // R1
        { { { 0, 1, 0.74f }, { 1, 1, 0.70f }, { 2, 2, 0.86f }, { 5, 1, 0.82f }, { 6, 2, 0.90f } },
          { { 0, 1, 0.72f }, { 1, 1, 0.70f }, { 2, 2, 0.86f }, { 5, 1, 0.82f }, { 6, 2, 0.74f }, { 8, 1, 0.68f }, { 9, 1, 0.76f }, { 10, 1, 0.86f }, { 12, 2, 0.94f }, { 14, 2, 0.78f } } },
        // R2
        { { { 0, 3, 0.84f }, { 3, 2, 0.72f }, { 6, 2, 0.88f } },
          { { 0, 3, 0.82f }, { 3, 3, 0.76f }, { 6, 2, 0.88f }, { 9, 2, 0.76f }, { 11, 1, 0.70f }, { 12, 2, 0.86f }, { 14, 2, 0.78f } } },
        // R3
        { { { 0, 2, 0.80f }, { 4, 2, 0.88f }, { 6, 2, 0.72f } },
          { { 0, 2, 0.80f }, { 4, 1, 0.66f }, { 5, 1, 0.76f }, { 8, 2, 0.88f }, { 12, 2, 0.74f } } },
        // R4
        { { { 0, 3, 0.88f }, { 3, 3, 0.92f }, { 6, 2, 0.82f } },
          { { 0, 3, 0.90f }, { 3, 3, 0.94f }, { 6, 2, 0.84f }, { 8, 3, 0.86f }, { 11, 1, 0.78f }, { 12, 2, 0.80f }, { 14, 2, 0.88f } } },
        // R5
        { { { 1, 1, 0.70f }, { 2, 1, 0.72f }, { 3, 1, 0.80f }, { 4, 2, 0.88f }, { 6, 1, 0.74f }, { 7, 1, 0.82f } },
          { { 1, 1, 0.68f }, { 2, 1, 0.72f }, { 3, 1, 0.76f }, { 4, 2, 0.88f }, { 6, 1, 0.78f }, { 7, 1, 0.72f }, { 9, 1, 0.70f }, { 10, 1, 0.76f }, { 11, 1, 0.82f }, { 12, 2, 0.78f }, { 14, 2, 0.88f } } },
        // R6
        { { { 0, 1, 0.94f }, { 2, 1, 0.86f }, { 4, 1, 0.92f }, { 6, 1, 0.84f } },
          { { 0, 1, 0.96f }, { 2, 1, 0.88f }, { 4, 1, 0.90f }, { 6, 1, 0.98f }, { 8, 1, 0.78f }, { 10, 1, 0.86f }, { 12, 2, 0.92f }, { 15, 1, 0.82f } } },
        // R7
        { { { 0, 1, 0.74f }, { 1, 1, 0.70f }, { 3, 1, 0.84f }, { 4, 2, 0.88f }, { 7, 1, 0.78f } },
          { { 0, 1, 0.74f }, { 1, 1, 0.70f }, { 3, 1, 0.84f }, { 4, 2, 0.88f }, { 7, 1, 0.72f }, { 8, 1, 0.70f }, { 10, 1, 0.68f }, { 11, 1, 0.78f }, { 13, 1, 0.92f }, { 14, 1, 0.76f }, { 15, 1, 0.78f } } },
        // R8
        { { { 0, 1, 0.96f }, { 2, 1, 0.90f }, { 4, 2, 0.94f }, { 6, 2, 0.88f } },
          { { 0, 1, 0.96f }, { 2, 1, 0.90f }, { 4, 2, 0.94f }, { 8, 1, 0.88f }, { 10, 1, 0.82f }, { 12, 2, 0.92f } } },
    } };
    return tables;
}

const std::array<ArpDegrees, numArpTypes>& degreeLists()
{
    static const std::array<ArpDegrees, numArpTypes> lists { {
        { 0, 2, 4, 7, 6, 4, 3, 4, 6, 7 },
        { 0, 2, 4, 5, 4, 2, 1, 2, 4 },
        { 0, 2, 4, 5, 4, 2, 1 },
        { 0, 4, 2, 5, 4, 1, 2, 0 },
        { 0, 7, 4, 5, 2, 4, 0, 7 },
        { 0, 2, 4, 2, 1, 0 },
        { 0, 2, 4, 6, 4, 5, 4, 2 },
        { 0, 2, 4, 6, 7, 5, 4, 2 },
        { 0, 0, 4, 6, 4, 7, 4, 0 },
    } };
    return lists;
}

float clampUnit (float p) noexcept { return std::min (std::max (p, 0.0f), 1.0f); }

// Probability test: p clamped to 0..1 against one single-precision unit draw.
bool floatChance (float p, KvGenreEngine& engine)
{
    const float u = drawUnitFloat (engine);
    return clampUnit (p) > u;
}
} // namespace

const ArpRhythm& arpRhythmTable (int table, bool longForm)
{
    const auto& forms = rhythmTables()[(size_t) std::clamp (table, 1, numArpRhythmTables) - 1];
    return longForm ? forms.longForm : forms.shortForm;
}

ArpRhythm arpRhythmOfBar (int table, const ArpConfig& config)
{
    // A bar of 12 takes the long form and loses its entries from step 12 on. The tables end at
    // step 16, so a longer bar is left empty after that; the pattern does not repeat.
    return normalizeArpRhythm (arpRhythmTable (table, config.barSteps > 8), config.barSteps);
}

const ArpDegrees& arpDegreeList (int arpType)
{
    return degreeLists()[(size_t) std::clamp (arpType, 0, numArpTypes - 1)];
}

int pickArpWeighted (const float* weights, int count, KvGenreEngine& engine)
{
    const std::uint32_t x = engine();
    float total = 0.0f;
    for (int i = 0; i < count; ++i)
        total += std::max (weights[i], 0.0f);

    // The top 24 bits fit a float exactly and give a fraction below 1, scaled here to the weight
    // sum. With weights 1, 1 and 2, a fraction of 0.5 gives t = 2, which the running sum reaches
    // at index 1. If all weights are 0, the result is index 0.
    const float t = (float) (x >> 8) * (1.0f / 16777216.0f) * total;
    float running = 0.0f;
    for (int i = 0; i < count; ++i)
    {
        running += std::max (weights[i], 0.0f);
        if (running >= t)
            return i;
    }
    return count - 1;
}

int pickArpType (const KvGenerationPreset& preset, KvGenreEngine& engine)
{
    const float density = preset.density;
    const float syncopation = preset.syncopation;
    const float intensity = preset.intensity;
    const float variation = preset.variation;

    // The constant part of each weight keeps every type possible for settings in 0..1. Intensity
    // tips the balance between types 4 and 5: at 0 they weigh 0.07 and 0.26, at 1 they weigh 0.19
    // and 0.12.
    const float weights[numArpTypes] = {
        density * 0.08f + 0.1f,
        syncopation * 0.05f + 0.12f,
        (1.0f - density) * 0.1f + 0.13f,
        syncopation * 0.08f + 0.1f,
        intensity * 0.12f + 0.07f,
        (1.0f - intensity) * 0.14f + 0.12f,
        variation * 0.06f + 0.08f,
        intensity * 0.06f + 0.1f,
        intensity * 0.14f + 0.08f,
    };
    return pickArpWeighted (weights, numArpTypes, engine);
}

int pickArpVariant (int arpType, const KvGenerationPreset& preset, KvGenreEngine& engine)
{
    switch (arpType)
    {
        case 0: return floatChance (0.5f, engine) ? 0 : 4;
        case 1: return floatChance (0.5f, engine) ? 2 : 0;
        case 2: return floatChance (0.55f, engine) ? 1 : 2;
        case 3: return floatChance (0.55f, engine) ? 6 : 3;
        case 4: return floatChance (preset.intensity * 0.2f + 0.55f, engine) ? 8 : 4;
        case 5: return floatChance (0.5f, engine) ? 7 : 2;
        case 6: return floatChance (0.55f, engine) ? 1 : 3;
        case 7: return floatChance (0.55f, engine) ? 3 : 5;
        default:
        {
            static constexpr float weights[] = { 0.25f, 0.25f, 0.13f, 0.12f, 0.25f };
            static constexpr int variants[] = { 4, 9, 1, 6, 8 };
            return variants[pickArpWeighted (weights, 5, engine)];
        }
    }
}

ArpRhythm normalizeArpRhythm (ArpRhythm rhythm, int limit)
{
    ArpRhythm kept;
    kept.reserve (rhythm.size());
    for (auto entry : rhythm)
    {
        entry.step = std::max (entry.step, 0);
        if (entry.step >= limit)
            continue;
        entry.length = std::max (std::min (limit - entry.step, entry.length), 1);
        kept.push_back (entry);
    }

    // The heavier of two entries on one step sorts first, and the loop below keeps only the first
    // of each step, so weight decides which survives. On equal weight it is the one listed
    // earlier.
    std::stable_sort (kept.begin(), kept.end(), [] (const ArpRhythmStep& a, const ArpRhythmStep& b) {
        if (a.step != b.step)
            return a.step < b.step;
        return a.weight > b.weight;
    });

    ArpRhythm result;
    result.reserve (kept.size());
    for (const auto& entry : kept)
        if (result.empty() || result.back().step != entry.step)
            result.push_back (entry);

    // Steps are distinct and ascending by now, so cutting a note at its successor still leaves it
    // at least one step: a length of 3 at step 0 becomes 2 when the next entry is at step 2.
    for (size_t i = 0; i + 1 < result.size(); ++i)
    {
        auto& a = result[i];
        const auto& b = result[i + 1];
        if (a.step + a.length > b.step)
            a.length = std::max (b.step - a.step, 1);
    }
    return result;
}

ArpRhythm shiftArpRhythm (const ArpRhythm& rhythm, int offset, int limit)
{
    ArpRhythm shifted (rhythm);
    for (auto& entry : shifted)
        entry.step += offset;
    // Entries pushed past the limit are dropped, not wrapped round. The short form of R3 shifted
    // by 1 in a bar of 8 falls on steps 1, 5 and 7, and the last is cut from 2 steps to 1.
    return normalizeArpRhythm (std::move (shifted), limit);
}

ArpRhythm buildArpRhythm (int arpType, const ArpConfig& config, const KvGenerationPreset& preset,
                          KvGenreEngine& engine)
{
    const auto bar = [&config] (int table) { return arpRhythmOfBar (table, config); };
    const auto shiftedBar = [&config, &bar] (int table, int offset) {
        return shiftArpRhythm (bar (table), offset, config.barSteps);
    };

    std::vector<ArpRhythm> candidates;
    switch (arpType)
    {
        case 0: candidates = { bar (1), bar (2), bar (8) }; break;
        case 1: candidates = { bar (2), bar (4), bar (3) }; break;
        case 2: candidates = { bar (3), shiftedBar (3, 1), bar (2) }; break;
        case 3: candidates = { bar (4), bar (2) }; break;
        case 4: candidates = { bar (6), bar (8) }; break;
        case 5: candidates = { bar (3), shiftedBar (3, 2) }; break;
        case 6: candidates = { bar (7), bar (3) }; break;
        case 7: candidates = { bar (1), bar (2), bar (3) }; break;
        default: candidates = { bar (8), bar (6), bar (4) }; break;
    }

    const int index = drawInt (engine, 0, (int) candidates.size() - 1);
    ArpRhythm rhythm = candidates[(size_t) index];

    if (preset.density < 0.35f && rhythm.size() > 4)
    {
        ArpRhythm even;
        for (size_t i = 0; i < rhythm.size(); i += 2)
            even.push_back (rhythm[i]);
        rhythm = std::move (even);
    }
    else if (preset.density > 0.8f && config.barSteps >= 8)
    {
        const auto extra = bar (5);
        // R5 is appended out of order and may hit steps already taken; the normalising that
        // follows sorts it in and keeps the heavier entry of each step.
        rhythm.insert (rhythm.end(), extra.begin(), extra.end());
    }

    // The chance is drawn only when syncopation is above 0.65, so crossing that threshold also
    // changes which draws the later stages get.
    if (preset.syncopation > 0.65f && floatChance (preset.intensity, engine))
        rhythm = shiftArpRhythm (rhythm, 1, config.barSteps);

    return normalizeArpRhythm (std::move (rhythm), config.barSteps);
}

ArpRhythm buildSecondArpRhythm (const ArpRhythm& firstHalf, int variant, const ArpConfig& config,
                                const KvGenerationPreset& preset)
{
    switch (variant)
    {
        case 1: return arpRhythmOfBar (5, config);
        case 2: return shiftArpRhythm (firstHalf, 1, config.barSteps);
        case 5: return arpRhythmOfBar (preset.density > 0.5f ? 5 : 2, config);
        case 6: return arpRhythmOfBar (4, config);
        case 8: return arpRhythmOfBar (6, config);
        case 9: return arpRhythmOfBar (8, config);
        default:
            // Variants 0, 3, 4 and 7 repeat the first rhythm and differ from it in pitch. The
            // first half can be empty, for example when a shift by 1 clears a bar of one step; R2
            // then stands in.
            return firstHalf.empty() ? arpRhythmOfBar (2, config) : firstHalf;
    }
}

ArpDegrees buildArpDegrees (int arpType, int count, KvGenreEngine& engine)
{
    ArpDegrees list = arpDegreeList (arpType);
    if (list.size() >= 5 && floatChance (0.25f, engine))
    {
        const int k = drawInt (engine, 0, 2);
        // The list is a copy, so the shared table keeps its order. A rotation by 2 turns 0 2 4 5 4
        // 2 1 into 4 5 4 2 1 0 2.
        std::rotate (list.begin(), list.begin() + k, list.end());
    }
    return cycleToLength (list, count);
}

ArpDegrees buildSecondArpDegrees (const ArpDegrees& firstHalf, int variant, int count)
{
    const int n = (int) firstHalf.size();
    const auto f = [&firstHalf, n] (int j) { return n == 0 ? 0 : firstHalf[(size_t) (j % n)]; };
    const auto cyclic = [] (std::initializer_list<int> list, int i) {
        return *(list.begin() + (size_t) i % list.size());
    };

    ArpDegrees result;
    result.reserve ((size_t) std::max (count, 0));
    for (int i = 0; i < count; ++i)
    {
        int d = 0;
        switch (variant)
        {
            case 0: d = (i % 3 == 0) ? f (i) + 1 : f (i); break;
            case 1: d = cyclic ({ 2, 4, 6, 7, 6, 4, 3, 2, 4, 5, 4, 2, 0 }, i); break;
            // Raises the degrees up to and including index count / 2 and lowers the rest. Lowering
            // a 0 gives -1, which renderArpHalf folds into the octave below.
            case 2: d = (i <= count / 2) ? f (i) + 1 : f (i) - 1; break;
            case 3: d = cyclic ({ 7, 6, 4, 3, 2, 1, 0 }, i); break;
            case 4: d = f (i) + 7; break;
            case 5:
            {
                // Reads the first half backwards, starting over when i passes its length. The
                // second modulo is needed because n - 1 - i turns negative: with n = 3, i = 3
                // gives -1 and then index 2, the last entry again.
                const int back = n == 0 ? 0 : firstHalf[(size_t) (((n - 1 - i) % n + n) % n)];
                // Turns the contour upside down: a 1 becomes 3, and a degree of 4 or more becomes
                // 0.
                d = std::max (0, 4 - back);
                break;
            }
            case 6: d = cyclic ({ 0, 4, 7, 6, 4, 2, 0 }, i); break;
            case 7: d = std::max (0, 4 - f (i)); break;
            case 8: d = cyclic ({ 0, 7, 4, 7, 6, 4, 0 }, i); break;
            case 9: d = cyclic ({ 4, 7, 6, 4, 2, 4, 7, 0 }, i); break;
            default: d = f (i); break;
        }
        result.push_back (d);
    }

    // The last degree is 0 whatever the variant, so the half closes on the first degree of the
    // scale, though renderArpHalf may still raise its octave.
    if (! result.empty())
        result.back() = 0;
    return result;
}
