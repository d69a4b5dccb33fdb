// The editor: building it on a running processor and painting it once, at the design size and at
// 1600 x 1200; and a cold start, from nothing to the first frame painted in a desktop window
// (processor, editor, native window, first paint), which should stay well under a second.
#include "resources/KvImageRegistry.h"
#include "BenchProcessor.h"
#include "ui/common/KvEditor.h"

#include <benchmark/benchmark.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace
{
void BM_EditorConstructionAndFirstPaint (benchmark::State& state)
{
    auto processor = makeBenchProcessor();
    const int width = (int) state.range (0), height = width * 3 / 4;
    processor->getManager().editorSize = { width, height };
    juce::Image image (juce::Image::ARGB, width, height, true);
    // The images stay loaded, as they do while the program runs: this measures the editor.
    DrawableRegistry::acquire();

    for (auto _ : state)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (processor->createEditorIfNeeded());
        juce::Graphics g (image);
        editor->paintEntireComponent (g, true);
        benchmark::DoNotOptimize (image.getPixelAt (width / 2, height / 2));
    }
    DrawableRegistry::release();
    state.SetLabel (juce::String (width).toStdString() + "x" + juce::String (height).toStdString());
}

void BM_ColdStartToFirstPaintedFrame (benchmark::State& state)
{
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
    {
        state.SkipWithError ("needs a display (DISPLAY)");
        return;
    }

    for (auto _ : state)
    {
        auto processor = makeBenchProcessor();
        std::unique_ptr<juce::AudioProcessorEditor> editor (processor->createEditorIfNeeded());
        editor->addToDesktop (0);
        editor->setVisible (true);
        if (auto* peer = editor->getPeer())
            peer->performAnyPendingRepaintsNow();

        state.PauseTiming();
        editor.reset();
        processor.reset();
        state.ResumeTiming();
    }
}
} // namespace

BENCHMARK (BM_EditorConstructionAndFirstPaint)->Arg (1024)->Arg (1600)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_ColdStartToFirstPaintedFrame)->Iterations (5)->Unit (benchmark::kMillisecond);
