// The three lanes under the piano roll at their size in a 1600 x 1200 editor (lanes 1600 px wide,
// 140 px high), six riffs of 128 notes over 128 steps and 32 bend regions: a VOLUME repaint (each
// bar's velocity looked up through the six riffs), a STUTTER repaint, a BEND lane repaint with
// its region editors, and one frame of a VOLUME sweep (the setter over every riff, then the
// repaint). Each should stay well under 4 ms.
#include "resources/KvImageRegistry.h"
#include "engine/MidiTestDevices.h"
#include "engine/host/KvProcessor.h"
#include "ui/pianoroll/KvRiffView.h"
#include "ui/pianoroll/KvUnitLane.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace
{
struct UnitLaneBench
{
    UnitLaneBench()
    {
        processor = std::make_unique<KvProcessor> (std::make_unique<lurvex::test::ScriptedDevices> (
            std::make_shared<lurvex::test::ScriptedDeviceState>()));
        auto& m = processor->getManager();
        m.gategridBlocksCount = 8;
        for (int r = 0; r < 6; ++r)
        {
            auto& riff = *m.sequencers[(size_t) r];
            riff.setSteps (128);
            const juce::ScopedLock sl (riff.lock);
            riff.notes.clear();
            // Notes late in the list for the later steps: the lookup walks far.
            for (int i = 0; i < 128; ++i)
            {
                KvNote n;
                n.start = (std::uint16_t) (i * 100);
                n.length = 100;
                n.pitch = (std::uint8_t) (48 + i % 24);
                n.continuation = i % 5 == 0;
                riff.notes.push_back (n);
            }
            std::fill (std::begin (riff.blockActive), std::end (riff.blockActive), true);
        }
        for (int i = 0; i < 32; ++i)
            m.addGlobalBend ({ (std::uint8_t) (i * 4), 3, (std::uint8_t) (i % 13), 2 });

        view = std::make_unique<KvRiffView> (m, nullptr);
        view->setBounds (0, 0, 1550, 400);
        for (auto mode : { KvMode::Volume, KvMode::Density, KvMode::Bend })
        {
            auto lane = std::make_unique<KvUnitLane> (m, 0, mode, mode == KvMode::Bend ? view.get() : nullptr);
            lane->setExpandedHeight (140);
            lane->setBounds (0, 0, 1600, 140);
            lane->refresh (m.sequencers[0].get());
            lanes.push_back (std::move (lane));
        }
        image = juce::Image (juce::Image::RGB, 1600, 140, true);
    }

    ~UnitLaneBench()
    {
        lanes.clear();
        view.reset();
        processor.reset();
    }

    void paint (KvUnitLane& lane)
    {
        juce::Graphics g (image);
        lane.paintEntireComponent (g, true);
    }

    std::unique_ptr<KvProcessor> processor;
    std::unique_ptr<KvRiffView> view;
    std::vector<std::unique_ptr<KvUnitLane>> lanes;
    juce::Image image;
};

void paintLane (benchmark::State& state, int index)
{
    DrawableRegistry::acquire();
    {
        UnitLaneBench b;
        for (auto _ : state)
        {
            b.paint (*b.lanes[(size_t) index]);
            benchmark::DoNotOptimize (b.image.getPixelAt (800, 70));
        }
    }
    DrawableRegistry::release();
}

void BM_UnitLaneVolumeRepaint (benchmark::State& state) { paintLane (state, 0); }
void BM_UnitLaneStutterRepaint (benchmark::State& state) { paintLane (state, 1); }
void BM_UnitLaneBendRepaint (benchmark::State& state) { paintLane (state, 2); }

void BM_UnitLaneVolumeSweepFrame (benchmark::State& state)
{
    DrawableRegistry::acquire();
    {
        UnitLaneBench b;
        auto& strip = *b.lanes[0]->getStrip();
        int step = 0;
        for (auto _ : state)
        {
            strip.valueSetter (step, (float) (step % 100) / 100.0f);
            step = (step + 1) % 128;
            b.paint (*b.lanes[0]);
            benchmark::DoNotOptimize (b.image.getPixelAt (800, 70));
        }
    }
    DrawableRegistry::release();
}
} // namespace

BENCHMARK (BM_UnitLaneVolumeRepaint)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_UnitLaneStutterRepaint)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_UnitLaneBendRepaint)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_UnitLaneVolumeSweepFrame)->Unit (benchmark::kMicrosecond);
