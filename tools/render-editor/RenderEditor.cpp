// Draws the editor on a real processor into a PNG, without a display, for review:
//
//   lurvex_render_editor OUT.png [WIDTH HEIGHT] [VIEW] [WARNING]
//       WIDTH x HEIGHT is the stored editor size (1024 768 by default; clamped to the editor's
//       limits at 4:3 as a stored size is). VIEW is one of main, settings, library, save, info,
//       midilearn, styles, riffview (main by default). WARNING, when given, is shown in the
//       warning box as the manager would post it.
//
// It runs under a temporary HOME, so it never reads or writes the user's settings, and opens no
// MIDI device (the processor gets the tests' scripted devices, none of them present).
#include "engine/MidiTestDevices.h"
#include "engine/host/KvProcessor.h"
#include "support/PngFile.h"
#include "support/TestHome.h"
#include "ui/common/KvEditor.h"
#include "ui/controls/KvControlPanel.h"
#include "ui/controls/KvHeaderPanel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <iostream>
#include <map>

namespace
{
// Opens a view as its header button would.
bool openView (KvEditor& editor, const juce::String& view)
{
    auto& header = *editor.headerPanel;
    const std::map<juce::String, juce::Button*> buttons {
        { "settings", &header.settingsButton },
        { "library", &header.presetBar.presetButton },
        { "save", &header.presetBar.savePresetButton },
        { "info", &header.infoButton },
        { "midilearn", &header.midiLearnButton },
    };
    if (view == "main")
        return true;
    if (view == "styles")
    {
        editor.toggleStylesView();
        return true;
    }
    if (view == "riffview")
    {
        editor.controlPanel->onEditRiff();
        return true;
    }
    const auto it = buttons.find (view);
    if (it == buttons.end())
        return false;
    it->second->setToggleState (! it->second->getToggleState(), juce::dontSendNotification);
    editor.buttonClicked (it->second);
    return true;
}

int render (const juce::StringArray& args)
{
    const juce::File out (juce::File::getCurrentWorkingDirectory().getChildFile (args[0]));
    const int width = args.size() > 2 ? args[1].getIntValue() : 1024;
    const int height = args.size() > 2 ? args[2].getIntValue() : 768;
    const auto view = args.size() > 3 ? args[3] : juce::String ("main");

    KvProcessor processor (std::make_unique<lurvex::test::ScriptedDevices> (std::make_shared<lurvex::test::ScriptedDeviceState>()));
    processor.getManager().editorSize = { width, height };
    std::unique_ptr<juce::AudioProcessorEditor> base (processor.createEditorIfNeeded());
    auto* editor = dynamic_cast<KvEditor*> (base.get());
    if (editor == nullptr || ! openView (*editor, view))
    {
        std::cerr << "unknown view " << view << "\n";
        return 2;
    }
    if (args.size() > 4)
        editor->warningPosted (args[4]);

    const auto image = editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f);
    base.reset();
    if (! lurvex::test::writePng (image, out))
    {
        std::cerr << "cannot write " << out.getFullPathName() << "\n";
        return 1;
    }
    std::cout << out.getFullPathName() << " " << image.getWidth() << "x" << image.getHeight() << "\n";
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (argv[i]);
    if (args.isEmpty() || args.size() == 2)
    {
        std::cerr << "usage: lurvex_render_editor OUT.png [WIDTH HEIGHT] [VIEW] [WARNING]\n";
        return 2;
    }

    lurvex::test::useTemporaryHome();
    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI gui;
        result = render (args);
    }
    lurvex::test::removeTemporaryHome();
    return result;
}
