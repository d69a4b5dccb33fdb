// The browser's maintenance side: its menus and its scans. For now a scan from the browser does
// nothing; files dropped on the browser are scanned at once.
#include "ui/plugins/KvPluginBrowserScanner.h"

#include "engine/KvAppFolders.h"

namespace
{
// Deleted with the framework's other shut-down objects; the properties file writes pending changes
// when it goes.
struct ScanSettingsHolder : public juce::DeletedAtShutdown
{
    std::unique_ptr<juce::PropertiesFile> file;
};

juce::String lastSearchPathKey (juce::AudioPluginFormat& format)
{
    return "lastPluginScanPath_" + format.getName();
}
} // namespace

juce::PropertiesFile* getPluginScanSettings()
{
    static ScanSettingsHolder* holder = nullptr;
    if (holder == nullptr)
    {
        holder = new ScanSettingsHolder();
        const auto folder = getApplicationFolders().appDataFolder;
        folder.createDirectory();

        juce::PropertiesFile::Options options;
        options.storageFormat = juce::PropertiesFile::storeAsXML;
        options.millisecondsBeforeSaving = 1000;
        options.commonToAllUsers = false;
        options.ignoreCaseOfKeyNames = false;
        options.doNotSave = false;
        holder->file = std::make_unique<juce::PropertiesFile> (folder.getChildFile (".brwklurv.plugin-scan.settings"), options);
    }
    return holder->file.get();
}

juce::FileSearchPath KvPluginBrowserPanel::getLastSearchPath (juce::PropertiesFile& properties, juce::AudioPluginFormat& format)
{
    const auto key = lastSearchPathKey (format);
    if (properties.containsKey (key) && properties.getValue (key).trim().isEmpty())
        properties.removeValue (key);

    return juce::FileSearchPath (properties.getValue (key, format.getDefaultLocationsToSearch().toString()));
}

void KvPluginBrowserPanel::setLastSearchPath (juce::PropertiesFile& properties, juce::AudioPluginFormat& format,
                                              const juce::FileSearchPath& path)
{
    const auto key = lastSearchPathKey (format);
    if (path.getNumPaths() == 0)
        properties.removeValue (key);
    else
        properties.setValue (key, path.toString());
}

bool KvPluginBrowserPanel::Scanner::isStupidPath (const juce::File& f)
{
    juce::Array<juce::File> roots;
    juce::File::findFileSystemRoots (roots);
    for (const auto& root : roots)
        if (f == root)
            return true;

    for (auto type : { juce::File::globalApplicationsDirectory, juce::File::userHomeDirectory,
                       juce::File::userDocumentsDirectory, juce::File::userDesktopDirectory, juce::File::tempDirectory,
                       juce::File::userMusicDirectory, juce::File::userMoviesDirectory, juce::File::userPicturesDirectory })
    {
        const auto special = juce::File::getSpecialLocation (type);
        if (f == special || special.isAChildOf (f))
            return true;
    }
    return false;
}

namespace
{
int pluginIndexOf (const KvPluginBrowserPanel::RowEntry& entry)
{
    return entry.isInternal ? -1 : entry.knownIndex;
}

juce::String withFormatName (const char* text, const juce::AudioPluginFormat& format)
{
    return TRANS (text).replace ("XFMTX", format.getName());
}
} // namespace

void KvPluginBrowserPanel::clearLoadedPlugins()
{
    knownList.clear();
    trackManager.setInstrumentType (0);
}

void KvPluginBrowserPanel::confirmClearLoadedPlugins()
{
    // Clearing throws away every scan made so far, so it is asked first.
    juce::Component::SafePointer<KvPluginBrowserPanel> safe (this);
    juce::AlertWindow::showOkCancelBox (
        juce::MessageBoxIconType::QuestionIcon, TRANS ("Clear loaded plug-ins list"),
        TRANS ("Remove every plug-in from the list? They will be listed again by the next scan."), TRANS ("Clear"),
        TRANS ("Cancel"), this, juce::ModalCallbackFunction::create ([safe] (int result) {
            if (safe != nullptr && result != 0)
                safe->clearLoadedPlugins();
        }));
}

juce::PopupMenu KvPluginBrowserPanel::createOptionsMenu()
{
    juce::PopupMenu menu;
    if (popupMenuLookAndFeel != nullptr)
        menu.setLookAndFeel (popupMenuLookAndFeel.get());

    menu.addItem (TRANS ("Clear loaded plug-ins list"), [this] { confirmClearLoadedPlugins(); });
    menu.addItem (TRANS ("Clear failed scan plug-ins list"), ! knownList.getBlacklistedFiles().isEmpty(), false, [this] {
        knownList.clearBlacklistedFiles();
        refreshKeepingSelection();
    });
    menu.addSeparator();

    for (auto* format : formatManager.getFormats())
    {
        if (! format->canScanForPlugins())
            continue;
        const auto name = format->getName();
        bool any = false;
        for (const auto& d : knownList.getTypes())
            any = any || d.pluginFormatName == name;

        menu.addItem (withFormatName ("Remove all XFMTX plug-ins", *format), any, false, [this, name] {
            for (const auto& d : knownList.getTypes())
                if (d.pluginFormatName == name)
                    knownList.removeType (d);
        });
    }
    menu.addSeparator();

    menu.addItem (TRANS ("Remove selected plug-in from list"), pluginList.getNumSelectedRows() > 0, false, [this] {
        if (pluginList.getNumSelectedRows() == 0)
            return;
        const auto index = pluginIndexOf (getRowEntry (pluginList.getSelectedRow (0)));
        if (index >= 0)
            removeListEntry (index);
    });
    menu.addItem (TRANS ("Remove any plug-ins whose files no longer exist"), [this] { removeVanishedPlugins(); });
    menu.addSeparator();

    const int selectedIndex = pluginList.getNumSelectedRows() > 0 ? pluginIndexOf (getRowEntry (pluginList.getSelectedRow (0))) : -1;
    menu.addItem (TRANS ("Show folder containing selected plug-in"), canRevealPluginFile (knownList, selectedIndex), false,
                  [this, selectedIndex] { revealPluginFile (knownList, selectedIndex); });
    menu.addSeparator();

    for (auto* format : formatManager.getFormats())
        if (format->canScanForPlugins())
            menu.addItem (withFormatName ("Scan for new or updated XFMTX plug-ins", *format),
                          [this, format] { scanFor (*format, {}); });

    return menu;
}

juce::PopupMenu KvPluginBrowserPanel::createMenuForRow (int row)
{
    juce::PopupMenu menu;
    if (popupMenuLookAndFeel != nullptr)
        menu.setLookAndFeel (popupMenuLookAndFeel.get());

    const auto entry = getRowEntry (row);
    const int index = pluginIndexOf (entry);

    if (index >= 0)
    {
        menu.addItem (TRANS ("Remove plug-in from list"), [this, index] { removeListEntry (index); });
        menu.addItem (TRANS ("Show folder containing plug-in"), canRevealPluginFile (knownList, index), false,
                      [this, index] { revealPluginFile (knownList, index); });
    }

    if (selectedSection == failedSection && entry.identifier.isNotEmpty())
    {
        const auto file = entry.identifier;
        menu.addItem (TRANS ("Re-scan plug-in"), [this, file] { rescanFailedFile (file); });
        menu.addItem (TRANS ("Remove from list"), [this, file] {
            knownList.removeFromBlacklist (file);
            refreshKeepingSelection();
        });
    }

    return menu;
}

void KvPluginBrowserPanel::scanFor (juce::AudioPluginFormat&, const juce::StringArray&)
{
}

void KvPluginBrowserPanel::scanFinished()
{
    currentScanner.reset();
}

void KvPluginBrowserPanel::filesDropped (const juce::StringArray& files, int, int)
{
    juce::OwnedArray<juce::PluginDescription> found;
    knownList.scanAndAddDragAndDroppedFiles (formatManager, files, found);
}
