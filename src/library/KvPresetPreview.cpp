// Auditioning presets: the working state is kept aside while the user steps through presets and
// comes back when the audition ends.

#include "engine/KvPlayhead.h"
#include "library/KvPresetManager.h"
#include "model/manager/KvManager.h"
#include "serialization/Ksl.h"

void KvPresetManager::previewPreset (const juce::String& key)
{
    if (key == previewPresetKey)
        return;

    if (previewPresetKey.isEmpty())
    {
        juce::MemoryOutputStream out (previewStash, false);
        ksl::Writer root (out);
        manager.saveState (root, true);
        root.closeElement();
    }

    if (key.isEmpty())
    {
        try
        {
            juce::MemoryInputStream in (previewStash, false);
            const ksl::Reader reader (in);
            manager.loadState (reader, true);
        }
        catch (const std::exception&)
        {
            // The stash is our own stream; should it fail, what loadState applied stays, as
            // after any failed load.
        }

        previewPresetKey.clear();
        manager.playhead.setKeyboardTriggeredRiff (KvPlayhead::noTriggeredRiff);
        listeners.call (&Listener::previewPresetChanged, previewPresetKey);
        return;
    }

    loadPreset (key, true);

    // A first preview that failed to load starts no audition, so the transport stays as it was.
    if (previewPresetKey != key)
        return;

    manager.playhead.setPosition (0);
    manager.playhead.setKeyboardTriggeredRiff (KvPlayhead::allRiffsTriggered);
    listeners.call (&Listener::previewPresetChanged, previewPresetKey);
}
