/*
 * Turns each audio block into MIDI for the riffs and then into sound. A block first applies
 * pending transport requests and checks for jumps, then settles which riffs may sound, renders
 * them in stretches cut at the incoming events, reports loop ends, and passes the filled riff
 * buffers to the external outputs and the audio track. The riff buffers are the shared channel
 * between these steps, so they are emptied before anything writes to them. The tracked position,
 * tempo and running state carry over between blocks and tell a jump from ordinary playback.
 */
#include "engine/host/KvProcessor.h"

#include "engine/host/KvJuceMidiDevices.h"
#include "engine/host/KvPluginManager.h"
#include "ui/common/KvEditor.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace
{
// A position change of this many samples or more, other than playback itself, is a jump.
constexpr std::int64_t jumpThreshold = 3;
} // namespace

// The initialisers rely on the declaration order in the class: the manager is built with the
// playhead, and midiManager is a reference into the manager, so both must be declared before what
// uses them.
KvProcessor::KvProcessor (std::unique_ptr<KvMidiDeviceAccess> midiDevices)
    : juce::AudioProcessor (BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      playhead (this),
      manager (this, playhead),
      midiManager (manager.midiManager)
{
    manager.audioTrackManager.setHostedPlayHead (std::make_unique<KvHostedPluginPlayhead> (playhead));
    midiManager.setDeviceAccess (std::move (midiDevices));
    trackedBpm = playhead.getBpm();
    setMidiLearnHandler (&midiManager.mapping);

    // The infinity modes: the manager handles the loop ends and ticks each block reports.
    setBoundaryHandler (&manager);
    setPerformanceKeyboard (&performanceKeyboardAdapter);
}

KvProcessor::~KvProcessor()
{
    // A destructor's body runs before the members are destroyed, so the playhead and the manager
    // still exist during this call.
    KvPluginManager::stop();
}

std::unique_ptr<KvMidiDeviceAccess> KvProcessor::makeSystemMidiDevices()
{
    return std::make_unique<KvJuceMidiDevices>();
}

//==================================================================================================
void KvProcessor::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    playhead.setSampleRate (sampleRate);
    midiManager.setSampleRate (sampleRate);

    // Reserved here so that the riffs' events never grow a buffer on the audio thread.
    for (auto& b : riffBuffers)
    {
        b.clear();
        b.ensureSize ((std::size_t) kvRiffMidiBufferBytes (samplesPerBlock));
    }

    manager.audioTrackManager.prepare (sampleRate, samplesPerBlock);
}

void KvProcessor::releaseResources()
{
    for (auto& b : riffBuffers)
        b.clear();

    manager.audioTrackManager.releaseResources();
}

bool KvProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    for (int i = 0; i < layouts.outputBuses.size(); ++i)
    {
        const auto& set = layouts.outputBuses.getReference (i);
        const bool monoOrStereo = set == juce::AudioChannelSet::mono() || set == juce::AudioChannelSet::stereo();

        // The first output must be mono or stereo, while later ones may also be disabled: stereo
        // plus disabled passes, a disabled first bus does not. Inputs are not examined.
        if (! monoOrStereo && (i == 0 || ! set.isDisabled()))
            return false;
    }

    return true;
}

juce::AudioProcessorEditor* KvProcessor::createEditor()
{
    return new KvEditor (*this);
}

void KvProcessor::updateHostDisplayForStateChange()
{
    updateHostDisplay (ChangeDetails().withNonParameterStateChanged (true));
}

bool KvProcessor::isKeyboardSequencerMode() const
{
    // Loaded once, so that the null check and the call use the same pointer even if the keyboard
    // is replaced in between.
    auto* keyboard = performanceKeyboard.load();
    return keyboard != nullptr && keyboard->isKeyboardSequencerMode();
}

bool KvProcessor::isTransportRunning() const
{
    return playhead.isEffectivelyPlaying() || playhead.getKeyboardTriggeredRiff() != KvPlayhead::noTriggeredRiff;
}

void KvProcessor::setMidiLearnHandler (KvIncomingMidiHandler* handler)
{
    // Waits for a running block, so once the setter returns no block is still using the former
    // handler.
    const juce::ScopedLock sl (getCallbackLock());
    midiLearn = handler;
}

void KvProcessor::setPerformanceKeyboard (KvPerformanceHook* keyboard)
{
    const juce::ScopedLock sl (getCallbackLock());
    performanceKeyboard = keyboard;
}

void KvProcessor::setBoundaryHandler (KvBoundaryHandler* handler)
{
    const juce::ScopedLock sl (getCallbackLock());
    boundaryHandler = handler;
}

//==================================================================================================
// Block processing. Nothing here allocates, waits on the message thread or touches a device or file.

void KvProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& incoming)
{
    const juce::ScopedNoDenormals noDenormals;
    const int numSamples = buffer.getNumSamples();
    const double blockStartMs = nextBlockStartMs >= 0.0 ? nextBlockStartMs : juce::Time::getMillisecondCounterHiRes();
    // A start time serves one block only; without this reset, a block that was given none would
    // reuse the old time.
    nextBlockStartMs = -1.0;

    // A start or stop request from the transport controls, applied exactly once.
    const auto request = playhead.takeTransportRequest();

    if (request != KvPlayhead::noRequest)
        playhead.setPlaying (request == 1);

    const auto positionRequest = playhead.takePositionRequest();

    // Zero is a valid target, the start; only a negative value means that no move was requested.
    // This comes before updatePlayhead, so the jump is noticed in the same block.
    if (positionRequest >= 0)
        playhead.setPosition (positionRequest);

    updatePlayhead();

    if (! buffer.hasBeenCleared())
        buffer.clear();

    auto* keyboard = performanceKeyboard.load();

    if (keyboard != nullptr)
    {
        // The final argument also adds notes played on the keyboard state itself to the incoming
        // events, so this must precede renderRiffs, which reads them.
        keyboard->getKeyboardState().processNextMidiBuffer (incoming, 0, numSamples, true);
        keyboard->updatePlayState (playhead.isPlaying());
    }

    for (auto& b : riffBuffers)
        b.clear();

    // Must follow the clearing above, which would otherwise wipe whatever panic writes to the
    // buffers.
    if (midiManager.panicRequested.load() != 0)
    {
        midiManager.panic (riffBuffers);

        if (keyboard != nullptr)
            keyboard->getKeyboardState().allNotesOff (0); // channels 1 to 16, under the state's lock
    }

    midiManager.processAuditionNote (riffBuffers, numSamples, isTransportRunning());

    resolveSoloAndMute();
    renderRiffs (incoming, numSamples);
    handleBoundaries();

    for (int i = 0; i < numRiffs; ++i)
        midiManager.sendRiffBuffer (i, riffBuffers[i], blockStartMs);

    manager.audioTrackManager.render (buffer, riffBuffers);
}

void KvProcessor::updatePlayhead()
{
    if (playhead.getKeyboardTriggeredRiff() != KvPlayhead::noTriggeredRiff || isKeyboardSequencerMode())
        playhead.updateNoteLengths();

    resyncIfTransportJumped();
}

void KvProcessor::resyncIfTransportJumped()
{
    const bool running = isTransportRunning();
    const auto position = playhead.getPosition();
    const double bpm = playhead.getBpm();

    // A tempo change rescales the position to keep the musical place: not a jump.
    if (bpm != trackedBpm && bpm > 0.0)
    {
        // Uses the old tempo, so it must run before trackedBpm is replaced. From 120 to 150 bpm, a
        // tracked position of 48000 becomes 38400; rounding differences stay below the jump
        // threshold.
        trackedPosition = (std::int64_t) std::floor ((double) trackedPosition * trackedBpm / bpm);
        trackedBpm = bpm;
    }

    const bool started = running && ! wasRunning;
    // A move while stopped does not count here, because the next start resyncs the riffs anyway.
    const bool jumped = running && wasRunning && std::llabs (position - trackedPosition) >= jumpThreshold;

    if (started || jumped)
    {
        for (auto& riff : manager.sequencers)
        {
            const juce::ScopedLock sl (riff->lock);
            riff->resyncRequested = true;
            riff->flushRequested = true;
            riff->running = false;
        }
    }

    wasRunning = running;
    trackedPosition = position;
}

void KvProcessor::resolveSoloAndMute()
{
    // Two passes are needed: no riff can be decided until all have been checked for solo.
    bool solo[numRiffs] = {};
    bool mute[numRiffs] = {};
    bool anySolo = false;

    for (int i = 0; i < numRiffs; ++i)
    {
        auto& riff = *manager.sequencers[(std::size_t) i];
        const juce::ScopedLock sl (riff.lock);
        solo[i] = riff.solo;
        mute[i] = riff.mute;
        anySolo = anySolo || solo[i];
    }

    const bool playing = playhead.isEffectivelyPlaying();
    const auto triggered = playhead.getKeyboardTriggeredRiff();

    for (int i = 0; i < numRiffs; ++i)
    {
        auto& riff = *manager.sequencers[(std::size_t) i];
        // Mute beats solo, yet a muted solo still silences the others: if riff 0 has both and the
        // rest have neither, nothing sounds.
        const bool shouldSound = ! mute[i] && (solo[i] || ! anySolo);
        const juce::ScopedLock sl (riff.lock);

        if (riff.active == shouldSound)
            continue;

        // A riff that becomes audible midway must find its place again, but only if it is due to
        // play: with the transport stopped and riff 2 triggered, unmuting riff 3 requests nothing.
        if (shouldSound && (playing || triggered == i || triggered == KvPlayhead::allRiffsTriggered))
            riff.resyncRequested = true;

        riff.active = shouldSound;
        // Listeners run inside the block with the riff's lock held, so they must return quickly.
        riff.listeners.call (&KvSequencer::Listener::sequencerActiveChanged, shouldSound);
    }
}

void KvProcessor::renderRiffs (const juce::MidiBuffer& incoming, int numSamples)
{
    if (incoming.isEmpty())
    {
        if (numSamples > 0)
            renderSubBlock (0, numSamples);

        return;
    }

    // Cut at each event, so that an event acting on the riffs (a learnt command, a performance key)
    // takes effect at its own sample. An event outside the block is handled at the nearest end.
    int cursor = 0;

    for (const auto metadata : incoming)
    {
        // With 512 samples and events at 100, 100 and 300, the stretches are 0-100, 100-300 and
        // 300-512; the second event at 100 renders nothing. An event at 600 is handled after
        // sample 512.
        const int cut = juce::jlimit (cursor, juce::jmax (cursor, numSamples), metadata.samplePosition);

        if (cut > cursor)
        {
            renderSubBlock (cursor, cut - cursor);
            cursor = cut;
        }

        handleIncomingEvent (metadata.getMessage());
    }

    if (cursor < numSamples)
        renderSubBlock (cursor, numSamples - cursor);
}

void KvProcessor::renderSubBlock (int startSample, int numSamples)
{
    // An event just handled may have started playback or moved the position.
    resyncIfTransportJumped();

    for (int i = 0; i < numRiffs; ++i)
    {
        auto& riff = *manager.sequencers[(std::size_t) i];
        const juce::ScopedLock sl (riff.lock);
        // All stretches of a block append to the same buffer; the start sample passed below places
        // their events within the block.
        riff.outputBuffer = &riffBuffers[i];
        riff.renderSequencerMidi ((std::uint32_t) numSamples, (std::uint32_t) startSample);

        // Each render starts by clearing the loop-ended flag: keep it for the whole block.
        loopEndedThisBlock[i] = loopEndedThisBlock[i] || riff.wrapFlag;
    }

    // The position moves while the riffs run; a stopped transport keeps its place.
    if (isTransportRunning())
        playhead.advancePosition (numSamples);

    // Taking over the advanced position keeps normal playback from looking like a jump at the next
    // check.
    trackedPosition = playhead.getPosition();
}

void KvProcessor::handleIncomingEvent (const juce::MidiMessage& message)
{
    // The learn handler has first claim: an event it accepts never reaches the performance
    // keyboard.
    if (midiLearn != nullptr && midiLearn->handleIncomingMidiMessage (message))
        return;

    if (auto* keyboard = performanceKeyboard.load())
        keyboard->handleMidiMessage (message);

    // Anything left would only reach the processor's own MIDI output, which goes to no device.
}

void KvProcessor::handleBoundaries()
{
    bool anyLoopEnded = false;
    int maxHalf = 0;
    int maxQuarter = 0;

    for (int i = 0; i < numRiffs; ++i)
    {
        auto& riff = manager.sequencers[(std::size_t) i];
        const juce::ScopedLock sl (riff->lock);
        const bool loopEnded = loopEndedThisBlock[i] || riff->wrapFlag;
        // Cleared before the active check, so an inactive riff's kept loop end is not carried into
        // the next block.
        loopEndedThisBlock[i] = false;

        if (! riff->active)
            continue;

        if (loopEnded)
        {
            riff->wrapFlag = false;
            anyLoopEnded = true;
        }

        // The maximum, not the sum: two riffs each passing one half point give one tick, not two.
        maxHalf = std::max (maxHalf, (int) riff->halfPointCount);
        maxQuarter = std::max (maxQuarter, (int) riff->quarterPointCount);
        riff->halfPointCount = 0;
        riff->quarterPointCount = 0;
    }

    if (boundaryHandler == nullptr)
        return;

    // Called once however many riffs ended, and after the loop, when this method no longer holds a
    // riff's lock.
    if (anyLoopEnded)
        boundaryHandler->handleRiffBoundary();

    // A loop end is itself a tick. With subdivision 4, a loop end and a highest quarter count of 2
    // give 3 ticks; with values other than 2 and 4, only loop ends count.
    int gridTicks = anyLoopEnded ? 1 : 0;
    const auto subdivision = manager.gategridInfinitySubdivision;

    if (subdivision == 2)
        gridTicks += maxHalf;
    else if (subdivision == 4)
        gridTicks += maxQuarter;

    for (int i = 0; i < gridTicks; ++i)
        boundaryHandler->handleGridBoundary();
}
