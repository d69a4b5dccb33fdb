#pragma once

#include "app/KvStandaloneAudioProcessorPlayer.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>

class KvManager;
class KvPlayhead;
class KvProcessor;

// The standalone audio host inside the main window. It owns the audio device manager, the
// processor player, the processor and its editor; it opens the default audio device with no
// inputs, feeds the processor silent input and tears everything down in a safe order. No device
// setup is saved or restored.
class KvStandaloneHolder : public juce::AudioIODeviceCallback
{
public:
    using ProcessorFactory = std::function<std::unique_ptr<juce::AudioProcessor>()>;

    static constexpr double defaultSampleRate = 44100.0;
    static constexpr int defaultBlockSize = 512;

    // Hosts the program's processor.
    KvStandaloneHolder();
    // Hosts the processor the factory makes (the host's own tests).
    explicit KvStandaloneHolder (const ProcessorFactory& createProcessor);
    ~KvStandaloneHolder() override;

    juce::AudioProcessor* getProcessor() const noexcept { return processor.get(); }
    // The program's processor and its parts, for the editor (null when hosting another processor).
    KvProcessor* getKvProcessor() const noexcept { return kvProcessor; }
    KvManager* getManager() const noexcept { return manager; }
    KvPlayhead* getPlayhead() const noexcept { return playhead; }
    juce::AudioProcessorEditor* getEditor() const noexcept { return editor.get(); }
    juce::AudioDeviceManager& getDeviceManager() noexcept { return deviceManager; }
    KvStandaloneAudioProcessorPlayer& getPlayer() noexcept { return player; }

    // The silent stand-in for the device's inputs: channels x samples.
    int getSilentInputChannels() const noexcept { return silentInput.getNumChannels(); }
    int getSilentInputSamples() const noexcept { return silentInput.getNumSamples(); }

    void audioDeviceAboutToStart (juce::AudioIODevice* device) override;
    void audioDeviceIOCallbackWithContext (const float* const* inputChannelData, int numInputChannels,
                                           float* const* outputChannelData, int numOutputChannels,
                                           int numSamples, const juce::AudioIODeviceCallbackContext& context) override;
    void audioDeviceStopped() override;

private:
    std::unique_ptr<juce::AudioProcessor> processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    KvProcessor* kvProcessor = nullptr;
    KvManager* manager = nullptr;
    KvPlayhead* playhead = nullptr;
    juce::AudioDeviceManager deviceManager;
    KvStandaloneAudioProcessorPlayer player;
    juce::AudioBuffer<float> silentInput;

    JUCE_DECLARE_NON_COPYABLE (KvStandaloneHolder)
};

// The processor of the standalone program, made through the framework's creation hook with the
// wrapper type set to Standalone.
std::unique_ptr<juce::AudioProcessor> createStandaloneProcessor();
