// The main view with the sequencer panel: one full repaint of the editor (header box, panel
// boxes, shadows, strip cells, separators and every child) at the design size and at 1600 x 1200.
// The editor is built once; only the repaint is timed, in the steady state (the cached background
// is drawn by the first one).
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

// The first full repaint after a size change, when the cached background is drawn anew: the
// editor alternates between the size and one a step larger (the layout is not timed).
void BM_MainViewFirstRepaintAfterResize (benchmark::State& state)
{
    auto processor = makeBenchProcessor();
    const int width = (int) state.range (0), height = width * 3 / 4;
    processor->getManager().editorSize = { width, height };
    DrawableRegistry::acquire();
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (processor->createEditorIfNeeded());
        juce::Image image (juce::Image::ARGB, width + 4, height + 3, true);
        bool larger = false;

        for (auto _ : state)
        {
            state.PauseTiming();
            larger = ! larger;
            editor->setSize (larger ? width + 4 : width, larger ? height + 3 : height);
            state.ResumeTiming();
            juce::Graphics g (image);
            editor->paintEntireComponent (g, true);
            benchmark::DoNotOptimize (image.getPixelAt (width / 2, height / 2));
        }
    }
    DrawableRegistry::release();
    state.SetLabel (std::to_string (width) + "x" + std::to_string (height));
}

// The backgrounds under every child, each alone, to tell their share of the full repaint: the
// editor's paint (a blit of its cached picture, which holds the panel's background too) and the
// panel's own background drawn live (dark box, layered shadows, strip cells, separators), the
// drawing that cache saves.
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
                KvSequencerPanel::paintBackground (g, panel.getBackgroundPlan());
            }
            else
                editor->paint (g);
            benchmark::DoNotOptimize (image.getPixelAt (width / 2, height / 2));
        }
    }
    DrawableRegistry::release();
    state.SetLabel (std::to_string (width) + "x" + std::to_string (height) + (panelOnly ? " panel live" : " editor"));
}
} // namespace

BENCHMARK (BM_MainViewFullRepaint)->Arg (1024)->Arg (1600)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_MainViewFirstRepaintAfterResize)->Arg (1024)->Arg (1600)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_MainViewBackgroundPaint)->ArgsProduct ({ { 1024, 1600 }, { 0, 1 } })->Unit (benchmark::kMillisecond);
