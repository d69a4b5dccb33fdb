#pragma once

#include "engine/KvPlayhead.h"
#include "model/manager/KvManager.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace lurvex::test
{
// A manager with a stand-in processor: its callback lock, and the transport asking the
// performance manager for the trigger mode as the real processor does.
struct PerformanceRig : KvCallbackLockOwner, KvPlayhead::Owner
{
    PerformanceRig() : manager (this, playhead)
    {
        playhead.setOwner (this);
        pumpMessages (5); // whatever construction posted
    }

    ~PerformanceRig() override { playhead.setOwner (nullptr); }

    const juce::CriticalSection& getCallbackLock() const noexcept override { return callbackLock; }
    void updateHostDisplayForStateChange() override {}
    bool isKeyboardSequencerMode() const override { return manager.performanceManager.isKeyboardMode(); }
    const juce::CriticalSection& getTransportLock() const override { return callbackLock; }

    KvPerformanceManager& perf() { return manager.performanceManager; }
    KvSequencer& riff (int i) { return *manager.sequencers[(std::size_t) i]; }

    bool press (int note, int channel = 1) { return perf().handleMidiMessage (juce::MidiMessage::noteOn (channel, note, (juce::uint8) 100)); }
    bool release (int note, int channel = 1) { return perf().handleMidiMessage (juce::MidiMessage::noteOff (channel, note)); }

    // Riff i gets one note of this pitch on each of its first steps, and nothing else.
    void setPitch (int i, int pitch, int count = 4)
    {
        auto& r = riff (i);
        const juce::ScopedLock sl (r.lock);
        r.notes.clear();
        for (int s = 0; s < count; ++s)
        {
            KvNote n;
            n.start = (std::uint16_t) (s * 100);
            n.length = 100;
            n.pitch = (std::uint8_t) pitch;
            appendNote (r.notes, n);
        }
    }

    int firstPitch (int i)
    {
        auto& r = riff (i);
        const juce::ScopedLock sl (r.lock);
        return r.notes.empty() ? -1 : (int) r.notes.front().pitch;
    }

    juce::CriticalSection callbackLock;
    KvPlayhead playhead;
    KvManager manager;
};
} // namespace lurvex::test
