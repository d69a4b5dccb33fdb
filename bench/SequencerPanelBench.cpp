// The main view with the sequencer panel: one full repaint of the editor (header box, panel
// boxes, shadows, strip cells, separators and every child) at the design size and at 1600 x 1200.
// The editor is built once; only the repaint is timed.
#include "app/KvImageRegistry.h"
#include "BenchProcessor.h"
#include "ui/common/KvEditor.h"
#include "ui/sequencer/KvSequencerPanel.h"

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

// The two backgrounds under every child, each alone, to tell their share of the full repaint:
// the editor's (window fill, gradient box, header box) and the panel's own (dark box, layered
// shadows, strip cells, separators).
void BM_MainViewBackgroundPaint (benchmark::State& state)
{
    auto processor = makeBenchProcessor();
    const int width = (int) state.range (0), height = width * 3 / 4;
    const bool panelOnly = state.range (1) != 0;
    processor->getManager().editorSize = { width, height };
    DrawableRegistry::acquire();
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (processor->createEditorIfNeeded());
        auto& panel = *dynamic_cast<KvEditor&> (*editor).sequencerPanel;
        juce::Image image (juce::Image::ARGB, width, height, true);

        for (auto _ : state)
        {
            juce::Graphics g (image);
            if (panelOnly)
            {
                g.setOrigin (panel.getPosition());
                panel.paint (g);
            }
            else
                editor->paint (g);
            benchmark::DoNotOptimize (image.getPixelAt (width / 2, height / 2));
        }
    }
    DrawableRegistry::release();
    state.SetLabel (std::to_string (width) + "x" + std::to_string (height) + (panelOnly ? " panel" : " editor"));
}
} // namespace

BENCHMARK (BM_MainViewFullRepaint)->Arg (1024)->Arg (1600)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_MainViewBackgroundPaint)->ArgsProduct ({ { 1024, 1600 }, { 0, 1 } })->Unit (benchmark::kMillisecond);
