#include "model/generate/KvPerformanceManager.h"

#include "engine/KvPlayhead.h"
#include "model/manager/KvManager.h"
#include "model/riff/KvSequencer.h"

#include <algorithm>
#include <numeric>

namespace
{
// Shared by every empty slot; never released while a manager lives.
const std::shared_ptr<const KvRemixStates>& defaultRemixStates()
{
    static const auto states = std::make_shared<const KvRemixStates>();
    return states;
}

// Riffs and sequencer keyboards: the key of each pitch class. C is the all-riffs key, the other
// white keys riffs 1 to 6, black keys nothing.
constexpr int allRiffsKey = 6;
constexpr int noKey = -1;
constexpr int riffKeyOfPitchClass[12] = { allRiffsKey, noKey, 0, noKey, 1, 2, noKey, 3, noKey, 4, noKey, 5 };

// How long a delivery of a generated slot waits per slot number.
constexpr int deliveryStepMs = 15;

bool inZone (const KeyboardZone& zone, int note, int channel)
{
    // In int: a zone near the top of the keyboard must not wrap around.
    return note >= (int) zone.lowestKey && note < (int) zone.lowestKey + (int) zone.span
        && (zone.channel == 0 || (int) zone.channel == channel);
}

template <std::size_t N>
bool anySet (const std::array<std::atomic<bool>, N>& keys)
{
    for (const auto& k : keys)
        if (k.load())
            return true;
    return false;
}

bool sameStepsAndNotes (const KvSequencerState& a, const KvSequencerState& b)
{
    return std::equal (std::begin (a.steps), std::end (a.steps), std::begin (b.steps))
        && a.notes.size() == b.notes.size() && std::equal (a.notes.begin(), a.notes.end(), b.notes.begin());
}
} // namespace

RemixSlot::RemixSlot() : states (defaultRemixStates()) {}

//==================================================================================================
KvPerformanceManager::KvPerformanceManager (KvManager& owner) : manager (&owner)
{
    for (auto& k : sequencerKeys)
        k.store (false);
    for (auto& k : riffKeys)
        k.store (false);
    for (auto& k : remixKeys)
        k.store (false);

    zones[Riffs] = { 36, 0, 12 };
    zones[Sequencer] = { 48, 0, 12 };
    zones[Remixes] = { 60, 0, 24 };
}

KvPerformanceManager::~KvPerformanceManager()
{
    *alive = false;
}

void KvPerformanceManager::KeyStateNotifier::handleAsyncUpdate()
{
    owner.listeners.call (&Listener::keyStatesChanged);
}

void KvPerformanceManager::notifyKeyStatesChanged()
{
    if (juce::MessageManager::existsAndIsCurrentThread())
        listeners.call (&Listener::keyStatesChanged);
    else
        keyStateNotifier.triggerAsyncUpdate();
}

std::uint8_t KvPerformanceManager::selectedRiffIndex() const
{
    return (std::uint8_t) std::min<int> (manager->selectedRiff.load(), numRiffs - 1);
}

bool KvPerformanceManager::isSelectedRiffRunning() const
{
    auto* riff = manager->sequencers[selectedRiffIndex()].get();

    if (riff == nullptr)
        return false;

    const juce::ScopedLock sl (riff->lock);
    return riff->running;
}

//==================================================================================================
// Keyboards

bool KvPerformanceManager::handleMidiMessage (const juce::MidiMessage& message)
{
    const auto* raw = message.getRawData();
    const int size = message.getRawDataSize();

    if (raw == nullptr || size < 2)
        return false;

    const int type = raw[0] & 0xf0;

    if (type != 0x90 && type != 0x80)
        return false;

    const int channel = (raw[0] & 0x0f) + 1;
    const int note = raw[1] & 0x7f;
    const bool press = type == 0x90 && size >= 3 && raw[2] != 0;

    const auto z = getKeyboardZones();

    if (! inZone (z[Riffs], note, channel) && ! inZone (z[Sequencer], note, channel) && ! inZone (z[Remixes], note, channel))
        return false;

    // The audio thread (incoming MIDI) and the message thread (remix key clicks) both come here; a
    // key's read-modify-write of the key states and its slot store or recall must not interleave.
    // The callback lock comes first, as everywhere: the audio thread already holds it (re-entrant),
    // and a recall on the message thread takes it anyway.
    const juce::ScopedLock cl (manager->getCallbackLock());
    const juce::ScopedLock sl (lock);

    if (inZone (z[Riffs], note, channel))
        return handleRiffsKey (Riffs, note, press);

    if (inZone (z[Sequencer], note, channel))
        return handleRiffsKey (Sequencer, note, press);

    if (! inZone (z[Remixes], note, channel))
        return false;

    return handleRemixKey (note - (int) z[Remixes].lowestKey, press);
}

bool KvPerformanceManager::handleRiffsKey (PerformanceFeature feature, int note, bool press)
{
    const int key = riffKeyOfPitchClass[note % 12];

    if (key == noKey)
        return true;

    auto& keys = feature == Riffs ? riffKeys : sequencerKeys;
    auto& allKey = feature == Riffs ? riffsAllKey : sequencerAllKey;
    const bool hold = (feature == Riffs ? riffsHold : sequencerHold).load();

    auto anyHeld = [&] { return allKey.load() || anySet (keys); };
    const bool wasHeld = anyHeld();

    auto& state = key == allRiffsKey ? allKey : keys[(std::size_t) key];

    if (hold)
    {
        if (press)
            state.store (! state.load());
    }
    else
    {
        state.store (press);
    }

    if (isKeyboardMode())
    {
        if (! wasHeld)
            manager->playhead.setPosition (0);

        manager->playhead.setKeyboardPlaying (anyHeld());
    }

    notifyKeyStatesChanged();
    return true;
}

bool KvPerformanceManager::handleRemixKey (int slot, bool press)
{
    // A zone wider than the slots has keys that name no slot.
    if (slot < 0 || slot >= numRemixSlots)
        return true;

    const bool wasHeld = anyRemixKeyHeld.load();
    auto& state = remixKeys[(std::size_t) slot];

    if (remixesHold.load())
    {
        if (press)
            state.store (! state.load());
    }
    else
    {
        state.store (press);
    }

    anyRemixKeyHeld.store (anySet (remixKeys));

    if (press)
    {
        if (getRemixSlot ((std::uint32_t) slot).filled)
            applyRemix ((std::uint32_t) slot);
        else
            storeRemix ((std::uint32_t) slot);
    }

    if (isKeyboardMode())
    {
        if (! wasHeld)
            manager->playhead.setPosition (0);

        manager->playhead.setKeyboardPlaying (anyRemixKeyHeld.load());
    }

    notifyKeyStatesChanged();
    return true;
}

void KvPerformanceManager::updatePlayState (bool transportPlaying)
{
    applyDuePending();

    if (! transportPlaying && freePlay.exchange (false))
        notifyKeyStatesChanged();

    if (isKeyboardMode())
        return;

    if (transportPlaying && ! anySet (sequencerKeys) && ! freePlay.exchange (true))
        notifyKeyStatesChanged();
}

bool KvPerformanceManager::shouldRiffPlay (std::uint8_t riff, bool triggered) const noexcept
{
    if (riff >= numRiffs)
        return false;

    if (riffsAllKey.load() || sequencerAllKey.load() || anyRemixKeyHeld.load())
        return true;

    const bool held = riffKeys[riff].load() || sequencerKeys[riff].load();

    if (held)
        return true;

    const bool anyHeld = isAnyRiffKeyHeld();

    if (sequencerMode.load() == KvSequencerMode::Playback && freePlay.load())
        return ! anyHeld;

    // An audition or preview plays riffs while the transport stands; only held keys restrict it.
    return triggered && ! anyHeld;
}

bool KvPerformanceManager::isAnyRiffKeyHeld() const noexcept
{
    return anySet (riffKeys) || anySet (sequencerKeys);
}

bool KvPerformanceManager::forcesAllBlocks (std::uint8_t riff) const noexcept
{
    return riff < numRiffs && (riffsAllKey.load() || riffKeys[riff].load());
}

void KvPerformanceManager::setSequencerMode (KvSequencerMode mode)
{
    if (mode == sequencerMode.load())
        return;

    const juce::ScopedLock sl (lock);
    sequencerMode.store (mode);
    listeners.call (&Listener::sequencerModeChanged, mode);
    manager->pushHostParameter (kvMidiCommandId ("trigger-mode"));
}

void KvPerformanceManager::resetKeyStates (bool stopKeyboardPlaying)
{
    {
        const juce::ScopedLock sl (lock);

        for (auto& k : riffKeys)
            k.store (false);
        riffsAllKey.store (false);

        for (auto& k : sequencerKeys)
            k.store (false);
        sequencerAllKey.store (false);

        for (auto& k : remixKeys)
            k.store (false);
        anyRemixKeyHeld.store (false);
    }

    // After the lock: the transport tells its own listeners.
    if (stopKeyboardPlaying)
        manager->playhead.setKeyboardPlaying (false);

    notifyKeyStatesChanged();
}

void KvPerformanceManager::setTriggerHold (bool hold)
{
    if (hold == triggerHold.load())
        return;

    {
        const juce::ScopedLock sl (lock);
        triggerHold.store (hold);
        listeners.call (&Listener::triggerHoldChanged, hold);
        manager->pushHostParameter (kvMidiCommandId ("trigger-hold"));
    }

    resetKeyStates (true);
}

void KvPerformanceManager::setRiffsHold (bool hold)
{
    if (hold == riffsHold.load())
        return;

    {
        const juce::ScopedLock sl (lock);
        riffsHold.store (hold);
        listeners.call (&Listener::riffsHoldChanged, hold);
    }

    resetKeyStates (isKeyboardMode());
}

void KvPerformanceManager::setSequencerHold (bool hold)
{
    if (hold == sequencerHold.load())
        return;

    {
        const juce::ScopedLock sl (lock);
        sequencerHold.store (hold);
        listeners.call (&Listener::sequencerHoldChanged, hold);
    }

    resetKeyStates (isKeyboardMode());
}

void KvPerformanceManager::setRemixesHold (bool hold)
{
    if (hold == remixesHold.load())
        return;

    {
        const juce::ScopedLock sl (lock);
        remixesHold.store (hold);
        listeners.call (&Listener::remixesHoldChanged, hold);
    }

    resetKeyStates (isKeyboardMode());
}

void KvPerformanceManager::setRemixQuantize (bool quantize)
{
    if (quantizeRemixes.exchange (quantize) != quantize)
        listeners.call (&Listener::remixQuantizeChanged, quantize);
}

std::array<KeyboardZone, KvPerformanceManager::numZones> KvPerformanceManager::getKeyboardZones() const
{
    const juce::SpinLock::ScopedLockType sl (zoneLock);
    return zones;
}

void KvPerformanceManager::setKeyboardZones (const std::array<KeyboardZone, numZones>& newZones, bool notify)
{
    {
        const juce::SpinLock::ScopedLockType sl (zoneLock);
        zones = newZones;
    }

    if (notify)
        listeners.call (&Listener::keyboardZonesChanged);
}

void KvPerformanceManager::setKeyboardZoneChannel (std::uint8_t feature, std::uint8_t channel)
{
    if (feature >= numZones)
        return;

    {
        const juce::SpinLock::ScopedLockType sl (zoneLock);
        zones[feature].channel = (std::uint8_t) juce::jmin (16, (int) channel);
    }

    listeners.call (&Listener::keyboardZonesChanged);
}

void KvPerformanceManager::setKeyboardZoneStart (std::uint8_t feature, int lowestKey)
{
    if (feature >= numZones)
        return;

    auto z = getKeyboardZones();
    const auto requested = (std::uint8_t) juce::jlimit (0, 127, lowestKey);
    const auto oldStart = z[feature].lowestKey;

    // A zone already starting there swaps places with the moved one.
    for (int i = 0; i < numZones; ++i)
    {
        if (i != feature && z[(std::size_t) i].lowestKey == requested)
        {
            z[(std::size_t) i].lowestKey = oldStart;
            break;
        }
    }

    z[feature].lowestKey = requested;

    std::array<int, numZones> order { 0, 1, 2 };
    std::stable_sort (order.begin(), order.end(),
                      [&z] (int a, int b) { return z[(std::size_t) a].lowestKey < z[(std::size_t) b].lowestKey; });

    int shift = 0;

    for (std::size_t k = 1; k < order.size(); ++k)
    {
        const auto& previous = z[(std::size_t) order[k - 1]];
        auto& zone = z[(std::size_t) order[k]];

        while ((int) zone.lowestKey + shift < (int) previous.lowestKey + (int) previous.span)
            shift += 12;

        zone.lowestKey = (std::uint8_t) (zone.lowestKey + shift);
    }

    setKeyboardZones (z, true);
}

//==================================================================================================
// Remix slots

RemixSlot KvPerformanceManager::getRemixSlot (std::uint32_t slot) const
{
    if (slot >= (std::uint32_t) numRemixSlots)
        return {};

    const juce::SpinLock::ScopedLockType sl (slotLock);
    return remixSlots[slot];
}

void KvPerformanceManager::replaceSlot (std::uint32_t slot, RemixSlot newSlot)
{
    if (newSlot.states == nullptr)
        newSlot.states = defaultRemixStates();

    {
        const juce::SpinLock::ScopedLockType sl (slotLock);
        std::swap (remixSlots[slot], newSlot);

        // The audio thread may still hold the set just replaced: keep it until nobody does.
        if (newSlot.states != defaultRemixStates() && newSlot.states != remixSlots[slot].states)
            retiredStates.push_back (std::move (newSlot.states));
    }

    releaseRetiredStates();
}

void KvPerformanceManager::releaseRetiredStates()
{
    // Released off the audio thread only, so the audio thread never frees a set.
    if (! juce::MessageManager::existsAndIsCurrentThread())
        return;

    std::vector<std::shared_ptr<const KvRemixStates>> released;

    {
        const juce::SpinLock::ScopedLockType sl (slotLock);

        // Only slots hand sets out, and a retired set is in none: a count of one is final.
        for (auto it = retiredStates.begin(); it != retiredStates.end();)
        {
            if (it->use_count() == 1)
            {
                released.push_back (std::move (*it));
                it = retiredStates.erase (it);
            }
            else
            {
                ++it;
            }
        }
    }
}

void KvPerformanceManager::setRemixSlot (std::uint32_t slot, RemixSlot newSlot)
{
    if (slot < (std::uint32_t) numRemixSlots)
        replaceSlot (slot, std::move (newSlot));
}

void KvPerformanceManager::setRemixLocked (std::uint32_t slot, bool locked)
{
    if (slot >= (std::uint32_t) numRemixSlots)
        return;

    {
        const juce::SpinLock::ScopedLockType sl (slotLock);

        if (remixSlots[slot].locked == locked)
            return;

        remixSlots[slot].locked = locked;
    }

    listeners.call (&Listener::remixStateChanged, selectedRiffIndex());
}

void KvPerformanceManager::setSelectedRemix (std::int32_t slot)
{
    selectedRemix.store (slot >= 0 && slot < numRemixSlots ? slot : -1);
}

KvRemixStates KvPerformanceManager::captureCurrentStates() const
{
    KvRemixStates states;

    for (std::size_t i = 0; i < states.size(); ++i)
        if (auto* riff = manager->sequencers[i].get())
            states[i] = KvSequencer::getState (*manager, *riff);

    return states;
}

void KvPerformanceManager::storeRemix (std::uint32_t slot)
{
    if (slot >= (std::uint32_t) numRemixSlots || getRemixSlot (slot).locked)
        return;

    RemixSlot stored;
    stored.filled = true;
    stored.userStored = true;
    stored.fullState = true;
    stored.states = std::make_shared<const KvRemixStates> (captureCurrentStates());

    {
        // Locked while the riffs were being copied: the lock wins.
        const juce::SpinLock::ScopedLockType sl (slotLock);

        if (remixSlots[slot].locked)
            return;
    }

    replaceSlot (slot, std::move (stored));
    listeners.call (&Listener::remixStored, selectedRiffIndex(), (int) slot);
}

void KvPerformanceManager::clearRemix (int slot)
{
    if (slot < 0 || slot >= numRemixSlots)
        return;

    const auto current = getRemixSlot ((std::uint32_t) slot);

    if (current.locked)
    {
        setRemixLocked ((std::uint32_t) slot, false);
        return;
    }

    if (! current.filled)
        return;

    replaceSlot ((std::uint32_t) slot, RemixSlot {});

    auto expected = (std::int32_t) slot;
    selectedRemix.compare_exchange_strong (expected, -1);

    listeners.call (&Listener::remixCleared, selectedRiffIndex(), slot);
}

void KvPerformanceManager::clearAllRemixes()
{
    for (int slot = 0; slot < numRemixSlots; ++slot)
    {
        const auto current = getRemixSlot ((std::uint32_t) slot);

        if (current.filled && ! current.locked)
            clearRemix (slot);
    }
}

bool KvPerformanceManager::isRemixUnchanged (std::uint32_t slot) const
{
    const auto selected = selectedRemix.load();

    if (slot >= (std::uint32_t) numRemixSlots || selected < 0 || (std::uint32_t) selected != slot)
        return false;

    const auto current = getRemixSlot (slot);

    if (! current.filled)
        return false;

    for (std::size_t i = 0; i < (std::size_t) numRiffs; ++i)
    {
        auto* riff = manager->sequencers[i].get();

        if (riff == nullptr)
            continue;

        const auto now = KvSequencer::getState (*manager, *riff);
        const auto& stored = (*current.states)[i];

        if (current.fullState ? now != stored : ! sameStepsAndNotes (now, stored))
            return false;
    }

    return true;
}

//==================================================================================================
// Applying a slot

void KvPerformanceManager::applyRemix (std::uint32_t slot)
{
    if (slot >= (std::uint32_t) numRemixSlots)
        return;

    const auto copy = getRemixSlot (slot);

    if (! copy.filled)
        return;

    if (! quantizeRemixes.load() || ! isSelectedRiffRunning())
        applyNow (*copy.states, (std::int32_t) slot, copy.fullState);
    else
        schedulePending (copy, (std::int32_t) slot);
}

void KvPerformanceManager::applyNow (const KvRemixStates& states, std::int32_t slot, bool fullState)
{
    // A quantised press still waiting (its riff stopped before the step) must not undo this one
    // when that riff runs again.
    {
        PendingRemix dropped;
        takePending (dropped);
    }

    // The audio thread opens no undo transaction (recording one copies all six riffs); it sits
    // between two sub-blocks here, holding no riff lock, so it takes them one at a time in order.
    if (! juce::MessageManager::existsAndIsCurrentThread())
    {
        applyStates (states, slot, fullState);
        return;
    }

    // One undo step, and no block renders half-applied riffs.
    const juce::ScopedLock cl (manager->getCallbackLock());
    const KvUndoTransaction transaction (manager->undoHistory);
    applyStates (states, slot, fullState);
}

void KvPerformanceManager::applyStates (const KvRemixStates& states, std::int32_t slot, bool fullState)
{
    for (std::size_t i = 0; i < states.size(); ++i)
        if (auto* riff = manager->sequencers[i].get())
            KvSequencer::setState (*manager, *riff, states[i], ! fullState);

    selectedRemix.store (slot);
    listeners.call (&Listener::remixStateChanged, selectedRiffIndex());
}

void KvPerformanceManager::schedulePending (const RemixSlot& slotCopy, std::int32_t slot)
{
    const auto riffIndex = selectedRiffIndex();
    auto* riff = manager->sequencers[riffIndex].get();

    if (riff == nullptr)
        return;

    // A press on the message thread records the riffs as they are now: the application itself
    // happens on the audio thread, where no transaction opens.
    if (juce::MessageManager::existsAndIsCurrentThread())
    {
        const KvUndoTransaction transaction (manager->undoHistory);
    }

    PendingRemix replaced;

    {
        const juce::SpinLock::ScopedLockType sl (pendingLock);
        replaced = std::move (pending);
        pending = { slotCopy.states, slot, slotCopy.fullState, riffIndex };
        pendingDue.store (false);
    }

    // Captures two words: the action is stored in place, without allocating.
    const juce::ScopedLock sl (riff->lock);
    riff->pendingStepAction = [this, riffIndex] { onRiffStep (riffIndex); };
}

bool KvPerformanceManager::takePending (PendingRemix& out)
{
    const juce::SpinLock::ScopedLockType sl (pendingLock);

    if (pending.states == nullptr)
        return false;

    out = std::move (pending);
    pending = {};
    pendingDue.store (false);
    return true;
}

void KvPerformanceManager::onRiffStep (std::uint8_t riffIndex)
{
    {
        const juce::SpinLock::ScopedLockType sl (pendingLock);

        // Replaced since by a press while another riff was selected: that riff's step starts it.
        if (pending.states == nullptr || pending.riff != riffIndex)
            return;
    }

    // This runs inside the riff's rendering, with its lock held. Waiting here for another riff's
    // lock could deadlock against a thread that holds that one and waits for ours (a MONO block
    // switch), so the locks are only tried, in riff order; when one is busy the application moves
    // to the start of the next block, where the audio thread holds no riff lock.
    std::array<bool, numRiffs> riffEntered {};
    std::array<bool, numRiffs> diceEntered {};
    bool all = true;

    for (std::size_t i = 0; i < (std::size_t) numRiffs && all; ++i)
    {
        auto* riff = manager->sequencers[i].get();

        if (riff == nullptr)
            continue;

        riffEntered[i] = riff->lock.tryEnter();
        diceEntered[i] = riffEntered[i] && riff->dice.lock.tryEnter();
        all = riffEntered[i] && diceEntered[i];
    }

    if (all)
    {
        PendingRemix p;

        if (takePending (p))
            applyStates (*p.states, p.slot, p.fullState);
    }
    else
    {
        pendingDue.store (true);
    }

    for (int i = numRiffs - 1; i >= 0; --i)
    {
        auto* riff = manager->sequencers[(std::size_t) i].get();

        if (diceEntered[(std::size_t) i])
            riff->dice.lock.exit();
        if (riffEntered[(std::size_t) i])
            riff->lock.exit();
    }
}

void KvPerformanceManager::applyDuePending()
{
    if (! pendingDue.load())
        return;

    PendingRemix p;

    if (takePending (p))
        applyStates (*p.states, p.slot, p.fullState);
}

//==================================================================================================
// Generation

void KvPerformanceManager::generateRemixes()
{
    const auto current = captureCurrentStates();
    const bool randomLink = manager->gategridRandomLink.load();
    const auto blockCount = manager->gategridBlocksCount.load();

    juce::Random gridRandom; // seeded at random, shared by every slot of this run

    // Every delivery is timed from one start, whatever order the slots are computed in.
    const auto startMs = juce::Time::getMillisecondCounter();
    auto deliveries = std::make_shared<std::vector<PendingDelivery>>();

    std::vector<std::int32_t> order ((std::size_t) numRemixSlots - 1);
    std::iota (order.begin(), order.end(), 1);
    shuffleIndices (order);
    order.insert (order.begin(), 0);

    for (const auto slot : order)
    {
        if (getRemixSlot ((std::uint32_t) slot).locked)
            continue;

        auto expected = slot;
        selectedRemix.compare_exchange_strong (expected, -1);

        auto states = std::make_shared<KvRemixStates> (current);

        if (slot != 0)
        {
            for (std::size_t i = 0; i < states->size(); ++i)
            {
                auto* riff = manager->sequencers[i].get();

                if (riff == nullptr)
                    continue;

                auto& state = (*states)[i];
                KvStep steps[kvMaxSteps];
                std::copy (std::begin (state.steps), std::end (state.steps), std::begin (steps));
                KvNoteList notes = state.notes;

                riff->dice.remix (steps, notes);

                bool lockedBlocks[16];
                for (int b = 0; b < 16; ++b)
                    lockedBlocks[b] = state.gategridLocks[b] != 0;

                copyStepsInGategridBlocks (steps, state.steps, lockedBlocks, state.stepsCount, blockCount);
                mergeNotesInGategridBlocks (notes, state.notes, lockedBlocks, state.stepsCount, blockCount);

                std::copy (std::begin (steps), std::end (steps), std::begin (state.steps));
                state.notes = notes;
            }

            if (randomLink)
                randomizeRemixGategrids (*manager, *states, gridRandom);
        }

        deliveries->push_back ({ slot, std::move (states) });
    }

    std::sort (deliveries->begin(), deliveries->end(),
               [] (const PendingDelivery& a, const PendingDelivery& b) { return a.slot < b.slot; });
    scheduleDelivery (deliveries, 0, startMs);
}

// One delivery waits for the one before it, so a busy message thread can delay the slots but
// never reorder them.
void KvPerformanceManager::scheduleDelivery (std::shared_ptr<std::vector<PendingDelivery>> deliveries,
                                             std::size_t index, juce::uint32 startMs)
{
    if (index >= deliveries->size())
        return;

    const auto dueMs = startMs + (juce::uint32) ((*deliveries)[index].slot * deliveryStepMs);
    const auto nowMs = juce::Time::getMillisecondCounter();
    const int waitMs = dueMs > nowMs ? (int) (dueMs - nowMs) : 0;

    std::weak_ptr<bool> token = alive;

    juce::Timer::callAfterDelay (waitMs, [this, token, deliveries, index, startMs] {
        if (token.lock() == nullptr)
            return;

        auto& next = (*deliveries)[index];
        deliverRemix (next.slot, std::move (next.states));
        scheduleDelivery (deliveries, index + 1, startMs);
    });
}

void KvPerformanceManager::deliverRemix (std::int32_t slot, std::shared_ptr<const KvRemixStates> states)
{
    if (slot < 0 || slot >= numRemixSlots)
        return;

    // A slot locked while its remix was on the way keeps what it holds.
    if (getRemixSlot ((std::uint32_t) slot).locked)
        return;

    RemixSlot delivered;
    delivered.filled = true;
    delivered.fullState = true;
    delivered.userStored = false;
    delivered.states = std::move (states);

    replaceSlot ((std::uint32_t) slot, std::move (delivered));
    listeners.call (&Listener::remixStored, selectedRiffIndex(), (int) slot);
}
