#pragma once

#include "model/core/KvDomainConstants.h"
#include "model/core/KvListenerList.h"
#include "model/riff/KvSequencerState.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

class KvManager;

namespace ksl
{
class Writer;
class Reader;
} // namespace ksl

// Who starts the riffs: the transport, or held keys of the performance keyboards.
enum class KvSequencerMode : std::uint8_t
{
    Playback = 0,
    Keyboard = 1,
};

// One keyboard's note zone.
struct KeyboardZone
{
    std::uint8_t lowestKey = 0; // MIDI note
    std::uint8_t channel = 0;   // 1..16, 0 = any channel
    std::uint8_t span = 0;      // number of keys

    bool operator== (const KeyboardZone& o) const noexcept
    {
        return lowestKey == o.lowestKey && channel == o.channel && span == o.span;
    }
    bool operator!= (const KeyboardZone& o) const noexcept { return ! (*this == o); }
};

// The six riff snapshots of a remix slot, riff 1 first. Never changed once built: a slot that
// changes gets a new set, so a reader holding the old one never sees a half-written slot.
using KvRemixStates = std::array<KvSequencerState, kvNumRiffs>;

// One of the 24 remix slots.
struct RemixSlot
{
    bool filled = false;                         // holds six snapshots
    bool locked = false;                         // generation and clear-all leave it alone, store refuses it, clear unlocks it
    bool userStored = false;                     // filled by storing the riffs rather than by generation
    bool fullState = false;                      // applying sets the whole riff state, or only steps, velocity lane and notes
    std::shared_ptr<const KvRemixStates> states; // never null: six default snapshots when empty

    RemixSlot();
};

// Plays the six riffs and the 24 remix slots live from a MIDI keyboard or the on-screen keyboards:
// the trigger mode, the hold switches, the keyboard zones, the key states the riffs ask whether they
// sound, and the remix slots. One lives in the central manager.
//
// Threads: handleMidiMessage and updatePlayState run on the audio thread inside the block (the
// remixes keyboard also calls handleMidiMessage on the message thread for clicks); the other
// operations run on the message thread. Key states, holds, mode and the selected remix are atomics
// the riffs read while rendering. The slot array is read by the audio thread as whole slots copied
// under a short spin lock; the message thread builds new snapshot sets outside it and swaps them in.
class KvPerformanceManager
{
public:
    // The three keyboards, also the index of their zones.
    enum PerformanceFeature : std::uint8_t
    {
        Riffs = 0,
        Sequencer = 1,
        Remixes = 2,
    };

    static constexpr int numRiffs = kvNumRiffs;
    static constexpr int numRemixSlots = 24;
    static constexpr int numZones = 3;

    // Callbacks reach the message thread only: direct there, posted from any other thread.
    class Listener
    {
    public:
        virtual void remixQuantizeChanged (bool) {}
        virtual void sequencerModeChanged (KvSequencerMode) {}
        virtual void triggerHoldChanged (bool) {}
        virtual void riffsHoldChanged (bool) {}
        virtual void sequencerHoldChanged (bool) {}
        virtual void remixesHoldChanged (bool) {}
        virtual void remixStored (std::uint8_t /*selectedRiff*/, int /*slot*/) {}
        virtual void remixCleared (std::uint8_t /*selectedRiff*/, int /*slot*/) {}
        virtual void remixStateChanged (std::uint8_t /*selectedRiff*/) {}
        virtual void keyStatesChanged() {}
        virtual void keyboardZonesChanged() {}

    protected:
        ~Listener() = default;
    };

    explicit KvPerformanceManager (KvManager& owner);
    ~KvPerformanceManager();

    KvPerformanceManager (const KvPerformanceManager&) = delete;
    KvPerformanceManager& operator= (const KvPerformanceManager&) = delete;

    //==============================================================================================
    // Keyboards

    // Every incoming message after MIDI learn; true when consumed. Only note-ons and note-offs on
    // one of the three zones are consumed. Any thread: a consumed note runs under the callback lock
    // and then this manager's lock.
    bool handleMidiMessage (const juce::MidiMessage& message);

    // Once per block, on the audio thread, with the transport's playing flag. Also the point where
    // a quantised remix that could not be applied at its step is applied.
    void updatePlayState (bool transportPlaying);

    void setSequencerMode (KvSequencerMode mode);
    KvSequencerMode getSequencerMode() const noexcept { return sequencerMode.load(); }
    bool isKeyboardMode() const noexcept { return sequencerMode.load() == KvSequencerMode::Keyboard; }

    // Releases every held and latched key.
    void resetKeyStates (bool stopKeyboardPlaying);

    // A hold change releases every key (stopping keyboard playback in the Keyboard mode).
    void setTriggerHold (bool hold);
    void setRiffsHold (bool hold);
    void setSequencerHold (bool hold);
    void setRemixesHold (bool hold);
    void setRemixQuantize (bool quantize);

    // Moves one zone; the others step aside by whole octaves so that no two overlap.
    void setKeyboardZoneStart (std::uint8_t feature, int lowestKey);
    std::array<KeyboardZone, numZones> getKeyboardZones() const;
    // One zone's channel (0 any, 1..16; larger values are clamped), under the zone lock that the
    // audio thread reads the zones with; announces the change.
    void setKeyboardZoneChannel (std::uint8_t feature, std::uint8_t channel);
    // Replaces all three zones as they are (a state load); announces only when asked to.
    void setKeyboardZones (const std::array<KeyboardZone, numZones>& newZones, bool notify);

    // What the riffs ask while rendering (no lock). triggered: the riff is auditioned or previewed.
    bool shouldRiffPlay (std::uint8_t riff, bool triggered) const noexcept;
    // Whether a riff key (D to B) is held on the riffs or the sequencer keyboard.
    bool isAnyRiffKeyHeld() const noexcept;
    // Whether a held key forces every gate-grid block of the riff on.
    bool forcesAllBlocks (std::uint8_t riff) const noexcept;

    //==============================================================================================
    // Remix slots (slot numbers 0..23; others are ignored)

    void storeRemix (std::uint32_t slot);
    void clearRemix (int slot);
    void clearAllRemixes();
    bool isRemixUnchanged (std::uint32_t slot) const;

    // Fills every unlocked slot: slot 0 with the riffs as they are, the others with remixes of them.
    // Computed on the calling thread; each slot is delivered on the message thread slot x 15 ms later.
    void generateRemixes();

    // Puts a filled slot's snapshots into the riffs: at once, or with remix quantize on while the
    // selected riff runs, at that riff's next step. What a press of the slot's key does.
    void applyRemix (std::uint32_t slot);

    // Whole-slot access for the keyboards and the state file. A slot is copied and replaced as one
    // unit; setRemixSlot announces nothing.
    RemixSlot getRemixSlot (std::uint32_t slot) const;
    void setRemixSlot (std::uint32_t slot, RemixSlot newSlot);
    void setRemixLocked (std::uint32_t slot, bool locked);

    // The six riffs as they are now (a default snapshot for a riff that does not exist).
    KvRemixStates captureCurrentStates() const;

    void setSelectedRemix (std::int32_t slot);

    //==============================================================================================
    // The performanceManager element of the state and preset streams (KvPerformanceRecord.cpp).
    // Reading throws ksl::SerializationError, having changed nothing, when a required entry is
    // missing or damaged; a remix slot whose riffs cannot be read comes back empty.

    void serialize_V2 (ksl::Writer& writer) const;
    void deserialize_V2 (const ksl::Reader& reader);

    //==============================================================================================
    // Fields, in declaration order

    juce::MidiKeyboardState keyboardState;
    KvManager* const manager;
    // Guards mode, hold and key-state changes, and serialises handleMidiMessage between the audio
    // and the message thread. Taken after the processor's callback lock, never before it.
    juce::CriticalSection lock;

    std::atomic<KvSequencerMode> sequencerMode { KvSequencerMode::Playback };
    std::atomic<bool> triggerHold { false };
    std::atomic<bool> riffsHold { false };
    std::atomic<bool> sequencerHold { false };
    std::atomic<bool> remixesHold { false };
    std::array<std::atomic<bool>, numRiffs> sequencerKeys;
    std::atomic<bool> sequencerAllKey { false };
    std::atomic<bool> freePlay { false };

private:
    std::array<KeyboardZone, numZones> zones;
    mutable juce::SpinLock zoneLock;

public:
    std::array<std::atomic<bool>, numRiffs> riffKeys;
    std::atomic<bool> riffsAllKey { false };
    std::array<std::atomic<bool>, numRemixSlots> remixKeys;
    std::atomic<bool> anyRemixKeyHeld { false };

private:
    std::array<RemixSlot, numRemixSlots> remixSlots;
    mutable juce::SpinLock slotLock;

public:
    std::atomic<std::int32_t> selectedRemix { -1 };
    std::atomic<bool> quantizeRemixes { false };

    KvListenerList<Listener> listeners;

private:
    // A slot application waiting for the selected riff's next step.
    struct PendingRemix
    {
        std::shared_ptr<const KvRemixStates> states;
        std::int32_t slot = -1;
        bool fullState = false;
        std::uint8_t riff = 0; // the riff whose step starts it
    };

    // Key-state announcements from the audio thread: one pending message at a time, so a burst of
    // key events neither allocates nor floods the message queue; the keyboards re-read every key.
    struct KeyStateNotifier final : juce::AsyncUpdater
    {
        explicit KeyStateNotifier (KvPerformanceManager& o) : owner (o) {}
        ~KeyStateNotifier() override { cancelPendingUpdate(); }
        void handleAsyncUpdate() override;
        KvPerformanceManager& owner;
    };

    void notifyKeyStatesChanged();

    bool handleRiffsKey (PerformanceFeature feature, int note, bool press);
    bool handleRemixKey (int slot, bool press);

    void applyNow (const KvRemixStates& states, std::int32_t slot, bool fullState);
    void applyStates (const KvRemixStates& states, std::int32_t slot, bool fullState);
    void schedulePending (const RemixSlot& slotCopy, std::int32_t slot);
    void onRiffStep (std::uint8_t riff);
    void applyDuePending();
    bool takePending (PendingRemix& out);
    void deliverRemix (std::int32_t slot, std::shared_ptr<const KvRemixStates> states);

    struct PendingDelivery
    {
        std::int32_t slot = 0;
        std::shared_ptr<const KvRemixStates> states;
    };
    void scheduleDelivery (std::shared_ptr<std::vector<PendingDelivery>> deliveries, std::size_t index,
                           juce::uint32 startMs);

    // Swaps a slot in under the spin lock; the set it replaced is released on this thread later,
    // once nobody else holds it.
    void replaceSlot (std::uint32_t slot, RemixSlot newSlot);
    void releaseRetiredStates();

    std::uint8_t selectedRiffIndex() const;
    bool isSelectedRiffRunning() const;

    PendingRemix pending;
    mutable juce::SpinLock pendingLock;
    std::atomic<bool> pendingDue { false };

    std::vector<std::shared_ptr<const KvRemixStates>> retiredStates; // message thread only

    KeyStateNotifier keyStateNotifier { *this };
    std::shared_ptr<bool> alive = std::make_shared<bool> (true);
};

//==================================================================================================
// Remix gate-grid randomiser: new gate-grid patterns for the six snapshots of a generated remix.
// Honours every lock: a locked riff's row and every locked block keep their values.

void randomizeRemixGategrids (KvManager& manager, KvRemixStates& states, juce::Random& random);

// The MONO exclusivity step for one block column of the snapshots.
void keepOneRiffPerGategridBlock (KvManager& manager, KvRemixStates& states, std::uint8_t block, juce::Random& random);
