#include "app/KvStandaloneHolder.h"

#include "engine/KvAppFolders.h"
#include "engine/host/KvProcessor.h"
#include "ui/common/KvEditor.h"
#include "ui/common/KvSettingsPanel.h"

namespace
{
// This host's audio device manager, with its processor player as the MIDI callback of every
// enabled input.
class HolderInputSwitches : public MidiInputSwitches
{
public:
    explicit HolderInputSwitches (KvStandaloneHolder& h) : holder (h) {}

    bool isEnabled (const juce::String& identifier) override
    {
        return holder.getDeviceManager().isMidiInputDeviceEnabled (identifier);
    }

    void setEnabled (const juce::String& identifier, bool enabled) override
    {
        auto& devices = holder.getDeviceManager();
        devices.setMidiInputDeviceEnabled (identifier, enabled);
        if (enabled)
            devices.addMidiInputDeviceCallback (identifier, &holder.getPlayer());
        else
            devices.removeMidiInputDeviceCallback (identifier, &holder.getPlayer());
    }

private:
    KvStandaloneHolder& holder;
};
} // namespace

std::unique_ptr<juce::AudioProcessor> createStandaloneProcessor()
{
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Standalone);
    auto processor = std::make_unique<KvProcessor>();
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
    return processor;
}

KvStandaloneHolder::KvStandaloneHolder() : KvStandaloneHolder (&createStandaloneProcessor)
{
}

KvStandaloneHolder::KvStandaloneHolder (const ProcessorFactory& createProcessor)
{
    // The folders are named before anything in the processor looks for its files.
    getApplicationFolders();

    processor = createProcessor();
    jassert (processor != nullptr);

    if ((kvProcessor = dynamic_cast<KvProcessor*> (processor.get())) != nullptr)
    {
        manager = &kvProcessor->getManager();
        playhead = &kvProcessor->getPlayhead();
    }

    // Only the main buses carry audio: the processor's own output, and (were it to have one) its
    // input, which only ever receives silence.
    for (const bool isInput : { true, false })
        for (int i = processor->getBusCount (isInput); --i >= 1;)
            if (auto* bus = processor->getBus (isInput, i))
                bus->enable (false);

    processor->setRateAndBufferSizeDetails (defaultSampleRate, defaultBlockSize);

    deviceManager.addAudioCallback (this);

    // The default device of the first device type that has any; with none the program runs on
    // without audio callbacks (the error text is deliberately ignored).
    const auto* mainOutput = processor->getBus (false, 0);
    deviceManager.initialise (0, mainOutput != nullptr ? mainOutput->getNumberOfChannels() : 0, nullptr, true, {}, nullptr);

    player.setProcessor (processor.get());

    editor.reset (processor->createEditorIfNeeded());

    // The settings view's MIDI inputs list switches this host's inputs.
    if (auto* kvEditor = dynamic_cast<KvEditor*> (editor.get()); kvEditor != nullptr && kvEditor->settingsPanel != nullptr)
        kvEditor->settingsPanel->attachStandaloneHolder (*this, std::make_unique<HolderInputSwitches> (*this));
}

KvStandaloneHolder::~KvStandaloneHolder()
{
    for (const auto& device : juce::MidiInput::getAvailableDevices())
    {
        deviceManager.setMidiInputDeviceEnabled (device.identifier, false);
        deviceManager.removeMidiInputDeviceCallback (device.identifier, &player);
    }

    // The editor's destructor detaches it from the processor under the processor's editor lock.
    editor.reset();

    deviceManager.removeAudioCallback (this);
    player.setProcessor (nullptr);

    // The silent buffer, the player and the device manager follow as members.
    manager = nullptr;
    playhead = nullptr;
    kvProcessor = nullptr;
    processor.reset();
}

void KvStandaloneHolder::audioDeviceAboutToStart (juce::AudioIODevice* device)
{
    const auto channels = device->getActiveInputChannels().countNumberOfSetBits();
    const auto samples = device->getCurrentBufferSizeSamples();
    if (channels != silentInput.getNumChannels() || samples != silentInput.getNumSamples())
        silentInput.setSize (channels, samples);
    silentInput.clear();

    player.audioDeviceAboutToStart (device);
}

void KvStandaloneHolder::audioDeviceIOCallbackWithContext (const float* const*, int numInputChannels,
                                                           float* const* outputChannelData, int numOutputChannels,
                                                           int numSamples, const juce::AudioIODeviceCallbackContext& context)
{
    if (! silentInput.hasBeenCleared())
        silentInput.clear();

    // The device's own input never reaches the processor. A device that delivers more than it
    // announced at start gets no inputs at all, which the player turns into the same silence.
    const auto inputs = numSamples <= silentInput.getNumSamples() ? juce::jmin (numInputChannels, silentInput.getNumChannels()) : 0;
    player.audioDeviceIOCallbackWithContext (silentInput.getArrayOfReadPointers(), inputs,
                                             outputChannelData, numOutputChannels, numSamples, context);
}

void KvStandaloneHolder::audioDeviceStopped()
{
    player.audioDeviceStopped();
    silentInput.setSize (0, 0);
}
