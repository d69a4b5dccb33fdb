#include "engine/host/KvMidiSystem.h"

#include <juce_core/juce_core.h>

#if JUCE_LINUX
#include <unistd.h>
#endif

bool kvIsMidiSystemAvailable()
{
#if JUCE_LINUX
    // The framework opens the sequencer for reading and writing; without both it lists nothing.
    return ::access ("/dev/snd/seq", R_OK | W_OK) == 0;
#else
    return true;
#endif
}
