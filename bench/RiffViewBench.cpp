// The piano roll's note grid at its size in a 1600 x 1200 editor, six riffs of 128 notes each
// with the volume read-outs showing, painted into an opaque image as the window's is: a full
// repaint after a change of the notes (the notes rendered again over the cached keys and cells,
// then every step slider and the marker), one frame of a note drag, and a grid rebuild (a pitch
// range change: keys and cells too). Repaints and drag frames should stay under 4 ms.
#include "BenchRiffs.h"
#include "resources/KvImageRegistry.h"
#include "engine/MidiTestDevices.h"
#include "engine/host/KvProcessor.h"
#include "ui/common/KvEditor.h"
#include "ui/pianoroll/KvRiffView.h"
#include "ui/pianoroll/KvRiffViewOverlay.h"
#include "ui/pianoroll/RiffViewStage.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace
{
struct RiffViewBench
{
    RiffViewBench()
    {
        processor = std::make_unique<KvProcessor> (std::make_unique<lurvex::test::ScriptedDevices> (
            std::make_shared<lurvex::test::ScriptedDeviceState>()));
        processor->prepareToPlay (44100.0, 512);
        auto& m = processor->getManager();
        m.editorSize = { 1600, 1200 };
        {
            std::unique_ptr<juce::AudioProcessorEditor> editor (processor->createEditorIfNeeded());
            auto& overlay = *dynamic_cast<KvEditor&> (*editor).riffViewOverlay;
            bounds = lurvex::test::riffViewBoundsInOverlay (overlay.getWidth(), overlay.getHeight(), editor->getHeight());
        }

        m.gategridBlocksCount = 8;
        m.playhead.setPosition (-1);
        lurvex::bench::fillRiffsWithFullNoteLists (m);
        for (auto& riff : m.sequencers)
            riff->setMode (KvMode::Volume);

        view = std::make_unique<KvRiffView> (m, nullptr);
        view->setBounds (bounds);
        // An opaque window paints into an opaque image, as the desktop window of the program does.
        image = juce::Image (juce::Image::RGB, bounds.getWidth(), bounds.getHeight(), true);
    }

    ~RiffViewBench()
    {
        view.reset();
        processor.reset();
    }

    void paint()
    {
        juce::Graphics g (image);
        view->paintEntireComponent (g, true);
    }

    juce::MouseEvent event (juce::Point<float> p, juce::Point<float> down) const
    {
        auto source = juce::Desktop::getInstance().getMainMouseSource();
        return { source, p, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier), 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                 view.get(), view.get(), juce::Time::getCurrentTime(), down, juce::Time::getCurrentTime(), 1, true };
    }

    std::unique_ptr<KvProcessor> processor;
    std::unique_ptr<KvRiffView> view;
    juce::Rectangle<int> bounds;
    juce::Image image;
};

void BM_RiffViewFullRepaint (benchmark::State& state)
{
    DrawableRegistry::acquire();
    RiffViewBench b;
    for (auto _ : state)
    {
        b.view->markDirty();
        b.paint();
        benchmark::DoNotOptimize (b.image.getPixelAt (b.bounds.getWidth() / 2, b.bounds.getHeight() / 2));
    }
    state.SetLabel (juce::String (b.bounds.getWidth()).toStdString() + "x" + juce::String (b.bounds.getHeight()).toStdString());
    DrawableRegistry::release();
}

// The whole grid drawn again as well (a pitch range change): keys and cells, then the notes.
void BM_RiffViewGridRebuild (benchmark::State& state)
{
    DrawableRegistry::acquire();
    RiffViewBench b;
    bool wide = true;
    for (auto _ : state)
    {
        b.view->setVisiblePitchRange (wide ? juce::Range<int> (47, 84) : juce::Range<int> (48, 84));
        wide = ! wide;
        b.paint();
        benchmark::DoNotOptimize (b.image.getPixelAt (b.bounds.getWidth() / 2, b.bounds.getHeight() / 2));
    }
    DrawableRegistry::release();
}

void BM_RiffViewDragFrame (benchmark::State& state)
{
    DrawableRegistry::acquire();
    RiffViewBench b;
    auto& v = *b.view;
    // Grab the first note of riff 1 in its middle; each frame moves it one step right or left.
    const auto row = v.getRowBounds (48);
    const juce::Point<float> down (v.stepToX (0.25f, 0), row.getCentreY());
    const juce::Point<float> right (v.stepToX (1.25f, 0), row.getCentreY());
    v.mouseDown (b.event (down, down));
    if (v.getCurrentAction() != KvRiffView::MouseAction::Move)
        state.SkipWithError ("the press did not grab a note");
    b.paint();
    bool toRight = true;
    for (auto _ : state)
    {
        v.mouseDrag (b.event (toRight ? right : down, down));
        toRight = ! toRight;
        b.paint();
        benchmark::DoNotOptimize (b.image.getPixelAt (1, 1));
    }
    v.mouseUp (b.event (down, down));
    DrawableRegistry::release();
}
} // namespace

BENCHMARK (BM_RiffViewFullRepaint)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_RiffViewGridRebuild)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_RiffViewDragFrame)->Unit (benchmark::kMillisecond);
