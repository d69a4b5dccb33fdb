// The open piano-roll overlay of a 1600 x 1200 editor with six riffs of 128 notes each, painted
// whole into an opaque image as the window's is: the bars and their controls, the note grid with
// its notes drawn again (a full repaint after a change of the notes), the side column and the
// three lanes. A frame should stay under 4 ms.
#include "BenchRiffs.h"
#include "resources/KvImageRegistry.h"
#include "engine/MidiTestDevices.h"
#include "engine/host/KvProcessor.h"
#include "ui/common/KvEditor.h"
#include "ui/pianoroll/KvRiffViewOverlay.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace
{
// state.range (0): 0 the whole overlay; 1 without the note grid and the lanes (the bars, the
// side column and the overlay's own painting), to tell the shares apart; 2 the whole overlay
// after a change of a step's volume and stutter, which the VOLUME and STUTTER lanes draw again.
void BM_RiffViewOverlayFullRepaint (benchmark::State& state)
{
    DrawableRegistry::acquire();
    {
        auto processor = std::make_unique<KvProcessor> (std::make_unique<lurvex::test::ScriptedDevices> (
            std::make_shared<lurvex::test::ScriptedDeviceState>()));
        processor->prepareToPlay (44100.0, 512);
        auto& m = processor->getManager();
        m.editorSize = { 1600, 1200 };
        m.gategridBlocksCount = 8;
        m.playhead.setPosition (-1);
        lurvex::bench::fillRiffsWithFullNoteLists (m);

        std::unique_ptr<juce::AudioProcessorEditor> editor (processor->createEditorIfNeeded());
        auto& overlay = *dynamic_cast<KvEditor&> (*editor).riffViewOverlay;
        overlay.setVisible (true);
        const bool barsOnly = state.range (0) == 1;
        const bool laneChange = state.range (0) == 2;
        overlay.riffView->setVisible (! barsOnly);
        overlay.lanesContainer->setVisible (! barsOnly);
        juce::Image image (juce::Image::RGB, overlay.getWidth(), overlay.getHeight(), true);

        int round = 0;
        for (auto _ : state)
        {
            if (laneChange)
            {
                ++round;
                m.setGlobalStepVolume (0, (std::uint8_t) (round % 2 == 0 ? 100 : 60), true, false);
                m.setGlobalStepDensity (0, (std::uint8_t) (round % 2 == 0 ? 6 : 3));
            }
            overlay.riffView->markDirty();
            juce::Graphics g (image);
            overlay.paintEntireComponent (g, true);
            benchmark::DoNotOptimize (image.getPixelAt (overlay.getWidth() / 2, overlay.getHeight() / 2));
        }
        state.SetLabel ((barsOnly ? "bars and column " : laneChange ? "whole, lanes changed "
                                                                    : "whole ")
                        + juce::String (overlay.getWidth()).toStdString() + "x"
                        + juce::String (overlay.getHeight()).toStdString());
        editor.reset();
        processor.reset();
    }
    DrawableRegistry::release();
}
} // namespace

BENCHMARK (BM_RiffViewOverlayFullRepaint)->Arg (0)->Arg (1)->Arg (2)->Unit (benchmark::kMillisecond);
