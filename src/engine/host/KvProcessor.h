#pragma once

#include "engine/KvBlockTimeReceiver.h"
#include "engine/KvMidiDevices.h"
#include "engine/KvPerformanceKeyboardAdapter.h"
#include "engine/KvPlayhead.h"
#include "model/manager/KvProcessorHooks.h"
#include "model/core/KvCallbackLockOwner.h"
#include "model/manager/KvManager.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cstdint>
#include <memory>

// The audio processor: one stereo output bus "Output" and no audio input. It owns the transport and
// the central manager, and every block it turns the six riffs into MIDI, sends each riff to its
// external MIDI output and lets the audio track turn the merged notes into audio.
//
// The block runs on the audio thread under the callback lock, which the processor player holds for
// the whole block; message-thread operations that must not interleave with a block take it too.
class KvProcessor : public juce::AudioProcessor,
                    public KvCallbackLockOwner,
                    public KvPlayhead::Owner,
                    public KvBlockTimeReceiver
{
public:
    static constexpr int numRiffs = KvManager::numRiffs;

    // The application passes nothing and gets the system's MIDI devices; tests pass their own.
    explicit KvProcessor (std::unique_ptr<KvMidiDeviceAccess> midiDevices = makeSystemMidiDevices());
    ~KvProcessor() override;

    static std::unique_ptr<KvMidiDeviceAccess> makeSystemMidiDevices();

    //==============================================================================================
    // Framework answers

    const juce::String getName() const override { return "Lurvex 4"; }

    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages) override;
    using juce::AudioProcessor::processBlock;

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    // When the next block's first sample sounds; each riff's external MIDI is timed from it.
    void setNextBlockStartTime (double millisecondCounter) noexcept override { nextBlockStartMs = millisecondCounter; }

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }

    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return true; }
    bool isMidiEffect() const override { return false; }
    bool supportsMPE() const override { return false; }
    bool supportsDoublePrecisionProcessing() const override { return false; }
    double getTailLengthSeconds() const override { return 0.0; }
    juce::AudioProcessorParameter* getBypassParameter() const override { return nullptr; }
    bool canAddBus (bool) const override { return false; }
    bool canRemoveBus (bool) const override { return false; }

    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return "Default"; }
    void changeProgramName (int, const juce::String&) override {}

    // The standalone host never keeps a working state between runs; nothing calls these.
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}

    //==============================================================================================
    // The manager's and the transport's view of the processor

    const juce::CriticalSection& getCallbackLock() const noexcept override
    {
        return juce::AudioProcessor::getCallbackLock();
    }

    void updateHostDisplayForStateChange() override;

    bool isKeyboardSequencerMode() const override;
    const juce::CriticalSection& getTransportLock() const override { return getCallbackLock(); }

    // First step of every block: keeps the note lengths current while the keyboard drives playback,
    // and asks every riff to start afresh when the transport has started or its position has jumped.
    void updatePlayhead();

    //==============================================================================================
    // Parts the block calls that are built elsewhere (null: the step is skipped). Set on the message
    // thread; each setter waits for a running block to finish.

    void setMidiLearnHandler (KvIncomingMidiHandler* handler);
    void setPerformanceKeyboard (KvPerformanceHook* keyboard);
    void setBoundaryHandler (KvBoundaryHandler* handler);

    //==============================================================================================
    KvPlayhead& getPlayhead() noexcept { return playhead; }
    KvManager& getManager() noexcept { return manager; }
    const juce::MidiBuffer& getRiffBuffer (int riff) const { return riffBuffers[riff]; }

    // True while the riffs run: the transport (or the keyboard in the "Keyboard" mode) plays, or a
    // riff is triggered from the keyboard or by an audition.
    bool isTransportRunning() const;

private:
    void resolveSoloAndMute();
    void renderRiffs (const juce::MidiBuffer& incoming, int numSamples);
    void renderSubBlock (int startSample, int numSamples);
    void handleIncomingEvent (const juce::MidiMessage& message);
    void handleBoundaries();
    void resyncIfTransportJumped();

    KvPlayhead playhead;
    KvManager manager;
    juce::MidiBuffer riffBuffers[numRiffs];
    KvMidiManager& midiManager;
    KvPerformanceKeyboardAdapter performanceKeyboardAdapter { manager.performanceManager };

    KvIncomingMidiHandler* midiLearn = nullptr;
    std::atomic<KvPerformanceHook*> performanceKeyboard { nullptr };
    KvBoundaryHandler* boundaryHandler = nullptr;

    bool loopEndedThisBlock[numRiffs] = {};

    // Set by the player just before a block; negative: the block is timed from the moment it runs.
    double nextBlockStartMs = -1.0;

    // Where the transport stood after the last rendered samples, to tell a jump from playback.
    bool wasRunning = false;
    std::int64_t trackedPosition = 0;
    double trackedBpm = 120.0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KvProcessor)
};
