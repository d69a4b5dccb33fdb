// The Smart generator's source: one riff's steps and notes from a preset of the Smart collection.

#include "library/KvPresetManager.h"
#include "library/KvRecordIds.h"
#include "library/KvRecordLists.h"
#include "files/KvUserFileReader.h"
#include "model/manager/KvManager.h"
#include "serialization/Ksl.h"

#include <algorithm>
#include <vector>

bool KvSequencer::isSmartCollectionEmpty() const
{
    const auto* presets = manager.presetManager.get();
    return presets == nullptr || presets->smartPresets.empty();
}

void KvSequencer::loadPresetNotes (KvStep (&stepsOut)[kvMaxSteps], KvNoteList& notesOut)
{
    const juce::ScopedLock sl (lock);

    auto* presets = manager.presetManager.get();
    if (presets == nullptr || presets->smartPresets.empty())
        return;

    const std::vector<juce::String> keys (presets->smartPresets.begin(), presets->smartPresets.end());
    const auto& key = keys[(size_t) random.nextInt ((int) keys.size())];

    try
    {
        const auto contents = readUserFile (presets->getPresetFilePath (key), KvPresetManager::maxPresetFileBytes);
        if (! contents.ok())
            return;

        juce::MemoryInputStream in (contents.data, false);
        const ksl::Reader root (in);
        const auto riff = root.openElement (kvrec::id::sequencer[std::min<int> (riffIndex, KvManager::numRiffs - 1)]);

        // Read into temporaries: a list cut short or longer than a riff holds (the note list
        // refuses a 129th note) changes nothing.
        KvStep steps[kvMaxSteps];
        std::copy (std::begin (stepsOut), std::end (stepsOut), std::begin (steps));
        kvrec::readStepList (riff.openElement (kvrec::id::steps), kvrec::id::pattern, steps);

        KvNoteList readNotes;
        kvrec::readNotesElement (riff.openElement (kvrec::id::notes), readNotes);

        std::copy (std::begin (steps), std::end (steps), std::begin (stepsOut));
        notesOut = readNotes;
    }
    catch (const std::exception&)
    {
    }
}
