#include "EngineTestRiff.h"

#include <gtest/gtest.h>

#include <juce_core/juce_core.h>

#include <sstream>

using lurvex::test::EngineTestRiff;

namespace
{
// Everything the engine keeps between samples that a listener or the next block can see.
std::string playState (const EngineTestRiff& r)
{
    std::ostringstream s;
    const auto slot = [&s] (const KvSequencerBase::SoundingNote& n) {
        s << n.active << n.sounding << ' ' << (int) n.noteOn.getRawData()[1] << ' ' << n.stepsLeft << ' ' << n.gate
          << ' ' << n.sampleCounter << ' ' << n.startPosition << ' ' << n.endPosition << '|';
    };

    s << r.running << r.noteFound << r.noteFoundByScan << r.stepBoundary << r.positionChanged << r.started
      << r.repeatTrigger << r.wrappedThisStep << ' ' << r.position << ' ' << r.previousPosition << ' '
      << (int) r.currentStep << ' ' << r.phase << ' ' << r.previousPhase << ' ' << r.absoluteStep << ' '
      << r.displayPosition << ' ' << r.currentNote.start << ' ' << r.currentNote.length << ' '
      << (int) r.currentNote.pitch << ' ' << (int) r.repeats << ' ' << r.lastRepeatPosition << ' ' << r.reversed
      << (int) r.stepIncrement << ' ' << (int) r.halfPointCount << ' ' << (int) r.quarterPointCount << ' '
      << r.bendState.active << ' ' << r.bendState.countdown << ' ' << r.overlapReleasePosition << '|';
    slot (r.mainNote);
    slot (r.legatoTail);
    slot (r.overlapNote);
    return s.str();
}

void fillRandomRiff (juce::Random& random, EngineTestRiff& riff)
{
    riff.notes.clear();
    const int count = random.nextInt (kvMaxNotes + 1);

    // In no particular order, with shared starts, so that which note a scan finds first matters.
    for (int i = 0; i < count; ++i)
    {
        const int start = random.nextBool() ? random.nextInt (3200) : random.nextInt (32) * 100 + 25 * random.nextInt (4);
        riff.addNote (start, 1 + random.nextInt (300), random.nextInt (128), random.nextInt (8) == 0);
    }
}
} // namespace

// A rendered block against the same riff driven sample by sample through the three public stages,
// which take the engine's plain note-list walk instead of the block's start index: random riffs,
// step lengths (down to several positions a sample), swings, motions, ranges, repeats, articulations
// and block sizes, with the notes replaced between blocks now and then.
TEST (EngineScan, RenderedBlocksMatchTheSampleBySampleStages)
{
    juce::Random random (20240611);

    for (int round = 0; round < 60; ++round)
    {
        EngineTestRiff rendered, staged;

        const double pairLengths[] = { 1001.0, 331.0, 97.3, 40.0, 2.5 + random.nextDouble() * 3000.0 };
        const double pair = pairLengths[random.nextInt (5)];
        const auto shuffle = (std::uint8_t) (random.nextBool() ? 0 : random.nextInt (101));
        const auto motion = (KvMotion) random.nextInt (3);
        KvSequencerRange range;
        range.first = (std::uint8_t) random.nextInt (32);
        range.last = (std::uint8_t) (range.first + random.nextInt (32 - range.first));
        const bool staccato = random.nextInt (4) == 0;
        const bool legato = ! staccato && random.nextInt (3) == 0;
        const double start = random.nextInt (5000);

        fillRandomRiff (random, rendered);
        for (auto* r : { &rendered, &staged })
        {
            r->notes = rendered.notes;
            r->pairLength = pair;
            r->swing = KvSequencerBase::swingForShuffle (shuffle);
            r->setMotion (motion);
            r->range = range;
            r->staccatoAll = staccato;
            r->legatoAll = legato;
            r->transport = start;
            for (int s = 0; s < 32; ++s)
                r->steps[s].density = (std::uint8_t) (1 + (s * 7 + round) % 8);
        }

        for (int block = 0; block < 40; ++block)
        {
            if (random.nextInt (8) == 0)
            {
                fillRandomRiff (random, rendered);
                staged.notes = rendered.notes;
            }

            const int n = 1 + random.nextInt (700);
            const auto offset = (std::uint32_t) random.nextInt (64);

            rendered.renderSequencerMidi ((std::uint32_t) n, offset);

            staged.wrapFlag = false;
            for (std::uint32_t i = 0; i < (std::uint32_t) n; ++i)
            {
                staged.releaseNotes (i, offset);
                staged.advanceStep (i);
                staged.generateStepEvents (i, offset);
            }

            rendered.transport += n;
            staged.transport += n;

            ASSERT_EQ (rendered.log(), staged.log()) << "round " << round << ", block " << block;
            ASSERT_EQ (playState (rendered), playState (staged)) << "round " << round << ", block " << block;
            ASSERT_EQ (rendered.wrapFlag, staged.wrapFlag);
            ASSERT_EQ (rendered.stepsSeen, staged.stepsSeen);
            rendered.events.clear();
            staged.events.clear();
        }
    }
}
