// The standalone host and its player, driven through the device callback offline (a scripted
// device), and once on a real JACK dummy device: silent inputs, no play head, the layout choice,
// the silent buffer's size, the editor and the order of tear-down.
#include "app/KvStandaloneHolder.h"
#include "engine/host/KvProcessor.h"
#include "ui/common/KvEditor.h"
#include "ui/common/KvSettingsPanel.h"

#include "engine/host/ProcessorRig.h"
#include "support/LaunchedProcess.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <vector>

namespace
{
using Log = std::vector<juce::String>;

// Records what the host does to it. Buses: main stereo in (enabled only when it takes inputs)
// and out, plus an auxiliary input and output that the host must switch off.
class RecordingProcessor final : public juce::AudioProcessor
{
public:
    // What one processBlock call saw, copied into plain values because the buffers belong to the
    // caller and are reused after the call.
    struct Block
    {
        int channels = 0, samples = 0;
        // Starts true and is only ever cleared, so a block without input channels counts as
        // silent; the layout cases with no inputs rely on that.
        bool inputsSilent = true;
        bool hadPlayHead = false;
        bool onMessageThread = false;
        int midiEvents = 0;
    };

    // The auxiliary buses start enabled although isBusesLayoutSupported refuses them, so a test
    // that finds them disabled knows that the host did it. The log is held by reference and has to
    // outlive the processor, whose destructor still writes to it.
    RecordingProcessor (Log& logToUse, bool acceptInputs)
        : juce::AudioProcessor (BusesProperties()
                                    .withInput ("Input", juce::AudioChannelSet::stereo(), acceptInputs)
                                    .withInput ("Sidechain", juce::AudioChannelSet::stereo(), true)
                                    .withOutput ("Output", juce::AudioChannelSet::stereo(), true)
                                    .withOutput ("Aux", juce::AudioChannelSet::stereo(), true)),
          log (logToUse), inputsAccepted (acceptInputs)
    {
    }

    ~RecordingProcessor() override { log.push_back ("processor deleted"); }

    const juce::String getName() const override { return "Recording"; }

    void prepareToPlay (double rate, int block) override
    {
        // Gives for example "prepare 48000 256 2/2": rate, block size, then input and output
        // channels as they stand at this moment, so the host's layout choice shows up in the log.
        log.push_back ("prepare " + juce::String (rate) + " " + juce::String (block) + " " + juce::String (getTotalNumInputChannels())
                       + "/" + juce::String (getTotalNumOutputChannels()));
    }

    void releaseResources() override { log.push_back ("release"); }

    // Inputs and outputs share the one buffer, so everything about the inputs has to be read
    // before the output is written below.
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override
    {
        Block b;
        b.channels = buffer.getNumChannels();
        b.samples = buffer.getNumSamples();
        // A default Range is 0 to 0, so this holds only if both the lowest and the highest sample
        // of the channel are zero; a single stray sample clears the flag for the whole block.
        for (int ch = 0; ch < getTotalNumInputChannels(); ++ch)
            b.inputsSilent = b.inputsSilent && buffer.findMinMax (ch, 0, buffer.getNumSamples()) == juce::Range<float>();
        b.hadPlayHead = getPlayHead() != nullptr;
        b.onMessageThread = juce::MessageManager::getInstance()->isThisTheMessageThread();
        b.midiEvents = midi.getNumEvents();
        // Stays within the reserved capacity, so the audio thread does not allocate and the vector
        // does not move. After 4096 blocks nothing more is recorded, while blockCount goes on
        // counting.
        if (blocks.size() < blocks.capacity())
            blocks.push_back (b);
        ++blockCount;

        // Clears every channel, then leaves one marker of 0.25 in the first sample of channel 0. A
        // test can thus tell this output from the device block's fill values of 1.0 and 0.5.
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            buffer.applyGain (ch, 0, buffer.getNumSamples(), 0.0f);
        if (buffer.getNumChannels() > 0)
            buffer.setSample (0, 0, 0.25f);
    }

    // Accepts exactly two main outputs. With inputsAccepted the number of main inputs is free, so
    // 1 in and 2 out passes; without it only 0 inputs pass, and 2 in and 2 out is refused.
    bool isBusesLayoutSupported (const BusesLayout& layout) const override
    {
        // Main buses only: the host switches the others off.
        for (const auto* buses : { &layout.inputBuses, &layout.outputBuses })
            for (int i = 1; i < buses->size(); ++i)
                if (! (*buses)[i].isDisabled())
                    return false;
        if (layout.getMainOutputChannels() != 2)
            return false;
        return inputsAccepted || layout.getMainInputChannels() == 0;
    }

    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return false; }
    bool hasEditor() const override { return true; }
    juce::AudioProcessorEditor* createEditor() override;
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}

    Log& log;
    bool inputsAccepted;
    // Reserved before the first callback, since the size check in processBlock compares against
    // this capacity and would record nothing in a vector that has none.
    std::vector<Block> blocks = [] { std::vector<Block> v; v.reserve (4096); return v; }();
    // Atomic because a test polls it from the message thread while a real device's thread
    // increments it; the blocks vector itself has no such protection and is read once the device
    // is closed.
    std::atomic<int> blockCount { 0 };
};

// Keeps its own reference to the log, so its destructor can write there without going through the
// processor.
class RecordingEditor final : public juce::AudioProcessorEditor
{
public:
    RecordingEditor (RecordingProcessor& p) : juce::AudioProcessorEditor (p), log (p.log) { setSize (1024, 768); }
    ~RecordingEditor() override { log.push_back ("editor deleted"); }
    Log& log;
};

// Defined down here because RecordingEditor has to be a complete type before it can be created.
juce::AudioProcessorEditor* RecordingProcessor::createEditor()
{
    return new RecordingEditor (*this);
}

// A device that only reports its configuration; the test calls the callbacks itself.
class ScriptedDevice final : public juce::AudioIODevice
{
public:
    // The rate and block size given here are also the only ones the device lists as available, so
    // there is nothing else to choose.
    ScriptedDevice (int ins, int outs, double rate, int block)
        : juce::AudioIODevice ("Scripted", "Scripted"), numIns (ins), numOuts (outs), sampleRate (rate), blockSize (block)
    {
    }

    juce::StringArray getOutputChannelNames() override { return {}; }
    juce::StringArray getInputChannelNames() override { return {}; }
    juce::Array<double> getAvailableSampleRates() override { return { sampleRate }; }
    juce::Array<int> getAvailableBufferSizes() override { return { blockSize }; }
    int getDefaultBufferSize() override { return blockSize; }
    juce::String open (const juce::BigInteger&, const juce::BigInteger&, double, int) override { return {}; }
    void close() override {}
    bool isOpen() override { return true; }
    // Drops the callback it is given: no thread runs, and blocks come only when a test calls for
    // them.
    void start (juce::AudioIODeviceCallback*) override {}
    void stop() override {}
    bool isPlaying() override { return true; }
    juce::String getLastError() override { return {}; }
    int getCurrentBufferSizeSamples() override { return blockSize; }
    double getCurrentSampleRate() override { return sampleRate; }
    int getCurrentBitDepth() override { return 32; }
    juce::BigInteger getActiveOutputChannels() const override { return mask (numOuts); }
    juce::BigInteger getActiveInputChannels() const override { return mask (numIns); }
    int getOutputLatencyInSamples() override { return 0; }
    int getInputLatencyInSamples() override { return 0; }

    static juce::BigInteger mask (int n)
    {
        // Channels count from bit 0: n = 2 sets bits 0 and 1, and n = 0 leaves the mask empty,
        // which means no active channels.
        juce::BigInteger bits;
        bits.setRange (0, n, true);
        return bits;
    }

    int numIns, numOuts;
    double sampleRate;
    int blockSize;
};

// Runs one device block: inputs full of 1.0 (the device's own audio), outputs full of 0.5.
struct DeviceBlock
{
    juce::AudioBuffer<float> ins, outs;

    DeviceBlock (int numIns, int numOuts, int samples) : ins (numIns, samples), outs (numOuts, samples)
    {
        // Nonzero on purpose: if the device's input reached the processor, inputsSilent would turn
        // false.
        for (int ch = 0; ch < numIns; ++ch)
            juce::FloatVectorOperations::fill (ins.getWritePointer (ch), 1.0f, samples);
        // Also nonzero, so that silence at the output proves the callback wrote zeros and did not
        // just leave the buffer alone.
        for (int ch = 0; ch < numOuts; ++ch)
            juce::FloatVectorOperations::fill (outs.getWritePointer (ch), 0.5f, samples);
    }

    void run (juce::AudioIODeviceCallback& callback)
    {
        // Runs the whole callback on the calling thread, so its results can be checked as soon as
        // it returns. The empty context carries no host time.
        callback.audioDeviceIOCallbackWithContext (ins.getArrayOfReadPointers(), ins.getNumChannels(),
                                                   outs.getArrayOfWritePointers(), outs.getNumChannels(),
                                                   outs.getNumSamples(), {});
    }
};

// Writes the running sample count into every output sample, so that the device's output shows
// whether the blocks follow each other without a gap or an overlap; keeps each block's length and
// the incoming notes with their position counted from its first block.
class RampProcessor final : public juce::AudioProcessor
{
public:
    struct Note
    {
        // Counted over all blocks so far, not within one block, so notes from different pieces can
        // be compared directly.
        std::int64_t sample;
        int number;
    };

    RampProcessor()
        : juce::AudioProcessor (BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo(), true))
    {
        // Room is made here because processBlock runs under an allocation counter in one test;
        // growing a vector there would be blamed on the player.
        blockLengths.reserve (4096);
        notes.reserve (64);
    }

    const juce::String getName() const override { return "Ramp"; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}

    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override
    {
        const int n = buffer.getNumSamples();
        // A float holds whole numbers exactly up to 16,777,216, far above the few thousand samples
        // these tests play, so the ramp can be compared for equality.
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            for (int i = 0; i < n; ++i)
                buffer.setSample (ch, i, (float) (position + i));

        for (const auto md : midi)
        {
            // Valid positions run from 0 to n - 1. An event at n belongs to the next piece, so a
            // split that hands it over too early is caught here.
            if (md.samplePosition < 0 || md.samplePosition >= n)
                eventOutsideBlock = true;
            // position is still the start of this block, so a note at 10 in a block that begins at
            // 512 is kept as 522.
            if (notes.size() < notes.capacity())
                notes.push_back ({ position + md.samplePosition, md.getMessage().getNoteNumber() });
        }

        if (blockLengths.size() < blockLengths.capacity())
            blockLengths.push_back (n);
        // Moves on only after both the ramp and the notes have used the old value; earlier, both
        // would be placed one block too late.
        position += n;
    }

    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return false; }
    bool hasEditor() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}

    // The samples played so far, which is also the value the next block's first sample gets.
    std::int64_t position = 0;
    std::vector<int> blockLengths;
    std::vector<Note> notes;
    bool eventOutsideBlock = false;
};

// A host on the recording processor, with whatever real device it found closed again so that
// the test alone drives the callbacks.
struct OfflineHost
{
    // Declared before the holder so that it is destroyed after it: the processor and its editor
    // still write here while the holder goes.
    Log log;
    std::unique_ptr<KvStandaloneHolder> holder;
    // Not owned. It points into the holder and is valid only as long as the holder lives.
    RecordingProcessor* processor = nullptr;

    explicit OfflineHost (bool acceptInputs = true)
    {
        // The address is taken before ownership moves on to the holder. Both log and processor are
        // reached through this object, so it has to stay where it was built while the holder uses
        // the factory.
        holder = std::make_unique<KvStandaloneHolder> ([this, acceptInputs] {
            auto p = std::make_unique<RecordingProcessor> (log, acceptInputs);
            processor = p.get();
            return std::unique_ptr<juce::AudioProcessor> (std::move (p));
        });
        // Closed before the log is cleared, so whatever opening and closing a real device made the
        // processor record is gone too, and a test's log starts with its own calls.
        holder->getDeviceManager().closeAudioDevice();
        log.clear();
    }
};
} // namespace

TEST (StandaloneHost, SetsUpTheProcessorAndItsEditor)
{
    OfflineHost host;
    auto& p = *host.processor;

    EXPECT_EQ (host.holder->getProcessor(), &p);
    // The first argument of getBus is true for inputs, and index 0 is the main bus. Index 1 is the
    // side chain or the auxiliary output, both of which the processor was created with enabled.
    EXPECT_TRUE (p.getBus (true, 0)->isEnabled());
    EXPECT_TRUE (p.getBus (false, 0)->isEnabled());
    EXPECT_FALSE (p.getBus (true, 1)->isEnabled()) << "every bus but the main ones is disabled";
    EXPECT_FALSE (p.getBus (false, 1)->isEnabled());
    EXPECT_EQ (p.getSampleRate(), 44100.0);
    EXPECT_EQ (p.getBlockSize(), 512);
    EXPECT_EQ (host.holder->getPlayer().getCurrentProcessor(), &p);

    auto* editor = host.holder->getEditor();
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (p.getActiveEditor(), editor);
    EXPECT_EQ (editor->getParentComponent(), nullptr) << "the host keeps it; the window only shows it";
}

TEST (StandaloneHost, ProcessorHearsSilenceAndNoHostPlayHead)
{
    OfflineHost host;
    auto& p = *host.processor;
    ScriptedDevice device (2, 2, 48000.0, 256);

    // Stands in for the device manager: callbacks may follow only after this call, which prepares
    // the processor and sizes the silent input.
    host.holder->audioDeviceAboutToStart (&device);
    EXPECT_EQ (host.log, Log ({ "prepare 48000 256 2/2" }));
    EXPECT_EQ (host.holder->getSilentInputChannels(), 2);
    EXPECT_EQ (host.holder->getSilentInputSamples(), 256);

    // The collector works with seconds on the high-resolution clock, hence the factor 0.001. Which
    // of the three blocks gets the note depends on timing, so the events are added up over all of
    // them.
    host.holder->getPlayer().getMidiMessageCollector().addMessageToQueue (
        juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100).withTimeStamp (juce::Time::getMillisecondCounterHiRes() * 0.001));

    for (int i = 0; i < 3; ++i)
    {
        DeviceBlock block (2, 2, 256);
        block.run (*host.holder);
        EXPECT_EQ (block.outs.getSample (0, 0), 0.25f) << "the processor's output reaches the device";
        // Would be 0.5 if the output had been left untouched, and 1.0 if the device's input had
        // come through.
        EXPECT_EQ (block.outs.getSample (1, 100), 0.0f);
    }

    ASSERT_EQ (p.blocks.size(), 3u);
    int midiEvents = 0;
    for (const auto& b : p.blocks)
    {
        EXPECT_EQ (b.channels, 2);
        EXPECT_EQ (b.samples, 256);
        EXPECT_TRUE (b.inputsSilent) << "the device's input audio never reaches the processor";
        EXPECT_FALSE (b.hadPlayHead);
        midiEvents += b.midiEvents;
    }
    EXPECT_EQ (midiEvents, 1) << "incoming MIDI passes through the player's collector";
    EXPECT_EQ (host.holder->getPlayer().getSampleCount(), 3u * 256u);
}

TEST (StandaloneHost, ChoosesTheFirstLayoutTheProcessorSupports)
{
    struct Case
    {
        int deviceIns, deviceOuts;
        bool processorTakesInputs;
        int expectedIns, expectedOuts;
    };
    // Each row gives the device's inputs and outputs, whether the processor takes inputs, and the
    // layout the player should settle on. In the fourth row the processor refuses 2 inputs, yet 2
    // in and 2 out is still expected as the fallback.
    const Case cases[] = {
        { 2, 2, true, 2, 2 }, // the device's own layout
        { 0, 2, true, 0, 2 },
        { 1, 2, true, 1, 2 },
        { 2, 2, false, 2, 2 }, // nothing fits: the first candidate
        { 0, 2, false, 0, 2 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.deviceIns) + " in, takes inputs " + juce::String ((int) c.processorTakesInputs));
        // A fresh host for each row, so that no layout or recorded block carries over from the row
        // before.
        OfflineHost host (c.processorTakesInputs);
        ScriptedDevice device (c.deviceIns, c.deviceOuts, 44100.0, 512);
        host.holder->audioDeviceAboutToStart (&device);
        const auto chosen = host.holder->getPlayer().getProcessorChannels();
        EXPECT_EQ (chosen.ins, c.expectedIns);
        EXPECT_EQ (chosen.outs, c.expectedOuts);

        DeviceBlock block (c.deviceIns, c.deviceOuts, 512);
        block.run (*host.holder);
        // The fallback layout has to play as well: one device block still reaches the processor
        // exactly once.
        ASSERT_EQ (host.processor->blocks.size(), 1u);
        EXPECT_TRUE (host.processor->blocks[0].inputsSilent);
    }
}

TEST (StandaloneHost, SilentBufferFollowsTheDeviceAcrossRestarts)
{
    OfflineHost host;
    ScriptedDevice small (2, 2, 44100.0, 256);
    host.holder->audioDeviceAboutToStart (&small);
    DeviceBlock (2, 2, 256).run (*host.holder);
    // Stopping drops the silent buffer altogether, so the next start has to build one to its own
    // measure.
    host.holder->audioDeviceStopped();
    EXPECT_EQ (host.holder->getSilentInputChannels(), 0);
    EXPECT_EQ (host.holder->getSilentInputSamples(), 0);

    // Fewer channels but four times the samples. A buffer kept from the first start, 2 channels of
    // 256 samples, would be too short for these blocks.
    ScriptedDevice large (1, 2, 44100.0, 1024);
    host.holder->audioDeviceAboutToStart (&large);
    EXPECT_EQ (host.holder->getSilentInputChannels(), 1);
    EXPECT_EQ (host.holder->getSilentInputSamples(), 1024);
    DeviceBlock (1, 2, 1024).run (*host.holder);

    ASSERT_EQ (host.processor->blocks.size(), 2u);
    EXPECT_EQ (host.processor->blocks[1].samples, 1024);
    EXPECT_TRUE (host.processor->blocks[1].inputsSilent) << "all 1024 samples of every input are silent";
    // One release between the two prepares: stopping releases the processor, and the second start
    // prepares it anew with the new size and a single input.
    EXPECT_EQ (host.log, Log ({ "prepare 44100 256 2/2", "release", "prepare 44100 1024 1/2" }));
}

TEST (StandaloneHost, StoppedOrSuspendedProcessorLeavesTheDeviceSilent)
{
    OfflineHost host;
    ScriptedDevice device (0, 2, 44100.0, 512);

    host.holder->audioDeviceAboutToStart (&device);
    // The device keeps running and only the processor is suspended, so the player has to fill the
    // output itself without calling processBlock.
    host.processor->suspendProcessing (true);
    DeviceBlock suspended (0, 2, 512);
    suspended.run (*host.holder);
    EXPECT_EQ (suspended.outs.getMagnitude (0, 512), 0.0f);
    EXPECT_TRUE (host.processor->blocks.empty());

    host.processor->suspendProcessing (false);
    host.holder->audioDeviceStopped();
    // Only detaches the processor from the player; the holder still owns it, so its record can be
    // read below.
    host.holder->getPlayer().setProcessor (nullptr);
    DeviceBlock withoutProcessor (0, 2, 512);
    withoutProcessor.run (*host.holder);
    EXPECT_EQ (withoutProcessor.outs.getMagnitude (0, 512), 0.0f);
    EXPECT_TRUE (host.processor->blocks.empty());
}

TEST (StandaloneHost, TearsDownEditorThenProcessor)
{
    auto host = std::make_unique<OfflineHost>(); // outlives the holder: the processor logs into it
    ScriptedDevice device (0, 2, 44100.0, 512);
    host->holder->audioDeviceAboutToStart (&device);
    DeviceBlock (0, 2, 512).run (*host->holder);

    // Removes the prepare entry, so the comparison below sees the tear-down alone.
    host->log.clear();
    host->holder.reset();
    // The editor refers to the processor and has to go first. The processor is then released while
    // it still exists, and deleted last.
    EXPECT_EQ (host->log, Log ({ "editor deleted", "release", "processor deleted" }));
}

TEST (StandaloneHost, HostsTheProgramsProcessorAndEditor)
{
    KvStandaloneHolder holder;
    holder.getDeviceManager().closeAudioDevice();

    auto* processor = holder.getKvProcessor();
    ASSERT_NE (processor, nullptr);
    EXPECT_EQ (holder.getProcessor(), processor);
    EXPECT_EQ (processor->wrapperType, juce::AudioProcessor::wrapperType_Standalone);
    EXPECT_EQ (holder.getManager(), &processor->getManager());
    EXPECT_EQ (holder.getPlayhead(), &processor->getPlayhead());

    auto* editor = dynamic_cast<KvEditor*> (holder.getEditor());
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (editor->getWidth(), 1024);
    EXPECT_EQ (editor->getHeight(), 768);
    // The settings view switches this host's MIDI inputs.
    ASSERT_NE (editor->settingsPanel, nullptr);
    // Both pointers have to name this very holder; otherwise the settings would act on another
    // host's devices or on none.
    EXPECT_EQ (editor->settingsPanel->standaloneHolder, &holder);
    EXPECT_EQ (editor->settingsPanel->midiInputsModel.holder, &holder);

    // Offline blocks through the device callback: the processor has no input bus, so a device
    // with inputs still gives it stereo out only.
    ScriptedDevice device (2, 2, 44100.0, 512);
    holder.audioDeviceAboutToStart (&device);
    // The player's layout and the processor's own differ here: the player keeps the device's 2
    // inputs, while the processor has no input channel to receive them.
    EXPECT_EQ (holder.getPlayer().getProcessorChannels().ins, 2);
    EXPECT_EQ (processor->getTotalNumInputChannels(), 0);
    EXPECT_EQ (processor->getTotalNumOutputChannels(), 2);
    for (int i = 0; i < 8; ++i)
        DeviceBlock (2, 2, 512).run (holder);
    EXPECT_EQ (holder.getPlayer().getSampleCount(), 8u * 512u);
    holder.audioDeviceStopped();
}

TEST (StandaloneHost, PlaysOnTheDefaultJackDevice)
{
    // Lives outside the inner block, so the server is still there when the holder closes its
    // connection.
    lurvex::test::JackDummyServer server;
    ASSERT_TRUE (server.start()) << "needs jackd (Debian package jackd2) with its dummy back end";

    // The client library picks its server by this variable when it connects, so it has to be set
    // before the holder is created and is put back once the holder is gone.
    const auto previous = juce::SystemStats::getEnvironmentVariable ("JACK_DEFAULT_SERVER", {});
    ::setenv ("JACK_DEFAULT_SERVER", server.getName().toRawUTF8(), 1);

    {
        Log log;
        RecordingProcessor* processor = nullptr;
        KvStandaloneHolder holder ([&] {
            // Takes no inputs, which is why the device is expected to be opened with outputs only.
            auto p = std::make_unique<RecordingProcessor> (log, false);
            processor = p.get();
            return std::unique_ptr<juce::AudioProcessor> (std::move (p));
        });

        auto* device = holder.getDeviceManager().getCurrentAudioDevice();
        ASSERT_NE (device, nullptr);
        EXPECT_EQ (device->getTypeName(), "JACK");
        EXPECT_EQ (device->getCurrentSampleRate(), 44100.0);
        EXPECT_EQ (device->getCurrentBufferSizeSamples(), 512);
        EXPECT_EQ (device->getActiveInputChannels().countNumberOfSetBits(), 0) << "opened with no inputs";
        EXPECT_EQ (device->getActiveOutputChannels().countNumberOfSetBits(), 2);

        // Twenty blocks of 512 samples take about 0.23 seconds at 44100 Hz; the long limit is for
        // a slow machine. The counter is read here because the audio thread is still adding
        // blocks.
        EXPECT_TRUE (lurvex::test::pumpMessagesUntil ([&] { return processor->blockCount.load() >= 20; }, 10000));
        EXPECT_TRUE (server.listPorts().contains ("Lurvex 4:out_1"));

        // Ends the audio callbacks, so nothing writes to the record while it is read below.
        holder.getDeviceManager().closeAudioDevice();
        ASSERT_GE (processor->blocks.size(), 20u);
        for (const auto& b : processor->blocks)
        {
            EXPECT_EQ (b.samples, 512);
            EXPECT_FALSE (b.hadPlayHead);
            EXPECT_FALSE (b.onMessageThread);
        }
    }

    // An unset variable and an empty one look the same in previous; both end up unset.
    if (previous.isEmpty())
        ::unsetenv ("JACK_DEFAULT_SERVER");
    else
        ::setenv ("JACK_DEFAULT_SERVER", previous.toRawUTF8(), 1);
}

TEST (StandaloneHost, PlayerPlaysCallbacksLongerAndShorterThanItsStartSize)
{
    RampProcessor processor;
    KvStandaloneAudioProcessorPlayer player;
    ScriptedDevice device (0, 2, 44100.0, 256);
    // The player is started before it has a processor, so setProcessor is what prepares the
    // processor, with the 256 samples remembered from here.
    player.audioDeviceAboutToStart (&device);
    player.setProcessor (&processor);
    ASSERT_EQ (player.getPreparedBlockSize(), 256);

    // As started, then longer (a multiple of the start size and not), shorter, and one sample.
    const int callbackSizes[] = { 256, 1024, 700, 100, 256, 3000, 1, 513 };
    std::vector<float> left, right;
    std::vector<int> expectedBlocks;

    for (const int size : callbackSizes)
    {
        // Full pieces first, then the remainder: 700 becomes 256, 256 and 188; 513 becomes 256,
        // 256 and 1; and 3000 becomes eleven full pieces and one of 184.
        for (int rest = size; rest > 0; rest -= 256)
            expectedBlocks.push_back (juce::jmin (rest, 256));

        // Its buffers are allocated before the counter exists, so they do not count against the
        // player.
        DeviceBlock block (0, 2, size);
        std::int64_t allocations = 0;
        {
            // Covers the callback alone. The count is taken inside this scope, before the vectors
            // below grow and allocate.
            lurvex::test::AllocationCounter counter;
            block.run (player);
            allocations = counter.count();
        }
        EXPECT_EQ (allocations, 0) << "a callback of " << size << " samples allocated on the audio thread";

        for (int i = 0; i < size; ++i)
        {
            left.push_back (block.outs.getSample (0, i));
            right.push_back (block.outs.getSample (1, i));
        }
    }

    // Compares order as well as lengths, so a short piece played before a full one would fail even
    // with the right total.
    EXPECT_EQ (processor.blockLengths, expectedBlocks) << "pieces of at most the prepared size, in order";
    // Checked before the loop, since sample i of the joined output is expected to hold the value
    // i: 5850 samples over the eight callbacks.
    ASSERT_EQ (left.size(), (size_t) processor.position);
    for (size_t i = 0; i < left.size(); ++i)
    {
        ASSERT_EQ (left[i], (float) i) << "the audio runs on without a gap or an overlap at sample " << i;
        ASSERT_EQ (right[i], (float) i) << "at sample " << i;
    }
    EXPECT_EQ (player.getSampleCount(), (std::uint64_t) processor.position);
    // Stopped first, then detached, so the player lets go of the processor while both still exist.
    player.audioDeviceStopped();
    player.setProcessor (nullptr);
}

TEST (StandaloneHost, PlayerKeepsIncomingMidiSampleExactAcrossTheSplit)
{
    RampProcessor processor;
    KvStandaloneAudioProcessorPlayer player;
    ScriptedDevice device (0, 2, 44100.0, 256);
    player.audioDeviceAboutToStart (&device);
    player.setProcessor (&processor);

    DeviceBlock (0, 2, 256).run (player); // the collector counts from this callback on

    // Two notes 1000 samples apart, both in the past when the next callback comes. That callback
    // is long enough (64 prepared blocks) for the collector to place both without squeezing them,
    // whatever the machine's load, so their distance is kept in the callback.
    const double rate = 44100.0;
    const double now = juce::Time::getMillisecondCounterHiRes() * 0.001;
    auto& collector = player.getMidiMessageCollector();
    // The notes lie about 2.3 ms and 24.9 ms after now, and the sleep of 50 ms carries the clock
    // past both before the next callback asks for them.
    collector.addMessageToQueue (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100).withTimeStamp (now + 100.0 / rate));
    collector.addMessageToQueue (juce::MidiMessage::noteOn (1, 61, (juce::uint8) 100).withTimeStamp (now + 1100.0 / rate));
    juce::Thread::sleep (50);

    // 16384 samples, about 372 ms of audio. A multiple of 256, so it splits into full pieces only.
    const int longCallback = 64 * 256;
    DeviceBlock (0, 2, longCallback).run (player);

    ASSERT_EQ (processor.notes.size(), 2u) << "each note reaches exactly one piece";
    EXPECT_FALSE (processor.eventOutsideBlock) << "every note lies inside its piece";
    EXPECT_EQ (processor.notes[0].number, 60);
    EXPECT_EQ (processor.notes[1].number, 61);
    // The collector itself rounds each time stamp down to a sample, which may take one off the
    // distance; a note handed to the wrong piece, or at the wrong place in it, would be off by far more.
    EXPECT_NEAR ((double) (processor.notes[1].sample - processor.notes[0].sample), 1000.0, 1.0) << "the split keeps their distance";
    // Pieces start at multiples of 256 here, so this division gives the piece's number. Notes at
    // least 999 samples apart cannot share one.
    EXPECT_NE (processor.notes[0].sample / 256, processor.notes[1].sample / 256) << "they landed in different pieces";
    // Samples 0 to 255 were the first callback, played before the notes were queued; the long one
    // covers 256 up to, but not including, 16640.
    EXPECT_GE (processor.notes[0].sample, 256);
    EXPECT_LT (processor.notes[1].sample, 256 + longCallback);
    player.audioDeviceStopped();
    player.setProcessor (nullptr);
}

namespace
{
struct TimedEvent
{
    // Counted from the run's first callback, which is what makes runs with different callback
    // sizes comparable.
    std::int64_t sample;
    juce::String bytes; // the status byte: each run's processor draws its own riff settings
    bool operator== (const TimedEvent& o) const { return sample == o.sample && bytes == o.bytes; }
};

// Plays the program's processor through the player in callbacks of the given sizes (repeated until
// about four seconds have passed) and returns what riff 1's external output was sent, each event
// placed by the time its block was given: the sample it stands for, counted from the first callback.
std::vector<TimedEvent> playRiffOutput (std::initializer_list<int> callbackSizes)
{
    constexpr double rate = 44100.0;
    // A new rig for each run, so every pattern of callbacks starts from the same state, prepared
    // for blocks of 256.
    lurvex::test::ProcessorRig rig (256, rate);
    auto log = rig.openOutput (0, 1);
    {
        auto& riff = rig.riff (0);
        // The notes are shared with the code that plays them, so they are replaced as a whole
        // under the riff's lock.
        const juce::ScopedLock sl (riff.lock);
        riff.notes.clear();
        // The first arguments run 0, 130, 260, 300, 430 and so on: the added 0, 30 or 60 keeps the
        // notes off an even grid, so they fall at varied places within the pieces.
        for (int step = 0; step < 32; ++step)
            appendNote (riff.notes, lurvex::test::makeNote (step * 100 + (step % 3) * 30, 40 + step, 48 + step));
    }

    KvStandaloneAudioProcessorPlayer player;
    ScriptedDevice device (0, 2, rate, 256);
    player.audioDeviceAboutToStart (&device);
    player.setProcessor (&rig.proc());
    rig.playhead().requestPlaying (true);

    std::vector<TimedEvent> events;
    std::int64_t callbackStart = 0;
    // Checked only between whole rounds of the pattern, so a run ends at or beyond 176400 samples:
    // 176640 with 256, and 177152 with 1024.
    while (callbackStart < 4 * 44100)
    {
        for (const int size : callbackSizes)
        {
            // The log keeps growing over the run; the blocks from this index on are those the
            // coming callback adds.
            const auto firstBlock = log->blocks.size();
            DeviceBlock (0, 2, size).run (player);

            // If a callback logs nothing, the loop does not run and the entry at firstBlock is not
            // touched.
            for (size_t b = firstBlock; b < log->blocks.size(); ++b)
            {
                const auto& block = log->blocks[b];
                EXPECT_EQ (block.samplesPerSecond, rate);
                // Turns the time since the callback's first logged block into samples: a piece
                // 5.805 ms later gives 256. The rounding below then only removes floating-point
                // error.
                const double offset = (block.startMs - log->blocks[firstBlock].startMs) * rate * 0.001;
                EXPECT_NEAR (offset, std::round (offset), 1.0e-3) << "a piece is timed at a whole sample of its callback";
                for (const auto& e : block.events)
                    events.push_back ({ callbackStart + (std::int64_t) std::round (offset) + e.sample,
                                        juce::String::toHexString (e.message.getRawData(), 1) });
            }
            // Moves on by the callback's full size whether or not it sent anything, so silent
            // stretches keep their length.
            callbackStart += size;
        }
    }

    player.audioDeviceStopped();
    player.setProcessor (nullptr);

    // Every pattern of callbacks reaches this far; the runs differ only in how far beyond it.
    events.erase (std::remove_if (events.begin(), events.end(), [] (const TimedEvent& e) { return e.sample >= 4 * 44100; }),
                  events.end());
    return events;
}
} // namespace

TEST (StandaloneHost, RiffMidiKeepsItsTimingWhenACallbackIsSplit)
{
    // The reference run: each callback has just the prepared size, so nothing has to be split.
    const auto asStarted = playRiffOutput ({ 256 });
    // Guards against a comparison that succeeds because hardly anything was played.
    ASSERT_GT (asStarted.size(), 100u);

    // Longer callbacks (split into pieces, the last one short) and shorter ones: every event goes
    // out at the very sample it has when the device keeps the size it started with.
    for (const auto& sizes : { std::initializer_list<int> { 1024 }, { 700, 100, 2048, 33 } })
    {
        const auto split = playRiffOutput (sizes);
        // Equal lengths are required before indexing; a lost or doubled event stops the test here.
        ASSERT_EQ (split.size(), asStarted.size());
        for (size_t i = 0; i < split.size(); ++i)
        {
            ASSERT_EQ (split[i].sample, asStarted[i].sample) << "event " << i << " " << split[i].bytes;
            ASSERT_EQ (split[i].bytes, asStarted[i].bytes) << "event " << i;
        }
    }
}

TEST (StandaloneHost, PlaysOnWhenTheJackPeriodChangesWhilePlaying)
{
    lurvex::test::JackDummyServer server (256);
    ASSERT_TRUE (server.start()) << "needs jackd (Debian's jackd2) with its dummy back end";

    const auto previous = juce::SystemStats::getEnvironmentVariable ("JACK_DEFAULT_SERVER", {});
    ::setenv ("JACK_DEFAULT_SERVER", server.getName().toRawUTF8(), 1);

    {
        // Shared between the processor's device list and the test, which reads from it what was
        // sent to the outputs.
        auto devices = std::make_shared<lurvex::test::ScriptedDeviceState>();
        devices->outputs.add ({ "Out 1", "out-1" });
        KvProcessor* processor = nullptr;
        KvStandaloneHolder holder ([&] {
            // Only the MIDI side is scripted. The audio still comes from the real server, so the
            // callbacks run on its thread.
            auto p = std::make_unique<KvProcessor> (std::make_unique<lurvex::test::ScriptedDevices> (devices));
            processor = p.get();
            return std::unique_ptr<juce::AudioProcessor> (std::move (p));
        });

        auto* device = holder.getDeviceManager().getCurrentAudioDevice();
        ASSERT_NE (device, nullptr);
        ASSERT_EQ (device->getCurrentBufferSizeSamples(), 256);
        EXPECT_EQ (holder.getPlayer().getPreparedBlockSize(), 256);

        // Riff 1 plays a note on every step to the scripted output "Out 1".
        auto& manager = processor->getManager();
        manager.midiManager.setRiffOutputDevice (0, 1);
        // Asked for after the output was chosen, since choosing it is what opens the device whose
        // log is wanted.
        auto log = devices->lastOpened();
        ASSERT_NE (log, nullptr);
        {
            auto& riff = *manager.sequencers[0];
            // The device is already running, so its thread may read the riff at this moment; the
            // lock keeps it from meeting half-replaced notes.
            const juce::ScopedLock sl (riff.lock);
            riff.notes.clear();
            for (int step = 0; step < 32; ++step)
                appendNote (riff.notes, lurvex::test::makeNote (step * 100, 50, 60));
            std::fill (std::begin (riff.blockActive), std::end (riff.blockActive), true);
        }

        auto& playhead = processor->getPlayhead();
        // Measures from wherever the transport is when called and returns false if it has not
        // moved that far within ten seconds. It needs a playing transport.
        const auto advances = [&] (std::int64_t samples) {
            const auto from = playhead.getPosition();
            return lurvex::test::pumpMessagesUntil ([&] { return playhead.getPosition() >= from + samples; }, 10000);
        };

        playhead.requestPlaying (true);
        ASSERT_TRUE (lurvex::test::pumpMessagesUntil ([&] { return playhead.isPlaying(); }, 5000));
        EXPECT_TRUE (advances (22050));

        // Both periods are larger than the prepared 256, so each callback has to be split: into
        // four pieces at 1024, and into two at 512.
        for (const int period : { 1024, 512 })
        {
            SCOPED_TRACE ("period " + juce::String (period));
            server.changePeriod (period);
            // The server changes its period in its own time; what follows has to wait until the
            // device reports the new one.
            ASSERT_TRUE (lurvex::test::pumpMessagesUntil ([&] { return device->getCurrentBufferSizeSamples() == period; }, 10000));

            // The framework's JACK device tells nobody: the player is not started again and keeps
            // the size it was prepared with, while every callback now brings the new period.
            EXPECT_EQ (holder.getPlayer().getPreparedBlockSize(), 256);
            // Taken once the new period is in force, on the clock that the logged blocks are
            // compared with below.
            const auto changedAt = juce::Time::getMillisecondCounterHiRes();
            EXPECT_TRUE (advances (44100)) << "the transport runs on";

            // Clicks on the transport while the larger period runs are applied as clicked.
            playhead.requestPlaying (false);
            EXPECT_TRUE (lurvex::test::pumpMessagesUntil ([&] { return ! playhead.isPlaying(); }, 5000));
            playhead.requestPlaying (true);
            EXPECT_TRUE (lurvex::test::pumpMessagesUntil ([&] { return playhead.isPlaying(); }, 5000));
            EXPECT_TRUE (advances (22050));

            // The audio thread may append to the log at any moment and move its storage. Holding
            // the callback lock keeps callbacks out while the blocks are counted.
            holder.getDeviceManager().getAudioCallbackLock().enter();
            int noteOnsAfterChange = 0;
            // The log still holds everything since the start, including the previous period. Only
            // blocks more than 50 ms after the change count, which leaves out those timed around
            // it.
            for (const auto& block : log->blocks)
                if (block.startMs > changedAt + 50.0)
                    for (const auto& e : block.events)
                        noteOnsAfterChange += e.message.isNoteOn() ? 1 : 0;
            holder.getDeviceManager().getAudioCallbackLock().exit();
            EXPECT_GE (noteOnsAfterChange, 4) << "riff 1's MIDI goes on";
        }

        // Stops the callbacks before the processor and the scripted outputs they use are taken
        // down.
        holder.getDeviceManager().closeAudioDevice();
    }

    if (previous.isEmpty())
        ::unsetenv ("JACK_DEFAULT_SERVER");
    else
        ::setenv ("JACK_DEFAULT_SERVER", previous.toRawUTF8(), 1);
}
