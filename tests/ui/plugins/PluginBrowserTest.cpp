// The plug-in browser on its own in a real window, over its own known list and track manager:
// sections, filters and rows built from synthetic descriptions and clicked through the window's
// peer, choosing built-in sounds, plug-ins (one of them missing) and failed files, favourites,
// "None", the layout and the look-and-feels.
#include "support/UiHarness.h"
#include "ui/plugins/PluginFixtures.h"

#include "resources/KvImageRegistry.h"
#include "ui/plugins/KvPluginBrowserPanel.h"

#include <gtest/gtest.h>

using namespace lurvex::test;

namespace
{
struct HeldImages
{
    HeldImages() { DrawableRegistry::acquire(); }
    ~HeldImages() { DrawableRegistry::release(); }
};

struct Browser
{
    Browser()
    {
        formats.addFormat (new juce::VST3PluginFormat());
        // A rescan examines the file in a scanner process of the built program, never in this one.
        auto scanner = std::make_unique<KvOutOfProcessScanner>();
        scanner->setScannerExecutable (juce::File (LURVEX_APP_PATH));
        listScanner = scanner.get();
        list.setCustomScanner (std::move (scanner));
        track.prepare (44100.0, 512);
        track.addListener (&events);
        panel = std::make_unique<KvPluginBrowserPanel> (track, formats, list);
        panel->outOfProcessScanner = listScanner;
        panel->setSize (900, 640);
        panel->onInstrumentChosen = [this] { ++chosen; };
        panel->onLoadFailed = [this] (const juce::String& name, const juce::String& reason) { failures.add (name + ": " + reason); };
        window = std::make_unique<DesktopWindow> (*panel);
        input = std::make_unique<PeerInput> (*panel);
    }

    ~Browser()
    {
        input.reset();
        window.reset();
        panel.reset();
        track.removeListener (&events);
    }

    juce::StringArray column (const std::vector<KvPluginBrowserPanel::SectionEntry>& v) const
    {
        juce::StringArray s;
        for (const auto& e : v)
            s.add (e.title + " | " + e.subtitle);
        return s;
    }

    juce::StringArray sections() const { return column (panel->sections); }

    juce::StringArray filters() const
    {
        juce::StringArray s;
        for (const auto& f : panel->filters)
            s.add (f.title + " " + juce::String (f.count));
        return s;
    }

    juce::StringArray rowNames() const
    {
        juce::StringArray s;
        for (const auto& r : panel->rows)
            s.add (r.name);
        return s;
    }

    // A click on row i of a list, through the window's peer.
    void clickRow (juce::ListBox& l, int i) { input->click ({ l.getWidth() / 2.0f, i * 48.0f + 24.0f }, &l); }

    void clickSection (const juce::String& title)
    {
        for (size_t i = 0; i < panel->sections.size(); ++i)
            if (panel->sections[i].title == title)
                return clickRow (panel->sectionList, (int) i);
        ADD_FAILURE() << "no section " << title;
    }

    void clickFilter (const juce::String& title)
    {
        for (size_t i = 0; i < panel->filters.size(); ++i)
            if (panel->filters[i].title.equalsIgnoreCase (title))
                return clickRow (panel->filterList, (int) i);
        ADD_FAILURE() << "no filter " << title;
    }

    void doubleClickRow (int i)
    {
        clickRow (panel->pluginList, i);
        clickRow (panel->pluginList, i);
    }

    void add (const juce::PluginDescription& d) { list.addType (d); }

    HeldImages images;
    juce::AudioPluginFormatManager formats;
    juce::KnownPluginList list;
    KvOutOfProcessScanner* listScanner = nullptr;
    KvAudioTrackManager track;
    TrackEvents events;
    std::unique_ptr<KvPluginBrowserPanel> panel;
    std::unique_ptr<DesktopWindow> window;
    std::unique_ptr<PeerInput> input;
    int chosen = 0;
    juce::StringArray failures;
};

juce::String joined (const juce::StringArray& a)
{
    return a.joinIntoString (", ");
}

const juce::StringArray emptySections { "None | Unload current instrument", "Basic Sounds | 4 available", "Favourites | 0 saved",
                                        "All Plug-ins | 0 available", "Categories | 0 groups", "Manufacturers | 0 makers" };
} // namespace

TEST (PluginBrowser, CategoryMakerAndDetailsTexts)
{
    struct Case
    {
        const char* category;
        const char* text;
    };
    const Case cases[] = { { "Instrument|Synth", "Synth" }, { "instrument - Piano", "Piano" }, { "Instrument", "Instrument" }, { "   ", "Uncategorised" }, { "", "Uncategorised" }, { "Instrument|", "Uncategorised" }, { " INSTRUMENT: Keys ", "Keys" }, { "Instrument > Pad|Lead", "Pad|Lead" }, { "Instrument/Drums", "Drums" }, { "Synth|Instrument", "Synth|Instrument" }, { "Fx", "Fx" } };
    for (const auto& c : cases)
        EXPECT_EQ (KvPluginBrowserPanel::getCategoryText (describe ("x", "m", c.category)), c.text) << c.category;

    EXPECT_EQ (KvPluginBrowserPanel::getDetailsText (describe ("x", "", "Instrument|Synth", true, "1.2")),
               "Unknown maker    VST3    Synth    1.2");
    auto noFormat = describe ("x", " Acme ", "", true);
    noFormat.pluginFormatName = "  ";
    EXPECT_EQ (KvPluginBrowserPanel::getDetailsText (noFormat), "Acme    Unknown format    Uncategorised");
}

TEST (PluginBrowser, SectionsFiltersAndRowsFromDescriptions)
{
    Browser b;
    b.panel->openBrowser();

    // Nothing scanned: the counts are zero and there is no "Failed to Scan".
    EXPECT_EQ (b.sections().joinIntoString (", "), emptySections.joinIntoString (", "));
    EXPECT_EQ (b.panel->selectedSection, KvPluginBrowserPanel::basicSoundsSection) << "no plug-in hosted";
    EXPECT_EQ (b.rowNames().joinIntoString (", "), joined ({ "Basic Sine", "Basic Square", "Basic Saw", "Basic Triangle" }));
    EXPECT_EQ (b.panel->getRowEntry (2).identifier, "internal:basic_saw") << "the current instrument (type 3) is selected";
    EXPECT_EQ (b.panel->pluginList.getSelectedRow(), 2);
    b.clickSection ("Categories");
    EXPECT_TRUE (b.panel->filters.empty());
    EXPECT_TRUE (b.panel->rows.empty());

    // Every change of the known list rebuilds the columns, keeping the section.
    b.add (describe ("bass", "Acme", "Instrument|Synth"));
    b.add (describe ("Bass", "", "synth"));
    b.add (describe ("alto", "acme", "instrument - Piano"));
    b.add (describe ("Organ", "Keys Inc", "   "));
    b.add (describe ("Pad", "Keys Inc", "Instrument|"));
    b.add (describe ("Reverb", "Acme", "Fx", false));
    pumpMessages (50);

    EXPECT_EQ (b.sections()[3], "All Plug-ins | 5 available") << "the effect is not counted";
    EXPECT_EQ (b.sections()[4], "Categories | 3 groups") << "Synth and synth are one group";
    EXPECT_EQ (b.sections()[5], "Manufacturers | 3 makers");
    EXPECT_EQ (b.panel->selectedSection, KvPluginBrowserPanel::categoriesSection);
    // A group is titled with the form met first in the known list's order.
    const auto firstForm = [&b] (const juce::String& text, bool category) {
        for (const auto& d : b.list.getTypes())
        {
            if (! d.isInstrument)
                continue;
            const auto t = category ? KvPluginBrowserPanel::getCategoryText (d) : KvPluginBrowserPanel::getMakerText (d);
            if (t.equalsIgnoreCase (text))
                return t;
        }
        return juce::String();
    };
    EXPECT_EQ (b.filters().joinIntoString (", "), "Piano 1, " + firstForm ("synth", true) + " 2, Uncategorised 2") << "sorted";
    EXPECT_EQ (b.panel->getSelectedFilterKey(), "Piano");
    EXPECT_EQ (b.rowNames().joinIntoString (", "), joined ({ "alto" }));

    b.clickFilter ("Synth");
    EXPECT_EQ (b.rowNames().joinIntoString (", "), joined ({ "bass", "Bass" })) << "equal names ordered by their details";
    EXPECT_EQ (b.panel->rows[1].details, "Unknown maker    VST3    synth");
    b.clickRow (b.panel->pluginList, 1);
    EXPECT_EQ (b.panel->getSelectedRowIdentifier(), b.panel->rows[1].identifier);

    b.clickSection ("Manufacturers");
    EXPECT_EQ (b.filters().joinIntoString (", "), firstForm ("acme", false) + " 2, Keys Inc 2, Unknown maker 1");
    EXPECT_EQ (b.rowNames().joinIntoString (", "), joined ({ "alto", "bass" })) << "the first maker filter";

    // The selected sound stays selected where it is listed.
    b.clickSection ("All Plug-ins");
    EXPECT_EQ (b.rowNames().joinIntoString (", "), joined ({ "alto", "bass", "Bass", "Organ", "Pad" }));
    EXPECT_EQ (b.panel->filters.size(), 1u);
    b.clickRow (b.panel->pluginList, 3);
    const auto organ = b.panel->getSelectedRowIdentifier();
    b.clickSection ("Categories");
    b.clickFilter ("Uncategorised");
    EXPECT_EQ (b.panel->getSelectedRowIdentifier(), organ);
    EXPECT_EQ (b.panel->pluginList.getSelectedRow(), 0);

    // Out-of-range rows give empty entries that no action acts upon.
    EXPECT_TRUE (b.panel->getRowEntry (-1).identifier.isEmpty());
    EXPECT_TRUE (b.panel->getRowEntry (99).identifier.isEmpty());
    b.panel->activateRow (99);
    EXPECT_TRUE (b.panel->isVisible());
}

TEST (PluginBrowser, SelectionIsRestoredWithoutScrolling)
{
    Browser b;
    for (int i = 0; i < 40; ++i)
        b.add (describe ("Synth " + juce::String (i).paddedLeft ('0', 2), "Maker", "Synth"));
    b.panel->openBrowser();
    b.clickSection ("All Plug-ins");
    ASSERT_EQ (b.panel->rows.size(), 40u);

    const auto last = b.panel->rows.back().identifier;
    b.panel->refreshLists ({}, last);
    EXPECT_EQ (b.panel->pluginList.getSelectedRow(), 39);
    EXPECT_EQ (b.panel->pluginList.getViewport()->getViewPositionY(), 0) << "the selection never scrolls";

    // A list change keeps the chosen row.
    b.add (describe ("AAA", "Maker", "Synth"));
    pumpMessages (50);
    EXPECT_EQ (b.panel->getSelectedRowIdentifier(), last);
    EXPECT_EQ (b.panel->pluginList.getSelectedRow(), 40);
    EXPECT_EQ (b.panel->pluginList.getViewport()->getViewPositionY(), 0);
}

TEST (PluginBrowser, ChoosingSoundsPluginsAndNone)
{
    Browser b;
    const auto synth = describeFixture ("Synth");
    ASSERT_TRUE (synth.isInstrument) << "the fixture bundles are built with the GUI tests";
    b.add (synth);
    auto missing = describe ("Gone", "Acme", "Synth");
    b.add (missing);

    // A built-in sound: the type is set, the browser closes, no plug-in window is asked for.
    b.panel->openBrowser();
    EXPECT_TRUE (b.panel->isCurrentlyModal());
    b.doubleClickRow (1);
    EXPECT_EQ (b.track.getInstrumentType(), 2);
    EXPECT_FALSE (b.panel->isVisible());
    EXPECT_FALSE (b.panel->isCurrentlyModal());
    pumpMessages (30);
    EXPECT_EQ (b.chosen, 0);

    // A plug-in that cannot be loaded: the browser closes, the window is asked for all the same,
    // and the reason reaches the user.
    b.panel->openBrowser();
    b.clickSection ("All Plug-ins");
    ASSERT_EQ (b.rowNames().joinIntoString (", "), joined ({ "Gone", "LurvexFixture" }));
    b.events.events.clear();
    b.doubleClickRow (0);
    EXPECT_FALSE (b.panel->isVisible());
    EXPECT_EQ (b.track.getHostedPlugin(), nullptr);
    EXPECT_EQ (b.failures.joinIntoString (", "), "Gone: Plugin not found on this system");
    EXPECT_TRUE (pumpMessagesUntil ([&] { return b.chosen == 1; }));
    EXPECT_EQ (b.events.events.joinIntoString (", "), "about");

    // The return key on the plug-in list does what a double-click does.
    b.panel->openBrowser();
    b.clickSection ("All Plug-ins");
    b.panel->pluginList.selectRow (1);
    ASSERT_TRUE (focusForKeys (b.panel->pluginList));
    b.input->key (juce::KeyPress::returnKey);
    ASSERT_NE (b.track.getHostedPlugin(), nullptr);
    EXPECT_EQ (b.track.getHostedPlugin()->getPluginDescription().fileOrIdentifier, synth.fileOrIdentifier);
    EXPECT_TRUE (pumpMessagesUntil ([&] { return b.chosen == 2; }));
    EXPECT_EQ (b.failures.size(), 1);

    // Opened with a plug-in loaded: "All Plug-ins" with that plug-in selected.
    b.panel->openBrowser();
    EXPECT_EQ (b.panel->selectedSection, KvPluginBrowserPanel::allPluginsSection);
    EXPECT_EQ (b.panel->getSelectedRowIdentifier(), synth.fileOrIdentifier);

    // "None" removes the instrument and closes.
    b.clickSection ("None");
    EXPECT_EQ (b.track.getInstrumentType(), 0);
    EXPECT_EQ (b.track.getHostedPlugin(), nullptr);
    EXPECT_FALSE (b.panel->isVisible());

    // The close button and Escape close it too.
    b.panel->openBrowser();
    b.input->click (b.panel->closeButton);
    EXPECT_FALSE (b.panel->isVisible());
    b.panel->openBrowser();
    ASSERT_TRUE (focusForKeys (*b.panel));
    b.input->key (juce::KeyPress::escapeKey);
    EXPECT_FALSE (b.panel->isVisible());
}

TEST (PluginBrowser, FailedFilesAreListedWhenTheyAreInstruments)
{
    Browser b;
    b.list.addToBlacklist (fixtureBundle ("Crash").getFullPathName());
    b.list.addToBlacklist (fixtureBundle ("Effect").getFullPathName());
    b.list.addToBlacklist ("/nowhere/Gone.vst3");
    b.list.addToBlacklist ("/nowhere/Other.dll");
    b.panel->openBrowser();

    ASSERT_EQ (b.sections().size(), 7);
    EXPECT_EQ (b.sections()[6], "Failed to Scan | 1 failed") << "only the instrument bundle counts";
    b.clickSection ("Failed to Scan");
    EXPECT_EQ (b.filters().joinIntoString (", "), joined ({ "All 1" }));
    ASSERT_EQ (b.rowNames().joinIntoString (", "), joined ({ "LurvexFixtureCrash" }));
    EXPECT_EQ (b.panel->rows[0].details, fixtureBundle ("Crash").getFullPathName());

    // Activating it starts a new scan of that file alone and leaves the browser open; every failed
    // file is forgotten first, so the section, now empty, falls back to "None".
    b.doubleClickRow (0);
    EXPECT_TRUE (b.panel->isVisible());
    ASSERT_NE (b.panel->currentScanner, nullptr);
    EXPECT_TRUE (b.list.getBlacklistedFiles().isEmpty());
    pumpMessages (50);
    EXPECT_EQ (b.panel->selectedSection, KvPluginBrowserPanel::noneSection);
    EXPECT_EQ (b.filters().joinIntoString (", "), joined ({ "No Selection 0" }));
    EXPECT_TRUE (b.panel->rows.empty());

    // The file crashes its scanner process again and is the one failed file.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return b.panel->currentScanner == nullptr; }, 20000));
    EXPECT_EQ (b.list.getBlacklistedFiles(), juce::StringArray (fixtureBundle ("Crash").getFullPathName()));
    EXPECT_EQ (b.sections()[6], "Failed to Scan | 1 failed");
    EXPECT_EQ (b.track.getInstrumentType(), 3) << "nothing was chosen";
}

TEST (PluginBrowser, FavouritesFollowTheirIdentifiers)
{
    Browser b;
    b.add (describe ("One", "Acme", "Synth"));
    b.add (describe ("Two", "Acme", "Synth"));
    b.panel->openBrowser();
    b.clickSection ("All Plug-ins");

    // The heart of the second row.
    b.clickRow (b.panel->pluginList, 1);
    auto* row = dynamic_cast<KvPluginBrowserPanel::PluginRowComponent*> (b.panel->pluginList.getComponentForRowNumber (1));
    ASSERT_NE (row, nullptr);
    EXPECT_TRUE (row->heartButton.isVisible());
    b.input->click (row->heartButton);
    const auto two = b.panel->rows[1].identifier;
    EXPECT_TRUE (b.panel->isFavourite (two));
    EXPECT_EQ (b.sections()[2], "Favourites | 1 saved");
    EXPECT_EQ (b.panel->getSelectedRowIdentifier(), two);

    // A favourite removed from the list stays marked and counts again when it returns.
    const auto description = b.panel->getDescriptionForRow (1);
    b.list.removeType (description);
    pumpMessages (50);
    EXPECT_EQ (b.sections()[2], "Favourites | 0 saved");
    b.add (description);
    pumpMessages (50);
    EXPECT_EQ (b.sections()[2], "Favourites | 1 saved");

    // Unmarked in "Favourites", the row leaves at once.
    b.clickSection ("Favourites");
    EXPECT_EQ (b.filters().joinIntoString (", "), joined ({ "All Favourites 1" }));
    ASSERT_EQ (b.rowNames().joinIntoString (", "), joined ({ "Two" }));
    b.panel->toggleFavourite (0);
    EXPECT_TRUE (b.panel->rows.empty());
    EXPECT_EQ (b.sections()[2], "Favourites | 0 saved");
    EXPECT_FALSE (b.panel->isFavourite (two));

    // Built-in rows have no heart.
    b.clickSection ("Basic Sounds");
    auto* builtIn = dynamic_cast<KvPluginBrowserPanel::PluginRowComponent*> (b.panel->pluginList.getComponentForRowNumber (0));
    ASSERT_NE (builtIn, nullptr);
    EXPECT_FALSE (builtIn->heartButton.isVisible());
}

TEST (PluginBrowser, LayoutAndPaint)
{
    Browser b;
    b.panel->setSize (120, 400);
    // Content width 98: columns of round(29.4) = 29, 29 and the rest.
    EXPECT_EQ (b.panel->sectionList.getBounds(), juce::Rectangle<int> (11, 63, 29, 282));
    EXPECT_EQ (b.panel->filterList.getBounds(), juce::Rectangle<int> (41, 63, 29, 282));
    EXPECT_EQ (b.panel->pluginList.getBounds(), juce::Rectangle<int> (71, 63, 38, 282));

    b.panel->setSize (122, 400);
    EXPECT_EQ (b.panel->sectionList.getWidth(), 30);
    EXPECT_EQ (b.panel->pluginList.getWidth(), 38) << "content width 100 gives 30, 30 and 38";

    b.panel->setSize (900, 640);
    EXPECT_EQ (b.panel->closeButton.getBounds(), juce::Rectangle<int> (849, 19, 32, 36));
    EXPECT_EQ (b.panel->manageButton.getBounds(), juce::Rectangle<int> (21, 589, 140, 32));

    b.panel->openBrowser();
    b.clickSection ("Categories");
    const auto image = saveScreenshot (*b.panel, "plugin-browser-empty-categories");
    ASSERT_TRUE (image.isValid());
    EXPECT_EQ (image.getPixelAt (100, 30), juce::Colour (0xff36394c)) << "header";
    // The selected section row, the unselected ones below it.
    const auto sectionRow = b.panel->sectionList.getBounds().withY (b.panel->sectionList.getY() + 4 * 48).withHeight (48);
    EXPECT_EQ (checkFilledRectangle (image, sectionRow, juce::Colour (0xff121217)), "");

    // Below 20 pixels nothing is painted.
    b.panel->setSize (19, 300);
    juce::Image tiny (juce::Image::ARGB, 19, 300, true);
    {
        juce::Graphics g (tiny);
        b.panel->paint (g);
    }
    for (int y = 0; y < 300; y += 10)
        EXPECT_EQ (tiny.getPixelAt (9, y).getAlpha(), 0) << y;
}

TEST (PluginBrowser, LookAndFeels)
{
    HeldImages images;
    KvPluginBrowserPanel::PopupMenuLookAndFeel menu;
    int w = 0, h = 0;
    menu.getIdealPopupMenuItemSize ("x", false, 0, w, h);
    EXPECT_EQ (w, 180);
    EXPECT_EQ (h, 28);
    menu.getIdealPopupMenuItemSize ({}, true, 20, w, h);
    EXPECT_EQ (h, 28) << "a separator too";
    menu.getIdealPopupMenuItemSize (juce::String::repeatedString ("Wide ", 40), false, 40, w, h);
    EXPECT_EQ (h, 40);
    EXPECT_GT (w, 180);

    // Items: a ticked active item in cyan, an inactive highlighted one without the highlight fill.
    juce::Image image (juce::Image::ARGB, 200, 60, true);
    {
        juce::Graphics g (image);
        menu.drawPopupMenuItem (g, { 0, 0, 200, 28 }, false, true, true, true, false, "WWWWWW", {}, nullptr, nullptr);
        menu.drawPopupMenuItem (g, { 0, 30, 200, 28 }, false, false, true, false, false, "", {}, nullptr, nullptr);
    }
    EXPECT_EQ (image.getPixelAt (150, 14), juce::Colour (0xff4c4e6a)) << "highlight of the active item";
    EXPECT_EQ (image.getPixelAt (150, 44).getAlpha(), 0) << "no highlight for an inactive item";
    bool cyan = false;
    for (int x = 14; x < 120 && ! cyan; ++x)
        for (int y = 6; y < 22 && ! cyan; ++y)
            cyan = image.getPixelAt (x, y) == juce::Colour (0xff59edfd);
    EXPECT_TRUE (cyan) << "a ticked item is drawn in its colour";

    // The browser button: disabled fill at alpha 0.45.
    KvPluginBrowserPanel::ButtonLookAndFeel buttons;
    juce::TextButton button ("");
    button.setSize (60, 30);
    button.setEnabled (false);
    juce::Image buttonImage (juce::Image::ARGB, 60, 30, true);
    {
        juce::Graphics g (buttonImage);
        buttons.drawButtonBackground (g, button, {}, false, false);
    }
    EXPECT_EQ (buttonImage.getPixelAt (30, 15).getAlpha(), 0x73);

    // The scanner's dialog buttons and their sizes.
    ScannerDialogLookAndFeel dialog;
    juce::TextButton change ("change...");
    change.setSize (40, 30);
    EXPECT_GE (dialog.getTextButtonWidthToFitText (change, 30), 124);
    EXPECT_EQ (dialog.getAlertWindowButtonHeight(), 34);
    juce::AlertWindow alert ("t", "m", juce::MessageBoxIconType::NoIcon);
    juce::TextButton ok ("OK");
    EXPECT_EQ (dialog.getWidthsForTextButtons (alert, { &ok }), juce::Array<int> ({ 108 }));
    EXPECT_EQ (dialog.findColour (juce::TextEditor::highlightColourId), juce::Colour (0xff121217));
}

namespace
{
struct MenuItemState
{
    juce::String text;
    bool enabled = false;
};

std::vector<MenuItemState> itemsOf (const juce::PopupMenu& menu)
{
    std::vector<MenuItemState> items;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        if (! it.getItem().isSeparator)
            items.push_back ({ it.getItem().text, it.getItem().isEnabled });
    return items;
}

juce::String describeItems (const juce::PopupMenu& menu)
{
    juce::StringArray s;
    for (const auto& i : itemsOf (menu))
        s.add ((i.enabled ? "+" : "-") + i.text);
    return s.joinIntoString (", ");
}

void pick (const juce::PopupMenu& menu, const juce::String& text)
{
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        if (it.getItem().text == text)
        {
            ASSERT_TRUE (it.getItem().isEnabled) << text;
            it.getItem().action();
            return;
        }
    ADD_FAILURE() << "no item " << text;
}
} // namespace

TEST (PluginBrowser, OptionsMenuStatesAndActions)
{
    Browser b;
    b.panel->openBrowser();
    b.panel->knownList.addToBlacklist ("/nowhere/broken.vst3");
    pumpMessages (10);
    b.panel->pluginList.deselectAllRows();

    // An empty list: nothing to remove, nothing selected.
    auto empty = b.panel->createOptionsMenu();
    EXPECT_EQ (describeItems (empty),
               "+Clear loaded plug-ins list, +Clear failed scan plug-ins list, -Remove all VST3 plug-ins, "
               "-Remove selected plug-in from list, +Remove any plug-ins whose files no longer exist, "
               "-Show folder containing selected plug-in, +Scan for new or updated VST3 plug-ins");

    const auto synth = describeFixture ("Synth");
    ASSERT_TRUE (synth.isInstrument);
    b.add (synth);
    b.add (describe ("Gone", "Maker", "Synth"));
    pumpMessages (10);
    b.clickSection ("All Plug-ins");
    ASSERT_EQ (b.panel->rows.size(), 2u);
    const int synthRow = b.panel->rows[0].name == synth.name ? 0 : 1;

    // The fixture's file exists: its folder can be shown; the vanished one's cannot.
    b.clickRow (b.panel->pluginList, synthRow);
    EXPECT_EQ (describeItems (b.panel->createOptionsMenu()),
               "+Clear loaded plug-ins list, +Clear failed scan plug-ins list, +Remove all VST3 plug-ins, "
               "+Remove selected plug-in from list, +Remove any plug-ins whose files no longer exist, "
               "+Show folder containing selected plug-in, +Scan for new or updated VST3 plug-ins");
    b.clickRow (b.panel->pluginList, 1 - synthRow);
    EXPECT_EQ (itemsOf (b.panel->createOptionsMenu())[5].enabled, false);

    // "Remove selected" looks at the selection when it runs.
    auto menu = b.panel->createOptionsMenu();
    b.clickRow (b.panel->pluginList, synthRow);
    pick (menu, "Remove selected plug-in from list");
    ASSERT_EQ (b.list.getNumTypes(), 1);
    EXPECT_EQ (b.list.getTypes()[0].name, "Gone");

    pick (b.panel->createOptionsMenu(), "Remove any plug-ins whose files no longer exist");
    EXPECT_EQ (b.list.getNumTypes(), 0);

    b.add (synth);
    b.add (describe ("Other", "Maker", "Synth"));
    pick (b.panel->createOptionsMenu(), "Remove all VST3 plug-ins");
    EXPECT_EQ (b.list.getNumTypes(), 0);

    // A built-in sound selected: "Remove selected" enabled and harmless, "Show folder" disabled.
    b.add (synth);
    b.clickSection ("Basic Sounds");
    b.clickRow (b.panel->pluginList, 1);
    menu = b.panel->createOptionsMenu();
    EXPECT_FALSE (itemsOf (menu)[5].enabled);
    pick (menu, "Remove selected plug-in from list");
    EXPECT_EQ (b.list.getNumTypes(), 1);

    // "Clear loaded plug-ins list" asks first; cancelled, nothing changes.
    b.track.setInstrumentType (2);
    pick (b.panel->createOptionsMenu(), "Clear loaded plug-ins list");
    auto* box = dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent());
    ASSERT_NE (box, nullptr);
    box->exitModalState (0);
    pumpMessages (10);
    EXPECT_EQ (b.list.getNumTypes(), 1);
    EXPECT_EQ (b.track.getInstrumentType(), 2);

    // Confirmed: descriptions gone, failed files kept, instrument "None".
    pick (b.panel->createOptionsMenu(), "Clear loaded plug-ins list");
    box = dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent());
    ASSERT_NE (box, nullptr);
    box->exitModalState (1);
    pumpMessages (10);
    EXPECT_EQ (b.list.getNumTypes(), 0);
    EXPECT_EQ (b.list.getBlacklistedFiles().size(), 1);
    EXPECT_EQ (b.track.getInstrumentType(), 0);

    pick (b.panel->createOptionsMenu(), "Clear failed scan plug-ins list");
    EXPECT_TRUE (b.list.getBlacklistedFiles().isEmpty());
    EXPECT_FALSE (itemsOf (b.panel->createOptionsMenu())[1].enabled);

    // The "Manage" button opens the menu through a real click.
    const int before = b.panel->getNumChildComponents();
    b.input->click (b.panel->manageButton);
    EXPECT_TRUE (pumpMessagesUntil ([&] { return b.panel->getNumChildComponents() > before; }));
    juce::PopupMenu::dismissAllActiveMenus();
    pumpMessages (10);
}

TEST (PluginBrowser, RowMenusByRowKind)
{
    Browser b;
    b.panel->openBrowser();
    b.add (describeFixture ("Synth"));
    b.add (describe ("Gone", "Maker", "Synth"));
    pumpMessages (10);
    b.clickSection ("All Plug-ins");
    const int goneRow = b.panel->rows[0].name == "Gone" ? 0 : 1;
    EXPECT_EQ (describeItems (b.panel->createMenuForRow (goneRow)), "+Remove plug-in from list, -Show folder containing plug-in");
    EXPECT_EQ (describeItems (b.panel->createMenuForRow (1 - goneRow)), "+Remove plug-in from list, +Show folder containing plug-in");
    EXPECT_EQ (describeItems (b.panel->createMenuForRow (7)), "") << "out of range";
    pick (b.panel->createMenuForRow (goneRow), "Remove plug-in from list");
    EXPECT_EQ (b.list.getNumTypes(), 1);

    b.clickSection ("Basic Sounds");
    EXPECT_EQ (b.panel->createMenuForRow (0).getNumItems(), 0) << "a built-in sound has no menu";

    // A failed instrument file: re-scan or remove.
    const auto failed = fixtureBundle ("Crash").getFullPathName();
    b.list.addToBlacklist (failed);
    pumpMessages (10);
    b.clickSection ("Failed to Scan");
    ASSERT_EQ (b.panel->rows.size(), 1u);
    EXPECT_EQ (describeItems (b.panel->createMenuForRow (0)), "+Re-scan plug-in, +Remove from list");
    pick (b.panel->createMenuForRow (0), "Remove from list");
    EXPECT_TRUE (b.list.getBlacklistedFiles().isEmpty());
}

TEST (PluginBrowser, RowGeometryAndHeartClicks)
{
    Browser b;
    b.panel->openBrowser();
    b.clickSection ("Basic Sounds");
    KvPluginBrowserPanel::PluginRowComponent row (*b.panel);
    struct Case
    {
        int w, h;
        juce::Rectangle<int> heart;
    };
    for (const auto& c : std::vector<Case> { { 400, 48, { 350, 7, 34, 34 } }, { 40, 48, { 16, 7, 8, 34 } }, { 400, 20, { 374, 7, 10, 6 } } })
    {
        row.setSize (c.w, c.h);
        EXPECT_EQ (row.heartButton.getBounds(), c.heart) << c.w << "x" << c.h;
    }

    // A double-click on the heart never chooses the row; beside it, it does.
    b.track.setInstrumentType (0);
    auto* shown = dynamic_cast<KvPluginBrowserPanel::PluginRowComponent*> (b.panel->pluginList.getComponentForRowNumber (2));
    ASSERT_NE (shown, nullptr);
    const auto heart = shown->heartButton.getBounds().getCentre().toFloat();
    b.input->click (heart, shown);
    b.input->click (heart, shown);
    EXPECT_EQ (b.track.getInstrumentType(), 0);
    b.input->click ({ 30.0f, 24.0f }, shown);
    b.input->click ({ 30.0f, 24.0f }, shown);
    EXPECT_EQ (b.track.getInstrumentType(), 3);
}

// The options menu and a row menu opened by clicks, and their items picked by real clicks through
// the display, as a user picks them: a disabled item does nothing and leaves the menu open, an
// enabled one runs its action on the filled list.
TEST (PluginBrowser, MenuItemsArePickedByRealClicks)
{
    LURVEX_REQUIRE_PROGRAM ("/usr/bin/xdotool", "xdotool");
    Browser b;
    b.panel->openBrowser();
    const auto synth = describeFixture ("Synth");
    ASSERT_TRUE (synth.isInstrument);
    b.add (synth);
    b.add (describe ("Gone", "Maker", "Synth"));
    b.list.addToBlacklist ("/nowhere/broken.vst3");
    pumpMessages (50);
    b.clickSection ("All Plug-ins");
    ASSERT_EQ (b.panel->rows.size(), 2u);
    b.panel->pluginList.deselectAllRows();

    // A menu closes itself while none of the program's windows has the keyboard focus.
    b.panel->getPeer()->grabFocus();
    ASSERT_TRUE (pumpMessagesUntil ([&] { return b.panel->getPeer()->isFocused(); }, 3000));

    auto synthRow = [&] {
        for (size_t i = 0; i < b.panel->rows.size(); ++i)
            if (b.panel->rows[i].name == synth.name)
                return (int) i;
        return -1;
    };

    struct Case
    {
        const char* item;
        bool rowMenu, enabled;
        std::function<bool()> effect; // true once the action has run (or, disabled, that nothing changed)
    };
    const Case cases[] = {
        { "Remove selected plug-in from list", false, false, [&] { return b.list.getNumTypes() == 2; } },
        { "Show folder containing selected plug-in", false, false, [&] { return b.list.getNumTypes() == 2; } },
        { "Remove any plug-ins whose files no longer exist", false, true,
          [&] { return b.list.getNumTypes() == 1 && b.list.getTypes()[0].name == synth.name; } },
        { "Clear failed scan plug-ins list", false, true, [&] { return b.list.getBlacklistedFiles().isEmpty(); } },
        { "Remove plug-in from list", true, true, [&] { return b.list.getNumTypes() == 0; } },
    };

    auto* panel = b.panel.get();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.item);
        // The items as the menu shows them, in order (a trailing separator has no component).
        const auto menu = c.rowMenu ? panel->createMenuForRow (synthRow()) : panel->createOptionsMenu();
        int index = -1, count = 0;
        bool enabled = false;
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next(); ++count)
            if (it.getItem().text == c.item)
            {
                index = count;
                enabled = it.getItem().isEnabled;
            }
        ASSERT_GE (index, 0) << describeItems (menu);
        EXPECT_EQ (enabled, c.enabled);

        // The menu is a component of the browser's own, put in front of its children.
        const int before = panel->getNumChildComponents();
        auto menuShown = [panel, before] { return panel->getNumChildComponents() > before; };
        if (c.rowMenu)
        {
            auto* row = panel->pluginList.getComponentForRowNumber (synthRow());
            ASSERT_NE (row, nullptr);
            b.input->click (*row, juce::ModifierKeys::rightButtonModifier);
        }
        else
        {
            b.input->click (panel->manageButton);
        }
        ASSERT_TRUE (pumpMessagesUntil (menuShown, 3000)) << "the menu did not open";
        auto* window = panel->getChildComponent (panel->getNumChildComponents() - 1);
        ASSERT_GT (window->getNumChildComponents(), index);
        auto* item = window->getChildComponent (index);

        // A menu follows the real pointer as well as the events it is sent, so the pick is a real
        // click through the display, which reaches the menu through the window's peer.
        pumpMessages (300);
        realClick (item->getScreenBounds().getCentre(), 1);

        if (c.enabled)
        {
            EXPECT_TRUE (pumpMessagesUntil ([&] { return ! menuShown(); }, 3000)) << "the menu closes";
            EXPECT_TRUE (pumpMessagesUntil (c.effect, 3000));
        }
        else
        {
            pumpMessages (300);
            EXPECT_TRUE (menuShown()) << "a disabled item leaves the menu open";
            EXPECT_TRUE (c.effect());
            juce::PopupMenu::dismissAllActiveMenus();
            EXPECT_TRUE (pumpMessagesUntil ([&] { return ! menuShown(); }, 3000));
        }
        pumpMessages (100);
    }
}
