#pragma once

#include "engine/KvAudioTrackManager.h"
#include "ui/common/KvDefaultLAF.h"
#include "ui/common/KvDrawableButton.h"
#include "ui/common/KvDropShadower.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

class KvOutOfProcessScanner;
class KvPluginManager;

// One row of the section and filter columns: the row filled (selected or not), a title line and a
// subtitle line; the section style draws the title larger.
void paintTwoLineListItem (juce::Graphics& g, juce::Rectangle<int> area, const juce::String& title,
                           const juce::String& subtitle, bool isSelected, bool sectionStyle);

// The overlay in which the user chooses what the riffs play through: one of the four built-in
// preview sounds, a scanned instrument plug-in, or nothing. Three columns side by side: the
// sections ("None", "Basic Sounds", "Favourites", "All Plug-ins", "Categories", "Manufacturers" and,
// when there are any, "Failed to Scan"), the filters of the chosen section, and the sounds that
// match. While shown it is modal: a click outside closes it.
//
// Only instruments are offered: scanned plug-ins by their description's instrument flag, files that
// failed to scan by their VST3 module information (isVst3Instrument).
class KvPluginBrowserPanel : public juce::Component,
                             public juce::FileDragAndDropTarget,
                             public juce::ChangeListener
{
public:
    enum SectionId
    {
        noneSection = 0,
        basicSoundsSection = 1,
        favouritesSection = 2,
        allPluginsSection = 3,
        categoriesSection = 4,
        manufacturersSection = 5,
        failedSection = 6
    };

    struct SectionEntry
    {
        int id = 0;
        juce::String title, subtitle;
    };

    struct FilterEntry
    {
        juce::String key, title;
        int count = 0;
    };

    struct RowEntry
    {
        bool isInternal = false; // one of the four built-in sounds
        int knownIndex = -1;     // into the known list's descriptions; -1 for built-in and failed files
        int internalType = 0;    // 1..4 for a built-in sound
        juce::String name, details, identifier;
    };

    class ButtonLookAndFeel;
    class PopupMenuLookAndFeel;
    class SectionListModel;
    class FilterListModel;
    class PluginListModel;
    class PluginRowComponent;
    class Scanner;

    // Over the plug-in manager's format manager and known list.
    explicit KvPluginBrowserPanel (KvAudioTrackManager& trackManager);
    // Over the given ones (they outlive the panel).
    KvPluginBrowserPanel (KvAudioTrackManager& trackManager, juce::AudioPluginFormatManager& formatManager,
                          juce::KnownPluginList& knownList);
    ~KvPluginBrowserPanel() override;

    // Posted to the message thread after a plug-in was chosen (not for a built-in sound).
    std::function<void()> onInstrumentChosen;
    // Called with the plug-in's name and the reason when a chosen plug-in could not be loaded.
    std::function<void (const juce::String& name, const juce::String& reason)> onLoadFailed;

    // Prepares the lists for the current instrument, shows the panel and makes it modal.
    void openBrowser();
    // Leaves the modal state (when this is the topmost modal component) and hides.
    void dismiss();
    void showOptionsMenu();

    // The double-click or return-key action on the plug-in list.
    void activateRow (int row);
    // The "None" section: no instrument, browser closed.
    void chooseNoInstrument();
    void rescanFailedFile (const juce::String& file);

    juce::PluginDescription getDescriptionForRow (int row) const;
    bool isFavourite (const juce::String& identifier) const;
    void toggleFavourite (int row);
    int countFavourites() const;

    static bool canRevealPluginFile (juce::KnownPluginList& list, int index);
    static void revealPluginFile (juce::KnownPluginList& list, int index);
    void removeVanishedPlugins();
    void removeListEntry (int index);

    // Menus and scanning (with the plug-in browser's maintenance menus).
    juce::PopupMenu createOptionsMenu();
    juce::PopupMenu createMenuForRow (int row);
    // "Clear loaded plug-ins list": asks first, then clears the descriptions (failed files stay) and
    // sets the instrument to none.
    void confirmClearLoadedPlugins();
    void clearLoadedPlugins();
    void scanFor (juce::AudioPluginFormat& format, const juce::StringArray& filesOrIdentifiers);
    // The scanner's end: deletes it and says when the scanner process could not start.
    void scanFinished();
    // The folders chosen for the last folder scan of the format, or its default folders.
    static juce::FileSearchPath getLastSearchPath (juce::PropertiesFile& properties, juce::AudioPluginFormat& format);
    static void setLastSearchPath (juce::PropertiesFile& properties, juce::AudioPluginFormat& format,
                                   const juce::FileSearchPath& path);

    // Sections, filters and rows.
    // Rebuilds all three from the known list, keeping the chosen filter and row where they remain.
    void refreshKeepingSelection();
    void rebuildInstrumentIndex();
    void refreshLists (const juce::String& filterKeyToSelect, const juce::String& rowIdentifierToSelect);
    void rebuildSections();
    void rebuildFilters();
    void rebuildRows();
    RowEntry getRowEntry (int row) const;
    juce::String getSelectedFilterKey() const;
    juce::String getSelectedRowIdentifier() const;
    static juce::String getCategoryText (const juce::PluginDescription& description);
    static juce::String getMakerText (const juce::PluginDescription& description);
    static juce::String getDetailsText (const juce::PluginDescription& description);
    bool matchesSelectedFilter (const juce::PluginDescription& description) const;

    void paint (juce::Graphics&) override;
    void resized() override;
    void inputAttemptWhenModal() override;
    // Escape closes, as the close button's shortcut does (which only sees the real keyboard).
    bool keyPressed (const juce::KeyPress&) override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    bool isInterestedInFileDrag (const juce::StringArray&) override;
    // Scans the dropped files and folders in the background, behind the progress dialog.
    void filesDropped (const juce::StringArray& files, int x, int y) override;

    static void configureList (juce::ListBox& list, juce::ListBoxModel* model);
    // The identifier of a built-in type ("internal:basic_saw" for 3), empty for other types.
    static juce::String internalIdentifier (int type);

    //==============================================================================================
    juce::AudioPluginFormatManager& formatManager;
    juce::KnownPluginList& knownList;
    juce::ListBox sectionList, filterList, pluginList;
    juce::TextButton manageButton;
    KvDrawableButton closeButton { "closeBrowser", juce::DrawableButton::ImageFitted };
    juce::PropertiesFile* scanSettings = nullptr;
    juce::String scanDialogTitle, scanDialogText;
    bool allowAsyncScanning = true;
    int numScanningThreads = 1;
    std::vector<int> instrumentIndices;
    std::unique_ptr<ButtonLookAndFeel> buttonLookAndFeel;
    std::unique_ptr<PopupMenuLookAndFeel> popupMenuLookAndFeel;
    std::unique_ptr<SectionListModel> sectionModel;
    std::unique_ptr<FilterListModel> filterModel;
    std::unique_ptr<PluginListModel> pluginModel;
    int selectedSection = allPluginsSection;
    std::vector<SectionEntry> sections;
    std::vector<FilterEntry> filters;
    std::vector<RowEntry> rows;
    std::unique_ptr<Scanner> currentScanner;
    // The plug-in manager whose list the browser shows (null over a list of the caller's); it saves
    // the list once a scan ends.
    KvPluginManager* pluginManager = nullptr;
    // The known list's custom scanner, which the scan dialog's buttons stop (the manager's, or one
    // the caller set on its own list).
    KvOutOfProcessScanner* outOfProcessScanner = nullptr;
    KvAudioTrackManager& trackManager;
    juce::Rectangle<int> frameArea, headerArea, contentArea, footerArea, sectionsArea, filtersArea, pluginsArea;
    bool updatingSelection = false;

private:
    // The frame's soft shadow, blurred once per frame size: blurring it on every paint would cost
    // many times the rest of the frame.
    juce::Image shadowImage;
    juce::Rectangle<int> shadowImageArea, shadowFrame;

    // Candidates: the instrument indexes below the number of descriptions.
    std::vector<int> candidatesFor (const juce::Array<juce::PluginDescription>& descriptions) const;
    void startScanner (juce::AudioPluginFormat& format, const juce::StringArray& files, bool dropped);
    juce::StringArray failedInstrumentFiles() const;
    void selectRowsWithoutScrolling (const juce::String& filterKeyToSelect, const juce::String& rowIdentifierToSelect);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KvPluginBrowserPanel)
};

//==================================================================================================
// The browser's text button: a dark rounded box with a faint outline, fainter when disabled.
class KvPluginBrowserPanel::ButtonLookAndFeel : public juce::LookAndFeel_V4
{
public:
    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour&, bool isHighlighted, bool isDown) override;
    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool isHighlighted, bool isDown) override;
};

// The browser's popup menus: a rounded body with a one-pixel rim and a soft shadow that follows
// the menu window; ticked items are told by their colour alone.
class KvPluginBrowserPanel::PopupMenuLookAndFeel : public KvDefaultLAF
{
public:
    PopupMenuLookAndFeel();

    void drawPopupMenuBackground (juce::Graphics&, int width, int height) override;
    void drawPopupMenuItem (juce::Graphics&, const juce::Rectangle<int>& area, bool isSeparator, bool isActive,
                            bool isHighlighted, bool isTicked, bool hasSubMenu, const juce::String& text,
                            const juce::String& shortcutKeyText, const juce::Drawable* icon,
                            const juce::Colour* textColour) override;
    void getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator, int standardMenuItemHeight,
                                    int& idealWidth, int& idealHeight) override;
    void preparePopupMenuWindow (juce::Component& window) override;

    juce::DropShadow menuShadow { juce::Colour (0x66000000), 3, { 3, 3 } };
    KvDropShadower menuShadower { menuShadow };
};

// The scanner's folder-choice and progress dialogs, their buttons and their folder list.
class ScannerDialogLookAndFeel : public KvDefaultLAF
{
public:
    ScannerDialogLookAndFeel();

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour&, bool isHighlighted, bool isDown) override;
    int getTextButtonWidthToFitText (juce::TextButton&, int buttonHeight) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool isHighlighted, bool isDown) override;

    void drawAlertBox (juce::Graphics&, juce::AlertWindow&, const juce::Rectangle<int>& textArea, juce::TextLayout&) override;
    juce::Array<int> getWidthsForTextButtons (juce::AlertWindow&, const juce::Array<juce::TextButton*>&) override;
    int getAlertWindowButtonHeight() override { return 34; }
    juce::Font getAlertWindowTitleFont() override;
    juce::Font getAlertWindowMessageFont() override;

    juce::DropShadow dialogShadow { juce::Colour (0x59000000), 4, { 2, 3 } };
};

//==================================================================================================
class KvPluginBrowserPanel::SectionListModel : public juce::ListBoxModel
{
public:
    explicit SectionListModel (KvPluginBrowserPanel* p) : panel (p) {}
    int getNumRows() override;
    void paintListBoxItem (int row, juce::Graphics&, int width, int height, bool selected) override;
    void selectedRowsChanged (int lastRowSelected) override;

    KvPluginBrowserPanel* panel;
};

class KvPluginBrowserPanel::FilterListModel : public juce::ListBoxModel
{
public:
    explicit FilterListModel (KvPluginBrowserPanel* p) : panel (p) {}
    int getNumRows() override;
    void paintListBoxItem (int row, juce::Graphics&, int width, int height, bool selected) override;
    void selectedRowsChanged (int lastRowSelected) override;

    KvPluginBrowserPanel* panel;
};

class KvPluginBrowserPanel::PluginListModel : public juce::ListBoxModel
{
public:
    explicit PluginListModel (KvPluginBrowserPanel* p) : panel (p) {}
    int getNumRows() override;
    void paintListBoxItem (int, juce::Graphics&, int, int, bool) override {}
    juce::Component* refreshComponentForRow (int row, bool selected, juce::Component* existing) override;
    void listBoxItemClicked (int row, const juce::MouseEvent&) override;
    void listBoxItemDoubleClicked (int row, const juce::MouseEvent&) override;
    void returnKeyPressed (int lastRowSelected) override;
    void selectedRowsChanged (int lastRowSelected) override;

    KvPluginBrowserPanel* panel;
};

// One row of the plug-in list: the sound's name and details and, for plug-ins and failed files,
// a heart that marks it as a favourite.
class KvPluginBrowserPanel::PluginRowComponent : public juce::Component
{
public:
    explicit PluginRowComponent (KvPluginBrowserPanel& owner);
    ~PluginRowComponent() override;

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;

    KvPluginBrowserPanel& owner;
    KvDrawableButton heartButton { {}, juce::DrawableButton::ImageFitted };
    int rowNumber = -1;
    bool isSelected = false;
};
