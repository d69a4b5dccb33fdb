#pragma once

// Generation presets with the values the genre table gives each style, for tests that run a style
// without a riff.

#include "model/generate/KvGenreGenerator.h"

namespace genretest
{
inline KvGenerationPreset pulsePreset (std::uint32_t seed)
{
    KvGenerationPreset p;
    p.genre = "Pulse";
    p.baseNote = 60;
    p.scaleId = 4;
    p.pitchLow = 48;
    p.pitchHigh = 84;
    p.loopBeats = 8.0;
    p.stepBeats = 0.25;
    p.intensity = 0.6f;
    p.density = 0.7f;
    p.variation = 0.2f;
    p.syncopation = 0.85f;
    p.motion = 0.14f;
    p.repetition = 0.82f;
    p.chordTones = 0.78f;
    p.octaveJumps = 0.55f;
    p.accent = 0.72f;
    p.gate = 0.72f;
    p.cadence = 0.82f;
    p.swing = 0.0f;
    p.baseVelocity = 96;
    p.velocityJitter = 8;
    p.accentBoost = 14;
    p.bends = 0;
    p.ratchets = 0;
    p.seed = seed;
    return p;
}

inline KvGenerationPreset hookPreset (std::uint32_t seed)
{
    KvGenerationPreset p;
    p.genre = "Hook";
    p.baseNote = 60;
    p.scaleId = 4;
    p.pitchLow = 60;
    p.pitchHigh = 84;
    p.intensity = 0.68f;
    p.density = 0.78f;
    p.variation = 0.32f;
    p.syncopation = 0.82f;
    p.accent = 0.85f;
    p.gate = 0.78f;
    p.baseVelocity = 96;
    p.velocityJitter = 10;
    p.seed = seed;
    return p;
}

// The genre's own values (Guitar column of the preset table) with a C minor scale over 48..84.
inline KvGenerationPreset guitarPreset (std::uint32_t seed)
{
    KvGenerationPreset p;
    p.genre = "Guitar";
    p.baseNote = 60;
    p.scaleId = 4;
    p.pitchLow = 48;
    p.pitchHigh = 84;
    p.loopBeats = 8.0;
    p.stepBeats = 0.25;
    p.intensity = 0.64f;
    p.density = 0.76f;
    p.variation = 0.34f;
    p.syncopation = 0.58f;
    p.accent = 0.78f;
    p.gate = 0.78f;
    p.baseVelocity = 96;
    p.velocityJitter = 10;
    p.trimToNext = p.downbeat = p.resolve = p.slides = p.bends = p.ratchets = 1;
    p.ghostMutes = 0;
    p.seed = seed;
    return p;
}

// The genre's own values (Lead Arps column of the preset table).
inline KvGenerationPreset leadArpsPreset (std::uint32_t seed)
{
    KvGenerationPreset p;
    p.genre = "Lead Arps";
    p.baseNote = 60;
    p.scaleId = 4;
    p.pitchLow = 55;
    p.pitchHigh = 88;
    p.intensity = 0.78f;
    p.density = 0.74f;
    p.variation = 0.45f;
    p.syncopation = 0.62f;
    p.accent = 0.78f;
    p.gate = 0.78f;
    p.baseVelocity = 94;
    p.velocityJitter = 10;
    p.trimToNext = p.downbeat = p.resolve = p.slides = p.bends = p.ratchets = 1;
    p.ghostMutes = 0;
    p.seed = seed;
    return p;
}

// Slider values, step length, range and scale to run a style with over many seeds.
struct StyleShape
{
    const char* what;
    float intensity, density, variation, syncopation;
    double stepBeats;
    int low, high;
    std::uint16_t scaleId;

    KvGenerationPreset applyTo (KvGenerationPreset p) const
    {
        p.intensity = intensity;
        p.density = density;
        p.variation = variation;
        p.syncopation = syncopation;
        p.stepBeats = stepBeats;
        p.pitchLow = low;
        p.pitchHigh = high;
        p.scaleId = scaleId;
        return p;
    }
};

// Ascending pitches of C minor from low to high.
inline std::vector<int> cMinorPitches (int low, int high)
{
    static const int degrees[] = { 0, 2, 3, 5, 7, 8, 10 };
    std::vector<int> v;
    for (int p = low; p <= high; ++p)
        for (int d : degrees)
            if (p % 12 == d)
                v.push_back (p);
    return v;
}
} // namespace genretest
