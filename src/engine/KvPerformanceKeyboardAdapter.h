#pragma once

#include "model/manager/KvProcessorHooks.h"
#include "model/generate/KvPerformanceManager.h"

// Lets the block processing reach the performance manager, which has no base class of its own.
class KvPerformanceKeyboardAdapter final : public KvPerformanceHook
{
public:
    explicit KvPerformanceKeyboardAdapter (KvPerformanceManager& managerToUse) : performance (managerToUse) {}

    juce::MidiKeyboardState& getKeyboardState() override { return performance.keyboardState; }
    bool isKeyboardSequencerMode() const override { return performance.isKeyboardMode(); }
    void updatePlayState (bool transportPlaying) override { performance.updatePlayState (transportPlaying); }
    bool handleMidiMessage (const juce::MidiMessage& message) override { return performance.handleMidiMessage (message); }

private:
    KvPerformanceManager& performance;
};
