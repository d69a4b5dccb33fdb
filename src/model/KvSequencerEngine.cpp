/*
 * Gives KvSequencerBase empty bodies for rendering, releasing notes and advancing steps;
 * getPlayPosition ignores its argument and returns range.first.
 */
#include "model/KvSequencerBase.h"

void KvSequencerBase::renderSequencerMidi (std::uint32_t, std::uint32_t) {}
void KvSequencerBase::releaseNotes (std::uint32_t, std::uint32_t) {}
void KvSequencerBase::advanceStep (std::uint32_t) {}
void KvSequencerBase::generateStepEvents (std::uint32_t, std::uint32_t) {}
double KvSequencerBase::getPlayPosition (double) const { return range.first; }
