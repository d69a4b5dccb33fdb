/*
 * Runs plug-in scans for the browser panel and keeps the folders chosen for the last folder scan
 * in a small settings file. scanFor() and filesDropped() both go through startScanner(), whose
 * Scanner either asks for folders first or goes straight to startScan(). From there the work is
 * split: a pool job (or, without pool threads, the timer) calls doNextScan() file by file, while
 * the message thread's timer copies name and progress into the dialog. The two sides share the
 * atomic finished flag, the count of running jobs and a name guarded by a spin lock. The scan ends
 * when finished is set and no job runs; then finishedScan() undoes an aborted scan, saves the list
 * and has the panel delete the Scanner.
 */
#include "ui/plugins/KvPluginBrowserScanner.h"

#include "engine/KvAppFolders.h"
#include "engine/host/KvPluginManager.h"
#include "files/KvUntrustedXml.h"
#include "files/KvUserFileReader.h"
#include "ui/common/KvOwnedDialog.h"
#include "ui/common/KvPalette.h"
#include "ui/sequencer/KvMidiExport.h"

#include <mutex>

namespace
{
// The settings in the framework's XML properties format, read and written here rather than by the
// framework's own file class, whose constructor opens whatever is at the path: a FIFO there would
// stop the browser until a writer came, and a link to a device would be read without end. So the
// framework's object is given no file at all; this reads the path through the bounded reader and
// writes each change at once (the file holds a few folder lists, and changes come from dialogs).
class ScanSettingsFile : public juce::PropertiesFile
{
public:
    // The base class gets an empty file, and the real path is kept in target for write(). If the
    // file can't be read or its root element is not PROPERTIES, the object simply starts with no
    // values.
    ScanSettingsFile (const juce::File& f, const Options& o) : juce::PropertiesFile (juce::File(), o), target (f)
    {
        const auto contents = readUserFile (target, maxBytes);
        if (! contents.ok())
            return;

        const auto doc = parseUntrustedXml (contents.data);
        if (doc == nullptr || ! doc->hasTagName ("PROPERTIES"))
            return;

        // Values go straight into the underlying array, not through setValue(), so loading does
        // not trigger propertyChanged() and write the file back while it is still being read.
        auto& values = getAllProperties();
        for (auto* e : doc->getChildWithTagNameIterator ("VALUE"))
        {
            const auto name = e->getStringAttribute ("name");
            if (name.isEmpty())
                continue;
            // A value that was itself XML is kept as a child element, as the framework does.
            if (auto* child = e->getFirstChildElement())
                values.set (name, child->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader()));
            else
                values.set (name, e->getStringAttribute ("val"));
        }
    }

private:
    const juce::File target;
    static constexpr std::size_t maxBytes = 1024 * 1024;

    // Replaces the framework's delayed saving: a change that reaches this hook is on its way to
    // disk before the call that made it returns, so nothing is left pending for a later save.
    void propertyChanged() override
    {
        sendChangeMessage();
        write();
    }

    void write()
    {
        juce::XmlElement doc ("PROPERTIES");
        {
            // The framework's lock is re-entrant, so this also works when the setter that led here
            // already holds it.
            const juce::ScopedLock sl (getLock());
            const auto& values = getAllProperties();
            for (int i = 0; i < values.size(); ++i)
            {
                auto* e = doc.createNewChildElement ("VALUE");
                e->setAttribute ("name", values.getAllKeys()[i]);
                // Mirrors the constructor: a value that parses as XML becomes a child element, any
                // other goes into "val". A folder list such as "/a;/b" does not parse and so stays
                // an attribute. The new child then belongs to its parent element, hence the
                // release().
                if (auto child = parseUntrustedXml (values.getAllValues()[i]))
                    e->addChildElement (child.release());
                else
                    e->setAttribute ("val", values.getAllValues()[i]);
            }
        }

        // Through a temporary sibling that replaces the file whole; a failure keeps the old file.
        const juce::ScopedLock sl (writeLock);
        // With an empty target, or a folder that can't be created, nothing is written and the
        // values live on in memory alone.
        if (target != juce::File() && target.getParentDirectory().createDirectory())
            doc.writeTo (target, {});
    }

    juce::CriticalSection writeLock;
};

// Deleted with the framework's other shut-down objects.
struct ScanSettingsHolder : public juce::DeletedAtShutdown
{
    std::unique_ptr<juce::PropertiesFile> file;
};

// Each format has its own entry, so a format named "VST3" uses "lastPluginScanPath_VST3" and its
// folders don't mix with those of another format.
juce::String lastSearchPathKey (juce::AudioPluginFormat& format)
{
    return "lastPluginScanPath_" + format.getName();
}

constexpr int folderDialogFlags = juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectDirectories;

// The chooser's folder list, entry by entry as typed (the framework's path form joins them with ";").
juce::StringArray rawEntriesOf (const juce::FileSearchPath& path)
{
    juce::StringArray entries;
    // A ";" inside quotes does not split an entry. Blank entries and bare pairs of quotes are
    // dropped below, so a list like /a; ;"" comes out as the single entry /a.
    entries.addTokens (path.toString(), ";", "\"");
    entries.trim();
    entries.removeEmptyStrings();
    entries.removeString ("\"\"");
    return entries;
}

// Compares what the descriptions would save, by way of their XML. The order of attributes counts
// too, which does no harm because the same function writes both sides.
bool isSameDescription (const juce::PluginDescription& a, const juce::PluginDescription& b)
{
    return a.createXml()->isEquivalentTo (b.createXml().get(), false);
}
} // namespace

std::unique_ptr<juce::PropertiesFile> openPluginScanSettings (const juce::File& file)
{
    juce::PropertiesFile::Options options;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    options.millisecondsBeforeSaving = -1; // each change is written by the file itself
    options.commonToAllUsers = false;
    options.ignoreCaseOfKeyNames = false;
    // Keeps the framework's own saving out of the way; the file is written by
    // ScanSettingsFile::write() alone.
    options.doNotSave = true;
    return std::make_unique<ScanSettingsFile> (file, options);
}

// Creates the settings on the first call and hands out the same object afterwards; the caller does
// not own it. The creation is not locked, so calls belong on one thread, and none may come after
// the framework has deleted its shut-down objects.
juce::PropertiesFile* getPluginScanSettings()
{
    static ScanSettingsHolder* holder = nullptr;
    if (holder == nullptr)
    {
        holder = new ScanSettingsHolder();
        const auto folder = getApplicationFolders().appDataFolder;
        folder.createDirectory();
        holder->file = openPluginScanSettings (folder.getChildFile (".brwklurv.plugin-scan.settings"));
    }
    return holder->file.get();
}

juce::FileSearchPath KvPluginBrowserPanel::getLastSearchPath (juce::PropertiesFile& properties, juce::AudioPluginFormat& format)
{
    const auto key = lastSearchPathKey (format);
    // A stored but blank entry would win over the default in getValue() and leave the chooser
    // without folders. Removing it first lets the format's default locations take its place.
    if (properties.containsKey (key) && properties.getValue (key).trim().isEmpty())
        properties.removeValue (key);

    return juce::FileSearchPath (properties.getValue (key, format.getDefaultLocationsToSearch().toString()));
}

void KvPluginBrowserPanel::setLastSearchPath (juce::PropertiesFile& properties, juce::AudioPluginFormat& format,
                                              const juce::FileSearchPath& path)
{
    const auto key = lastSearchPathKey (format);
    // An empty list is stored as no entry at all, so the next getLastSearchPath() answers with the
    // format's defaults.
    if (path.getNumPaths() == 0)
        properties.removeValue (key);
    else
        properties.setValue (key, path.toString());
}

//==================================================================================================
void KvPluginBrowserPanel::scanFor (juce::AudioPluginFormat& format, const juce::StringArray& filesOrIdentifiers)
{
    // An empty list of files makes the Scanner ask for folders, provided the format has default
    // locations; otherwise the scan starts without a question.
    startScanner (format, filesOrIdentifiers, false);
}

// Constructing the Scanner may already open its dialog or start the pool job. Its end comes later,
// through the timer or a dialog callback on the message thread, so currentScanner is set by the
// time scanFinished() runs.
void KvPluginBrowserPanel::startScanner (juce::AudioPluginFormat& format, const juce::StringArray& files, bool dropped)
{
    // The new scanner is made before the previous one goes.
    auto next = std::make_unique<Scanner> (*this, format, files, scanSettings, allowAsyncScanning, numScanningThreads,
                                           scanDialogTitle.isNotEmpty() ? scanDialogTitle : TRANS ("Scanning for plug-ins..."),
                                           scanDialogText.isNotEmpty() ? scanDialogText
                                                                       : TRANS ("Searching for all possible plug-in files..."),
                                           dropped ? Scanner::Kind::droppedFiles : Scanner::Kind::folderOrFiles);
    // If a scan was still going, its Scanner is destroyed here, and that destructor stops the work
    // and waits for the job.
    currentScanner = std::move (next);
}

void KvPluginBrowserPanel::scanFinished()
{
    const auto errorText = outOfProcessScanner != nullptr ? outOfProcessScanner->getErrorText() : juce::String();

    // Destroys the Scanner whose finishedScan() called this method, so the caller must not touch
    // its own members once this returns.
    currentScanner.reset();

    if (errorText.isNotEmpty())
    {
        auto* box = new juce::AlertWindow (TRANS ("Plug-in scan could not start"), errorText, juce::MessageBoxIconType::WarningIcon);
        box->addButton (TRANS ("OK"), 0, juce::KeyPress (juce::KeyPress::escapeKey), juce::KeyPress (juce::KeyPress::returnKey));
        kvPlaceDialogInOwnerWindow (*this, *box);
        // The last argument makes the window delete itself when it is dismissed, which is why no
        // owner is kept for it.
        box->enterModalState (true, nullptr, true);
    }
}

bool KvPluginBrowserPanel::isInterestedInFileDrag (const juce::StringArray&)
{
    // One scan at a time: files dropped while one runs are not taken.
    return currentScanner == nullptr;
}

void KvPluginBrowserPanel::filesDropped (const juce::StringArray& files, int, int)
{
    // Checked again here because a scan may have begun after the drag was accepted.
    if (currentScanner != nullptr || files.isEmpty())
        return;

    // The items are examined one by one on the scan's thread, each format trying those it might
    // contain; the format only names the scan.
    for (auto* format : formatManager.getFormats())
        if (format->canScanForPlugins())
            return startScanner (*format, files, true);
}

//==================================================================================================
class KvPluginBrowserPanel::Scanner::ScanJob : public juce::ThreadPoolJob
{
public:
    explicit ScanJob (Scanner& s) : juce::ThreadPoolJob ("pluginscan"), scanner (s) {}

    // Examines one file per pass. A stop is noticed between files, so it takes effect quickly only
    // if the request in progress is aborted as well, as stopScanning() does.
    JobStatus runJob() override
    {
        scanner.prepareOnScanThread();

        while (! scanner.finished.load() && ! shouldExit() && scanner.doNextScan())
        {
        }

        // The last touch of the scanner: once no job runs, the message thread may delete it.
        --scanner.runningJobs;
        // Tells the pool that the job is done for good; the pool then deletes the job object, as
        // it was added with that flag.
        return jobHasFinished;
    }

private:
    Scanner& scanner;
};

//==================================================================================================
KvPluginBrowserPanel::Scanner::PathList::PathList()
{
    // The base class does not hand out its buttons, so the "+" button is found among the children
    // by its text and given a new click handler.
    for (auto* child : getChildren())
        if (auto* button = dynamic_cast<juce::TextButton*> (child))
            if (button->getButtonText() == "+")
                button->onClick = [this] { addFolder(); };
}

KvPluginBrowserPanel::Scanner::PathList::~PathList() = default;

juce::ListBox* KvPluginBrowserPanel::Scanner::PathList::findListBox() const
{
    for (auto* child : getChildren())
        if (auto* list = dynamic_cast<juce::ListBox*> (child))
            return list;
    return nullptr;
}

// Lets the user pick a replacement for the folder in the given row. The answer arrives later
// through the callback, not before this method returns.
void KvPluginBrowserPanel::Scanner::PathList::returnKeyPressed (int row)
{
    // Covers a row of -1, meaning no selection, as well as a row beyond the end of the list.
    if (! juce::isPositiveAndBelow (row, getPath().getNumPaths()))
        return;

    const Kv::FileChooserRequest request { TRANS ("Change folder..."), getPath()[row], "*", folderDialogFlags };
    // The chooser is a member because it has to outlive this call while its dialog is open. The
    // SafePointer covers the opposite case, where the list is gone before the answer comes.
    chooser = std::make_unique<juce::FileChooser> (request.title, request.initialFile, request.patterns);
    juce::Component::SafePointer<PathList> safe (this);
    Kv::launchFileChooser (*chooser, request, [safe, row] (const juce::File& chosen) {
        if (safe == nullptr || chosen == juce::File())
            return;
        // The list is read afresh, since it may have changed while the dialog was open. Removing
        // and then inserting at the same index keeps the position: replacing row 1 of a, b, c with
        // x gives a, x, c.
        auto path = safe->getPath();
        path.remove (row);
        path.add (chosen, row);
        safe->setPath (path);
    });
}

void KvPluginBrowserPanel::Scanner::PathList::addFolder()
{
    // The dialog opens at the first listed folder. An empty list yields an empty file here, and
    // then the working directory is used.
    auto start = getPath()[0];
    if (start == juce::File())
        start = juce::File::getCurrentWorkingDirectory();

    const Kv::FileChooserRequest request { TRANS ("Add a folder..."), start, "*", folderDialogFlags };
    chooser = std::make_unique<juce::FileChooser> (request.title, request.initialFile, request.patterns);
    juce::Component::SafePointer<PathList> safe (this);
    Kv::launchFileChooser (*chooser, request, [safe] (const juce::File& chosen) {
        if (safe == nullptr || chosen == juce::File())
            return;
        auto* list = safe->findListBox();
        auto path = safe->getPath();
        // The new folder goes in before the selected row: with row 1 selected, a, b becomes a, x,
        // b. An index of -1, for no selection or no list box, appends it.
        path.add (chosen, list != nullptr ? list->getSelectedRow() : -1);
        safe->setPath (path);
    });
}

//==================================================================================================
KvPluginBrowserPanel::Scanner::Scanner (KvPluginBrowserPanel& ownerToUse, juce::AudioPluginFormat& format,
                                        const juce::StringArray& filesOrIdentifiers, juce::PropertiesFile* properties,
                                        bool allowAsyncToUse, int threads, const juce::String& title,
                                        const juce::String& text, Kind kindToUse)
    : owner (ownerToUse),
      formatToScan (format),
      filesOrIdentifiersToScan (filesOrIdentifiers),
      propertiesToUse (properties),
      kind (kindToUse),
      pathChooserWindow (TRANS ("Select folders to scan..."), {}, juce::MessageBoxIconType::NoIcon),
      progressWindow (title, text, juce::MessageBoxIconType::NoIcon),
      numThreads (threads),
      allowAsync (allowAsyncToUse)
{
    for (auto* window : { &pathChooserWindow, &progressWindow })
    {
        // The look-and-feel is a member of this object and is not owned by the windows, so the
        // destructor detaches it from them before the members go.
        window->setLookAndFeel (&dialogLookAndFeel);
        window->setAlwaysOnTop (true);
        window->setColour (juce::AlertWindow::backgroundColourId, juce::Colour (0x00000000));
        window->setColour (juce::ProgressBar::backgroundColourId, darkFill);
        window->setColour (juce::ProgressBar::foregroundColourId, juce::Colour (0xff59edfd));
    }

    // The folder list's own list box carries colours of its own, so they are set there as well.
    std::vector<juce::Component*> listParts { &pathList };
    for (auto* child : pathList.getChildren())
        if (dynamic_cast<juce::ListBox*> (child) != nullptr)
            listParts.push_back (child);
    for (auto* part : listParts)
    {
        part->setLookAndFeel (&dialogLookAndFeel);
        part->setColour (juce::FileSearchPathListComponent::backgroundColourId, juce::Colour (0x00000000));
        part->setColour (juce::ListBox::backgroundColourId, juce::Colour (0x00000000));
        part->setColour (juce::ListBox::outlineColourId, juce::Colour (0x14ffffff));
        part->setColour (juce::ListBox::textColourId, juce::Colour (0xf2eeeeee));
        part->setColour (juce::TextEditor::highlightColourId, juce::Colour (0xff121217));
        part->setColour (juce::ScrollBar::thumbColourId, juce::Colour (0x739398b7));
        part->setColour (juce::ScrollBar::trackColourId, juce::Colour (0x00000000));
        part->setColour (juce::ScrollBar::backgroundColourId, juce::Colour (0x00000000));
    }

    juce::FileSearchPath path (formatToScan.getDefaultLocationsToSearch());

    // The folder question is skipped for dropped items, for a given list of files, and for a
    // format without default locations, which has no folders to offer.
    if (kind == Kind::droppedFiles || ! filesOrIdentifiersToScan.isEmpty() || path.getNumPaths() == 0)
    {
        startScan();
        return;
    }

    if (propertiesToUse != nullptr)
        path = getLastSearchPath (*propertiesToUse, formatToScan);

    pathList.setSize (500, 300);
    pathList.setPath (path);
    // Has to follow setSize(): the list lays out its buttons when it is resized, and that would
    // undo the shifts made here.
    adjustPathListButtons();
    // The window does not take ownership of the list. pathList is declared after the window, so it
    // is destroyed first and removes itself from the window.
    pathChooserWindow.addCustomComponent (&pathList);
    pathChooserWindow.addButton (TRANS ("Scan"), 1, juce::KeyPress (juce::KeyPress::returnKey));
    pathChooserWindow.addButton (TRANS ("Cancel"), 0, juce::KeyPress (juce::KeyPress::escapeKey));
    kvPlaceDialogInOwnerWindow (owner, pathChooserWindow);
    // The final false keeps the window from being deleted on dismissal, as it is a member. The
    // Scanner pointer is passed raw and is valid whenever the window still exists.
    pathChooserWindow.enterModalState (true, juce::ModalCallbackFunction::forComponent (startScanCallback, &pathChooserWindow, this),
                                       false);
}

KvPluginBrowserPanel::Scanner::~Scanner()
{
    // Stopped before anything else, so that no tick can look at a Scanner that is partly taken
    // down.
    stopTimer();

    pathList.setLookAndFeel (nullptr);
    for (auto* child : pathList.getChildren())
        child->setLookAndFeel (nullptr);
    pathChooserWindow.setLookAndFeel (nullptr);
    progressWindow.setLookAndFeel (nullptr);

    if (pool != nullptr)
    {
        // Only when the scan is torn down while it runs: the wait for the scanner process ends at once.
        if (runningJobs.load() > 0)
        {
            // Ends the job's loop after the current file, while stopScanning() cuts that file
            // short. Without both, the wait below could last as long as the remaining scan.
            finished = true;
            stopScanning();
        }
        // Waits up to 60000 ms, one minute, for the job. In a normal finish runningJobs is already
        // 0 and there is practically nothing to wait for.
        pool->removeAllJobs (true, 60000);
        pool.reset();
    }

    // The warning box deletes itself when answered, which clears this pointer. It is still set
    // only if the Scanner goes while the question is open.
    if (auto* box = messageBox.getComponent())
        delete box;

    // Deleting the directory scanner tells the known list that the scan is over; a scan of dropped
    // files says so itself.
    const bool wasScanning = directoryScanner != nullptr || (kind == Kind::droppedFiles && scanStarted);
    // Comes after the pool is gone, because the job works through this object until it ends.
    directoryScanner.reset();
    if (wasScanning && kind == Kind::droppedFiles)
        owner.knownList.scanFinished();
}

juce::String KvPluginBrowserPanel::Scanner::progressMessageFor (const juce::String& pluginName)
{
    return TRANS ("Testing") + ":\n\n" + pluginName;
}

KvOutOfProcessScanner* KvPluginBrowserPanel::Scanner::outOfProcessScanner() const
{
    return owner.outOfProcessScanner;
}

// Asks the scanner process to give up without waiting for it. It does not set finished, so the
// callers do that themselves to end the loop; without a scanner process this does nothing.
void KvPluginBrowserPanel::Scanner::stopScanning()
{
    if (auto* scanner = outOfProcessScanner())
    {
        scanner->cancel = true;
        scanner->abortCurrentRequest();
    }
}

// Catches a folder that is, or lies above, one of the listed places. With a home folder of
// /home/a, both /home/a and /home count, while /home/a/plugins does not, unless a special folder
// is or lies in it.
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

// Moves the buttons relative to where they are now, so a second call would shift them again.
// Buttons are recognised by their text, and one that isn't found is left as it was.
void KvPluginBrowserPanel::Scanner::adjustPathListButtons()
{
    juce::TextButton *plus = nullptr, *minus = nullptr, *change = nullptr;
    for (auto* child : pathList.getChildren())
    {
        if (auto* button = dynamic_cast<juce::TextButton*> (child))
        {
            const auto text = button->getButtonText();
            if (text == "+")
                plus = button;
            else if (text == "-")
                minus = button;
            else if (text.containsIgnoreCase ("change"))
                change = button;
        }
    }

    if (plus != nullptr)
        plus->setConnectedEdges (juce::Button::ConnectedOnLeft | juce::Button::ConnectedOnTop | juce::Button::ConnectedOnBottom);
    if (minus != nullptr)
    {
        minus->setConnectedEdges (juce::Button::ConnectedOnRight | juce::Button::ConnectedOnTop | juce::Button::ConnectedOnBottom);
        minus->setTopLeftPosition (minus->getX() + 6, minus->getY());
    }
    // Widens the button to the left while its right edge stays put: x 100 and width 80 become x 72
    // and width 108, both ending at 180.
    if (change != nullptr)
        change->setBounds (change->getX() - 28, change->getY(), juce::jmax (change->getWidth() + 28, 0), change->getHeight());
}

// Result 0 is "Cancel" or Escape. It takes the same way out as a completed scan, through
// finishedScan(), so that the panel drops the Scanner.
void KvPluginBrowserPanel::Scanner::startScanCallback (int result, juce::AlertWindow* window, Scanner* scanner)
{
    if (window == nullptr || scanner == nullptr)
        return;

    if (result != 0)
        scanner->warnUserAboutStupidPaths();
    else
        scanner->finishedScan();
}

// Asks at most one question, about the first unsuitable folder. "Scan" then accepts the whole
// list, and "Cancel" ends everything rather than leaving out that one folder.
void KvPluginBrowserPanel::Scanner::warnUserAboutStupidPaths()
{
    for (const auto& entry : rawEntriesOf (pathList.getPath()))
    {
        // Relative entries are skipped before a juce::File is made from them, since that class
        // expects an absolute path.
        if (! juce::File::isAbsolutePath (entry) || ! isStupidPath (juce::File (entry)))
            continue;

        const auto message = TRANS ("If you choose to scan folders that contain non-plugin files, then scanning may take a long "
                                    "time, and can cause crashes when attempting to load unsuitable files.")
            + "\r\n" + TRANS ("Are you sure you want to scan the folder \"XYZ\"?").replace ("XYZ", entry);

        if (auto* previous = messageBox.getComponent())
            delete previous;

        auto* box = new juce::AlertWindow (TRANS ("Plugin Scanning"), message, juce::MessageBoxIconType::WarningIcon);
        box->addButton (TRANS ("Scan"), 1, juce::KeyPress (juce::KeyPress::returnKey));
        box->addButton (TRANS ("Cancel"), 0, juce::KeyPress (juce::KeyPress::escapeKey));
        messageBox = box;
        kvPlaceDialogInOwnerWindow (owner, *box);
        // Bound to the progress window, which lives exactly as long as this scanner.
        box->enterModalState (true, juce::ModalCallbackFunction::forComponent (
                                        +[] (int answer, juce::AlertWindow* alive, Scanner* s) {
                                            if (alive == nullptr || s == nullptr)
                                                return;
                                            if (answer != 0)
                                                s->startScan();
                                            else
                                                s->finishedScan();
                                        },
                                        &progressWindow, this),
                              true);
        return;
    }

    startScan();
}

// Sets up everything the scan thread will read before that thread exists, then shows the progress
// dialog and starts the work. It runs on the message thread, possibly from within the constructor.
void KvPluginBrowserPanel::Scanner::startScan()
{
    pathChooserWindow.setVisible (false);
    scanStarted = true;

    // Every file that failed before is tried again; dropped files, as the known list's own drop
    // scan, leave failed files alone.
    if (kind != Kind::droppedFiles)
        owner.knownList.clearBlacklistedFiles();
    // Taken before the first file is examined; takeBackWhatThisScanAdded() later compares the list
    // with this state.
    typesBeforeScan = owner.knownList.getTypes();

    if (owner.pluginManager != nullptr)
        owner.pluginManager->browserScanRunning = true;

    // Copied here because the scan thread needs the folders and must not read them from a
    // component.
    searchPath = pathList.getPath();

    if (kind == Kind::droppedFiles)
    {
        for (const auto& item : filesOrIdentifiersToScan)
            droppedItems.push_back (item);
        droppedItemsKnown = (int) droppedItems.size();
    }
    else if (filesOrIdentifiersToScan.isEmpty() && propertiesToUse != nullptr)
    {
        setLastSearchPath (*propertiesToUse, formatToScan, searchPath);
        // Flushes a settings object that saves with a delay. One made by openPluginScanSettings()
        // has already written the change by now.
        propertiesToUse->saveIfNeeded();
    }

    progressWindow.addButton (TRANS ("Abort"), abortResult, juce::KeyPress (juce::KeyPress::escapeKey));
    progressWindow.addButton (TRANS ("Skip Plugin"), skipResult);
    progressWindow.addButton (TRANS ("Stop"), stopResult);
    progressWindow.addProgressBarComponent (progress);
    kvPlaceDialogInOwnerWindow (owner, progressWindow);
    // The window is a member, so it must not be deleted on dismissal; "Skip Plugin" relies on this
    // too, as it shows the same window again.
    progressWindow.enterModalState (true, juce::ModalCallbackFunction::forComponent (progressWindowCallback, &progressWindow, this),
                                    false);

    if (numThreads > 0)
    {
        // Searching the folders for plug-in files happens on the scan thread as well.
        pool = std::make_unique<juce::ThreadPool> (numThreads);
        // Set before the first job is added. Counting up inside the jobs would let a tick see 0
        // while a job was still waiting, and a quick job would count down from the wrong number.
        runningJobs = numThreads;
        for (int i = 0; i < numThreads; ++i)
            pool->addJob (new ScanJob (*this), true);
    }
    else
    {
        // Without pool threads the folder search happens right here on the message thread, and
        // timerCallback() then examines one file per tick.
        prepareOnScanThread();
    }

    startTimer (20);
}

void KvPluginBrowserPanel::Scanner::prepareOnScanThread()
{
    if (kind != Kind::folderOrFiles)
        return;

    // With several jobs, the first one builds the directory scanner and the others wait here until
    // it is ready, so doNextScan() can use directoryScanner without a null check.
    std::call_once (directoryScannerMade, [this] {
        auto made = std::make_unique<juce::PluginDirectoryScanner> (owner.knownList, formatToScan, searchPath, true, juce::File(),
                                                                    allowAsync);
        // Given files replace the list that the folder search produced.
        if (! filesOrIdentifiersToScan.isEmpty())
            made->setFilesOrIdentifiersToScan (filesOrIdentifiersToScan);
        directoryScanner = std::move (made);
        // Published last, once the object is complete: the message thread reads this atomic
        // pointer for the progress and treats null as 0.
        activeDirectoryScanner = directoryScanner.get();
    });
}

// Examines one file and tells whether to go on. On the last file it sets finished, which is what
// the timer waits for.
bool KvPluginBrowserPanel::Scanner::doNextScan()
{
    juce::String name;
    bool more = false;

    if (kind == Kind::droppedFiles)
    {
        more = scanNextDroppedItem();
    }
    else
    {
        // The dialog names the file being examined now, not the one before it.
        {
            const juce::SpinLock::ScopedLockType sl (pluginNameLock);
            pluginBeingScanned = directoryScanner->getNextPluginFileThatWillBeScanned();
        }
        // The first argument skips files that the known list already holds and that have not
        // changed since. The returned name is not used, as the dialog shows the one stored above.
        more = directoryScanner->scanNextFile (true, name);
    }

    // Without a scanner process nothing can be examined: the scan ends and says why.
    if (auto* scanner = outOfProcessScanner())
        if (scanner->getErrorText().isNotEmpty())
            more = false;

    if (more)
        return true;

    finished = true;
    return false;
}

// Takes one item off the front of the queue and returns whether any are left, counting those that
// an opened folder has just added.
bool KvPluginBrowserPanel::Scanner::scanNextDroppedItem()
{
    if (droppedItems.empty())
        return false;

    const auto item = droppedItems.front();
    droppedItems.pop_front();

    {
        // The lock covers just the string, never the examination, so the message thread is held up
        // for a moment at most.
        const juce::SpinLock::ScopedLockType sl (pluginNameLock);
        pluginBeingScanned = formatToScan.getNameOfPluginFromIdentifier (item);
    }

    bool found = false;
    for (auto* format : owner.formatManager.getFormats())
    {
        // The format first judges by the name or path whether the item could be one of its own, so
        // the costly examination is left to the formats that accept it. The first success ends the
        // search.
        if (format->canScanForPlugins() && format->fileMightContainThisPluginType (item))
        {
            juce::OwnedArray<juce::PluginDescription> types;
            if (owner.knownList.scanAndAddFile (item, true, types, *format))
            {
                found = true;
                break;
            }
        }
    }

    // A folder that is no plug-in itself is opened: its items come next, in their order.
    if (! found && juce::File::isAbsolutePath (item) && juce::File (item).isDirectory())
    {
        const auto children = juce::File (item).findChildFiles (juce::File::findFilesAndDirectories, false);
        // Pushed to the front in reverse so that they come out in order: after taking D from D, e,
        // with D holding x and y, the queue reads x, y, e.
        for (int i = children.size(); --i >= 0;)
            droppedItems.push_front (children.getReference (i).getFullPathName());
        // The total grows as folders are opened, so the bar moves unevenly. With two dropped
        // items, the first a folder of two, the progress after it is 1 of 4, not 1 of 2.
        droppedItemsKnown += children.size();
    }

    ++droppedItemsDone;
    return ! droppedItems.empty();
}

// Gives a fraction from 0 to 1 and is called on the message thread while the scan runs, so it
// reads just the atomic counters or the published scanner pointer.
double KvPluginBrowserPanel::Scanner::currentProgress() const
{
    if (kind == Kind::droppedFiles)
        return droppedItemsKnown.load() > 0 ? (double) droppedItemsDone.load() / (double) droppedItemsKnown.load() : 0.0;

    if (auto* scanner = activeDirectoryScanner.load())
        return (double) scanner->getProgress();
    return 0.0;
}

void KvPluginBrowserPanel::Scanner::timerCallback()
{
    // Without a pool, doNextScan() runs inside this callback, and if messages are dispatched
    // meanwhile another tick can arrive; it must not start a second file.
    if (timerReentrancyCheck)
        return;

    // The progress bar holds a reference to this member, so assigning it is enough to move the
    // bar.
    progress = currentProgress();

    if (pool == nullptr && ! finished.load())
    {
        const juce::ScopedValueSetter<bool> setter (timerReentrancyCheck, true);
        // Restarting the timer counts the 20 ms from the end of this file, which leaves the dialog
        // time to react between files.
        if (doNextScan())
            startTimer (20);
    }

    // Over once the last file is done or the user stopped it, and the scan thread has let go.
    if (finished.load() && runningJobs.load() == 0)
    {
        finishedScan(); // deletes this scanner
        return;
    }

    if (! finished.load())
    {
        juce::String name;
        {
            // The name is copied under the lock and shown after it is released, so the scan thread
            // does not spin while the dialog redraws.
            const juce::SpinLock::ScopedLockType sl (pluginNameLock);
            name = pluginBeingScanned;
        }
        progressWindow.setMessage (progressMessageFor (name));
    }
}

void KvPluginBrowserPanel::Scanner::progressWindowCallback (int result, juce::AlertWindow* window, Scanner* scanner)
{
    // closedByScanResult comes from finishedScan() closing the window itself, so it must not be
    // taken for a user's choice.
    if (window == nullptr || scanner == nullptr || result == closedByScanResult)
        return;

    if (result == skipResult)
    {
        if (auto* oop = scanner->outOfProcessScanner())
            oop->abortCurrentRequest();
        // Pressing the button ended the modal state, so the window enters it again for the rest of
        // the scan.
        window->enterModalState (true, juce::ModalCallbackFunction::forComponent (progressWindowCallback, window, scanner), false);
        return;
    }

    // Any result but "Stop" counts as an abort here, "Skip Plugin" having been handled above. The
    // Scanner is not deleted now: the timer does that once the job has ended.
    scanner->abortRequested = result != stopResult;
    scanner->stopScanning();
    scanner->finished = true;
}

void KvPluginBrowserPanel::Scanner::takeBackWhatThisScanAdded()
{
    // getTypes() returns a copy, so removing entries from the known list does not disturb this
    // loop.
    for (const auto& now : owner.knownList.getTypes())
    {
        // Three cases follow: a plug-in with no earlier match is removed, one whose description
        // changed is reset, and one that is unchanged is left alone.
        const auto* before = std::find_if (typesBeforeScan.begin(), typesBeforeScan.end(),
                                           [&] (const juce::PluginDescription& d) { return d.isDuplicateOf (now); });
        if (before == typesBeforeScan.end())
            owner.knownList.removeType (now);
        else if (! isSameDescription (*before, now))
            owner.knownList.addType (*before); // an updated plug-in gets its earlier description back
    }
}

// The single way out for cancelled, stopped, aborted and completed scans. The list is put back
// before it is saved, or the aborted scan's plug-ins would end up in the saved list.
void KvPluginBrowserPanel::Scanner::finishedScan()
{
    // No scan thread works any more: what it added is all there, and can be taken back.
    if (abortRequested)
        takeBackWhatThisScanAdded();

    if (owner.pluginManager != nullptr)
    {
        owner.pluginManager->browserScanRunning = false;
        owner.pluginManager->savePluginList();
    }

    progressWindow.exitModalState (closedByScanResult);
    // Must stay the last statement, because the panel deletes this Scanner during the call.
    owner.scanFinished();
}
