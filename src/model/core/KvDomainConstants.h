#pragma once

// Quantities of the musical domain that several layers share. Kept free of every other project
// header so that anything, however low, can include it.

// A session plays this many riffs side by side.
inline constexpr int kvNumRiffs = 6;

// Note positions and lengths count in hundredths of a step, so that a note can start or end
// between steps while whole steps stay exact integers.
inline constexpr int kvOneStep = 100;

// Notes start inside the first 32 steps; a start at this position means "no note" or "past the end".
inline constexpr int kvPatternEnd = 32 * kvOneStep;

// The twelve pitch classes as the interface names them, C first, sharps for the black keys.
inline constexpr const char* kvNoteNames[12] = { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
