/*
 * Runs stretchNotes on a riff and checks the resulting notes, the stretch level, the saved history
 * and the announcements. A factor of 2.0 squeezes the notes into the first half of the pattern and
 * repeats them, while 0.5 keeps the first half and doubles it. The level counts the steps in
 * either direction, and the history holds the earlier notes so that the opposite stretch can
 * restore them exactly. That restore is valid only while the riff still holds the stretched notes,
 * so the last test replaces them by other routes.
 */
#include "model/riff/RiffEditFixture.h"

namespace stretch_test
{

using namespace riffedit;

namespace
{
class Stretch : public RiffFixture
{
protected:
    Stretch() { setNotes (r0, original); }

    const Notes original { note (0, 400), note (1600, 800) };
};
} // namespace

TEST_F (Stretch, SqueezeAndSpreadFollowTheRule)
{
    struct Case
    {
        const char* name;
        Notes before;
        double factor;
        Notes after;
    };

    // With 2.0, note (1600, 800) becomes (800, 400) and is repeated 1600 later at 2400. With 0.5,
    // the same note starts in the dropped half and disappears. In the locked case, (400, 400)
    // shrinks to (200, 200) and touches the end of the locked note at 200, so the two join into
    // (0, 400), while its copy stands alone at 1800.
    const Case cases[] = {
        { "2.0 halves and repeats", original, 2.0, { note (0, 200), note (800, 400), note (1600, 200), note (2400, 400) } },
        { "0.5 drops the second half and doubles", original, 0.5, { note (0, 800) } },
        { "touching notes of one pitch join", { note (0, 100), note (100, 100) }, 0.5, { note (0, 400) } },
        { "a locked note stays and is not copied, but a reaching note joins it",
          { note (0, 200, 60, false, true), note (400, 400) },
          2.0,
          { note (0, 400, 60, false, true), note (1800, 200) } },
        { "sorted by pitch, then start", { note (0, 100, 70), note (800, 100, 50) }, 2.0, { note (400, 50, 50), note (2000, 50, 50), note (0, 50, 70), note (1600, 50, 70) } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        setNotes (r0, c.before);
        // Level and history are cleared for each case; with a saved entry, an opposite factor
        // could restore old notes and not compute new ones.
        r0.stretchLevel = 0;
        r0.stretchHistory.clear();

        r0.stretchNotes (c.factor);
        EXPECT_EQ (notesOf (r0), c.after);
        EXPECT_EQ (r0.stretchLevel, c.factor > 1.0 ? 1 : -1);
    }
}

TEST_F (Stretch, OppositeStretchesRestoreExactlyAndTheLevelStaysInRange)
{
    r0.stretchNotes (2.0);
    r0.stretchNotes (2.0);
    r0.stretchNotes (0.5);
    r0.stretchNotes (0.5);
    EXPECT_EQ (notesOf (r0), original);
    EXPECT_EQ (r0.stretchLevel, 0);
    EXPECT_TRUE (r0.stretchHistory.empty());

    r0.stretchNotes (0.5);
    EXPECT_EQ (r0.stretchLevel, -1);
    r0.stretchNotes (2.0);
    EXPECT_EQ (notesOf (r0), original);

    // Three stretches reach the upper limit, so the fourth must change neither notes nor level and
    // stay silent.
    for (int i = 0; i < 3; ++i)
        r0.stretchNotes (2.0);
    const auto atThree = notesOf (r0);
    clearLogs();
    r0.stretchNotes (2.0);
    EXPECT_EQ (r0.stretchLevel, 3);
    EXPECT_EQ (notesOf (r0), atThree);
    EXPECT_EQ (take(), Log {});

    r0.stretchNotes (0.5);
    EXPECT_EQ (r0.stretchLevel, 2);
    EXPECT_EQ (take(), Log { "notes" });
}

TEST_F (Stretch, CallsThatChangeNothingFireNothing)
{
    // Both notes start in the second half, so 0.5 would leave the riff empty and is refused.
    setNotes (r0, { note (1600, 100), note (2000, 100) });

    for (double f : { 0.5, 1.0, 0.0, -2.0, std::nan ("") })
    {
        r0.stretchNotes (f);
        EXPECT_EQ (notesOf (r0), (Notes { note (1600, 100), note (2000, 100) })) << f;
        EXPECT_EQ (r0.stretchLevel, 0);
    }

    // Would hold more than 128 notes after the repeat.
    Notes many;
    // The 100 notes would become 200.
    for (int i = 0; i < 100; ++i)
        many.push_back (note (i * 32, 1, 30 + i % 60));
    setNotes (r0, many);
    r0.stretchNotes (2.0);
    EXPECT_EQ (notesOf (r0), many);
    EXPECT_TRUE (r0.stretchHistory.empty());
    EXPECT_EQ (take(), Log {});
}

TEST_F (Stretch, HistoryIsDroppedOnceTheNotesAreNoLongerTheStretchedOnes)
{
    // A roll starts the history over.
    r0.stretchNotes (0.5);
    r0.randomize (5);
    EXPECT_EQ (r0.stretchLevel, 0);
    const auto rolled = notesOf (r0);
    r0.stretchNotes (0.5);
    ASSERT_EQ (r0.stretchHistory.size(), 1u);
    EXPECT_EQ (Notes (r0.stretchHistory[0].begin(), r0.stretchHistory[0].end()), rolled);

    // Something else (an undo, a preset, another riff's swap) replaces the notes behind the
    // history's back: the opposite stretch computes from them instead of restoring stale notes.
    setNotes (r0, original);
    r0.stretchHistory.clear();
    r0.stretchLevel = 0;
    // This saves original in the history, ready for an opposite stretch.
    r0.stretchNotes (0.5);
    setNotes (riff (1), { note (0, 300, 72) });
    KvSequencer::setState (manager, r0, KvSequencer::getState (manager, riff (1)), true);

    r0.stretchNotes (2.0);
    // The notes are computed from (0, 300): half the length, then a repeat at 1600. Restored
    // history would have given original.
    EXPECT_EQ (notesOf (r0), (Notes { note (0, 150, 72), note (1600, 150, 72) }));
    EXPECT_EQ (r0.stretchLevel, 1);
    ASSERT_EQ (r0.stretchHistory.size(), 1u);
    EXPECT_EQ (Notes (r0.stretchHistory[0].begin(), r0.stretchHistory[0].end()), (Notes { note (0, 300, 72) }));
}

} // namespace stretch_test
