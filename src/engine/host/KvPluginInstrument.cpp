#include "engine/host/KvPluginInstrument.h"

#include "engine/host/KvPluginManager.h"

KvPluginInstrument::KvPluginInstrument (std::unique_ptr<juce::AudioPluginInstance> pluginInstance)
    : instance (std::move (pluginInstance))
{
    jassert (instance != nullptr);
}

KvPluginInstrument::~KvPluginInstrument() = default;

void KvPluginInstrument::makeMainOutputStereo()
{
    if (instance->getBusCount (false) == 0 || instance->getChannelCountOfBus (false, 0) == 2)
        return;

    // The output is mixed as left and right; a plug-in that refuses stays mono and is copied to
    // both sides.
    auto layout = instance->getBusesLayout();
    layout.getChannelSet (false, 0) = juce::AudioChannelSet::stereo();
    instance->setBusesLayout (layout);
}

//==================================================================================================
// The plug-in half of the audio track manager (declared in engine/KvAudioTrackManager.h): it needs
// the plug-in formats, which only this layer links.

bool KvAudioTrackManager::createPluginInstance (const juce::PluginDescription& description, juce::String& errorText)
{
    auto* pluginManager = KvPluginManager::getInstance();
    juce::AudioPluginFormat* format = nullptr;

    if (pluginManager != nullptr)
        for (auto* f : pluginManager->formatManager.getFormats())
            if (f->getName() == description.pluginFormatName)
                format = f;

    if (format == nullptr || ! format->doesPluginStillExist (description))
    {
        errorText = "Plugin not found on this system";
        return false;
    }

    return createInstrumentInstance (
        [pluginManager, &description] (double rate, int block, juce::String& error) -> std::unique_ptr<KvHostedInstrument> {
            auto created = pluginManager->formatManager.createPluginInstance (description, rate, block, error);
            if (created == nullptr)
                return {};
            return std::make_unique<KvPluginInstrument> (std::move (created));
        },
        errorText);
}

bool KvAudioTrackManager::loadPlugin (const juce::PluginDescription& description)
{
    return loadInstrument ([this, &description] (juce::String& errorText) {
        return createPluginInstance (description, errorText);
    });
}
