// The main view with the sequencer panel: one full repaint of the editor (header box, panel
// boxes, shadows, strip cells, separators and every child) at the design size and at 1600 x 1200.
// The editor is built once; only the repaint is timed.
#include "app/KvImageRegistry.h"
#include "BenchProcessor.h"
#include "ui/common/KvEditor.h"

#include <benchmark/benchmark.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace
{
void BM_MainViewFullRepaint (benchmark::State& state)
{
    auto processor = makeBenchProcessor();
    const int width = (int) state.range (0), height = width * 3 / 4;
    processor->getManager().editorSize = { width, height };
    DrawableRegistry::acquire();
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (processor->createEditorIfNeeded());
        juce::Image image (juce::Image::ARGB, width, height, true);

        for (auto _ : state)
        {
            juce::Graphics g (image);
            editor->paintEntireComponent (g, true);
            benchmark::DoNotOptimize (image.getPixelAt (width / 2, height / 2));
        }
    }
    DrawableRegistry::release();
    state.SetLabel (std::to_string (width) + "x" + std::to_string (height));
}
} // namespace

BENCHMARK (BM_MainViewFullRepaint)->Arg (1024)->Arg (1600)->Unit (benchmark::kMillisecond);
