// The per-block MIDI engine: turns one riff into sample-accurate MIDI on the audio thread.
// Everything here runs under the riff's lock and must not allocate, wait or do I/O.

#include "model/core/KvPitchShape.h"
#include "model/core/KvSequencerBase.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
constexpr std::uint16_t maxPosition = kvMaxSteps * kvOneStep;
constexpr std::int32_t bendInterval = 64;

int nearestEven (double x) { return (int) std::nearbyint (x); }

int rangeSpan (const KvSequencerRange& r)
{
    // The span is computed in 8 bits; a full 256-step range wraps to 0 and must not divide by zero.
    const int span = r.span();
    return span == 0 ? 256 : span;
}

int noteNumberOf (const juce::MidiMessage& m) { return m.getRawData()[1]; }

// Where a note cut off by a note of another pitch stops: a short overlap into the new note, or
// its own end when the density is bypassed and every note plays out as written.
std::uint16_t overlapRelease (bool densityBypass, std::uint16_t cutAt, std::uint16_t end)
{
    return densityBypass ? end : std::min ((std::uint16_t) (cutAt + 25), end);
}

// A position counted in step pairs, split into the absolute step and the phase inside it: the
// first step of each pair takes the swing share of the pair, the second the rest.
struct SwungStep
{
    std::int64_t step;
    double phase;
    double share;
};

SwungStep splitSwungPair (double pairs, double swing)
{
    const double pair = std::floor (pairs);
    const double f = pairs - pair;

    // Without shuffle both shares are 0.5, and dividing by 0.5 is exactly doubling: the common case
    // saves a division on every sample and gives bit-identical phases.
    const bool straight = (swing == 0.5);
    if (f > swing)
    {
        const double share = 1.0 - swing;
        return { (std::int64_t) pair * 2 + 1, straight ? (f - swing) * 2.0 : (share > 0.0 ? (f - swing) / share : 0.0),
                 share };
    }

    return { (std::int64_t) pair * 2, straight ? f * 2.0 : (swing > 0.0 ? f / swing : 0.0), swing };
}
} // namespace

//==================================================================================================
// Messages

int KvSequencerBase::channelNibble() const
{
    return juce::jlimit (0, 15, getMidiChannel() - 1);
}

void KvSequencerBase::send (const juce::MidiMessage& m, std::uint32_t sampleIndex, std::uint32_t blockOffset,
                            Gating gating)
{
    if (gating == Gating::gated && ! blockActiveNow)
        return;

    emitMidi (m, (int) sampleIndex, (int) blockOffset);
}

// A note-off goes out exactly when the slot's note-on went out, whichever stage ends the note and
// whether or not the current block is switched on: a note whose note-on a switched-off block
// suppressed ends silently, a note that did sound is always ended, and a slot that holds no sounding
// note never produces a stray note-off built from an empty message.
void KvSequencerBase::sendNoteOff (SoundingNote& slot, std::uint32_t sampleIndex, std::uint32_t blockOffset)
{
    if (! slot.active || ! slot.sounding)
        return;

    const auto* raw = slot.noteOn.getRawData();
    const int status = raw[0];
    const int channel = status >= 0xF0 ? 0 : (status & 0x0F);
    emitMidi (juce::MidiMessage (0x80 + channel, raw[1], 0), (int) sampleIndex, (int) blockOffset);
    slot.sounding = false;
}

void KvSequencerBase::releaseSlot (SoundingNote& slot, std::uint32_t sampleIndex, std::uint32_t blockOffset)
{
    sendNoteOff (slot, sampleIndex, blockOffset);
    slot.active = false;
    slot.sounding = false;
}

void KvSequencerBase::sendBendCentre (std::uint32_t sampleIndex, std::uint32_t blockOffset, Gating gating)
{
    send (juce::MidiMessage (0xE0 + channelNibble(), 0x00, 0x40), sampleIndex, blockOffset, gating);
}

void KvSequencerBase::moveMainToOverlap (std::uint16_t releasePosition, std::uint32_t sampleIndex,
                                         std::uint32_t blockOffset)
{
    releaseSlot (overlapNote, sampleIndex, blockOffset);
    overlapNote = mainNote;
    overlapReleasePosition = releasePosition;
    mainNote.active = false;
    mainNote.sounding = false;
}

void KvSequencerBase::clearLegatoTailFor (std::uint8_t noteNumber, std::uint32_t sampleIndex,
                                          std::uint32_t blockOffset)
{
    if (! legatoTail.active)
        return;

    if (noteNumberOf (legatoTail.noteOn) == noteNumber)
    {
        releaseSlot (legatoTail, sampleIndex, blockOffset);
        return;
    }

    const auto release = overlapRelease (densityBypass, position, legatoTail.endPosition);
    releaseSlot (overlapNote, sampleIndex, blockOffset);
    overlapNote = legatoTail;
    overlapReleasePosition = release;
    legatoTail.active = false;
    legatoTail.sounding = false;
}

//==================================================================================================
// Block rendering

void KvSequencerBase::renderSequencerMidi (std::uint32_t numSamples, std::uint32_t blockOffset)
{
    ++renderCount;
    wrapFlag = false;

    if (flushRequested && numSamples > 0)
    {
        releaseSlot (mainNote, 0, blockOffset);
        releaseSlot (overlapNote, 0, blockOffset);
        releaseSlot (legatoTail, 0, blockOffset);
        currentNote = KvNote {};
        flushRequested = false;
    }

    rebuildOffGridIndex();

    for (std::uint32_t i = 0; i < numSamples; ++i)
    {
        releaseNotes (i, blockOffset);
        // Asked once a sample: between the two stages nothing but const queries runs.
        const bool runnable = isRunnable();
        advanceStep (i, runnable);
        generateStepEvents (i, blockOffset, runnable);
    }

    offGridIndexValid = false;

    if (running && numSamples > 0 && ! isRunnable() && ! resyncRequested)
    {
        const auto last = numSamples - 1;
        releaseSlot (mainNote, last, blockOffset);
        releaseSlot (overlapNote, last, blockOffset);

        if (! isPlaying())
            running = false;
    }

    publishedPosition.store (displayPosition, std::memory_order_relaxed);
    publishedRunning.store (running, std::memory_order_relaxed);
}

void KvSequencerBase::releaseNotes (std::uint32_t sampleIndex, std::uint32_t blockOffset)
{
    if (overlapNote.active && position >= overlapReleasePosition)
        releaseSlot (overlapNote, sampleIndex, blockOffset);

    if (mainNote.active)
    {
        if (mainNote.gate >= 0 && position >= mainNote.endPosition)
        {
            releaseSlot (mainNote, sampleIndex, blockOffset);
        }
        else if (mainNote.stepsLeft == 0 && mainNote.gate > 0)
        {
            if (++mainNote.sampleCounter >= mainNote.gate)
                releaseSlot (mainNote, sampleIndex, blockOffset);
        }
    }

    if (legatoTail.active && legatoTail.stepsLeft == 0)
    {
        ++legatoTail.sampleCounter;
        if (legatoTail.sampleCounter >= legatoTail.gate || position >= legatoTail.endPosition)
            releaseSlot (legatoTail, sampleIndex, blockOffset);
    }
}

//==================================================================================================
// Step timing

void KvSequencerBase::advanceStep (std::uint32_t sampleIndex)
{
    advanceStep (sampleIndex, isRunnable());
}

void KvSequencerBase::advanceStep (std::uint32_t sampleIndex, bool runnable)
{
    stepBoundary = false;
    positionChanged = false;
    started = false;
    repeatTrigger = false;

    if (! runnable)
        return;

    const double pairLength = getStepPairLength();
    if (! (pairLength > 0.0))
        return;

    const double x = getPosition (sampleIndex) / pairLength;
    const auto swung = splitSwungPair (x, swing);
    stepFraction = swung.share;
    phase = swung.phase;

    const auto k = (std::uint64_t) swung.step;

    stepBoundary = (k != absoluteStep) && (phase < previousPhase);

    previousPosition = position;
    position = (std::uint16_t) (currentStep * kvOneStep + (int) (phase * kvOneStep));
    positionChanged = (position != previousPosition);

    // Most moves are by one position: one bit of the start index answers them without the call.
    if (running && positionChanged
        && ! (offGridIndexValid && position == previousPosition + 1 && position < positionWords * 64
              && (offGridStarts[position >> 6] & (std::uint64_t { 1 } << (position & 63))) == 0))
        scanOffGridNote();

    if (! running && x >= 0.0)
    {
        started = true;
        wrappedThisStep = false;
        noteFound = false;
        noteFoundByScan = false;
        lastRepeatPosition = -1;
        startPath (k);
    }
    else if (stepBoundary || resyncRequested)
    {
        wrappedThisStep = false;
        noteFound = false;
        noteFoundByScan = false;
        lastRepeatPosition = -1;

        if (! running || resyncRequested)
            startPath (k);
        else
            advancePath();
    }
    else if (running)
    {
        checkRepeat();
    }

    previousPhase = phase;
    absoluteStep = k;
    displayPosition = currentStep + (reversed ? 1.0 - phase : phase);
}

void KvSequencerBase::rebuildOffGridIndex()
{
    offGridIndexValid = true;

    // Usually the notes are those of the last build; comparing them is far cheaper than rebuilding.
    if (numIndexedNotes == notes.size()
        && std::memcmp (indexedNotes, notes.data(), notes.size() * sizeof (KvNote)) == 0)
        return;

    numIndexedNotes = notes.size();
    std::copy (notes.begin(), notes.end(), indexedNotes);

    for (int i = 0; i < numIndexedStarts; ++i)
        offGridStarts[indexedStarts[i] >> 6] = 0;

    numIndexedStarts = 0;

    for (std::size_t i = 0; i < notes.size(); ++i)
    {
        const auto& n = notes[i];

        if (n.continuation || n.start % kvOneStep == 0 || n.start >= positionWords * 64)
            continue;

        offGridStarts[n.start >> 6] |= std::uint64_t { 1 } << (n.start & 63);
        offGridOrder[numIndexedStarts] = ((std::uint32_t) n.start << 8) | (std::uint32_t) i;
        indexedStarts[numIndexedStarts++] = n.start;
    }

    std::sort (offGridOrder, offGridOrder + numIndexedStarts);
}

bool KvSequencerBase::offGridStartIn (int firstPosition, int lastPosition) const
{
    firstPosition = std::max (firstPosition, 0);
    lastPosition = std::min (lastPosition, positionWords * 64 - 1);

    if (firstPosition > lastPosition)
        return false;

    const int firstWord = firstPosition >> 6;
    const int lastWord = lastPosition >> 6;

    for (int w = firstWord; w <= lastWord; ++w)
    {
        auto bits = offGridStarts[w];

        if (w == firstWord)
            bits &= ~std::uint64_t { 0 } << (firstPosition & 63);

        if (w == lastWord && (lastPosition & 63) != 63)
            bits &= (std::uint64_t { 1 } << ((lastPosition & 63) + 1)) - 1;

        if (bits != 0)
            return true;
    }

    return false;
}

void KvSequencerBase::scanOffGridNote()
{
    if (offGridIndexValid)
    {
        if (! offGridStartIn (previousPosition + 1, position))
            return;

        // The note the list walk below would find: the lowest list index among the starts in
        // (previousPosition, position].
        const auto* end = offGridOrder + numIndexedStarts;
        const auto* it = std::lower_bound (static_cast<const std::uint32_t*> (offGridOrder), end, (std::uint32_t) (previousPosition + 1) << 8);
        std::uint32_t first = kvMaxNotes;

        for (; it != end && (*it >> 8) <= position; ++it)
            first = std::min (first, *it & 0xff);

        if (first < notes.size())
        {
            currentNote = notes[first];
            noteFound = true;
            noteFoundByScan = true;
        }

        return;
    }

    for (const auto& n : notes)
    {
        if (n.continuation || n.start % kvOneStep == 0)
            continue;

        if (previousPosition < n.start && n.start <= position)
        {
            currentNote = n;
            noteFound = true;
            noteFoundByScan = true;
            return;
        }
    }
}

void KvSequencerBase::startPath (std::uint64_t k)
{
    const auto span = (std::uint64_t) rangeSpan (range);
    const auto offset = (int) (k % span);

    if (motion == KvMotion::Backwards)
        currentStep = (std::uint8_t) (range.last - offset);
    else
        currentStep = (std::uint8_t) (range.first + offset);

    position = (std::uint16_t) (currentStep * kvOneStep);

    if (motion == KvMotion::PingPong)
    {
        reversed = false;
        stepIncrement = 1;
    }

    resyncRequested = false;
    updateBlock();
    findNoteForNewStep();
}

void KvSequencerBase::advancePath()
{
    const int first = range.first;
    const int last = range.last;
    int next = (std::int8_t) (currentStep + stepIncrement);
    bool wraps = false;

    switch (motion)
    {
        case KvMotion::Backwards:
            if (next < first || next > last)
                next = last;
            wraps = (next == last);
            break;

        case KvMotion::PingPong:
            next = juce::jlimit (first, std::max (first, last), next);
            wraps = (next == first || next == last);
            break;

        case KvMotion::Forward:
        default:
            if (next < first || next > last)
                next = first;
            wraps = (next == first);
            break;
    }

    currentStep = (std::uint8_t) next;
    position = (std::uint16_t) (next * kvOneStep);

    const int span = rangeSpan (range);

    if (wraps)
    {
        wrappedThisStep = true;
        wrapFlag = true;
    }
    else if (span >= 2)
    {
        const auto point = [first, span] (double share) { return first + juce::jlimit (1, span - 1, nearestEven (span * share)); };

        const int half = point (0.5);
        const int q1 = point (0.25);
        const int q3 = point (0.75);

        if (next == half)
            ++halfPointCount;

        if (next == q1 || next == half || next == q3)
            ++quarterPointCount;
    }

    updateBlock();

    if (motion == KvMotion::PingPong && wraps)
    {
        if (stepIncrement != 0)
        {
            // The end step plays once more before the riff turns.
            stepIncrement = 0;
            wrappedThisStep = false;
        }
        else if (! reversed)
        {
            reversed = true;
            stepIncrement = -1;
        }
        else
        {
            reversed = false;
            stepIncrement = 1;
        }
    }

    findNoteForNewStep();
}

void KvSequencerBase::updateBlock()
{
    // The same rounded block spans as the block operations and the grid view, so the engine gates
    // exactly the block the user sees, whatever the block count.
    blockActiveBefore = blockActiveNow;
    blockIndex = (std::uint8_t) blockIndexOfStep (currentStep, stepCount, getNumBlocks());
    blockActiveNow = isBlockActive (blockIndex);
}

void KvSequencerBase::findNoteForNewStep()
{
    const int stepStart = currentStep * kvOneStep;
    const KvNote* onGrid = nullptr;
    const KvNote* inside = nullptr;

    for (const auto& n : notes)
    {
        if (n.continuation)
            continue;

        if (n.start == stepStart)
        {
            onGrid = &n;
            break;
        }

        if (inside == nullptr && stepStart < n.start && n.start < stepStart + kvOneStep)
            inside = &n;
    }

    if (const auto* found = onGrid != nullptr ? onGrid : inside)
    {
        currentNote = *found;
        noteFound = true;
        noteFoundByScan = true;
    }
    else
    {
        const auto covering = findNoteAt (position);
        if (covering.found)
        {
            currentNote = covering.note;
            noteFound = true;
        }
    }

    running = true;
}

void KvSequencerBase::checkRepeat()
{
    if (! mainNote.active || repeats <= 1 || densityBypass)
        return;

    const auto a = std::ceil (previousPhase * repeats);
    const auto b = std::ceil (phase * repeats);

    // shouldPlay is a virtual query without side effects: asked only on the few samples that
    // cross a repeat.
    if (a > 0.0 && a != b && shouldPlay())
        repeatTrigger = true;
}

//==================================================================================================
// Note events

void KvSequencerBase::generateStepEvents (std::uint32_t sampleIndex, std::uint32_t blockOffset)
{
    generateStepEvents (sampleIndex, blockOffset, isRunnable());
}

void KvSequencerBase::generateStepEvents (std::uint32_t sampleIndex, std::uint32_t blockOffset, bool runnable)
{
    if (! runnable)
        return;

    if (stepBoundary || started)
        processNewStep (sampleIndex, blockOffset);

    handleLateStart (sampleIndex, blockOffset);
    handleRepeats (sampleIndex, blockOffset);
    handleBend (sampleIndex, blockOffset);
}

void KvSequencerBase::processNewStep (std::uint32_t sampleIndex, std::uint32_t blockOffset)
{
    onProcessMessagesNewStep();

    if (offGridIndexValid)
        rebuildOffGridIndex(); // the hook may have replaced the notes

    selectBendSegment (sampleIndex, blockOffset);

    if (mainNote.active)
    {
        mainNote.stepsLeft = std::max (mainNote.stepsLeft - 1, 0);

        if (mainNote.stepsLeft == 0)
        {
            if (mainNote.gate == 0)
            {
                if (position >= mainNote.endPosition)
                    releaseSlot (mainNote, sampleIndex, blockOffset);
            }
            else if (mainNote.gate < 0)
            {
                // Legato: the note moves to the tail slot and overhangs into this step.
                std::swap (mainNote, legatoTail);
                const int overhang = -legatoTail.gate;
                legatoTail.endPosition = (std::uint16_t) std::min (legatoTail.endPosition + std::max (overhang - 1, 1),
                                                                   (int) maxPosition);
                legatoTail.gate = (std::int32_t) (getStepPairLength() * (overhang * 0.01) * stepFraction);
            }
            else
            {
                mainNote.gate = (std::int32_t) (getStepPairLength() * (mainNote.gate * 0.01) * stepFraction);
            }
        }

        if (mainNote.active)
        {
            if (position >= mainNote.endPosition)
                releaseSlot (mainNote, sampleIndex, blockOffset);
            else if (! noteFound)
                releaseSlot (mainNote, sampleIndex, blockOffset);
        }

        if (mainNote.active && noteFound
            && (transposePitch (currentNote.pitch) & 0x7F) != noteNumberOf (mainNote.noteOn)
            && noteFoundByScan && currentNote.start <= position)
        {
            const auto release = overlapRelease (densityBypass, currentNote.start, mainNote.endPosition);
            moveMainToOverlap (release, sampleIndex, blockOffset);
        }

        if (mainNote.active && repeats > 1 && ! densityBypass)
        {
            sendNoteOff (mainNote, sampleIndex, blockOffset);
            send (mainNote.noteOn, sampleIndex, blockOffset, Gating::gated);
            mainNote.sounding = blockActiveNow;
        }

        if (blockActiveBefore != blockActiveNow)
        {
            if (! blockActiveNow)
            {
                // Silence whatever actually sounds into the switched-off block: the held note, or the
                // legato note that was just handed to the tail slot, and a short overlap.
                sendNoteOff (mainNote, sampleIndex, blockOffset);
                releaseSlot (legatoTail, sampleIndex, blockOffset);
                releaseSlot (overlapNote, sampleIndex, blockOffset);
                sendBendCentre (sampleIndex, blockOffset, Gating::always);
            }
            else if (mainNote.active && ! mainNote.sounding)
            {
                send (mainNote.noteOn, sampleIndex, blockOffset, Gating::always);
                mainNote.sounding = true;
            }
        }
    }

    if (shouldPlay() && noteFound && ! mainNote.active)
        startNoteOnGrid (sampleIndex, blockOffset);

    updateRepeatCount();
}

void KvSequencerBase::startNoteOnGrid (std::uint32_t sampleIndex, std::uint32_t blockOffset)
{
    if (currentNote.continuation || currentNote.start != currentStep * kvOneStep)
        return;

    const int percentage = staccatoAll ? 10 : (legatoAll ? 125 : 100);
    std::int32_t stepsLeft = currentNote.length / kvOneStep;
    std::int32_t gate = 0;

    if (! densityBypass)
    {
        if (percentage < 100)
        {
            stepsLeft -= 1;
            gate = stepsLeft == 0 ? (std::int32_t) (getStepPairLength() * percentage * 0.01 * stepFraction)
                                  : percentage;
        }
        else if (percentage > 100)
        {
            gate = 100 - percentage;
        }
    }

    startNote (currentStep, stepsLeft, gate, false, sampleIndex, blockOffset);
    noteFoundByScan = false;
}

void KvSequencerBase::updateRepeatCount()
{
    if (! mainNote.active || (std::int32_t) position == lastRepeatPosition || ! shouldPlay())
        return;

    repeats = (densityBypass || currentStep >= kvMaxSteps) ? 1 : steps[currentStep].density;
    lastRepeatPosition = position;
}

bool KvSequencerBase::startNote (int step, std::int32_t stepsLeft, std::int32_t gate, bool lateStart,
                                 std::uint32_t sampleIndex, std::uint32_t blockOffset)
{
    const auto noteNumber = (std::uint8_t) (transposePitch (currentNote.pitch) & 0x7F);

    if (lateStart)
        clearLegatoTailFor (noteNumber, sampleIndex, blockOffset);

    const bool inTable = step >= 0 && step < kvMaxSteps;
    repeats = (densityBypass || ! inTable) ? 1 : steps[step].density;

    int velocity = 80;
    if (inTable)
        velocity = (volumeLaneEnabled && ! volumeLaneExcluded[step]) ? volumeLane[step] : steps[step].volume;

    if (velocity == 0)
        return false;

    // A step change can move the position past the overlap's release point in one jump (a
    // Backwards wrap lands on the range's last step): end that note here, before the note-on,
    // or its note-off one sample later would cut a new note of the same pitch.
    if (overlapNote.active && position >= overlapReleasePosition)
        releaseSlot (overlapNote, sampleIndex, blockOffset);

    const int channel = channelNibble();
    mainNote.noteOn = juce::MidiMessage (0x90 + channel, noteNumber, velocity);
    mainNote.stepsLeft = stepsLeft;
    mainNote.gate = gate;
    mainNote.sampleCounter = 0;
    mainNote.startPosition = currentNote.start;
    mainNote.endPosition = (std::uint16_t) (currentNote.start + currentNote.length);
    mainNote.active = true;
    mainNote.sounding = false;

    if (! lateStart)
        clearLegatoTailFor (noteNumber, sampleIndex, blockOffset);

    send (mainNote.noteOn, sampleIndex, blockOffset, Gating::gated);
    mainNote.sounding = blockActiveNow;
    send (juce::MidiMessage (0xB0 + channel, 11, velocity & 0x7F), sampleIndex, blockOffset, Gating::gated);
    lastRepeatPosition = position;
    return true;
}

void KvSequencerBase::handleLateStart (std::uint32_t sampleIndex, std::uint32_t blockOffset)
{
    const int frac = currentNote.start % kvOneStep;
    const bool missed = frac == 0 && ! mainNote.active && position > currentNote.start;
    // A riff that becomes audible mid-step (a performance key released) picks up the note of the
    // step only while that note still lasts: one whose end has passed would go out as a note-on
    // with its note-off right behind it.
    const bool notOver = position < currentNote.start + currentNote.length;

    if (! (positionChanged && noteFound && noteFoundByScan && ! currentNote.continuation && shouldPlay()
           && (frac != 0 || missed) && position >= currentNote.start && notOver))
        return;

    if (mainNote.active)
    {
        const bool samePitch = (transposePitch (currentNote.pitch) & 0x7F) == noteNumberOf (mainNote.noteOn);

        if (mainNote.endPosition > currentNote.start && ! samePitch)
        {
            const auto release = overlapRelease (densityBypass, currentNote.start, mainNote.endPosition);
            moveMainToOverlap (release, sampleIndex, blockOffset);
        }
        else if (samePitch && mainNote.startPosition != currentNote.start)
        {
            releaseSlot (mainNote, sampleIndex, blockOffset);
        }
        else if (mainNote.endPosition <= currentNote.start)
        {
            releaseSlot (mainNote, sampleIndex, blockOffset);
        }
    }

    if (! mainNote.active)
    {
        const int step = currentNote.start / kvOneStep;
        const int end = currentNote.start + currentNote.length;
        const std::int32_t stepsLeft = (std::int32_t) ((std::uint16_t) end / kvOneStep - step);
        const std::int32_t gate = stepsLeft != 0 ? (std::int32_t) ((std::uint16_t) end % kvOneStep) : 0;
        startNote (step, stepsLeft, gate, true, sampleIndex, blockOffset);
    }

    noteFoundByScan = false;
}

void KvSequencerBase::handleRepeats (std::uint32_t sampleIndex, std::uint32_t blockOffset)
{
    if (! repeatTrigger || ! mainNote.active || repeats <= 1 || densityBypass)
        return;

    sendNoteOff (mainNote, sampleIndex, blockOffset);
    send (mainNote.noteOn, sampleIndex, blockOffset, Gating::gated);
    mainNote.sounding = blockActiveNow;
}

void KvSequencerBase::selectBendSegment (std::uint32_t sampleIndex, std::uint32_t blockOffset)
{
    // Segments are ordered by start; the first whose end lies past the current step is the candidate.
    const auto step = (int) currentStep;
    const auto it = std::partition_point (bends.begin(), bends.end(),
                                          [step] (const KvBendSegment& s) { return s.start + s.length <= step; });

    if (! bendBypass && it != bends.end() && it->start <= step)
    {
        bendState.active = true;
        bendState.countdown = 0;
        bendState.segment = *it;
        return;
    }

    bendState.active = false;
    sendBendCentre (sampleIndex, blockOffset, Gating::gated);
}

void KvSequencerBase::handleBend (std::uint32_t sampleIndex, std::uint32_t blockOffset)
{
    if (! bendState.active)
        return;

    if (--bendState.countdown > 0)
        return;

    const auto& seg = bendState.segment;
    const double p = reversed ? 1.0 - phase : phase;
    const double x = currentStep + p;
    const double u = juce::jlimit (0.0, 1.0, (x - seg.start) / (double) std::max ((int) seg.length, 1));

    float y = 0.5f;
    if (seg.shape < kvNumPitchShapes)
    {
        const auto& shape = kvPitchShapes[seg.shape];
        y = shape.function ((float) (shape.usesStepPhase ? p : u));
    }

    const float v = (2.0f * y - 1.0f) * (float) seg.range;
    int value = v > 0.0f ? (int) ((double) v * 8191.0 / 12.0 + 8192.0)
                         : (int) (((double) v + 12.0) * 8192.0 / 12.0);
    // Depths beyond an octave fall outside the 14-bit range: hold them at its ends.
    value = juce::jlimit (0, 16383, value);

    send (juce::MidiMessage (0xE0 + channelNibble(), value & 0x7F, (value >> 7) & 0x7F), sampleIndex, blockOffset,
          Gating::gated);
    bendState.countdown = bendInterval;
}

//==================================================================================================

double KvSequencerBase::getPlayPosition (double samplePosition) const
{
    const double pairLength = getStepPairLength();
    if (! (pairLength > 0.0))
        return range.first;

    const auto swung = splitSwungPair (samplePosition / pairLength, swing);
    const std::int64_t k = swung.step;
    const double shownPhase = swung.phase;

    const std::int64_t span = rangeSpan (range);
    const auto r = (double) (((k % span) + span) % span);

    if (motion == KvMotion::Backwards || (motion == KvMotion::PingPong && reversed))
        return range.last - r + (1.0 - shownPhase);

    return range.first + r + shownPhase;
}
