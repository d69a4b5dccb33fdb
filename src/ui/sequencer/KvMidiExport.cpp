#include "ui/sequencer/KvMidiExport.h"

#include "engine/KvAppFolders.h"
#include "model/KvManager.h"

#include <cmath>

//==================================================================================================
KvDragExportButton::KvDragExportButton (const juce::String& name, juce::DrawableButton::ButtonStyle style,
                                        std::function<void (juce::Component&)> drag, std::function<void()> click)
    : KvDrawableButton (name, style), onExportDrag (std::move (drag)), onExportClick (std::move (click))
{
}

KvDragExportButton::~KvDragExportButton() = default;

// The drawable button's own press and release callbacks stay unused: the framework button's
// handling runs directly.
void KvDragExportButton::mouseDown (const juce::MouseEvent& e)
{
    dragged = false;
    juce::DrawableButton::mouseDown (e);
}

void KvDragExportButton::mouseDrag (const juce::MouseEvent& e)
{
    if (dragged)
        return;
    const auto delta = e.position - e.mouseDownPosition;
    const int distance = juce::roundToInt (std::sqrt (delta.x * delta.x + delta.y * delta.y));
    if (distance < dragThreshold (getHeight()))
        return;
    dragged = true;
    if (onExportDrag)
        onExportDrag (*this);
}

void KvDragExportButton::mouseUp (const juce::MouseEvent& e)
{
    if (! dragged && onExportClick)
        onExportClick();
    dragged = false;
    juce::DrawableButton::mouseUp (e);
}

//==================================================================================================
namespace
{
// The files the drag-out wrote; removed when the framework shuts down (the program's exit).
class TemporaryExports : public juce::DeletedAtShutdown
{
public:
    ~TemporaryExports() override
    {
        removeAll();
        clearSingletonInstance();
    }

    void add (const juce::File& f)
    {
        paths.addIfNotAlreadyThere (f.getFullPathName());
    }

    void removeAll()
    {
        for (const auto& p : paths)
            juce::File (p).deleteFile();
        paths.clear();
    }

    juce::StringArray paths;

    JUCE_DECLARE_SINGLETON_SINGLETHREADED_MINIMAL (TemporaryExports)
};

JUCE_IMPLEMENT_SINGLETON (TemporaryExports)

Kv::FileChooserLauncher& chooserLauncher()
{
    static Kv::FileChooserLauncher launcher;
    return launcher;
}

Kv::ExternalFileDragStarter& dragStarter()
{
    static Kv::ExternalFileDragStarter starter;
    return starter;
}
} // namespace

namespace Kv
{
juce::String exportFileName (int riff, juce::Time when)
{
    const juce::String pattern = riff >= 0 && riff < KvManager::numRiffs
                                     ? "riff_" + juce::String (riff + 1) + "_%Y-%m-%d_%H-%M.mid"
                                     : juce::String ("lurvex_all_riffs_%Y-%m-%d_%H-%M.mid");
    return when.formatted (pattern);
}

bool writeMidiExport (KvManager& manager, const juce::File& file, int riff)
{
    const bool written = riff >= 0 && riff < KvManager::numRiffs
                             ? manager.exportRiffToMidiFile (file, (std::uint8_t) riff)
                             : manager.exportAllRiffsToMidiFile (file);
    if (! written)
        manager.postWarning (exportFailedWarning);
    return written;
}

juce::File writeTemporaryMidiExport (KvManager& manager, const juce::File& folder, int riff, juce::Time when)
{
    const auto file = folder.getChildFile (exportFileName (riff, when));
    if (! writeMidiExport (manager, file, riff))
        return {};
    TemporaryExports::getInstance()->add (file);
    return file;
}

bool dragExportToSystem (KvManager& manager, int riff, juce::Time when)
{
    const auto file = writeTemporaryMidiExport (manager, juce::File::getSpecialLocation (juce::File::tempDirectory),
                                                riff, when);
    if (file == juce::File())
        return false;
    // A copy: the file stays ours to remove, and a drop into a folder never takes it away.
    return startExternalFileDrag ({ file.getFullPathName() }, false);
}

void exportMidiFile (juce::Component&, const juce::String& title, const juce::String& proposedName,
                     std::function<bool (const juce::File&)> writer, std::unique_ptr<juce::FileChooser>& chooser)
{
    if (! writer)
        return;

    auto folder = getApplicationFolders().exportedLoopsFolder;
    if (! folder.isDirectory())
        folder = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);

    const FileChooserRequest request { title, folder.getChildFile (proposedName), "*.mid;*.midi", saveDialogFlags };
    chooser = std::make_unique<juce::FileChooser> (request.title, request.initialFile, request.patterns, true);
    launchFileChooser (*chooser, request, [writer] (const juce::File& result)
    {
        if (result != juce::File())
            writer (result);
    });
}

void setFileChooserLauncher (FileChooserLauncher launcher) { chooserLauncher() = std::move (launcher); }

void setExternalFileDragStarter (ExternalFileDragStarter starter) { dragStarter() = std::move (starter); }

void launchFileChooser (juce::FileChooser& chooser, const FileChooserRequest& request,
                        std::function<void (const juce::File&)> onResult)
{
    if (auto& launcher = chooserLauncher())
    {
        launcher (request, std::move (onResult));
        return;
    }
    chooser.launchAsync (request.flags, [onResult = std::move (onResult)] (const juce::FileChooser& fc)
    {
        if (onResult)
            onResult (fc.getResult());
    });
}

bool startExternalFileDrag (const juce::StringArray& files, bool canMoveFiles)
{
    if (auto& starter = dragStarter())
        return starter (files, canMoveFiles);
    return juce::DragAndDropContainer::performExternalDragDropOfFiles (files, canMoveFiles, nullptr, nullptr);
}

juce::StringArray pendingTemporaryExports()
{
    auto* exports = TemporaryExports::getInstanceWithoutCreating();
    return exports != nullptr ? exports->paths : juce::StringArray();
}

void removeTemporaryExports()
{
    if (auto* exports = TemporaryExports::getInstanceWithoutCreating())
        exports->removeAll();
}
} // namespace Kv
