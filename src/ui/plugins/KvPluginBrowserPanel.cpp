/*
 * Runs the plug-in browser: a section narrows the filters, a filter narrows the rows, and an
 * activated row loads an instrument through the track manager. Data flows from the known plug-in
 * list into instrumentIndices and from there, in refreshLists, into sections, filters and rows, in
 * that order. When the known list changes, the index has to be rebuilt first, as
 * refreshKeepingSelection does. The list models read these vectors and report selections back,
 * while updatingSelection keeps the rows that refreshLists selects from starting another refresh.
 * Row numbers change with a rebuild, so selections are carried over by filter key and row
 * identifier.
 */
#include "ui/plugins/KvPluginBrowserPanel.h"

#include "resources/KvFonts.h"
#include "resources/KvImageRegistry.h"
#include "engine/KvVst3ModuleInfo.h"
#include "engine/host/KvPluginManager.h"
#include "ui/common/KvPalette.h"
#include "ui/common/KvUiHelpers.h"
#include "ui/plugins/KvPluginBrowserScanner.h"

#include <algorithm>
#include <string>
#include <unordered_set>

namespace
{
// Favourites last until the program ends; they are never stored.
std::unordered_set<std::string>& favouritePluginSet()
{
    // Made on first use and shared by all panels in the process, so a favourite outlives the panel
    // in which it was marked.
    static std::unordered_set<std::string> set;
    return set;
}

// A strict comparison, as std::sort requires: for two texts that differ only in case, neither is
// less than the other.
bool lessIgnoringCase (const juce::String& a, const juce::String& b)
{
    return a.compareIgnoreCase (b) < 0;
}

struct BuiltInSound
{
    int type;
    const char* name;
};

// The type numbers have to match the cases of internalIdentifier, and the length has to match the
// count of 4 written out in rebuildSections and rebuildFilters.
constexpr BuiltInSound builtInSounds[] = { { 1, "Basic Sine" }, { 2, "Basic Square" }, { 3, "Basic Saw" }, { 4, "Basic Triangle" } };

KvPluginManager& thePluginManager()
{
    auto* m = KvPluginManager::getInstance();
    // The plug-in manager has to exist before a browser is made with the short constructor; the
    // assertion checks this in debug builds only.
    jassert (m != nullptr);
    return *m;
}
} // namespace

//==================================================================================================
KvPluginBrowserPanel::KvPluginBrowserPanel (KvAudioTrackManager& tm)
    : KvPluginBrowserPanel (tm, thePluginManager().formatManager, thePluginManager().knownPluginList)
{
    // The delegated constructor has already run in full, including its first refresh, so nothing
    // in it may rely on these two members.
    pluginManager = &thePluginManager();
    outOfProcessScanner = pluginManager->getOutOfProcessScanner();
}

KvPluginBrowserPanel::KvPluginBrowserPanel (KvAudioTrackManager& tm, juce::AudioPluginFormatManager& formats,
                                            juce::KnownPluginList& list)
    : formatManager (formats), knownList (list), manageButton (TRANS ("Manage")), trackManager (tm)
{
    scanSettings = getPluginScanSettings();

    // The look-and-feels and models come first because the components below receive plain pointers
    // to them. The destructor undoes these links.
    buttonLookAndFeel = std::make_unique<ButtonLookAndFeel>();
    popupMenuLookAndFeel = std::make_unique<PopupMenuLookAndFeel>();
    sectionModel = std::make_unique<SectionListModel> (this);
    filterModel = std::make_unique<FilterListModel> (this);
    pluginModel = std::make_unique<PluginListModel> (this);

    configureList (sectionList, sectionModel.get());
    configureList (filterList, filterModel.get());
    configureList (pluginList, pluginModel.get());
    for (auto* l : { &sectionList, &filterList, &pluginList })
        addAndMakeVisible (*l);

    manageButton.setLookAndFeel (buttonLookAndFeel.get());
    addAndMakeVisible (manageButton);

    closeButton.setImagesFromRegistry ("close", "closedown");
    closeButton.imageInsetPercent = 30;
    addAndMakeVisible (closeButton);

    manageButton.onClick = [this] { showOptionsMenu(); };
    closeButton.onClick = [this] { dismiss(); };
    // JUCE listens for a button's shortcut on the top-level window, so Escape reaches the close
    // button even when the focus is outside the panel.
    closeButton.addShortcut (juce::KeyPress (juce::KeyPress::escapeKey));

    setWantsKeyboardFocus (true);
    // Calls resized at once, so the child components have to be set up by this point.
    setSize (720, 520);

    knownList.addChangeListener (this);

    // Fills the lists directly, since registering as a listener does not itself cause a change
    // message.
    refreshKeepingSelection();
}

KvPluginBrowserPanel::~KvPluginBrowserPanel()
{
    // An open menu holds actions that capture this panel, and it draws with popupMenuLookAndFeel,
    // so menus are closed before anything they use goes away.
    juce::PopupMenu::dismissAllActiveMenus();
    // JUCE expects a look-and-feel to be unset before it is destroyed, and the button holds just a
    // plain pointer to it.
    manageButton.setLookAndFeel (nullptr);
    popupMenuLookAndFeel.reset();
    // Unregistered before the scanner is destroyed, so that a change to the list during that step
    // cannot call back into a panel that is being torn down.
    knownList.removeChangeListener (this);
    currentScanner.reset();
    // The lists let go of their models here, so that the order in which the members are destroyed
    // does not matter.
    for (auto* l : { &sectionList, &filterList, &pluginList })
        l->setModel (nullptr);
}

void KvPluginBrowserPanel::configureList (juce::ListBox& list, juce::ListBoxModel* model)
{
    if (list.getModel() != model)
        list.setModel (model);

    list.setMultipleSelectionEnabled (false);
    list.setRowHeight (48);
    list.setOutlineThickness (0);
    list.setColour (juce::ListBox::backgroundColourId, juce::Colours::transparentBlack);
    list.setColour (juce::ListBox::outlineColourId, juce::Colours::transparentBlack);

    auto& bar = list.getVerticalScrollBar();
    bar.setColour (juce::ScrollBar::thumbColourId, juce::Colour (0xff42455a));
    bar.setColour (juce::ScrollBar::trackColourId, juce::Colours::transparentBlack);
    bar.setColour (juce::ScrollBar::backgroundColourId, juce::Colours::transparentBlack);

    if (auto* viewport = list.getViewport())
    {
        // Shows a vertical scroll bar when needed and no horizontal one; the last two flags also
        // stop scrolling without bars.
        viewport->setScrollBarsShown (true, false, false, false);
        // This mode makes dragging scroll the list for the mouse as well as for touch input.
        viewport->setScrollOnDragMode (juce::Viewport::ScrollOnDragMode::all);
    }
}

// The prefix keeps these identifiers apart from plug-in file paths, with which they share
// RowEntry::identifier. Type 0 and unknown types give an empty text, which refreshLists takes as
// no wish for a particular row.
juce::String KvPluginBrowserPanel::internalIdentifier (int type)
{
    switch (type)
    {
        case 1: return "internal:basic_sine";
        case 2: return "internal:basic_square";
        case 3: return "internal:basic_saw";
        case 4: return "internal:basic_triangle";
        default: return {};
    }
}

//==================================================================================================
void KvPluginBrowserPanel::resized()
{
    const int W = getWidth(), H = getHeight();
    // The 10-pixel margin leaves room for the shadow. A panel of 720 by 520 has a frame of 700 by
    // 500, and inside its one-pixel border a header of 698 by 52 and a content area of 698 by 446.
    frameArea = { 10, 10, juce::jmax (0, W - 20), juce::jmax (0, H - 20) };

    auto inner = frameArea.reduced (1);
    headerArea = inner.removeFromTop (juce::jmin (52, inner.getHeight()));
    contentArea = inner;

    // A copy is cut up here, because paint fills contentArea as one shape behind the lists and the
    // footer together.
    auto content = contentArea;
    footerArea = content.removeFromBottom (juce::jmin (44, content.getHeight())).reduced (10, 4);

    // With a content width of 698 a column is 209.4 pixels before rounding. The rows get what is
    // left after two columns and two one-pixel gaps, so rounding shows up there and not as a hole
    // at the edge.
    const int column = nearestEven ((double) ((float) content.getWidth() * 0.3f));
    sectionsArea = content.removeFromLeft (juce::jmin (column, content.getWidth()));
    // The gap stays free for the dividing line that paint draws; a list placed over it would hide
    // the line.
    content.removeFromLeft (juce::jmin (1, content.getWidth()));
    filtersArea = content.removeFromLeft (juce::jmin (column, content.getWidth()));
    content.removeFromLeft (juce::jmin (1, content.getWidth()));
    pluginsArea = content;

    sectionList.setBounds (sectionsArea);
    filterList.setBounds (filtersArea);
    pluginList.setBounds (pluginsArea);

    auto closeArea = headerArea.reduced (8);
    closeButton.setBounds (closeArea.removeFromRight (juce::jmin (32, closeArea.getWidth())));

    // removeFromLeft also shrinks the member, so footerArea afterwards describes the free space to
    // the right of the button.
    const auto manageArea = footerArea.removeFromLeft (juce::jmin (140, footerArea.getWidth()));
    manageButton.setBounds (manageArea.withTrimmedBottom (4));
}

void KvPluginBrowserPanel::paint (juce::Graphics& g)
{
    // A panel no more than 20 pixels wide or high has an empty frame, for which there is nothing
    // to draw.
    if (frameArea.getWidth() < 1 || frameArea.getHeight() < 1)
        return;

    const auto frame = frameArea.toFloat();
    juce::Path outline;
    outline.addRoundedRectangle (frame.getX(), frame.getY(), frame.getWidth(), frame.getHeight(),
                                 juce::jmin (8.0f, frame.getWidth() / 2.0f), juce::jmin (8.0f, frame.getHeight() / 2.0f));
    // Blurring a shadow is slow, so it is kept as an image and made anew only when the frame has
    // changed or no image exists yet. Selection changes repaint the panel often and reuse it.
    if (shadowFrame != frameArea || ! shadowImage.isValid())
    {
        const juce::DropShadow shadow (juce::Colour (0x66000000), 8, { 3, 3 });
        shadowFrame = frameArea;
        // Where the framework's shadow drawing paints: the shape moved by the offset, grown by the radius.
        shadowImageArea = (outline.getBounds().getSmallestIntegerContainer() + shadow.offset).expanded (shadow.radius + 1);
        // For the frame at 10, 10 of 700 by 500, the offset moves the shape to 13, 13 and the
        // growth by 9 gives an area at 4, 4 of 718 by 518. The translation below maps that corner
        // to the image's origin.
        shadowImage = juce::Image (juce::Image::ARGB, juce::jmax (1, shadowImageArea.getWidth()), juce::jmax (1, shadowImageArea.getHeight()), true);
        juce::Graphics shadowGraphics (shadowImage);
        shadowGraphics.addTransform (juce::AffineTransform::translation ((float) -shadowImageArea.getX(), (float) -shadowImageArea.getY()));
        shadow.drawForPath (shadowGraphics, outline);
    }
    {
        // Inside the frame, away from its rounded corners, the fills below cover the shadow.
        juce::Graphics::ScopedSaveState state (g);
        g.excludeClipRegion (frameArea.reduced (8));
        g.drawImageAt (shadowImage, shadowImageArea.getX(), shadowImageArea.getY());
    }

    const auto header = headerArea.toFloat();
    const auto headerCornerX = juce::jmin (7.0f, header.getWidth() / 2.0f), headerCornerY = juce::jmin (7.0f, header.getHeight() / 2.0f);
    juce::Path headerShape;
    // The flags round just the two top corners; the content shape rounds the two bottom ones, so
    // the halves meet in a straight line. The radius of 7 is the frame's 8 less the one-pixel
    // border.
    headerShape.addRoundedRectangle (header.getX(), header.getY(), header.getWidth(), header.getHeight(), headerCornerX,
                                     headerCornerY, true, true, false, false);
    g.setColour (juce::Colour (0xff36394c));
    g.fillPath (headerShape);

    const auto content = contentArea.toFloat();
    juce::Path contentShape;
    contentShape.addRoundedRectangle (content.getX(), content.getY(), content.getWidth(), content.getHeight(),
                                      juce::jmin (7.0f, content.getWidth() / 2.0f), juce::jmin (7.0f, content.getHeight() / 2.0f),
                                      false, false, true, true);
    g.setColour (windowBackground);
    g.fillPath (contentShape);

    g.setColour (juce::Colour (0x1affffff));
    g.drawRoundedRectangle (frame, 8.0f, 1.0f);

    g.setColour (juce::Colour (0x0fffffff));
    // These lines fall into the one-pixel gaps that resized leaves to the right of the first two
    // lists.
    g.fillRect (sectionsArea.getRight(), sectionsArea.getY(), 1, sectionsArea.getHeight());
    g.fillRect (filtersArea.getRight(), filtersArea.getY(), 1, filtersArea.getHeight());

    g.setColour (primaryText);
    g.setFont (getBoldFont (17.0f, 0.05f));
    g.drawText ("Plugins", headerArea, juce::Justification::centred, false);

    // The panel paints beneath its children, so this message is visible because the empty plug-in
    // list has a transparent background.
    if (rows.empty())
    {
        auto area = pluginsArea.reduced (18);
        area = area.withTrimmedTop (juce::jmin (18, area.getHeight()));
        g.setColour (juce::Colour (0xbf9398b7));
        g.setFont (getMainFont (12.0f, 0.1f));
        g.drawText (selectedSection == failedSection ? "No plug-ins failed to scan" : "No plug-ins match this view.", area,
                    juce::Justification::centredTop, true);
    }
}

void KvPluginBrowserPanel::refreshKeepingSelection()
{
    // Both keys have to be read before anything is rebuilt; afterwards the same row numbers may
    // stand for other entries.
    const auto filterKey = getSelectedFilterKey();
    const auto rowIdentifier = getSelectedRowIdentifier();
    // refreshLists does not renew the index itself, so code that reacts to a changed known list
    // has to come through here.
    rebuildInstrumentIndex();
    refreshLists (filterKey, rowIdentifier);
    repaint();
}

//==================================================================================================
void KvPluginBrowserPanel::openBrowser()
{
    // Opens where the instrument in use can be found: among the plug-ins when one is hosted,
    // otherwise among the built-in sounds.
    selectedSection = trackManager.getHostedPlugin() != nullptr ? allPluginsSection : basicSoundsSection;

    refreshKeepingSelection();

    setVisible (true);
    toFront (false);

    // The argument false makes the check true even when another modal component is in front, so
    // the panel does not enter the modal state twice. The last argument of enterModalState leaves
    // the panel alive after closing, for its next opening.
    if (! isCurrentlyModal (false))
        enterModalState (true, nullptr, false);
    // Has to follow setVisible, because a component that is not showing cannot take the focus.
    grabKeyboardFocus();
}

void KvPluginBrowserPanel::dismiss()
{
    // The modal state is ended here only when the panel is the foremost modal component; it is
    // hidden in either case, and not deleted.
    if (juce::Component::getCurrentlyModalComponent() == this)
        exitModalState (0);
    setVisible (false);
}

void KvPluginBrowserPanel::inputAttemptWhenModal()
{
    // JUCE calls this when the user clicks outside the modal panel. Such a click closes the
    // browser, except while a scanner exists, so that a stray click does not hide a scan.
    if (currentScanner == nullptr)
        dismiss();
}

bool KvPluginBrowserPanel::keyPressed (const juce::KeyPress& key)
{
    // Returning false for other keys lets JUCE offer them to the parent components.
    if (key != juce::KeyPress (juce::KeyPress::escapeKey))
        return false;
    dismiss();
    return true;
}

void KvPluginBrowserPanel::showOptionsMenu()
{
    auto menu = createOptionsMenu();
    menu.setLookAndFeel (popupMenuLookAndFeel.get());
    // The menu's actions hold a plain pointer to the panel; the deletion check drops the result if
    // the panel is gone by then. Being a child of the panel, the menu also stays within its modal
    // state.
    menu.showMenuAsync (juce::PopupMenu::Options().withDeletionCheck (*this).withParentComponent (this).withTargetComponent (&manageButton));
}

void KvPluginBrowserPanel::changeListenerCallback (juce::ChangeBroadcaster*)
{
    // JUCE delivers change messages asynchronously and merges those still pending, so many
    // removals in a row can end in one refresh.
    refreshKeepingSelection();
}

void KvPluginBrowserPanel::activateRow (int row)
{
    // Works on a copy, so the name used in the failure message at the end does not depend on the
    // rows staying as they are.
    const auto entry = getRowEntry (row);
    if (entry.identifier.isEmpty())
        return;

    // A failed file cannot be loaded, so activating it scans it again and leaves the browser open
    // for the outcome.
    if (selectedSection == failedSection)
    {
        rescanFailedFile (entry.identifier);
        return;
    }

    if (entry.isInternal)
    {
        trackManager.setInstrumentType (entry.internalType);
        dismiss();
        return;
    }

    const auto description = getDescriptionForRow (row);
    const bool loaded = trackManager.loadPlugin (description);

    // Posted whether or not loading succeeded, and run from the message loop after this function
    // has returned. The copy keeps the callback valid even if the panel's own is replaced
    // meanwhile. Built-in sounds return earlier and do not trigger it.
    if (auto chosen = onInstrumentChosen)
        juce::MessageManager::callAsync (chosen);

    dismiss();

    // Said after the browser has gone, so that the message is not left behind a modal panel.
    if (! loaded && onLoadFailed != nullptr)
        onLoadFailed (entry.name, trackManager.getLastErrorText());
}

// Reached by selecting the "None" section. It leaves selectedSection alone, since openBrowser
// picks a section afresh.
void KvPluginBrowserPanel::chooseNoInstrument()
{
    trackManager.setInstrumentType (0);
    dismiss();
}

void KvPluginBrowserPanel::rescanFailedFile (const juce::String& file)
{
    // Has to come before the scan, because KnownPluginList refuses to scan a file that is still on
    // its list of failures.
    knownList.removeFromBlacklist (file);

    for (auto* format : formatManager.getFormats())
    {
        // The first format that accepts the file gets it, so one file starts one scan at most.
        if (format->canScanForPlugins() && format->fileMightContainThisPluginType (file))
        {
            scanFor (*format, juce::StringArray (file));
            return;
        }
    }
}

juce::PluginDescription KvPluginBrowserPanel::getDescriptionForRow (int row) const
{
    const auto entry = getRowEntry (row);
    if (entry.isInternal || entry.knownIndex < 0)
        return {};

    // The bounds are checked against a fresh copy of the list, because it may have shrunk since
    // the rows were built and the refresh arrives later. An index that no longer fits gives an
    // empty description.
    const auto types = knownList.getTypes();
    return entry.knownIndex < types.size() ? types.getReference (entry.knownIndex) : juce::PluginDescription();
}

bool KvPluginBrowserPanel::isFavourite (const juce::String& identifier) const
{
    return identifier.isNotEmpty() && favouritePluginSet().count (identifier.toStdString()) > 0;
}

void KvPluginBrowserPanel::toggleFavourite (int row)
{
    const auto entry = getRowEntry (row);
    if (entry.identifier.isEmpty())
        return;

    auto& favourites = favouritePluginSet();
    const auto key = entry.identifier.toStdString();
    // erase reports how many entries it removed: 1 means the row was a favourite and now is not, 0
    // means it was none and has to be added.
    if (favourites.erase (key) == 0)
        favourites.insert (key);

    // The known list has not changed, so the index is not rebuilt. In the favourites section an
    // unmarked row disappears here and the selection falls back to the first row.
    refreshLists (getSelectedFilterKey(), entry.identifier);
    repaint();
}

int KvPluginBrowserPanel::countFavourites() const
{
    const auto types = knownList.getTypes();
    int count = 0;
    // Counts through the instruments in the list, not the size of the set, so a favourite that has
    // since been removed from the list is left out.
    for (const int index : candidatesFor (types))
        if (isFavourite (types.getReference (index).fileOrIdentifier))
            ++count;
    return count;
}

bool KvPluginBrowserPanel::canRevealPluginFile (juce::KnownPluginList& list, int index)
{
    const auto types = list.getTypes();
    if (! juce::isPositiveAndBelow (index, types.size()))
        return false;

    const auto& path = types.getReference (index).fileOrIdentifier;
    // The field can also hold an identifier that is no path, as for Audio Units, and juce::File
    // expects an absolute path. exists also accepts folders, which matters for plug-ins that are
    // bundles.
    return juce::File::isAbsolutePath (path) && juce::File (path).exists();
}

void KvPluginBrowserPanel::revealPluginFile (juce::KnownPluginList& list, int index)
{
    // Checked again at the moment of use, because the file may have gone since the menu was built.
    if (canRevealPluginFile (list, index))
        juce::File (list.getTypes()[index].fileOrIdentifier).revealToUser();
}

void KvPluginBrowserPanel::removeVanishedPlugins()
{
    const auto types = knownList.getTypes();
    // The decrement sits in the condition: three entries are visited as 2, 1, 0 and an empty list
    // not at all. The loop walks a copy, so removals do not shift the remaining indices.
    for (int i = types.size(); --i >= 0;)
    {
        const auto& description = types.getReference (i);
        juce::AudioPluginFormat* format = nullptr;
        for (auto* f : formatManager.getFormats())
        {
            if (f->getName() == description.pluginFormatName)
            {
                format = f;
                break;
            }
        }

        // An entry whose format is no longer registered is removed too, since there is nothing
        // left that could look for its file or load it.
        if (format == nullptr || ! format->doesPluginStillExist (description))
            knownList.removeType (description);
    }
}

void KvPluginBrowserPanel::removeListEntry (int index)
{
    const auto types = knownList.getTypes();
    // One numbering spans two lists: first the known plug-ins, then the failed files. With 10
    // plug-ins, index 3 removes the fourth plug-in and index 12 the third failed file. A negative
    // index also enters this branch and removes nothing.
    if (index < types.size())
    {
        if (index >= 0)
            knownList.removeType (types.getReference (index));
        return;
    }

    knownList.removeFromBlacklist (knownList.getBlacklistedFiles()[index - types.size()]);
}

//==================================================================================================
// Sections, filters and rows.

std::vector<int> KvPluginBrowserPanel::candidatesFor (const juce::Array<juce::PluginDescription>& descriptions) const
{
    // The indices may come from an earlier state of the list, so those beyond its end are dropped:
    // 0, 2 and 5 against four descriptions leave 0 and 2.
    std::vector<int> candidates;
    candidates.reserve (instrumentIndices.size());
    for (const int index : instrumentIndices)
        if (juce::isPositiveAndBelow (index, descriptions.size()))
            candidates.push_back (index);
    return candidates;
}

juce::StringArray KvPluginBrowserPanel::failedInstrumentFiles() const
{
    juce::StringArray files;
    // A failed file that isVst3Instrument does not accept stays on the known list's record of
    // failures but is neither shown nor counted in the browser.
    for (const auto& file : knownList.getBlacklistedFiles())
        if (isVst3Instrument (file))
            files.add (file);
    return files;
}

void KvPluginBrowserPanel::rebuildInstrumentIndex()
{
    // Stores positions in getTypes(), in ascending order, so they hold only until the known list
    // changes.
    instrumentIndices.clear();
    const auto types = knownList.getTypes();
    for (int i = 0; i < types.size(); ++i)
        if (types.getReference (i).isInstrument)
            instrumentIndices.push_back (i);
}

juce::String KvPluginBrowserPanel::getCategoryText (const juce::PluginDescription& description)
{
    auto text = description.category.trim();
    if (text.isEmpty())
        return "Uncategorised";

    // At most one prefix is cut, ignoring case: "Instrument|Synth|Mono" becomes "Synth|Mono". A
    // bare "Instrument" has no separator and stays as it is, and "Instrument|" leaves nothing and
    // becomes "Uncategorised".
    for (const char* prefix : { "Instrument|", "Instrument/", "Instrument - ", "Instrument: ", "Instrument > " })
    {
        if (text.startsWithIgnoreCase (prefix))
        {
            text = text.fromFirstOccurrenceOf (prefix, false, true).trim();
            break;
        }
    }
    return text.isEmpty() ? juce::String ("Uncategorised") : text;
}

juce::String KvPluginBrowserPanel::getMakerText (const juce::PluginDescription& description)
{
    const auto maker = description.manufacturerName.trim();
    // The substitute also serves as a filter key, so plug-ins without a maker's name end up in one
    // common group.
    return maker.isEmpty() ? juce::String ("Unknown maker") : maker;
}

juce::String KvPluginBrowserPanel::getDetailsText (const juce::PluginDescription& description)
{
    const auto format = description.pluginFormatName.trim();
    juce::StringArray parts { getMakerText (description), format.isEmpty() ? juce::String ("Unknown format") : format,
                              getCategoryText (description) };
    if (description.version.isNotEmpty())
        parts.add (description.version);

    // Drops parts that are blank, such as a version made of spaces, so that no double gap appears.
    // A typical result is "Some Maker    VST3    Synth    1.2.0".
    juce::StringArray kept;
    for (const auto& p : parts)
        if (p.trim().isNotEmpty())
            kept.add (p);
    return kept.joinIntoString ("    ");
}

bool KvPluginBrowserPanel::matchesSelectedFilter (const juce::PluginDescription& description) const
{
    // Reads the selection of the filter list, so that list has to be filled and selected before
    // rows are built.
    const auto key = getSelectedFilterKey();
    if (selectedSection == favouritesSection || selectedSection == allPluginsSection || key.isEmpty() || selectedSection >= 7)
        return true;
    // Ignores case as the grouping in rebuildFilters does; otherwise plug-ins counted under a
    // differently spelled group would be missing from its rows.
    if (selectedSection == categoriesSection)
        return getCategoryText (description).equalsIgnoreCase (key);
    if (selectedSection == manufacturersSection)
        return getMakerText (description).equalsIgnoreCase (key);
    return true;
}

void KvPluginBrowserPanel::rebuildSections()
{
    const auto types = knownList.getTypes();
    juce::StringArray categories, makers;
    for (const int index : candidatesFor (types))
    {
        // Duplicates are found without regard to case, as in rebuildFilters, so the number of
        // groups shown here equals the number of filter rows there.
        categories.addIfNotAlreadyThere (getCategoryText (types.getReference (index)), true);
        makers.addIfNotAlreadyThere (getMakerText (types.getReference (index)), true);
    }

    sections.clear();
    sections.push_back ({ noneSection, "None", "Unload current instrument" });
    sections.push_back ({ basicSoundsSection, "Basic Sounds", "4 available" });
    sections.push_back ({ favouritesSection, "Favourites", juce::String (countFavourites()) + " saved" });
    sections.push_back ({ allPluginsSection, "All Plug-ins", juce::String ((int) instrumentIndices.size()) + " available" });
    sections.push_back ({ categoriesSection, "Categories", juce::String (categories.size()) + " groups" });
    sections.push_back ({ manufacturersSection, "Manufacturers", juce::String (makers.size()) + " makers" });

    // This section exists only while there are failures. When the last one goes, refreshLists has
    // to move the selection elsewhere.
    const auto failed = failedInstrumentFiles().size();
    if (failed > 0)
        sections.push_back ({ failedSection, "Failed to Scan", juce::String (failed) + " failed" });
}

void KvPluginBrowserPanel::rebuildFilters()
{
    filters.clear();
    const auto types = knownList.getTypes();

    switch (selectedSection)
    {
        case noneSection: filters.push_back ({ "none", "No Selection", 0 }); break;
        case basicSoundsSection: filters.push_back ({ "basic", "Basic Sounds", 4 }); break;
        case favouritesSection: filters.push_back ({ "favourites", "All Favourites", countFavourites() }); break;
        case allPluginsSection: filters.push_back ({ "all", "All", (int) instrumentIndices.size() }); break;
        case failedSection: filters.push_back ({ "blacklisted", "All", failedInstrumentFiles().size() }); break;
        case categoriesSection:
        case manufacturersSection:
        {
            for (const int index : candidatesFor (types))
            {
                const auto& d = types.getReference (index);
                const auto text = selectedSection == categoriesSection ? getCategoryText (d) : getMakerText (d);
                // The first spelling met becomes key and title, and others are counted under it:
                // "Synth" and "synth" give one entry with a count of 2.
                auto found = std::find_if (filters.begin(), filters.end(), [&] (const FilterEntry& f) { return f.key.equalsIgnoreCase (text); });
                if (found != filters.end())
                    ++found->count;
                else
                    filters.push_back ({ text, text, 1 });
            }
            std::sort (filters.begin(), filters.end(), [] (const FilterEntry& a, const FilterEntry& b) { return lessIgnoringCase (a.title, b.title); });
            break;
        }
        default: break;
    }
}

void KvPluginBrowserPanel::rebuildRows()
{
    rows.clear();

    if (selectedSection == noneSection)
        return;

    if (selectedSection == basicSoundsSection)
    {
        // Built-in rows carry -1 as their known index, so the code that looks up descriptions or
        // removes entries passes them by.
        for (const auto& s : builtInSounds)
            rows.push_back ({ true, -1, s.type, s.name, "Built-in preview sound", internalIdentifier (s.type) });
        return;
    }

    if (selectedSection == failedSection)
    {
        for (const auto& path : failedInstrumentFiles())
        {
            // An absolute path ending in "Piano.vst3" shows as "Piano"; anything that is not a
            // path is shown whole. The full path remains in the details and the identifier.
            auto name = juce::File::isAbsolutePath (path) ? juce::File (path).getFileNameWithoutExtension() : juce::String();
            if (name.isEmpty())
                name = path;
            rows.push_back ({ false, -1, 0, name, path, path });
        }
        std::sort (rows.begin(), rows.end(), [] (const RowEntry& a, const RowEntry& b) { return lessIgnoringCase (a.name, b.name); });
        return;
    }

    const auto types = knownList.getTypes();
    for (const int index : candidatesFor (types))
    {
        const auto& d = types.getReference (index);
        if (selectedSection == favouritesSection && ! isFavourite (d.fileOrIdentifier))
            continue;
        if (! matchesSelectedFilter (d))
            continue;
        // The index ties the row to its place in the known list at this moment, so it becomes
        // stale when the list changes and the rows have to be rebuilt.
        rows.push_back ({ false, index, 0, d.name, getDetailsText (d), d.fileOrIdentifier });
    }

    std::sort (rows.begin(), rows.end(), [] (const RowEntry& a, const RowEntry& b) {
        const auto byName = a.name.compareIgnoreCase (b.name);
        // Equal names are ordered by details, which begin with the maker and then the format, so
        // the same plug-in in two formats keeps a steady order.
        return byName != 0 ? byName < 0 : lessIgnoringCase (a.details, b.details);
    });
}

void KvPluginBrowserPanel::refreshLists (const juce::String& filterKeyToSelect, const juce::String& rowIdentifierToSelect)
{
    rebuildSections();
    // The shown section can vanish, as the failed one does when it empties. The first section,
    // "None", then takes over; since it is selected under updatingSelection below, this does not
    // unload the instrument.
    if (std::none_of (sections.begin(), sections.end(), [this] (const SectionEntry& s) { return s.id == selectedSection; }))
        selectedSection = sections.front().id;

    rebuildFilters();
    sectionList.updateContent();
    filterList.updateContent();

    // The earlier value is kept and put back at the end, so a nested call does not lift the guard
    // of the outer one.
    const auto wasUpdating = updatingSelection;
    updatingSelection = true;

    for (size_t i = 0; i < sections.size(); ++i)
        if (sections[i].id == selectedSection)
            sectionList.selectRow ((int) i, true, true);

    // Starts from the first filter, or -1 when there is none, and moves to the wanted key if it
    // still exists. An empty or vanished key therefore selects the first filter.
    int filterRow = filters.empty() ? -1 : 0;
    if (filterKeyToSelect.isNotEmpty())
        for (size_t i = 0; i < filters.size(); ++i)
            if (filters[i].key.equalsIgnoreCase (filterKeyToSelect))
            {
                filterRow = (int) i;
                break;
            }
    if (filterRow >= 0)
        filterList.selectRow (filterRow, true, true);
    else
        filterList.deselectAllRows();

    // Has to wait until a filter is selected, because matchesSelectedFilter asks the filter list
    // for its current row.
    rebuildRows();
    pluginList.updateContent();

    // Follows the same scheme as the filter, but compares identifiers exactly. If several plug-ins
    // share one file, the first of them is selected.
    int row = rows.empty() ? -1 : 0;
    if (rowIdentifierToSelect.isNotEmpty())
        for (size_t i = 0; i < rows.size(); ++i)
            if (rows[i].identifier == rowIdentifierToSelect)
            {
                row = (int) i;
                break;
            }
    if (row >= 0)
        pluginList.selectRow (row, true, true);
    else
        pluginList.deselectAllRows();

    updatingSelection = wasUpdating;
}

KvPluginBrowserPanel::RowEntry KvPluginBrowserPanel::getRowEntry (int row) const
{
    // Out-of-range numbers give a default entry, so callers may pass on whatever row a list
    // reports and test the identifier instead.
    return juce::isPositiveAndBelow (row, (int) rows.size()) ? rows[(size_t) row] : RowEntry();
}

juce::String KvPluginBrowserPanel::getSelectedFilterKey() const
{
    // Without a selection the row is -1, which fails the range check and gives an empty key.
    const int row = filterList.getSelectedRow (0);
    return juce::isPositiveAndBelow (row, (int) filters.size()) ? filters[(size_t) row].key : juce::String();
}

juce::String KvPluginBrowserPanel::getSelectedRowIdentifier() const
{
    const int row = pluginList.getSelectedRow (0);
    if (juce::isPositiveAndBelow (row, (int) rows.size()) && rows[(size_t) row].identifier.isNotEmpty())
        return rows[(size_t) row].identifier;

    // With no usable row selected, the instrument in use stands in: the hosted plug-in first, then
    // the built-in type. This is how the browser comes to preselect it.
    if (auto* plugin = trackManager.getHostedPlugin())
        return plugin->getPluginDescription().fileOrIdentifier;
    return internalIdentifier (trackManager.getInstrumentType());
}

//==================================================================================================
void paintTwoLineListItem (juce::Graphics& g, juce::Rectangle<int> area, const juce::String& title,
                           const juce::String& subtitle, bool isSelected, bool sectionStyle)
{
    g.setColour (juce::Colour (isSelected ? 0xff121217 : 0xff1c1d25));
    g.fillRect (area);

    // In a 48-pixel row this leaves 32 pixels of height: the lower 16 for the subtitle and the
    // upper 16 for the title.
    auto text = area.reduced (16, 8);
    const auto subtitleArea = text.removeFromBottom (juce::jmin (16, text.getHeight()));

    g.setColour (juce::Colour (isSelected ? 0xffeeeeee : (sectionStyle ? 0xf5eeeeee : 0xf2c9ccdb)));
    g.setFont (getMainFont (sectionStyle ? 15.0f : 13.5f, 0.1f));
    g.drawText (title, text, juce::Justification::centredLeft, true);

    g.setColour (juce::Colour (isSelected ? 0xb8eeeeee : 0xf29398b7));
    g.setFont (getMainFont (11.5f, 0.04f));
    g.drawText (subtitle, subtitleArea, juce::Justification::centredLeft, true);
}

int KvPluginBrowserPanel::SectionListModel::getNumRows()
{
    return (int) panel->sections.size();
}

void KvPluginBrowserPanel::SectionListModel::paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool selected)
{
    // JUCE may ask for rows beyond the last one to be painted, so the row number has to be checked
    // before it is used.
    if (juce::isPositiveAndBelow (row, (int) panel->sections.size()))
    {
        const auto& s = panel->sections[(size_t) row];
        paintTwoLineListItem (g, { 0, 0, width, height }, s.title, s.subtitle, selected, true);
    }
}

void KvPluginBrowserPanel::SectionListModel::selectedRowsChanged (int lastRowSelected)
{
    // The row is -1 when the selection was cleared. Without the first test, the selection made
    // inside refreshLists would start a refresh again.
    if (panel->updatingSelection || ! juce::isPositiveAndBelow (lastRowSelected, (int) panel->sections.size()))
        return;

    const int id = panel->sections[(size_t) lastRowSelected].id;
    // "None" works as a command, not as a place to browse: it unloads the instrument and closes
    // the panel without becoming the selected section.
    if (id == noneSection)
    {
        panel->chooseNoInstrument();
        return;
    }

    // Read before the section changes, so that a plug-in selected in one section stays selected in
    // the next if it is listed there. The empty filter key picks the first filter.
    const auto rowIdentifier = panel->getSelectedRowIdentifier();
    panel->selectedSection = id;
    panel->refreshLists ({}, rowIdentifier);
    panel->repaint();
}

int KvPluginBrowserPanel::FilterListModel::getNumRows()
{
    return (int) panel->filters.size();
}

void KvPluginBrowserPanel::FilterListModel::paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool selected)
{
    if (juce::isPositiveAndBelow (row, (int) panel->filters.size()))
    {
        const auto& f = panel->filters[(size_t) row];
        paintTwoLineListItem (g, { 0, 0, width, height }, f.title, juce::String (f.count) + " available", selected, false);
    }
}

void KvPluginBrowserPanel::FilterListModel::selectedRowsChanged (int)
{
    if (panel->updatingSelection)
        return;

    // The list has already changed its selection by now, so this is the key of the filter just
    // chosen, and refreshing with it rebuilds the rows to match.
    const auto filterKey = panel->getSelectedFilterKey();
    const auto rowIdentifier = panel->getSelectedRowIdentifier();
    panel->refreshLists (filterKey, rowIdentifier);
    panel->repaint();
}

int KvPluginBrowserPanel::PluginListModel::getNumRows()
{
    return (int) panel->rows.size();
}

juce::Component* KvPluginBrowserPanel::PluginListModel::refreshComponentForRow (int row, bool selected, juce::Component* existing)
{
    // JUCE hands over a component to reuse, or null. One that is not returned has to be deleted
    // here, and the list box owns the one that is returned.
    auto* component = dynamic_cast<PluginRowComponent*> (existing);
    if (component == nullptr)
    {
        delete existing;
        component = new PluginRowComponent (*panel);
    }

    const auto entry = panel->getRowEntry (row);
    // A reused component may have shown another row, so everything that depends on the row is set
    // again.
    component->rowNumber = row;
    component->isSelected = selected;
    component->heartButton.setVisible (! entry.isInternal && entry.identifier.isNotEmpty());
    // With a notification the button would run its onClick and toggle the favourite merely because
    // the row was displayed.
    component->heartButton.setToggleState (panel->isFavourite (entry.identifier), juce::dontSendNotification);
    component->repaint();
    return component;
}

void KvPluginBrowserPanel::PluginListModel::listBoxItemClicked (int row, const juce::MouseEvent& e)
{
    if (! e.mods.isPopupMenu())
        return;

    auto menu = panel->createMenuForRow (row);
    menu.setLookAndFeel (panel->popupMenuLookAndFeel.get());
    menu.showMenuAsync (juce::PopupMenu::Options().withDeletionCheck (*panel).withParentComponent (panel).withTargetComponent (&panel->pluginList));
}

void KvPluginBrowserPanel::PluginListModel::listBoxItemDoubleClicked (int row, const juce::MouseEvent&)
{
    panel->activateRow (row);
}

void KvPluginBrowserPanel::PluginListModel::returnKeyPressed (int lastRowSelected)
{
    panel->activateRow (lastRowSelected);
}

void KvPluginBrowserPanel::PluginListModel::selectedRowsChanged (int)
{
    if (! panel->updatingSelection)
        panel->repaint();
}

//==================================================================================================
KvPluginBrowserPanel::PluginRowComponent::PluginRowComponent (KvPluginBrowserPanel& ownerToUse) : owner (ownerToUse)
{
    // Gives null when the registry has no such drawable. The copies live only until this
    // constructor ends, so the button must not hold on to these pointers.
    const auto copyOf = [] (const char* key) {
        auto* d = getDrawable (key);
        return d != nullptr ? d->createCopy() : nullptr;
    };
    const auto inactive = copyOf ("loveInactive");
    const auto active = copyOf ("loveActive");
    heartButton.setImages (inactive.get(), nullptr, nullptr, nullptr, active.get());
    heartButton.imageInsetPercent = 30;
    heartButton.setClickingTogglesState (true);
    // Leaves the focus with the list, so its arrow keys and Return still work after a click on the
    // heart.
    heartButton.setWantsKeyboardFocus (false);
    // The row number is read at the time of the click, because the component is reused for
    // different rows.
    heartButton.onClick = [this] { owner.toggleFavourite (rowNumber); };
    addAndMakeVisible (heartButton);
}

KvPluginBrowserPanel::PluginRowComponent::~PluginRowComponent() = default;

void KvPluginBrowserPanel::PluginRowComponent::resized()
{
    const int W = getWidth(), H = getHeight();
    // In a row of 300 by 48 the size is the smallest of 38, 34 and 268, so 34. The button then
    // starts at 268 - 34 + 16 = 250 and ends at 284, 16 pixels from the right edge.
    const int s = juce::jmin (H - 10, 34, juce::jmax (W - 32, 0));
    heartButton.setBounds (juce::jmax (W - 32, 0) - s + 16, 7, juce::jmax (s, 0), juce::jmax (H - 14, 0));
}

void KvPluginBrowserPanel::PluginRowComponent::paint (juce::Graphics& g)
{
    const auto entry = owner.getRowEntry (rowNumber);
    // A component whose row no longer exists draws nothing until the list updates or removes it.
    if (entry.identifier.isEmpty())
        return;

    g.fillAll (juce::Colour (isSelected ? 0xff121217 : 0xff1c1d25));

    auto text = juce::Rectangle<int> (16, 8, juce::jmax (getWidth() - 32, 0), juce::jmax (getHeight() - 16, 0));
    // Keeps the text clear of the heart: in a 300-pixel row it ends at 16 + 268 - 42 = 242, and
    // the button starts at 250.
    text = text.withTrimmedRight (juce::jmin (42, text.getWidth()));
    const auto detailsArea = text.removeFromBottom (juce::jmin (14, text.getHeight()));

    g.setColour (juce::Colour (isSelected ? 0xffeeeeee : 0xffa5a9c1));
    g.setFont (getBoldFont (14.0f, 0.1f));
    g.drawText (entry.name, text, juce::Justification::centredLeft, true);

    g.setColour (juce::Colour (isSelected ? 0xa6eeeeee : 0xf29398b7));
    g.setFont (getMainFont (11.5f, 0.1f));
    g.drawText (entry.details, detailsArea, juce::Justification::centredLeft, true);
}

void KvPluginBrowserPanel::PluginRowComponent::mouseDown (const juce::MouseEvent& e)
{
    if (heartButton.getBounds().contains (e.getPosition()))
        return;

    // This component covers its row and receives the press in place of the list box, so it has to
    // select the row itself. It does so before the menu opens, so that the menu and the selection
    // refer to the same row.
    owner.pluginList.selectRow (rowNumber, true, true);

    if (e.mods.isPopupMenu())
    {
        auto menu = owner.createMenuForRow (rowNumber);
        menu.setLookAndFeel (owner.popupMenuLookAndFeel.get());
        menu.showMenuAsync (juce::PopupMenu::Options().withDeletionCheck (owner).withParentComponent (&owner).withTargetComponent (this));
    }
}

void KvPluginBrowserPanel::PluginRowComponent::mouseDoubleClick (const juce::MouseEvent& e)
{
    // Leads to the same activateRow as the Return key in the list, so both ways load, rescan and
    // close alike.
    if (! heartButton.getBounds().contains (e.getPosition()))
        owner.activateRow (rowNumber);
}
