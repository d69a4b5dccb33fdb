// The standalone host and its player, driven through the device callback offline (a scripted
// device), and once on a real JACK dummy device: silent inputs, no play head, the layout choice,
// the silent buffer's size, the editor and the order of tear-down.
#include "app/KvStandaloneHolder.h"
#include "engine/host/KvProcessor.h"
#include "ui/common/KvEditor.h"
#include "ui/common/KvSettingsPanel.h"

#include "support/LaunchedProcess.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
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
    struct Block
    {
        int channels = 0, samples = 0;
        bool inputsSilent = true;
        bool hadPlayHead = false;
        bool onMessageThread = false;
        int midiEvents = 0;
    };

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
        log.push_back ("prepare " + juce::String (rate) + " " + juce::String (block) + " " + juce::String (getTotalNumInputChannels())
                       + "/" + juce::String (getTotalNumOutputChannels()));
    }

    void releaseResources() override { log.push_back ("release"); }

    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override
    {
        Block b;
        b.channels = buffer.getNumChannels();
        b.samples = buffer.getNumSamples();
        for (int ch = 0; ch < getTotalNumInputChannels(); ++ch)
            b.inputsSilent = b.inputsSilent && buffer.findMinMax (ch, 0, buffer.getNumSamples()) == juce::Range<float>();
        b.hadPlayHead = getPlayHead() != nullptr;
        b.onMessageThread = juce::MessageManager::getInstance()->isThisTheMessageThread();
        b.midiEvents = midi.getNumEvents();
        if (blocks.size() < blocks.capacity())
            blocks.push_back (b);
        ++blockCount;

        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            buffer.applyGain (ch, 0, buffer.getNumSamples(), 0.0f);
        if (buffer.getNumChannels() > 0)
            buffer.setSample (0, 0, 0.25f);
    }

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
    std::vector<Block> blocks = [] { std::vector<Block> v; v.reserve (4096); return v; }();
    std::atomic<int> blockCount { 0 };
};

class RecordingEditor final : public juce::AudioProcessorEditor
{
public:
    RecordingEditor (RecordingProcessor& p) : juce::AudioProcessorEditor (p), log (p.log) { setSize (1024, 768); }
    ~RecordingEditor() override { log.push_back ("editor deleted"); }
    Log& log;
};

juce::AudioProcessorEditor* RecordingProcessor::createEditor()
{
    return new RecordingEditor (*this);
}

// A device that only reports its configuration; the test calls the callbacks itself.
class ScriptedDevice final : public juce::AudioIODevice
{
public:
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
        for (int ch = 0; ch < numIns; ++ch)
            juce::FloatVectorOperations::fill (ins.getWritePointer (ch), 1.0f, samples);
        for (int ch = 0; ch < numOuts; ++ch)
            juce::FloatVectorOperations::fill (outs.getWritePointer (ch), 0.5f, samples);
    }

    void run (juce::AudioIODeviceCallback& callback)
    {
        callback.audioDeviceIOCallbackWithContext (ins.getArrayOfReadPointers(), ins.getNumChannels(),
                                                   outs.getArrayOfWritePointers(), outs.getNumChannels(),
                                                   outs.getNumSamples(), {});
    }
};

// A host on the recording processor, with whatever real device it found closed again so that
// the test alone drives the callbacks.
struct OfflineHost
{
    Log log;
    std::unique_ptr<KvStandaloneHolder> holder;
    RecordingProcessor* processor = nullptr;

    explicit OfflineHost (bool acceptInputs = true)
    {
        holder = std::make_unique<KvStandaloneHolder> ([this, acceptInputs]
        {
            auto p = std::make_unique<RecordingProcessor> (log, acceptInputs);
            processor = p.get();
            return std::unique_ptr<juce::AudioProcessor> (std::move (p));
        });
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

    host.holder->audioDeviceAboutToStart (&device);
    EXPECT_EQ (host.log, Log ({ "prepare 48000 256 2/2" }));
    EXPECT_EQ (host.holder->getSilentInputChannels(), 2);
    EXPECT_EQ (host.holder->getSilentInputSamples(), 256);

    host.holder->getPlayer().getMidiMessageCollector().addMessageToQueue (
        juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100).withTimeStamp (juce::Time::getMillisecondCounterHiRes() * 0.001));

    for (int i = 0; i < 3; ++i)
    {
        DeviceBlock block (2, 2, 256);
        block.run (*host.holder);
        EXPECT_EQ (block.outs.getSample (0, 0), 0.25f) << "the processor's output reaches the device";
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
    const Case cases[] = {
        { 2, 2, true, 2, 2 },  // the device's own layout
        { 0, 2, true, 0, 2 },
        { 1, 2, true, 1, 2 },
        { 2, 2, false, 2, 2 }, // nothing fits: the first candidate
        { 0, 2, false, 0, 2 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.deviceIns) + " in, takes inputs " + juce::String ((int) c.processorTakesInputs));
        OfflineHost host (c.processorTakesInputs);
        ScriptedDevice device (c.deviceIns, c.deviceOuts, 44100.0, 512);
        host.holder->audioDeviceAboutToStart (&device);
        const auto chosen = host.holder->getPlayer().getProcessorChannels();
        EXPECT_EQ (chosen.ins, c.expectedIns);
        EXPECT_EQ (chosen.outs, c.expectedOuts);

        DeviceBlock block (c.deviceIns, c.deviceOuts, 512);
        block.run (*host.holder);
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
    host.holder->audioDeviceStopped();
    EXPECT_EQ (host.holder->getSilentInputChannels(), 0);
    EXPECT_EQ (host.holder->getSilentInputSamples(), 0);

    ScriptedDevice large (1, 2, 44100.0, 1024);
    host.holder->audioDeviceAboutToStart (&large);
    EXPECT_EQ (host.holder->getSilentInputChannels(), 1);
    EXPECT_EQ (host.holder->getSilentInputSamples(), 1024);
    DeviceBlock (1, 2, 1024).run (*host.holder);

    ASSERT_EQ (host.processor->blocks.size(), 2u);
    EXPECT_EQ (host.processor->blocks[1].samples, 1024);
    EXPECT_TRUE (host.processor->blocks[1].inputsSilent) << "all 1024 samples of every input are silent";
    EXPECT_EQ (host.log, Log ({ "prepare 44100 256 2/2", "release", "prepare 44100 1024 1/2" }));
}

TEST (StandaloneHost, StoppedOrSuspendedProcessorLeavesTheDeviceSilent)
{
    OfflineHost host;
    ScriptedDevice device (0, 2, 44100.0, 512);

    host.holder->audioDeviceAboutToStart (&device);
    host.processor->suspendProcessing (true);
    DeviceBlock suspended (0, 2, 512);
    suspended.run (*host.holder);
    EXPECT_EQ (suspended.outs.getMagnitude (0, 512), 0.0f);
    EXPECT_TRUE (host.processor->blocks.empty());

    host.processor->suspendProcessing (false);
    host.holder->audioDeviceStopped();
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

    host->log.clear();
    host->holder.reset();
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
    EXPECT_EQ (editor->settingsPanel->standaloneHolder, &holder);
    EXPECT_EQ (editor->settingsPanel->midiInputsModel.holder, &holder);

    // Offline blocks through the device callback: the processor has no input bus, so a device
    // with inputs still gives it stereo out only.
    ScriptedDevice device (2, 2, 44100.0, 512);
    holder.audioDeviceAboutToStart (&device);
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
    lurvex::test::JackDummyServer server;
    ASSERT_TRUE (server.start()) << "needs jackd (Debian package jackd2) with its dummy back end";

    const auto previous = juce::SystemStats::getEnvironmentVariable ("JACK_DEFAULT_SERVER", {});
    ::setenv ("JACK_DEFAULT_SERVER", server.getName().toRawUTF8(), 1);

    {
        Log log;
        RecordingProcessor* processor = nullptr;
        KvStandaloneHolder holder ([&]
        {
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

        EXPECT_TRUE (lurvex::test::pumpMessagesUntil ([&] { return processor->blockCount.load() >= 20; }, 10000));
        EXPECT_TRUE (server.listPorts().contains ("Lurvex 4:out_1"));

        holder.getDeviceManager().closeAudioDevice();
        ASSERT_GE (processor->blocks.size(), 20u);
        for (const auto& b : processor->blocks)
        {
            EXPECT_EQ (b.samples, 512);
            EXPECT_FALSE (b.hadPlayHead);
            EXPECT_FALSE (b.onMessageThread);
        }
    }

    if (previous.isEmpty())
        ::unsetenv ("JACK_DEFAULT_SERVER");
    else
        ::setenv ("JACK_DEFAULT_SERVER", previous.toRawUTF8(), 1);
}
