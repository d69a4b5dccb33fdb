#include "model/manager/KvExposedParameter.h"
#include "model/riff/RiffEditFixture.h"

namespace riff_scale_test
{

using namespace riffedit;

namespace
{
class RiffScale : public RiffFixture
{
protected:
    juce::Range<int> pitchRange() const { return r0.dice.pitchRange; }

    std::vector<int> pitches() const
    {
        std::vector<int> v;
        for (const auto& n : r0.notes)
            v.push_back (n.pitch);
        return v;
    }
};

struct HostCount : KvExposedParameter::Listener
{
    int calls = 0;
    void parameterValueChanged (KvExposedParameter&, float) override { ++calls; }
};
} // namespace

//==================================================================================================
// Root

TEST_F (RiffScale, RootChangeMovesTheNotesOfThePlaybackRange)
{
    struct Case
    {
        const char* what;
        int fromRoot, toRoot;
        KvSequencerRange range;
        Notes before;
        std::vector<int> after;
        juce::Range<int> rangeAfter;
    };

    const std::vector<Case> cases = {
        // Up two semitones into D minor, snapping upwards: 61 + 2 = 63 is off the scale, 64 is on.
        // The last step and a short note in the first step move like every other note.
        { "C to D", 0, 2, { 0, 31 }, { note (0, 100, 60), note (100, 100, 61), note (3100, 100, 68), note (0, 50, 67) }, { 62, 64, 70, 69 }, { 48, 84 } },
        // Down eleven semitones into C minor, snapping downwards; 5 - 11 clamps to 0, on the scale.
        // The focus then takes the notes, now taller than the range, as the range.
        { "B to C", 11, 0, { 0, 31 }, { note (0, 100, 5), note (200, 100, 72), note (300, 100, 71) }, { 0, 60, 60 }, { 0, 60 } },
        // Only the notes that touch steps 4..7 move.
        { "narrow range", 0, 2, { 4, 7 }, { note (0, 100, 60), note (300, 150, 60), note (400, 100, 60), note (750, 100, 60), note (800, 100, 60), note (420, 30, 60) }, { 60, 60, 62, 62, 60, 62 }, { 48, 84 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        r0.scale.setRoot ((std::uint8_t) c.fromRoot);
        r0.range = c.range;
        setNotes (r0, c.before);
        r0.dice.setPitchRange ({ 48, 84 });
        clearLogs();

        r0.setScaleRoot ((std::uint8_t) c.toRoot);

        EXPECT_EQ (r0.scale.getRoot(), c.toRoot);
        EXPECT_EQ (pitches(), c.after);
        // Unfolded, the root change itself leaves the pitch range alone; only the focus moves it.
        EXPECT_EQ (pitchRange(), c.rangeAfter);
        Log expected { "root " + std::to_string (c.toRoot), "notes" };
        if (c.rangeAfter != juce::Range<int> (48, 84))
            expected.push_back ("pitchRange " + std::to_string (c.rangeAfter.getStart()) + "-"
                                + std::to_string (c.rangeAfter.getEnd()));
        EXPECT_EQ (take(), expected);
    }

    // The same root again does nothing.
    r0.setScaleRoot (2);
    EXPECT_TRUE (take().empty());
}

TEST_F (RiffScale, RootChangeIsPushedToTheHost)
{
    HostCount host;
    KvExposedParameter parameter (
        kvMidiCommandId ("scale-root"), "scale-root",
        [this] { return r0.scale.getRoot() / 11.0f; }, [] (float) {});
    parameter.addListener (&host);
    manager.riffHostParameters[{ kvMidiCommandId ("scale-root"), 0 }] = &parameter;

    r0.setScaleRoot (5);
    r0.setScaleType (3);
    manager.riffHostParameters.clear();

    EXPECT_EQ (host.calls, 1) << "the scale type pushes nothing";
}

//==================================================================================================
// The dice pitch range

TEST_F (RiffScale, ARiffWithoutNotesKeepsItsPitchRange)
{
    const std::vector<Notes> contents = { {}, { note (0, 100, 60, false, false, true) } };

    for (const auto& content : contents)
    {
        SCOPED_TRACE (content.size());
        setNotes (r0, content);
        r0.dice.setPitchRange ({ 48, 84 });
        clearLogs();

        r0.setScaleRoot ((std::uint8_t) ((r0.scale.getRoot() + 2) % 12));
        r0.setScaleType (3);
        r0.setScaleType (4);
        r0.focusPitchRange (false);
        r0.focusPitchRange (true);

        EXPECT_EQ (pitchRange(), juce::Range<int> (48, 84));
        EXPECT_EQ (r0.dice.infinityPitchRange, juce::Range<int> (48, 84));
    }
}

TEST_F (RiffScale, FocusFitsTheRangeAroundTheNotes)
{
    struct Case
    {
        const char* what;
        std::vector<int> notePitches;
        bool force;
        juce::Range<int> expected;
    };

    const std::vector<Case> cases = {
        { "inside", { 60, 72 }, false, { 48, 84 } },
        { "inside, forced", { 60, 72 }, true, { 60, 72 } },
        { "above: moved up, height kept", { 90, 95 }, false, { 59, 95 } },
        { "below: moved down, height kept", { 20, 30 }, false, { 20, 56 } },
        { "taller than the range", { 10, 100 }, false, { 10, 100 } },
        { "at the top", { 120, 127 }, false, { 91, 127 } },
        { "at the bottom", { 0, 2 }, false, { 0, 36 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Notes notes;
        for (int p : c.notePitches)
            notes.push_back (note (0, 100, p));
        // A continuation note far away does not count.
        notes.push_back (note (100, 100, 127, false, false, true));
        setNotes (r0, notes);
        r0.dice.setPitchRange ({ 48, 84 });

        r0.focusPitchRange (c.force);

        EXPECT_EQ (pitchRange(), c.expected);
    }

    // Folded, rows count scale pitches: an off-scale pitch takes the row it would be inserted at.
    r0.setFold (true);
    setNotes (r0, { note (0, 100, 61), note (100, 100, 63) });
    r0.focusPitchRange (true);
    EXPECT_EQ (pitchRange(), juce::Range<int> (36, 37));
}

TEST_F (RiffScale, FoldAndScaleChangesReanchorTheRange)
{
    // Unfolded rows 48..84 start at pitch 48, which is row 28 of folded C minor.
    r0.setFold (true);
    EXPECT_TRUE (r0.foldActive);
    EXPECT_TRUE (r0.dice.pitchMap.folded);
    EXPECT_EQ (r0.dice.pitchMap.count, 75u);
    EXPECT_EQ (pitchRange(), juce::Range<int> (28, 64));
    EXPECT_EQ (take(), (Log { "pitchRange 28-64", "fold 1" }));

    r0.setFold (true);
    EXPECT_TRUE (take().empty());

    // Pentatonic major has 54 pitches: anchored at row 20, the range no longer fits and is pushed
    // down to end at the top of the map.
    r0.setScaleType (14);
    EXPECT_EQ (r0.dice.pitchMap.count, 54u);
    EXPECT_EQ (pitchRange(), juce::Range<int> (18, 54));
    EXPECT_EQ (take(), (Log { "scaleType 14", "pitchRange 18-54" }));

    // Back in C minor the bottom row's pitch (43) is row 25.
    r0.setScaleType (4);
    EXPECT_EQ (pitchRange(), juce::Range<int> (25, 61));

    // A root change while folded moves the map: C# minor holds one pitch fewer at the top.
    r0.dice.setPitchRange ({ 62, 75 });
    r0.setScaleRoot (1);
    EXPECT_EQ (r0.dice.pitchMap.count, 74u);
    EXPECT_EQ (pitchRange(), juce::Range<int> (61, 74));

    // Unfolding goes back to pitches: row 61 of C# minor is pitch 105.
    r0.setFold (false);
    EXPECT_EQ (r0.dice.pitchMap.count, 128u);
    EXPECT_EQ (pitchRange(), juce::Range<int> (105, 118));
    EXPECT_EQ (take().back(), "fold 0");
}

//==================================================================================================
// Snapping and the preview stash

TEST_F (RiffScale, FitToScaleSnapsUpwards)
{
    setNotes (r0, { note (0, 100, 61), note (100, 100, 66), note (200, 100, 60) });
    r0.fitToScale();
    EXPECT_EQ (pitches(), (std::vector<int> { 62, 67, 60 }));

    r0.notes.clear();
    clearLogs();
    r0.fitToScale();
    EXPECT_EQ (take(), (Log { "notes" }));
}

TEST_F (RiffScale, ScaleDegreePreviewAndItsUndo)
{
    setNotes (r0, { note (0, 100, 62), note (100, 100, 65) });
    clearLogs();

    // A custom degree set snaps the notes but keeps the scale id.
    // Filled one degree at a time into reserved room: GCC 12 takes the range insertion of Boost's
    // list constructors, inlined here, for a write past the end (-Wstringop-overflow) where
    // nothing is written.
    KvScaleDegrees triad;
    triad.reserve (3);
    for (const std::uint8_t degree : { 0, 4, 7 })
        triad.insert (degree);
    r0.applyScaleDegrees (&r0.notes, &triad);
    EXPECT_EQ (pitches(), (std::vector<int> { 64, 64 }));
    EXPECT_EQ (r0.scale.getScaleType(), 4);
    EXPECT_EQ (r0.scale.getDegrees(), triad);
    EXPECT_EQ (take(), (Log { "notes" }));

    // Other notes can come with it.
    KvNoteList replacement;
    replacement.push_back (note (400, 100, 66));
    r0.applyScaleDegrees (&replacement, &triad);
    EXPECT_EQ (notesOf (r0), (Notes { note (400, 100, 67) }));

    // Without degrees the current id's set comes back; the notes are not snapped.
    r0.applyScaleDegrees (nullptr, nullptr);
    EXPECT_EQ (r0.scale.getDegrees(), (KvScaleDegrees { 0, 2, 3, 5, 7, 8, 10 }));
    EXPECT_EQ (pitches(), (std::vector<int> { 67 }));
    EXPECT_EQ (take(), (Log { "notes", "scaleType 4", "notes" }));
}

TEST_F (RiffScale, StashedNotesAndStepsComeBack)
{
    setNotes (r0, { note (0, 100, 60), note (300, 200, 63) });
    r0.stashedSteps[7] = { 11, 2, true, true };
    r0.stashNotes();
    EXPECT_TRUE (take().empty());

    r0.setScaleRoot (5);
    r0.clearNotes();
    clearLogs();

    r0.restoreStashedSteps();
    r0.restoreStashedNotes();
    EXPECT_EQ (notesOf (r0), (Notes { note (0, 100, 60), note (300, 200, 63) }));
    EXPECT_EQ (r0.steps[7], (KvStep { 11, 2, true, true }));
    EXPECT_EQ (take(), (Log { "steps", "notes" }));
}

TEST_F (RiffScale, ShowScaleAnnouncesChangesOnly)
{
    r0.setShowScale (true);
    r0.setShowScale (true);
    r0.setShowScale (false);
    EXPECT_FALSE (r0.showScaleActive);
    EXPECT_EQ (take(), (Log { "showScale 1", "showScale 0" }));
}

} // namespace riff_scale_test
