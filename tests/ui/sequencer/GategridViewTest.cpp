// The gate-grid rows in a real window: geometry and note previews as pure functions, the cell
// colours by pixel, clicks, lock edits and block drags through the window's peer, the refused
// drops and the MIDI-file drop with its popup answer.
#include "support/UiHarness.h"

#include "engine/host/ProcessorRig.h"
#include "ui/sequencer/KvGategridView.h"
#include "ui/sequencer/KvSequencerPanel.h"

#include <gtest/gtest.h>

namespace gategrid_view_test
{

using namespace lurvex::test;

namespace
{
// Six rows, stacked, inside the container that carries block drags.
struct Rows : public juce::Component, public juce::DragAndDropContainer
{
    // The rows are children of the container because JUCE looks for the container of a drag among
    // the parents of the component that starts it.
    explicit Rows (KvManager& m)
    {
        for (std::uint8_t i = 0; i < 6; ++i)
        {
            views[i] = std::make_unique<KvGategridView> (i, m);
            addAndMakeVisible (*views[i]);
        }
        // Comes last: setSize calls resized(), which reaches through all six pointers.
        setSize (800, 6 * 50);
    }

    void resized() override
    {
        for (int i = 0; i < 6; ++i)
            views[(size_t) i]->setBounds (0, i * 50, getWidth(), 50);
    }

    std::array<std::unique_ptr<KvGategridView>, 6> views;
};

struct GategridFixture
{
    // Starts from eight blocks, all switched off, so a test knows that a block it finds on was put
    // there by its own steps.
    GategridFixture()
    {
        manager().gategridBlocksCount = 8;
        for (int r = 0; r < 6; ++r)
        {
            // The riff's block array is written under the riff's lock, taken afresh for each riff
            // and held for the fill alone.
            const juce::ScopedLock sl (rig.riff (r).lock);
            std::fill (std::begin (rig.riff (r).blockActive), std::end (rig.riff (r).blockActive), false);
        }
        rows = std::make_unique<Rows> (manager());
        window = std::make_unique<DesktopWindow> (*rows);
        // The input comes after the window, as it sends its events through the peer that the rows
        // have once they are on the desktop.
        input = std::make_unique<PeerInput> (*rows);
    }

    KvManager& manager() { return rig.manager(); }
    KvGategridView& view (int i) { return *rows->views[(size_t) i]; }
    juce::Point<float> centreOf (int row, int block)
    {
        // In the row's own coordinates and not the container's, so the input calls are given the
        // row along with the point.
        return view (row).getBlockBounds (block).getCentre().toFloat();
    }
    size_t undoCount() { return manager().undoHistory.getUndoList().size(); }

    // Destruction runs backwards through these members: the input and the window go first, then
    // the rows, and the rig last, since the views work on its manager.
    ProcessorRig rig;
    std::unique_ptr<Rows> rows;
    std::unique_ptr<DesktopWindow> window;
    std::unique_ptr<PeerInput> input;
};

// Start and length are in hundredths of a step, so 450 is step 4.5. The casts narrow to 16 and 8
// bits without a check; larger values would wrap.
KvNote note (int start, int length, int pitch, bool tail = false)
{
    KvNote n;
    n.start = (std::uint16_t) start;
    n.length = (std::uint16_t) length;
    n.pitch = (std::uint8_t) pitch;
    n.continuation = tail;
    return n;
}
} // namespace

TEST (GategridView, CellGeometry)
{
    const auto g = KvGategridView::computeGeometry (1000.0f, 50.0f, 8, 2.0f);
    EXPECT_FLOAT_EQ (g.inset, 1.0f);
    EXPECT_FLOAT_EQ (g.cellHeight, 48.0f);
    // Two outer gaps take 4 pixels and seven inner ones 14, leaving 982 / 8 = 122.75 for a cell.
    // The last cell then starts at 2 + 7 * 124.75 = 875.25 and ends at 998.
    EXPECT_FLOAT_EQ (g.cellWidth, (1000.0f - 4.0f - 14.0f) / 8.0f);
    EXPECT_FLOAT_EQ (g.cellX (0), 2.0f);
    EXPECT_FLOAT_EQ (g.cellX (7) + g.cellWidth, 998.0f) << "the last cell ends one gap before the edge";
    // The whole part of a position picks the cell and the fraction a place within it, so 1.5 is
    // the middle of the second cell.
    EXPECT_FLOAT_EQ (g.positionX (1.5f), g.cellX (1) + g.cellWidth / 2);
    EXPECT_FLOAT_EQ (g.positionX (99.0f), 998.0f) << "positions past the end stay at the row's end";

    // With one block there are no inner gaps, just the two outer ones: 300 - 2 = 298.
    const auto one = KvGategridView::computeGeometry (300.0f, 10.0f, 1, 1.0f);
    EXPECT_FLOAT_EQ (one.cellWidth, 298.0f);
    EXPECT_FLOAT_EQ (one.inset, 0.5f);
    EXPECT_FLOAT_EQ (KvGategridView::gategridCellInset (0.0f), 0.0f);
}

TEST (GategridView, NotePreviews)
{
    using Sq = KvGategridView::PreviewSquare;
    // 32 steps over 8 blocks: 400 hundredths a block, 50 a column.
    struct Case
    {
        const char* what;
        KvNoteList notes;
        std::vector<Sq> expected;
    };
    // A square is block, column, row and opacity, with eight columns to a block and rows 0 to 4.
    // Start 450 is 50 past the edge at 400, so block 1, column 1. The note from 350 to 452 touches
    // column 7 of block 0 and columns 0 and 1 of block 1. Its length of 102 fades to 0.5 and 0.25,
    // while 101 stays at 1 throughout. 3200 is the end of 32 steps.
    const Case cases[] = {
        { "one pitch sits in the middle row", { note (0, 50, 60), note (450, 50, 60) }, { { 0, 0, 2, 1 }, { 1, 1, 2, 1 } } },
        { "highest at the top, lowest at the bottom", { note (0, 50, 72), note (100, 50, 60) }, { { 0, 0, 0, 1 }, { 0, 2, 4, 1 } } },
        { "tie tails, empty notes and notes past the riff are skipped",
          { note (0, 50, 60, true), note (100, 0, 60), note (3200, 50, 60) },
          {} },
        { "a long note fades out at its end", { note (0, 200, 60) }, { { 0, 0, 2, 1 }, { 0, 1, 2, 1 }, { 0, 2, 2, 0.5f }, { 0, 3, 2, 0.25f } } },
        { "three squares across a block edge", { note (350, 102, 60) }, { { 0, 7, 2, 1 }, { 1, 0, 2, 0.5f }, { 1, 1, 2, 0.25f } } },
        { "just under 1.02 steps stays at full", { note (0, 101, 60) }, { { 0, 0, 2, 1 }, { 0, 1, 2, 1 }, { 0, 2, 2, 1 } } },
    };
    for (const auto& c : cases)
        EXPECT_EQ (KvGategridView::computePreviewSquares (c.notes, 32, 8), c.expected) << c.what;
}

// With the panel's one-pixel gap, every gap between cells is exactly one logical pixel at any
// width, and two physical pixels at a display scale of 2.
TEST (GategridView, GapsAreSnappedToWholePixels)
{
    ProcessorRig rig;
    rig.manager().gategridBlocksCount = 8;
    {
        // With all blocks off the cells share one colour, so the scan below can take any other
        // pixel for part of a gap.
        const juce::ScopedLock sl (rig.riff (0).lock);
        std::fill (std::begin (rig.riff (0).blockActive), std::end (rig.riff (0).blockActive), false);
    }
    const auto cellColour = KvGategridView::inactiveBlockColours[0];
    // Most of these widths do not divide evenly: 797 leaves (797 - 9) / 8 = 98.5 pixels a cell.
    // Without snapping, such an edge would be blended and match neither cell nor gap.
    for (const int width : { 797, 800, 813, 1201 })
        for (const float scale : { 1.0f, 2.0f })
        {
            KvGategridView view (0, rig.manager());
            view.setBlockGap (1.0f);
            view.setSize (width, 50);
            // The scale enlarges the image and not the view, so the block bounds have to be
            // multiplied by it before they are used as pixels.
            const auto image = view.createComponentSnapshot (view.getLocalBounds(), true, scale);
            const int y = image.getHeight() / 2;
            // The scan runs from the middle of the first cell to the middle of the last. It starts
            // and ends on cell colour, leaves out the outer gaps and closes its last run.
            const int from = juce::roundToInt ((float) view.getBlockBounds (0).getCentreX() * scale);
            const int to = juce::roundToInt ((float) view.getBlockBounds (7).getCentreX() * scale);
            std::vector<int> gaps;
            int run = 0;
            for (int x = from; x <= to; ++x)
            {
                // A run of other pixels is stored on the return to cell colour. A blended edge
                // pixel would lengthen its run and show up as a gap that is too wide.
                if (image.getPixelAt (x, y) == cellColour)
                {
                    if (run > 0)
                        gaps.push_back (run);
                    run = 0;
                }
                else
                    ++run;
            }
            // Seven gaps between eight cells, each one pixel long at scale 1 and two at scale 2.
            EXPECT_EQ (gaps, std::vector<int> (7, (int) scale)) << width << " at scale " << scale;
        }
}

TEST (GategridView, CellsAreDrawnInTheRiffsColours)
{
    GategridFixture f;
    for (int r = 0; r < 6; ++r)
        f.rig.riff (r).setBlockActive (1, true, true, false, false);
    f.rig.riff (2).setBlockLocked (5, true);
    auto image = saveScreenshot (*f.rows, "gategrid-rows");
    ASSERT_TRUE (image.isValid());
    for (int r = 0; r < 6; ++r)
    {
        // Block bounds are relative to the row, while the picture shows the whole container, so
        // the row's position is added.
        const auto offset = f.view (r).getPosition();
        const auto on = f.view (r).getBlockBounds (1).getCentre() + offset;
        const auto off = f.view (r).getBlockBounds (3).getCentre() + offset;
        EXPECT_EQ (image.getPixelAt (on.x, on.y), KvGategridView::activeBlockColours[(size_t) r]) << r;
        EXPECT_EQ (image.getPixelAt (off.x, off.y), KvGategridView::inactiveBlockColours[(size_t) r]) << r;
    }
    // The lock mark's corner triangle on riff 3's block 5.
    const auto cell = f.view (2).getBlockBounds (5) + f.view (2).getPosition();
    // A point close to the cell's upper left corner, which the mark covers on this inactive block.
    EXPECT_EQ (image.getPixelAt (cell.getX() + 3, cell.getY() + 6), juce::Colour (0xff515771));
}

namespace
{
// Records every area the component asks to have repainted, in its own coordinates: JUCE hands a
// component's repaint requests (its own and its children's) to its cached image before they reach
// the window. The X server's exposures go to the window directly and are not recorded. A window's
// own component is painted by its peer, never through this image; painting it as a child would be
// the same as without one.
struct RepaintRequests : public juce::CachedComponentImage
{
    explicit RepaintRequests (juce::Component& c) : owner (c) {}
    void paint (juce::Graphics& g) override { owner.paintEntireComponent (g, false); }
    // Returning true lets JUCE carry the request on to the window. With false it would stop here,
    // and the row would be recorded but not repainted.
    bool invalidateAll() override
    {
        areas.push_back (owner.getLocalBounds());
        return true;
    }
    bool invalidate (const juce::Rectangle<int>& area) override
    {
        areas.push_back (area);
        return true;
    }
    void releaseResources() override {}

    // A plain reference is enough, since the component owns its cached image and so outlives it.
    juce::Component& owner;
    std::vector<juce::Rectangle<int>> areas;
};

// A row that records what it asks to repaint and the clip of every paint the window's peer asks
// of it.
struct RecordingView : public KvGategridView
{
    RecordingView (std::uint8_t riffIndex, KvManager& m) : KvGategridView (riffIndex, m)
    {
        // The plain pointer is taken before release() empties the unique_ptr. From then on the
        // component owns the recorder, and requests stays valid as long as no other cached image
        // is set.
        auto r = std::make_unique<RepaintRequests> (*this);
        requests = r.get();
        setCachedComponentImage (r.release());
    }
    void paint (juce::Graphics& g) override
    {
        // The clip is noted before the drawing starts and is in the row's own coordinates, so it
        // can be compared with the requested areas.
        clips.push_back (g.getClipBounds());
        KvGategridView::paint (g);
    }
    RepaintRequests* requests = nullptr;
    std::vector<juce::Rectangle<int>> clips;
};

// The result is the bounding box: space between two separate areas counts as covered. No areas
// give an empty rectangle.
juce::Rectangle<int> unionOf (const std::vector<juce::Rectangle<int>>& areas)
{
    juce::Rectangle<int> all;
    for (auto& c : areas)
        all = all.isEmpty() ? c : all.getUnion (c);
    return all;
}

// One recording row of riff 1 as a window of its own, 800 x 50, eight blocks.
struct RecordingRow
{
    RecordingRow()
    {
        rig.manager().gategridBlocksCount = 8;
        view = std::make_unique<RecordingView> ((std::uint8_t) 0, rig.manager());
        view->setSize (800, 50);
        window = std::make_unique<DesktopWindow> (*view);
        // Waits for the first paint, so that the window's opening is not taken for the answer to a
        // test's first change.
        pumpMessagesUntil ([this] { return ! view->clips.empty(); }, 2000);
    }

    // What the row asked to repaint in answer to a change, and what the window then painted of it
    // (both empty when nothing is asked for within a second). The server may expose the window at
    // any time, which paints more than was asked: the paints are only checked to cover the request.
    struct Paints
    {
        juce::Rectangle<int> requested, painted;
    };
    Paints paintsAfter (const std::function<void()>& change)
    {
        // Both logs are emptied just before the change, so what they hold afterwards came during
        // or after it.
        view->requests->areas.clear();
        view->clips.clear();
        change();
        // Needs a request as well as paints that cover it. A change that asks for nothing
        // therefore uses up the full second below, which is how the absence of repaints is
        // established.
        const auto paintedAll = [this] {
            const auto requested = unionOf (view->requests->areas);
            return ! requested.isEmpty() && unionOf (view->clips).contains (requested);
        };
        pumpMessagesUntil (paintedAll, 1000);
        // A little extra time lets late requests arrive. If there are any requests by then, the
        // next wait gives the window time to paint those too.
        pumpMessages (40);
        if (! view->requests->areas.empty())
            pumpMessagesUntil (paintedAll, 1000);
        return { unionOf (view->requests->areas), unionOf (view->clips) };
    }

    // Declared first and so destroyed last, after the window and the view that works on its
    // manager.
    ProcessorRig rig;
    std::unique_ptr<RecordingView> view;
    std::unique_ptr<DesktopWindow> window;
};
} // namespace

TEST (GategridView, PlaybackUpdatesRepaintAStripOrTheWholeRow)
{
    RecordingRow row;
    auto& v = *row.view;
    auto& playhead = row.rig.manager().playhead;
    auto& riff = row.rig.riff (0);
    EXPECT_EQ (v.getBlockAt (v.getBlockBounds (4).getCentre()), 4);
    EXPECT_EQ (v.getBlockAt ({ 0, 25 }), -1) << "the outer gap";

    // The transport stands; the riff plays as an audition. 32 steps in 8 blocks: 4 steps a block.
    const double pair = riff.getStepPairLength();
    // The play position counts steps, and four of them make a block, so step 6 is block position
    // 1.5.
    const auto blockPosition = [&] (double samples) { return (float) (riff.getPlayPosition (samples) / 4.0); };
    const auto geo = KvGategridView::computeGeometry (800.0f, 50.0f, 8, v.getBlockGap());
    const auto whole = v.getLocalBounds();
    // With two steps to a pair, p1 is about step 4.4 or block position 1.1. p2 lies a twentieth of
    // a block further on, and p3 about five blocks beyond p1, more than half of the eight.
    const double p1 = pair * 2.2, p2 = p1 + pair * 0.1, p3 = p1 + pair * 10.0;
    // The request must match exactly, but the painted area need only contain it, because an
    // exposure can add to the paints.
    const auto expectRepainted = [] (const RecordingRow::Paints& p, juce::Rectangle<int> area, const char* what) {
        EXPECT_EQ (p.requested, area) << what;
        EXPECT_TRUE (p.painted.contains (p.requested)) << what << ": the window painted " << p.painted.toString();
    };

    auto paints = row.paintsAfter ([&] {
        playhead.setPosition ((std::int64_t) p1);
        playhead.setKeyboardTriggeredRiff (0);
        v.updatePlaybackPosition();
    });
    // The expected value goes through the same cast as the playhead, which takes whole samples.
    EXPECT_NEAR (v.playbackPosition, blockPosition ((double) (std::int64_t) p1), 1e-4);
    EXPECT_GT (v.playbackPosition, 1.0f);
    expectRepainted (paints, whole, "from no position: the whole row");

    // Read before the step, as the update overwrites the position it is taken from.
    const float x1 = geo.positionX (v.playbackPosition);
    paints = row.paintsAfter ([&] {
        playhead.setPosition ((std::int64_t) p2);
        v.updatePlaybackPosition();
    });
    const float x2 = geo.positionX (v.playbackPosition);
    ASSERT_GT (x2, x1);
    // The strip runs from 8 pixels before the old position to 8 past the new one, rounded outwards
    // to whole pixels. It holds both positions, so the old one is wiped in the same paint that
    // shows the new one.
    const int left = (int) std::floor (x1 - 8.0f), right = (int) std::ceil (x2 + 8.0f);
    expectRepainted (paints, juce::Rectangle<int> (left, 0, right - left, 50), "a small step: a strip 8 pixels wider each side");

    paints = row.paintsAfter ([&] {
        playhead.setPosition ((std::int64_t) p3);
        v.updatePlaybackPosition();
    });
    expectRepainted (paints, whole, "a jump over half the row");

    // Ending the audition leaves the row without a position, which is kept as a negative number.
    // The whole row is asked for, as no strip between two positions exists.
    paints = row.paintsAfter ([&] {
        playhead.setKeyboardTriggeredRiff (KvPlayhead::noTriggeredRiff);
        v.updatePlaybackPosition();
    });
    EXPECT_LT (v.playbackPosition, 0.0f);
    expectRepainted (paints, whole, "no position any more");

    paints = row.paintsAfter ([&] { v.updatePlaybackPosition(); });
    EXPECT_TRUE (paints.requested.isEmpty()) << "an unchanged position paints nothing";

    // Suspended: no vertical-blank updates, no repaints for model changes.
    v.setPlaybackPaintingSuspended (true);
    // Nothing here calls updatePlaybackPosition(), so a changed position could come from the
    // display's updates alone. The block and the lock are changed to see that the model's messages
    // ask for no repaint either.
    paints = row.paintsAfter ([&] {
        playhead.setPosition ((std::int64_t) p1);
        playhead.setKeyboardTriggeredRiff (0);
        riff.setBlockActive (3, true, true, false, true);
        riff.setBlockLocked (4, true);
    });
    EXPECT_TRUE (paints.requested.isEmpty());
    EXPECT_LT (v.playbackPosition, 0.0f) << "the display's updates are switched off";

    // Resuming takes up the position at once, without an update call from the test, and the full
    // repaint also brings in the block and the lock changed meanwhile.
    paints = row.paintsAfter ([&] { v.setPlaybackPaintingSuspended (false); });
    expectRepainted (paints, whole, "resuming shows everything at once");
    EXPECT_NEAR (v.playbackPosition, blockPosition ((double) (std::int64_t) p1), 1e-4);

    // Resumed, the display's vertical blank drives the position on its own.
    playhead.setPosition ((std::int64_t) p2);
    // No update is called here. The comparison allows a small difference, as the position is a
    // float.
    EXPECT_TRUE (pumpMessagesUntil ([&] { return std::abs (v.playbackPosition - blockPosition ((double) (std::int64_t) p2)) < 1e-4f; }, 2000));
    playhead.setKeyboardTriggeredRiff (KvPlayhead::noTriggeredRiff);
}

// A preset preview plays all riffs, a style preview one riff, while the transport stands.
TEST (GategridView, AuditionedRiffsShowTheirPlayback)
{
    GategridFixture f;
    auto& playhead = f.manager().playhead;
    // Three step pairs in, a place inside the riff, so a row that shows nothing does so for lack
    // of an audition and not for its position.
    playhead.setPosition ((std::int64_t) (f.rig.riff (0).getStepPairLength() * 3.0));
    struct Case
    {
        // Either the number of one riff or one of the playhead's two special values for none and
        // all.
        std::int8_t triggered;
        std::array<bool, 6> shown;
    };
    const Case cases[] = {
        { KvPlayhead::noTriggeredRiff, { false, false, false, false, false, false } },
        { 2, { false, false, true, false, false, false } },
        { KvPlayhead::allRiffsTriggered, { true, true, true, true, true, true } },
    };
    for (const auto& c : cases)
    {
        playhead.setKeyboardTriggeredRiff (c.triggered);
        for (int r = 0; r < 6; ++r)
        {
            f.view (r).updatePlaybackPosition();
            // A position of 0 or more means the row shows playback; a negative one means it has
            // none.
            EXPECT_EQ (f.view (r).playbackPosition >= 0.0f, c.shown[(size_t) r]) << int (c.triggered) << " row " << r;
        }
    }
    // The rows above showed positions although the transport itself was standing the whole time.
    EXPECT_FALSE (playhead.isEffectivelyPlaying());
}

TEST (GategridView, ClicksSwitchAndLockBlocksWithoutUndoSteps)
{
    GategridFixture f;
    auto& riff = f.rig.riff (0);
    // Taken before the first click and compared after the last of the switching and locking
    // clicks, so a step added by any of them would show.
    const auto undoBefore = f.undoCount();

    f.input->click (f.centreOf (0, 2), &f.view (0));
    EXPECT_TRUE (riff.isBlockActive (2));
    f.input->click (f.centreOf (0, 2), &f.view (0));
    EXPECT_FALSE (riff.isBlockActive (2));

    f.view (0).setLockEditMode (true);
    // The same click that switched a block before now sets its lock and leaves the block off.
    f.input->click (f.centreOf (0, 3), &f.view (0));
    EXPECT_TRUE (riff.isBlockLocked (3));
    EXPECT_FALSE (riff.isBlockActive (3));
    f.view (0).setLockEditMode (false);
    f.input->click (f.centreOf (0, 3), &f.view (0));
    EXPECT_FALSE (riff.isBlockActive (3)) << "a locked block does not switch";
    EXPECT_EQ (f.undoCount(), undoBefore);

    // MONO: switching a column on in one riff switches it off in the others.
    f.manager().setGategridMode (KvManager::MONO);
    // The column is switched on in the second riff first, so that the click in the first riff has
    // something to switch off.
    f.input->click (f.centreOf (1, 4), &f.view (1));
    f.input->click (f.centreOf (0, 4), &f.view (0));
    EXPECT_TRUE (riff.isBlockActive (4));
    EXPECT_FALSE (f.rig.riff (1).isBlockActive (4));
}

TEST (GategridView, BlockDragsThroughThePeerSwapOrCopyInOneUndoStep)
{
    struct Case
    {
        bool copy;
        KvManager::GategridMode mode;
        // True for a POLY copy alone. In MONO a column is on in one riff at a time, so even a copy
        // switches the source off.
        bool sourceStaysActive;
    };
    const Case cases[] = {
        { false, KvManager::MONO, false },
        { true, KvManager::MONO, false },
        { false, KvManager::POLY, false },
        { true, KvManager::POLY, true },
    };
    for (const auto& c : cases)
    {
        const bool copy = c.copy;
        GategridFixture f;
        f.manager().gategridCopyOnDrag = copy;
        f.manager().setGategridMode (c.mode);
        f.rig.riff (0).setBlockActive (1, true, true, false, false);
        // Start 450 lies within block 1, which runs from 400 to 800 hundredths, so the note
        // belongs to the dragged block.
        f.rig.setNotes (0, { note (450, 50, 64) });
        const auto undoBefore = f.undoCount();

        // Each step waits for what it should bring about rather than for a fixed time: a busy
        // display answers late.
        const auto target = std::optional<std::uint8_t> (1);
        f.input->press (f.centreOf (0, 1), &f.view (0));
        // Far enough from the press to count as a drag, which begins over the source row. The
        // container's state is awaited before the pointer goes on to the target.
        f.input->dragTo (f.centreOf (0, 1) + juce::Point<float> (10, 10), &f.view (0));
        EXPECT_TRUE (pumpMessagesUntil ([&] { return f.rows->isDragAndDropActive(); }, 3000)) << copy;
        f.input->dragTo (f.centreOf (3, 1), &f.view (3));
        f.input->dragTo (f.centreOf (3, 1) + juce::Point<float> (1, 0), &f.view (3));
        // The row has marked the block under the pointer. Releasing before that could drop the
        // block on a row that does not know its target yet.
        EXPECT_TRUE (pumpMessagesUntil ([&] { return f.view (3).dropTargetBlock == target; }, 3000)) << copy;
        f.input->release (f.centreOf (3, 1) + juce::Point<float> (1, 0), &f.view (3));
        // The undo step and the end of the drag are awaited together, as the checks below need the
        // finished edit and the last ones the cleared drag state.
        EXPECT_TRUE (pumpMessagesUntil ([&] { return f.undoCount() == undoBefore + 1 && ! f.rows->isDragAndDropActive(); }, 3000)) << copy;

        const auto what = juce::String (copy ? "copy " : "swap ") + (c.mode == KvManager::MONO ? "MONO" : "POLY");
        EXPECT_TRUE (f.rig.riff (3).isBlockActive (1)) << what;
        EXPECT_EQ (f.rig.riff (0).isBlockActive (1), c.sourceStaysActive) << what;
        EXPECT_EQ (f.rig.riff (3).notes.size(), 1u) << what << ": the block's note moves with it";
        // A copy leaves the note with the source even in MONO, where the source block goes off; a
        // swap takes it away, as the target had none to give back.
        EXPECT_EQ (f.rig.riff (0).notes.size(), copy ? 1u : 0u) << what;
        EXPECT_EQ (f.undoCount(), undoBefore + 1) << what;
        f.manager().undoHistory.undo();
        EXPECT_TRUE (f.rig.riff (0).isBlockActive (1)) << what << ": one undo restores both rows";
        EXPECT_FALSE (f.rig.riff (3).isBlockActive (1)) << what;
        EXPECT_TRUE (f.rig.riff (3).notes.empty()) << what;
        EXPECT_FALSE (f.view (3).dropTargetBlock.has_value()) << what;
        EXPECT_FALSE (f.view (0).dragStarted) << "the release after a drag is no click";
    }
}

TEST (GategridView, RefusedDropsChangeNothing)
{
    GategridFixture f;
    // An active block in the first riff serves as a witness: a wrongly accepted swap from there
    // would switch it off.
    f.rig.riff (0).setBlockActive (1, true, true, false, false);
    f.rig.riff (4).setBlockLocked (6, true);
    auto& target = f.view (2);
    const auto at = target.getBlockBounds (2).getCentre();
    struct Case
    {
        const char* description;
        bool interested;
    };
    // The gategrid descriptions count as interesting by their start alone, and the drop itself
    // sorts them out: numbers missing, riff 9 of six, block 8 or -1 of eight, the locked block
    // 4:6, and 2:2 dropped on itself. The others are refused before that: the row's own riff, an
    // unknown word and a missing number.
    const Case cases[] = {
        { "gategrid:", true },
        { "gategrid:0", true },
        { "gategrid:9:1", true },
        { "gategrid:0:8", true },
        { "gategrid:0:-1", true },
        { "gategrid:4:6", true },
        { "gategrid:2:2", true },
        { "rs2", false },
        { "rd2", false },
        { "xyz", false },
        { "rs", false },
    };
    for (const auto& c : cases)
    {
        juce::DragAndDropTarget::SourceDetails d (juce::var (c.description), nullptr, at);
        EXPECT_EQ (target.isInterestedInDragSource (d), c.interested) << c.description;
        const auto undoBefore = f.undoCount();
        // Called even where the row showed no interest, so the drop has to refuse by itself and
        // cannot lean on the earlier question.
        target.itemDropped (d);
        EXPECT_EQ (f.undoCount(), undoBefore) << c.description;
        EXPECT_TRUE (f.rig.riff (0).isBlockActive (1)) << c.description;
        EXPECT_FALSE (f.rig.riff (2).isBlockActive (2)) << c.description;
    }
    // A locked target refuses a block too.
    f.rig.riff (2).setBlockLocked (2, true);
    // This source is valid and active, unlike the ones above, so the lock on the target is what
    // stops it.
    target.itemDropped ({ juce::var ("gategrid:0:1"), nullptr, at });
    EXPECT_TRUE (f.rig.riff (0).isBlockActive (1));
}

TEST (GategridView, RiffDropsSwapOrCopyInOneUndoStep)
{
    GategridFixture f;
    f.rig.setNotes (4, { note (0, 100, 64) });
    auto& target = f.view (1);
    // The digit is the source riff. After this drop both riffs hold the note, so it is a copy, and
    // the source keeps its own.
    juce::DragAndDropTarget::SourceDetails d (juce::var ("rd4"), nullptr, { 10, 10 });
    target.itemDragEnter (d);
    EXPECT_TRUE (target.riffDropHighlight);
    const auto undoBefore = f.undoCount();
    // Dropping must also clear the highlight, as no itemDragExit is called in between here.
    target.itemDropped (d);
    EXPECT_FALSE (target.riffDropHighlight);
    EXPECT_EQ (f.undoCount(), undoBefore + 1);
    ASSERT_EQ (f.rig.riff (1).notes.size(), 1u);
    EXPECT_EQ (f.rig.riff (4).notes.size(), 1u);

    // Dropped without entering first; the drop does not depend on the highlight and adds its own
    // single undo step.
    target.itemDropped ({ juce::var ("rs4"), nullptr, { 10, 10 } });
    EXPECT_EQ (f.undoCount(), undoBefore + 2);
}

TEST (GategridView, MidiFileDropsAskFirstAndImportInOneUndoStep)
{
    GategridFixture f;
    // Set up before the drop, so that the popup requests land in a list the test can read and
    // answer.
    PopupSink popups (f.manager().popupController);
    auto& v = f.view (0);
    struct Case
    {
        juce::StringArray files;
        bool interested;
    };
    // The ending is compared with case, so .MID is refused, and exactly one file has to be
    // dragged: two MIDI files or none are not taken.
    const Case cases[] = {
        { { "/tmp/a.mid" }, true },
        { { "/tmp/a.midi" }, true },
        { { "/tmp/a.MID" }, false },
        { { "/tmp/a.wav" }, false },
        { { "/tmp/a.mid", "/tmp/b.mid" }, false },
        { {}, false },
    };
    for (const auto& c : cases)
        EXPECT_EQ (v.isInterestedInFileDrag (c.files), c.interested) << c.files.joinIntoString (",");

    // An unreadable file: the import error, the riff unchanged.
    const auto missing = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("no-such-riff.mid");
    const auto undoBefore = f.undoCount();
    v.filesDropped ({ missing.getFullPathName() }, 10, 10);
    // The popup request arrives through the message loop, so the list is looked at after a short
    // pump. The answer below needs the same.
    pumpMessages (5);
    ASSERT_EQ (popups.messages.size(), 1u);
    EXPECT_EQ (popups.messages[0].type, KvPopupType::midiImportChoice);
    EXPECT_EQ (f.undoCount(), undoBefore) << "no undo step before the answer";
    // Answer 0 imports into this riff. The file is read only now, which is why the choice was
    // offered for a missing file and the error follows as a second popup.
    ASSERT_TRUE (popups.answer (0, 0));
    pumpMessages (5);
    ASSERT_EQ (popups.messages.size(), 2u);
    EXPECT_EQ (popups.messages[1].type, KvPopupType::midiImportFailed);
    EXPECT_TRUE (f.rig.riff (0).notes.empty());
    EXPECT_EQ (f.undoCount(), undoBefore) << "a failed import leaves no undo record";
}

// Each answer of the import popup for a readable file: what it imports, into which riffs, and
// the one undo step it makes.
TEST (GategridView, EveryImportAnswerRunsItsImport)
{
    // At 960 ticks to a quarter note the first note lasts a sixteenth, 240 ticks, and the second
    // starts one quarter in and lasts an eighth, 480 ticks.
    juce::MidiMessageSequence track;
    track.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
    track.addEvent (juce::MidiMessage::noteOff (1, 60), 240);
    track.addEvent (juce::MidiMessage::noteOn (1, 67, (juce::uint8) 100), 960);
    track.addEvent (juce::MidiMessage::noteOff (1, 67), 1440);
    juce::MidiFile file;
    file.setTicksPerQuarterNote (960);
    file.addTrack (track);
    const auto path = testHome().getChildFile ("gategrid-drop.mid");
    {
        // JUCE's FileOutputStream writes on from the end of an existing file, so an old one is
        // deleted first. The block closes the stream, and the data is in the file before the
        // import reads it.
        path.deleteFile();
        juce::FileOutputStream out (path);
        ASSERT_TRUE (file.writeTo (out));
    }

    struct Case
    {
        int answer;
        bool imported, othersGetIt, othersSame, mono;
    };
    const Case cases[] = {
        { 0, true, false, false, false },   // "Import To Sequencer": this riff alone
        { 1, true, true, false, false },    // "Create Whole Riff": the others get it, remixed
        { 2, true, true, true, true },      // "Import As Is": the others get it unchanged, MONO
        { -1, false, false, false, false }, // closed: nothing
    };
    for (const auto& c : cases)
    {
        GategridFixture f;
        PopupSink popups (f.manager().popupController);
        // Starts in POLY so that the change to MONO made by answer 2 can be seen, and the other
        // answers can be seen to leave the mode alone.
        f.manager().setGategridMode (KvManager::POLY);
        // Locked in all four rounds. With answers 1 and 2 the other riffs get notes, and this one
        // must stay empty.
        f.rig.riff (5).locked = true;
        const auto undoBefore = f.undoCount();
        f.view (0).filesDropped ({ path.getFullPathName() }, 10, 10);
        pumpMessages (5);
        ASSERT_EQ (popups.messages.size(), 1u) << c.answer;
        EXPECT_EQ (popups.messages[0].type, KvPopupType::midiImportChoice);
        ASSERT_TRUE (popups.answer (0, c.answer));
        pumpMessages (5);

        const auto& riff = f.rig.riff (0);
        EXPECT_EQ (! riff.notes.empty(), c.imported) << c.answer;
        EXPECT_EQ (! f.rig.riff (1).notes.empty(), c.othersGetIt) << c.answer;
        if (c.othersSame)
        {
            // Stops the test on different sizes, as the loop indexes both lists by the length of
            // the first.
            ASSERT_EQ (f.rig.riff (1).notes.size(), riff.notes.size());
            for (size_t i = 0; i < riff.notes.size(); ++i)
                EXPECT_EQ (f.rig.riff (1).notes[i].pitch, riff.notes[i].pitch) << i;
        }
        EXPECT_TRUE (f.rig.riff (5).notes.empty()) << c.answer << ": a locked riff takes nothing";
        EXPECT_EQ (f.manager().gategridMode.load(), c.mono ? KvManager::MONO : KvManager::POLY) << c.answer;
        // One step whichever riffs were written, and none when the popup was closed.
        EXPECT_EQ (f.undoCount(), undoBefore + (c.imported ? 1u : 0u)) << c.answer;
        if (c.imported)
        {
            f.manager().undoHistory.undo();
            EXPECT_TRUE (f.rig.riff (0).notes.empty()) << c.answer << ": undo takes the whole import back";
            EXPECT_TRUE (f.rig.riff (1).notes.empty()) << c.answer;
        }
    }
    path.deleteFile();
}

TEST (GategridView, SeededRowsInTheEditorAtTwoSizes)
{
    for (const auto size : { juce::Point<int> (1024, 768), juce::Point<int> (2048, 1536) })
    {
        EditorFixture f (size);
        auto& m = f.manager();
        m.gategridBlocksCount = 8;
        auto& views = f.editor->sequencerPanel->gategridViews;
        for (int r = 0; r < 6; ++r)
        {
            auto& riff = *m.sequencers[(size_t) r];
            // A fixed seed for each riff gives the same notes on every run, so the saved pictures
            // can be compared.
            riff.random.setSeed (r + 11);
            riff.randomize (5);
            // Sets all eight blocks after the randomising, so block 5 alone is on whatever
            // randomize() chose.
            for (std::uint8_t b = 0; b < 8; ++b)
                riff.setBlockActive (b, b == 5, true, false, false);
            riff.setBlockLocked (7, true);
            // Put in directly without any playback. At 2.5 the blocks 0 and 1 are passed
            // completely, while 5 and 6 are still to come, which gives the three colours checked
            // below.
            views[(size_t) r]->playbackPosition = 2.5f;
        }
        // Shown by hand, as no file is being dragged; full opacity and visibility are both needed
        // for it to appear in the picture.
        views[0]->midiDropOverlay->setAlpha (1.0f);
        views[0]->midiDropOverlay->setVisible (true);
        const auto name = "gategrid-editor-" + juce::String (size.x) + "x" + juce::String (size.y);
        auto image = saveScreenshot (*f.editor, name);
        ASSERT_TRUE (image.isValid()) << name;

        // Starts at row 1 because the overlay covers row 0, which is checked on its own at the
        // end.
        for (int r = 1; r < 6; ++r)
        {
            auto& v = *views[(size_t) r];
            // A point 2 pixels in from the cell's left edge at half its height, converted from the
            // row to the editor that the picture shows.
            const auto at = [&] (int block) {
                const auto cell = v.getBlockBounds (block);
                return f.editor->getLocalPoint (&v, juce::Point<int> (cell.getX() + 2, cell.getCentreY()));
            };
            const auto played = at (1);
            const auto active = at (5);
            const auto idle = at (6);
            EXPECT_EQ (image.getPixelAt (played.x, played.y), KvGategridView::playedInactiveBlockColours[(size_t) r]) << name << r;
            EXPECT_EQ (image.getPixelAt (active.x, active.y), KvGategridView::activeBlockColours[(size_t) r]) << name << r;
            EXPECT_EQ (image.getPixelAt (idle.x, idle.y), KvGategridView::inactiveBlockColours[(size_t) r]) << name << r;
            // The idle cell's rectangle is exactly where the row says it is.
            const auto idleCell = v.getBlockBounds (6) + f.editor->getLocalPoint (&v, juce::Point<int>());
            // With the panel's one-pixel block gap the drawn cell may end one pixel further right
            // than the rounded block bounds.
            const auto fill = KvGategridView::inactiveBlockColours[(size_t) r];
            // An empty result means the rectangle matches; otherwise it holds the text that the
            // failure message prints.
            const auto exact = checkFilledRectangle (image, idleCell, fill);
            EXPECT_TRUE (exact.isEmpty() || checkFilledRectangle (image, idleCell.withTrimmedRight (-1), fill).isEmpty())
                << name << r << ": " << exact;
        }
        // The middle of an idle cell in row 0 must not show the plain idle colour, since the
        // overlay lies on top of it.
        const auto covered = f.editor->getLocalPoint (views[0].get(), views[0]->getBlockBounds (6).getCentre());
        EXPECT_NE (image.getPixelAt (covered.x, covered.y), KvGategridView::inactiveBlockColours[0]) << "the drop overlay";
    }
}

} // namespace gategrid_view_test
