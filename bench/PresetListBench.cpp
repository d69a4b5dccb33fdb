// The preset list: rebuilding it over 800 presets with and without a genre-tag filter (the tag
// filter reads every preset file), and painting the scrolled list at the size it has in a
// 1600 by 1200 editor.
#include "library/KvPresetManager.h"
#include "library/StateRecordFixture.h"
#include "ui/library/KvPresetList.h"

#include <benchmark/benchmark.h>

namespace preset_list_bench
{

namespace
{
// One library serves both benchmarks, as building it writes hundreds of files. Tags set on the
// list stay there, so each benchmark sets its own before it rebuilds.
struct ListLibrary
{
    ListLibrary()
    {
        juce::MessageManager::getInstance();
        staterec::makeBusyState (holder.manager, 0);
        auto& p = *holder.manager.presetManager;
        const std::uint8_t tags[3] = { 3, 7, 0 };
        p.savePreset ("UList Source", tags);
        const auto source = p.getPresetFilePath ("UList Source");
        // Copying one saved file is enough for a long list, and every copy carries the source's
        // tags 3 and 7.
        for (int i = 1; i <= 800; ++i)
            source.copyFileTo (p.userFolder.getChildFile ("List User " + juce::String (i) + ".kvp"));
        // The copies were made directly on disk, so the manager has to scan the folder before a
        // list built on it can show them.
        p.scanUserPresets();
        p.browserView = KvBrowserView::User;
        list = std::make_unique<KvPresetList> (holder.manager);
        list->setBounds (0, 0, 1120, 1000);
        list->rowUnitHeight = 1000;
    }

    ~ListLibrary()
    {
        // The list goes before the files and the manager it was built on; the user folder is then
        // left in place but empty.
        list.reset();
        auto& p = *holder.manager.presetManager;
        p.userFolder.deleteRecursively();
        p.userFolder.createDirectory();
    }

    staterec::ManagerHolder holder;
    std::unique_ptr<KvPresetList> list;
};

ListLibrary& library()
{
    static ListLibrary l;
    return l;
}

void PresetList_Rebuild800 (benchmark::State& state)
{
    auto& l = library();
    // 0 means no filter. 7 is the second tag of the source preset, so every copy matches and the
    // filtered run still has the long list to build.
    l.list->genreTags = { (std::uint8_t) state.range (0), 0, 0 };
    for (auto _ : state)
        l.list->rebuildPresetList (true);
    state.counters["rows"] = l.list->getNumRows();
}
BENCHMARK (PresetList_Rebuild800)->Arg (0)->Arg (7)->Unit (benchmark::kMillisecond);

void PresetList_PaintScrolled (benchmark::State& state)
{
    auto& l = library();
    l.list->genreTags = { 0, 0, 0 };
    l.list->rebuildPresetList (false);
    // The rebuild has to come first, because a viewport limits its position to the height of its
    // content.
    l.list->getViewport()->setViewPosition (0, 20000);
    // Gives messages posted by the rebuild and the scroll 20 ms to run, so they do not fall into
    // the timing.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    juce::Image image (juce::Image::RGB, l.list->getWidth(), l.list->getHeight(), false);
    for (auto _ : state)
    {
        juce::Graphics g (image);
        l.list->paintEntireComponent (g, false);
    }
}
BENCHMARK (PresetList_PaintScrolled)->Unit (benchmark::kMillisecond);
} // namespace

} // namespace preset_list_bench
