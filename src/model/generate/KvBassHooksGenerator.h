#pragma once

// The Bass Hooks style: a two-bar bass line from the genre rhythm generator, written into the
// riff's step range with one articulation record per note.

#include "model/generate/KvGenreGenerator.h"
#include "model/generate/KvRhythmTemplates.h"

#include <vector>

// The rhythm generator's parameters as a generation preset gives them (not yet normalised).
RhythmParams rhythmParamsFromPreset (const KvGenerationPreset& preset);

// The notes and records a line becomes inside the step range [firstStep, firstStep + stepCount),
// in write order. Events outside the range (or past the end of the riff) produce nothing.
std::vector<ArticulatedNote> bassNotesFromEvents (const std::vector<BassEvent>& events,
                                                  const KvGenerationPreset& preset,
                                                  const std::vector<int>& scalePitches, int firstStep,
                                                  int stepCount);

// generateBassHooks itself is declared with the other style generators in KvGenreGenerator.h.
