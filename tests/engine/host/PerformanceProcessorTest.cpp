#include "engine/host/ProcessorRig.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace lurvex::test;

namespace
{
// Riff 1 plays this pitch on every one of its 32 steps.
void fillRiff (ProcessorRig& rig, int pitch)
{
    auto& r = rig.riff (0);
    const juce::ScopedLock sl (r.lock);
    r.notes.clear();
    for (int s = 0; s < 32; ++s)
        appendNote (r.notes, makeNote (s * 100, 100, pitch));
}

juce::MidiBuffer notesAt (std::initializer_list<std::pair<int, int>> sampleAndNote)
{
    juce::MidiBuffer b;
    for (const auto& [sample, note] : sampleAndNote)
        b.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), sample);
    return b;
}
} // namespace

TEST (PerformanceProcessor, IncomingKeysReachThePerformanceManager)
{
    ProcessorRig rig;
    auto& perf = rig.manager().performanceManager;

    rig.block (notesAt ({ { 100, 38 } }));
    EXPECT_TRUE (perf.riffKeys[0].load());
    EXPECT_TRUE (rig.proc().isKeyboardSequencerMode() == false);

    perf.setSequencerMode (KvSequencerMode::Keyboard);
    EXPECT_TRUE (rig.proc().isKeyboardSequencerMode());
    perf.resetKeyStates (true);

    // In the Keyboard mode a held key starts playback: riff 1 sounds without the transport.
    fillRiff (rig, 60);
    rig.block (notesAt ({ { 0, 38 } }));
    rig.blocks (4);
    EXPECT_TRUE (rig.playhead().isEffectivelyPlaying());
    EXPECT_FALSE (rig.eventsOf (0).empty());
}

TEST (PerformanceProcessor, QuantisedRemixLandsOnTheSelectedRiffsNextStep)
{
    ProcessorRig rig;
    auto& perf = rig.manager().performanceManager;

    fillRiff (rig, 60);
    perf.storeRemix (3);
    fillRiff (rig, 65);
    perf.storeRemix (4);
    fillRiff (rig, 72);
    perf.setRemixQuantize (true);

    rig.playhead().requestPlaying (true);
    rig.blocks (3); // step 0 is playing; step 1 starts after 5512.5 samples

    // Slot 3, then slot 4 before the step: the second replaces the first.
    const auto pressedAt = rig.position;
    rig.block (notesAt ({ { 0, 63 }, { 10, 64 } }));
    {
        const juce::ScopedLock sl (rig.riff (0).lock);
        EXPECT_EQ (rig.riff (0).notes.front().pitch, 72) << "nothing changes before the step";
    }
    EXPECT_EQ (perf.selectedRemix.load(), -1);

    // Block by block: the riffs change in the block where step 1 begins (sample 5513). The note of
    // that step was chosen as the step began, so the new notes sound from step 2 on.
    std::int64_t appliedInBlockAt = -1;
    while (rig.position < 13000)
    {
        const auto blockStart = rig.position;
        rig.block();
        const juce::ScopedLock sl (rig.riff (0).lock);
        if (appliedInBlockAt < 0 && rig.riff (0).notes.front().pitch == 65)
            appliedInBlockAt = blockStart;
    }

    EXPECT_LE (appliedInBlockAt, 5513);
    EXPECT_GT (appliedInBlockAt + rig.blockSize, 5513);

    std::int64_t firstNew = -1;
    for (const auto& e : rig.eventsOf (0))
    {
        if (! e.message.isNoteOn() || e.sample < pressedAt)
            continue;

        if (firstNew < 0 && e.message.getNoteNumber() != 72)
            firstNew = e.sample;

        EXPECT_EQ (e.message.getNoteNumber(), firstNew < 0 ? 72 : 65) << "at " << e.sample;
    }

    EXPECT_NEAR ((double) firstNew, 11025.0, 1.0) << "the first new note starts step 2";
    EXPECT_EQ (perf.selectedRemix.load(), 4);
    EXPECT_TRUE (perf.isRemixUnchanged (4));

    // Without quantize the next press applies at once, within its block.
    perf.setRemixQuantize (false);
    rig.block (notesAt ({ { 0, 63 } }));
    EXPECT_EQ (perf.selectedRemix.load(), 3);
    const juce::ScopedLock sl (rig.riff (0).lock);
    EXPECT_EQ (rig.riff (0).notes.front().pitch, 60);
}

TEST (PerformanceProcessor, ARiffHeardAgainOnAKeyReleaseStartsNoNoteThatIsAlreadyOver)
{
    // Transport running, no key held: all riffs play. Holding D on the riffs keyboard plays riff 1
    // alone, so riff 6 skips the note at the start of its step; releasing D in the middle of the
    // step makes riff 6 audible again in that very block. It may pick up the step's note while
    // that note still lasts, never one that is already over.
    struct Case
    {
        const char* name;
        int noteLength;  // hundredths of a step; the release falls about 69 hundredths into step 1
        bool fromScreen; // the on-screen key (merged into the block) or a MIDI note-off at sample 100
        bool picksUpNote;
    };
    const Case cases[] = {
        { "short note, MIDI key", 30, false, false },
        { "short note, on-screen key", 30, true, false },
        { "long note, MIDI key", 100, false, true },
        { "long note, on-screen key", 100, true, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ProcessorRig rig;
        auto& perf = rig.manager().performanceManager;
        {
            auto& r = rig.riff (5);
            const juce::ScopedLock sl (r.lock);
            for (int s = 0; s < 32; ++s)
                appendNote (r.notes, makeNote (s * 100, c.noteLength, 70));
        }

        rig.playhead().requestPlaying (true);
        if (c.fromScreen)
        {
            perf.keyboardState.noteOn (1, 38, 1.0f);
            rig.block();
        }
        else
        {
            rig.block (notesAt ({ { 0, 38 } }));
        }
        rig.blocks (17);
        ASSERT_TRUE (perf.riffKeys[0].load());
        EXPECT_TRUE (rig.eventsOf (5).empty()) << "riff 6 is silent while D is held";

        const auto releaseBlock = rig.position; // sample 9216: step 1 runs from 5512.5 to 11025
        const int releaseAt = c.fromScreen ? 0 : 100;
        if (c.fromScreen)
        {
            perf.keyboardState.noteOff (1, 38, 0.0f);
            rig.block();
        }
        else
        {
            juce::MidiBuffer release;
            release.addEvent (juce::MidiMessage::noteOff (1, 38), releaseAt);
            rig.block (release);
        }
        ASSERT_FALSE (perf.riffKeys[0].load());

        std::vector<ProcessorRig::Event> inReleaseBlock;
        for (const auto& e : rig.eventsOf (5))
            if (e.sample >= releaseBlock && e.sample < releaseBlock + rig.blockSize)
                inReleaseBlock.push_back (e);

        if (! c.picksUpNote)
        {
            EXPECT_TRUE (inReleaseBlock.empty()) << "no note that is over starts, so no note of zero length";
        }
        else
        {
            // Note-on and expression at the first position step after the release, nothing else.
            ASSERT_EQ (inReleaseBlock.size(), 2u);
            EXPECT_TRUE (inReleaseBlock[0].message.isNoteOn());
            EXPECT_EQ (inReleaseBlock[0].message.getNoteNumber(), 70);
            EXPECT_TRUE (inReleaseBlock[1].message.isController());
            EXPECT_GE (inReleaseBlock[0].sample, releaseBlock + releaseAt);
        }

        // The next step plays its note again as usual.
        rig.blocks (4);
        bool nextStepPlays = false;
        for (const auto& e : rig.eventsOf (5))
            nextStepPlays = nextStepPlays || (e.message.isNoteOn() && e.sample >= 11025 && e.sample < 11030);
        EXPECT_TRUE (nextStepPlays);
    }
}
