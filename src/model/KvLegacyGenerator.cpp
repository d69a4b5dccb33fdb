/*
 * Defines KvDice::generateLegacy with an empty body, so calling it changes nothing.
 */
#include "model/KvDice.h"

#include "model/KvSequencer.h"

void KvDice::generateLegacy(uint8_t) {}
