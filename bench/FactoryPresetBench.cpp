// Factory content: the first start that writes all 301 embedded presets, and the browser's
// information read over the 300 style presets.
#include "library/KvFactoryPresets.h"
#include "library/KvPresetManager.h"
#include "library/StateRecordFixture.h"

#include <benchmark/benchmark.h>

#include <juce_events/juce_events.h>

namespace
{
staterec::ManagerHolder& holder()
{
    static staterec::ManagerHolder instance;
    return instance;
}
} // namespace

// The preset manager's construction with an empty Factory folder: installs 301 files, lists them,
// writes Zero State and lists the user presets.
static void factoryFirstStart (benchmark::State& state)
{
    juce::MessageManager::getInstance();
    auto& manager = holder().manager;
    const auto factory = manager.presetManager->factoryFolder;

    for (auto _ : state)
    {
        state.PauseTiming();
        factory.deleteRecursively();
        state.ResumeTiming();

        KvPresetManager presets (manager);
        benchmark::DoNotOptimize (presets.factoryPresets.size());
    }
    state.counters["files"] = (double) factory.getNumberOfChildFiles (juce::File::findFiles, "*.kvp");
}

static void factoryReadInfo (benchmark::State& state)
{
    juce::MessageManager::getInstance();
    auto& presets = *holder().manager.presetManager;
    juce::StringArray keys;
    for (const auto& entry : kvfactory::installTable())
        if (entry.fileName != "Zero State.kvp")
            keys.add ("F" + entry.fileName.upToLastOccurrenceOf (".kvp", false, false));

    for (auto _ : state)
        for (const auto& key : keys)
            presets.readPresetInfo (key);
    state.counters["presets"] = (double) keys.size();
}

BENCHMARK (factoryFirstStart)->Unit (benchmark::kMillisecond);
BENCHMARK (factoryReadInfo)->Unit (benchmark::kMillisecond);
