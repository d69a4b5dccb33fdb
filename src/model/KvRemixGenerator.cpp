/*
 * Defines two KvDice methods and shuffleBytes with empty bodies, leaving their arguments
 * untouched.
 */
#include "model/KvDice.h"

#include "model/KvSequencer.h"

void KvDice::remix(KvStep (&)[kvMaxSteps], KvNoteList&) {}
void KvDice::randomizeGenrePattern(uint8_t, uint16_t) {}
void shuffleBytes(std::vector<uint8_t>&, juce::Random&) {}
