#pragma once

#include "ui/common/KvDrawableButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <functional>
#include <memory>

class KvManager;

// Riffs leave the program as Standard MIDI Files: dragged out of the window (written to the
// temporary folder, then handed to the operating system's file drag) or saved through a dialog.

// A drawable button that tells a click from a drag: once the pointer has moved a tenth of the
// button's height from the press, onExportDrag runs (once per press); a release without that is a
// click, wherever the pointer is.
class KvDragExportButton : public KvDrawableButton
{
public:
    KvDragExportButton (const juce::String& name, juce::DrawableButton::ButtonStyle style,
                        std::function<void (juce::Component&)> onExportDrag, std::function<void()> onExportClick);
    ~KvDragExportButton() override;

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;

    // The distance (in whole pixels) a drag must reach for a button of this height.
    static int dragThreshold (int buttonHeight) noexcept { return (int) (buttonHeight * 10 / 100); }

    std::function<void (juce::Component&)> onExportDrag;
    std::function<void()> onExportClick;
    bool dragged = false;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KvDragExportButton)
};

namespace Kv
{
// The warning for a chosen file the manager could not write: the path it wrote to and why
// (missing folder, no permission, read-only or full disk, else the system's own words).
juce::String exportFailureWarning (const juce::File& chosen);

// A reason in the user's words for a failed file stream's result.
juce::String describeWriteFailure (const juce::Result& result);

// "riff_N_%Y-%m-%d_%H-%M.mid" for riff 0..5 (N = riff + 1), "lurvex_all_riffs_%Y-%m-%d_%H-%M.mid"
// for any other value, in the local time of when.
juce::String exportFileName (int riff, juce::Time when);

// Writes riff 0..5 (any other value: all riffs) to the file through the manager; a failure posts
// the export warning. True when written.
bool writeMidiExport (KvManager& manager, const juce::File& file, int riff);

// Writes the export into the folder under its time-stamped name; the file is removed when the
// program exits. The written file, or none (after the warning) when it could not be written.
juce::File writeTemporaryMidiExport (KvManager& manager, const juce::File& folder, int riff, juce::Time when);

// The drag-out: the export in the system's temporary folder, handed to the operating system's
// file drag as a copy. False when nothing was written or the drag did not start.
bool dragExportToSystem (KvManager& manager, int riff, juce::Time when);

// Opens the save dialog (asynchronously, replacing the one in chooser) with the proposed name in
// exportDialogFolder(); on a confirmed file the writer runs, and when it wrote, the file's folder
// is where the next dialog opens. Nothing without a writer.
void exportMidiFile (juce::Component& parent, const juce::String& title, const juce::String& proposedName,
                     std::function<bool (const juce::File&)> writer, std::unique_ptr<juce::FileChooser>& chooser);

// The folder a save dialog opens in: the last export's folder, else the exported-loops folder,
// else the documents folder, else the home folder, the first of them that exists.
juce::File exportDialogFolder();
// Forgets the last export's folder (tests).
void forgetExportDialogFolder();

// The flags of the save dialog: save mode, files, warn about overwriting.
inline constexpr int saveDialogFlags =
    juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
    | juce::FileBrowserComponent::warnAboutOverwriting;

//==================================================================================================
// Platform seams: the file dialog and the operating system's file drag go through these, so tests
// can answer a dialog or see a drag without a native one.

// What a file dialog is opened with.
struct FileChooserRequest
{
    juce::String title;
    juce::File initialFile;
    juce::String patterns;
    int flags = 0;
};

// Answers a dialog: onResult gets the chosen file, or none when cancelled.
using FileChooserLauncher = std::function<void (const FileChooserRequest&, std::function<void (const juce::File&)> onResult)>;
// Starts the file drag; true when it started.
using ExternalFileDragStarter = std::function<bool (const juce::StringArray& files, bool canMoveFiles)>;

// An empty function restores the platform's own.
void setFileChooserLauncher (FileChooserLauncher launcher);
void setExternalFileDragStarter (ExternalFileDragStarter starter);

// Launches the chooser (made from the request) asynchronously, or hands the request to the
// installed launcher.
void launchFileChooser (juce::FileChooser& chooser, const FileChooserRequest& request,
                        std::function<void (const juce::File&)> onResult);
bool startExternalFileDrag (const juce::StringArray& files, bool canMoveFiles);

// Temporary export files still to be removed at exit (tests; the list is the files' paths).
juce::StringArray pendingTemporaryExports();
// Removes them now (done at exit).
void removeTemporaryExports();
} // namespace Kv
