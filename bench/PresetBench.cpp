// Preset files of a busy state (six riffs with 24 notes, full dice tables, 24 remix slots):
// the save and the load a user waits for, the browser's information read, and the preset
// manager's part of a normal start (folders, the Zero State write and the library listing).
#include "library/KvPresetManager.h"
#include "library/StateRecordFixture.h"

#include <benchmark/benchmark.h>

#include <juce_events/juce_events.h>

namespace
{
struct BusyPreset
{
    BusyPreset()
    {
        juce::MessageManager::getInstance();
        staterec::makeBusyState (holder.manager);
        holder.manager.setKeyScaleLock (false);
        presets().savePreset ("UBench Busy", tags);
    }

    KvPresetManager& presets() { return *holder.manager.presetManager; }

    staterec::ManagerHolder holder;
    const std::uint8_t tags[3] = { 2, 5, 0 };
};

BusyPreset& busyPreset()
{
    static BusyPreset preset;
    return preset;
}
} // namespace

static void presetSaveBusy (benchmark::State& state)
{
    auto& busy = busyPreset();
    for (auto _ : state)
        benchmark::DoNotOptimize (busy.presets().savePreset ("UBench Busy", busy.tags));
    state.counters["bytes"] = (double) busy.presets().getPresetFilePath ("UBench Busy").getSize();
}

static void presetLoadBusy (benchmark::State& state)
{
    auto& busy = busyPreset();
    for (auto _ : state)
        busy.presets().loadPreset ("UBench Busy", false);
}

static void presetReadInfo (benchmark::State& state)
{
    auto& busy = busyPreset();
    for (auto _ : state)
        busy.presets().readPresetInfo ("UBench Busy");
}

static void presetManagerStart (benchmark::State& state)
{
    auto& busy = busyPreset();
    for (auto _ : state)
    {
        KvPresetManager manager (busy.holder.manager);
        benchmark::DoNotOptimize (manager.userPresets.size());
    }
}

BENCHMARK (presetSaveBusy)->Unit (benchmark::kMillisecond);
BENCHMARK (presetLoadBusy)->Unit (benchmark::kMillisecond);
BENCHMARK (presetReadInfo)->Unit (benchmark::kMicrosecond);
BENCHMARK (presetManagerStart)->Unit (benchmark::kMillisecond);
