/*
 * Stores one riff's generation settings and reports their changes. A setter takes the dice lock,
 * compares, stores and calls the listeners, usually with the lock still held; some settings are
 * then also announced to the host. Switching the full volume range can also rewrite the owner's
 * steps, which is why it needs the riff lock as well. The pitch queries at the end combine the
 * pitch range with the owner's scale into sorted lists without duplicates; they take no lock
 * themselves.
 */
#include "model/generate/KvDice.h"

#include "model/manager/KvManager.h"
#include "model/riff/KvSequencer.h"

#include <algorithm>
#include <iterator>

namespace
{
// Maps a velocity between the velocity range and the full 0..127 scale, in single precision.
std::uint8_t rescaleVelocity (std::uint8_t volume, int lo, int hi, bool toFullRange)
{
    const float v = (float) volume;
    const float low = (float) lo;
    const float high = (float) hi;
    float result;

    if (toFullRange)
    {
        // An empty range has no inside: everything at or below it is the bottom, the rest the top.
        const float t = high != low ? (v - low) / (high - low) : (v > low ? 1.0f : 0.0f);
        // With a range of 60..127, velocity 94 gives 34 / 67 * 127 = 64.4, stored as 64.
        // Velocities outside the range end at 0 or 127.
        result = std::min (1.0f, std::max (0.0f, t)) * 127.0f;
    }
    else
    {
        // The way back from 64 is 60 + 67 * 64 / 127 = 93.8, stored as 93: truncation can cost a
        // step on a round trip, and velocities clamped on the way out do not return to their old
        // value.
        result = low + (high - low) * std::min (1.0f, std::max (0.0f, v / 127.0f));
    }

    // Truncated toward zero into 8 bits, as the stored velocity is.
    return (std::uint8_t) (int) result;
}
} // namespace

// The riff index and the pitch map are taken from the owner here, so its riffIndex and scale must
// be set before its dice is built. Owner and manager are kept as references and must outlive the
// dice.
KvDice::KvDice (KvSequencer& ownerToUse, KvManager& managerToUse)
    : owner (ownerToUse),
      manager (managerToUse),
      riffIndex (ownerToUse.riffIndex),
      pitchMap (ownerToUse.scale)
{
}

KvDice::~KvDice() = default;

// Passes the key and the riff index but no value, so the setters call it after the new value is in
// its field.
void KvDice::pushHost (KvMidiCommandId key)
{
    manager.pushRiffHostParameter (key, riffIndex);
}

namespace
{
// Expects the caller to hold the dice lock. The field is written before the listeners run, so a
// callback that reads the dice finds the new value. An unchanged value returns false and calls
// nobody, which also stops a listener that sets the same value again from looping; the setters use
// the result to decide whether the host is told.
template <typename Value, typename Callback>
bool storeAndNotify (KvDice& dice, Value& field, Value value, Callback callback)
{
    if (field == value)
        return false;

    field = value;
    dice.listeners.call (callback, dice.riffIndex, value);
    return true;
}
} // namespace

// The lane locks and the pitch range lock reach the listeners but are not pushed to the host.
void KvDice::setLockPitch (bool value)
{
    const juce::ScopedLock sl (lock);
    storeAndNotify (*this, lockPitch, value, &Listener::lockPitchChanged);
}

void KvDice::setLockVolume (bool value)
{
    const juce::ScopedLock sl (lock);
    storeAndNotify (*this, lockVolume, value, &Listener::lockVolumeChanged);
}

void KvDice::setLockDensity (bool value)
{
    const juce::ScopedLock sl (lock);
    storeAndNotify (*this, lockDensity, value, &Listener::lockDensityChanged);
}

void KvDice::setLockBend (bool value)
{
    const juce::ScopedLock sl (lock);
    storeAndNotify (*this, lockBend, value, &Listener::lockBendChanged);
}

void KvDice::setPitchRangeLocked (bool value)
{
    const juce::ScopedLock sl (lock);
    storeAndNotify (*this, pitchRangeLocked, value, &Listener::pitchRangeLockChanged);
}

void KvDice::setComplexity (std::uint8_t value)
{
    const juce::ScopedLock sl (lock);

    // On a new dice, whose complexity is 40, setting 40 again neither calls a listener nor pushes
    // to the host.
    if (storeAndNotify (*this, riffComplexity, value, &Listener::complexityChanged))
        pushHost (kvMidiCommandId ("mode-pitch-complexity"));
}

void KvDice::setRootNotes (std::uint8_t value)
{
    const juce::ScopedLock sl (lock);

    if (storeAndNotify (*this, rootNotes, value, &Listener::rootNotesChanged))
        pushHost (kvMidiCommandId ("root-notes"));
}

void KvDice::setRootGhostFillAmount (std::uint8_t value)
{
    const juce::ScopedLock sl (lock);
    storeAndNotify (*this, rootGhostFill, value, &Listener::rootGhostFillChanged);
}

void KvDice::setNoteLength (std::uint8_t value)
{
    const juce::ScopedLock sl (lock);

    // Nothing is registered under this key; the lookup finds nothing and nothing is sent.
    if (storeAndNotify (*this, noteLength, value, &Listener::noteLengthChanged))
        pushHost (kvMidiCommandId ("note-length"));
}

void KvDice::setRepeatNotes (bool value)
{
    const juce::ScopedLock sl (lock);

    if (storeAndNotify (*this, repeatNotes, value, &Listener::repeatNotesChanged))
        pushHost (kvMidiCommandId ("mode-pitch-repeat-notes"));
}

void KvDice::setStaccatoNotes (std::uint8_t value)
{
    const juce::ScopedLock sl (lock);

    if (storeAndNotify (*this, staccatoNotes, value, &Listener::staccatoNotesChanged))
        pushHost (kvMidiCommandId ("mode-duration-staccato-notes"));
}

void KvDice::setLegatoNotes (std::uint8_t value)
{
    const juce::ScopedLock sl (lock);

    if (storeAndNotify (*this, legatoNotes, value, &Listener::legatoNotesChanged))
        pushHost (kvMidiCommandId ("mode-duration-legato-notes"));
}

void KvDice::setArticulationBypass (bool value)
{
    const juce::ScopedLock sl (lock);
    storeAndNotify (*this, articulationBypass, value, &Listener::articulationBypassChanged);
}

void KvDice::setDensityNoteAmount (std::uint8_t value)
{
    const juce::ScopedLock sl (lock);

    if (storeAndNotify (*this, densityNoteAmount, value, &Listener::densityNoteAmountChanged))
        pushHost (kvMidiCommandId ("mode-density-note-amount"));
}

void KvDice::setBendNoteAmount (std::uint8_t value)
{
    const juce::ScopedLock sl (lock);

    if (storeAndNotify (*this, bendNoteAmount, value, &Listener::bendNoteAmountChanged))
        pushHost (kvMidiCommandId ("mode-bend-note-amount"));
}

void KvDice::setPitchRange (juce::Range<int> range)
{
    // Each end is limited separately: -5..200 becomes 0..127.
    const int a = juce::jlimit (0, 127, range.getStart());
    const int b = juce::jlimit (0, 127, range.getEnd());
    const juce::Range<int> ordered (std::min (a, b), std::max (a, b));

    // Remembers the change so that pitchRangeChanged goes out last, when both ranges are already
    // stored.
    bool generationRangeChanged = false;

    {
        const juce::ScopedLock sl (lock);

        if (pitchRange != ordered)
        {
            pitchRange = ordered;
            generationRangeChanged = true;
        }
    }

    {
        const juce::ScopedLock sl (lock);

        // Compared on its own because the two ranges can differ: a new dice has 48..84 and 0..127,
        // so setting 48..84 changes and reports just the infinity range.
        if (infinityPitchRange != ordered)
        {
            infinityPitchRange = ordered;
            listeners.call (&Listener::infinityPitchRangeChanged, riffIndex, infinityPitchRange);
        }
    }

    // Called without the dice lock, hence with the local copy instead of the field, which another
    // thread could be writing.
    if (generationRangeChanged)
        listeners.call (&Listener::pitchRangeChanged, riffIndex, ordered);
}

void KvDice::setVolumeRange (juce::Range<int> range)
{
    {
        const juce::ScopedLock sl (lock);

        // Choosing a range leaves full-range mode first, and listeners hear of that before the new
        // range. The step volumes are not rescaled here.
        if (volumeFullRange)
        {
            volumeFullRange = false;
            listeners.call (&Listener::volumeFullRangeChanged, riffIndex, false);
        }
    }

    const juce::ScopedLock sl (lock);

    if (volumeRange != range)
    {
        volumeRange = range;
        listeners.call (&Listener::volumeRangeChanged, riffIndex, volumeRange);
    }
}

void KvDice::setDensityRange (juce::Range<int> range)
{
    const juce::ScopedLock sl (lock);
    storeAndNotify (*this, densityRange, range, &Listener::densityRangeChanged);
}

void KvDice::setBendRange (juce::Range<int> range)
{
    const juce::ScopedLock sl (lock);
    storeAndNotify (*this, bendRange, range, &Listener::bendRangeChanged);
}

void KvDice::setVolumeFullRange (bool on, bool rescale)
{
    // The riff lock comes before the dice lock everywhere (a generation holds the riff and then
    // takes the dice); the rescale writes the riff's steps, so it takes the riff lock first too.
    const juce::ScopedLock ownerLock (owner.lock);
    const juce::ScopedLock sl (lock);

    // Also protects the steps from a second mapping: stretching 94 from 60..127 gives 64, and
    // stretching that again would give 7.
    if (volumeFullRange == on)
        return;

    volumeFullRange = on;
    listeners.call (&Listener::volumeFullRangeChanged, riffIndex, on);

    if (! rescale)
        return;

    const int lo = volumeRange.getStart();
    const int hi = volumeRange.getEnd();
    // Keeps the index below kvMaxSteps whatever step count the riff holds.
    const int count = std::min ((int) owner.stepCount, kvMaxSteps);

    for (int i = 0; i < count; ++i)
    {
        // Changed in a copy and compared, so that steps which keep their volume cause no
        // notification. The others call stepsChanged once each, with both locks held.
        KvStep step = owner.steps[i];
        step.volume = rescaleVelocity (step.volume, lo, hi, on);

        if (step != owner.steps[i])
        {
            owner.steps[i] = step;
            owner.listeners.call (&KvSequencer::Listener::stepsChanged);
        }
    }
}

//==================================================================================================
std::vector<int> KvDice::getScalePitchesInRange() const
{
    int lowPitch = 0;
    int highPitch = 0;

    // The ends of pitchRange are positions in the scale's pitch table, not pitches, and are
    // limited to its last entry: with 75 entries, 84 reads entry 74. With an empty table both
    // pitches stay 0 and the loop below runs once.
    if (pitchMap.count > 0)
    {
        const int last = (int) pitchMap.count - 1;
        lowPitch = pitchMap.pitches[juce::jlimit (0, last, pitchRange.getStart())];
        highPitch = pitchMap.pitches[juce::jlimit (0, last, pitchRange.getEnd())];
    }

    std::vector<int> result;

    // Walks every semitone between the two pitches and snaps it to the owner's scale, so
    // neighbours can land on the same pitch.
    for (int p = lowPitch; p <= highPitch; ++p)
    {
        int snapped = p;
        quantizeToScale (owner.scale, snapped, std::make_pair (lowPitch, highPitch), true);
        result.push_back (snapped);
    }

    // std::unique drops adjacent duplicates only, so the sort must come first. Callers also rely
    // on the ascending order.
    std::sort (result.begin(), result.end());
    result.erase (std::unique (result.begin(), result.end()), result.end());
    return result;
}

std::vector<int> KvDice::getUsedPitches (const KvNoteList& notes)
{
    std::vector<int> result;
    result.reserve (notes.size());

    for (const auto& note : notes)
        result.push_back (note.pitch);

    // Notes at 64, 60 and 64 give 60, 64.
    std::sort (result.begin(), result.end());
    result.erase (std::unique (result.begin(), result.end()), result.end());
    return result;
}

std::vector<int> KvDice::getUnusedScalePitches (const KvNoteList& notes) const
{
    const auto scalePitches = getScalePitchesInRange();
    const auto used = getUsedPitches (notes);
    std::vector<int> result;
    // Needs both lists ascending, as the two queries return them. Scale pitches 60, 62, 64, 67
    // with 60 and 64 in use leave 62 and 67; used pitches outside the scale list have no effect,
    // and the result is empty once every scale pitch is taken.
    std::set_difference (scalePitches.begin(), scalePitches.end(), used.begin(), used.end(),
                         std::back_inserter (result));
    return result;
}
