#pragma once

// The performance manager element, read in two phases like the riff record: the whole element
// (remix slots and their nested streams included) is read into a KvPerformanceRecord first and
// applied only when that succeeded.

#include "model/generate/KvPerformanceManager.h"

#include <array>
#include <memory>
#include <optional>

namespace kvrec
{
struct KvPerformanceRecord
{
    struct Slot
    {
        enum class Form
        {
            NotMentioned, // the list holds no item for the slot: it stays as it is
            Empty,        // stored as empty
            Full,         // six whole snapshots
            Pattern,      // the steps and notes of six riffs, over the riffs as they are at apply time
            OneRiff,      // an older item: the steps and notes of one riff, over the riffs
            Unreadable    // marked filled, but no form of it reads: comes back empty
        };

        Form form = Form::NotMentioned;
        bool locked = false;
        bool userStored = false;
        std::uint8_t riff = 0; // OneRiff
        std::shared_ptr<KvRemixStates> states;
    };

    KvSequencerMode mode = KvSequencerMode::Playback;
    bool triggerHold = false, riffsHold = false, sequencerHold = false, remixesHold = false;
    std::array<Slot, KvPerformanceManager::numRemixSlots> slots;
    bool quantizeRemixes = false;
    std::int32_t selectedRemix = -1;
    std::optional<std::array<std::int32_t, KvPerformanceManager::numRiffs>> selectedRemixes;
    std::array<std::optional<KeyboardZone>, KvPerformanceManager::numZones> zones;
};

KvPerformanceRecord readPerformanceRecord (const ksl::Reader& element, const KvPerformanceManager& current);
// selectedRiff: the manager's selected riff, for the older per-riff selected remixes.
void applyPerformanceRecord (KvPerformanceManager& performance, const KvPerformanceRecord& record, std::uint8_t selectedRiff);

// A zone from a stream, limited to keys that exist and to the keys its keyboard has.
KeyboardZone limitedZone (int feature, KeyboardZone zone) noexcept;
} // namespace kvrec
