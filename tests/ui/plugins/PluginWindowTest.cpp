// The plug-in window: the bounds file and the placement as pure functions over a given display
// list, the space bar's held state, and a real window showing a small in-process plug-in's editor.
#include "support/UiHarness.h"

#include "ui/plugins/KvPluginWindow.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace lurvex::test;

namespace
{
struct TempBoundsFile
{
    juce::TemporaryFile temp { ".kvx" };
    const juce::File& file() const { return temp.getFile(); }
};

// A plug-in with a resizable editor of 300 by 200 pixels and nothing else.
class EditorPlugin : public juce::AudioPluginInstance
{
public:
    void fillInPluginDescription (juce::PluginDescription& d) const override
    {
        d.name = "Window Test";
        d.pluginFormatName = "VST3";
        d.fileOrIdentifier = "/nowhere/WindowTest.vst3";
        d.uniqueId = 1234;
    }
    const juce::String getName() const override { return "Window Test"; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return false; }
    bool hasEditor() const override { return true; }
    juce::AudioProcessorEditor* createEditor() override
    {
        struct Editor : juce::AudioProcessorEditor
        {
            explicit Editor (juce::AudioProcessor& p) : juce::AudioProcessorEditor (p)
            {
                setResizable (true, false);
                setResizeLimits (100, 80, 2000, 1500);
                setSize (300, 200);
            }
        };
        return new Editor (*this);
    }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}
};
} // namespace

TEST (PluginWindow, BoundsFileRoundTripAndDamage)
{
    TempBoundsFile t;
    const auto& f = t.file();

    EXPECT_TRUE (findPluginWindowBounds ("a", f).isEmpty()) << "no file";
    savePluginWindowBounds ("a", { 10, 20, 300, 200 }, f);
    savePluginWindowBounds ("b&\"<", { -5, 7, 40, 30 }, f);
    savePluginWindowBounds ("a", { 11, 21, 301, 201 }, f);
    savePluginWindowBounds ("", { 1, 1, 10, 10 }, f);
    savePluginWindowBounds ("c", { 1, 1, 0, 10 }, f);
    EXPECT_EQ (findPluginWindowBounds ("a", f), juce::Rectangle<int> (11, 21, 301, 201));
    EXPECT_EQ (findPluginWindowBounds ("b&\"<", f), juce::Rectangle<int> (-5, 7, 40, 30));
    EXPECT_TRUE (findPluginWindowBounds ("A", f).isEmpty()) << "ids are case-sensitive";
    EXPECT_TRUE (findPluginWindowBounds ("c", f).isEmpty());
    EXPECT_TRUE (findPluginWindowBounds ("", f).isEmpty());

    auto root = loadPluginWindowBounds (f);
    ASSERT_EQ (root->getNumChildElements(), 2) << "one element per id, in first-saved order";
    EXPECT_EQ (root->getChildElement (0)->getStringAttribute ("id"), "a");
    EXPECT_TRUE (f.loadFileAsString().startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<PluginWindowBounds>"));

    // An invalid first element of an id is skipped for a later valid one; saving updates the first.
    f.replaceWithText ("<PluginWindowBounds><Plugin id=\"x\" x=\"1\" y=\"2\" w=\"0\" h=\"5\"/>"
                       "<Plugin id=\"x\" x=\"3\" y=\"4\" w=\"50\" h=\"60\"/></PluginWindowBounds>");
    EXPECT_EQ (findPluginWindowBounds ("x", f), juce::Rectangle<int> (3, 4, 50, 60));
    savePluginWindowBounds ("x", { 9, 9, 9, 9 }, f);
    root = loadPluginWindowBounds (f);
    EXPECT_EQ (root->getChildElement (0)->getIntAttribute ("w"), 9);
    EXPECT_EQ (root->getChildElement (1)->getIntAttribute ("w"), 50);

    // Damaged, foreign or binary files count as empty and are replaced by the next save.
    for (const char* text : { "<PluginWindowBounds><Plugin", "<Other><Plugin id=\"x\" w=\"5\" h=\"5\"/></Other>", "\x01\x02\xff" })
    {
        f.replaceWithText (text);
        EXPECT_TRUE (findPluginWindowBounds ("x", f).isEmpty()) << text;
        savePluginWindowBounds ("y", { 1, 2, 3, 4 }, f);
        EXPECT_EQ (loadPluginWindowBounds (f)->getNumChildElements(), 1) << text;
        EXPECT_EQ (findPluginWindowBounds ("y", f), juce::Rectangle<int> (1, 2, 3, 4));
    }

    // A folder of that name is no file.
    const auto folder = lurvex::test::testHome().getChildFile ("boundsFolder.kvx");
    folder.createDirectory();
    EXPECT_EQ (loadPluginWindowBounds (folder)->getNumChildElements(), 0);
    folder.deleteRecursively();

    // A FIFO (whose open waits for a writer) or a link to a device that never ends: read at once
    // as empty, and replaced by the next save (the link itself, not the device).
    const auto fifo = lurvex::test::testHome().getChildFile ("boundsFifo.kvx");
    const auto zero = lurvex::test::testHome().getChildFile ("boundsZero.kvx");
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);
    ASSERT_EQ (::symlink ("/dev/zero", zero.getFullPathName().toRawUTF8()), 0);
    for (const auto& odd : { fifo, zero })
    {
        const auto start = juce::Time::getMillisecondCounterHiRes();
        EXPECT_EQ (loadPluginWindowBounds (odd)->getNumChildElements(), 0) << odd.getFileName();
        EXPECT_TRUE (findPluginWindowBounds ("y", odd).isEmpty());
        EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - start, 5000.0) << odd.getFileName();
        savePluginWindowBounds ("y", { 1, 2, 3, 4 }, odd);
        EXPECT_FALSE (odd.isSymbolicLink()) << odd.getFileName();
        EXPECT_EQ (findPluginWindowBounds ("y", odd), juce::Rectangle<int> (1, 2, 3, 4)) << odd.getFileName();
        odd.deleteFile();
    }
}

TEST (PluginWindow, PlacementWithinTheDisplays)
{
    // Two displays side by side; the left one has a task bar of 40 at the bottom.
    const std::vector<KvDisplayArea> displays { { { 0, 0, 1920, 1080 }, { 0, 0, 1920, 1040 } },
                                                { { 1920, 0, 1280, 1024 }, { 1920, 0, 1280, 1024 } } };
    struct Case
    {
        juce::Rectangle<int> in, out;
    };
    for (const auto& c : std::vector<Case> {
             { { 100, 100, 300, 200 }, { 100, 100, 300, 200 } },    // inside: unchanged
             { { -50, 900, 300, 200 }, { 0, 840, 300, 200 } },      // left of and below the work area
             { { 100, 100, 3000, 3000 }, { 0, 0, 1920, 1040 } },    // larger than the work area
             { { 1800, 10, 400, 300 }, { 1920, 10, 400, 300 } },    // overlaps the right one more
             { { 9000, 9000, 200, 100 }, { 3000, 924, 200, 100 } }, // off every display: the last one
             { { 1820, 0, 200, 100 }, { 1920, 0, 200, 100 } } })    // a tie goes to the later display
        EXPECT_EQ (constrainToDisplay (c.in, displays), c.out) << c.in.toString();

    EXPECT_EQ (constrainToDisplay ({ 5, 5, 10, 10 }, {}).getWidth(), 10) << "no display: the main one";

    // Centred on the reference and kept within the work area of the display under it.
    EXPECT_EQ (centreOnReference (300, 201, { 100, 100, 1000, 700 }, displays), juce::Rectangle<int> (450, 350, 300, 201));
    EXPECT_EQ (centreOnReference (300, 200, { 0, 900, 100, 100 }, displays), juce::Rectangle<int> (0, 840, 300, 200));
    EXPECT_EQ (centreOnReference (3000, 200, { 1920, 0, 1280, 1024 }, displays).getX(), 1920);
}

TEST (PluginWindow, SpaceBarHeldState)
{
    KvSpaceBarState s;
    // press, repeat, release, press: two actions; a press after a lost release is swallowed.
    const std::vector<std::pair<bool, bool>> steps { { true, true }, { true, false }, { false, false }, { true, true }, { true, false }, { false, false }, { false, false }, { true, true } };
    for (size_t i = 0; i < steps.size(); ++i)
        EXPECT_EQ (s.handle (steps[i].first), steps[i].second) << "step " << i;
}

TEST (PluginWindow, ShowsRemembersAndRestoresTheEditor)
{
    const auto file = getPluginWindowBoundsFile();
    file.deleteFile();

    EditorPlugin plugin;
    auto window = std::make_unique<KvPluginWindow> (nullptr);
    EXPECT_FALSE (window->isVisible());
    window->showPluginWindow (&plugin);
    ASSERT_NE (window->pluginEditor, nullptr);
    EXPECT_TRUE (window->isVisible());
    EXPECT_EQ (window->getName(), "Window Test");
    EXPECT_EQ (window->pluginId, getPluginWindowId (plugin));

    // First time: centred on the main display's work area at the editor's size.
    const auto placed = window->getBounds();
    EXPECT_EQ (window->getContentComponent()->getWidth(), 300);
    EXPECT_EQ (window->getContentComponent()->getHeight(), 200);
    EXPECT_FALSE (file.exists()) << "placing saves nothing";
    EXPECT_EQ ((window->getDesktopWindowStyleFlags() & juce::ComponentPeer::windowIsTemporary), 0);

    // A move alone saves nothing; a resize saves the bounds at once.
    window->setTopLeftPosition (placed.getX() + 10, placed.getY() + 5);
    EXPECT_FALSE (file.exists());
    window->setSize (placed.getWidth() + 40, placed.getHeight() + 30);
    const auto resized = window->getBounds();
    EXPECT_EQ (findPluginWindowBounds (window->pluginId), resized);

    // The editor's own limits hold: below its minimum the window stops.
    window->setBoundsConstrained (resized.withSize (20, 20));
    EXPECT_GE (window->getContentComponent()->getWidth(), 100);

    // Moved then closed: saved; reopened at the saved place.
    window->setBounds (resized);
    window->setTopLeftPosition (resized.getX() + 7, resized.getY() + 3);
    const auto moved = window->getBounds();
    window->closeButtonPressed();
    EXPECT_FALSE (window->isVisible());
    EXPECT_EQ (window->pluginEditor, nullptr);
    EXPECT_EQ (plugin.getActiveEditor(), nullptr);
    EXPECT_EQ (findPluginWindowBounds (getPluginWindowId (plugin)), moved);

    window->showPluginWindow (&plugin);
    EXPECT_EQ (window->getBounds(), constrainToDisplay (moved));
    saveScreenshot (*window, "PluginWindow");

    // Emptied: hidden, editor gone; destroyed while showing: saved.
    window->showPluginWindow (nullptr);
    EXPECT_FALSE (window->isVisible());
    EXPECT_EQ (window->currentPlugin, nullptr);
    window->showPluginWindow (&plugin);
    window->setTopLeftPosition (window->getX() + 1, window->getY() + 1);
    const auto last = window->getBounds();
    window.reset();
    EXPECT_EQ (findPluginWindowBounds (getPluginWindowId (plugin)), last);
}
