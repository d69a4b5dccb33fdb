// The settings view: building the panel on a running processor and painting it once at the
// design size; a mapping row building its 129 items as its popup opens; and the mapping list
// scrolled through all 220 commands, its visible rows reused as it goes.
#include "engine/MidiTestDevices.h"
#include "engine/host/KvProcessor.h"
#include "ui/common/KvSettingsPanel.h"

#include <benchmark/benchmark.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace
{
// The scripted device state is filled with two inputs and three outputs before the processor is
// made, so the device lists come from here and not from the machine that runs the benchmark.
std::unique_ptr<KvProcessor> makeProcessor()
{
    auto state = std::make_shared<lurvex::test::ScriptedDeviceState>();
    state->inputs = lurvex::test::makeDevices ({ "Keys", "Pads" });
    state->outputs = lurvex::test::makeDevices ({ "Out A", "Out B", "Out C" });
    auto p = std::make_unique<KvProcessor> (std::make_unique<lurvex::test::ScriptedDevices> (state));
    p->prepareToPlay (44100.0, 512);
    return p;
}

void BM_SettingsPanelBuildAndPaint (benchmark::State& state)
{
    auto processor = makeProcessor();
    juce::Image image (juce::Image::ARGB, 1022, 719, true);
    for (auto _ : state)
    {
        // Built inside the loop, so each pass times construction, layout, one paint and the
        // panel's destruction. The image stays outside and is simply painted over.
        KvSettingsPanel panel (processor->getManager());
        panel.setSize (1022, 719);
        juce::Graphics g (image);
        panel.paintEntireComponent (g, true);
        benchmark::DoNotOptimize (image.getPixelAt (500, 300));
    }
}

void BM_MappingRowItemsOnOpen (benchmark::State& state)
{
    auto processor = makeProcessor();
    auto& mapping = processor->getManager().midiManager.mapping;
    MidiMappingsModel::MidiMappingComponent row (mapping, commandTable[3].id, commandTable[3].name);
    // The note goes to the same command the row was built for, so the fill runs for a command that
    // has a mapping. The loop calls the fill directly and opens no popup.
    mapping.assignNote (commandTable[3].id, 60);
    for (auto _ : state)
    {
        row.fillComboItems();
        benchmark::DoNotOptimize (row.valueBox.getNumItems());
    }
}

void BM_MappingListScrollThroughAllCommands (benchmark::State& state)
{
    auto processor = makeProcessor();
    KvSettingsPanel panel (processor->getManager());
    panel.setSize (1022, 719);
    auto& list = panel.mappingList;
    for (auto _ : state)
    {
        // Steps of 6 ask for rows 0, 6, 12 up to 216, which makes 37 calls. The jump back to row 0
        // afterwards lets the next pass start from the top again.
        for (int row = 0; row < 220; row += 6)
            list.scrollToEnsureRowIsOnscreen (row);
        list.scrollToEnsureRowIsOnscreen (0);
        benchmark::DoNotOptimize (list.getComponentForRowNumber (0));
    }
}
} // namespace

BENCHMARK (BM_SettingsPanelBuildAndPaint)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_MappingRowItemsOnOpen)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_MappingListScrollThroughAllCommands)->Unit (benchmark::kMillisecond);
