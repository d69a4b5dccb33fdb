// The bottom keyboards: painting the whole strip at the two design sizes with every remix slot
// filled (a third of them locked and the selected remix compared with the riffs), and one click on
// a filled remix key, recall and undo record included.
#include "resources/KvImageRegistry.h"
#include "BenchProcessor.h"
#include "ui/common/KvEditor.h"
#include "ui/controls/KvBottomKeyboards.h"
#include "ui/controls/KvBottomPanel.h"

#include <benchmark/benchmark.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace bottom_keyboards_bench
{

namespace
{
struct HeldImages
{
    HeldImages() { DrawableRegistry::acquire(); }
    ~HeldImages() { DrawableRegistry::release(); }
};

void fillSlots (KvPerformanceManager& perf)
{
    for (std::uint32_t s = 0; s < (std::uint32_t) KvPerformanceManager::numRemixSlots; ++s)
    {
        perf.storeRemix (s);
        perf.setRemixLocked (s, s % 3 == 0);
    }
    perf.setSelectedRemix (1);
}

void BM_BottomKeyboardsPaint (benchmark::State& state)
{
    HeldImages images;
    auto processor = makeBenchProcessor();
    const int width = (int) state.range (0), height = width * 3 / 4;
    processor->getManager().editorSize = { width, height };
    std::unique_ptr<KvEditor> editor (dynamic_cast<KvEditor*> (processor->createEditorIfNeeded()));
    fillSlots (processor->getManager().performanceManager);
    auto& panel = *editor->bottomPanel;
    juce::Image image (juce::Image::ARGB, panel.getWidth(), panel.getHeight(), true);

    for (auto _ : state)
    {
        juce::Graphics g (image);
        panel.paintEntireComponent (g, true);
        benchmark::DoNotOptimize (image.getPixelAt (panel.getWidth() / 2, panel.getHeight() / 2));
    }
    state.SetLabel (juce::String (width).toStdString() + "x" + juce::String (height).toStdString());
}

void BM_RemixKeyRecall (benchmark::State& state)
{
    HeldImages images;
    auto processor = makeBenchProcessor();
    std::unique_ptr<KvEditor> editor (dynamic_cast<KvEditor*> (processor->createEditorIfNeeded()));
    fillSlots (processor->getManager().performanceManager);
    auto& keyboard = editor->bottomPanel->remixes().keyboard;
    const int note = keyboard.getRangeStart() + 1;

    for (auto _ : state)
    {
        keyboard.sendNote (note, true);
        keyboard.sendNote (note, false);
    }
    state.SetLabel ("note-on and note-off of a filled slot");
}
} // namespace

BENCHMARK (BM_BottomKeyboardsPaint)->Arg (1024)->Arg (2048)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_RemixKeyRecall)->Unit (benchmark::kMicrosecond);

} // namespace bottom_keyboards_bench
