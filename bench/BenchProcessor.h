#pragma once

// A processor on scripted MIDI devices, prepared at 44.1 kHz with 512-sample blocks, for the
// benchmarks of the editor and its panels.
#include "engine/MidiTestDevices.h"
#include "engine/host/KvProcessor.h"

#include <memory>

inline std::unique_ptr<KvProcessor> makeBenchProcessor()
{
    auto p = std::make_unique<KvProcessor> (std::make_unique<lurvex::test::ScriptedDevices> (
        std::make_shared<lurvex::test::ScriptedDeviceState>()));
    p->prepareToPlay (44100.0, 512);
    return p;
}
