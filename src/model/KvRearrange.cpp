/*
 * Calls the dice's rearrange, whose body is empty, then sends stepsChanged to listeners.
 */
#include "model/KvDice.h"

#include "model/KvSequencer.h"

void KvDice::rearrange() {}

void KvSequencer::rearrange()
{
    dice.rearrange();
    listeners.call(&Listener::stepsChanged);
}
