// libFuzzer target: a preset file from the user's folder, read by every operation that reads one
// (load, audition and its end, information entries, the tag test and rewrite, the Smart source).
// A damaged file may only give the load popup: a failed load leaves the working state as it was,
// and nothing escapes as an exception or crashes.
#include "engine/KvPlayhead.h"
#include "fuzz/StateFuzzHarness.h"
#include "library/KvPresetManager.h"
#include "library/StateRecordFixture.h"
#include "fuzz/ManagerFuzzTarget.h"

#include <juce_events/juce_events.h>

#include <cstdlib>

namespace
{
struct Target
{
    KvPlayhead playhead;
    KvManager manager { nullptr, playhead };
    juce::MemoryBlock baseline = lurvex::fuzz::settledBaseline (manager);
    KvPresetManager& presets = *manager.presetManager;
    juce::File file = presets.getPresetFilePath ("UFuzz");
};

Target* target = nullptr;
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    target = lurvex::fuzz::startManagerTarget<Target>();
    // The tag rewrite rescans the presets, and with the factory set that is some 300 files per
    // input, none of them the input: the scan then keeps to the user folder, where the input is.
    target->presets.factoryPresets.clear();
    target->presets.smartPresets.insert ("UFuzz");
    staterec::drainPopupCount (target->manager);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    auto& t = *target;
    if (! t.file.replaceWithData (data, size))
        std::abort();

    t.presets.loadPreset ("UFuzz", false);
    const bool loaded = staterec::drainPopupCount (t.manager) == 0;

    // The first preview keeps the working state aside as saved bytes before it loads anything:
    // after a failed load those are the bytes to compare with the baseline, with no save of our
    // own. Should an audition already be running, the stash was made before this input's load.
    const bool stashesWorkingState = t.presets.previewPresetKey.isEmpty();
    if (! loaded && ! stashesWorkingState && ! lurvex::fuzz::savesBaseline (t.manager, t.baseline))
        std::abort();

    t.presets.previewPreset ("UFuzz");
    if (! loaded && stashesWorkingState && t.presets.previewStash != t.baseline)
        std::abort(); // the failed load changed the working state
    const bool auditioned = t.presets.previewPresetKey == "UFuzz";
    t.presets.previewPreset ({});
    t.presets.readPresetInfo ("UFuzz");
    t.presets.presetHasTag ("UFuzz", 3);

    KvStep steps[kvMaxSteps];
    KvNoteList notes;
    t.manager.sequencers[2]->loadPresetNotes (steps, notes);

    const std::uint8_t tags[3] = { 1, 2, 3 };
    t.presets.setPresetTags ("UFuzz", tags);

    staterec::drainPopupCount (t.manager);
    // Only a load that succeeded changed the working state (a failed one is checked above to
    // leave it), and loading the baseline costs more than most inputs do.
    if (loaded || auditioned)
        lurvex::fuzz::loadManagerState (t.manager, t.baseline.getData(), t.baseline.getSize());
    return 0;
}
