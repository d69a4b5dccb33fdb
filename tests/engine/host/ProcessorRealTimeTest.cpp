#include "engine/KvQueuedMidiOutput.h"
#include "engine/host/ProcessorRig.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>

using namespace lurvex::test;

namespace
{
// Outputs that take the real queued path and deliver nowhere.
class DiscardingOutput final : public KvQueuedMidiOutput
{
public:
    DiscardingOutput() : KvQueuedMidiOutput (1 << 16) {}
    // Stops the thread while deliver() can still be called: by the time the base destructor runs,
    // this override is gone.
    ~DiscardingOutput() override { stopBackgroundThread(); }

    // Static because the test keeps no pointer to the ports the processor opens; one total serves
    // all six.
    static inline std::atomic<int> delivered { 0 };

private:
    void deliver (const juce::MidiMessage&) override { delivered.fetch_add (1); }
};

struct DiscardingDevices : KvMidiDeviceAccess
{
    juce::Array<KvMidiDeviceInfo> getAvailableInputDevices() override { return makeDevices ({ "In" }); }
    juce::Array<KvMidiDeviceInfo> getAvailableOutputDevices() override
    {
        return makeDevices ({ "A", "B", "C", "D", "E", "F" });
    }
    std::unique_ptr<KvMidiOutputPort> openOutputDevice (const KvMidiDeviceInfo&) override
    {
        return std::make_unique<DiscardingOutput>();
    }
};

// Counts instead of recording, so that the fakes themselves never allocate.
struct CountingLearn : KvIncomingMidiHandler
{
    bool handleIncomingMidiMessage (const juce::MidiMessage& m) override
    {
        ++seen;
        // Claims controllers, so three of the four events in a block go on to the keyboard.
        return m.isController();
    }
    int seen = 0;
};

struct CountingKeyboard : KvPerformanceHook
{
    juce::MidiKeyboardState& getKeyboardState() override { return state; }
    bool isKeyboardSequencerMode() const override { return false; }
    void updatePlayState (bool) override { ++blocks; }
    bool handleMidiMessage (const juce::MidiMessage&) override
    {
        ++seen;
        return false;
    }
    juce::MidiKeyboardState state;
    int blocks = 0;
    int seen = 0;
};

struct CountingBoundaries : KvBoundaryHandler
{
    void handleRiffBoundary() override { ++riff; }
    void handleGridBoundary() override { ++grid; }
    int riff = 0;
    int grid = 0;
};

// Six riffs with a note on every step, repeats, bends, legato overlaps and shuffle, each at its
// own step length.
void makeBusy (ProcessorRig& rig)
{
    const KvNoteLength lengths[6] = { KvNoteLength::n1_16, KvNoteLength::n1_8, KvNoteLength::n1_32,
                                      KvNoteLength::n1_16T, KvNoteLength::n1_16, KvNoteLength::n1_8T };

    for (int r = 0; r < 6; ++r)
    {
        auto& riff = rig.riff (r);
        riff.setQuantization (lengths[r]);
        riff.setShuffle ((std::uint8_t) (r * 15));

        const juce::ScopedLock sl (riff.lock);
        riff.notes.clear();

        // Lengths cycle through 60, 100 and 140 hundredths of a step, so every third note runs
        // into the next: in riff 1, step 2 starts at 200, ends at 340 and has pitch 57.
        for (int s = 0; s < 32; ++s)
            appendNote (riff.notes, makeNote (s * 100, 60 + (s % 3) * 40, 40 + (r * 7 + s * 5) % 48));

        for (int s = 0; s < 32; ++s)
            riff.steps[s].density = (std::uint8_t) (1 + (s + r) % 4);

        riff.bends = { { 0, 4, (std::uint8_t) (r % 13), 2 }, { 8, 8, (std::uint8_t) ((r + 5) % 13), 7 }, { 20, 6, (std::uint8_t) ((r + 9) % 13), 12 } };
    }
}
} // namespace

TEST (ProcessorRealTime, BusyBlocksWithIncomingMidiNeverAllocate)
{
    ProcessorRig rig (512, 44100.0, std::make_unique<DiscardingDevices>());
    makeBusy (rig);
    rig.recordEvents = false;

    CountingLearn learn;
    CountingKeyboard keyboard;
    CountingBoundaries boundaries;
    rig.proc().setMidiLearnHandler (&learn);
    rig.proc().setPerformanceKeyboard (&keyboard);
    rig.proc().setBoundaryHandler (&boundaries);
    // Above 1, so that the grid also ticks between loop ends; at 1 both boundary counts would be
    // equal and the grid check below would fail.
    rig.manager().gategridInfinitySubdivision = 4;
    // The stand-in takes the performance manager's place in the block; the riffs still ask the
    // manager whether the running transport lets them play.
    rig.manager().performanceManager.updatePlayState (true);

    for (int r = 0; r < 6; ++r)
        rig.manager().midiManager.setRiffOutputDevice ((std::uint8_t) r, (std::uint8_t) (r + 1));

    rig.manager().audioTrackManager.setInstrumentType (4);
    rig.playhead().requestPlaying (true);

    juce::AudioBuffer<float> audio (2, 512);
    juce::MidiBuffer incoming;
    // Reserved up front: clear() keeps the storage, so the four short messages of a block fit
    // without growing it.
    incoming.ensureSize (4096);

    auto runBlock = [&] (int b) {
        incoming.clear();
        // Positions rise within the block and stay below 512: block 100 has note 30 on at 36, the
        // controller at 130, the note off at 300 and the wheel at 511.
        incoming.addEvent (juce::MidiMessage::noteOn (1, 30 + b % 20, (juce::uint8) 100), b % 64);
        incoming.addEvent (juce::MidiMessage::controllerEvent (2, 74, b % 128), 130);
        incoming.addEvent (juce::MidiMessage::noteOff (1, 30 + b % 20), 200 + b % 300);
        incoming.addEvent (juce::MidiMessage::pitchWheel (1, b * 17 % 16384), 511);
        rig.proc().processBlock (audio, incoming);
    };

    // Warm-up: the start of playback is announced once.
    for (int b = 0; b < 100; ++b)
        runBlock (b);

    std::int64_t allocations = 0;
    {
        AllocationCounter counter;

        for (int b = 100; b < 3100; ++b)
            runBlock (b);

        // Read before the counter's scope closes, so the checks that follow are not counted.
        allocations = counter.count();
    }

    EXPECT_EQ (allocations, 0);

    // It was busy: the riffs looped, sent to every output and made sound; every event was offered.
    EXPECT_GT (boundaries.riff, 5);
    EXPECT_GT (boundaries.grid, boundaries.riff);
    EXPECT_EQ (learn.seen, 3100 * 4);
    // Learn keeps one event in four: 9300 of the 12400 arrive here.
    EXPECT_EQ (keyboard.seen, 3100 * 3);
    EXPECT_EQ (keyboard.blocks, 3100);
    EXPECT_GT (audio.getMagnitude (0, 0, 512) + audio.getMagnitude (1, 0, 512), 0.0f);
    EXPECT_TRUE (pumpMessagesUntil ([] { return DiscardingOutput::delivered.load() > 1000; }, 5000));

    // The handlers are locals declared after the rig and die before it, so the processor has to
    // let go of them first.
    rig.proc().setMidiLearnHandler (nullptr);
    rig.proc().setPerformanceKeyboard (nullptr);
    rig.proc().setBoundaryHandler (nullptr);
}
