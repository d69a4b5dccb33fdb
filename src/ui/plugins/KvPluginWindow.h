#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>

// The window that shows the hosted plug-in's own editor. This is its interface as the instrument
// selector uses it; for now it only remembers which plug-in it was asked to show.
class KvPluginWindow
{
public:
    explicit KvPluginWindow (juce::AudioProcessorEditor* mainEditorToUse) : mainEditor (mainEditorToUse) {}
    virtual ~KvPluginWindow() = default;

    // Shows the plug-in's editor; null empties and hides the window.
    void showPluginWindow (juce::AudioPluginInstance* plugin) { currentPlugin = plugin; }

    // Posted when the space bar is pressed while this window is in front.
    std::function<void()> onSpaceBarPressed;

    juce::AudioProcessorEditor* mainEditor = nullptr;
    juce::AudioPluginInstance* currentPlugin = nullptr;

    KvPluginWindow (const KvPluginWindow&) = delete;
    KvPluginWindow& operator= (const KvPluginWindow&) = delete;
};
