#pragma once

// The test VST3 bundles (tests/fixtures/vst3) and synthetic plug-in descriptions for the plug-in
// browser and instrument selector tests.
#include "engine/KvAudioTrackManager.h"
#include "engine/host/KvPluginManager.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace lurvex::test
{
inline juce::File fixtureBundle (const char* kind)
{
    return juce::File (LURVEX_TEST_VST3_DIR).getChildFile (juce::String ("LurvexFixture") + kind + ".vst3");
}

// The bundle's description, read in this process.
inline juce::PluginDescription describeFixture (const char* kind)
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile (found, fixtureBundle (kind).getFullPathName());
    return found.isEmpty() ? juce::PluginDescription() : *found[0];
}

inline juce::PluginDescription describe (const juce::String& name, const juce::String& maker, const juce::String& category,
                                         bool instrument = true, const juce::String& version = {})
{
    juce::PluginDescription d;
    d.name = name;
    d.manufacturerName = maker;
    d.category = category;
    d.pluginFormatName = "VST3";
    d.fileOrIdentifier = "/nowhere/" + name + "-" + maker.trim() + "-" + category.trim() + ".vst3";
    d.uniqueId = (int) (juce::uint32) d.fileOrIdentifier.hashCode();
    d.isInstrument = instrument;
    d.version = version;
    return d;
}

struct TrackEvents : KvAudioTrackManager::Listener
{
    void instrumentAboutToChange() override { events.add ("about"); }
    void instrumentChanged (const juce::String& name) override { events.add ("changed " + name); }
    juce::StringArray events;
};

// Stops the process-wide plug-in manager when the test ends, its list emptied (and so saved).
struct ResetPluginManager
{
    ~ResetPluginManager()
    {
        if (auto* m = KvPluginManager::getInstance())
        {
            m->knownPluginList.clear();
            m->knownPluginList.clearBlacklistedFiles();
            // The manager saves on the list's change messages, which would arrive after it is gone.
            m->savePluginList();
        }
        KvPluginManager::stop();
    }
};
} // namespace lurvex::test
