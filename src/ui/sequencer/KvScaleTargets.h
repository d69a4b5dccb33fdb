#pragma once

#include "model/core/KvNote.h"
#include "model/riff/KvSequencerState.h"

#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>

class KvManager;
class KvSequencer;

// What a scale preview may change in the six riffs, taken at one moment so that every preview
// starts again from it and a close puts it back. Each scale picker keeps one of its own: the riffs'
// shared stash fields belong to other features.
class KvScaleTargets
{
public:
    struct Target
    {
        std::uint8_t root = 0;
        std::uint16_t scaleId = 0;
        KvStep steps[kvMaxSteps];
        KvNoteList notes;
        juce::Range<int> pitchRange;
    };

    // Takes root, scale, steps, notes and pitch range of the six riffs (each under its own lock).
    void stash (KvManager& manager);
    // Puts them back under the processor's callback lock, announcing only what changed.
    void restore (KvManager& manager) const;
    // Whether the riffs differ from the snapshot in anything a preview changes.
    bool differ (KvManager& manager) const;
    // Sets the scale on the six riffs and fits their notes to it.
    static void apply (KvManager& manager, std::uint16_t id);
    // Puts the step records back, announcing them only when they changed.
    static void restoreSteps (KvSequencer& riff, const KvStep (&steps)[kvMaxSteps]);

    std::array<Target, 6> targets;
};
