#pragma once

// The seed corpus of fuzz_load_state: valid streams of every record the target reads. Built
// from fully determined content, so the committed files can be checked against the writers.

#include "library/KvRecordLists.h"
#include "library/StateRecordFixture.h"

#include <string>
#include <utility>
#include <vector>

namespace lurvex::fuzz
{
inline std::vector<std::pair<std::string, juce::MemoryBlock>> stateSeedStreams()
{
    using namespace staterec;
    namespace id = kvrec::id;

    ManagerHolder holder;
    makeBusyState (holder.manager, 0);
    for (int i = 0; i < KvManager::numRiffs; ++i)
        makeBusyRiff (holder.riff (i), i, 3 + i); // short note lists keep the seeds small

    std::vector<std::pair<std::string, juce::MemoryBlock>> seeds;
    seeds.emplace_back ("busy-state", stateOf (holder.manager));
    makeBusyRemixes (holder.manager, 2);
    seeds.emplace_back ("performance-element", writeRoot ([&] (ksl::Writer& w) { holder.manager.performanceManager.serialize_V2 (w); }));
    seeds.emplace_back ("riff-record", writeRoot ([&] (ksl::Writer& w) { holder.riff (2).serialize_V2 (w); }));
    seeds.emplace_back ("snapshot-record", writeRoot ([&] (ksl::Writer& w) {
                            KvSequencerState::serialize (w, KvSequencer::getState (holder.manager, holder.riff (3)));
                        }));
    seeds.emplace_back ("snapshots-in-riff-elements", writeRoot ([&] (ksl::Writer& w) {
                            for (int i = 0; i < KvManager::numRiffs; ++i)
                            {
                                auto element = w.openElement (id::sequencer[i]);
                                KvSequencerState::serialize (element, KvSequencer::getState (holder.manager, holder.riff (i)));
                            }
                        }));
    return seeds;
}
} // namespace lurvex::fuzz
