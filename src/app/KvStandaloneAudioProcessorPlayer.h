#pragma once

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdint>
#include <vector>

// Streams device audio and incoming MIDI through one processor, like juce::AudioProcessorPlayer,
// except that it never installs a play head of its own on the processor: the processor keeps its
// own transport and must see no host position in the standalone program.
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

    void audioDeviceIOCallbackWithContext (const float* const* inputChannelData, int numInputChannels,
                                           float* const* outputChannelData, int numOutputChannels,
                                           int numSamples, const juce::AudioIODeviceCallbackContext& context) override;
    void audioDeviceAboutToStart (juce::AudioIODevice* device) override;
    void audioDeviceStopped() override;
    void handleIncomingMidiMessage (juce::MidiInput* source, const juce::MidiMessage& message) override;

private:
    NumChannels findMostSuitableLayout (const juce::AudioProcessor& proc) const;
    void resizeChannels();

    juce::CriticalSection lock;
    juce::AudioProcessor* processor = nullptr;
    double sampleRate = 0;
    int blockSize = 0;
    bool isPrepared = false, isDoublePrecision = false;

    NumChannels deviceChannels, defaultProcessorChannels, actualProcessorChannels;
    std::vector<float*> channels;
    juce::AudioBuffer<float> tempBuffer;
    juce::AudioBuffer<double> conversionBuffer;

    juce::MidiBuffer incomingMidi;
    juce::MidiMessageCollector messageCollector;
    std::uint64_t sampleCount = 0;
    juce::MidiOutput* midiOutput = nullptr;

    JUCE_DECLARE_NON_COPYABLE (KvStandaloneAudioProcessorPlayer)
};
