// The piano roll's note grid on its own in a real window over six real riffs: geometry tables,
// the marker's smoothing as a pure function, pixel probes of notes, locks, selection and dimming,
// every gesture sent through the window's peer and checked on the note lists and through undo and
// redo, the step value sliders, MIDI file drops, and the grid placed in the editor at two sizes.
#include "support/UiHarness.h"
#include "ui/WidgetStage.h"
#include "ui/pianoroll/RiffViewStage.h"

#include "engine/host/ProcessorRig.h"
#include "ui/pianoroll/KvRiffView.h"
#include "ui/pianoroll/KvRiffViewOverlay.h"

#include <gtest/gtest.h>

namespace riff_view_test
{

using namespace lurvex::test;

namespace
{
// Drives one note grid over the rig's riffs and checks what it draws, where it puts things and how
// gestures change the notes. Starts and lengths count hundredths of a step, so step 4 starts at
// 400. Tests write notes and flags into the riffs, send presses and drags to points taken from the
// grid's own column and row bounds, then read the notes back under the riff's lock. Undo and redo
// run on the manager's history, whose depth returns to 0 when a gesture ends. Riffs count from 0
// in code but from 1 in the failure messages.
KvNote note (int start, int length, int pitch, bool locked = false, bool tail = false)
{
    KvNote n;
    n.start = (std::uint16_t) start;
    n.length = (std::uint16_t) length;
    n.pitch = (std::uint8_t) pitch;
    n.locked = locked;
    n.continuation = tail;
    return n;
}

using Notes = std::vector<KvNote>;

// A 1000 x 240 grid showing pitches 60..71 (rows 20 px apart) over 32 steps; eight gate-grid
// blocks, all on; riffs empty.
struct RiffViewFixture
{
    RiffViewFixture()
    {
        // Eight blocks of 4 steps make the 32 columns that the tests below count on.
        manager().gategridBlocksCount = 8;
        manager().playhead.setPosition (-1); // no playback position: repaints at once
        view = std::make_unique<KvRiffView> (manager(), nullptr);
        // Both ends count here: 60 to 71 gives 12 rows, although a juce::Range normally leaves its
        // end out.
        view->setVisiblePitchRange ({ 60, 71 });
        stage = std::make_unique<WidgetStage> (*view, juce::Rectangle<int> (0, 0, 1000, 240), juce::Point<int> (1000, 240));
    }

    KvManager& manager() { return rig.manager(); }
    PeerInput& input() { return *stage->input; }

    // A point in a cell, as fractions of the column and the row.
    juce::Point<float> cell (int column, int pitch, float fx = 0.5f, float fy = 0.5f) const
    {
        // Both rectangles are already inset by the 0.2 px cell margin, so fractions from 0 to 1
        // stay within this cell and do not reach its neighbours.
        const auto c = view->getColumnBounds (column);
        const auto r = view->getRowBounds (pitch);
        return { c.getX() + fx * c.getWidth(), r.getY() + fy * r.getHeight() };
    }

    // Returns a copy taken under the riff's lock, so a test can compare it after the lock is
    // released.
    Notes notes (int riff)
    {
        const juce::ScopedLock sl (rig.riff (riff).lock);
        return Notes (rig.riff (riff).notes.begin(), rig.riff (riff).notes.end());
    }

    // Lets the double-click time pass, so that the next press is a single click.
    static void pause() { juce::Thread::sleep (450); }

    // The modifiers go with the press alone, so a right click is a press with rightButtonModifier
    // and a plain release.
    void click (juce::Point<float> p, juce::ModifierKeys mods = {})
    {
        input().press (p, view.get(), mods);
        input().release (p, view.get());
    }

    void drag (juce::Point<float> from, juce::Point<float> to)
    {
        input().press (from, view.get());
        input().dragTo (to, view.get());
        input().release (to, view.get());
    }

    size_t undoCount() { return manager().undoHistory.getUndoList().size(); }

    // Members are destroyed from the bottom up: the stage lets go of the view first, then the view
    // goes, and the rig with the manager they use goes last.
    ProcessorRig rig;
    std::unique_ptr<KvRiffView> view;
    std::unique_ptr<WidgetStage> stage;
};

// Blends top over bottom by top's alpha. The arguments are in the reverse order of overlaidWith,
// which is called on the lower colour.
juce::Colour over (juce::Colour top, juce::Colour bottom) { return bottom.overlaidWith (top); }

// Compares channel by channel and ignores alpha. Blending can leave a channel a unit or two off,
// which exact equality would reject.
bool near (juce::Colour a, juce::Colour b, int tolerance = 2)
{
    return std::abs (a.getRed() - b.getRed()) <= tolerance && std::abs (a.getGreen() - b.getGreen()) <= tolerance
        && std::abs (a.getBlue() - b.getBlue()) <= tolerance;
}

} // namespace

//==================================================================================================
TEST (RiffView, GeometryRowsColumnsAndRanges)
{
    RiffViewFixture f;
    auto& v = *f.view;

    // Columns: 32 flex items with 0.2 px margins from x0 = trunc(3 % of 1000) = 30.
    ASSERT_EQ (v.getNumColumns(), 32);
    // The columns share what the first 30 px leave: 970 / 32 = 30.3125 px each. Column 5 starts at
    // 30 + 151.5625 + 0.2 = 181.7625, and its slider, a component with whole-pixel bounds, at 182.
    const float cw = 970.0f / 32.0f;
    EXPECT_NEAR (v.getColumnBounds (0).getX(), 30.2f, 0.01f);
    EXPECT_NEAR (v.getColumnBounds (5).getX(), 30.0f + 5 * cw + 0.2f, 0.01f);
    EXPECT_NEAR (v.getColumnBounds (31).getRight(), 999.8f, 0.01f);
    EXPECT_NEAR (v.getStepSlider (5).getX(), juce::roundToInt (30.0f + 5 * cw + 0.2f), 0.5f);

    struct StepCase
    {
        float step, x;
    };
    // Steps outside 0..32 are held at the outer edges of the first and last column. A fraction
    // runs between the left edges of two neighbouring columns, so 1.5 gives (60.5125 + 90.825) / 2
    // = 75.67. The last column has no right neighbour and uses its own right edge instead.
    const StepCase steps[] = {
        { 0.0f, v.getColumnBounds (0).getX() },
        { -3.0f, v.getColumnBounds (0).getX() },
        { 32.0f, v.getColumnBounds (31).getRight() },
        { 40.0f, v.getColumnBounds (31).getRight() },
        { 1.5f, (v.getColumnBounds (1).getX() + v.getColumnBounds (2).getX()) / 2 },
        { 31.5f, (v.getColumnBounds (31).getX() + v.getColumnBounds (31).getRight()) / 2 },
    };
    for (auto& c : steps)
        EXPECT_NEAR (v.stepToX (c.step, 0), c.x, 0.01f) << c.step;

    // Rows: 12 pitches, lowest at the bottom; the pointer is clamped into the view.
    EXPECT_EQ (v.getVisiblePitches (v.getVisiblePitchRange()).size(), 12);
    struct RowCase
    {
        int y, pitch;
    };
    // A row is 240 / 12 = 20 px high, so y 19 still belongs to the top row, 71, and y 20 to 70.
    for (auto c : { RowCase { 0, 71 }, RowCase { 19, 71 }, RowCase { 20, 70 }, RowCase { 239, 60 }, RowCase { -50, 71 }, RowCase { 900, 60 } })
        EXPECT_EQ (v.pitchAtY (c.y), c.pitch) << c.y;
    EXPECT_NEAR (v.getRowBounds (60).getBottom(), 239.8f, 0.01f);
    EXPECT_NEAR (v.getRowBounds (71).getY(), 0.2f, 0.01f);

    // Explicit ranges are clamped and ordered.
    struct RangeCase
    {
        juce::Range<int> in, out;
    };
    // The first case is already { 90, 90 } when it reaches the view, because the juce::Range
    // constructor raises an end that lies below the start. The second is cut to the MIDI pitches
    // 0..127.
    const RangeCase ranges[] = { { { 90, 10 }, { 90, 90 } }, { { -5, 200 }, { 0, 127 } }, { { 60, 71 }, { 60, 71 } } };
    for (auto& c : ranges)
    {
        v.setVisiblePitchRange (c.in);
        EXPECT_EQ (v.getVisiblePitchRange(), c.out) << c.in.getStart() << ".." << c.in.getEnd();
    }

    // Without an explicit range: the union of the active riffs' pitch ranges, 48..84 with none.
    KvRiffView derived (f.manager(), nullptr);
    for (int r = 0; r < 6; ++r)
        f.rig.riff (r).dice.setPitchRange ({ 48, 84 });
    EXPECT_EQ (derived.getVisiblePitchRange(), juce::Range<int> (48, 84));
    f.rig.riff (0).dice.setPitchRange ({ 30, 40 });
    f.rig.riff (1).dice.setPitchRange ({ 90, 100 });
    // 30..40 and 90..100 lie apart, yet the result is one unbroken range from the lowest start to
    // the highest end.
    EXPECT_EQ (derived.getVisiblePitchRange(), juce::Range<int> (30, 100));
    for (int r = 0; r < 6; ++r)
    {
        const juce::ScopedLock sl (f.rig.riff (r).lock);
        f.rig.riff (r).active = false;
    }
    // Riffs 0 and 1 still hold their outlying pitch ranges, but inactive riffs do not count, so
    // the fallback applies.
    EXPECT_EQ (derived.getVisiblePitchRange(), juce::Range<int> (48, 84));

    // Scale fold: only the focused riff's scale pitches (C minor) are rows.
    f.rig.riff (0).setScaleRoot (0);
    f.rig.riff (0).setScaleType (4);
    v.setVisiblePitchRange ({ 60, 71 });
    v.scaleFold = true;
    // Seven of the twelve pitches remain and 71 is not among them, so the top row becomes 70. Riff
    // 0 is inactive by now: the fold follows the focus, not the activity.
    EXPECT_EQ (v.getVisiblePitches (v.getVisiblePitchRange()), (juce::Array<int> { 60, 62, 63, 65, 67, 68, 70 }));
    EXPECT_EQ (v.pitchAtY (0), 70);

    // No rows, or no height: no pitch under the pointer.
    v.setVisiblePitchRange ({ 61, 61 });
    EXPECT_EQ (v.pitchAtY (100), -1);
    v.scaleFold = false;
    EXPECT_EQ (v.pitchAtY (100), 61);
    v.setSize (1000, 0);
    EXPECT_EQ (v.pitchAtY (0), -1);
}

TEST (RiffView, MarkerGlidesAndSnapsOnLargeJumps)
{
    // The state carries the marker's position and speed from one call to the next, so the calls
    // below depend on their order and on the times between them.
    KvRiffView::MarkerState s;
    KvRiffView::MarkerInput in;
    in.first = 0;
    in.last = 31;
    in.stepCount = 32;

    EXPECT_EQ (KvRiffView::advanceMarker (s, in), -1.0) << "nothing followed";

    in.follows = true;
    in.now = 1000;
    in.target = 4.0;
    EXPECT_DOUBLE_EQ (KvRiffView::advanceMarker (s, in), 4.0) << "the first frame snaps";

    // The first move has no earlier speed to blend with, so its own is taken whole: half a step in
    // 16 ms.
    in.now = 1016;
    in.target = 4.5;
    EXPECT_DOUBLE_EQ (KvRiffView::advanceMarker (s, in), 4.5);
    EXPECT_DOUBLE_EQ (s.velocity, 0.5 / 16.0);

    in.now = 1032; // same target: predicted 5.0, pulled 8 % back toward 4.5
    // The marker runs on while the target stands still: 4.5 + 16 * 0.03125 = 5.0, and 8 % of the
    // 0.5 overshoot is 0.04.
    EXPECT_DOUBLE_EQ (KvRiffView::advanceMarker (s, in), 4.96);

    in.now = 1048;
    in.target = 6.0; // the velocity is smoothed: 0.03125 + (1.5 / 32 - 0.03125) * 0.2
    KvRiffView::advanceMarker (s, in);
    // The target last changed at 1016, so the new speed is 1.5 steps over 32 ms, not over the last
    // 16. A fifth of the difference is taken over, which gives 0.034375.
    EXPECT_DOUBLE_EQ (s.velocity, 0.03125 + (1.5 / 32.0 - 0.03125) * 0.2);

    in.now = 1064;
    in.target = 25.0; // more than half the range away: snap
    // The target jumps 19 steps, from 6 to 25, and half of the 32 steps is 16.
    EXPECT_DOUBLE_EQ (KvRiffView::advanceMarker (s, in), 25.0);

    in.now = 1080;
    in.target = 31.9;
    in.last = 29; // clamped to the range's end + 1
    // With last at 29 the marker can go no further than 30, the end of step 29, although the
    // target is 31.9.
    EXPECT_LE (KvRiffView::advanceMarker (s, in), 30.0);

    in.syncToHost = true;
    in.first = 3;
    in.target = 2.0;
    // The target is used as it is, 2.0, then raised to the first step of the range, 3. The speed
    // is dropped too, so no glide carries on from before.
    EXPECT_DOUBLE_EQ (KvRiffView::advanceMarker (s, in), 3.0) << "host sync: no glide, not before the range";
    EXPECT_EQ (s.velocity, 0.0);

    in.follows = false;
    EXPECT_EQ (KvRiffView::advanceMarker (s, in), -1.0);
    // The stored position is cleared along with the result, so no old place is kept for the next
    // time a riff is followed.
    EXPECT_EQ (s.displayed, -1.0);

    RiffViewFixture f;
    pumpMessages (50);
    EXPECT_EQ (f.view->getMarkerX(), -1.0f) << "no riff running";
}

TEST (RiffView, NotesLocksSelectionAndDimmingByPixel)
{
    RiffViewFixture f;
    auto& r0 = f.rig.riff (0);
    // One note for each rule: step 2 is plain, step 6 locked, step 10 sits in the block that is
    // switched off below, and step 20 starts after the range's last step, 15.
    f.rig.setNotes (0, { note (200, 200, 64), note (600, 200, 66, true), note (1000, 100, 62), note (2000, 100, 65) });
    f.rig.setNotes (1, { note (1200, 200, 67) });
    f.rig.setNotes (2, { note (1400, 100, 69) });
    {
        const juce::ScopedLock sl (r0.lock);
        r0.blockActive[2] = false; // steps 8..11
    }
    r0.setStepRange ({ 0, 15 });
    f.rig.riff (2).setMute (true);
    {
        const juce::ScopedLock sl (f.rig.riff (2).lock);
        f.rig.riff (2).active = false;
    }
    // Notes and block flags were written straight into the riffs, so the view is told to draw
    // afresh before the screenshot.
    f.view->markDirty();
    auto image = saveScreenshot (*f.view, "riffview-probes");
    ASSERT_TRUE (image.isValid());
    auto at = [&] (juce::Point<float> p) { return image.getPixelAt ((int) p.x, (int) p.y); };

    // Cells change colour every four steps: an even step / 4 takes the first colour, an odd one
    // the second. Step 10 gives 2 and step 24 gives 6, both even; steps 14 and 20 give 3 and 5,
    // both odd.
    const juce::Colour background (0xff252835), even (0xff383b4f), odd (0xff4c4e69);
    EXPECT_EQ (at (f.cell (2, 64)), juce::Colour (0xff94cdfa)) << "riff 1's note";
    EXPECT_EQ (at (f.cell (12, 67)), juce::Colour (0xff84f5b3)) << "riff 2's note";
    EXPECT_EQ (at (f.cell (14, 69)), odd)
        << "a muted riff's note is not drawn";
    EXPECT_EQ (at (f.cell (10, 62)), even) << "a note in an inactive block is not drawn";
    EXPECT_EQ (at (f.cell (4, 60)), odd) << "steps 4..7: the odd group";
    EXPECT_TRUE (near (at (f.cell (24, 60)), over (even.withAlpha ((juce::uint8) 0x80), background))) << "outside the range";
    const auto dimmedCell = over (odd.withAlpha ((juce::uint8) 0x80), background);
    // 204 is 80 % of 255. The expected colour lays the faded note over the dimmed cell twice, and
    // the wider tolerance of 8 leaves room for the rounding of several blends.
    const auto faded = juce::Colour (0xff94cdfa).withAlpha ((juce::uint8) 204);
    EXPECT_TRUE (near (at (f.cell (20, 65)), over (faded, over (faded, dimmedCell)), 8))
        << "a note starting outside the range at 80 %";

    // Keys: white and black rows.
    EXPECT_EQ (image.getPixelAt (5, (int) f.view->getRowBounds (62).getCentreY()), juce::Colour (0xffeeeeee));
    EXPECT_EQ (image.getPixelAt (5, (int) f.view->getRowBounds (61).getCentreY()), juce::Colour (0xff232832));

    // The locked note is striped, the plain one is not.
    auto darkPixelsAcross = [&] (const juce::Image& img, int column, int pitch) {
        int dark = 0;
        const int y = (int) f.view->getRowBounds (pitch).getCentreY();
        const auto c = f.view->getColumnBounds (column);
        // The scan starts 3 px into the column and runs 25 px past its right edge. The notes it is
        // used on are two steps long and a column is about 30 px wide, so it does not run off
        // their ends.
        for (int x = (int) c.getX() + 3; x < (int) c.getRight() + 25; ++x)
            dark += img.getPixelAt (x, y).getBrightness() < 0.6f ? 1 : 0;
        return dark;
    };
    EXPECT_GT (darkPixelsAcross (image, 6, 66), 3);
    EXPECT_EQ (darkPixelsAcross (image, 2, 64), 0);

    // The selected note gets a light border along its top.
    const int topY = juce::roundToInt (f.view->getRowBounds (64).getY() + 0.1f * f.view->getRowBounds (64).getHeight());
    // The probe sits a tenth of the row down, at 140.2 + 1.96, rounded to 142, and in the note's
    // second step, well away from its left end. The same pixel is read before and after the
    // selection.
    const int midX = (int) f.cell (3, 64).x;
    EXPECT_LT (image.getPixelAt (midX, topY).getRed(), 0xd8);
    f.view->selectNote (0, 0);
    auto selected = saveScreenshot (*f.view, "riffview-selected");
    EXPECT_GE (selected.getPixelAt (midX, topY).getRed(), 0xe0);
}

// At one pixel per unit the note bodies, drawn once per shape, are copied straight into the
// grid's kept picture. That picture is the one drawing them through its Graphics gives: plain,
// locked, selected, dimmed and overlapping notes of every riff, a note at the last step,
// after each change of the notes and of the view's size.
TEST (RiffView, NoteBodiesCopiedStraightAsTheRendererDrawsThem)
{
    RiffViewFixture f;
    auto fill = [&] (int shift) {
        for (int r = 0; r < 6; ++r)
        {
            auto& riff = f.rig.riff (r);
            const juce::ScopedLock sl (riff.lock);
            riff.notes.clear();
            // Starts wrap at 3150, so they stay within the grid's 3200 units. Lengths cycle
            // through 60, 105, 150 and 195 while notes start 80 apart, so many overlap in time.
            // With no shift, note 39 of riff 0 runs from 3120 to 3315, past the last step. Every
            // seventh note is locked.
            for (int i = 0; i < 40; ++i)
                appendNote (riff.notes, note ((i * 80 + r * 30 + shift) % 3150, 60 + (i % 4) * 45, 60 + (i * 5 + r) % 12, i % 7 == 0));
        }
    };
    auto draw = [&] (bool direct) {
        f.view->copiesNoteBodiesDirectly = direct;
        // Without this the second drawing could show the picture kept from the first, and the two
        // would match whatever the flag does. The image has the view's own size, so one unit is
        // one pixel and the straight copy can apply.
        f.view->markDirty();
        juce::Image image (juce::Image::RGB, f.view->getWidth(), f.view->getHeight(), true);
        juce::Graphics g (image);
        f.view->paint (g);
        return image;
    };
    auto differingPixels = [] (const juce::Image& a, const juce::Image& b) {
        int count = 0;
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                count += a.getPixelAt (x, y) != b.getPixelAt (x, y);
        return count;
    };

    struct Change
    {
        const char* what;
        std::function<void()> apply;
    };
    // The changes pile up and none is taken back, so the later ones are drawn with the range still
    // at 0..11 and the block still off. The shift of 35 and the width of 730 put the notes at new
    // fractions of a pixel.
    const Change changes[] = {
        { "notes", [&] { fill (0); } },
        { "a note selected", [&] { f.view->selectNote (1, 3); } },
        { "a range that dims the later notes", [&] { f.rig.riff (0).setStepRange ({ 0, 11 }); } },
        { "notes moved", [&] { fill (35); } },
        { "a block off", [&] {
             const juce::ScopedLock sl (f.rig.riff (2).lock);
             f.rig.riff (2).blockActive[1] = false;
         } },
        { "narrower and taller", [&] { f.view->setSize (730, 300); } },
        { "notes past the last step", [&] {
             const juce::ScopedLock sl (f.rig.riff (3).lock);
             // Starts in the middle of step 31 and ends at 3400, 200 units beyond the grid.
             appendNote (f.rig.riff (3).notes, note (3150, 250, 64));
         } },
    };
    for (const auto& change : changes)
    {
        SCOPED_TRACE (change.what);
        change.apply();
        // Not one pixel may differ. C++ leaves the order of the two calls open, which does not
        // matter, as each sets the flag and redraws for itself.
        EXPECT_EQ (differingPixels (draw (true), draw (false)), 0);
    }
}

// A drag over empty cells puts a one-step note into each cell from the press to the release, and
// one transaction holds them all.
TEST (RiffView, DrawAcrossCellsIsOneUndoStep)
{
    RiffViewFixture f;
    const auto before = f.undoCount();
    f.drag (f.cell (2, 64), f.cell (5, 64));
    EXPECT_EQ (f.notes (0), (Notes { note (200, 100, 64), note (300, 100, 64), note (400, 100, 64), note (500, 100, 64) }));
    EXPECT_EQ (f.undoCount(), before + 1);
    // A gesture or transaction left open after the release would pull the next gesture into the
    // same undo step.
    EXPECT_FALSE (f.view->isGestureOpen());
    EXPECT_EQ (f.manager().undoHistory.getDepth(), 0);

    // Moving inside one cell draws it once.
    f.drag (f.cell (8, 66, 0.2f), f.cell (8, 66, 0.8f));
    EXPECT_EQ (f.notes (0).size(), 5u);

    // The single note of the second drag goes first, 5 to 4, then all four of the first drag at
    // once. The redo brings back those four and not the fifth.
    f.manager().undoHistory.undo();
    EXPECT_EQ (f.notes (0).size(), 4u);
    f.manager().undoHistory.undo();
    EXPECT_TRUE (f.notes (0).empty());
    f.manager().undoHistory.redo();
    EXPECT_EQ (f.notes (0).size(), 4u);
}

TEST (RiffView, EraseMoveAndResizeWithSnapping)
{
    RiffViewFixture f;
    auto& v = *f.view;

    // Erase: a press on the note's row outside its body; the release clears that cell in every riff.
    f.rig.setNotes (0, { note (400, 100, 64) });
    f.rig.setNotes (1, { note (400, 100, 64) });
    // Two percent down the row is about 0.4 px below its top edge, which is above the note's body.
    EXPECT_EQ (v.getProposedAction ((int) f.cell (4, 64).x, (int) f.cell (4, 64, 0.5f, 0.02f).y, true), KvRiffView::MouseAction::Erase);
    f.click (f.cell (4, 64, 0.5f, 0.02f));
    EXPECT_TRUE (f.notes (0).empty());
    EXPECT_TRUE (f.notes (1).empty());
    // One undo brings the note back in both riffs, so an erase across riffs is a single step.
    f.manager().undoHistory.undo();
    EXPECT_EQ (f.notes (0).size(), 1u);
    EXPECT_EQ (f.notes (1).size(), 1u);

    // Move: grabbed in its middle, dropped two rows up and four steps later; the block it lands
    // in is switched on.
    f.rig.setNotes (1, {});
    {
        const juce::ScopedLock sl (f.rig.riff (0).lock);
        // Block 2 covers steps 8 to 11, where the note will land.
        f.rig.riff (0).blockActive[2] = false;
    }
    EXPECT_EQ (v.getProposedAction ((int) f.cell (4, 64).x, (int) f.cell (4, 64).y, true), KvRiffView::MouseAction::Move);
    // The next press comes close to the spot of the erase click and could count as its
    // double-click, which deletes a note.
    RiffViewFixture::pause();
    f.drag (f.cell (4, 64), f.cell (8, 66));
    EXPECT_EQ (f.notes (0), (Notes { note (800, 100, 66) }));
    EXPECT_TRUE (f.rig.riff (0).blockActive[2]);
    f.manager().undoHistory.undo();
    EXPECT_EQ (f.notes (0), (Notes { note (400, 100, 64) })) << "the whole drag is one step";
    // The block was switched on inside the same transaction, so it goes off again together with
    // the note's return.
    EXPECT_FALSE (f.rig.riff (0).blockActive[2]);
    f.manager().undoHistory.redo();
    EXPECT_EQ (f.notes (0), (Notes { note (800, 100, 66) }));

    // Resize the end: 3.1 steps snaps to the whole step, 3.5 stays on the quarter.
    f.rig.setNotes (0, { note (200, 100, 62) });
    const float endX = v.getColumnBounds (3).getX();
    const float y62 = f.view->getRowBounds (62).getCentreY();
    EXPECT_EQ (v.getProposedAction ((int) endX - 1, (int) y62, true), KvRiffView::MouseAction::ResizeEnd);
    f.drag ({ endX - 1, y62 }, f.cell (5, 62, 0.1f));
    EXPECT_EQ (f.notes (0), (Notes { note (200, 300, 62) }));
    // The second grab needs the new end of the note: 200 + 300 = 500, so step 5.
    const float endX2 = v.stepToX (5.0f, 0);
    f.drag ({ endX2 - 1, y62 }, f.cell (5, 62, 0.5f));
    EXPECT_EQ (f.notes (0), (Notes { note (200, 350, 62) }));
    f.manager().undoHistory.undo();
    EXPECT_EQ (f.notes (0), (Notes { note (200, 300, 62) }));
    f.manager().undoHistory.redo();
    EXPECT_EQ (f.notes (0), (Notes { note (200, 350, 62) }));

    // Resize the start: it snaps, and cannot pass the end of the previous note of its pitch.
    f.rig.setNotes (0, { note (200, 200, 60), note (800, 200, 60) });
    const float startX = v.getColumnBounds (8).getX();
    const float y60 = f.view->getRowBounds (60).getCentreY();
    EXPECT_EQ (v.getProposedAction ((int) startX + 1, (int) y60, true), KvRiffView::MouseAction::ResizeStart);
    f.drag ({ startX + 1, y60 }, f.cell (6, 60, 0.05f));
    // The end stays at 1000 while the start moves: 6.05 snaps to 6, and the length grows to 1000 -
    // 600 = 400.
    EXPECT_EQ (f.notes (0)[1], note (600, 400, 60));
    f.drag ({ v.getColumnBounds (6).getX() + 1, y60 }, f.cell (1, 60));
    // The first note ends at 200 + 200 = 400, so the start stops there although the pointer goes
    // on to step 1. The length becomes 1000 - 400 = 600.
    EXPECT_EQ (f.notes (0)[1], note (400, 600, 60));

    // A value near a grid point is pulled onto it and others stay free. 309 is 9 from 300 and
    // snaps, 313 is 12 from 325 and stays; 346 is 4 from 350 and snaps, 340 is 10 away and stays.
    EXPECT_EQ (KvRiffView::snapResizeValue (309), 300);
    EXPECT_EQ (KvRiffView::snapResizeValue (313), 313);
    EXPECT_EQ (KvRiffView::snapResizeValue (346), 350);
    EXPECT_EQ (KvRiffView::snapResizeValue (340), 340);
}

TEST (RiffView, ConflictRuleAtTheDrop)
{
    // Here moved is the note as dropped, other is a note already in place, and removed says
    // whether the drop takes other away.
    struct Case
    {
        KvNote moved, other;
        bool removed;
        const char* what;
    };
    // For different pitches the overlap must exceed 25 units: 350..450 shares 50 with 400..500,
    // while 325..425 shares exactly 25. Two cases go below that limit and still remove the note,
    // because one note lies wholly within the other: 510..530 shares just 20, and 420..445 just
    // 25. The last case also shares 20, 380..400, but neither note contains the other, so both
    // stay. Starts of 400 and 420 count as the same step, 4.
    const Case cases[] = {
        { note (400, 100, 60), note (400, 100, 60), false, "the moved note itself" },
        { note (400, 100, 60), note (400, 100, 62, false, true), false, "a continuation note" },
        { note (400, 100, 60), note (500, 100, 62), false, "no overlap" },
        { note (400, 100, 60), note (450, 100, 60), true, "same pitch" },
        { note (400, 100, 60), note (420, 300, 62), true, "same start step" },
        { note (400, 100, 60), note (350, 100, 62), true, "overlap of 50" },
        { note (400, 100, 60), note (325, 100, 62), false, "overlap of exactly 25" },
        { note (400, 200, 60), note (510, 20, 62), true, "the moved note covers it" },
        { note (420, 25, 60), note (300, 200, 62), true, "a short note inside it" },
        { note (380, 25, 60), note (200, 200, 62), false, "a short note across its end" },
    };
    for (auto& c : cases)
        EXPECT_EQ (KvRiffView::conflictsOnDrop (c.moved, c.other), c.removed) << c.what;

    RiffViewFixture f;
    f.rig.setNotes (0, { note (400, 100, 64), note (800, 100, 60), note (1200, 100, 67) });
    f.drag (f.cell (4, 64), f.cell (8, 62));
    EXPECT_EQ (f.notes (0), (Notes { note (800, 100, 62), note (1200, 100, 67) })) << "the note on the same start step goes";
    f.manager().undoHistory.undo();
    // The move and the removal are one step, so one undo brings back the removed note as well.
    EXPECT_EQ (f.notes (0).size(), 3u);
    f.manager().undoHistory.redo();
    EXPECT_EQ (f.notes (0).size(), 2u);
}

// In step lock mode a click goes by its column, and the row makes no difference. An empty step has
// no note to carry the lock, so it gets a placeholder: pitch 0, locked and marked as a
// continuation.
TEST (RiffView, StepLocksAndNoteLocks)
{
    RiffViewFixture f;
    f.rig.setNotes (0, { note (500, 100, 64) });
    f.manager().lockMode = KvLockMode::Steps;

    f.click (f.cell (3, 62));
    auto placeholder = note (300, 100, 0, true, true);
    // The placeholder comes last although it starts first, so the comparison depends on list
    // order, not on start times.
    EXPECT_EQ (f.notes (0), (Notes { note (500, 100, 64), placeholder }));
    f.click (f.cell (3, 70));
    EXPECT_EQ (f.notes (0), (Notes { note (500, 100, 64) })) << "a second click removes the placeholder";
    f.click (f.cell (5, 60));
    EXPECT_TRUE (f.notes (0)[0].locked) << "a note on the step gets locked";
    f.click (f.cell (5, 60));
    EXPECT_FALSE (f.notes (0)[0].locked);
    // Locks the note once more, so that undo and redo have one known change to take back and
    // repeat.
    f.click (f.cell (5, 60));
    f.manager().undoHistory.undo();
    EXPECT_FALSE (f.notes (0)[0].locked);
    f.manager().undoHistory.redo();
    EXPECT_TRUE (f.notes (0)[0].locked);

    f.manager().lockMode = KvLockMode::Off;
    // This mode works on the note under the pointer, so here the row matters and the clicks go to
    // pitch 64.
    f.view->noteLockMode = true;
    f.click (f.cell (5, 64));
    EXPECT_FALSE (f.notes (0)[0].locked) << "note lock mode flips the note's lock";
    f.click (f.cell (5, 64));
    EXPECT_TRUE (f.notes (0)[0].locked);
    f.click (f.cell (9, 64));
    EXPECT_EQ (f.notes (0).size(), 1u) << "nothing is drawn in note lock mode";
}

TEST (RiffView, RightClickDoubleClickAndArrowKeys)
{
    RiffViewFixture f;
    f.rig.setNotes (0, { note (400, 100, 64), note (800, 100, 66) });

    f.click (f.cell (8, 66), juce::ModifierKeys::rightButtonModifier);
    EXPECT_EQ (f.notes (0), (Notes { note (400, 100, 64) })) << "right click deletes";
    f.click (f.cell (12, 66), juce::ModifierKeys::rightButtonModifier);
    EXPECT_EQ (f.notes (0).size(), 1u) << "a right click on nothing does nothing";

    // A click selects; arrow keys transpose the selection.
    f.click (f.cell (4, 64));
    ASSERT_TRUE (f.view->getSelectedNote().has_value());
    // Keys sent through the window need the view to hold the keyboard focus. The keyPressed calls
    // further down go to the view directly and do not.
    ASSERT_TRUE (focusForKeys (*f.view));
    EXPECT_TRUE (f.input().key (juce::KeyPress::upKey));
    EXPECT_EQ (f.notes (0)[0].pitch, 65);
    EXPECT_TRUE (f.input().key (juce::KeyPress::downKey));
    EXPECT_TRUE (f.input().key (juce::KeyPress::downKey));
    EXPECT_EQ (f.notes (0)[0].pitch, 63);
    // False means the key is not consumed and stays free for other components; a shifted arrow and
    // a letter both count as foreign.
    EXPECT_FALSE (f.view->keyPressed (juce::KeyPress (juce::KeyPress::upKey, juce::ModifierKeys::shiftModifier, 0)));
    EXPECT_FALSE (f.view->keyPressed (juce::KeyPress ('a')));
    // Three keys took the pitch from 64 to 65, 64 and 63, and this undo takes back just the last
    // one.
    f.manager().undoHistory.undo();
    EXPECT_EQ (f.notes (0)[0].pitch, 64) << "each key is its own undo step";

    // Folded: the neighbouring row of the scale (C minor: 63 -> 65).
    f.rig.riff (0).setScaleRoot (0);
    f.rig.riff (0).setScaleType (4);
    f.view->scaleFold = true;
    f.rig.setNotes (0, { note (400, 100, 63) });
    f.view->selectNote (0, 0);
    // 64 is not in C minor, so one row up from 63 is a move of two semitones.
    EXPECT_TRUE (f.view->transposeSelectedNote (1));
    EXPECT_EQ (f.notes (0)[0].pitch, 65);
    f.view->scaleFold = false;

    f.rig.setNotes (0, { note (400, 100, 127) });
    f.view->selectNote (0, 0);
    // At 127, the highest MIDI pitch, the note stays where it is. The result tells whether there
    // was a selection to act on, not whether the pitch changed.
    EXPECT_TRUE (f.view->transposeSelectedNote (1)) << "consumed";
    EXPECT_EQ (f.notes (0)[0].pitch, 127);
    f.view->clearSelection();
    EXPECT_FALSE (f.view->transposeSelectedNote (1));

    // A second click on the selected note deselects it; the double-click deletes it.
    f.rig.setNotes (0, { note (400, 100, 64) });
    // The pause keeps the next press from pairing with an earlier click. The two clicks after it
    // follow at once, so they pair with each other.
    RiffViewFixture::pause();
    f.click (f.cell (4, 64));
    f.click (f.cell (4, 64));
    pumpMessages (20);
    EXPECT_TRUE (f.notes (0).empty()) << "double-click deletes";
    EXPECT_FALSE (f.view->getSelectedNote().has_value());
    f.manager().undoHistory.undo();
    EXPECT_EQ (f.notes (0).size(), 1u);
}

TEST (RiffView, AGestureCutShortLeavesNoOpenTransaction)
{
    RiffViewFixture f;
    auto& history = f.manager().undoHistory;

    f.input().press (f.cell (2, 64), f.view.get());
    f.input().dragTo (f.cell (4, 64), f.view.get());
    // The press has opened a transaction that waits for the release.
    EXPECT_EQ (history.getDepth(), 1);
    f.view->setVisible (false);
    EXPECT_EQ (history.getDepth(), 0) << "hiding the view ends the gesture";
    EXPECT_EQ (f.view->getCurrentAction(), KvRiffView::MouseAction::None);
    // The late release finds no gesture to end and must not close the transaction a second time.
    f.input().release (f.cell (4, 64), f.view.get());
    EXPECT_EQ (history.getDepth(), 0);
    f.view->setVisible (true);

    // The next gesture is an undo step of its own.
    const auto drawn = f.notes (0).size();
    // How many notes the cut gesture left is not prescribed here, so the check is relative: one
    // more after the click, and the undo removes just that one.
    f.click (f.cell (10, 66));
    EXPECT_EQ (f.notes (0).size(), drawn + 1);
    history.undo();
    EXPECT_EQ (f.notes (0).size(), drawn);

    f.input().press (f.cell (12, 64), f.view.get());
    EXPECT_EQ (history.getDepth(), 1);
    // The stage goes first because it was built on the view. The history belongs to the rig's
    // manager, so it can still be asked once both are gone.
    f.stage.reset();
    f.view.reset();
    EXPECT_EQ (history.getDepth(), 0) << "destroying the view ends the gesture";
}

TEST (RiffView, AutoSelectFocusesTheClickedRiffAndMonoSwitchesBlocks)
{
    RiffViewFixture f;
    auto& v = *f.view;
    v.autoSelectRiff = true;
    // The view reports the riff under the click and the callback moves the focus, so the test
    // stands in for the view's owner.
    v.onRiffClicked = [&] (std::uint8_t riff) { v.setFocusedRiff (riff); };
    f.rig.setNotes (3, { note (400, 100, 64) });

    f.click (f.cell (4, 64));
    EXPECT_EQ (v.getFocusedRiff(), 3);
    f.click (f.cell (6, 62));
    EXPECT_EQ (f.notes (3).size(), 2u) << "an empty cell draws into the newly focused riff";
    EXPECT_TRUE (f.notes (0).empty());

    // MONO: a note moved into an inactive block switches it on and off in the other riff.
    v.autoSelectRiff = false;
    v.setFocusedRiff (0);
    RiffViewFixture::pause();
    f.manager().setGategridMode (KvManager::MONO);
    f.rig.setNotes (0, { note (400, 100, 64) });
    f.rig.setNotes (3, {});
    for (int r = 0; r < 6; ++r)
    {
        const juce::ScopedLock sl (f.rig.riff (r).lock);
        // Block 2 starts on in riff 1 alone. The drag ends at step 9, which lies in that block.
        f.rig.riff (r).blockActive[2] = r == 1;
    }
    f.drag (f.cell (4, 64), f.cell (9, 64));
    EXPECT_EQ (f.notes (0), (Notes { note (900, 100, 64) }));
    EXPECT_TRUE (f.rig.riff (0).blockActive[2]);
    EXPECT_FALSE (f.rig.riff (1).blockActive[2]);
    f.manager().setGategridMode (KvManager::POLY);
}

TEST (RiffView, MidiFileDropsAskThroughThePopup)
{
    RiffViewFixture f;
    PopupSink popups (f.manager().popupController);
    auto& v = *f.view;

    struct Case
    {
        juce::StringArray files;
        bool interested;
    };
    // The answer goes by the number of files and the extension, in upper or lower case: exactly
    // one MIDI file has to be offered.
    const Case cases[] = {
        { { "/tmp/a.mid" }, true },
        { { "/tmp/a.MID" }, true },
        { { "/tmp/a.midi" }, true },
        { { "/tmp/a.wav" }, false },
        { { "/tmp/a.mid", "/tmp/b.mid" }, false },
        { {}, false },
    };
    for (auto& c : cases)
        EXPECT_EQ (v.isInterestedInFileDrag (c.files), c.interested) << c.files.joinIntoString (",");

    v.fileDragEnter ({ "/tmp/a.mid" }, 10, 10);
    EXPECT_TRUE (v.getDropHint().isVisible());
    v.fileDragExit ({ "/tmp/a.mid" });
    EXPECT_FALSE (v.getDropHint().isVisible());

    v.filesDropped ({ "/tmp/a.wav" }, 10, 10);
    v.filesDropped ({ "/tmp/a.mid", "/tmp/b.mid" }, 10, 10);
    // Gives a popup that is sent late the chance to arrive; without it the empty list would prove
    // little.
    pumpMessages (5);
    EXPECT_TRUE (popups.messages.empty()) << "refused drops ask nothing";

    const auto undoBefore = f.undoCount();
    const auto missing = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("no-such-riffview.mid");
    // The import question comes first even for a file that does not exist. The failure shows after
    // the answer, as a second popup.
    v.filesDropped ({ missing.getFullPathName() }, 10, 10);
    pumpMessages (5);
    ASSERT_EQ (popups.messages.size(), 1u);
    EXPECT_EQ (popups.messages[0].type, KvPopupType::midiImportChoice);
    ASSERT_TRUE (popups.answer (0, 0));
    pumpMessages (5);
    ASSERT_EQ (popups.messages.size(), 2u);
    EXPECT_EQ (popups.messages[1].type, KvPopupType::midiImportFailed);
    EXPECT_TRUE (f.notes (0).empty());
    EXPECT_EQ (f.undoCount(), undoBefore) << "a failed import leaves no undo step";

    juce::MidiMessageSequence track;
    track.addEvent (juce::MidiMessage::noteOn (1, 62, (juce::uint8) 100), 0);
    // 240 ticks at 960 per quarter note make a sixteenth note.
    track.addEvent (juce::MidiMessage::noteOff (1, 62), 240);
    juce::MidiFile file;
    file.setTicksPerQuarterNote (960);
    file.addTrack (track);
    const auto path = testHome().getChildFile ("riffview-drop.MID");
    {
        // A juce::FileOutputStream starts writing at the end of an existing file, so a leftover
        // from an earlier run has to go first. The stream is closed at the end of this block,
        // before the drop, so the whole file is on disk when it is read.
        path.deleteFile();
        juce::FileOutputStream out (path);
        ASSERT_TRUE (file.writeTo (out));
    }
    v.filesDropped ({ path.getFullPathName() }, 10, 10);
    pumpMessages (5);
    ASSERT_EQ (popups.messages.size(), 3u);
    // Answered messages stay in the list, so this question has index 2, after the two of the
    // failed import.
    ASSERT_TRUE (popups.answer (2, 0));
    EXPECT_FALSE (f.notes (0).empty());
    EXPECT_EQ (f.undoCount(), undoBefore + 1);
    f.manager().undoHistory.undo();
    EXPECT_TRUE (f.notes (0).empty()) << "undo takes the import back";
    path.deleteFile();
}

//==================================================================================================
TEST (SequencerSlider, ColoursPerLaneValueAndLockState)
{
    // Both colours are worked out from a Content alone, without a slider or a window. Being out of
    // range outranks the lock: lockedInEveryLane is still set when the bar turns grey.
    KvSequencerSlider::Content c;
    c.inRange = true;
    EXPECT_EQ (KvSequencerSlider::lineColour (c), juce::Colour (0xff59edfd));
    EXPECT_EQ (KvSequencerSlider::lockBarColour (c), juce::Colour (0xff04a1ff));
    c.lockedInEveryLane = true;
    EXPECT_EQ (KvSequencerSlider::lockBarColour (c), juce::Colour (0xff0068ff));
    c.inRange = false;
    EXPECT_EQ (KvSequencerSlider::lineColour (c), juce::Colour (0xff7d8289));
    EXPECT_EQ (KvSequencerSlider::lockBarColour (c), juce::Colour (0xff666666));

    RiffViewFixture f;
    auto& riff = f.rig.riff (0);
    // Step 3 has a note of its own, step 5 just a continuation, and step 9 a note whose block is
    // switched off below.
    f.rig.setNotes (0, { note (300, 100, 64), note (500, 100, 65, false, true), note (900, 100, 66) });
    // The fields are volume, repeat count and the lock of each. Step 3 is locked in the volume
    // lane alone, step 9 in both.
    riff.steps[3] = { 127, 8, true, false };
    riff.steps[9] = { 0, 1, true, true };
    {
        const juce::ScopedLock sl (riff.lock);
        riff.blockActive[2] = false; // step 9
    }
    struct Case
    {
        KvMode lane;
        int step;
        bool visible;
        int value;
        float normalised;
        bool locked;
    };
    // At step 3 both values are at the top of their lanes, 127 and 8. Nothing is visible in the
    // pitch and bend lanes, nor at a step with no note (4), with just a continuation (5) or in a
    // block that is off (9).
    const Case cases[] = {
        { KvMode::Volume, 3, true, 127, 1.0f, true },
        { KvMode::Density, 3, true, 8, 1.0f, false },
        { KvMode::Pitch, 3, false, 0, 0.0f, false },
        { KvMode::Bend, 3, false, 0, 0.0f, false },
        { KvMode::Volume, 4, false, 0, 0.0f, false },
        { KvMode::Volume, 5, false, 0, 0.0f, false },
        { KvMode::Volume, 9, false, 0, 0.0f, false },
    };
    for (auto& k : cases)
    {
        riff.setMode (k.lane);
        const auto content = f.view->getStepSlider (k.step).readContent();
        EXPECT_EQ (content.visible, k.visible) << (int) k.lane << " step " << k.step;
        if (! k.visible)
            continue;
        EXPECT_EQ (content.value, k.value);
        EXPECT_FLOAT_EQ (content.normalised, k.normalised);
        EXPECT_EQ (content.locked, k.locked);
    }
    {
        const juce::ScopedLock sl (riff.lock);
        riff.blockActive[2] = true;
    }
    riff.setMode (KvMode::Density);
    // The repeat scale starts at 1 and not at 0, so 1 is the bottom and 8 the top.
    EXPECT_FLOAT_EQ (f.view->getStepSlider (9).readContent().normalised, 0.0f) << "a repeat count of 1 sits at the bottom";
    EXPECT_TRUE (f.view->getStepSlider (9).readContent().lockedInEveryLane);

    // By pixel: the lock bars at the top and bottom; outside the range they are grey.
    riff.setMode (KvMode::Volume);
    auto& s3 = f.view->getStepSlider (3);
    auto image = saveScreenshot (s3, "riffview-slider");
    // Step 3 is not locked in the density lane, so the bars take the plain lock colour and not the
    // one for every lane.
    EXPECT_EQ (image.getPixelAt (s3.getWidth() / 2, 0), juce::Colour (0xff04a1ff));
    EXPECT_EQ (image.getPixelAt (s3.getWidth() / 2, s3.getHeight() - 1), juce::Colour (0xff04a1ff));
    riff.setStepRange ({ 4, 31 });
    image = saveScreenshot (s3, "riffview-slider-out");
    EXPECT_EQ (image.getPixelAt (s3.getWidth() / 2, 0), juce::Colour (0xff666666));

    // A pitch range of span 0: the bars fill the whole height.
    riff.dice.setPitchRange ({ 60, 60 });
    image = saveScreenshot (s3, "riffview-slider-span0");
    // Half way down is as far from both bars' ends as a probe can be. The colour is grey because
    // step 3 is still outside the range 4..31.
    EXPECT_EQ (image.getPixelAt (s3.getWidth() * 3 / 4, s3.getHeight() / 2), juce::Colour (0xff666666));
}

//==================================================================================================
// The grid where the overlay will put it, in the editor: two riffs with a locked note, a selected
// note and an inactive block; the key column and the cell edges where the layout says.
TEST (RiffView, RealCheckInTheEditorAtTwoSizes)
{
    for (const auto size : { juce::Point<int> (1024, 768), juce::Point<int> (2048, 1536) })
    {
        EditorFixture f (size);
        auto& m = f.manager();
        m.gategridBlocksCount = 8;
        f.rig.setNotes (0, { note (0, 200, 60), note (400, 100, 64, true), note (800, 300, 67) });
        f.rig.setNotes (1, { note (1200, 200, 62), note (2400, 100, 65) });
        {
            const juce::ScopedLock sl (f.rig.riff (1).lock);
            f.rig.riff (1).blockActive[6] = false; // steps 24..27: riff 2's second note is hidden
        }

        auto& overlay = *f.editor->riffViewOverlay;
        // The overlay has a parent here, so the heights are percentages of 93.25 % of the editor's
        // height: 768 gives 716 and 1536 gives 1432.
        const auto rect = riffViewBoundsInOverlay (overlay.getWidth(), overlay.getHeight(), f.editor->getHeight());
        KvRiffView view (m, nullptr);
        view.setVisiblePitchRange ({ 58, 70 });
        overlay.addAndMakeVisible (view);
        view.setBounds (rect);
        view.selectNote (0, 2);
        overlay.setVisible (true);
        overlay.toFront (false);
        pumpMessages (20);

        const auto name = "riffview-editor-" + juce::String (size.x) + "x" + juce::String (size.y);
        auto image = saveScreenshot (*f.editor, name);
        ASSERT_TRUE (image.isValid());
        // The screenshot shows the whole editor, so probes given in the view's coordinates are
        // shifted by the view's corner.
        const auto origin = f.editor->getLocalPoint (&view, juce::Point<int>());
        auto at = [&] (float x, float y) { return image.getPixelAt (origin.x + (int) x, origin.y + (int) y); };

        const float W = (float) rect.getWidth();
        const float kw = 2.95f * W / 100.0f;
        // Integer division cuts 3 % of the width to whole pixels, as the grid does for its first
        // column. The keys are slightly narrower, 2.95 %.
        const float x0 = (float) (3 * rect.getWidth() / 100);
        const float cw = (W - x0) / 32.0f;
        const float y62 = view.getRowBounds (62).getCentreY(), y61 = view.getRowBounds (61).getCentreY();
        // Key column: white and black keys within kw.
        EXPECT_EQ (at (kw / 2, y62), juce::Colour (0xffeeeeee)) << name;
        EXPECT_EQ (at (kw / 2, y61), juce::Colour (0xff232832)) << name;
        // Cell edges: the step groups change colour at x0 + 4 cw.
        EXPECT_EQ (at (x0 + 4 * cw - 2, y62), juce::Colour (0xff383b4f)) << name;
        EXPECT_EQ (at (x0 + 4 * cw + 2, y62), juce::Colour (0xff4c4e69)) << name;
        // Notes: riff 2's first note, its second in the inactive block not drawn.
        EXPECT_EQ (at (x0 + 13 * cw, y62), juce::Colour (0xff84f5b3)) << name;
        // Block 6 begins at step 6 * 4 = 24, and 24.5 is the centre of that step. As 6 is even,
        // the bare cell has the first group colour.
        EXPECT_EQ (at (x0 + 24.5f * cw, view.getRowBounds (65).getCentreY()), juce::Colour (0xff383b4f)) << name;
        // The view is a local that the overlay shows but does not own, so it is taken out while
        // both still exist.
        overlay.removeChildComponent (&view);
    }
}

} // namespace riff_view_test
