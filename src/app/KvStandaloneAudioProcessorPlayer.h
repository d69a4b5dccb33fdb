#pragma once

#include "engine/KvBlockTimeReceiver.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdint>
#include <vector>

// Streams device audio and incoming MIDI through one processor, like juce::AudioProcessorPlayer,
// except that it never installs a play head of its own on the processor: the processor keeps its
// own transport and must see no host position in the standalone program.
//
// A device may deliver more samples per callback than the size it was started with (a JACK server
// whose period is changed while it runs restarts nobody). Such a callback is processed as several
// blocks of at most the prepared size, back to back: the processor's timing, the incoming MIDI and
// the processor's MIDI stay sample-exact across them, and nothing is allocated for it on the audio
// thread.
class KvStandaloneAudioProcessorPlayer : public juce::AudioIODeviceCallback,
                                         public juce::MidiInputCallback
{
public:
    explicit KvStandaloneAudioProcessorPlayer (bool doublePrecisionProcessing = false);
    ~KvStandaloneAudioProcessorPlayer() override;

    // The processor to play (not owned; nullptr stops playing). It is prepared at once when the
    // player already knows a rate and a block size; the previous one is released.
    void setProcessor (juce::AudioProcessor* processorToPlay);
    juce::AudioProcessor* getCurrentProcessor() const noexcept { return processor; }

    juce::MidiMessageCollector& getMidiMessageCollector() noexcept { return messageCollector; }

    // Where the processor's MIDI goes after each block (not owned; the program never sets one).
    void setMidiOutput (juce::MidiOutput* midiOutputToUse);

    void setDoublePrecisionProcessing (bool doublePrecision);
    bool getDoublePrecisionProcessing() const noexcept { return isDoublePrecision; }

    // The layout the processor was prepared with: {inputs, outputs}.
    struct NumChannels
    {
        NumChannels() = default;
        NumChannels (int numIns, int numOuts) : ins (numIns), outs (numOuts) {}
        explicit NumChannels (const juce::AudioProcessor::BusesLayout& layout);
        juce::AudioProcessor::BusesLayout toLayout() const;

        int ins = 0, outs = 0;
    };
    NumChannels getProcessorChannels() const noexcept { return actualProcessorChannels; }
    std::uint64_t getSampleCount() const noexcept { return sampleCount; }
    // The size the processor was prepared with: the longest block it is ever given (0 when stopped).
    int getPreparedBlockSize() const noexcept { return blockSize; }

    void audioDeviceIOCallbackWithContext (const float* const* inputChannelData, int numInputChannels,
                                           float* const* outputChannelData, int numOutputChannels,
                                           int numSamples, const juce::AudioIODeviceCallbackContext& context) override;
    void audioDeviceAboutToStart (juce::AudioIODevice* device) override;
    void audioDeviceStopped() override;
    void handleIncomingMidiMessage (juce::MidiInput* source, const juce::MidiMessage& message) override;

private:
    NumChannels findMostSuitableLayout (const juce::AudioProcessor& proc) const;
    void resizeChannels();
    // One block of at most the prepared size; false when the processor is suspended.
    bool processPiece (const float* const* ins, int numIns, float* const* outs, int numSamples,
                       juce::MidiBuffer& midi, double startMillisecondCounter);

    juce::CriticalSection lock;
    juce::AudioProcessor* processor = nullptr;
    double sampleRate = 0;
    int blockSize = 0;
    bool isPrepared = false, isDoublePrecision = false;

    NumChannels deviceChannels, defaultProcessorChannels, actualProcessorChannels;
    std::vector<float*> channels;
    // The device's channels moved to the piece being processed.
    std::vector<const float*> pieceInputs;
    std::vector<float*> pieceOutputs;
    juce::AudioBuffer<float> tempBuffer;
    juce::AudioBuffer<double> conversionBuffer;

    juce::MidiBuffer incomingMidi;
    juce::MidiBuffer pieceMidi;    // the incoming events of one piece, timed from its start
    juce::MidiBuffer outgoingMidi; // the processor's MIDI of every piece, timed from the callback's start
    KvBlockTimeReceiver* timedProcessor = nullptr;
    juce::MidiMessageCollector messageCollector;
    std::uint64_t sampleCount = 0;
    juce::MidiOutput* midiOutput = nullptr;

    JUCE_DECLARE_NON_COPYABLE (KvStandaloneAudioProcessorPlayer)
};
