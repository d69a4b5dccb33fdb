// The instrument selector in the dice strip of the editor in a real window, driven through the
// window's peer: the name it shows, the browser it opens over the editor (one, reused), the knob's
// click against its drag, the plug-in window, the space bar's transport toggle; and the real check:
// an instrument and an effect built with the plug-in client, scanned through the scanner process,
// listed (the instrument only) at both design sizes, chosen and heard; and the instrument's own
// editor opened from the knob on a display with a window manager, resized, closed and reopened.
#include "support/UiHarness.h"
#include "support/XScreen.h"
#include "ui/plugins/PluginFixtures.h"

#include "app/KvPluginScannerWorker.h"
#include "engine/KvPlayhead.h"
#include "ui/common/KvPopupComponent.h"
#include "ui/controls/KvControlPanel.h"
#include "ui/plugins/KvInstrumentSelector.h"

#include <gtest/gtest.h>

using namespace lurvex::test;

namespace
{
struct Selector
{
    explicit Selector (juce::Point<int> size = { 1024, 768 }) : f (size) {}

    KvInstrumentSelector& selector() { return *f.editor->controlPanel->instrumentSelector; }
    KvAudioTrackManager& track() { return f.manager().audioTrackManager; }

    bool loadSynth()
    {
        const auto synth = describeFixture ("Synth");
        return synth.isInstrument && track().loadPlugin (synth);
    }

    ResetPluginManager resetPluginManager;
    EditorFixture f;
};
} // namespace

TEST (InstrumentSelector, NameFollowsTheInstrument)
{
    Selector s;
    auto& label = *s.selector().instrumentLabel;
    EXPECT_EQ (label.getText(), "Basic Saw");

    const std::pair<int, const char*> names[] = { { 0, "Load Sound" }, { 1, "Basic Sine" }, { 2, "Basic Square" }, { 3, "Basic Saw" }, { 4, "Basic Triangle" }, { 7, "Internal Instrument" } };
    for (const auto& [type, name] : names)
    {
        s.track().setInstrumentType (type);
        EXPECT_EQ (label.getText(), name) << type;
    }

    s.track().setInstrumentType (0);
    ASSERT_TRUE (s.loadSynth());
    EXPECT_EQ (label.getText(), "LurvexFixture") << "a hosted plug-in shows its own name whatever the type";

    // The three parts sit left to right inside the selector.
    const auto& sel = s.selector();
    EXPECT_LT (sel.headphonesButton->getRight(), label.getX());
    EXPECT_LE (label.getRight(), sel.volumeKnob->getX());
    EXPECT_NEAR (sel.headphonesButton->getX(), sel.getWidth() - sel.volumeKnob->getRight(), 1) << "symmetric";
}

TEST (InstrumentSelector, NameLabelOpensTheSameBrowserEveryTime)
{
    Selector s;
    auto& sel = s.selector();
    EXPECT_EQ (sel.pluginBrowser, nullptr) << "made on first use";

    s.f.input->click (*sel.instrumentLabel);
    ASSERT_NE (sel.pluginBrowser, nullptr);
    auto* browser = sel.pluginBrowser.get();
    EXPECT_TRUE (browser->isVisible());
    EXPECT_TRUE (browser->isCurrentlyModal());
    EXPECT_EQ (browser->getParentComponent(), s.f.editor.get());
    EXPECT_EQ (browser->getBounds(), juce::Rectangle<int> (154, 115, 717, 538)) << "70 % of the editor, centred";

    // A press outside closes it; the next press on the name shows the same panel.
    s.f.input->click ({ 5.0f, 5.0f });
    EXPECT_FALSE (browser->isVisible());
    EXPECT_FALSE (browser->isCurrentlyModal());
    s.f.input->click (*sel.instrumentLabel);
    EXPECT_EQ (sel.pluginBrowser.get(), browser);
    EXPECT_TRUE (browser->isVisible());

    // Asked again while it shows, the selector closes it.
    sel.showPluginBrowser();
    EXPECT_FALSE (browser->isVisible());
    EXPECT_EQ (juce::Component::getCurrentlyModalComponent(), nullptr);

    // A press on the selector's own surface does nothing.
    s.f.input->click ({ 1.0f, 1.0f }, &sel);
    EXPECT_FALSE (browser->isVisible());

    // Choosing a built-in sound through the browser renames the selector and opens no window.
    s.f.input->click (*sel.instrumentLabel);
    browser->activateRow (0);
    EXPECT_EQ (sel.instrumentLabel->getText(), "Basic Sine");
    pumpMessages (30);
    EXPECT_EQ (sel.pluginWindow, nullptr);

    // A plug-in that cannot be loaded is reported in the editor's popup layer, with the reason.
    KvPluginManager::getInstance()->knownPluginList.addType (describe ("Gone", "Acme", "Synth"));
    s.f.input->click (*sel.instrumentLabel);
    browser->selectedSection = KvPluginBrowserPanel::allPluginsSection;
    browser->refreshLists ({}, {});
    ASSERT_EQ (browser->rows.size(), 1u);
    browser->activateRow (0);
    auto& popups = *s.f.editor->popupComponent;
    ASSERT_TRUE (pumpMessagesUntil ([&] { return ! popups.stack.empty(); }));
    EXPECT_EQ (popups.stack.back()->label->getText(),
               "The plug-in could not be loaded:\r\n\r\nGone\r\n\r\nPlugin not found on this system");
    EXPECT_EQ (sel.instrumentLabel->getText(), "Basic Sine") << "the instrument before stays";
}

TEST (InstrumentSelector, KnobClickOpensTheWindowAndDragSetsTheVolume)
{
    Selector s;
    auto& sel = s.selector();
    auto& knob = *sel.volumeKnob;
    EXPECT_TRUE (pumpMessagesUntil ([&] { return knob.getValue() == 0.75; })) << "shows the track's volume";

    // Without a plug-in a click opens nothing.
    s.f.input->click (knob);
    s.f.input->click (*sel.headphonesButton);
    s.f.manager().invokeInstrumentUI();
    pumpMessages (30);
    EXPECT_EQ (sel.pluginWindow, nullptr);

    ASSERT_TRUE (s.loadSynth());
    auto* plugin = s.track().getHostedPlugin();

    // A press and release without movement: the window, the volume unchanged.
    const auto centre = knob.getLocalBounds().getCentre().toFloat();
    s.f.input->click (centre, &knob);
    ASSERT_NE (sel.pluginWindow, nullptr);
    EXPECT_EQ (sel.pluginWindow->currentPlugin, plugin);
    EXPECT_EQ (sel.pluginWindow->mainEditor, s.f.editor.get());
    EXPECT_FLOAT_EQ (s.track().getVolume(), 0.75f);

    // Moved by 3 pixels it is still a click.
    sel.pluginWindow->showPluginWindow (nullptr);
    s.f.input->press (centre, &knob);
    s.f.input->dragTo (centre.translated (0.0f, -3.0f), &knob);
    s.f.input->release (centre.translated (0.0f, -3.0f), &knob);
    EXPECT_EQ (sel.pluginWindow->currentPlugin, plugin);
    s.track().setVolume (0.75f);

    // A 4-pixel drag up turns the knob and opens nothing.
    sel.pluginWindow->showPluginWindow (nullptr);
    s.f.input->press (centre, &knob);
    s.f.input->dragTo (centre.translated (0.0f, -4.0f), &knob);
    s.f.input->release (centre.translated (0.0f, -4.0f), &knob);
    EXPECT_EQ (sel.pluginWindow->currentPlugin, nullptr);
    EXPECT_GT (s.track().getVolume(), 0.75f);

    // The button and the MIDI command open the same window.
    s.f.input->click (*sel.headphonesButton);
    EXPECT_EQ (sel.pluginWindow->currentPlugin, plugin);
    sel.pluginWindow->showPluginWindow (nullptr);
    s.f.manager().invokeInstrumentUI();
    EXPECT_TRUE (pumpMessagesUntil ([&] { return sel.pluginWindow->currentPlugin == plugin; }));

    // Replacing the instrument first empties the window.
    s.track().setInstrumentType (1);
    EXPECT_EQ (sel.pluginWindow->currentPlugin, nullptr);

    // The track's volume moves the knob without storing it again; above 1 the knob is full.
    struct Volumes : KvAudioTrackManager::Listener
    {
        void volumeChanged (float v) override { values.push_back (v); }
        std::vector<float> values;
    } volumes;
    s.track().addListener (&volumes);
    s.track().setVolume (1.6f);
    EXPECT_EQ (knob.getValue(), 1.0);
    pumpMessages (30);
    EXPECT_EQ (volumes.values, std::vector<float> ({ 1.6f }));
    s.track().removeListener (&volumes);
}

TEST (InstrumentSelector, SpaceBarTogglesTheTransport)
{
    Selector s;
    auto& manager = s.f.manager();
    auto& playhead = s.f.rig.playhead();

    struct Case
    {
        bool sync, playing, keyboardMode, keyboardPlaying;
        int request;
    };
    const Case cases[] = {
        { true, false, false, false, KvPlayhead::noRequest },
        { true, true, false, false, KvPlayhead::noRequest },
        { false, false, false, false, 1 },
        { false, true, false, false, 0 },
        { false, false, true, true, 0 },
        { false, false, false, true, 1 },
        { false, false, true, false, 1 },
        { false, true, true, false, 0 },
    };
    ASSERT_TRUE (s.loadSynth());
    for (const auto& c : cases)
    {
        playhead.setSyncToHost (c.sync);
        manager.performanceManager.setSequencerMode (c.keyboardMode ? KvSequencerMode::Keyboard : KvSequencerMode::Playback);
        playhead.setPlaying (c.playing);
        playhead.setKeyboardPlaying (c.keyboardPlaying);
        playhead.takeTransportRequest();

        s.selector().showPluginWindow();
        ASSERT_NE (s.selector().pluginWindow, nullptr);
        s.selector().pluginWindow->onSpaceBarPressed();
        EXPECT_EQ (playhead.getTransportRequest(), c.request)
            << c.sync << c.playing << c.keyboardMode << c.keyboardPlaying;
    }
    playhead.setSyncToHost (false);
    playhead.setPlaying (false);
    playhead.setKeyboardPlaying (false);
}

TEST (InstrumentSelector, ScannedInstrumentIsListedChosenAndHeard)
{
    Selector s;
    auto* pluginManager = KvPluginManager::getInstance();
    ASSERT_NE (pluginManager, nullptr);
    pluginManager->getOutOfProcessScanner()->setScannerExecutable (juce::File (LURVEX_APP_PATH));

    // Both bundles through the scanner process, as a browser scan hands them over.
    juce::VST3PluginFormat format;
    juce::PluginDirectoryScanner scanner (pluginManager->knownPluginList, format, {}, true, juce::File(), true);
    scanner.setFilesOrIdentifiersToScan ({ fixtureBundle ("Synth").getFullPathName(), fixtureBundle ("Effect").getFullPathName() });
    juce::String name;
    while (scanner.scanNextFile (true, name))
    {
    }
    const auto types = pluginManager->knownPluginList.getTypes();
    ASSERT_EQ (types.size(), 2) << "both scanned";
    EXPECT_NE (types[0].isInstrument, types[1].isInstrument) << "one instrument, one effect";

    auto& sel = s.selector();
    s.f.input->click (*sel.instrumentLabel);
    auto* browser = sel.pluginBrowser.get();
    ASSERT_NE (browser, nullptr);
    pumpMessages (50);

    for (const int width : { 1024, 2048 })
    {
        if (width != s.f.editor->getWidth())
        {
            s.f.editor->setSize (width, width * 3 / 4);
            sel.showPluginBrowser();
            sel.showPluginBrowser();
            ASSERT_TRUE (browser->isVisible());
        }

        for (const juce::String section : { "All Plug-ins", "Categories" })
        {
            for (size_t i = 0; i < browser->sections.size(); ++i)
                if (browser->sections[i].title == section)
                    s.f.input->click ({ browser->sectionList.getWidth() / 2.0f, i * 48.0f + 24.0f }, &browser->sectionList);
            ASSERT_EQ (browser->rows.size(), 1u) << section << ": the effect is not listed";
            EXPECT_EQ (browser->rows[0].name, "LurvexFixture");
            EXPECT_TRUE (browser->rows[0].details.startsWith ("Lurvex Tests    VST3    Synth")) << browser->rows[0].details;

            const auto image = saveScreenshot (*s.f.editor, "plugin-browser-" + section.removeCharacters (" -").toLowerCase() + "-" + juce::String (width));
            ASSERT_TRUE (image.isValid());
            // The one row, selected, fills its place in the plug-in column; the column below it is empty.
            auto* row = browser->pluginList.getComponentForRowNumber (0);
            ASSERT_NE (row, nullptr);
            const auto rowArea = s.f.editor->getLocalArea (row, row->getLocalBounds());
            EXPECT_EQ (rowArea.getWidth(), browser->pluginsArea.getWidth());
            EXPECT_EQ (checkFilledRectangle (image, rowArea, juce::Colour (0xff121217)), "") << section << " " << width;
            const auto below = rowArea.getBottomLeft().translated (rowArea.getWidth() / 2, 20);
            EXPECT_EQ (image.getPixelAt (below.x, below.y), juce::Colour (0xff1c1d25));
        }
    }

    // Chosen by a double-click: loaded, the browser gone, its window asked for; and it sounds.
    auto* row = browser->pluginList.getComponentForRowNumber (0);
    s.f.input->click (*row);
    s.f.input->click (*row);
    ASSERT_NE (s.track().getHostedPlugin(), nullptr);
    EXPECT_FALSE (browser->isVisible());
    EXPECT_EQ (sel.instrumentLabel->getText(), "LurvexFixture");
    EXPECT_TRUE (pumpMessagesUntil ([&] { return sel.pluginWindow != nullptr && sel.pluginWindow->currentPlugin == s.track().getHostedPlugin(); }));

    juce::MidiBuffer riffs[6];
    riffs[0].addEvent (juce::MidiMessage::noteOn (1, 69, (juce::uint8) 110), 0);
    float peak = 0.0f;
    for (int block = 0; block < 4; ++block)
    {
        juce::AudioBuffer<float> out (2, 512);
        out.clear();
        s.track().render (out, riffs);
        peak = juce::jmax (peak, out.getMagnitude (0, 0, 512));
        riffs[0].clear();
    }
    EXPECT_GT (peak, 0.05f);
}

// On a display of its own with twm (title bar, frame, a window manager between the window and the
// requests below): the instrument's editor opened from the knob, resized and moved through the X
// server, closed by the window manager's close request and reopened, each time with its client area
// where it was and its size, drawn edge to edge.
TEST (InstrumentSelector, PluginEditorWindowIsResizedClosedAndReopenedOnTheDisplay)
{
    constexpr const char* childVariable = "LURVEX_PLUGIN_WINDOW_CHILD";
    if (! isOwnDisplayChild (childVariable))
        return runOnOwnDisplayWithWindowManager (childVariable);

    const auto displayName = juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).toStdString();
    getPluginWindowBoundsFile().deleteFile();

    Selector s;
    ASSERT_TRUE (s.loadSynth());
    auto& sel = s.selector();
    const auto fill = juce::Colour (0xff2a6f97); // the fixture editor's colour

    // Where the X server has the window's client area (the window manager's frame around it).
    auto onScreen = [&] (unsigned long id) {
        const auto a = windowAreaOnScreen (displayName, id);
        return a.size() == 4 ? juce::Rectangle<int> (a[0], a[1], a[2], a[3]) : juce::Rectangle<int>();
    };
    // What the display shows there, with a margin of 3 pixels around it.
    auto screenOf = [&] (juce::Rectangle<int> r) {
        const auto area = r.expanded (3);
        const auto pixels = grabScreenArea (displayName, area.getX(), area.getY(), area.getWidth(), area.getHeight());
        juce::Image image (juce::Image::ARGB, area.getWidth(), area.getHeight(), true);
        if (pixels.size() == (size_t) (area.getWidth() * area.getHeight()))
            for (int y = 0; y < area.getHeight(); ++y)
                for (int x = 0; x < area.getWidth(); ++x)
                    image.setPixelAt (x, y, juce::Colour (pixels[(size_t) (y * area.getWidth() + x)]));
        return image;
    };
    auto showsEditorAt = [&] (juce::Rectangle<int> r) { return checkFilledRectangle (screenOf (r), r.withPosition (3, 3), fill); };

    KvPluginWindow* window = nullptr;
    unsigned long id = 0;
    // Opens the window by a click on the knob and waits until the X server has its client area at
    // `expected` (or, when `lowerBy` is set, as far lower as the window manager's frame puts it)
    // and the display shows the plug-in's editor there.
    auto openAt = [&] (juce::Rectangle<int> expected, const juce::String& what, bool lowerBy = false) {
        SCOPED_TRACE (what);
        s.f.input->click (*sel.volumeKnob);
        ASSERT_NE (sel.pluginWindow, nullptr);
        window = sel.pluginWindow.get();
        ASSERT_NE (window->pluginEditor, nullptr) << "the fixture has an editor";
        ASSERT_TRUE (pumpMessagesUntil ([&] { return window->isShowing() && window->getPeer() != nullptr; }));
        id = (unsigned long) (juce::pointer_sized_int) window->getPeer()->getNativeHandle();
        juce::Rectangle<int> area;
        const auto asked = expected;
        EXPECT_TRUE (pumpMessagesUntil ([&] {
            area = onScreen (id);
            if (lowerBy)
            {
                if (area.getY() <= asked.getY() || area.getY() >= asked.getY() + 40)
                    return false; // not yet taken on by the window manager
                expected = asked.withY (area.getY());
            }
            return area == expected && window->getBounds() == expected;
        },
                                        5000))
            << "on the screen " << area.toString() << ", the window " << window->getBounds().toString() << ", expected " << expected.toString();
        EXPECT_TRUE (pumpMessagesUntil ([&] { return showsEditorAt (expected).isEmpty(); }, 5000)) << showsEditorAt (expected);
        EXPECT_EQ (window->getContentComponent()->getBounds(), expected.withZeroOrigin());
        pumpMessages (300);
        EXPECT_EQ (onScreen (id), expected) << "it stays there";
    };
    // Closes it as the window manager's close button does: the editor goes, the plug-in stays.
    auto close = [&] {
        auto* plugin = s.track().getHostedPlugin();
        ASSERT_TRUE (sendCloseRequest (displayName, id));
        ASSERT_TRUE (pumpMessagesUntil ([&] { return ! window->isVisible(); }, 5000));
        EXPECT_EQ (window->pluginEditor, nullptr);
        EXPECT_EQ (s.track().getHostedPlugin(), plugin);
    };
    // Asks the X server to change the client window and waits until the window has heard of it.
    auto request = [&] (const juce::StringArray& command, std::function<bool()> done) {
        runAndRead (command);
        EXPECT_TRUE (pumpMessagesUntil (done, 5000)) << command.joinIntoString (" ") << ": " << window->getBounds().toString();
        pumpMessages (100);
    };

    // The first opening centres the window on the program's editor at the plug-in editor's size
    // (twm reports no frame: the client area is asked for there and lands lower by the title bar),
    // and saves nothing.
    const auto editorArea = s.f.editor->getScreenBounds();
    const auto centred = juce::Rectangle<int> (360, 240).withCentre (editorArea.getCentre());
    openAt (centred, "first opening", true);
    EXPECT_FALSE (getPluginWindowBoundsFile().exists()) << "opening saves nothing";

    // Resized by a request to the X server: the window and the plug-in's editor follow, the
    // bounds are saved at once.
    request ({ "xdotool", "windowsize", juce::String (id), "520", "390" },
             [&] { return window->getWidth() == 520 && window->getHeight() == 390; });
    const auto resized = window->getBounds();
    EXPECT_EQ (findPluginWindowBounds (window->pluginId), resized);
    EXPECT_EQ (onScreen (id), resized);
    EXPECT_TRUE (pumpMessagesUntil ([&] { return showsEditorAt (resized).isEmpty(); }, 5000)) << showsEditorAt (resized);

    // Closed and reopened twice: the same place and size each time (no creeping by the title bar).
    close();
    EXPECT_EQ (findPluginWindowBounds (getPluginWindowId (*s.track().getHostedPlugin())), resized);
    openAt (resized, "first reopening");
    const auto shot = screenOf (resized);
    EXPECT_TRUE (writePng (shot, screenshotFolder().getChildFile ("plugin-window-reopened.png")));
    EXPECT_EQ (checkFilledRectangle (shot, resized.withPosition (3, 3), fill), "");
    close();
    openAt (resized, "second reopening");

    window->showPluginWindow (nullptr);
}
