/*
 * Starts the standalone program by handing the framework's main function its application object.
 */
#include "app/KvStandaloneApp.h"

#include <juce_audio_processors/juce_audio_processors.h>

juce::JUCEApplicationBase* juce_CreateApplication();
void* juce_GetIOSCustomDelegateClass();

juce::JUCEApplicationBase* juce_CreateApplication()
{
    // Set first, so the application's construction already sees the Standalone type.
    juce::PluginHostType::jucePlugInClientCurrentWrapperType = juce::AudioProcessor::wrapperType_Standalone;
    return new KvStandaloneApp();
}

void* juce_GetIOSCustomDelegateClass()
{
    return nullptr;
}

JUCE_MAIN_FUNCTION_DEFINITION
