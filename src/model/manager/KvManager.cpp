/*
 * Runs the shared part of the model: it builds and tears down the riffs, decides which of them an
 * action reaches and stores the settings they have in common. A setter typically normalises its
 * argument, returns when nothing would change, stores the value and then tells the listeners and,
 * in many cases, the host. The selection mask is the source from which the riffs' selection flags
 * and the all mode are refreshed, so it has to be stored first. Notices from the riffs and the
 * instrument arrive at the private listener methods at the end and are passed on from there.
 */
#include "model/manager/KvManager.h"

#include "engine/KvGlobalSettingsManager.h"
#include "library/KvPresetManager.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <vector>

namespace
{
// One bit for each of the six riffs. The selection code folds this full value to 0 before storing
// it, so "all riffs" has a single stored form.
constexpr std::uint8_t allRiffsBits = 0x3f;

juce::File applicationDataFolder()
{
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
        .getChildFile ("Brimsonwerk")
        .getChildFile ("Lurvex 4");
}

// For example, 0b010100 gives 2. An empty mask would give 0 as well, which is why the callers test
// for a non-zero mask first.
int lowestSetBit (std::uint8_t mask)
{
    for (int i = 0; i < KvManager::numRiffs; ++i)
        if ((mask >> i) & 1)
            return i;
    return 0;
}

bool speedsApproximatelyEqual (double a, double b)
{
    if (! std::isfinite (a) || ! std::isfinite (b))
        return a == b;

    // The tolerance grows with the larger operand: near 2.0 it is two DBL_EPSILON, about 4.4e-16.
    // The DBL_MIN test covers differences so close to zero that a relative tolerance is of no use.
    const double diff = std::abs (a - b);
    return diff <= DBL_MIN || diff <= std::max (std::abs (a), std::abs (b)) * DBL_EPSILON;
}
} // namespace

//==================================================================================================
KvManager::KvManager (KvCallbackLockOwner* processorToUse, KvPlayhead& playheadToUse)
    : appDataFolder (applicationDataFolder()),
      threadPool (acquireThreadPool()),
      processor (processorToUse),
      playhead (playheadToUse),
      undoHistory (processorToUse, *this),
      midiManager (*this),
      performanceManager (*this),
      scalesFile (appDataFolder.getChildFile ("scales.xml"))
{
    undoHistory.clear();

    // The header gives these two arrays no starting values, so every step needs a store before
    // anything reads it.
    for (auto& v : globalVolumes)
        v.store (80);
    for (auto& d : globalDensities)
        d.store (1);

    for (int i = 0; i < numRiffs; ++i)
    {
        // Each riff is handed midiManager, which is constructed after the sequencers array;
        // building the riffs in the constructor body means it is complete by then.
        sequencers[(size_t) i] = std::make_unique<KvSequencer> (*this, playhead, midiManager, (std::uint8_t) i);
        sequencers[(size_t) i]->listeners.add (this);
    }

    updateSelectionFlags();

    presetManager = std::make_unique<KvPresetManager> (*this);

    setupAutomationParameters();

    loadScales();

    audioTrackManager.addListener (this);

    // Both differ from the values the members start with, so both take effect; the MONO rule
    // is enforced once for each block.
    setGategridMode (MONO);
    setGategridComplexity (HIGH);

    // Reading the settings file happens once, when the settings are first reached: make that
    // here rather than in a roll on the audio thread (a MIDI command), which only reads a byte.
    KvGlobalSettingsManager::getInstance();

    // Every riff starts out generated: the full dice on each acting riff (all six, since the
    // mask is 0). Nothing plays yet, so the callback lock each roll takes is uncontended.
    forEachSelectedRiff ([] (KvSequencer& riff) { riff.randomize (5); });

    randomizeGategridBlocksForSelected();
}

KvManager::~KvManager()
{
    audioTrackManager.removeListener (this);

    // A pool job (pack export, library write) may still be using the riffs: stop it and wait
    // for it before any riff goes away.
    while (! threadPool->removeAllJobs (true, 1000))
    {
    }

    // Members are destroyed in reverse order of declaration, which would take midiManager away
    // before the sequencers array. Releasing the riffs here lets them go while everything they
    // were handed still exists.
    for (auto& riff : sequencers)
    {
        if (riff != nullptr)
        {
            riff->listeners.remove (this);
            riff.reset();
        }
    }
}

const juce::CriticalSection& KvManager::getCallbackLock() const noexcept
{
    return processor != nullptr ? processor->getCallbackLock() : ownCallbackLock;
}

//==================================================================================================
// Selection and linking

void KvManager::updateSelectionFlags()
{
    // Read once, so that all flags come from the same mask even if another thread stores a new one
    // meanwhile. With 0b000101 riffs 0 and 2 are flagged; with 0 every riff is.
    const auto mask = selectedRiffsMask.load();

    for (int i = 0; i < numRiffs; ++i)
    {
        if (auto* riff = sequencers[(size_t) i].get())
        {
            const juce::ScopedLock sl (riff->lock);
            riff->inSelection = mask == 0 || ((mask >> i) & 1) != 0;
        }
    }
}

// Call this after the mask is stored. Unlike setAllMode it leaves the riffs' link flags alone, and
// it announces only a real change of mode.
void KvManager::makeAllModeFollowMask()
{
    const bool shouldBeAll = selectedRiffsMask.load() == 0;

    if (allMode.load() != shouldBeAll)
    {
        allMode = shouldBeAll;
        listeners.call (&Listener::allModeChanged, shouldBeAll);
    }
}

void KvManager::selectRiff (std::uint8_t riff)
{
    if (selectionChangeInProgress || riff >= numRiffs)
        return;

    const auto bit = (std::uint8_t) (1u << riff);

    // Both must match: riff 2 may already be the selected riff while the mask holds others too,
    // and then the mask still has to shrink to 0b000100.
    if (selectedRiff.load() == riff && selectedRiffsMask.load() == bit)
        return;

    selectedRiffsMask = bit;
    // Raised until the announcements are out, so a listener that answers one by calling selectRiff
    // or toggleRiffSelection is turned away instead of starting a nested change.
    selectionChangeInProgress = true;
    selectedRiff = riff;

    updateSelectionFlags();
    makeAllModeFollowMask();

    listeners.call (&Listener::selectedRiffChanged, riff);
    listeners.call (&Listener::selectedRiffsMaskChanged, bit);
    pushHostParameter (kvMidiCommandId ("riff-1-select"));

    selectionChangeInProgress = false;
}

void KvManager::setSelectedRiffsMask (std::uint8_t mask)
{
    // Bits above riff 5 are dropped before the comparison with the full mask: 0xff becomes 0x3f
    // and is then stored as 0.
    mask &= allRiffsBits;
    if (mask == allRiffsBits)
        mask = 0;

    if (mask == selectedRiffsMask.load())
        return;

    selectedRiffsMask = mask;

    const auto previousRiff = selectedRiff.load();
    // The selected riff must belong to the selection. With riff 1 selected and a new mask of
    // 0b101000, riff 3 takes over; mask 0 includes every riff, so the selected one stays.
    if (mask != 0 && ((mask >> previousRiff) & 1) == 0)
        selectedRiff = (std::uint8_t) lowestSetBit (mask);

    updateSelectionFlags();
    makeAllModeFollowMask();
    listeners.call (&Listener::selectedRiffsMaskChanged, mask);

    if (selectedRiff.load() != previousRiff)
    {
        listeners.call (&Listener::selectedRiffChanged, selectedRiff.load());
        pushHostParameter (kvMidiCommandId ("riff-1-select"));
    }
}

void KvManager::toggleRiffSelection (std::uint8_t riff)
{
    if (selectionChangeInProgress || riff >= numRiffs)
        return;

    const auto previousRiff = selectedRiff.load();
    selectionChangeInProgress = true;

    const auto bit = (std::uint8_t) (1u << riff);
    const auto stored = selectedRiffsMask.load();
    // A stored 0 is expanded before the bit is flipped. Toggling riff 2 with everything selected
    // therefore removes it: 0x3f without 0x04 leaves 0x3b.
    const auto effective = stored == 0 ? allRiffsBits : stored;
    const bool removing = (effective & bit) != 0;

    // A selection never becomes empty.
    if (removing && effective == bit)
    {
        selectionChangeInProgress = false;
        return;
    }

    auto newMask = (std::uint8_t) (removing ? (effective & ~bit) : (effective | bit));
    if (newMask == allRiffsBits)
        newMask = 0;

    selectedRiffsMask = newMask;

    // An added riff becomes the selected one. Removing a riff moves the selected riff only if it
    // was the one removed, and then to the lowest riff left.
    if (! removing)
        selectedRiff = riff;
    else if (newMask != 0 && previousRiff == riff)
        selectedRiff = (std::uint8_t) lowestSetBit (newMask);

    updateSelectionFlags();
    makeAllModeFollowMask();
    listeners.call (&Listener::selectedRiffsMaskChanged, newMask);

    if (selectedRiff.load() != previousRiff)
    {
        listeners.call (&Listener::selectedRiffChanged, selectedRiff.load());
        pushHostParameter (kvMidiCommandId ("riff-1-select"));
    }

    selectionChangeInProgress = false;
}

// A direct call brings mask and links into line with the mode: all stores mask 0 and links every
// riff, while leaving it with riff 3 selected stores 0b001000 and unlinks them. With fromLink the
// mode may disagree with the mask until the next selection change calls makeAllModeFollowMask.
void KvManager::setAllMode (bool all, bool fromLink)
{
    if (all == allMode.load() && ! fromLink)
        return;

    allMode = all;

    if (! fromLink)
    {
        selectedRiffsMask = all ? (std::uint8_t) 0 : (std::uint8_t) (1u << selectedRiff.load());

        for (auto& riff : sequencers)
            if (riff != nullptr)
                riff->setLink (all);

        updateSelectionFlags();
    }

    listeners.call (&Listener::allModeChanged, allMode.load());
    listeners.call (&Listener::selectedRiffsMaskChanged, selectedRiffsMask.load());
}

bool KvManager::isRiffSelectedOrLinked (std::uint8_t riff) const
{
    if (riff >= numRiffs)
        return false;

    const auto mask = selectedRiffsMask.load();
    if (mask == 0 || ((mask >> riff) & 1) != 0)
        return true;

    // A riff outside the mask still acts when it is linked and some selected riff is linked too.
    // With only riff 0 selected and riffs 0 and 3 linked, riff 3 acts and riff 4 does not. The
    // first linked riff in the mask settles the answer, since only the asked riff's own link is
    // left to check.
    for (int i = 0; i < numRiffs; ++i)
    {
        const auto* other = sequencers[(size_t) i].get();
        if (((mask >> i) & 1) != 0 && other != nullptr && other->link.load())
        {
            const auto* self = sequencers[riff].get();
            return self != nullptr && self->link.load();
        }
    }

    return false;
}

void KvManager::forEachSelectedRiff (std::function<void (KvSequencer&)> fn)
{
    for (int i = 0; i < numRiffs; ++i)
        if (auto* riff = sequencers[(size_t) i].get())
            if (isRiffSelectedOrLinked ((std::uint8_t) i))
                fn (*riff);
}

//==================================================================================================
// Settings shared by all riffs

void KvManager::setDiceMode (KvDiceMode mode)
{
    // Smart is replaced before the comparison, so asking for it while Random is stored changes and
    // announces nothing.
    const auto value = mode == KvDiceMode::Smart ? KvDiceMode::Random : mode;

    if (value == diceMode.load())
        return;

    diceMode = value;
    listeners.call (&Listener::diceModeChanged, value);
    pushHostParameter (kvMidiCommandId ("dice-mode"));
    updateHostDisplay();
}

void KvManager::setKeyScaleLock (bool shouldLock)
{
    // The exchange compares and stores in one step, so when two threads set the same new value
    // only one of them announces it.
    if (keyScaleLock.exchange (shouldLock) != shouldLock)
        listeners.call (&Listener::keyScaleLockChanged, shouldLock);
}

void KvManager::setGlobalOctaveState (std::uint8_t octave)
{
    const auto value = std::min<std::uint8_t> (octave, 4);

    if (value == globalOctaveState.load())
        return;

    // Held to the end of the method, so the announcement and the host notice also run under the
    // callback lock.
    const juce::ScopedLock sl (getCallbackLock());
    globalOctaveState = value;
    listeners.call (&Listener::globalOctaveStateChanged, value);
    updateHostDisplay();
}

void KvManager::setGlobalPlaybackSpeed (double speed)
{
    // A NaN would pass the clamp and make every later comparison fail; it is no speed at all.
    if (std::isnan (speed))
        return;

    // Clamped before the comparison: a request for 10 stores 4.0, and repeating it is then no
    // change. Infinity ends at the limits in the same way.
    const double value = std::clamp (speed, 0.25, 4.0);

    if (speedsApproximatelyEqual (value, globalPlaybackSpeed.load()))
        return;

    const juce::ScopedLock sl (getCallbackLock());
    globalPlaybackSpeed = value;
    listeners.call (&Listener::globalPlaybackSpeedChanged, value);
    updateHostDisplay();
}

void KvManager::setGategridRandomLink (bool shouldLink)
{
    if (shouldLink == gategridRandomLink.load())
        return;

    const juce::ScopedLock sl (getCallbackLock());
    gategridRandomLink = shouldLink;
    listeners.call (&Listener::gategridRandomLinkChanged, shouldLink);
    updateHostDisplay();
}

void KvManager::setFillLink (bool shouldLink)
{
    if (shouldLink == fillLink.load())
        return;

    const juce::ScopedLock sl (getCallbackLock());
    fillLink = shouldLink;
    listeners.call (&Listener::fillLinkChanged, shouldLink);
    updateHostDisplay();
}

void KvManager::setGategridMode (GategridMode mode)
{
    if (mode == gategridMode.load())
        return;

    // The mode must be stored before the loop below, because enforceSingleActiveBlock returns at
    // once unless it reads MONO. Going back to POLY does not bring back the blocks that were
    // switched off.
    gategridMode = mode;

    if (mode == MONO)
    {
        const auto count = gategridBlocksCount.load();
        for (std::uint8_t b = 0; b < count; ++b)
            enforceSingleActiveBlock (b);
    }

    listeners.call (&Listener::gategridModeChanged, mode);
    updateHostDisplay();
}

void KvManager::setGategridComplexity (GategridComplexity complexity)
{
    // Anything above HIGH becomes MED rather than being capped at HIGH, so 3 is stored as 1.
    const auto value = complexity > HIGH ? MED : complexity;

    if (value == gategridComplexity.load())
        return;

    gategridComplexity = value;
    listeners.call (&Listener::gategridComplexityChanged, value);
    updateHostDisplay();
}

// Works in three passes: note the riffs holding the block, choose a keeper, switch the block off
// in the rest. If riffs 1, 3 and 4 hold it and 3 is locked, 3 keeps it and the other two lose it.
// If 3 and 4 are both locked, both keep it, so a column can still have two holders.
void KvManager::enforceSingleActiveBlock (std::uint8_t block, std::optional<std::uint8_t> preferredRiff)
{
    if (gategridMode.load() != MONO)
        return;

    // May run on the audio thread (a riff switching a block on from a MIDI command): no heap.
    std::array<KvSequencer*, numRiffs> holderSlots {};
    std::array<bool, numRiffs> protectedSlots {};
    std::size_t numHolders = 0;

    // The bound on block is tested first because it indexes gategridLocks.
    auto isProtected = [block] (const KvSequencer& riff) {
        return riff.locked.load() || (block < maxBlocks && riff.gategridLocks[block]);
    };

    // Each riff's blocks are read under its own lock (after the caller's riff, if any): another
    // thread may be switching them.
    if (block < gategridBlocksCount.load())
    {
        for (auto& riff : sequencers)
        {
            if (riff == nullptr)
                continue;

            const juce::ScopedLock sl (riff->lock);

            if (riff->isBlockActive (block))
            {
                protectedSlots[numHolders] = isProtected (*riff);
                holderSlots[numHolders++] = riff.get();
            }
        }
    }

    if (numHolders < 2)
        return;

    auto* const first = holderSlots.data();
    auto* const last = first + numHolders;

    KvSequencer* keeper = nullptr;

    // Only the first numHolders slots are filled, so the search stops there. It finds the
    // protected holder with the lowest riff number.
    if (auto* it = std::find (protectedSlots.begin(), protectedSlots.begin() + (std::ptrdiff_t) numHolders, true);
        it != protectedSlots.begin() + (std::ptrdiff_t) numHolders)
        keeper = holderSlots[(std::size_t) (it - protectedSlots.begin())];

    if (keeper == nullptr && preferredRiff.has_value() && *preferredRiff < numRiffs)
    {
        auto* preferred = sequencers[*preferredRiff].get();
        // The preferred riff counts only if it holds the block itself; otherwise the random choice
        // below decides.
        if (std::find (first, last, preferred) != last)
            keeper = preferred;
    }

    if (keeper == nullptr)
    {
        juce::Random random; // seeded at random
        // nextInt returns 0 to numHolders - 1, which always lands on a filled slot.
        keeper = first[random.nextInt ((int) numHolders)];
    }

    for (std::size_t i = 0; i < numHolders; ++i)
    {
        auto* riff = holderSlots[i];
        if (riff == keeper || protectedSlots[i])
            continue;

        riff->setBlockActive (block, false, true, false, true);
    }
}

//==================================================================================================
// User messages

void KvManager::postWarning (const juce::String& text)
{
    listeners.call (&Listener::warningPosted, text);
}

void KvManager::addPopupMessage (KvPopupType type, juce::String message, std::function<void (int)> onResult)
{
    popupController.addPopupMessage (type, std::move (message), std::move (onResult));
}

void KvManager::invokeInstrumentUI()
{
    // Posted even from the message thread: the request comes from a MIDI command or a button
    // handler, and the window must open after that handler has returned.
    postToMessageThread ([this] { listeners.call (&Listener::instrumentUIRequested); });
}

void KvManager::postToMessageThread (std::function<void()> fn)
{
    // The queued call keeps only a weak reference, so it does not prolong the life of alive. Once
    // the manager has been destroyed, lock() gives null and fn, which may capture this, is not
    // run.
    std::weak_ptr<bool> token = alive;
    juce::MessageManager::callAsync ([token, fn = std::move (fn)] {
        if (token.lock() != nullptr)
            fn();
    });
}

juce::Random& KvManager::threadRandom()
{
    // With one generator per thread no lock is needed, but the returned reference must stay on the
    // thread that asked for it.
    thread_local juce::Random random; // seeded at random
    return random;
}

//==================================================================================================
// Host automation hooks

void KvManager::setupAutomationParameters()
{
    // The standalone program is the only wrapper the processor ever runs in, and there a host
    // parameter has nobody to talk to: nothing is created.
}

void KvManager::pushHostParameter (KvMidiCommandId key)
{
    const auto it = hostParameters.find (key);
    // The value is read back through the parameter's getter, so callers have to store the new
    // model value before pushing.
    if (it != hostParameters.end() && it->second != nullptr)
        it->second->notifyHostOfValue (it->second->getValue());
}

void KvManager::pushRiffHostParameter (KvMidiCommandId key, std::uint8_t riff)
{
    const auto it = riffHostParameters.find ({ key, riff });
    if (it != riffHostParameters.end() && it->second != nullptr)
        it->second->notifyHostOfValue (it->second->getValue());
}

void KvManager::updateHostDisplay()
{
    if (processor != nullptr)
        processor->updateHostDisplayForStateChange();
}

//==================================================================================================
// Riff reactions

void KvManager::muteChanged (std::uint8_t, bool)
{
    // Which riff changed, and to what, is not passed on: listeners get one general notice and have
    // to read the riffs themselves.
    listeners.call (&Listener::riffContentChanged);
}

void KvManager::soloChanged (std::uint8_t, bool)
{
    listeners.call (&Listener::riffContentChanged);
}

void KvManager::notesChanged()
{
    listeners.call (&Listener::riffContentChanged);
    updateHostDisplay();
}

void KvManager::instrumentChanged (const juce::String&)
{
    updateHostDisplay();
}
