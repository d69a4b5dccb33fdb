/*
 * Computes pitch-bend curves as stateless functions of a progress value and gathers them in a
 * table beside the lowest and highest level each one reaches. A caller names a curve by its row,
 * and pitchShapeLevel checks that index before calling through the row's function pointer. The
 * level therefore depends on the arguments alone.
 */
#include "model/core/KvPitchShape.h"

#include <cmath>

namespace
{
// All arithmetic stays in single precision so every machine draws and plays the same curve.
constexpr float twoPi = 6.2831855f;
constexpr float threePi = 9.424778f;
constexpr float fourPi = 12.566371f;
constexpr float sixPi = 18.849556f;
constexpr float eightPi = 25.132742f;
constexpr float oneThird = 0.33333334f;

// Needs t no greater than 1, or the root's argument turns negative and the level becomes NaN.
float quarterCircleDown (float t) { return 0.5f * std::sqrt (1.0f - t * t); }
float quarterCircleUp (float t) { return 1.0f - 0.5f * std::sqrt (1.0f - t * t); }
float steepCircleDown (float t) { return (1.0f - std::sqrt (1.0f - (t - 1.0f) * (t - 1.0f))) * 0.5f; }
float steepCircleUp (float t) { return (std::sqrt (1.0f - (t - 1.0f) * (t - 1.0f)) + 1.0f) * 0.5f; }
float dip (float t) { return (std::cos (twoPi * t) + 1.0f) * 0.25f; }
float rise (float t) { return 1.0f - (std::cos (twoPi * t) + 1.0f) * 0.25f; }
float sine1 (float t) { return (std::sin (twoPi * t) + 1.0f) * 0.5f; }
float sine2 (float t) { return (std::sin (fourPi * t) + 1.0f) * 0.5f; }
float sine3 (float t) { return (std::sin (sixPi * t) + 1.0f) * 0.5f; }
float sine4 (float t) { return (std::sin (eightPi * t) + 1.0f) * 0.5f; }
// Squeezes one half sine into the first third: t = 1/6 gives sin (pi / 2) = 1, so level 1.0, and
// from t = 1/3 on it rests at 0.5.
float quickRise (float t) { return t >= oneThird ? 0.5f : std::sin (threePi * t) * 0.5f + 0.5f; }
float quickDip (float t) { return t >= oneThird ? 0.5f : 0.5f - std::sin (threePi * t) * 0.5f; }
float rampDown (float t) { return (1.0f - t) * 0.5f; }
} // namespace

// Row order gives a shape index its meaning, so reordering rows would change existing bends.
const KvPitchShape kvPitchShapes[kvNumPitchShapes] = {
    { quarterCircleDown, 0.0f, 0.5f, false },
    { quarterCircleUp, 0.5f, 1.0f, false },
    { steepCircleDown, 0.0f, 0.5f, false },
    { steepCircleUp, 0.5f, 1.0f, false },
    { dip, 0.0f, 0.5f, false },
    { rise, 0.5f, 1.0f, false },
    { sine1, 0.0f, 1.0f, false },
    { sine2, 0.0f, 1.0f, true },
    { sine3, 0.0f, 1.0f, true },
    { sine4, 0.0f, 1.0f, true },
    { quickRise, 0.5f, 1.0f, false },
    { quickDip, 0.0f, 0.5f, false },
    { rampDown, 0.0f, 0.5f, false },
};

float pitchShapeLevel (int shape, float t) noexcept
{
    if (shape < 0 || shape >= kvNumPitchShapes)
        return 0.5f;

    return kvPitchShapes[shape].function (t);
}
