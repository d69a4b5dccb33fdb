// The save panel's name dice: one suggestion with the panel's options while 1100 names (the 301
// factory presets and 800 user presets) are taken, and the worst case in which every attempt is
// refused and the numbered fallback runs.
#include "library/KvPresetNameGenerator.h"

#include <benchmark/benchmark.h>

namespace
{
KvPresetNameGenerator::Options diceOptions()
{
    KvPresetNameGenerator::Options o;
    o.category = "any";
    o.maxLength = 32;
    o.maxAttempts = 128;
    o.allowNumbers = true;
    return o;
}

void PresetName_Dice1100Taken (benchmark::State& state)
{
    KvPresetNameGenerator gen (KvPresetNameGenerator::buildDefaultConfig(), 1);
    KvPresetNameGenerator::TakenNames taken;
    for (int i = 0; i < 1100; ++i)
        taken.insert ("Taken Preset Name " + std::to_string (i));
    for (auto _ : state)
        benchmark::DoNotOptimize (gen.generate (diceOptions(), taken));
}
BENCHMARK (PresetName_Dice1100Taken)->Unit (benchmark::kMicrosecond);

void PresetName_AllAttemptsRefused (benchmark::State& state)
{
    auto config = KvPresetNameGenerator::buildDefaultConfig();
    config.blockedWords.push_back (" "); // every two-word candidate is refused
    KvPresetNameGenerator gen (std::move (config), 1);
    KvPresetNameGenerator::TakenNames taken;
    for (int i = 1; i <= 1100; ++i)
        taken.insert ("New Preset " + std::to_string (i));
    for (auto _ : state)
        benchmark::DoNotOptimize (gen.generate (diceOptions(), taken));
}
BENCHMARK (PresetName_AllAttemptsRefused)->Unit (benchmark::kMicrosecond);
} // namespace
