/*
 * Writes riffs to MIDI files for two routes: a save dialog, and a drag out of the window. Both end
 * in writeMidiExport, which asks the manager to write and posts a warning with a reason if that
 * fails. The drag route writes into the temporary folder first and records the file, so it can be
 * deleted at shutdown or on request. The dialog route remembers the folder of a successful export
 * for the next dialog. Replaceable launchers stand before the system dialog and the system drag,
 * and take over when they are set.
 */
#include "ui/sequencer/KvMidiExport.h"

#include "engine/KvAppFolders.h"
#include "model/manager/KvManager.h"

#include <cerrno>
#include <cmath>
#include <cstring>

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
    // One press starts at most one drag-out, however far the pointer travels on.
    if (dragged)
        return;
    // Straight-line distance from the press, so 3 pixels across and 4 down count as 5. The
    // threshold depends on the button's height.
    const auto delta = e.position - e.mouseDownPosition;
    const int distance = juce::roundToInt (std::sqrt (delta.x * delta.x + delta.y * delta.y));
    if (distance < dragThreshold (getHeight()))
        return;
    // Set before the callback, so mouse events that arrive while it runs cannot start a second
    // drag, and the release is not taken for a click.
    dragged = true;
    if (onExportDrag)
        onExportDrag (*this);
}

void KvDragExportButton::mouseUp (const juce::MouseEvent& e)
{
    // A release is a click only if the drag threshold was never reached. The callback must leave
    // the button alive, because its members and the base handler are used afterwards.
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
        // Clears the singleton pointer, so that later calls to getInstanceWithoutCreating see null
        // and not a deleted object.
        clearSingletonInstance();
    }

    void add (const juce::File& f)
    {
        // File names go down to the minute, so repeated exports can reuse a path; it is listed
        // once.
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
    // Empty until setFileChooserLauncher fills it, and launchFileChooser uses the real dialog as
    // long as it is empty.
    static Kv::FileChooserLauncher launcher;
    return launcher;
}

// The folder of the last export a save dialog wrote, for the next dialog of either kind.
juce::File& rememberedExportFolder()
{
    // Held once for the whole process, so all rows share the folder.
    static juce::File folder;
    return folder;
}

// The file the manager writes for a chosen one: it gives the file the extension "mid" unless it
// already ends in "mid" or "midi".
juce::File exportTarget (const juce::File& chosen)
{
    // "loop" and "loop.txt" both become "loop.mid", while "loop.midi" stays. This must agree with
    // the manager's naming, or a warning would name and probe the wrong file.
    return chosen.hasFileExtension ("mid;midi") ? chosen : chosen.withFileExtension ("mid");
}

// The reason a write into the target's folder fails, from the system's own answer: a probe file
// beside the target, opened and written as the export would. Empty when the probe went through.
juce::String probeWriteFailure (const juce::File& target)
{
    // The order of the two locals matters: the stream is destroyed first and closes the file, then
    // the TemporaryFile deletes it.
    juce::TemporaryFile probe (target);
    juce::FileOutputStream out (probe.getFile());
    if (out.failedToOpen())
        return Kv::describeWriteFailure (out.getStatus());

    // Opening a file can succeed on a full disk, so real data is written and flushed before the
    // status is read.
    const juce::HeapBlock<char> zeros (64 * 1024, true);
    out.write (zeros.get(), 64 * 1024);
    out.flush();
    return out.getStatus().failed() ? Kv::describeWriteFailure (out.getStatus()) : juce::String();
}

Kv::ExternalFileDragStarter& dragStarter()
{
    static Kv::ExternalFileDragStarter starter;
    return starter;
}
} // namespace

namespace Kv
{
// Riff indices start at 0 and the names at 1, so index 2 gives a name beginning "riff_3_". Any
// index out of range, such as -1, selects the name for all riffs, the same rule as in
// writeMidiExport.
juce::String exportFileName (int riff, juce::Time when)
{
    const juce::String pattern = riff >= 0 && riff < KvManager::numRiffs
        ? "riff_" + juce::String (riff + 1) + "_%Y-%m-%d_%H-%M.mid"
        : juce::String ("lurvex_all_riffs_%Y-%m-%d_%H-%M.mid");
    return when.formatted (pattern);
}

juce::String describeWriteFailure (const juce::Result& result)
{
    struct Reason
    {
        int code;
        const char* text;
    };
    static constexpr Reason reasons[] = {
        { ENOENT, "the folder does not exist" },
        { ENOTDIR, "the folder does not exist" },
        { EACCES, "no permission to write there" },
        { EPERM, "no permission to write there" },
        { EROFS, "the disk is read-only" },
        { ENOSPC, "the disk is full" },
        { EDQUOT, "the disk quota is used up" },
    };

    // The framework's file streams report the system's error text for errno.
    const auto message = result.getErrorMessage();
    // A Result carries only text, so the error code is recovered by comparing that text with the
    // system's message for each known code. An unmatched message is passed on as it is.
    for (const auto& r : reasons)
        if (message == juce::String (std::strerror (r.code)))
            return r.text;
    return message.isNotEmpty() ? message : juce::String ("the file could not be written");
}

// Called after a failed write to find out why. The folder and the name are checked before the
// probe, because a probe beside the target would succeed even when a folder occupies the target's
// own name. If the probe finds nothing wrong, a general reason is given.
juce::String exportFailureWarning (const juce::File& chosen)
{
    const auto target = exportTarget (chosen);
    const auto folder = target.getParentDirectory();

    juce::String reason;
    if (! folder.isDirectory())
        reason = folder.exists() ? "the folder is a file" : "the folder does not exist";
    else if (target.isDirectory())
        reason = "a folder of that name is in the way";
    else
        reason = probeWriteFailure (target);

    if (reason.isEmpty())
        reason = "the file could not be written";
    return "The MIDI file " + target.getFullPathName() + " could not be written: " + reason + ".";
}

bool writeMidiExport (KvManager& manager, const juce::File& file, int riff)
{
    // The range check comes before the cast to eight bits; otherwise -1 would turn into 255 and no
    // longer mean all riffs.
    const bool written = riff >= 0 && riff < KvManager::numRiffs
        ? manager.exportRiffToMidiFile (file, (std::uint8_t) riff)
        : manager.exportAllRiffsToMidiFile (file);
    if (! written)
        manager.postWarning (exportFailureWarning (file));
    return written;
}

juce::File writeTemporaryMidiExport (KvManager& manager, const juce::File& folder, int riff, juce::Time when)
{
    const auto file = folder.getChildFile (exportFileName (riff, when));
    if (! writeMidiExport (manager, file, riff))
        return {};
    // Recorded only after a successful write. On failure the caller gets an empty File, and the
    // warning has already been posted.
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
    // Without a writer a chosen file could not be saved, so no dialog opens.
    if (! writer)
        return;

    const FileChooserRequest request { title, exportDialogFolder().getChildFile (proposedName), "*.mid;*.midi",
                                       saveDialogFlags };
    // The caller owns the chooser and must keep it until the dialog has answered, since the dialog
    // runs asynchronously. Assigning a new one destroys the one from an earlier export.
    chooser = std::make_unique<juce::FileChooser> (request.title, request.initialFile, request.patterns, true);
    launchFileChooser (*chooser, request, [writer] (const juce::File& result) {
        // A cancelled dialog gives an empty File. The folder is remembered only when the writer
        // reports success, so a place that failed is not proposed next time.
        if (result != juce::File() && writer (result))
            rememberedExportFolder() = result.getParentDirectory();
    });
}

juce::File exportDialogFolder()
{
    // A fresh user may have no documents folder, and a dialog opened on a missing folder leaves
    // the user where a Save writes nothing.
    const juce::File candidates[] = {
        rememberedExportFolder(),
        getApplicationFolders().exportedLoopsFolder,
        juce::File::getSpecialLocation (juce::File::userDocumentsDirectory),
        juce::File::getSpecialLocation (juce::File::userHomeDirectory),
    };
    // The first folder that exists wins. The remembered one is tested as well, since it may have
    // been deleted after the last export.
    for (const auto& folder : candidates)
        if (folder != juce::File() && folder.isDirectory())
            return folder;
    return juce::File::getSpecialLocation (juce::File::tempDirectory);
}

void forgetExportDialogFolder() { rememberedExportFolder() = juce::File(); }

void setFileChooserLauncher (FileChooserLauncher launcher) { chooserLauncher() = std::move (launcher); }

void setExternalFileDragStarter (ExternalFileDragStarter starter) { dragStarter() = std::move (starter); }

void launchFileChooser (juce::FileChooser& chooser, const FileChooserRequest& request,
                        std::function<void (const juce::File&)> onResult)
{
    // An installed launcher takes over the request and the callback completely; the chooser is
    // then left unused.
    if (auto& launcher = chooserLauncher())
    {
        launcher (request, std::move (onResult));
        return;
    }
    chooser.launchAsync (request.flags, [onResult = std::move (onResult)] (const juce::FileChooser& fc) {
        if (onResult)
            onResult (fc.getResult());
    });
}

bool startExternalFileDrag (const juce::StringArray& files, bool canMoveFiles)
{
    // An installed starter decides the result; otherwise JUCE starts the system drag. With
    // canMoveFiles false the receiver may only copy.
    if (auto& starter = dragStarter())
        return starter (files, canMoveFiles);
    return juce::DragAndDropContainer::performExternalDragDropOfFiles (files, canMoveFiles, nullptr, nullptr);
}

juce::StringArray pendingTemporaryExports()
{
    // Asking must not create the singleton, so with no exports yet the answer is an empty list.
    // The caller gets a copy, and changing it does not affect what will be deleted.
    auto* exports = TemporaryExports::getInstanceWithoutCreating();
    return exports != nullptr ? exports->paths : juce::StringArray();
}

void removeTemporaryExports()
{
    if (auto* exports = TemporaryExports::getInstanceWithoutCreating())
        exports->removeAll();
}
} // namespace Kv
