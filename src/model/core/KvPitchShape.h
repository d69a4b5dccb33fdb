#pragma once

// Bend curve shapes. Each maps a progress value t in 0..1 to a bend level in 0..1, where 0.5 is
// no bend; a riff's bend segment names a row by its shape index.
struct KvPitchShape
{
    float (*function) (float t);
    float lowLevel;
    float highLevel;
    bool usesStepPhase; // the engine passes the phase within the step, not the segment progress
};

inline constexpr int kvNumPitchShapes = 13;

// The read-only table, indexed 0..12.
extern const KvPitchShape kvPitchShapes[kvNumPitchShapes];

// Level of shape `shape` at t; shapes outside the table give no bend.
float pitchShapeLevel (int shape, float t) noexcept;
