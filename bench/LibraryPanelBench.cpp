// The library view: painting it, with 50 packs in the tree and 800 presets, at the size it has in
// a 1600 by 1200 editor; once over all presets and once in a pack view with its cover.
#include "library/KvPresetManager.h"
#include "library/StateRecordFixture.h"
#include "ui/library/KvLibraryPanel.h"

#include <benchmark/benchmark.h>

namespace
{
struct PanelLibrary
{
    PanelLibrary()
    {
        juce::MessageManager::getInstance();
        staterec::makeBusyState (holder.manager, 0);
        auto& p = *holder.manager.presetManager;
        const std::uint8_t tags[3] = { 3, 7, 0 };
        p.savePreset ("UPanel Source", tags);
        const auto source = p.getPresetFilePath ("UPanel Source");
        for (int i = 1; i <= 800; ++i)
            source.copyFileTo (p.userFolder.getChildFile ("Panel User " + juce::String (i) + ".kvp"));
        p.scanUserPresets();

        for (int i = 0; i < 50; ++i)
        {
            auto pack = std::make_unique<KvPackInfo>();
            pack->name = "Bench Pack " + juce::String (i);
            for (int k = 1; k <= 16; ++k)
                pack->presetKeys.insert ("UPanel User " + juce::String (i * 16 + k));
            p.packs.push_back (std::move (pack));
        }

        juce::Image picture (juce::Image::RGB, 640, 480, true);
        picture.clear (picture.getBounds(), juce::Colours::teal);
        setPackImage (p, 0, {}, picture, {});
        while (holder.manager.threadPool->getNumJobs() > 0)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
        p.saveContent();

        panel = std::make_unique<KvLibraryPanel> (holder.manager);
        // The view area of a 1600 by 1200 editor.
        panel->setBounds (0, 0, 1597, 1123);
        panel->setVisible (true);
        panel->refresh();
        panel->showSavePanel (false);
    }

    staterec::ManagerHolder holder;
    std::unique_ptr<KvLibraryPanel> panel;
};

// Built once and never destroyed: a static would go after the framework's shutdown, when the
// panel's text editors can no longer stop their caret timers. The temporary home it fills is
// removed with the whole folder at the end of the run.
PanelLibrary& library()
{
    static auto* l = new PanelLibrary();
    return *l;
}

void LibraryPanel_Paint (benchmark::State& state)
{
    auto& l = library();
    auto& p = *l.holder.manager.presetManager;
    if (state.range (0) == 0)
        p.setBrowserView ((std::uint8_t) KvBrowserView::All, -1);
    else
        p.setBrowserView ((std::uint8_t) KvBrowserView::Pack, 0);
    l.panel->packHeader->browserViewChanged();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);

    juce::Image image (juce::Image::RGB, l.panel->getWidth(), l.panel->getHeight(), false);
    for (auto _ : state)
    {
        juce::Graphics g (image);
        l.panel->paintEntireComponent (g, false);
    }
    state.counters["rows"] = l.panel->presetList.getNumRows();
    state.counters["packs"] = l.panel->getNumPackItems();
}
BENCHMARK (LibraryPanel_Paint)->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond);
} // namespace
