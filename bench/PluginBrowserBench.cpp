// The plug-in browser: rebuilding its three lists from a thousand scanned descriptions (in the
// sections a user opens most), and painting the open browser in a 1600 x 1200 editor (a frame
// should take well under 4 ms).
#include "resources/KvImageRegistry.h"
#include "BenchProcessor.h"
#include "ui/common/KvEditor.h"
#include "ui/plugins/KvPluginBrowserPanel.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace plugin_browser_bench
{

namespace
{
// Ties one acquire to one release of the shared images, so a benchmark holds them exactly as long
// as this object lives.
struct HeldImages
{
    HeldImages() { DrawableRegistry::acquire(); }
    ~HeldImages() { DrawableRegistry::release(); }
};

// A thousand instruments from 40 makers in 25 categories, and a few effects.
void fillList (juce::KnownPluginList& list)
{
    for (int i = 0; i < 1030; ++i)
    {
        juce::PluginDescription d;
        // 7919 shares no factor with 1000, so the first 1000 names are all different but arrive
        // out of order: 0, 919, 838 and so on. From i = 1000 the names repeat, so the effects
        // share theirs with the first 30 instruments.
        d.name = "Plug-in " + juce::String ((i * 7919) % 1000);
        d.manufacturerName = "Maker " + juce::String (i % 40);
        // Every third entry gets the two-part form: i = 0 gives "Instrument|Category 0", while i =
        // 25 gives plain "Category 0".
        d.category = (i % 3 == 0 ? "Instrument|" : "") + juce::String ("Category ") + juce::String (i % 25);
        d.pluginFormatName = "VST3";
        d.version = "1." + juce::String (i % 10);
        // The path and the id differ for each entry; the known-plug-in list would replace an entry
        // whose file and id match an earlier one, and the total would fall short.
        d.fileOrIdentifier = "/plugins/P" + juce::String (i) + ".vst3";
        d.uniqueId = i + 1;
        d.isInstrument = i < 1000;
        list.addType (d);
    }
}

// The member order matters: the panel comes last and is destroyed first, before the track, formats
// and list it was built over, and the images are released after everything else.
struct BrowserOverList
{
    BrowserOverList()
    {
        fillList (list);
        panel = std::make_unique<KvPluginBrowserPanel> (track, formats, list);
        panel->setSize (1120, 840);
    }

    HeldImages images;
    KvAudioTrackManager track;
    juce::AudioPluginFormatManager formats;
    juce::KnownPluginList list;
    std::unique_ptr<KvPluginBrowserPanel> panel;
};

void BM_PluginBrowserRebuild (benchmark::State& state)
{
    BrowserOverList b;
    auto& panel = *b.panel;
    panel.selectedSection = (int) state.range (0);
    // One refresh with nothing selected runs before the timing, so the loop starts from a filled
    // panel.
    panel.refreshLists ({}, {});

    for (auto _ : state)
    {
        panel.rebuildInstrumentIndex();
        // The current filter and row are passed back in, so each pass also covers carrying a
        // selection through the rebuild.
        panel.refreshLists (panel.getSelectedFilterKey(), panel.getSelectedRowIdentifier());
        benchmark::DoNotOptimize (panel.rows.size());
    }
    state.SetLabel (panel.sections[(size_t) panel.selectedSection].title.toStdString() + ", "
                    + std::to_string (panel.rows.size()) + " rows");
}

void BM_PluginBrowserPaint (benchmark::State& state)
{
    // Declared first so that the images outlive the processor, the editor and the browser below.
    HeldImages images;
    auto processor = makeBenchProcessor();
    processor->getManager().editorSize = { 1600, 1200 };
    // The editor is owned here and declared after the processor, so it is deleted first, as JUCE
    // requires.
    std::unique_ptr<KvEditor> editor (dynamic_cast<KvEditor*> (processor->createEditorIfNeeded()));

    // The browser as the selector opens it, over a thousand instruments.
    juce::AudioPluginFormatManager formats;
    juce::KnownPluginList list;
    fillList (list);
    KvPluginBrowserPanel browser (processor->getManager().audioTrackManager, formats, list);
    editor->addChildComponent (browser);
    // Centred in the editor: (1600 - 1120) / 2 = 240 and (1200 - 840) / 2 = 180.
    browser.setBounds (240, 180, 1120, 840);
    browser.selectedSection = KvPluginBrowserPanel::categoriesSection;
    browser.refreshLists ({}, {});
    browser.setVisible (true);

    juce::Image image (juce::Image::ARGB, browser.getWidth(), browser.getHeight(), true);
    for (auto _ : state)
    {
        juce::Graphics g (image);
        // Only the browser and its children are painted, from their own origin, so the image needs
        // the browser's size and not the editor's.
        browser.paintEntireComponent (g, true);
        benchmark::DoNotOptimize (image.getPixelAt (browser.getWidth() / 2, browser.getHeight() / 2));
    }
    // The editor does not own the browser, which is a local and goes out of scope before it.
    editor->removeChildComponent (&browser);
    state.SetLabel ("1120 x 840 in a 1600 x 1200 editor, " + std::to_string (browser.rows.size()) + " rows");
}
} // namespace

BENCHMARK (BM_PluginBrowserRebuild)->Arg (KvPluginBrowserPanel::allPluginsSection)->Arg (KvPluginBrowserPanel::categoriesSection)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_PluginBrowserPaint)->Unit (benchmark::kMillisecond);

} // namespace plugin_browser_bench
