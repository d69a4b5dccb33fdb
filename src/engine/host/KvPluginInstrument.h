/*
 * Lets the audio track play a plug-in through its general instrument interface: the wrapper owns
 * the instance and forwards calls straight to it, except for makeMainOutputStereo, which works on
 * the plug-in's bus layout.
 */
#pragma once

#include "engine/KvAudioTrackManager.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

// A hosted plug-in instance as the audio track's instrument.
class KvPluginInstrument : public KvHostedInstrument
{
public:
    // Takes ownership. The instance must not be null, because the forwarding methods use it
    // without a test.
    explicit KvPluginInstrument (std::unique_ptr<juce::AudioPluginInstance> pluginInstance);
    ~KvPluginInstrument() override;

    juce::String getName() const override { return instance->getName(); }
    int getTotalNumInputChannels() const override { return instance->getTotalNumInputChannels(); }
    int getTotalNumOutputChannels() const override { return instance->getTotalNumOutputChannels(); }
    void setPlayHead (juce::AudioPlayHead* playHead) override { instance->setPlayHead (playHead); }
    void makeMainOutputStereo() override;
    void prepareToPlay (double sampleRate, int blockSize) override { instance->prepareToPlay (sampleRate, blockSize); }
    void releaseResources() override { instance->releaseResources(); }
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override
    {
        instance->processBlock (buffer, midi);
    }
    // Ownership stays here, so the pointer must not be used after this object is gone.
    juce::AudioPluginInstance* getPluginInstance() const override { return instance.get(); }

private:
    std::unique_ptr<juce::AudioPluginInstance> instance;
};
