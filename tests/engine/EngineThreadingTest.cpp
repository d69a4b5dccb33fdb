// The audio thread serving the MIDI manager and the audio track while the message thread replaces
// outputs, channels and instruments underneath it. Run under ThreadSanitizer in CI.

#include "engine/KvAudioTrackManager.h"
#include "engine/KvMidiManager.h"
#include "engine/KvPlayhead.h"
#include "model/manager/KvManager.h"
#include "support/TrackRenderThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace
{
// Tallies shared by the ports the fake device list opens. They are atomic because the audio thread
// counts sent blocks while the message thread opens and drops ports and reads the totals.
struct Counts
{
    std::atomic<int> blocks { 0 };
    std::atomic<int> now { 0 };
    std::atomic<int> alive { 0 };
};

// Swallows what it is sent and counts the calls. The constructor raises alive and the destructor
// lowers it, so a port that is never destroyed leaves alive above zero.
class CountingPort : public KvMidiOutputPort
{
public:
    explicit CountingPort (Counts& c) : counts (c) { ++counts.alive; }
    ~CountingPort() override { --counts.alive; }

    void sendMessageNow (const juce::MidiMessage&) override { ++counts.now; }
    void sendBlockOfMessages (const juce::MidiBuffer&, double, double) override { ++counts.blocks; }
    void startBackgroundThread() override {}
    void stopBackgroundThread() override {}

private:
    Counts& counts;
};

// Offers three devices and answers any open request with a fresh port, so replacing an output
// creates one port and retires another while both report to the same Counts.
struct CountingDevices : KvMidiDeviceAccess
{
    explicit CountingDevices (Counts& c) : counts (c) {}

    juce::Array<KvMidiDeviceInfo> getAvailableInputDevices() override { return {}; }
    juce::Array<KvMidiDeviceInfo> getAvailableOutputDevices() override
    {
        juce::Array<KvMidiDeviceInfo> list;
        list.add ({ "A", "a" });
        list.add ({ "B", "b" });
        list.add ({ "C", "c" });
        return list;
    }
    std::unique_ptr<KvMidiOutputPort> openOutputDevice (const KvMidiDeviceInfo&) override
    {
        return std::make_unique<CountingPort> (counts);
    }

    Counts& counts;
};

class ConstantInstrument : public KvHostedInstrument
{
public:
    juce::String getName() const override { return "Constant"; }
    int getTotalNumInputChannels() const override { return 0; }
    int getTotalNumOutputChannels() const override { return 2; }
    void setPlayHead (juce::AudioPlayHead*) override {}
    void makeMainOutputStereo() override {}
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>& b, juce::MidiBuffer&) override
    {
        for (int ch = 0; ch < b.getNumChannels(); ++ch)
            juce::FloatVectorOperations::fill (b.getWritePointer (ch), 0.1f, b.getNumSamples());
    }
};
} // namespace

TEST (MidiManagerThreading, OutputsAndChannelsChangeWhileTheAudioThreadSends)
{
    Counts counts;
    // Both locals sit outside the inner block: the ports hold a reference to counts and must not
    // outlive it, and alive is read only after the manager is gone.
    KvPlayhead playhead;
    {
        KvManager manager (nullptr, playhead);
        auto& midi = manager.midiManager;
        midi.setDeviceAccess (std::make_unique<CountingDevices> (counts));

        std::atomic<bool> stop { false };
        std::atomic<int> audioBlocks { 0 };
        std::thread audio ([&] {
            // The buffers belong to the audio thread alone. Their space is reserved before the
            // loop, so adding one note per pass does not have to grow them.
            juce::MidiBuffer buffers[6];
            for (auto& b : buffers)
                b.ensureSize (4096);

            while (! stop.load())
            {
                for (auto& b : buffers)
                {
                    b.clear();
                    b.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 90), 3);
                }

                if (midi.panicRequested.load() != 0)
                    midi.panic (buffers);

                midi.processAuditionNote (buffers, 256, false);

                for (int i = 0; i < 6; ++i)
                    midi.sendRiffBuffer (i, buffers[i]);

                ++audioBlocks;
            }
        });

        // Both threads busy at once for a good while, and until the audio thread has found an
        // open output at least once (on a loaded machine it may run all its blocks in one slice,
        // before any output is opened).
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (20);
        // Runs at least 400 rounds and 2000 audio blocks. The deadline bounds only the extra wait
        // for a first sent block; if it passes, the expectation after the join fails instead of
        // the loop running on.
        for (int round = 0; round < 400 || audioBlocks.load() < 2000
             || (counts.blocks.load() == 0 && std::chrono::steady_clock::now() < deadline);
             ++round)
        {
            // Holds the first change back until the audio thread has finished a whole pass, so the
            // changes meet a thread that is already sending.
            if (round == 0)
                while (audioBlocks.load() == 0)
                    std::this_thread::yield();

            // Round 17, for example, gives riff 5 device 1, channel 2 and pitch 57. The cycles of
            // 6 and 4 share a factor, so an even riff meets only the even device numbers.
            const auto riff = (std::uint8_t) (round % 6);
            midi.setRiffOutputDevice (riff, (std::uint8_t) (round % 4));
            midi.setRiffOutputChannel (riff, (std::uint8_t) (1 + round % 16));
            midi.requestAuditionNote (riff, 40 + round % 40);

            if (round % 50 == 0)
                midi.panicRequested = 1;
        }

        // The thread uses the manager and locals of this block by reference, so it has to be
        // joined before they are destroyed.
        stop = true;
        audio.join();
        EXPECT_GT (counts.blocks.load(), 0);
    }

    EXPECT_EQ (counts.alive.load(), 0);
}

TEST (AudioTrackManagerThreading, InstrumentChangesWhileTheAudioThreadRenders)
{
    KvAudioTrackManager track;
    track.prepare (44100.0, 256);

    lurvex::test::TrackRenderThread audio (track);

    audio.waitForBlocks (1);

    for (int round = 0; round < 300 || audio.blocks.load() < 2000; ++round)
    {
        // Multiples of 3 are taken first, so the failed load runs on rounds such as 7, 14 and 28,
        // while 21 creates an instrument.
        if (round % 3 == 0)
        {
            juce::String error;
            track.createInstrumentInstance ([] (double, int, juce::String&) { return std::make_unique<ConstantInstrument>(); },
                                            error);
        }
        else if (round % 7 == 0)
        {
            // A failed load leaves whatever plays in place.
            track.loadInstrument ([&track] (juce::String& error) {
                return track.createInstrumentInstance ([] (double, int, juce::String&) { return nullptr; }, error);
            });
        }
        else
        {
            track.setInstrumentType (round % 5);
        }

        // Runs from 0 to 1.8, so rounds ending in 6 to 9 pass a volume above 1.
        track.setVolume ((float) (round % 10) * 0.2f);
    }

    audio.stop();
    EXPECT_GT (audio.blocks.load(), 0);
}
