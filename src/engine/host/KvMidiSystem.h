#pragma once

// Whether the system's MIDI service that the framework's devices go through is there at all: on
// Linux the ALSA sequencer (/dev/snd/seq, which containers and minimal systems often lack); true
// elsewhere. Cheap: a single look at the file system.
bool kvIsMidiSystemAvailable();
