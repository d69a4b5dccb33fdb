// Learnt MIDI commands as the audio thread meets them: one incoming event through the mapping to
// the model (controller and note commands that run at once), and the hand-off of a command that
// waits for the message thread. Reported per event; the target is under 5 us each.

#include "engine/KvMidiMapping.h"
#include "engine/KvPlayhead.h"
#include "model/manager/KvManager.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include <chrono>
#include <functional>

namespace
{
using Clock = std::chrono::steady_clock;

struct Rig
{
    Rig()
    {
        // The model posts its announcements to a message thread that this benchmark never runs;
        // the fixed iteration counts keep that queue small.
        juce::MessageManager::getInstance();
    }

    KvPlayhead playhead;
    KvManager manager { nullptr, playhead };
    KvMidiMapping& mapping = manager.midiManager.mapping;
};

constexpr int iterations = 20000;

// Alternates two events (on and off) so that every event changes the model.
void runEvents (benchmark::State& state, const juce::MidiMessage& a, const juce::MidiMessage& b,
                const std::function<void (Rig&)>& bind)
{
    Rig rig;
    bind (rig);
    bool flip = false;

    for (auto _ : state)
    {
        const auto& message = flip ? a : b;
        flip = ! flip;
        const auto start = Clock::now();
        benchmark::DoNotOptimize (rig.mapping.handleIncomingMidiMessage (message));
        state.SetIterationTime (std::chrono::duration<double> (Clock::now() - start).count());
    }
}

// "riff-2-mute" on a controller: one riff, one setter.
void BM_MidiDispatch_ControllerMute (benchmark::State& state)
{
    runEvents (state, juce::MidiMessage::controllerEvent (1, 7, 127), juce::MidiMessage::controllerEvent (1, 7, 0),
               [] (Rig& r) { r.mapping.assignController (kvMidiCommandId ("riff-2-mute"), 7); });
}

// "shuffle" on a controller with all six riffs selected: the selected-riffs route, six setters.
void BM_MidiDispatch_ControllerShuffleSixRiffs (benchmark::State& state)
{
    runEvents (state, juce::MidiMessage::controllerEvent (1, 20, 127), juce::MidiMessage::controllerEvent (1, 20, 0),
               [] (Rig& r) {
                   r.manager.setSelectedRiffsMask (0);
                   r.mapping.assignController (kvMidiCommandId ("shuffle"), 20);
               });
}

// "riff-3-solo" on a note: every press toggles, the note-off between is a release.
void BM_MidiDispatch_NoteSoloToggle (benchmark::State& state)
{
    runEvents (state, juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), juce::MidiMessage::noteOff (1, 60),
               [] (Rig& r) { r.mapping.assignNote (kvMidiCommandId ("riff-3-solo"), 60); });
}

// The audio thread's share of a command that runs on the message thread: the lookup and the queue.
// Every such command takes the same path; "synth-volume" is the one cheap enough to drain between
// batches (outside the timing).
void BM_MidiDispatch_HandOffToMessageThread (benchmark::State& state)
{
    Rig rig;
    rig.mapping.assignController (kvMidiCommandId ("synth-volume"), 30);
    const auto message = juce::MidiMessage::controllerEvent (1, 30, 90);
    int queued = 0;

    for (auto _ : state)
    {
        const auto start = Clock::now();
        benchmark::DoNotOptimize (rig.mapping.handleIncomingMidiMessage (message));
        state.SetIterationTime (std::chrono::duration<double> (Clock::now() - start).count());

        if (++queued == 200)
        {
            rig.mapping.runQueuedCommands();
            queued = 0;
        }
    }

    rig.mapping.runQueuedCommands();
}
} // namespace

BENCHMARK (BM_MidiDispatch_ControllerMute)->UseManualTime()->Unit (benchmark::kMicrosecond)->Iterations (iterations)->Repetitions (5)->ReportAggregatesOnly (true);
BENCHMARK (BM_MidiDispatch_ControllerShuffleSixRiffs)->UseManualTime()->Unit (benchmark::kMicrosecond)->Iterations (iterations)->Repetitions (5)->ReportAggregatesOnly (true);
BENCHMARK (BM_MidiDispatch_NoteSoloToggle)->UseManualTime()->Unit (benchmark::kMicrosecond)->Iterations (iterations)->Repetitions (5)->ReportAggregatesOnly (true);
BENCHMARK (BM_MidiDispatch_HandOffToMessageThread)->UseManualTime()->Unit (benchmark::kMicrosecond)->Iterations (iterations)->Repetitions (5)->ReportAggregatesOnly (true);
