#pragma once

// Small arithmetic the generators share. Their results feed seeded generation, so each keeps the
// exact rule every generator has always used.

#include "model/generate/KvGenreGenerator.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace kvgen
{
// x modulo m in 0..m-1 for negative x too (m > 0).
inline int positiveMod (int x, int m)
{
    const int r = x % m;
    return r < 0 ? r + m : r;
}

inline int clampInt (int x, int low, int high) noexcept { return x < low ? low : std::min (high, x); }

inline float clampUnit (float p) noexcept { return std::min (std::max (p, 0.0f), 1.0f); }

// The entry of an ascending list nearest to the target; the lower one on equal distance.
inline int nearestOf (const std::vector<int>& ascending, int target)
{
    int best = ascending.front();
    for (const int p : ascending)
        if (std::abs (p - target) < std::abs (best - target))
            best = p;
    return best;
}

// Probability test: p clamped to 0..1 against one single-precision unit draw.
inline bool floatChance (float p, KvGenreEngine& engine)
{
    const float u = drawUnitFloat (engine);
    return clampUnit (p) > u;
}
} // namespace kvgen
