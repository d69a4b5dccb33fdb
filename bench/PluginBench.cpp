// Plug-in hosting with the test-only VST3 fixture: scanning one file in a scanner process of the
// built program (the process's start included), and loading the fixture synth as the instrument.
#include "engine/host/KvPluginManager.h"
#include "engine/KvAudioTrackManager.h"

#include <benchmark/benchmark.h>

namespace
{
// The path comes from a macro set at build time, so the benchmark finds the fixtures whatever
// directory it is started from.
const juce::File fixtureFolder { LURVEX_TEST_VST3_DIR };

// The program is looked for next to the running benchmark executable, so both have to end up in
// the same output folder.
juce::File appFile()
{
    return juce::File::getSpecialLocation (juce::File::currentExecutableFile).getSiblingFile ("Lurvex4");
}

juce::File fixture (const char* kind)
{
    return fixtureFolder.getChildFile (juce::String ("LurvexFixture") + kind + ".vst3");
}

// The initialiser is a function-local static: the first benchmark to call this starts JUCE, later
// calls do nothing, and JUCE stays up between benchmarks until the process exits.
void ensureJuce()
{
    static juce::ScopedJuceInitialiser_GUI juce;
}

void BM_ScanFixtureInScannerProcess (benchmark::State& state)
{
    ensureJuce();
    // A fixture is a bundle, which is a folder on disk, hence isDirectory here and existsAsFile
    // for the program.
    if (! appFile().existsAsFile() || ! fixture ("Synth").isDirectory())
    {
        state.SkipWithError ("the program or the VST3 fixtures are not built");
        return;
    }

    juce::VST3PluginFormat format;
    KvOutOfProcessScanner scanner;
    scanner.setScannerExecutable (appFile());
    const auto path = fixture (state.range (0) == 0 ? "Synth" : "Mono").getFullPathName();

    for (auto _ : state)
    {
        // A new list for each pass, so the size check below counts only what this scan found.
        juce::OwnedArray<juce::PluginDescription> found;
        scanner.findPluginTypesFor (format, found, path);
        scanner.scanFinished(); // the next file starts a new process
        if (found.size() != 1)
        {
            state.SkipWithError ("the fixture was not found");
            return;
        }
    }
}

void BM_LoadFixtureSynth (benchmark::State& state)
{
    ensureJuce();
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> found;
    // The description is read once in this process, before the timing, so the loop measures
    // loading alone.
    format.findAllTypesForFile (found, fixture ("Synth").getFullPathName());
    if (found.isEmpty())
    {
        state.SkipWithError ("the VST3 fixtures are not built");
        return;
    }

    KvAudioTrackManager track;
    track.prepare (44100.0, 512);

    for (auto _ : state)
        if (! track.loadPlugin (*found[0]))
        {
            // Leaving the loop with break, not return, keeps the clean-up below running after a
            // failed load.
            state.SkipWithError ("the fixture did not load");
            break;
        }

    track.setInstrumentType (3);
    KvPluginManager::stop();
}
} // namespace

// Wall-clock time is needed because the scan runs in another process, whose work does not show up
// in this process's CPU time.
BENCHMARK (BM_ScanFixtureInScannerProcess)->Arg (0)->Arg (1)->Iterations (10)->UseRealTime()->Unit (benchmark::kMillisecond);
BENCHMARK (BM_LoadFixtureSynth)->UseRealTime()->Unit (benchmark::kMillisecond);
