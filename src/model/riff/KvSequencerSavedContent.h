#pragma once

// What a riff held before a generation or an infinity pass changed it: enough to put back the
// locked notes and the content of locked gate-grid blocks afterwards (keepLockedContent).

#include "model/generate/KvGenreGenerator.h"
#include "model/manager/KvManager.h"
#include "model/riff/KvSequencer.h"

#include <algorithm>
#include <iterator>
#include <vector>

struct KvSequencer::SavedContent
{
    KvStep steps[kvMaxSteps];
    KvNoteList notes;
    std::vector<KvBendSegment> bends;
    std::uint8_t volumeLane[kvMaxSteps];
    bool volumeLaneExcluded[kvMaxSteps];
    std::vector<ArticulatedNote> articulatedBefore;
    std::uint8_t stepCount = 32;
    std::uint8_t blockCount = 8;

    SavedContent (const KvSequencer& riff, bool withBends)
        : notes (riff.notes), articulatedBefore (getArticulatedNotes (riff)), stepCount (riff.stepCount),
          blockCount (riff.manager.gategridBlocksCount.load())
    {
        std::copy (std::begin (riff.steps), std::end (riff.steps), std::begin (steps));
        std::copy (std::begin (riff.volumeLane), std::end (riff.volumeLane), std::begin (volumeLane));
        std::copy (std::begin (riff.volumeLaneExcluded), std::end (riff.volumeLaneExcluded),
                   std::begin (volumeLaneExcluded));

        if (withBends)
            bends = riff.bends;
    }
};
