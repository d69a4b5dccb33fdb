// The dice strip and the MIDI-learn overlay: one dice roll over three linked riffs with each
// engine (the click's whole work, undo record included), painting the strip at the two design
// sizes, and one layout pass of the overlay over 220 registered controls.
#include "resources/KvImageRegistry.h"
#include "BenchProcessor.h"
#include "ui/common/KvEditor.h"
#include "ui/controls/KvControlPanel.h"
#include "ui/controls/KvMidiMappingPanel.h"

#include <benchmark/benchmark.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

namespace control_panel_bench
{

namespace
{
// Holds the drawable registry for one benchmark. Each benchmark declares it first, so the release
// comes after the editor or panel and the processor have been destroyed.
struct HeldImages
{
    HeldImages() { DrawableRegistry::acquire(); }
    ~HeldImages() { DrawableRegistry::release(); }
};

void BM_DiceRoll (benchmark::State& state)
{
    HeldImages images;
    auto processor = makeBenchProcessor();
    auto& manager = processor->getManager();
    manager.setSelectedRiffsMask (1);
    for (int i = 0; i < 3; ++i)
        manager.sequencers[(size_t) i]->link = true;

    // The settings object is shared and outlives this function, so the engine chosen here is put
    // back to 0 after the loop; otherwise later benchmarks would run with the one left behind.
    auto* settings = KvGlobalSettingsManager::getInstance();
    settings->setRandomizationEngine ((std::uint8_t) state.range (0));
    KvControlPanel panel (manager);

    for (auto _ : state)
        panel.rollDice();

    settings->setRandomizationEngine (0);
    state.SetLabel (state.range (0) == 0 ? "generate one, copy two" : "legacy, three generated");
}

void BM_DiceStripPaint (benchmark::State& state)
{
    HeldImages images;
    auto processor = makeBenchProcessor();
    // Height follows width at 4:3, so 1024 gives 768 and 2048 gives 1536. The size is stored
    // before the editor is created.
    const int width = (int) state.range (0), height = width * 3 / 4;
    processor->getManager().editorSize = { width, height };
    std::unique_ptr<KvEditor> editor (dynamic_cast<KvEditor*> (processor->createEditorIfNeeded()));
    auto& strip = *editor->controlPanel;
    // One image serves every iteration, so its allocation is not timed and each paint lands on top
    // of the last.
    juce::Image image (juce::Image::ARGB, strip.getWidth(), strip.getHeight(), true);

    for (auto _ : state)
    {
        juce::Graphics g (image);
        strip.paintEntireComponent (g, true);
        benchmark::DoNotOptimize (image.getPixelAt (strip.getWidth() / 2, strip.getHeight() / 2));
    }
    // The label gives the editor's size; the painted strip has its own bounds.
    state.SetLabel (juce::String (width).toStdString() + "x" + juce::String (height).toStdString());
}

void BM_MidiLearnLayout (benchmark::State& state)
{
    HeldImages images;
    auto processor = makeBenchProcessor();
    std::unique_ptr<KvEditor> editor (dynamic_cast<KvEditor*> (processor->createEditorIfNeeded()));
    editor->addToDesktop (0);
    editor->setVisible (true);

    // One control per command of the table, in a grid over the editor.
    std::vector<std::unique_ptr<juce::Component>> controls;
    for (size_t i = 0; i < commandTable.size(); ++i)
    {
        auto c = std::make_unique<juce::Component>();
        // Twenty controls to a row, 50 pixels apart: index 25 falls in column 5 of row 1, at x 260
        // and y 150.
        c->setBounds (10 + (int) (i % 20) * 50, 100 + (int) (i / 20) * 50, 40, 40);
        editor->addAndMakeVisible (*c, 0);
        KvMidiMappingPanel::addMidiMappingBox (commandTable[i], c.get());
        // The editor does not own child components added this way, so the vector keeps them alive.
        // Moving the pointer leaves the component's address, already given to the mapping box,
        // unchanged.
        controls.push_back (std::move (c));
    }

    auto& overlay = *editor->midiMappingPanel;
    // Called directly, since setting unchanged bounds on a component would not trigger resized.
    for (auto _ : state)
        overlay.resized();

    state.SetLabel (std::to_string (overlay.mappingBoxes.size()) + " boxes");
    // The controls vector is declared after the editor and would be destroyed first. Resetting
    // here takes the editor and its overlay down while the controls they point to still exist.
    editor.reset();
}
} // namespace

BENCHMARK (BM_DiceRoll)->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_DiceStripPaint)->Arg (1024)->Arg (2048)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_MidiLearnLayout)->Unit (benchmark::kMicrosecond);

} // namespace control_panel_bench
