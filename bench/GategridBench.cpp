// The six gate-grid rows at their size in a 1600 x 1200 editor: one paint of all six with seeded
// notes, locks and a playback position part way; and one playback update of an auditioned row that moved. A frame should
// stay well under 4 ms.
#include "resources/KvImageRegistry.h"
#include "engine/MidiTestDevices.h"
#include "engine/host/KvProcessor.h"
#include "ui/common/KvEditor.h"
#include "ui/sequencer/KvGategridView.h"
#include "ui/sequencer/KvSequencerPanel.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace
{
struct EditorWithRows
{
    EditorWithRows()
    {
        processor = std::make_unique<KvProcessor> (std::make_unique<lurvex::test::ScriptedDevices> (
            std::make_shared<lurvex::test::ScriptedDeviceState>()));
        processor->prepareToPlay (44100.0, 512);
        auto& m = processor->getManager();
        m.editorSize = { 1600, 1200 };
        DrawableRegistry::acquire();
        editor.reset (dynamic_cast<KvEditor*> (processor->createEditorIfNeeded()));
        for (int r = 0; r < 6; ++r)
        {
            auto& riff = *m.sequencers[(size_t) r];
            riff.random.setSeed (r + 1);
            riff.randomize (5);
            riff.setBlockLocked ((std::uint8_t) r, true);
        }
    }

    ~EditorWithRows()
    {
        editor.reset();
        DrawableRegistry::release();
    }

    std::unique_ptr<KvProcessor> processor;
    std::unique_ptr<KvEditor> editor;
};

void BM_GategridPaintSixRows (benchmark::State& state)
{
    EditorWithRows e;
    auto& views = e.editor->sequencerPanel->gategridViews;
    for (auto& v : views)
        v->playbackPosition = 3.4f;
    const auto& first = *views[0];
    juce::Image image (juce::Image::ARGB, first.getWidth(), first.getHeight(), true);
    for (auto _ : state)
    {
        for (auto& v : views)
        {
            juce::Graphics g (image);
            v->paintEntireComponent (g, false);
        }
        benchmark::DoNotOptimize (image.getPixelAt (1, 1));
    }
    state.SetLabel (juce::String (first.getWidth()).toStdString() + "x" + juce::String (first.getHeight()).toStdString()
                    + " a row");
}

void BM_GategridPlaybackUpdate (benchmark::State& state)
{
    EditorWithRows e;
    auto& view = *e.editor->sequencerPanel->gategridViews[0];
    // Riff 1 auditioned while the transport stands: every update reads the riff's position under
    // its lock, finds it moved a little and repaints a strip.
    auto& playhead = e.processor->getManager().playhead;
    playhead.setKeyboardTriggeredRiff (0);
    std::int64_t position = 0;
    for (auto _ : state)
    {
        position = (position + 64) % (44100 * 8);
        playhead.setPosition (position);
        view.updatePlaybackPosition();
    }
    playhead.setKeyboardTriggeredRiff (KvPlayhead::noTriggeredRiff);
}
} // namespace

BENCHMARK (BM_GategridPaintSixRows)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_GategridPlaybackUpdate)->Unit (benchmark::kMicrosecond);
