/*
 * Connects one riff's sequencer engine to the playhead, the manager and the MIDI outputs, and
 * holds the setters for its settings. The engine hooks supply step lengths, positions and pitches,
 * and carry messages into the output buffer; the new-step hook runs a deferred action and then
 * advances the lane infinities after a wrap. A setter typically returns when nothing changes,
 * otherwise stores the value, tells the listeners and, for some settings, pushes a host parameter.
 * Many do this while holding the one lock, which is re-entrant, so setters can call each other.
 * Changes that affect a running riff raise resync or flush requests.
 */
#include "model/riff/KvSequencer.h"

#include "engine/KvPlayhead.h"
#include "model/manager/KvManager.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>

namespace
{
// Per-riff keys of the manager-level parameters, hashed at compile time so that a setter running
// on the audio thread does not build key texts.
constexpr KvMidiCommandId muteIds[kvNumRiffs] = {
    kvMidiCommandId ("riff-1-mute"),
    kvMidiCommandId ("riff-2-mute"),
    kvMidiCommandId ("riff-3-mute"),
    kvMidiCommandId ("riff-4-mute"),
    kvMidiCommandId ("riff-5-mute"),
    kvMidiCommandId ("riff-6-mute"),
};
// Entry i belongs to riff i + 1, as in the other two tables: pushHost picks the entry with the
// zero-based riffIndex, so reordering a table would report one riff's change as another's.
constexpr KvMidiCommandId soloIds[kvNumRiffs] = {
    kvMidiCommandId ("riff-1-solo"),
    kvMidiCommandId ("riff-2-solo"),
    kvMidiCommandId ("riff-3-solo"),
    kvMidiCommandId ("riff-4-solo"),
    kvMidiCommandId ("riff-5-solo"),
    kvMidiCommandId ("riff-6-solo"),
};
constexpr KvMidiCommandId linkIds[kvNumRiffs] = {
    kvMidiCommandId ("riff-1-link"),
    kvMidiCommandId ("riff-2-link"),
    kvMidiCommandId ("riff-3-link"),
    kvMidiCommandId ("riff-4-link"),
    kvMidiCommandId ("riff-5-link"),
    kvMidiCommandId ("riff-6-link"),
};

// Equality within one relative rounding step, so that a value which went through a conversion and
// back does not count as a change. The absolute bound covers values around zero, where the
// relative tolerance itself shrinks to nothing.
bool approximatelyEqualDoubles (double a, double b)
{
    // Two equal infinities would give a NaN difference, which fails both comparisons below, so
    // non-finite values are compared exactly. A NaN is equal to nothing, itself included.
    if (! std::isfinite (a) || ! std::isfinite (b))
        return a == b;

    const auto diff = std::abs (a - b);
    return diff <= std::numeric_limits<double>::min()
        || diff <= std::max (std::abs (a), std::abs (b)) * std::numeric_limits<double>::epsilon();
}

// Nearest multiple of m, ties upwards.
int nearestMultiple (int value, int m)
{
    // Integer division drops the remainder after half of m is added: for m = 4, 29 becomes 31 / 4
    // = 7 and gives 28, while the tie 30 becomes 32 / 4 = 8 and gives 32.
    return ((value + m / 2) / m) * m;
}
} // namespace

//==================================================================================================
KvSequencer::KvSequencer (KvManager& managerToUse, KvPlayhead& playheadToUse, KvMidiManager& midiManagerToUse,
                          std::uint8_t index)
    : KvSequencerBase (index),
      playhead (playheadToUse),
      manager (managerToUse),
      midiManager (midiManagerToUse),
      scale (index),
      dice (*this, managerToUse)
{
    // Every block starts switched on, so a new riff is not silenced by its block flags.
    std::fill (std::begin (blockActive), std::end (blockActive), true);
}

KvSequencer::~KvSequencer() = default;

//==================================================================================================
// Engine hooks

KvFoundNoteIndex KvSequencer::findNoteIndexAtStep (std::uint8_t step) const
{
    // The search walks data that setters change under this lock; without it, a note could be
    // erased in the middle of the lookup.
    const juce::ScopedLock sl (lock);
    return KvSequencerBase::findNoteIndexAtStep (step);
}

KvFoundNote KvSequencer::findNoteAtStep (std::uint8_t step) const
{
    const juce::ScopedLock sl (lock);
    return KvSequencerBase::findNoteAtStep (step);
}

std::uint8_t KvSequencer::getNumBlocks() const
{
    return (std::uint8_t) manager.gategridBlocksCount;
}

bool KvSequencer::isBlockActive (std::uint8_t block) const
{
    // Two limits: the manager's block count decides which blocks exist, and 16 keeps the index
    // inside the flag array whatever that count is. The test comes first, so even a held key
    // cannot activate a block outside them.
    if (block >= getNumBlocks() || block >= 16)
        return false;

    // A held key of the riffs keyboard plays the riff with every block.
    return manager.performanceManager.forcesAllBlocks (riffIndex) || blockActive[block];
}

void KvSequencer::emitMidi (const juce::MidiMessage& message, int sampleIndex, int blockOffset)
{
    // Without an output buffer the message is dropped. The sample index is relative to the part
    // being processed, and blockOffset shifts it to its place in the buffer.
    if (outputBuffer != nullptr)
        outputWriter.addEvent (*outputBuffer, message, sampleIndex + blockOffset, renderCount);
}

void KvSequencer::onProcessMessagesNewStep()
{
    if (pendingStepAction)
    {
        // Moved out first: the action may set a new pending action for a later step.
        auto action = std::move (pendingStepAction);
        // Cleared explicitly because a moved-from callable need not be empty, and cleared before
        // the call because doing so afterwards would erase an action that the call has just set.
        pendingStepAction = nullptr;
        action();
    }

    if (! wrappedThisStep)
        return;

    // The flag is consumed here, so one wrap advances the lane infinities at most once. It is also
    // cleared for a riff outside the selection, which therefore does not catch up on missed wraps
    // later.
    wrappedThisStep = false;

    if (inSelection)
        advanceLaneInfinities();
}

// Samples taken by two consecutive steps. The global and the riff's own speed multiply: 1.0 and
// 2.0 halve the pair. The product is held at 0.25 or more, so a pair grows to at most four times
// its normal length and the divisor cannot be zero; 0.25 and 0.5 give 0.125, which counts as 0.25.
double KvSequencer::getStepPairLength() const
{
    const double pair = playhead.getNoteLengthPairSamples ((int) quantization);
    const double speed = (double) manager.globalPlaybackSpeed * gategridPlaybackSpeed.load();
    return pair / std::max (0.25, speed);
}

double KvSequencer::getPosition (std::uint32_t sampleIndex) const
{
    return (double) playhead.getPosition() + (double) sampleIndex;
}

bool KvSequencer::isPlaying() const
{
    return playhead.isEffectivelyPlaying();
}

bool KvSequencer::isTriggered() const
{
    // The value 254 counts as a trigger for every riff, whatever its index.
    const auto triggered = (std::uint8_t) playhead.getKeyboardTriggeredRiff();
    return triggered == riffIndex || triggered == 254;
}

bool KvSequencer::shouldPlay() const
{
    return manager.performanceManager.shouldRiffPlay (riffIndex, isTriggered());
}

// Shifts a pitch for output and leaves the stored note alone. Octave state 2 means no shift: with
// state 3 and a tune offset of -5, pitch 60 becomes 60 - 5 + 12 = 67. Results outside 0 to 127 are
// held at the limit, whereas transpose() removes such notes.
std::uint8_t KvSequencer::transposePitch (std::uint8_t pitch) const
{
    const int octaveShift = ((int) (std::uint8_t) manager.globalOctaveState - 2) * 12;
    return (std::uint8_t) juce::jlimit (0, 127, (int) pitch + tuneOffset.load() + octaveShift);
}

int KvSequencer::getMidiChannel() const
{
    return (int) midiManager.riffOutputs[riffIndex].channel;
}

//==================================================================================================
// Host pushes

void KvSequencer::pushRiffHost (KvMidiCommandId key)
{
    manager.pushRiffHostParameter (key, riffIndex);
}

void KvSequencer::pushHost (const KvMidiCommandId (&perRiffKeys)[kvNumRiffs])
{
    // Guards the table lookup: an index past the six riffs pushes nothing instead of reading
    // beyond the array.
    if (riffIndex < 6)
        manager.pushHostParameter (perRiffKeys[riffIndex]);
}

//==================================================================================================
// Playback settings. A setter compares under the lock: a MIDI command on the audio thread may call
// the same setter while the user interface does.

void KvSequencer::setMode (KvMode newMode)
{
    if (mode.load() == newMode)
        return;

    mode = newMode;
    listeners.call (&Listener::modeChanged, riffIndex, newMode);
}

void KvSequencer::setSteps (std::uint8_t count)
{
    // A riff is always 32 steps long; its playback range chooses what plays.
    const std::uint8_t clamped = (std::uint8_t) juce::jlimit (32, 32, (int) count);
    const juce::ScopedLock sl (lock);

    if (stepCount == clamped)
        return;

    stepCount = clamped;
    resyncRequested = true;
    flushRequested = true;
}

void KvSequencer::setStepRange (const KvSequencerRange& newRange)
{
    const juce::ScopedLock sl (lock);

    if (range == newRange)
        return;

    const bool playing = isPlaying() || isTriggered();

    // A Ping Pong riff repeating an end step is about to turn; when the range grows past that end
    // it should keep going instead.
    if (motion == KvMotion::PingPong && stepIncrement == 0)
    {
        // With the range 8 to 15 and step 8 being repeated, a new first step of 4 sets the
        // direction downwards again, so the riff goes on towards 4 instead of turning at 8. The
        // other branch does the same at the upper end.
        if (currentStep == range.first && newRange.first < range.first)
        {
            reversed = true;
            stepIncrement = -1;
        }
        else if (currentStep == range.last && newRange.last > range.last)
        {
            reversed = false;
            stepIncrement = 1;
        }
    }

    // Stored only after the Ping Pong check, which has to compare the old ends with the new ones.
    range = newRange;

    if (playing)
    {
        resyncRequested = true;
        flushRequested = true;
    }

    listeners.call (&Listener::stepRangeChanged, riffIndex, range);
}

void KvSequencer::setQuantization (KvNoteLength newQuantization)
{
    const juce::ScopedLock sl (lock);

    if (quantization == newQuantization)
        return;

    // Read before the new value overwrites it: the step count is only revisited when the grid
    // changes between straight and triplet, not between two lengths of the same kind.
    const bool wasTriplet = isTriplet (quantization);
    quantization = newQuantization;

    if (wasTriplet != isTriplet (newQuantization))
        setSteps ((std::uint8_t) nearestMultiple (stepCount, isTriplet (newQuantization) ? 3 : 4));

    listeners.call (&Listener::quantizationChanged, riffIndex, newQuantization);
    pushRiffHost (kvMidiCommandId ("quantization"));
}

void KvSequencer::setShuffle (std::uint8_t newShuffle)
{
    const juce::ScopedLock sl (lock);

    if (shuffle == newShuffle)
        return;

    shuffle = newShuffle;
    // Maps the shuffle linearly onto a fraction that starts at an even 0.5: 40 gives 0.6 and 100
    // gives 0.75.
    swing = newShuffle * 0.25 * 0.01 + 0.5;
    listeners.call (&Listener::shuffleChanged, riffIndex, newShuffle);
    pushRiffHost (kvMidiCommandId ("shuffle"));
}

void KvSequencer::setMotion (KvMotion newMotion)
{
    const juce::ScopedLock sl (lock);

    if (motion == newMotion)
        return;

    motion = newMotion;

    // Forward and Backwards set the direction and the increment together and at once, even during
    // playback. This also replaces the increment of 0 that a Ping Pong riff has while it repeats
    // an end step; left in place, it would not move the riff on.
    switch (newMotion)
    {
        case KvMotion::Forward:
            reversed = false;
            stepIncrement = 1;
            break;
        case KvMotion::Backwards:
            reversed = true;
            stepIncrement = -1;
            break;
        case KvMotion::PingPong:
            // A playing riff finishes its current leg before it turns.
            if (! isPlaying())
            {
                reversed = false;
                stepIncrement = 1;
            }
            break;
    }

    listeners.call (&Listener::motionChanged, riffIndex, newMotion);
    pushRiffHost (kvMidiCommandId ("motion-direction"));
}

// Changes the offset that transposePitch adds on output, not the notes. The limit is applied
// before the comparison, so asking for 30 and then 36 semitones stores 24 once and announces it
// once. With notify false the change is stored without telling the listeners.
void KvSequencer::setTransposition (int semitones, bool notify)
{
    const int clamped = juce::jlimit (-24, 24, semitones);

    if (tuneOffset.load() == clamped)
        return;

    const juce::ScopedLock sl (lock);
    tuneOffset = clamped;

    if (notify)
        listeners.call (&Listener::transpositionChanged, riffIndex, clamped);
}

void KvSequencer::setOctave (std::uint8_t octaveIndex, bool moveNotes)
{
    const juce::ScopedLock sl (lock);
    const std::uint8_t old = octaveState.load();

    if (old == octaveIndex)
        return;

    // The difference goes through an unsigned byte and back to a signed one: one octave down is
    // -12, then 244, then -12 again. Up to 10 octaves either way fit. Notes pushed outside 0 to
    // 127 are erased by transpose(), so moving back does not bring them back.
    if (moveNotes)
        transpose ((std::int8_t) (std::uint8_t) ((octaveIndex - old) * 12));

    octaveState = octaveIndex;
    listeners.call (&Listener::octaveChanged, riffIndex, octaveIndex);
}

void KvSequencer::setStaccato (bool on)
{
    const juce::ScopedLock sl (lock);

    if (staccatoAll == on)
        return;

    // Stored before setLegato is called. The two setters call each other only with false, and a
    // call with false goes no further, so the recursion ends there. When legato was on, listeners
    // hear that it went off before they hear that staccato came on.
    staccatoAll = on;

    if (on)
        setLegato (false);

    listeners.call (&Listener::staccatoChanged, riffIndex, on);
}

void KvSequencer::setLegato (bool on)
{
    const juce::ScopedLock sl (lock);

    if (legatoAll == on)
        return;

    legatoAll = on;

    if (on)
        setStaccato (false);

    listeners.call (&Listener::legatoChanged, riffIndex, on);
}

void KvSequencer::setVolumeLaneEnabled (bool enabled)
{
    const juce::ScopedLock sl (lock);

    if (volumeLaneEnabled == enabled)
        return;

    volumeLaneEnabled = enabled;
    listeners.call (&Listener::volumeLaneEnabledChanged, riffIndex, enabled);
}

void KvSequencer::setDensityBypass (bool bypass)
{
    const juce::ScopedLock sl (lock);

    if (densityBypass == bypass)
        return;

    densityBypass = bypass;
    listeners.call (&Listener::densityBypassChanged, riffIndex, bypass);
    pushRiffHost (kvMidiCommandId ("mode-density-bypass"));
}

void KvSequencer::setBendBypass (bool bypass)
{
    const juce::ScopedLock sl (lock);

    if (bendBypass == bypass)
        return;

    bendBypass = bypass;
    listeners.call (&Listener::bendBypassChanged, riffIndex, bypass);
    pushRiffHost (kvMidiCommandId ("mode-bend-bypass"));
}

void KvSequencer::setSpeed (double factor)
{
    const double clamped = juce::jlimit (0.5, 2.0, factor);

    // The limit comes first, so a request for 3.0 while the speed is already 2.0 changes nothing
    // and announces nothing.
    if (approximatelyEqualDoubles (clamped, gategridPlaybackSpeed.load()))
        return;

    gategridPlaybackSpeed = clamped;
    listeners.call (&Listener::speedChanged, riffIndex, clamped);
}

void KvSequencer::setMute (bool shouldMute)
{
    const juce::ScopedLock sl (lock);

    if (mute == shouldMute)
        return;

    mute = shouldMute;

    if (active != ! shouldMute)
    {
        const juce::ScopedLock inner (lock);

        // A riff that becomes active while the transport runs or its key is held has to rejoin in
        // the right place, hence the resync. Muting, or unmuting while stopped, does not ask for
        // one.
        if (! active && ! shouldMute && (isPlaying() || isTriggered()))
            resyncRequested = true;

        active = ! shouldMute;
        listeners.call (&Listener::sequencerActiveChanged, (bool) active);
    }

    listeners.call (&Listener::muteChanged, riffIndex, shouldMute);

    // Mute and solo exclude each other: muting a soloed riff ends its solo, and setSolo lifts a
    // mute in turn, so a change through either setter leaves at most one of them on.
    if (solo && mute)
    {
        solo = false;
        listeners.call (&Listener::soloChanged, riffIndex, false);
    }

    pushHost (muteIds);
}

void KvSequencer::setLocked (bool shouldBeLocked)
{
    {
        // The inner block releases the lock before the listeners are called, so here, unlike in
        // most setters, they run without it.
        const juce::ScopedLock sl (lock);

        if (locked.load() == shouldBeLocked)
            return;

        locked = shouldBeLocked;
    }

    listeners.call (&Listener::lockedChanged, riffIndex, shouldBeLocked);
}

void KvSequencer::setSolo (bool shouldSolo)
{
    const juce::ScopedLock sl (lock);

    if (solo == shouldSolo)
        return;

    solo = shouldSolo;
    listeners.call (&Listener::soloChanged, riffIndex, shouldSolo);

    if (solo && mute)
    {
        mute = false;
        listeners.call (&Listener::muteChanged, riffIndex, false);
    }

    pushHost (soloIds);
}

void KvSequencer::setLink (bool shouldLink)
{
    if (link.load() == shouldLink)
        return;

    const juce::ScopedLock sl (lock);
    // Stored before the manager is called, so anything that reads the link during that call
    // already sees the new state.
    link = shouldLink;

    // Unlinking any riff ends all-riffs mode; the manager keeps selection and links as they are.
    if (! shouldLink)
        manager.setAllMode (false, true);

    listeners.call (&Listener::linkChanged, riffIndex, shouldLink);
    pushHost (linkIds);
}

//==================================================================================================
// Infinity settings

void KvSequencer::setInfinityMode (KvInfinityMode newMode)
{
    const juce::ScopedLock sl (lock);

    if (infinityMode == newMode)
        return;

    infinityMode = newMode;
    listeners.call (&Listener::infinityModeChanged, riffIndex, newMode);
    pushRiffHost (kvMidiCommandId ("infinity-mode"));
}

void KvSequencer::setInfinityLoops (std::uint8_t loops)
{
    // The evolution divides by the loop count: a stored or received 0 means one loop.
    loops = std::max<std::uint8_t> (loops, 1);
    const juce::ScopedLock sl (lock);

    // The comparison uses the corrected count, so receiving 0 while one loop is stored is no
    // change.
    if (infinitySteps == loops)
        return;

    infinitySteps = loops;
    listeners.call (&Listener::infinityLoopsChanged, riffIndex, loops);
    pushRiffHost (kvMidiCommandId ("infinity-counter"));
}

void KvSequencer::setInfinityActive (bool shouldBeActive)
{
    const juce::ScopedLock sl (lock);

    if (infinityActive == shouldBeActive)
        return;

    infinityActive = shouldBeActive;

    // Grow rebuilds the riff from nothing, step by step; the evolution announces each step.
    if (shouldBeActive && infinityMode == KvInfinityMode::Grow)
    {
        // The notes are about to vanish from the list, so a flush is requested along with the
        // clearing. Steps and notes are emptied together under the lock, so that nobody holding it
        // sees one without the other.
        flushRequested = true;
        std::fill (std::begin (steps), std::end (steps), KvStep {});
        notes.clear();
    }

    // The position restarts on switching off as well as on, so a later start does not resume
    // halfway through an old cycle.
    infinityPosition = 0;
    listeners.call (&Listener::infinityActiveChanged, riffIndex, shouldBeActive);
    listeners.call (&Listener::infinityPositionChanged, riffIndex, (std::uint8_t) 0);
    pushRiffHost (kvMidiCommandId ("infinity-active"));
}

// Shared by the volume, pitch and bend lanes; the member pointers select which lane's listener
// methods are called. The position restarts in both directions, and the active state is announced
// before the position.
void KvSequencer::setLaneInfinityActive (KvLaneInfinity& lane, bool shouldBeActive,
                                         void (Listener::*activeChanged) (std::uint8_t, bool),
                                         void (Listener::*positionChanged) (std::uint8_t, std::uint8_t))
{
    const juce::ScopedLock sl (lock);

    if (lane.active == shouldBeActive)
        return;

    lane.active = shouldBeActive;
    lane.position = 0;
    listeners.call (activeChanged, riffIndex, shouldBeActive);
    listeners.call (positionChanged, riffIndex, (std::uint8_t) 0);
}

void KvSequencer::setLaneInfinityLoops (KvLaneInfinity& lane, std::uint8_t loops,
                                        void (Listener::*loopsChanged) (std::uint8_t, std::uint8_t),
                                        void (Listener::*positionChanged) (std::uint8_t, std::uint8_t))
{
    const juce::ScopedLock sl (lock);

    if (lane.loops == loops)
        return;

    // At least one loop is kept, since advanceLaneInfinities completes a cycle when the position
    // reaches this count.
    lane.loops = (std::uint8_t) juce::jlimit (1, 16, (int) loops);
    // An old position could lie beyond a smaller count, such as position 6 when 8 loops become 4.
    // The reset is announced before the new count, so a listener does not pair that count with a
    // stale position.
    lane.position = 0;
    listeners.call (positionChanged, riffIndex, (std::uint8_t) 0);
    listeners.call (loopsChanged, riffIndex, lane.loops);
}

void KvSequencer::setVolumeInfinityActive (bool shouldBeActive)
{
    setLaneInfinityActive (volumeInfinity, shouldBeActive, &Listener::volumeInfinityActiveChanged,
                           &Listener::volumeInfinityPositionChanged);
}

void KvSequencer::setVolumeInfinityLoops (std::uint8_t loops)
{
    setLaneInfinityLoops (volumeInfinity, loops, &Listener::volumeInfinityLoopsChanged,
                          &Listener::volumeInfinityPositionChanged);
}

void KvSequencer::setPitchInfinityActive (bool shouldBeActive)
{
    if (shouldBeActive)
    {
        // The pitch infinity starts from the range the dice currently generates in.
        const juce::ScopedLock diceLock (dice.lock);

        // This runs before the lane's own check for a change, so switching on a pitch infinity
        // that is already active still takes over the dice's current range. The dice's lock is
        // released at the end of this block, before the sequencer's lock is taken.
        if (dice.infinityPitchRange != dice.pitchRange)
        {
            dice.infinityPitchRange = dice.pitchRange;
            dice.listeners.call (&KvDice::Listener::infinityPitchRangeChanged, riffIndex, dice.infinityPitchRange);
        }
    }

    setLaneInfinityActive (pitchInfinity, shouldBeActive, &Listener::pitchInfinityActiveChanged,
                           &Listener::pitchInfinityPositionChanged);
}

void KvSequencer::setPitchInfinityLoops (std::uint8_t loops)
{
    setLaneInfinityLoops (pitchInfinity, loops, &Listener::pitchInfinityLoopsChanged,
                          &Listener::pitchInfinityPositionChanged);
}

void KvSequencer::setBendInfinityActive (bool shouldBeActive)
{
    setLaneInfinityActive (bendInfinity, shouldBeActive, &Listener::bendInfinityActiveChanged,
                           &Listener::bendInfinityPositionChanged);
}

void KvSequencer::setBendInfinityLoops (std::uint8_t loops)
{
    setLaneInfinityLoops (bendInfinity, loops, &Listener::bendInfinityLoopsChanged,
                          &Listener::bendInfinityPositionChanged);
}

// Called once per wrap of a selected riff. Each active lane counts its position up and starts
// again at 0 when it reaches its loop count: with 4 loops the positions run 1, 2, 3, 0, and the
// fourth wrap completes the cycle. For the pitch lane that is when new pitches are drawn.
void KvSequencer::advanceLaneInfinities()
{
    if (volumeInfinity.active)
    {
        ++volumeInfinity.position;

        if (volumeInfinity.position >= volumeInfinity.loops)
        {
            volumeInfinity.position = 0;
            listeners.call (&Listener::stepsChanged);
        }

        listeners.call (&Listener::volumeInfinityPositionChanged, riffIndex, volumeInfinity.position);
    }

    if (pitchInfinity.active)
    {
        ++pitchInfinity.position;

        if (pitchInfinity.position >= pitchInfinity.loops)
        {
            // Written by the dice's setters under the dice's lock only.
            juce::Range<int> pitchRange;
            {
                // Only the copy is made under the dice's lock, so its setters are not kept waiting
                // while the notes are redrawn.
                const juce::ScopedLock diceLock (dice.lock);
                pitchRange = dice.infinityPitchRange;
            }

            const int low = pitchRange.getStart();
            const int high = pitchRange.getEnd();

            for (auto& note : notes)
            {
                // Locked notes and continuations keep their pitch.
                if (note.locked || note.continuation)
                    continue;

                // The random range excludes its end, so high + 1 makes the highest pitch
                // reachable: 48 to 60 draws from 48 up to and including 60. It also keeps the
                // range from being empty when both ends are equal, where the only result is that
                // pitch.
                int pitch = random.nextInt (juce::Range<int> (low, std::max (low, high + 1)));
                quantizeToScale (scale, pitch, std::make_pair (low, high), true);
                // Limited before the conversion to a byte, where a negative pitch would wrap round
                // to a high one.
                note.pitch = (std::uint8_t) juce::jlimit (0, 127, pitch);
            }

            pitchInfinity.position = 0;
            listeners.call (&Listener::notesChanged);
        }

        listeners.call (&Listener::pitchInfinityPositionChanged, riffIndex, pitchInfinity.position);
    }

    if (bendInfinity.active)
    {
        ++bendInfinity.position;

        if (bendInfinity.position >= bendInfinity.loops)
        {
            bendInfinity.position = 0;
            listeners.call (&Listener::bendsChanged);
        }

        listeners.call (&Listener::bendInfinityPositionChanged, riffIndex, bendInfinity.position);
    }
}

//==================================================================================================
// Shared operations

void KvSequencer::transpose (std::int8_t semitones)
{
    if (semitones == 0)
        return;

    const juce::ScopedLock sl (lock);

    // Notes that would leave the MIDI range are removed first, so the addition below cannot wrap:
    // moved up by 12, a note at 120 would reach 132 and is erased, while one at 115 becomes 127.
    // The remaining notes keep their order.
    notes.erase (std::remove_if (notes.begin(), notes.end(),
                                 [semitones] (const KvNote& n) {
                                     const int p = (int) n.pitch + semitones;
                                     return p < 0 || p > 127;
                                 }),
                 notes.end());

    for (auto& note : notes)
        note.pitch = (std::uint8_t) ((int) note.pitch + semitones);

    listeners.call (&Listener::notesChanged);
}

// Puts the saved lane values back for the steps of the flagged blocks and leaves the other steps
// as they are. With no blocks there is nothing to divide the steps into, so the lane stays
// untouched.
void KvSequencer::restoreBlockLaneValues (std::uint8_t lane[128], const std::uint8_t saved[128], const bool flags[16],
                                          std::uint8_t stepCountToUse, std::uint8_t blockCountToUse)
{
    if (blockCountToUse == 0)
        return;

    // Limited to the 16 entries of flags, as the step loop below is limited to the 128 entries of
    // both lanes.
    const int blocks = std::min ((int) blockCountToUse, 16);

    for (int b = 0; b < blocks; ++b)
    {
        if (! flags[b])
            continue;

        const auto span = KvSequencerBase::blockStepSpan (b, stepCountToUse, blockCountToUse);

        for (int i = span.first; i < std::min (span.end, 128); ++i)
            lane[i] = saved[i];
    }
}

void shuffleIndices (std::vector<std::int32_t>& indices)
{
    // A default-constructed juce::Random seeds itself differently each time, so repeated calls
    // give different orders. It supplies only the seed, because std::shuffle needs a standard
    // generator such as mt19937. An empty or single-entry list comes back unchanged.
    juce::Random seedSource;
    std::mt19937 engine ((std::uint32_t) seedSource.nextInt());
    std::shuffle (indices.begin(), indices.end(), engine);
}
