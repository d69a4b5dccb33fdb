#include "model/core/EngineTestRiff.h"

#include <gtest/gtest.h>

using lurvex::test::EngineTestRiff;
using Log = std::vector<std::string>;

TEST (EngineLifecycle, StartsOnTheFirstSampleWithTheNoteOfThatStep)
{
    // The transport starts half way through step 4: the new-step processing and the on-grid
    // note of step 4 happen at that very sample.
    EngineTestRiff riff;
    riff.addNote (400, 100, 64);
    riff.jumpTo (2002 + 250);
    riff.run (400);

    EXPECT_TRUE (riff.running);
    EXPECT_EQ (riff.stepsSeen, (std::vector<int> { 4, 5 }));
    EXPECT_EQ (riff.noteLog(), (Log { "2252 90 40 50", "2503 80 40 00" }));
}

TEST (EngineLifecycle, AJumpFlushesEverySoundingSlotAtSampleZero)
{
    EngineTestRiff riff;
    riff.legatoAll = true;
    riff.addNote (0, 100, 60);   // cut into the overlap slot by the next note at step 1
    riff.addNote (100, 300, 62); // main slot
    riff.run (560);
    ASSERT_TRUE (riff.overlapNote.active);
    ASSERT_TRUE (riff.mainNote.active);

    riff.events.clear();
    riff.jumpTo (3003); // step 6, no notes
    riff.run (10);

    // Main first, then the overlap; the new start takes the start path at the same sample.
    EXPECT_EQ (riff.noteLog(), (Log { "3003 80 3E 00", "3003 80 3C 00" }));
    EXPECT_FALSE (riff.mainNote.active);
    EXPECT_FALSE (riff.overlapNote.active);
    EXPECT_FALSE (riff.flushRequested);
    EXPECT_FALSE (riff.resyncRequested);
    EXPECT_EQ (riff.currentStep, 6);

    // A legato tail is flushed the same way.
    EngineTestRiff tail;
    tail.legatoAll = true;
    tail.addNote (0, 100, 60);
    tail.run (560);
    ASSERT_TRUE (tail.legatoTail.active);
    tail.jumpTo (0);
    tail.run (1);
    EXPECT_EQ (tail.noteLog(), (Log { "0 90 3C 50", "0 80 3C 00", "0 90 3C 50" }));
}

TEST (EngineLifecycle, AFlushOfAnEmptyBlockWaitsForTheNextRenderedSample)
{
    EngineTestRiff riff;
    riff.addNote (0, 300, 60);
    riff.run (100);
    riff.flushRequested = true;

    riff.renderSequencerMidi (0, 0);
    EXPECT_TRUE (riff.flushRequested);
    EXPECT_TRUE (riff.mainNote.active);

    riff.run (1);
    EXPECT_FALSE (riff.flushRequested);
    EXPECT_EQ (riff.noteLog().back(), "100 80 3C 00");
}

TEST (EngineLifecycle, MutedRiffKeepsRunningAndResyncsWithALateStart)
{
    EngineTestRiff riff;
    riff.addNote (0, 400, 60);
    riff.addNote (200, 200, 64);
    riff.run (300);

    // Mute: the sounding note ends at the last sample of the block; the riff keeps running
    // because the transport still plays.
    riff.active = false;
    riff.run (512);
    EXPECT_TRUE (riff.running);
    riff.run (1320 - 812);

    // Un-mute while playing, further into step 2 than the riff was into step 0 when muted: a
    // resync re-derives the step without an on-grid note-on at that moment; the note of step 2
    // starts through the late start on the next sample, once the position has passed its start.
    riff.active = true;
    riff.resyncRequested = true;
    riff.run (1000);

    EXPECT_EQ (riff.noteLog(), (Log { "0 90 3C 50", "811 80 3C 00", "1321 90 40 50", "2002 80 40 00" }));
}

TEST (EngineLifecycle, StoppingReleasesMainAndOverlapAtTheLastSample)
{
    EngineTestRiff riff;
    riff.legatoAll = true;
    riff.addNote (0, 100, 60);
    riff.addNote (100, 300, 62);
    riff.run (560);
    ASSERT_TRUE (riff.overlapNote.active);

    riff.playing = false;
    riff.run (100, 100); // one block of 100 samples: 560..659

    EXPECT_EQ (riff.noteLog(), (Log { "0 90 3C 50", "501 90 3E 50", "659 80 3E 00", "659 80 3C 00" }));
    EXPECT_FALSE (riff.running);

    riff.events.clear();
    riff.run (1000);
    EXPECT_EQ (riff.log(), Log {});
}

TEST (EngineLifecycle, TailRunsOutAfterTheStopByItsSampleGate)
{
    EngineTestRiff riff;
    riff.legatoAll = true;
    riff.addNote (0, 100, 60);
    riff.run (510);
    ASSERT_TRUE (riff.legatoTail.active);

    riff.playing = false;
    riff.run (200, 50);

    // Stopped, the position no longer moves: the 125-sample gate ends the tail at 501 + 125.
    EXPECT_EQ (riff.noteLog(), (Log { "0 90 3C 50", "626 80 3C 00" }));
}

TEST (EngineLifecycle, PendingResyncKeepsTheStopFromReleasing)
{
    EngineTestRiff riff;
    riff.addNote (0, 400, 60);
    riff.run (100);

    riff.active = false;
    riff.resyncRequested = true;
    riff.run (100);
    EXPECT_TRUE (riff.mainNote.active);
    EXPECT_EQ (riff.noteLog(), (Log { "0 90 3C 50" }));
}

TEST (EngineLifecycle, TriggeredRiffPlaysWithTheTransportStopped)
{
    EngineTestRiff riff;
    riff.playing = false;
    riff.triggered = true;
    riff.addNote (0, 400, 60);
    riff.run (600);
    EXPECT_TRUE (riff.running);

    // shouldPlay still decides whether notes start.
    EngineTestRiff held;
    held.playing = false;
    held.triggered = true;
    held.play = false;
    held.addNote (0, 100, 60);
    held.run (600);
    EXPECT_EQ (held.noteLog(), Log {});

    // The trigger ends: the next block releases the note at its last sample and stops the riff.
    riff.triggered = false;
    riff.run (512);
    EXPECT_EQ (riff.noteLog(), (Log { "0 90 3C 50", "1111 80 3C 00" }));
    EXPECT_FALSE (riff.running);

    riff.events.clear();
    riff.run (2000);
    EXPECT_EQ (riff.log(), Log {});
}

TEST (EngineLifecycle, NothingPlaysWhileStopped)
{
    EngineTestRiff riff;
    riff.playing = false;
    riff.addNote (0, 100, 60);
    riff.run (3000);

    EXPECT_FALSE (riff.running);
    EXPECT_EQ (riff.log(), Log {});
    EXPECT_TRUE (riff.stepsSeen.empty());
}

TEST (EngineLifecycle, WrapFlagIsClearedAtEachBlockStart)
{
    EngineTestRiff riff;
    riff.range = { 0, 1 };
    riff.run (1002); // steps 0, 1, then wraps to 0 at sample 1001
    EXPECT_TRUE (riff.wrapFlag);

    riff.run (10);
    EXPECT_FALSE (riff.wrapFlag);
}
