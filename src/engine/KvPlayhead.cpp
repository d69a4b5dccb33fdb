/*
 * Keeps the transport's position, tempo, play state and note lengths in step with one another, and
 * reports them to a hosted instrument. The note-length tables are derived from tempo and sample
 * rate, so setBpm and both play-state setters end by recomputing them. Changes of tempo and host
 * sync are made under the transport lock and announced after it is released; the play-state
 * setters take no lock.
 */
#include "engine/KvPlayhead.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
bool nearlyEqual (double a, double b)
{
    const auto diff = std::abs (a - b);
    // The tolerance scales with the values, about 2.7e-14 at 120; the first test covers two values
    // at or next to zero, where a relative tolerance shrinks to nothing.
    return diff <= std::numeric_limits<double>::min()
        || diff <= std::max (std::abs (a), std::abs (b)) * std::numeric_limits<double>::epsilon();
}
} // namespace

KvPlayhead::KvPlayhead (Owner* owningProcessor) : owner (owningProcessor)
{
    // Computed up front so that nothing ever reads an unset table.
    updateNoteLengths();
}

double KvPlayhead::getNoteLengthSamples (int noteLength) const
{
    jassert (noteLength >= 0 && noteLength < numNoteLengths);
    // The assertion exists only in debug builds; in others the clamp keeps the index inside the
    // table, so 14 reads entry 13.
    return noteLengthSamples[(std::size_t) std::clamp (noteLength, 0, numNoteLengths - 1)].load (std::memory_order_relaxed);
}

double KvPlayhead::getNoteLengthPairSamples (int noteLength) const
{
    jassert (noteLength >= 0 && noteLength < numNoteLengths);
    return noteLengthPairSamples[(std::size_t) std::clamp (noteLength, 0, numNoteLengths - 1)].load (std::memory_order_relaxed);
}

void KvPlayhead::updateNoteLengths()
{
    // Four beats of 60 / bpm seconds each: at 120 bpm and 44100 Hz a whole note is 2 seconds, or
    // 88200 samples.
    const double wholeNote = 240.0 / getBpm() * getSampleRate();

    for (std::size_t i = 0; i < (std::size_t) numNoteLengths; ++i)
    {
        const double length = wholeNote * kvNoteLengthWholeNotes[i];
        noteLengthSamples[i].store (length, std::memory_order_relaxed);
        noteLengthPairSamples[i].store (2.0 * length, std::memory_order_relaxed);
    }
}

const juce::CriticalSection& KvPlayhead::transportLock() const
{
    return owner != nullptr ? owner->getTransportLock() : ownLock;
}

void KvPlayhead::setSyncToHost (bool shouldSync)
{
    {
        const juce::ScopedLock sl (transportLock());

        if (syncToHost.load() == shouldSync)
            return;

        syncToHost.store (shouldSync);
    }

    listeners.call (&Listener::syncToHostChanged, shouldSync);
}

void KvPlayhead::setBpm (double newBpm)
{
    if (! std::isfinite (newBpm) || newBpm <= 0.0)
        return;

    // The transport runs between 10 and 999 bpm; anything beyond would also push the rescaled
    // position out of range.
    newBpm = std::clamp (newBpm, minBpm, maxBpm);

    {
        const juce::ScopedLock sl (transportLock());
        const double oldBpm = getBpm();

        if (nearlyEqual (oldBpm, newBpm))
            return;

        // Same musical position at the new tempo.
        const auto oldPosition = (double) getPosition();
        // At 44100 Hz, position 88200 is one whole note at 120 bpm; going to 60 bpm moves it to
        // 176400, again one whole note.
        setPosition ((std::int64_t) std::floor (oldPosition * oldBpm / newBpm));
        bpm.store (newBpm, std::memory_order_relaxed);
        // Reads the tempo back through getBpm, so it has to follow the store.
        updateNoteLengths();
    }

    // Sent after the lock is released, so the audio thread never waits for a listener.
    listeners.call (&Listener::bpmChanged, newBpm);
}

void KvPlayhead::setPlaying (bool shouldPlay)
{
    if (playing.load() == shouldPlay)
        return;

    playing.store (shouldPlay);

    // Only a start rewinds; a stop leaves the position where it was.
    if (shouldPlay)
        setPosition (0);

    notifyPlayingChanged (shouldPlay);
    updateNoteLengths();
}

void KvPlayhead::setKeyboardPlaying (bool shouldPlay)
{
    // The effective state is compared before and after the store: outside the keyboard mode the
    // new value is kept, but both readings give the transport state, so nothing rewinds and no
    // listener is called.
    const bool wasPlaying = isEffectivelyPlaying();
    keyboardPlaying.store (shouldPlay);
    const bool nowPlaying = isEffectivelyPlaying();

    if (wasPlaying == nowPlaying)
        return;

    if (nowPlaying)
        setPosition (0);

    notifyPlayingChanged (nowPlaying);
    updateNoteLengths();
}

bool KvPlayhead::isEffectivelyPlaying() const
{
    return isKeyboardSequencerMode() ? isKeyboardPlaying() : isPlaying();
}

void KvPlayhead::notifyPlayingChanged (bool isNowPlaying)
{
    listeners.call (&Listener::playingChanged, isNowPlaying);
}

//==============================================================================
juce::Optional<juce::AudioPlayHead::PositionInfo> KvHostedPluginPlayhead::getPosition() const
{
    PositionInfo info;
    const double rate = playhead->getSampleRate();
    const auto samples = playhead->getPosition();
    const double quarterNote = playhead->getNoteLengthSamples (KvNoteLength::n1_4);

    info.setBpm (playhead->getBpm());
    info.setTimeInSamples (samples);
    // Wider than isEffectivelyPlaying: a running transport counts as playing even in the keyboard
    // mode.
    info.setIsPlaying (playhead->isPlaying()
                       || (playhead->isKeyboardSequencerMode() && playhead->isKeyboardPlaying()));
    info.setIsRecording (false);

    // Without a usable rate and note length, seconds and quarter notes stay unset rather than
    // being divided by zero. At 120 bpm and 44100 Hz, sample 44100 reports 1 second and 2 quarter
    // notes.
    if (quarterNote > 0.0 && rate > 0.0)
    {
        info.setTimeInSeconds ((double) samples / rate);
        info.setPpqPosition ((double) samples / quarterNote);
    }

    return info;
}
