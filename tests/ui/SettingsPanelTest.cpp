// The settings view in the editor, in a real window, driven through the window's peer: combo
// boxes opened and their items clicked, switches and buttons clicked. Scripted MIDI devices stand
// in for the system's; a fake stands in for the host's MIDI input switching.
#include "support/UiHarness.h"

#include "resources/KvFonts.h"
#include "engine/KvGlobalSettingsManager.h"
#include "model/manager/KvMidiCommand.h"
#include "ui/common/KvSettingsPanel.h"
#include "ui/controls/KvHeaderPanel.h"

#include <gtest/gtest.h>

#include <thread>

#include <unistd.h>

using namespace lurvex::test;

namespace
{
using R = juce::Rectangle<int>;

// The popup a combo opened as a child of parent: the child that was not there before.
juce::Component* newChild (juce::Component& parent, const juce::Array<juce::Component*>& before)
{
    // Only addresses are compared, so a component in before that has since been deleted does no
    // harm here. With several new children the first in child order is returned.
    for (auto* c : parent.getChildren())
        if (! before.contains (c))
            return c;
    return nullptr;
}

// The outcome of one attempt. pick tries again after lostPopup, and after done if the selection is
// wrong, but gives up at once on failed.
enum class Pick
{
    // The popup closed after the click. This does not yet prove that the choice reached the box,
    // which pick checks afterwards.
    done,
    lostPopup, // the menu closed before its item was clicked (another window took the focus)
    failed
};

// One attempt at a choice: click the box, find the popup among parent's children, let it settle,
// then move, press and release on the item and wait for the popup to go. Each wait pumps messages,
// during which the menu can be deleted, so popup and item are held by safe pointers and tested
// again before use. On failed, problem holds the reason.
Pick pickOnce (PeerInput& input, juce::ComboBox& box, juce::Component& parent, int itemIndex, juce::String& problem)
{
    // Taken before the click, since the popup is recognised only as a child missing from this
    // list.
    const auto before = parent.getChildren();
    input.click (box);
    juce::Component::SafePointer<juce::Component> popup;
    // The condition also assigns popup, so once the wait succeeds the pointer is already set.
    if (! pumpMessagesUntil ([&] { return (popup = newChild (parent, before)) != nullptr; }, 2000))
    {
        problem = "no popup inside the expected parent";
        return Pick::failed;
    }
    // The result is ignored: the wait also ends when the menu vanishes, and the null test below
    // sorts that case out.
    pumpMessagesUntil ([&] { return popup == nullptr || popup->getAlpha() == 1.0f; }, 2000);
    pumpMessages (300); // a release within 250 ms of the menu's opening is not a choice
    if (popup == nullptr)
        return Pick::lostPopup;

    // itemIndex counts the visible children that have a height, in child order, so hidden ones do
    // not shift it. It must be 0 or more, as only the upper end is checked.
    juce::Array<juce::Component*> items;
    for (auto* c : popup->getChildren())
        if (c->isVisible() && c->getHeight() > 0)
            items.add (c);
    if (itemIndex >= items.size())
    {
        problem << "the popup has " << items.size() << " items";
        return Pick::failed;
    }

    // The menu reads the button state from the framework's modifier keys, which only the
    // platform's own event handling sets: they are set here as a real press would.
    juce::Component::SafePointer<juce::Component> item (items[itemIndex]);
    // In the item's own coordinates, and kept for the move, the press and the release, so all
    // three hit the same point.
    const auto at = item->getLocalBounds().getCentre().toFloat();
    input.move (at, item);
    pumpMessages (60);
    if (item == nullptr)
        return Pick::lostPopup;
    juce::ModifierKeys::currentModifiers = juce::ModifierKeys::currentModifiers.withFlags (juce::ModifierKeys::leftButtonModifier);
    input.press (at, item);
    pumpMessages (60);
    // Cleared before the null test, so that an early return does not leave the left button looking
    // held for whatever the test does next.
    juce::ModifierKeys::currentModifiers = juce::ModifierKeys::currentModifiers.withoutMouseButtons();
    if (item == nullptr)
        return Pick::lostPopup;
    input.release (at, item);
    // Closing is judged by parent having no child beyond those in before, the same test that found
    // the popup.
    if (! pumpMessagesUntil ([&] { return newChild (parent, before) == nullptr; }, 2000))
    {
        problem = "the popup stayed open";
        return Pick::failed;
    }
    // Gives messages posted by the closing menu time to run before the caller reads the box's
    // selection.
    pumpMessages (20);
    return Pick::done;
}

// Opens the combo with a click and picks its item at the index with another, both through the
// peer. The popup must open inside parent. Test processes running beside this one may take the
// focus, which closes an open menu: the pick is then made again.
// A choice the menu did not deliver (it closed at the moment of the click) leaves the box's
// selection elsewhere than expectedIndex (the item picked, unless given).
::testing::AssertionResult pick (PeerInput& input, juce::ComboBox& box, juce::Component& parent, int itemIndex, int expectedIndex = -1)
{
    juce::String problem;
    for (int attempt = 0; attempt < 5; ++attempt)
    {
        const auto result = pickOnce (input, box, parent, itemIndex, problem);
        // The selection decides, not the click. With expectedIndex left at -1 the box must end on
        // itemIndex; a call with 5 and 0 clicks item 5 and succeeds only if the box ends on item
        // 0.
        if (result == Pick::done && box.getSelectedItemIndex() == (expectedIndex < 0 ? itemIndex : expectedIndex))
            return ::testing::AssertionSuccess();
        // A missing popup, too few items or a popup that stays open is reported at once, without
        // another attempt.
        if (result == Pick::failed)
            return ::testing::AssertionFailure() << problem;
        if (result == Pick::done)
            problem = "the choice did not arrive";
        // Out of step with whichever window took the focus, then the focus back.
        juce::PopupMenu::dismissAllActiveMenus();
        // Waits 50 to 449 ms. The random part keeps two processes that retry together from
        // colliding again and again.
        pumpMessages (50 + juce::Random::getSystemRandom().nextInt (400));
        focusForKeys (*box.getTopLevelComponent());
    }
    return ::testing::AssertionFailure() << "the menu kept closing: " << problem;
}

// Stands in for the host's switches: enabled is the current state and calls the log of requests in
// order. A test may fill enabled directly to set a starting state without leaving an entry in
// calls.
struct FakeInputSwitches : MidiInputSwitches
{
    bool isEnabled (const juce::String& id) override { return enabled.contains (id); }
    void setEnabled (const juce::String& id, bool on) override
    {
        // Logged even when nothing changes, so a repeated request shows up twice in calls while
        // enabled holds the id once. An entry reads like "id-Pads off".
        calls.add (id + (on ? " on" : " off"));
        if (on)
            enabled.addIfNotAlreadyThere (id);
        else
            enabled.removeString (id);
    }
    juce::StringArray enabled, calls;
};

// Restores the global settings the test changes, and installs the settings as the fonts' source.
struct SettingsGuard
{
    // The old values are read by the member initialisers before this body runs, so the guard has
    // to be created before the test changes a setting. Created ahead of the view, it is also
    // destroyed after it.
    SettingsGuard()
    {
        // The lambda asks the manager on each call, so a font setting changed in mid-test takes
        // effect without installing the source again.
        setExtraFontHeightSource ([] { return KvGlobalSettingsManager::getInstance()->getExtraFontHeight(); });
    }
    ~SettingsGuard()
    {
        settings->setExtraFontHeight (font);
        settings->setDisplayHints (hints);
        settings->setGategridPreviewNotesAsDots (dots);
        setExtraFontHeightSource (nullptr);
    }
    // Must stay the first member: members are initialised in order of declaration, and the three
    // below read through this pointer.
    KvGlobalSettingsManager* settings = KvGlobalSettingsManager::getInstance();
    int font = settings->getExtraFontHeight();
    bool hints = settings->getDisplayHints();
    bool dots = settings->getGategridPreviewNotesAsDots();
};

// Logs the settings' change messages in order, for example "hints 0" or "font 20". It hears only
// what happens during its lifetime, so the tests create it after setting their starting values.
struct SettingsCounter : KvGlobalSettingsManager::Listener
{
    SettingsCounter() { KvGlobalSettingsManager::getInstance()->addListener (this); }
    ~SettingsCounter() override { KvGlobalSettingsManager::getInstance()->removeListener (this); }
    void displayHintsChanged (bool b) override { events.add ("hints " + juce::String ((int) b)); }
    void extraFontHeightChanged (int v) override { events.add ("font " + juce::String (v)); }
    void gategridPreviewNotesAsDotsChanged (bool b) override { events.add ("dots " + juce::String ((int) b)); }
    juce::StringArray events;
};

// The editor with the settings view open.
struct SettingsView
{
    // Opens the view as a user does, by clicking the header's settings button, then pumps messages
    // before the test looks at it.
    explicit SettingsView (juce::Point<int> size = { 1024, 768 }) : f (size)
    {
        f.input->click (f.editor->headerPanel->settingsButton);
        pumpMessages (20);
    }
    KvSettingsPanel& panel() { return *f.editor->settingsPanel; }
    PeerInput& input() { return *f.input; }
    PerformanceKeyboardMappingComponent& keyboardRow (int i)
    {
        // The block holds its rows by a base type. A cast to a reference throws on the wrong type,
        // so a changed row class stops the test here instead of giving a bad reference.
        return dynamic_cast<PerformanceKeyboardMappingComponent&> (*panel().keyboardBlock.rows[(size_t) i]);
    }
    MidiOutputComponent& outputRow (int riff) { return dynamic_cast<MidiOutputComponent&> (*panel().outputsBlock->rows[(size_t) riff]); }
    // Returns null when the list holds no component for the row, as for one scrolled far out of
    // view. The list reuses its row components, so ask again after scrolling instead of keeping
    // the pointer.
    MidiMappingsModel::MidiMappingComponent* mappingRow (int row)
    {
        return dynamic_cast<MidiMappingsModel::MidiMappingComponent*> (panel().mappingList.getComponentForRowNumber (row));
    }
    void showOutputsTab()
    {
        // Index 1 is the outputs tab and index 0 the inputs. The tab is set directly here;
        // EmptyDeviceListsSayWhy goes through a click on the tab button.
        panel().deviceTabs.setCurrentTabIndex (1);
        pumpMessages (20);
    }

    EditorFixture f;
};

// The mapping list shows the commands in table order, so a row number is also an index into
// commandTable.
KvMidiCommandId commandAt (int row) { return commandTable[(size_t) row].id; }
} // namespace

//==================================================================================================
TEST (SettingsLooks, TabWidthsCornersAndColours)
{
    SettingsPanelLAF look;
    juce::TabbedButtonBar bar (juce::TabbedButtonBar::TabsAtTop);
    bar.setLookAndFeel (&look);
    bar.setSize (100, 20);
    for (auto* name : { "A", "B", "C" })
        bar.addTab (name, juce::Colours::black, -1);
    std::vector<int> widths;
    for (int i = 0; i < 3; ++i)
        widths.push_back (look.getTabButtonBestWidth (*bar.getTabButton (i), 20));
    // 100 pixels over three tabs is 33 each with 1 left over, which the last tab takes: 33 + 33 +
    // 34 = 100, so no gap remains at the end of the bar.
    EXPECT_EQ (widths, (std::vector<int> { 33, 33, 34 }));
    bar.clearTabs();
    bar.addTab ("Only", juce::Colours::black, -1);
    EXPECT_EQ (look.getTabButtonBestWidth (*bar.getTabButton (0), 20), 100);
    bar.setLookAndFeel (nullptr);

    EXPECT_EQ (settingsPanelCorner (nullptr), 0.0f);
    juce::Component ref;
    ref.setSize (10, 719);
    // 4 percent of the height 719 is 28.76, and a seventh of that is a radius of about 4.11.
    EXPECT_FLOAT_EQ (settingsPanelCorner (&ref), (float) (719.0 * 4.0 / 100.0 / 7.0));
    // darker (0.13f) divides each channel by 1.13 and drops the fraction: 42, 45 and 59 become 37,
    // 39 and 52, which is 25, 27 and 34 in hex.
    EXPECT_EQ (juce::Colour (0xff2a2d3b).darker (0.13f), juce::Colour (0xff252734)) << "the front tab";

    // A settings combo without a parent has square corners; inside the panel its bottom corners
    // are rounded.
    const auto cornerAlpha = [&look] (juce::ComboBox& box) {
        // The image starts fully transparent, so the alpha of a corner pixel tells how much of it
        // the box covered. The first result is the top left corner, the second the bottom right,
        // (59, 19) being the last pixel of a 60 by 20 image.
        juce::Image image (juce::Image::ARGB, 60, 20, true);
        juce::Graphics g (image);
        look.drawComboBox (g, 60, 20, false, 0, 0, 60, 20, box);
        return std::array<int, 2> { image.getPixelAt (0, 0).getAlpha(), image.getPixelAt (59, 19).getAlpha() };
    };
    juce::ComboBox box;
    box.setSize (60, 20);
    EXPECT_GE (cornerAlpha (box)[1], 0xf0);
    // Gives the box a parent without making it visible, which is enough here because drawComboBox
    // is called directly.
    ref.addChildComponent (box);
    EXPECT_GE (cornerAlpha (box)[0], 0xf0) << "the top corners stay square";
    // A rounded corner leaves its outermost pixel less than half covered; a square one, as above,
    // is nearly opaque.
    EXPECT_LT (cornerAlpha (box)[1], 0x80);
    ref.removeChildComponent (&box);

    // A menu item: ticked text is blue even while highlighted; inactive items get no highlight.
    juce::Image item (juce::Image::ARGB, 80, 20, true);
    {
        juce::Graphics g (item);
        // The flags after the area are separator, active, highlighted, ticked and submenu. This
        // item is highlighted but inactive.
        look.drawPopupMenuItem (g, { 0, 0, 80, 20 }, false, false, true, false, false, "", "", nullptr, nullptr);
    }
    EXPECT_EQ (item.getPixelAt (40, 10).getAlpha(), 0) << "no highlight on an inactive item";
    {
        juce::Graphics g (item);
        // Now active, highlighted and ticked. The same image can be used again because the check
        // above showed that the first call left its centre untouched.
        look.drawPopupMenuItem (g, { 0, 0, 80, 20 }, false, true, true, true, false, "", "", nullptr, nullptr);
    }
    EXPECT_EQ (item.getPixelAt (40, 10), juce::Colour (0xff373b4e));
    EXPECT_EQ (item.getPixelAt (0, 0).getAlpha(), 0) << "one pixel inside the area";
}

TEST (SettingsPanel, PanelCombosWriteTheMidiManager)
{
    SettingsView v;
    auto& p = v.panel();
    auto& midi = v.f.manager().midiManager;
    // Clicks go through the window's peer, so nothing below can work unless the panel is really on
    // screen.
    ASSERT_TRUE (p.isShowing());
    EXPECT_EQ (p.ccChannelBox.getText(), "Omni");
    EXPECT_EQ (p.pluginOutputBox.getText(), "All");

    ASSERT_TRUE (pick (v.input(), p.ccChannelBox, p, 16));
    // Item 0 is "Omni" and stores 0, so for the other items the index is the channel number
    // itself, up to 16.
    EXPECT_EQ (midi.inputChannel.load(), 16);
    ASSERT_TRUE (pick (v.input(), p.ccChannelBox, p, 0));
    EXPECT_EQ (midi.inputChannel.load(), 0);

    ASSERT_TRUE (pick (v.input(), p.pluginOutputBox, p, 3));
    EXPECT_EQ (p.pluginOutputBox.getText(), "Riff 3");
    // The text counts riffs from 1 and the manager from 0: item 3 is "Riff 3" and stores 2. Item
    // 0, "All", stores the special value allRiffs.
    EXPECT_EQ (midi.outputRiff, 2);
    ASSERT_TRUE (pick (v.input(), p.pluginOutputBox, p, 0));
    EXPECT_EQ (midi.outputRiff, KvMidiManager::allRiffs);
}

TEST (SettingsPanel, KeyboardRowsEditTheZonesAndFollowEachOther)
{
    SettingsView v;
    auto& perf = v.f.manager().performanceManager;
    // Flattens the three zones into key and channel pairs in zone order, so one comparison also
    // catches a change in a zone that should have stayed as it was.
    const auto zones = [&perf] {
        const auto z = perf.getKeyboardZones();
        return std::array<int, 6> { z[0].lowestKey, z[0].channel, z[1].lowestKey, z[1].channel, z[2].lowestKey, z[2].channel };
    };
    // Keys 36, 48 and 60 show as C1, C2 and C3: the octave is the key divided by 12, less 2.
    // Channel 0 shows as "OMNI".
    ASSERT_EQ (zones(), (std::array<int, 6> { 36, 0, 48, 0, 60, 0 }));
    EXPECT_EQ (v.keyboardRow (0).rootBox.getText(), "C1");
    EXPECT_EQ (v.keyboardRow (0).channelBox.getText(), "OMNI");
    EXPECT_EQ (v.keyboardRow (2).rootBox.getText(), "C3");

    ASSERT_TRUE (pick (v.input(), v.keyboardRow (1).channelBox, v.panel(), 10));
    EXPECT_EQ (zones(), (std::array<int, 6> { 36, 0, 48, 10, 60, 0 }));
    EXPECT_EQ (v.keyboardRow (1).channelBox.getText(), "10");

    // C1 for the sequencer keyboard: the riffs zone, which started there, takes C2.
    ASSERT_TRUE (pick (v.input(), v.keyboardRow (1).rootBox, v.panel(), 3));
    // Item 3 is key 36, C1. Zone 0 held that key and gets the 48 that zone 1 gave up, so no two
    // zones share a root. Only the keys trade places; channel 10 stays with zone 1.
    EXPECT_EQ (zones(), (std::array<int, 6> { 48, 0, 36, 10, 60, 0 }));
    EXPECT_EQ (v.keyboardRow (1).rootBox.getText(), "C1");
    EXPECT_EQ (v.keyboardRow (0).rootBox.getText(), "C2") << "the row of the zone pushed aside follows it";
    EXPECT_EQ (v.keyboardRow (1).channelBox.getText(), "10");

    // A zone stored out of range shows clamped.
    perf.setKeyboardZones ({ KeyboardZone { 127, 99, 12 }, KeyboardZone { 48, 0, 12 }, KeyboardZone { 60, 0, 24 } }, true);
    // Key 127 lies in the octave that starts at 120, and 120 / 12 - 2 gives C8. Channel 99 shows
    // as 16, the highest. The boxes are read without pumping messages, so the rows have to follow
    // the zones at once.
    EXPECT_EQ (v.keyboardRow (0).rootBox.getText(), "C8");
    EXPECT_EQ (v.keyboardRow (0).channelBox.getText(), "16");
}

TEST (SettingsPanel, OutputRowsOpenTheDeviceTheUserSawEvenAfterARescan)
{
    SettingsView v;
    v.showOutputsTab();
    auto& rig = v.f.rig;
    auto& midi = v.f.manager().midiManager;
    auto& row = v.outputRow (0);
    // Item 0 is "--", so six devices make seven items and item n is the nth device listed.
    ASSERT_EQ (row.deviceBox.getNumItems(), 7);
    EXPECT_EQ (row.deviceBox.getText(), "--");
    // Riffs start out on channels of their own: riff index 0 shows channel 1 and index 5 channel
    // 6.
    EXPECT_EQ (row.channelBox.getText(), "Ch. 1");
    EXPECT_EQ (v.outputRow (5).channelBox.getText(), "Ch. 6");

    ASSERT_TRUE (pick (v.input(), row.deviceBox, v.panel(), 2));
    ASSERT_NE (rig.devices->lastOpened(), nullptr);
    EXPECT_EQ (rig.devices->lastOpened()->identifier, "out-2");
    EXPECT_EQ (midi.riffOutputs[0].device.identifier, "out-2");

    ASSERT_TRUE (pick (v.input(), row.channelBox, v.panel(), 15));
    // This box has no omni item, so the index is one less than the channel: item 15 is channel 16.
    EXPECT_EQ (midi.riffOutputs[0].channel.load(), 16);

    // The list is reordered between listing and choosing: item "Out 4" still opens out-4.
    std::reverse (rig.devices->outputs.begin(), rig.devices->outputs.end());
    midi.rescanDevices();
    // After the reversal the fourth of the six devices is out-3, so a choice resolved by position
    // would open the wrong one. The row has to go by the device it listed.
    ASSERT_TRUE (pick (v.input(), row.deviceBox, v.panel(), 4));
    EXPECT_EQ (rig.devices->lastOpened()->identifier, "out-4");
    EXPECT_EQ (midi.riffOutputs[0].device.identifier, "out-4");

    // A device that vanished meanwhile: the riff is left without output and shows "--".
    rig.devices->outputs.removeIf ([] (const KvMidiDeviceInfo& d) { return d.identifier == "out-5"; });
    midi.rescanDevices();
    // Item 5 is clicked but the box must fall back to item 0. Without the last argument pick would
    // take this for a lost choice and try again.
    ASSERT_TRUE (pick (v.input(), row.deviceBox, v.panel(), 5, 0));
    // Riff 0 still had out-4 open before this choice, so the failed choice also has to let go of
    // the earlier output.
    EXPECT_EQ (midi.riffOutputs[0].output, nullptr);
    EXPECT_EQ (row.deviceBox.getText(), "--");

    ASSERT_TRUE (pick (v.input(), row.deviceBox, v.panel(), 0));
    EXPECT_EQ (midi.riffOutputs[0].output, nullptr);
}

TEST (SettingsPanel, BuildingThePanelOnlyShowsTheCurrentValues)
{
    ProcessorRig rig;
    auto& midi = rig.manager().midiManager;
    // Opens device 3 for riff index 2 ahead of the panel. The log records what reaches that
    // output, so a reopening or a note-off caused by building the panel would show in it.
    auto log = rig.openOutput (2, 3);
    ASSERT_NE (log, nullptr);
    midi.setRiffOutputChannel (2, 9);
    midi.inputChannel = 40;       // out of range
    midi.setPluginOutputRiff (9); // out of range
    rig.manager().performanceManager.setKeyboardZones (
        { KeyboardZone { 200, 30, 12 }, KeyboardZone { 48, 0, 12 }, KeyboardZone { 60, 0, 24 } }, false);
    // Counted after the setup, so that only openings caused by the panel can make a difference.
    const auto opened = rig.devices->opened.size();

    KvSettingsPanel panel (rig.manager());
    panel.setSize (1022, 719);
    pumpMessages (50);

    EXPECT_EQ (rig.devices->opened.size(), opened) << "no output was reopened";
    EXPECT_FALSE (log->stopped);
    EXPECT_TRUE (log->sentNow.empty()) << "no note-off was sent";
    // The box shows 40 as 16 further down, but the stored value must stay 40: filling a box must
    // not set off its change handler.
    EXPECT_EQ (midi.inputChannel.load(), 40) << "nothing is written back";
    auto& row = dynamic_cast<MidiOutputComponent&> (*panel.outputsBlock->rows[2]);
    EXPECT_EQ (row.deviceBox.getText(), "Out 3");
    EXPECT_EQ (row.channelBox.getText(), "Ch. 9");
    EXPECT_EQ (panel.ccChannelBox.getText(), "16");
    // Riff 9 does not exist, and here the box falls back to "All" instead of the nearest riff.
    EXPECT_EQ (panel.pluginOutputBox.getText(), "All");
    auto& keys = dynamic_cast<PerformanceKeyboardMappingComponent&> (*panel.keyboardBlock.rows[0]);
    // Channel 30 is held to 16 and key 200 to the top root, C8, for display only.
    EXPECT_EQ (keys.channelBox.getText(), "16");
    EXPECT_EQ (keys.rootBox.getText(), "C8");

    // No devices at all: only "--" to choose.
    rig.devices->outputs.clear();
    midi.rescanDevices();
    MidiOutputComponent empty (midi, 0, "Riff 1");
    EXPECT_EQ (empty.deviceBox.getText(), "--");
    // Items after "--" may exist to explain the empty list, but none of them may be choosable.
    for (int i = 1; i < empty.deviceBox.getNumItems(); ++i)
        EXPECT_FALSE (empty.deviceBox.isItemEnabled (empty.deviceBox.getItemId (i))) << empty.deviceBox.getItemText (i);
}

// Empty device lists say why they are empty: no ALSA sequencer at all, or no device on it. The
// inputs list shows the text over itself until a device comes; the output choices carry it as an
// item that a click does not choose.
TEST (SettingsPanel, EmptyDeviceListsSayWhy)
{
    struct Case
    {
        bool sequencer;
        const char* text;
    };
    struct ProbeReset
    {
        // The probe is shared by the whole process, and a failed ASSERT leaves the test early. The
        // destructor puts it back on that path too, so later tests do not see a scripted answer.
        ~ProbeReset() { setMidiSystemProbe ({}); }
    } probeReset;
    for (const auto& c : { Case { false, "No MIDI devices: the ALSA sequencer is not available" },
                           Case { true, "No MIDI devices found" } })
    {
        SCOPED_TRACE (c.text);
        // Set before the rig and the panel are built, so that a question asked during construction
        // already gets this case's answer.
        setMidiSystemProbe ([&c] { return c.sequencer; });
        ProcessorRig rig;
        auto& midi = rig.manager().midiManager;
        rig.devices->outputs.clear();
        midi.rescanDevices();
        KvSettingsPanel panel (rig.manager());
        panel.setSize (1022, 719);
        // Without switches the inputs list has no rows even when devices exist. Attaching them
        // makes the missing devices the only reason for the empty list.
        panel.midiInputsModel.setInputSwitches (std::make_unique<FakeInputSwitches>());
        panel.midiInputsUpdated();
        // The window and the input are declared after the panel and so are destroyed before it.
        DesktopWindow window (panel);
        PeerInput input (panel);

        // The inputs tab: the text, drawn over the list in the captions' colour.
        auto& note = panel.midiInputsList->note;
        ASSERT_TRUE (note.isShowing());
        EXPECT_EQ (note.getText(), c.text);
        const auto image = snapshotOf (*panel.midiInputsList);
        // Counts bright pixels: the list is dark, so more than 40 above half brightness means that
        // text was really painted and not just set on a visible component.
        int textPixels = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                textPixels += image.getPixelAt (x, y).getBrightness() > 0.5f ? 1 : 0;
        EXPECT_GT (textPixels, 40) << "the text is drawn";

        // The output choices: "--", then the text, which a click leaves unchosen.
        input.click (*panel.deviceTabs.getTabbedButtonBar().getTabButton (1));
        ASSERT_EQ (panel.deviceTabs.getCurrentTabIndex(), 1);
        auto& row = dynamic_cast<MidiOutputComponent&> (*panel.outputsBlock->rows[0]);
        ASSERT_EQ (row.deviceBox.getNumItems(), 2);
        EXPECT_EQ (row.deviceBox.getItemText (0), "--");
        EXPECT_EQ (row.deviceBox.getItemText (1), c.text);
        // The steps of pickOnce are written out here because the menu is expected to stay open
        // after the release, which pickOnce would report as a failure.
        const auto before = panel.getChildren();
        input.click (row.deviceBox);
        juce::Component::SafePointer<juce::Component> popup;
        ASSERT_TRUE (pumpMessagesUntil ([&] { return (popup = newChild (panel, before)) != nullptr; }, 2000));
        pumpMessages (300); // a release within 250 ms of the menu's opening is not a choice
        juce::Array<juce::Component*> items;
        for (auto* item : popup->getChildren())
            if (item->isVisible() && item->getHeight() > 0)
                items.add (item);
        ASSERT_EQ (items.size(), 2);
        // The button state as a real press sets it (see pickOnce).
        const auto at = items[1]->getLocalBounds().getCentre().toFloat();
        input.move (at, items[1]);
        pumpMessages (60);
        juce::ModifierKeys::currentModifiers = juce::ModifierKeys::currentModifiers.withFlags (juce::ModifierKeys::leftButtonModifier);
        input.press (at, items[1]);
        pumpMessages (60);
        juce::ModifierKeys::currentModifiers = juce::ModifierKeys::currentModifiers.withoutMouseButtons();
        input.release (at, items[1]);
        pumpMessages (100);
        // The safe pointer turns null when the menu is deleted, so a value here means it survived
        // the click.
        EXPECT_NE (popup, nullptr) << "the menu stays open";
        EXPECT_EQ (row.deviceBox.getText(), "--");
        // Closes the menu by hand, since the click did not, before the panel that contains it is
        // destroyed at the end of this round.
        juce::PopupMenu::dismissAllActiveMenus();
        pumpMessages (50);
        EXPECT_EQ (midi.riffOutputs[0].output, nullptr);

        // A device that comes is listed, and the inputs' text goes.
        rig.devices->inputs = makeDevices ({ "Keys" });
        midi.rescanDevices();
        pumpMessages (20);
        EXPECT_FALSE (note.isVisible());
        EXPECT_NE (panel.midiInputsList->getComponentForRowNumber (0), nullptr);
    }

    // Without a probe the system is asked: this machine's answer.
    setMidiSystemProbe ({});
    // The expected text comes from asking whether this process can read and write the sequencer's
    // device file, so the check holds on machines with and without ALSA's sequencer.
    EXPECT_EQ (noMidiDevicesText(), ::access ("/dev/snd/seq", R_OK | W_OK) == 0 ? "No MIDI devices found" : "No MIDI devices: the ALSA sequencer is not available");
}

TEST (SettingsPanel, InputsListIsEmptyUntilTheHostIsAttachedAndSwitchesDevices)
{
    SettingsView v;
    auto& rig = v.f.rig;
    auto& p = v.panel();
    rig.devices->inputs = makeDevices ({ "Keys", "Pads" });
    v.f.manager().midiManager.rescanDevices();
    pumpMessages (20);
    // The manager knows two devices by now, yet the model offers no row until it has switches to
    // act on.
    EXPECT_EQ (p.midiInputsModel.getNumRows(), 0) << "no host yet";
    EXPECT_EQ (p.midiInputsList->getComponentForRowNumber (0), nullptr);

    auto switches = std::make_unique<FakeInputSwitches>();
    // Ownership moves to the model below. The reference stays usable only while the model keeps
    // this object, so the switches must not be replaced later in the test.
    auto& fake = *switches;
    fake.enabled.add ("id-Pads");
    p.midiInputsModel.setInputSwitches (std::move (switches));
    // On the message thread the refresh takes effect at once, so the rows are read without
    // pumping. From another thread it is posted, as the next test shows.
    p.midiInputsUpdated();
    ASSERT_EQ (p.midiInputsModel.getNumRows(), 2);
    auto* keys = dynamic_cast<MidiInputsModel::MidiInputButton*> (p.midiInputsList->getComponentForRowNumber (0));
    auto* pads = dynamic_cast<MidiInputsModel::MidiInputButton*> (p.midiInputsList->getComponentForRowNumber (1));
    ASSERT_NE (keys, nullptr);
    ASSERT_NE (pads, nullptr);
    EXPECT_EQ (keys->getButtonText(), "Keys");
    EXPECT_FALSE (keys->getToggleState());
    EXPECT_TRUE (pads->getToggleState());
    // Six rows fill the height of the tabs.
    EXPECT_EQ (p.midiInputsList->getRowHeight(), p.deviceTabs.getHeight() / 6);

    v.input().click (*pads);
    v.input().click (*keys);
    v.input().click (*pads);
    // Pads starts enabled, so its first click turns it off and its second on again. Each click
    // makes exactly one request, and a click on one row leaves the other alone.
    EXPECT_EQ (fake.calls, juce::StringArray ({ "id-Pads off", "id-Keys on", "id-Pads on" }));

    // A device that leaves the list leaves the rows at the next refresh.
    rig.devices->inputs = makeDevices ({ "Pads" });
    v.f.manager().midiManager.rescanDevices();
    ASSERT_EQ (p.midiInputsModel.getNumRows(), 1);
    // Fetched again: after the list shrank, the earlier pointers may belong to another device or
    // to a deleted row.
    auto* first = dynamic_cast<MidiInputsModel::MidiInputButton*> (p.midiInputsList->getComponentForRowNumber (0));
    ASSERT_NE (first, nullptr);
    EXPECT_EQ (first->getButtonText(), "Pads");
    EXPECT_EQ (p.midiInputsList->getComponentForRowNumber (1), nullptr);
}

TEST (SettingsPanel, RefreshesPostedFromOtherThreadsRunOnlyWhileThePanelExists)
{
    ProcessorRig rig;
    rig.devices->inputs = makeDevices ({ "Keys" });
    rig.manager().midiManager.rescanDevices();
    // Held by pointer so that it can be destroyed in the middle of the test, while refreshes are
    // still waiting.
    auto panel = std::make_unique<KvSettingsPanel> (rig.manager());
    panel->setSize (1022, 719);
    panel->midiInputsModel.setInputSwitches (std::make_unique<FakeInputSwitches>());

    // join returns once the call has finished, but no messages have been pumped. A row present now
    // would mean that the component was changed from the foreign thread.
    std::thread ([&] { panel->midiInputsUpdated(); }).join();
    EXPECT_EQ (panel->midiInputsList->getComponentForRowNumber (0), nullptr) << "not yet: posted";
    pumpMessages (30);
    EXPECT_NE (panel->midiInputsList->getComponentForRowNumber (0), nullptr);

    // Leaves one refresh of each kind, inputs and mapping, in the queue.
    std::thread ([&] {
        panel->midiInputsUpdated();
        panel->midiMapUpdated();
    }).join();
    // Destroyed before the queue is served. A posted refresh that kept a plain pointer to the
    // panel would reach freed memory during the pumping below.
    panel.reset();
    pumpMessages (30); // the posted refreshes find no panel
}

TEST (SettingsPanel, SwitchesStoreTheDisplaySettingsOnlyWhenChanged)
{
    SettingsGuard guard;
    // Fixes the starting state whatever was stored on this machine. It comes before the view,
    // which has to show it, and before the counter, which must not count it.
    guard.settings->setDisplayHints (true);
    guard.settings->setGategridPreviewNotesAsDots (false);
    SettingsView v;
    SettingsCounter counter;
    auto& p = v.panel();
    const auto file = guard.settings->getSettingsFile();

    EXPECT_TRUE (p.hintsSwitch.getToggleState());
    EXPECT_EQ (p.previewShapeSwitch.getButtonText(), "Preview notes as squares");

    v.input().click (p.hintsSwitch);
    EXPECT_FALSE (guard.settings->getDisplayHints());
    EXPECT_FALSE (v.f.editor->tooltipWindow.areHintsEnabled()) << "the editor follows";
    v.input().click (p.hintsSwitch);
    EXPECT_TRUE (guard.settings->getDisplayHints());

    v.input().click (p.previewShapeSwitch);
    EXPECT_TRUE (guard.settings->getGategridPreviewNotesAsDots());
    EXPECT_EQ (p.previewShapeSwitch.getButtonText(), "Preview notes as dots");
    // Exactly one message per click: a handler that stored the value twice would add entries here.
    EXPECT_EQ (counter.events, juce::StringArray ({ "hints 0", "hints 1", "dots 1" }));
    EXPECT_TRUE (file.loadFileAsString().isNotEmpty());

    // An unchanged state writes nothing.
    file.deleteFile();
    // Hints are already on after the second click above. The file was just deleted, so its return
    // would reveal a needless write.
    KvSettingsPanel::setDisplayHints (true);
    EXPECT_FALSE (file.exists());
    EXPECT_EQ (counter.events.size(), 3);

    // The shape switch draws its state: a square while off, a circle while on.
    const auto shapeCorner = [&p] {
        const auto image = snapshotOf (p.previewShapeSwitch);
        const int h = p.previewShapeSwitch.getHeight();
        // A point on the diagonal, just inside the indicator's top left corner: at a height of 36
        // it is pixel (12, 12). A square covers it and a circle leaves it out.
        const int c = (int) (0.34 * h);
        return image.getPixelAt (c, c);
    };
    EXPECT_NE (shapeCorner(), juce::Colour (0xff22242f)) << "dots: the indicator's corner lies outside the circle";
    // The switch was on, showing dots, so this click brings the squares back.
    v.input().click (p.previewShapeSwitch);
    EXPECT_EQ (shapeCorner(), juce::Colour (0xff22242f)) << "squares";
}

TEST (SettingsPanel, FontSizeSelectorSavesChangesAndAlwaysRelaysTheWindowOut)
{
    SettingsGuard guard;
    guard.settings->setExtraFontHeight (0);
    SettingsView v;
    SettingsCounter counter;
    auto& selector = v.panel().fontSizeSelector;
    const auto file = guard.settings->getSettingsFile();
    // Counts the buttons that are on, to show that choosing one turns the others off.
    const auto onCount = [&selector] {
        int n = 0;
        for (auto& b : selector.buttons)
            n += b.getToggleState() ? 1 : 0;
        return n;
    };
    EXPECT_TRUE (selector.buttons[0].getToggleState());

    // A reclick stores nothing but lays the window out again: a keyboard row moved by hand
    // returns to its place.
    auto& row = *v.panel().keyboardBlock.rows[0];
    const auto rowBounds = row.getBounds();
    // Spoils the layout on purpose. Nothing but a new layout pass puts the row back, which makes
    // the pass visible even though no setting changes.
    row.setBounds (0, 0, 5, 5);
    file.deleteFile();
    v.input().click (selector.buttons[0]);
    // The file was deleted just before the click, so its absence proves that nothing was saved.
    EXPECT_FALSE (file.exists());
    EXPECT_TRUE (counter.events.isEmpty());
    EXPECT_EQ (row.getBounds(), rowBounds);

    v.input().click (selector.buttons[2]);
    EXPECT_EQ (guard.settings->getExtraFontHeight(), 20);
    EXPECT_TRUE (file.exists());
    EXPECT_EQ (counter.events, juce::StringArray ({ "font 20" }));
    EXPECT_EQ (onCount(), 1);
    EXPECT_TRUE (selector.buttons[2].getToggleState());
    // An extra height of 20 percent turns 10 into 12. The font sees the setting only through the
    // source that SettingsGuard installed.
    EXPECT_FLOAT_EQ (getMainFont (10.0f, 0.1f).getHeight(), 12.0f);

    // A stored 15 shows "+10%".
    guard.settings->setExtraFontHeight (15);
    // A new selector reads the setting when it is built. 15 is not a value of its own among the
    // buttons, so it has to settle on one of them.
    KvFontSizeSelector fresh;
    EXPECT_TRUE (fresh.buttons[1].getToggleState());
}

TEST (SettingsPanel, MappingRowsShowAndEditTheBindings)
{
    SettingsView v;
    auto& p = v.panel();
    auto& mapping = v.f.manager().midiManager.mapping;
    EXPECT_EQ (p.midiMappingsModel.getNumRows(), 220);
    // Eighteen whole rows fit into the list; at a height of 539 each is 29 pixels high.
    EXPECT_EQ (p.mappingList.getRowHeight(), p.mappingList.getHeight() / 18);

    // Row 0, "Trigger Mode", takes no note: no KEY/CC switch. Row 3, "Global Dice", does.
    auto* trigger = v.mappingRow (0);
    auto* dice = v.mappingRow (3);
    ASSERT_NE (trigger, nullptr);
    ASSERT_NE (dice, nullptr);
    EXPECT_EQ (trigger->displayName, "Trigger Mode");
    EXPECT_FALSE (trigger->keyCcSwitch.isVisible());
    EXPECT_TRUE (dice->keyCcSwitch.isVisible());
    EXPECT_EQ (dice->valueBox.getText(), "--");
    EXPECT_EQ (dice->valueBox.getNumItems(), 0) << "items are made when the popup opens";

    // CC74 through the model shows at once; KEY/CC through a click turns it into note 74.
    mapping.assignController (commandAt (3), 74);
    EXPECT_EQ (dice->valueBox.getText(), "CC74");
    // Only the kind changes and the number 74 stays. As a note, 74 is 6 * 12 + 2, a D in octave 6
    // - 2 = 4.
    v.input().click (dice->keyCcSwitch);
    EXPECT_TRUE (mapping.getMapping (commandAt (3)).isNote);
    EXPECT_TRUE (dice->keyCcSwitch.getToggleState());
    EXPECT_EQ (dice->valueBox.getText(), "D4");

    // Item id 62 (index 61) is note 60, C3.
    ASSERT_TRUE (pick (v.input(), dice->valueBox, p, 61));
    EXPECT_EQ (mapping.getMapping (commandAt (3)), (KvMidiMapping::Mapping { true, 60 }));
    EXPECT_EQ (dice->valueBox.getText(), "C3");
    // "--" plus the 128 MIDI numbers. Item 1 is note 0, C-2, and item 128 is note 127: 10 * 12 +
    // 7, a G in octave 8.
    EXPECT_EQ (dice->valueBox.getNumItems(), 129);
    EXPECT_EQ (dice->valueBox.getItemText (1), "C-2");
    EXPECT_EQ (dice->valueBox.getItemText (128), "G8");

    // Another row takes the note: this row shows "--".
    auto* other = v.mappingRow (6);
    ASSERT_NE (other, nullptr);
    // The kind is switched first, so that item 61 of this row means note 60, the one row 3 holds,
    // and not CC60.
    mapping.setMappingIsNote (commandAt (6), true);
    ASSERT_TRUE (pick (v.input(), other->valueBox, p, 61));
    EXPECT_EQ (mapping.getMapping (commandAt (6)), (KvMidiMapping::Mapping { true, 60 }));
    // A note serves one command at a time, and the row that lost it has to follow without being
    // touched itself.
    EXPECT_EQ (dice->valueBox.getText(), "--");

    // The trigger mode row offers controllers only; "--" unbinds.
    ASSERT_TRUE (pick (v.input(), trigger->valueBox, p, 61));
    // The same index 61 that meant note 60 in the other rows is controller 60 here.
    EXPECT_EQ (trigger->valueBox.getText(), "CC60");
    EXPECT_EQ (trigger->valueBox.getItemText (1), "CC0");
    ASSERT_TRUE (pick (v.input(), trigger->valueBox, p, 0));
    EXPECT_EQ (mapping.getMapping (commandAt (0)).number, KvMidiMapping::Mapping::unbound);

    // RESET unbinds everything and keeps each kind.
    mapping.assignController (commandAt (0), 7);
    // At this point row 0 holds a controller and row 6 a note, so the reset is tested on both
    // kinds.
    v.input().click (p.resetButton);
    pumpMessages (20);
    for (int r : { 0, 3, 6 })
    {
        auto* row = v.mappingRow (r);
        ASSERT_NE (row, nullptr);
        EXPECT_EQ (row->valueBox.getText(), "--") << r;
    }
    // The number is gone but the row is still set to notes, in the view as well as in the model.
    EXPECT_TRUE (v.mappingRow (6)->keyCcSwitch.getToggleState());
    EXPECT_TRUE (mapping.getMapping (commandAt (6)).isNote);

    EXPECT_EQ (MidiMappingsModel::bindingText ({ true, 200 }), "");
    EXPECT_EQ (MidiMappingsModel::bindingText ({ true, 127 }), "G8");
    EXPECT_EQ (MidiMappingsModel::bindingText ({ false, 0 }), "CC0");

    // Panic raises the flag that the next block serves.
    v.input().click (p.panicButton);
    EXPECT_EQ (v.f.manager().midiManager.panicRequested.load(), 1);
}

TEST (SettingsPanel, MappingRowsAreReusedAsTheListScrolls)
{
    SettingsView v;
    auto& p = v.panel();
    auto& mapping = v.f.manager().midiManager.mapping;
    // Bound while the row is still far below the visible part, so the text checked later must come
    // from the model when the row is filled.
    mapping.assignController (commandAt (200), 5);
    p.mappingList.scrollToEnsureRowIsOnscreen (219);
    pumpMessages (20);
    auto* row = v.mappingRow (200);
    ASSERT_NE (row, nullptr);
    EXPECT_EQ (row->displayName, commandTable[200].name);
    EXPECT_EQ (row->valueBox.getText(), "CC5");
    int rows = 0;
    // Asks for all 220 rows and counts those that have a component. Eighteen fit, so the limit of
    // 20 leaves a small margin for rows at the edges.
    for (int r = 0; r < 220; ++r)
        rows += v.mappingRow (r) != nullptr ? 1 : 0;
    EXPECT_LE (rows, 20) << "only the visible rows exist";
}

//==================================================================================================
TEST (SettingsPanel, LayoutAtTwoSizesAndTwoFontSizes)
{
    SettingsGuard guard;
    for (const auto size : { juce::Point<int> { 1024, 768 }, juce::Point<int> { 2048, 1536 } })
        for (const int font : { 0, 20 })
        {
            // Set before the view is built, so that the first layout already uses this font size.
            guard.settings->setExtraFontHeight (font);
            SettingsView v (size);
            auto& p = v.panel();
            const auto name = "settings-" + juce::String (size.x) + "x" + juce::String (size.y) + "-font" + juce::String (font);
            SCOPED_TRACE (name);
            const int W = p.getWidth(), H = p.getHeight();
            if (size.x == 1024)
            {
                EXPECT_EQ (p.getBounds(), R (1, 48, 1022, 719));
                EXPECT_EQ (p.ccChannelBox.getBounds(), R (41, 84, 215, 36));
                EXPECT_EQ (p.mappingList.getBounds(), R (531, 84, 450, 539));
                // The button's right edge, 891 + 90 = 981, is that of the list, 531 + 450, and its
                // bottom edge, 56 + 28 = 84, is the list's top. The font selector below ends at
                // 828 + 153 = 981 too.
                EXPECT_EQ (p.resetButton.getBounds(), R (531 + 360, 84 - 28, 90, 28));
                EXPECT_EQ (p.fontSizeSelector.getBounds(), R (828, 645, 153, 36));
            }
            else
            {
                EXPECT_EQ (p.getBounds(), R (3, 97, 2042, 1436));
            }
            // Larger text never runs under PANIC, and the shape switch holds its longest text.
            {
                const auto h = (float) p.hintsSwitch.getHeight();
                // Where a switch's text ends: its left edge, 1.2 times the height for the
                // indicator and gap, then the width of the text in a font of 40 percent of the
                // height.
                const auto textEnd = [&] (const juce::Component& c, const juce::String& text) { return (float) c.getX() + 1.2f * h + settingsFont (settingsPercent (h, 40.0)).getStringWidthFloat (text); };
                EXPECT_LE (textEnd (p.hintsSwitch, p.hintsSwitch.getButtonText()), (float) p.panicButton.getX());
                EXPECT_LE (textEnd (p.previewShapeSwitch, "Preview notes as squares"), (float) p.previewShapeSwitch.getRight());
            }
            const auto keys = p.keyboardBlock.getBounds();
            int total = 0;
            for (auto& row : p.keyboardBlock.rows)
            {
                EXPECT_NEAR (row->getHeight(), keys.getHeight() / 3.0, 1.0) << "the rows share the block";
                EXPECT_EQ (row->getWidth(), keys.getWidth());
                total += row->getHeight();
            }
            // Single rows may be off by a pixel from rounding, but together they must fill the
            // block exactly, with no gap or overlap at the bottom.
            EXPECT_EQ (total, keys.getHeight());
            // 4 percent of the height with the fraction dropped: 28 for a panel of 719 and 57 for
            // one of 1436.
            EXPECT_EQ (p.deviceTabs.getTabBarDepth(), (int) (H * 4.0 / 100.0));

            const auto shot = saveScreenshot (p, name);
            ASSERT_TRUE (shot.isValid());
            // Samples the middle of the width two pixels above the bottom edge, clear of the
            // rounded corners.
            const auto body = [&shot] (R r) { return shot.getPixelAt (r.getCentreX(), r.getBottom() - 2); };
            EXPECT_EQ (body (p.keyboardBlock.getBounds()), juce::Colour (0xff22242f)) << "keyboard block body";
            EXPECT_EQ (shot.getPixelAt (p.mappingList.getX() + 2, p.mappingList.getY() - 2), juce::Colour (0xff2a2d3b))
                << "mapping header";
            EXPECT_EQ (shot.getPixelAt (p.ccChannelBox.getX() + 2, p.ccChannelBox.getY() + 2), juce::Colour (0xff22242f));
            EXPECT_EQ (shot.getPixelAt (W - 2, 2).getAlpha(), 255) << "the panel paints its whole area";
        }
}
