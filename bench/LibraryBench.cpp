// The library: a rescan of 301 factory and 500 user presets (the cache warm, as after the first
// scan of a session), a random riff from that library, and the export and import of a 50-preset
// pack, each waited for to its end.
#include "library/KvPresetManager.h"
#include "library/StateRecordFixture.h"

#include <benchmark/benchmark.h>

#include <juce_events/juce_events.h>

#include <atomic>

#include <sys/resource.h>

namespace
{
void pumpUntil (const std::function<bool()>& done)
{
    auto* mm = juce::MessageManager::getInstance();
    while (! done())
        mm->runDispatchLoopUntil (1);
}

struct BigLibrary
{
    BigLibrary()
    {
        juce::MessageManager::getInstance();
        // Six busy riffs with empty remix slots: a preset of the usual size (each filled remix
        // slot adds a whole riff snapshot of every riff).
        staterec::makeBusyState (holder.manager, 0);
        auto& p = presets();

        const std::uint8_t tags[3] = { 3, 7, 0 };
        p.savePreset ("UBench Source", tags);
        const auto source = p.getPresetFilePath ("UBench Source");

        for (int i = 1; i <= 300; ++i)
        {
            const auto name = "Bench Factory " + juce::String (i);
            source.copyFileTo (p.factoryFolder.getChildFile (name + ".kvp"));
            p.factoryPresets.insert ("F" + name);
        }
        for (int i = 1; i <= 500; ++i)
            source.copyFileTo (p.userFolder.getChildFile ("Bench User " + juce::String (i) + ".kvp"));

        p.scanUserPresets();

        auto pack = std::make_unique<KvPackInfo>();
        pack->name = "Bench Pack";
        for (int i = 1; i <= 50; ++i)
            pack->presetKeys.insert ("UBench User " + juce::String (i));
        p.packs.push_back (std::move (pack));
        archive = juce::File::createTempFile (".qvpack");
    }

    ~BigLibrary() { archive.deleteFile(); }

    KvPresetManager& presets() { return *holder.manager.presetManager; }

    void exportPack()
    {
        std::atomic<bool> done { false };
        presets().exportPack ((std::int16_t) (presets().packs.size() - 1), archive, [&done] { done = true; });
        pumpUntil ([&done] { return done.load(); });
    }

    staterec::ManagerHolder holder;
    juce::File archive;
};

BigLibrary& bigLibrary()
{
    static BigLibrary library;
    return library;
}
} // namespace

static void libraryRescan801Presets (benchmark::State& state)
{
    auto& library = bigLibrary();
    for (auto _ : state)
        library.presets().scanUserPresets();
    state.counters["presets"] = (double) (library.presets().userPresets.size() + library.presets().factoryPresets.size());
    state.counters["presetBytes"] = (double) library.presets().getPresetFilePath ("UBench Source").getSize();
}

static void libraryRandomPresetRiff (benchmark::State& state)
{
    auto& library = bigLibrary();
    for (auto _ : state)
        benchmark::DoNotOptimize (library.presets().loadRandomPresetRiff (0, std::nullopt));
}

static void libraryExportPack50 (benchmark::State& state)
{
    auto& library = bigLibrary();
    for (auto _ : state)
        library.exportPack();
    state.counters["bytes"] = (double) library.archive.getSize();
}

static void libraryImportPack50 (benchmark::State& state)
{
    auto& library = bigLibrary();
    auto& presets = library.presets();
    library.exportPack();

    std::atomic<int> finished { 0 };
    presets.onImportFinished = [&finished] { ++finished; };

    for (auto _ : state)
    {
        state.PauseTiming();
        // The pack goes (its presets stay): the import brings it back and replaces its presets.
        presets.removePack ((std::int16_t) (presets.packs.size() - 1), false);
        const int before = finished.load();
        state.ResumeTiming();

        presets.importPack (juce::URL (library.archive));
        pumpUntil ([&] { return finished.load() > before && presets.packs.size() > 0; });
    }

    presets.onImportFinished = nullptr;
}

// A pack bomb within every per-entry bound: 200 presets, each a whole preset followed by zeros up
// to the preset bound, about 2 MB of archive inflating to 1.6 GB. Refused; what it costs until
// then, with the process's peak memory (meaningful when this line runs alone).
static void libraryImportZeroPaddedBomb (benchmark::State& state)
{
    auto& library = bigLibrary();
    auto& presets = library.presets();

    juce::MemoryBlock padded;
    presets.getPresetFilePath ("UBench Source").loadFileAsData (padded);
    padded.ensureSize (KvPresetManager::maxPresetFileBytes - 1024, true);

    juce::ZipFile::Builder builder;
    juce::String index ("<brimsonwerk.lurvex4_Pack name=\"Bomb\"><Presets>");
    for (int i = 0; i < (int) state.range (0); ++i)
    {
        index << "<P name=\"Bomb " << i << "\"/>";
        builder.addEntry (new juce::MemoryInputStream (padded, false), 1, "_presets/p" + juce::String (i) + ".kvp", juce::Time());
    }
    index << "</Presets></brimsonwerk.lurvex4_Pack>";
    builder.addEntry (new juce::MemoryInputStream (index.toRawUTF8(), index.getNumBytesAsUTF8(), true), 1, "pack.kvx", juce::Time());
    const auto bomb = juce::File::createTempFile (".qvpack");
    {
        juce::FileOutputStream out (bomb);
        builder.writeToStream (out, nullptr);
    }

    std::atomic<int> finished { 0 };
    presets.onImportFinished = [&finished] { ++finished; };
    const auto packsBefore = presets.packs.size();

    for (auto _ : state)
    {
        const int before = finished.load();
        presets.importPack (juce::URL (bomb));
        pumpUntil ([&] { return finished.load() > before; });
        library.holder.manager.popupController.queue.clear();
    }

    rusage usage {};
    ::getrusage (RUSAGE_SELF, &usage);
    state.counters["archiveBytes"] = (double) bomb.getSize();
    state.counters["maxRssMB"] = (double) usage.ru_maxrss / 1024.0;
    state.counters["imported"] = (double) (presets.packs.size() - packsBefore);
    presets.onImportFinished = nullptr;
    bomb.deleteFile();
}

// The library file with 100,000 favourites (the most keys it is read with): saveContent on the
// message thread, then the write job to its end.
static void librarySave100000Keys (benchmark::State& state)
{
    auto& library = bigLibrary();
    auto& presets = library.presets();
    auto& pool = *library.holder.manager.threadPool;

    const auto kept = presets.favoritePresets;
    for (int i = 0; i < 100000; ++i)
        presets.favoritePresets.insert ("UFavourite Preset " + juce::String (i));

    double messageThreadMs = 0.0;
    for (auto _ : state)
    {
        const auto start = juce::Time::getMillisecondCounterHiRes();
        presets.saveContent();
        messageThreadMs = juce::Time::getMillisecondCounterHiRes() - start;
        pumpUntil ([&pool] { return pool.getNumJobs() == 0; });
    }

    state.counters["messageThreadMs"] = messageThreadMs;
    state.counters["fileBytes"] = (double) presets.libraryFile.getSize();
    presets.favoritePresets = kept;
    presets.saveContent();
    pumpUntil ([&pool] { return pool.getNumJobs() == 0; });
}

BENCHMARK (libraryRescan801Presets)->Unit (benchmark::kMillisecond);
BENCHMARK (libraryRandomPresetRiff)->Unit (benchmark::kMillisecond);
BENCHMARK (libraryExportPack50)->Unit (benchmark::kMillisecond);
BENCHMARK (libraryImportPack50)->Unit (benchmark::kMillisecond);
BENCHMARK (librarySave100000Keys)->Unit (benchmark::kMillisecond);
BENCHMARK (libraryImportZeroPaddedBomb)->Arg (200)->Unit (benchmark::kMillisecond);
