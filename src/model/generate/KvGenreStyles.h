#pragma once

// Inner steps of the Pulse and Hook styles, exposed so that they can be checked one by one.
// Everything here is pure: it reads settings and draws from the engine it is given, and never
// touches a riff.

#include "model/generate/KvGenreGenerator.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

//==============================================================================
// Rounding and clamping as the genre engine uses them everywhere.

// Nearest integer, halves to the even one (independent of the floating-point rounding mode).
inline double genreRoundHalfEven (double x)
{
    const double f = std::floor (x);
    const double d = x - f;
    if (d > 0.5)
        return f + 1.0;
    if (d < 0.5)
        return f;
    return std::fmod (f, 2.0) == 0.0 ? f : f + 1.0;
}

// Nearest integer, halves away from zero.
inline double genreRoundHalfAway (double x) { return std::round (x); }

// low when x < low, else min (high, x): a reversed pair yields high.
template <typename T>
inline T genreClamp (T x, T low, T high)
{
    return x < low ? low : (x < high ? x : high);
}

//==============================================================================
// Pulse
struct PulseSettings
{
    std::int32_t baseNote = 60;
    std::int32_t scaleClass = 1;
    std::int32_t pitchLow = 48;
    std::int32_t pitchHigh = 84;
    std::int32_t rangeClass = 2;
    double loopBeats = 8.0;
    double stepBeats = 0.25;
    float intensity = 0.6f;
    float density = 0.7f;
    float syncopation = 0.85f;
    float motion = 0.14f;
    float repetition = 0.82f;
    float chordTones = 0.78f;
    float octaveJumps = 0.55f;
    float accent = 0.72f;
    float gate = 0.72f;
    float cadence = 0.82f;
    float swing = 0.0f;
    std::int32_t baseVelocity = 96;
    std::int32_t velocityJitter = 8;
    std::int32_t accentBoost = 14;
    std::int32_t channel = 1;
    std::uint8_t downbeat = 1;
    std::uint8_t resolve = 1;
    std::uint8_t slides = 1;
    std::uint8_t ratchets = 0;
    std::uint32_t seed = 1;
};

struct PulseNoteChoice
{
    int degree = 0;
    int octave = 0;
    bool accent = false;
    bool slide = false;
    bool tie = false;
    int ratchetCount = 1;
    float lengthFactor = 1.0f;
};

struct PulseEvent
{
    int pitch = 0;
    double start = 0.0;  // beats
    double length = 0.0; // beats
    int velocity = 1;
    int channel = 1;
    int type = 0; // 0 normal, 1 tie, 2 slide, 3 ratchet
    bool accent = false;
    bool slide = false;
    int step = 0;
    int ratchetIndex = 0;
};

int pulseScaleClassOf (std::uint16_t scaleId);
const std::vector<int>& pulseScaleIntervals (int scaleClass);

PulseSettings makePulseSettings (const KvGenerationPreset& preset);
void normalizePulseSettings (PulseSettings& settings);
std::vector<int> buildPulsePitchPool (const PulseSettings& settings);
std::array<bool, 16> buildPulseBasePattern (float intensity, KvGenreEngine& engine);
std::vector<bool> buildPulseOnsets (const PulseSettings& settings, int steps, KvGenreEngine& engine);
int choosePulseOctave (const PulseSettings& settings, int onset, KvGenreEngine& engine);
int pickPulseChordDegree (KvGenreEngine& engine);
PulseNoteChoice choosePulseNote (const PulseSettings& settings, int step, int steps, int onset,
                                 int next, bool last, KvGenreEngine& engine);
int pulseDegreeToPitch (int base, int scaleClass, int degree, int octave, int low, int high, int target);
void emitPulseEvents (const PulseSettings& settings, const PulseNoteChoice& choice, int step, int next,
                      int prevPitch, KvGenreEngine& engine, std::vector<PulseEvent>& events);
std::vector<PulseEvent> generatePulseEvents (const PulseSettings& settings);
int countSetBits (const std::vector<bool>& mask);

//==============================================================================
// Hook
struct HookMotifRow
{
    int step;
    int length;
    int velocityOffset;
    bool anchor;
    bool lead;
    int degree; // 0 root, 1 second, 2 third, 3 after the third, 4 fifth, 5 seventh, 6 after the fifth
};

struct HookEvent
{
    int start = 0; // hundredths of a step
    int length = 0;
    int pitch = 0;
    int velocity = 0;
    bool muted = false;
    bool ratchet = false;
    bool lead = false;
    int ratchetIndex = 0;
    int step = 0; // inside the range
    const char* role = "Normal";
};

// The five degree anchors, indexes into the interval list.
struct HookDegreeAnchors
{
    int root = 0;
    int second = 0;
    int third = 0;
    int fifth = 0;
    int seventh = 0;
};

const std::vector<HookMotifRow>& selectHookMotif (bool secondBar, float intensity);
std::vector<int> listScaleIntervals (const std::vector<int>& scalePitches, int baseNote);
HookDegreeAnchors findHookDegreeAnchors (const std::vector<int>& intervals);
int pickDegreePitch (const KvGenerationPreset& preset, const std::vector<int>& scalePitches,
                     const std::vector<int>& intervals, int degreeIndex, int octaveShift);
int varyHookDegree (int degreeIndex, float intensity, float variation, bool strong, KvGenreEngine& engine);
void consumeSpareDraws (const KvGenerationPreset& preset, KvGenreEngine& engine);

// Everything generateHook decides, in the order it writes it (sorted and trimmed, muted events kept).
std::vector<HookEvent> generateHookEvents (const KvGenerationPreset& preset, KvGenreEngine& engine,
                                           const std::vector<int>& scalePitches, int firstStep, int stepCount);
