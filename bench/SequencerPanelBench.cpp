// The main view with the sequencer panel: one full repaint of the editor (header box, panel
// boxes, shadows, strip cells, separators and every child) at the design size and at 1600 x 1200.
// The editor is built once; only the repaint is timed, in the steady state (the cached background
// is drawn by the first one).
#include "resources/KvImageRegistry.h"
#include "BenchProcessor.h"
#include "ui/common/KvEditor.h"
#include "ui/sequencer/KvSequencerPanel.h"

#include <benchmark/benchmark.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <string>

namespace
{
// The main view at width x (width * 3 / 4): a processor, the shared images and the editor, built
// untimed; the editor goes before the images and the processor.
struct MainView
{
    explicit MainView (int w) : width (w), height (w * 3 / 4)
    {
        processor->getManager().editorSize = { width, height };
        DrawableRegistry::acquire();
        editor.reset (processor->createEditorIfNeeded());
    }

    ~MainView()
    {
        editor.reset();
        DrawableRegistry::release();
    }

    std::string label() const { return std::to_string (width) + "x" + std::to_string (height); }

    const int width, height;
    std::unique_ptr<KvProcessor> processor = makeBenchProcessor();
    std::unique_ptr<juce::AudioProcessorEditor> editor;
};

void BM_MainViewFullRepaint (benchmark::State& state)
{
    MainView view ((int) state.range (0));
    juce::Image image (juce::Image::ARGB, view.width, view.height, true);

    for (auto _ : state)
    {
        juce::Graphics g (image);
        view.editor->paintEntireComponent (g, true);
        benchmark::DoNotOptimize (image.getPixelAt (view.width / 2, view.height / 2));
    }
    state.SetLabel (view.label());
}

// The first full repaint after a size change, when the cached background is drawn anew: the
// editor alternates between the size and one a step larger (the layout is not timed).
void BM_MainViewFirstRepaintAfterResize (benchmark::State& state)
{
    MainView view ((int) state.range (0));
    juce::Image image (juce::Image::ARGB, view.width + 4, view.height + 3, true);
    bool larger = false;

    for (auto _ : state)
    {
        state.PauseTiming();
        larger = ! larger;
        view.editor->setSize (larger ? view.width + 4 : view.width, larger ? view.height + 3 : view.height);
        state.ResumeTiming();
        juce::Graphics g (image);
        view.editor->paintEntireComponent (g, true);
        benchmark::DoNotOptimize (image.getPixelAt (view.width / 2, view.height / 2));
    }
    state.SetLabel (view.label());
}

// The backgrounds under every child, each alone, to tell their share of the full repaint: the
// editor's paint (a blit of its cached picture, which holds the panel's background too) and the
// panel's own background drawn live (dark box, layered shadows, strip cells, separators), the
// drawing that cache saves.
void BM_MainViewBackgroundPaint (benchmark::State& state)
{
    MainView view ((int) state.range (0));
    const bool panelOnly = state.range (1) != 0;
    auto& panel = *dynamic_cast<KvEditor&> (*view.editor).sequencerPanel;
    juce::Image image (juce::Image::ARGB, view.width, view.height, true);

    for (auto _ : state)
    {
        juce::Graphics g (image);
        if (panelOnly)
        {
            g.setOrigin (panel.getPosition());
            KvSequencerPanel::paintBackground (g, panel.getBackgroundPlan());
        }
        else
            view.editor->paint (g);
        benchmark::DoNotOptimize (image.getPixelAt (view.width / 2, view.height / 2));
    }
    state.SetLabel (view.label() + (panelOnly ? " panel live" : " editor"));
}
} // namespace

BENCHMARK (BM_MainViewFullRepaint)->Arg (1024)->Arg (1600)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_MainViewFirstRepaintAfterResize)->Arg (1024)->Arg (1600)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_MainViewBackgroundPaint)->ArgsProduct ({ { 1024, 1600 }, { 0, 1 } })->Unit (benchmark::kMillisecond);
