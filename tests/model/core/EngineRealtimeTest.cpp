/*
 * Renders a dense riff for 400 blocks of 512 samples and expects no allocation inside any render
 * call. The riff writes through a raw pointer into a buffer the test owns, so that pointer must be
 * set before the first render. The test moves the transport itself after each block.
 */
#include "model/core/KvSequencerBase.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace
{
// A riff whose output goes to a framework MIDI buffer, as a real riff's does.
class BufferRiff : public KvSequencerBase
{
public:
    BufferRiff() : KvSequencerBase (0)
    {
        for (auto& b : blockActive)
            b = true;
    }

    juce::MidiBuffer* outputBuffer = nullptr;
    double transport = 0.0;

    // About 331.08 samples per pair, so a 512-sample block crosses roughly three steps.
    double getStepPairLength() const override { return 240.0 / 999.0 * 44100.0 * (1.0 / 64.0) * 2.0; }
    double getPosition (std::uint32_t sampleIndex) const override { return transport + sampleIndex; }

    void emitMidi (const juce::MidiMessage& m, int sampleIndex, int blockOffset) override
    {
        outputBuffer->addEvent (m, sampleIndex + blockOffset);
    }
};

void fillBusyRiff (BufferRiff& riff)
{
    juce::Random random (1234);
    for (int i = 0; i < 128; ++i)
    {
        KvNote n;
        n.start = (std::uint16_t) (i * 25); // on-grid and off-grid starts
        // Lengths of 30 to 179 exceed the 25 between starts, so consecutive notes overlap.
        n.length = (std::uint16_t) (30 + random.nextInt (150));
        n.pitch = (std::uint8_t) (36 + random.nextInt (48));
        n.continuation = (i % 17 == 5);
        riff.notes.push_back (n);
    }

    for (int s = 0; s < 32; ++s)
        riff.steps[s].density = (std::uint8_t) (1 + s % 8);

    for (int s = 0; s < 32; s += 4)
        riff.bends.push_back ({ (std::uint8_t) s, 3, (std::uint8_t) ((s / 4) % 13), 12 });

    riff.legatoAll = true;
    riff.blockCount = 6;
    // Of six blocks over 32 steps, block 2 covers steps 11 to 15.
    riff.blockActive[2] = false;
}
} // namespace

TEST (EngineRealtime, RenderingABusyRiffNeverAllocates)
{
    BufferRiff riff;
    fillBusyRiff (riff);
    riff.bends.reserve (riff.bends.size());

    juce::MidiBuffer buffer;
    // Reserved up front, since growing the buffer in emitMidi would count as an allocation;
    // clear() keeps the storage.
    buffer.ensureSize (64 * 1024);
    riff.outputBuffer = &buffer;

    int events = 0;
    std::int64_t allocations = 0;

    for (int block = 0; block < 400; ++block)
    {
        buffer.clear();

        // Exercise the flush, stop and resync paths along the way.
        if (block == 150)
        {
            riff.resyncRequested = riff.flushRequested = true;
            riff.running = false;
        }
        riff.active = (block % 50) < 45;

        {
            // Scoped to the render call so that the test's own work is not counted.
            lurvex::test::AllocationCounter counter;
            riff.renderSequencerMidi (512, 0);
            allocations += counter.count();
        }

        events += buffer.getNumEvents();
        riff.transport += 512;
    }

    EXPECT_GT (events, 10000); // the riff really was busy
    EXPECT_EQ (allocations, 0);
}
