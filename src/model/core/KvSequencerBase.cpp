/*
 * Supplies defaults that let the sequencer run without a host: playing, time in ticks, pitch
 * unchanged, MIDI discarded, unless a subclass overrides them. The note finders walk the list in
 * order and return the first hit. Block spans share one rounding helper, so step lookup and block
 * edges agree.
 */
#include "model/core/KvSequencerBase.h"

#include <algorithm>
#include <cmath>

KvSequencerBase::KvSequencerBase (std::uint8_t index) : riffIndex (index)
{
    // The header leaves this array uninitialised, and the engine starts no note at velocity 0.
    std::fill (std::begin (volumeLane), std::end (volumeLane), (std::uint8_t) 80);
}

KvSequencerBase::~KvSequencerBase() = default;

KvFoundNoteIndex KvSequencerBase::findNoteIndexAtStep (std::uint8_t step) const
{
    for (std::size_t i = 0; i < notes.size(); ++i)
    {
        const auto& n = notes[i];
        const int first = n.start / kvOneStep;
        // Both ends round down to whole steps: start 250 with length 180 covers steps 2 and 3,
        // while 200 to 250 covers none.
        const int end = std::max (first, (n.start + n.length) / kvOneStep);

        if (first <= step && step < end)
            return { true, (std::uint8_t) i };
    }

    return {};
}

KvFoundNote KvSequencerBase::findNoteAtStep (std::uint8_t step) const
{
    const auto found = findNoteIndexAtStep (step);
    if (! found.found)
        return {};

    return { true, notes[found.index] };
}

KvFoundNote KvSequencerBase::findNoteAt (std::uint16_t pos) const
{
    for (const auto& n : notes)
    {
        // A sum past 65535 wraps below the start; the max in the test then makes the range empty.
        const auto end = (std::uint16_t) (n.start + n.length);
        if (n.start <= pos && pos < std::max (n.start, end))
            return { true, n };
    }

    return {};
}

std::uint8_t KvSequencerBase::getNumBlocks() const { return blockCount; }

bool KvSequencerBase::isBlockActive (std::uint8_t block) const
{
    // The bound matters because blockIndexOfStep returns the block count for a step past the riff,
    // which can be 16.
    return block < 16 && blockActive[block];
}

void KvSequencerBase::emitMidi (const juce::MidiMessage&, int, int) {}

void KvSequencerBase::onProcessMessagesNewStep() {}

double KvSequencerBase::getStepPairLength() const
{
    // Without a transport, time runs in ticks of 960 per quarter note.
    return wholeNotesOf (quantization) * 8.0 * 960.0;
}

double KvSequencerBase::getPosition (std::uint32_t sampleIndex) const { return (double) sampleIndex; }

bool KvSequencerBase::isPlaying() const { return true; }

bool KvSequencerBase::isTriggered() const { return false; }

bool KvSequencerBase::shouldPlay() const { return true; }

std::uint8_t KvSequencerBase::transposePitch (std::uint8_t pitch) const { return pitch; }

int KvSequencerBase::getMidiChannel() const { return 1; }

double KvSequencerBase::getBlockStepRatio() const
{
    const auto blocks = std::max ((int) getNumBlocks(), 1);
    return (double) ((float) stepCount / (float) blocks);
}

namespace
{
// Nearest integer, halves to even (the default rounding mode).
int roundHalfEven (double x) { return (int) std::nearbyint (x); }

// Neighbouring blocks share an edge, so no step is lost or doubled: 10 steps in 4 blocks give
// edges 0, 2, 5, 8, 10.
KvBlockSpan roundedSpan (int block, double total, int limit, int blockCount)
{
    const double blocks = (double) std::max (blockCount, 1);
    const int first = roundHalfEven (block * total / blocks);
    const int end = std::max (first, std::min (roundHalfEven ((block + 1) * total / blocks), limit));
    return { first, end };
}
} // namespace

KvBlockSpan KvSequencerBase::blockStepSpan (int block, int steps, int blocks)
{
    return roundedSpan (block, (double) steps, steps, blocks);
}

KvBlockSpan KvSequencerBase::blockHundredthsSpan (int block, int steps, int blocks)
{
    // Rounded independently of whole steps: with 10 steps in 4 blocks, block 0 ends at 250, not
    // 200.
    return roundedSpan (block, (double) kvOneStep * steps, kvOneStep * steps, blocks);
}

int KvSequencerBase::blockIndexOfStep (int step, int steps, int blocks)
{
    const int count = std::max (blocks, 1);

    // Empty spans are passed over: with 2 steps in 4 blocks, step 0 belongs to block 1.
    for (int b = 0; b < count; ++b)
        if (blockStepSpan (b, steps, count).contains (step))
            return b;

    return count;
}
