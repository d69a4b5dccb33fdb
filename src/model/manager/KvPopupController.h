#pragma once

#include "model/core/KvListenerList.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <deque>
#include <functional>

// Which message the editor's popup shows. The editor owns the fixed texts and buttons; the
// request only carries the type and the variable part that is appended to the fixed text.
enum class KvPopupType : std::uint8_t
{
    presetSystemCreationFailed = 0, // no variable text
    imageLoadFailed = 1,            // no variable text
    packImportFailed = 2,           // no variable text
    packExportFailed = 3,           // no variable text
    packAlreadyExists = 4,          // the pack name
    packImageFailed = 5,            // the name given
    presetLoadFailed = 6,           // the preset name
    presetSaveFailed = 7,           // the preset name
    presetAlreadyExists = 8,        // the preset name
    savedByNewerVersion = 9,        // no variable text (a given text is not shown)
    pluginLoadFailed = 10,          // their names; the editor offers rescan or close
    samplesMissing = 11,            // their names; added to an open box of the same type
    sampleImportFailed = 12,        // no variable text
    midiImportFailed = 13,          // the reason or file name
    blank = 14,                     // no fixed text at all
    midiImportChoice = 15,          // answer: import into sequencer, whole riff, or as is
    midiFileTruncated = 16,         // the file name
    confirmPresetOverwrite = 17,    // the preset name; answer expected
    confirmPackDelete = 18,         // the pack name; answer expected
    confirmPresetDelete = 19,       // the preset name; answer expected
    confirmFolderRemove = 20,       // the folder; answer expected
};

inline constexpr int kvNumPopupTypes = 21;

// One queued request. The callback may be empty; it receives the user's choice, negative when
// the box was closed without one.
struct KvPopupMessage
{
    std::function<void (int)> onResult;
    juce::String message;
    KvPopupType type = KvPopupType::blank;
};

// Queue of popup requests between model code (any thread) and the editor's popup component
// (message thread). Model code never opens a window itself.
class KvPopupController
{
public:
    class Listener
    {
    public:
        // Called on the message thread after each request has been queued.
        virtual void popupMessageAdded() {}

    protected:
        ~Listener() = default;
    };

    KvPopupController();
    ~KvPopupController();

    KvPopupController (const KvPopupController&) = delete;
    KvPopupController& operator= (const KvPopupController&) = delete;

    // Any thread. On the message thread the request is queued before this returns; from any
    // other thread it is posted and queued when the message thread runs. Requests made on one
    // thread reach the queue in the order they were made.
    void addPopupMessage (KvPopupType type, juce::String message, std::function<void (int)> onResult);

    // Message thread only: appends the request and tells the listeners.
    void enqueueMessage (KvPopupType type, juce::String message, std::function<void (int)> onResult);

    // Message thread only: takes the oldest request. False (outputs untouched) when empty.
    bool popMessage (KvPopupType& type, juce::String& message, std::function<void (int)>& onResult);

    std::deque<KvPopupMessage> queue;
    KvListenerList<Listener> listeners;

private:
    // Requests posted from other threads check this before touching a controller that may have
    // been destroyed in the meantime (both happen on the message thread, so no race).
    std::shared_ptr<bool> alive;
};
