/*
 * Checks the note lookups of a bare KvSequencerBase, the cap on the note list, and the shuffle and
 * note-length conversions. No manager or playhead is needed: the tests push notes straight into
 * the riff and ask the finders about them. Positions count 100 to a step, so step 4 runs from 400
 * up to, but not including, 500.
 */
#include "model/core/KvSequencerBase.h"

#include <gtest/gtest.h>

namespace riff_records_test
{

namespace
{
// The casts narrow silently, so start and length must fit 16 bits and pitch 8 bits.
KvNote note (int start, int length, int pitch = 60)
{
    KvNote n;
    n.start = (std::uint16_t) start;
    n.length = (std::uint16_t) length;
    n.pitch = (std::uint8_t) pitch;
    return n;
}
} // namespace

// A miss still hands back a note, so callers must look at found before they use it. Start 3200 is
// 32 steps of 100, just past the last step a riff plays.
TEST (RiffRecords, EmptyListFindsNothingAndGivesDefaultNote)
{
    KvSequencerBase riff (0);

    EXPECT_FALSE (riff.findNoteIndexAtStep (0).found);
    const auto atStep = riff.findNoteAtStep (0);
    const auto atPos = riff.findNoteAt (0);
    EXPECT_FALSE (atStep.found);
    EXPECT_FALSE (atPos.found);
    EXPECT_EQ (atStep.note, KvNote {});
    EXPECT_EQ (atPos.note.start, 3200);
    EXPECT_EQ (atPos.note.length, 100);
}

TEST (RiffRecords, StepFindersNeedAWholeStepBoundaryPositionFinderDoesNot)
{
    KvSequencerBase riff (0);
    riff.notes.push_back (note (150, 40, 61));  // inside step 1 only
    riff.notes.push_back (note (500, 0, 62));   // empty note
    riff.notes.push_back (note (300, 200, 63)); // steps 3 and 4

    EXPECT_TRUE (riff.findNoteAt (160).found);
    EXPECT_EQ (riff.findNoteAt (160).note.pitch, 61);
    EXPECT_FALSE (riff.findNoteAtStep (1).found);
    EXPECT_FALSE (riff.findNoteIndexAtStep (1).found);

    // The end of a note is exclusive: 300 + 200 = 500, so the last note does not cover position
    // 500 or step 5, and the empty note there covers nothing.
    EXPECT_FALSE (riff.findNoteAt (500).found);
    EXPECT_FALSE (riff.findNoteAtStep (5).found);

    // The index counts in list order, not by start: the note at 300 was pushed last.
    const auto idx = riff.findNoteIndexAtStep (4);
    EXPECT_TRUE (idx.found);
    EXPECT_EQ (idx.index, 2);
    EXPECT_EQ (riff.findNoteAtStep (3).note.pitch, 63);
    EXPECT_FALSE (riff.findNoteAtStep (5).found);
}

// Both notes cover 200 to 300, so the one pushed first is found there although it starts later;
// step 3 is covered by the second alone.
TEST (RiffRecords, FirstNoteInListOrderWins)
{
    KvSequencerBase riff (0);
    riff.notes.push_back (note (200, 100, 70));
    riff.notes.push_back (note (0, 400, 71));

    EXPECT_EQ (riff.findNoteAtStep (2).note.pitch, 70);
    EXPECT_EQ (riff.findNoteAt (250).note.pitch, 70);
    EXPECT_EQ (riff.findNoteAtStep (3).note.pitch, 71);
}

TEST (RiffRecords, NoteListRefusesTheHundredAndTwentyNinthNote)
{
    KvNoteList list;
    for (int i = 0; i < kvMaxNotes; ++i)
        ASSERT_TRUE (appendNote (list, note (i * 10, 10)));

    EXPECT_FALSE (appendNote (list, note (0, 10)));
    EXPECT_EQ (list.size(), (std::size_t) kvMaxNotes);
}

TEST (RiffRecords, ShuffleToSwing)
{
    EXPECT_DOUBLE_EQ (KvSequencerBase::swingForShuffle (0), 0.5);
    EXPECT_DOUBLE_EQ (KvSequencerBase::swingForShuffle (100), 0.75);
}

TEST (RiffRecords, NoteLengthTable)
{
    EXPECT_STREQ (nameOf (KvNoteLength::n1_16), "1/16");
    EXPECT_STREQ (nameOf (KvNoteLength::n1_64), "1/64");
    EXPECT_STREQ (nameOf (KvNoteLength::n4_1), "4/1");
    // A triplet lasts two thirds of the plain length: 1/2 * 2/3 = 1/3 and 1/32 * 2/3 = 1/48.
    EXPECT_DOUBLE_EQ (wholeNotesOf (KvNoteLength::n1_2T), 1.0 / 3.0);
    EXPECT_DOUBLE_EQ (wholeNotesOf (KvNoteLength::n1_32T), 1.0 / 48.0);
    EXPECT_TRUE (isTriplet (KvNoteLength::n1_16T));
    EXPECT_FALSE (isTriplet (KvNoteLength::n1_16));
}

} // namespace riff_records_test
