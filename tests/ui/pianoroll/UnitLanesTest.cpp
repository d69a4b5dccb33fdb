// The three lanes under the piano roll (VOLUME, BEND, STUTTER) placed as the piano-roll overlay
// places them, next to a real note grid and a bend-shape selector, in a real window over six real
// riffs. Strips are swept, controllers clicked and dragged, and shapes dragged onto the BEND lane
// through the window's peer; the model, the undo history and the pixels are checked.
#include "support/UiHarness.h"
#include "ui/WidgetStage.h"
#include "ui/pianoroll/RiffViewStage.h"

#include "engine/host/ProcessorRig.h"
#include "ui/controls/KvHeaderPanel.h"
#include "ui/pianoroll/KvBendShapeSelector.h"
#include "ui/pianoroll/KvOverlayContainers.h"
#include "ui/pianoroll/KvRiffView.h"
#include "ui/pianoroll/KvUnitLane.h"

#include <gtest/gtest.h>

namespace unit_lanes_test
{

using namespace lurvex::test;

namespace
{
KvNote note (int start, int length, int pitch, bool tail = false)
{
    KvNote n;
    n.start = (std::uint16_t) start;
    n.length = (std::uint16_t) length;
    n.pitch = (std::uint8_t) pitch;
    n.continuation = tail;
    return n;
}

// The lane area of the piano-roll overlay of W x Hh without a parent: the lanes container and
// the VOLUME and BEND heights (each lane at a quarter of its height when collapsed).
struct LaneLayout
{
    juce::Rectangle<int> riffView, container;
    int top = 0, middle = 0;
};

LaneLayout laneLayout (int W, int Hh, bool collapsed)
{
    // The note grid's rectangle with every lane expanded; the lanes take what is below it (the
    // sizes used here leave the lane area its full height).
    auto pct = [] (float p, int x) { return (int) ((double) ((float) x * p) / 100.0); };
    const int P = juce::roundToInt ((float) W * 0.35f * 0.01f);
    const int w = juce::roundToInt (std::max (0.0f, (float) W - 2 * ((float) W * 0.35f * 0.01f)));
    const auto grid = riffViewBoundsInOverlay (W, Hh, 0);
    const int L0 = pct (38.991478f, Hh), T = L0 - P;
    const int a = T / 3, m = (T - a) / 2, c = T - a - m;
    auto used = [collapsed] (int x) { return collapsed ? std::max (1, x / 4) : x; };
    const int saving = (a - used (a)) + (m - used (m)) + (c - used (c));
    LaneLayout l;
    l.riffView = grid.withHeight (grid.getHeight() + saving);
    l.container = { 2 * P, l.riffView.getBottom(), std::max (0, w - 2 * P), std::max (0, L0 - saving - P) };
    l.top = used (a);
    l.middle = used (m);
    return l;
}

// The overlay's share of the lane area: note grid, three lanes in their container, and a shape
// selector in the top bar to drag shapes from. All lanes use riff 1 as their reference.
struct LanesHost : juce::Component, juce::DragAndDropContainer
{
    explicit LanesHost (KvManager& m) : manager (m)
    {
        riffView = std::make_unique<KvRiffView> (manager, nullptr);
        riffView->setVisiblePitchRange ({ 60, 71 });
        volume = std::make_unique<KvUnitLane> (manager, 0, KvMode::Volume, nullptr);
        bend = std::make_unique<KvUnitLane> (manager, 0, KvMode::Bend, riffView.get());
        stutter = std::make_unique<KvUnitLane> (manager, 0, KvMode::Density, nullptr);
        stutter->curvedBottomCorner = true;
        for (auto* lane : { volume.get(), bend.get(), stutter.get() })
            lane->onCollapsedChanged = [this] { layout(); };
        container.setLanes (volume.get(), bend.get(), stutter.get());
        addAndMakeVisible (*riffView);
        addAndMakeVisible (container);
        addAndMakeVisible (selector);
    }

    void setOverlaySize (int W, int Hh)
    {
        setSize (W, Hh);
        layout();
    }

    void layout()
    {
        const bool collapsed = volume->isCollapsed();
        const auto l = laneLayout (getWidth(), getHeight(), collapsed);
        const auto full = laneLayout (getWidth(), getHeight(), false);
        volume->setExpandedHeight (full.top);
        bend->setExpandedHeight (full.middle);
        stutter->setExpandedHeight (full.container.getHeight() - full.top - full.middle);
        riffView->setBounds (l.riffView);
        selector.setBounds (10, 5, 13 * 20 + 12 * 4, 20);
        container.topHeight = l.top;
        container.middleHeight = l.middle;
        container.setBounds (l.container);
        container.resized();
        for (auto* lane : { volume.get(), bend.get(), stutter.get() })
            lane->refresh (manager.sequencers[0].get());
    }

    KvManager& manager;
    std::unique_ptr<KvRiffView> riffView;
    std::unique_ptr<KvUnitLane> volume, bend, stutter;
    KvUnitLanesContainer container;
    SquareBendShapeSelector selector;
};

struct LanesFixture
{
    explicit LanesFixture (juce::Point<int> size = { 996, 704 })
    {
        manager().gategridBlocksCount = 8;
        manager().playhead.setPosition (-1);
        for (int r = 0; r < KvManager::numRiffs; ++r)
            rig.setNotes (r, {});
        host = std::make_unique<LanesHost> (manager());
        host->setOverlaySize (size.x, size.y);
        window = std::make_unique<DesktopWindow> (*host);
        input = std::make_unique<PeerInput> (*host);
        manager().undoHistory.clear();
    }

    ~LanesFixture()
    {
        input.reset();
        window.reset();
        host.reset();
    }

    KvManager& manager() { return rig.manager(); }
    size_t undoCount() { return manager().undoHistory.getUndoList().size(); }

    // A point in the strip of a lane: the middle of a step's column at a fraction of the height
    // (0 the top edge, 1 the bottom edge).
    juce::Point<float> stripPoint (KvUnitLane& lane, int step, float fy)
    {
        auto& s = *lane.getStrip();
        const float cw = (float) s.getWidth() / (float) s.stepCount;
        return { ((float) step + 0.5f) * cw, fy * (float) s.getHeight() };
    }

    void sweep (KvUnitLane& lane, std::initializer_list<juce::Point<float>> points)
    {
        auto* strip = lane.getStrip();
        auto it = points.begin();
        input->press (*it, strip);
        for (++it; it != points.end(); ++it)
            input->dragTo (*it, strip);
        input->release (*(points.end() - 1), strip);
    }

    // A shape button dragged onto a point of the bend overlay and dropped there.
    void dropShape (int shape, juce::Point<float> at)
    {
        auto& b = host->selector.getButton (shape);
        auto* overlay = host->bend->getBendOverlay();
        const auto centre = b.getLocalBounds().getCentre().toFloat();
        input->press (centre, &b);
        input->dragTo (centre + juce::Point<float> (3, 10), &b);
        input->dragTo (centre + juce::Point<float> (6, 40), &b);
        input->dragTo (at + juce::Point<float> (0, 1), overlay);
        pumpMessages (20);
        input->dragTo (at, overlay);
        input->release (at, overlay);
        pumpMessagesUntil ([&] { return ! host->isDragAndDropActive(); }, 3000);
    }

    // The middle of a step's column in the overlay, in its shape band (or its range band).
    juce::Point<float> overlayPoint (int step, bool rangeBand = false)
    {
        auto* overlay = host->bend->getBendOverlay();
        const float x = ((float) step + 0.5f) * (float) overlay->getWidth() / (float) overlay->getStepCount();
        return { x, (float) overlay->getHeight() * (rangeBand ? 0.2f : 0.6f) };
    }

    ProcessorRig rig;
    HeldImageRegistry images;
    std::unique_ptr<LanesHost> host;
    std::unique_ptr<DesktopWindow> window;
    std::unique_ptr<PeerInput> input;
};

std::vector<KvBendSegment> bends (KvManager& m) { return m.getGlobalBends(); }

KvBendSegment seg (int start, int length, int shape, int range)
{
    return { (std::uint8_t) start, (std::uint8_t) length, (std::uint8_t) shape, (std::uint8_t) range };
}
} // namespace

//==================================================================================================
TEST (UnitLane, LaneBoundsColumnsAndCollapsedHeights)
{
    LanesFixture f;
    auto& h = *f.host;
    EXPECT_EQ (h.container.getBounds(), juce::Rectangle<int> (6, 426, 983, 271));
    EXPECT_EQ (h.volume->getBounds(), juce::Rectangle<int> (0, 0, 983, 90));
    EXPECT_EQ (h.bend->getBounds(), juce::Rectangle<int> (0, 90, 983, 90));
    EXPECT_EQ (h.stutter->getBounds(), juce::Rectangle<int> (0, 180, 983, 91));

    // Column of trunc(8.011 % of 983) = 78; vertical margin trunc(1.46 % of 90) = 1, none across.
    EXPECT_EQ (h.volume->getController()->getBounds(), juce::Rectangle<int> (0, 1, 78, 88));
    EXPECT_EQ (h.volume->getStrip()->getBounds(), juce::Rectangle<int> (78, 0, 905, 90));
    EXPECT_EQ (h.bend->getBendOverlay()->getBounds(), juce::Rectangle<int> (78, 0, 905, 90));
    EXPECT_FALSE (h.bend->getStrip()->isVisible());
    EXPECT_TRUE (h.bend->getBendOverlay()->isVisible());

    // A click on a header collapses that lane; the owner gives it a quarter of its height.
    auto& header = h.volume->getController()->getHeaderLabel();
    f.input->click (header);
    ASSERT_TRUE (h.volume->isCollapsed());
    EXPECT_EQ (h.volume->getHeight(), 22);
    EXPECT_EQ (header.getTooltip(), "Expand lane");
    EXPECT_FALSE (h.volume->getController()->getMinSlider().isVisible());
    EXPECT_TRUE (h.volume->getController()->getEnableToggle().isVisible());
    const int side = (int) (0.6 * h.volume->getController()->getHeight());
    EXPECT_EQ (h.volume->getController()->getEnableToggle().getWidth(), side);

    // A right click and a drag on the header leave it as it is.
    f.input->click (header, juce::ModifierKeys::rightButtonModifier);
    EXPECT_TRUE (h.volume->isCollapsed());
    const auto c = header.getLocalBounds().getCentre().toFloat();
    f.input->press (c, &header);
    f.input->dragTo (c + juce::Point<float> (20, 0), &header);
    f.input->release (c + juce::Point<float> (20, 0), &header);
    EXPECT_TRUE (h.volume->isCollapsed());

    // BEND collapsed: strip shown, overlay hidden; expanded again: the other way round.
    f.input->click (h.bend->getController()->getHeaderLabel());
    EXPECT_TRUE (h.bend->getStrip()->isVisible());
    EXPECT_FALSE (h.bend->getBendOverlay()->isVisible());
    f.input->click (h.bend->getController()->getHeaderLabel());
    EXPECT_FALSE (h.bend->getStrip()->isVisible());
    EXPECT_TRUE (h.bend->getBendOverlay()->isVisible());
    EXPECT_TRUE (h.volume->getStrip()->isVisible());
}

TEST (UnitStrip, SweepsFillSkippedStepsAsOneUndoStep)
{
    LanesFixture f;
    auto& m = f.manager();
    auto& vol = *f.host->volume;

    // Press at step 2 on the top edge, one drag event at step 6 on the bottom edge.
    f.sweep (vol, { f.stripPoint (vol, 2, 0.0f), f.stripPoint (vol, 6, 1.0f) });
    const int expected[] = { 127, 95, 63, 31, 0 };
    for (int s = 2; s <= 6; ++s)
    {
        EXPECT_EQ (m.globalVolumes[(size_t) s].load(), expected[s - 2]) << s;
        for (int r = 0; r < KvManager::numRiffs; ++r)
        {
            EXPECT_EQ (f.rig.riff (r).steps[s].volume, expected[s - 2]) << r << " " << s;
            EXPECT_TRUE (f.rig.riff (r).volumeLaneExcluded[s]) << r << " " << s;
        }
    }
    EXPECT_FALSE (f.rig.riff (0).volumeLaneExcluded[7]);
    EXPECT_EQ (f.undoCount(), 1u);

    // STUTTER backwards: from step 10 at the top to step 7 a quarter above the bottom.
    auto& stu = *f.host->stutter;
    f.sweep (stu, { f.stripPoint (stu, 10, 0.0f), f.stripPoint (stu, 7, 0.9f) });
    const int densities[] = { 1, 3, 5, 8 }; // steps 7..10
    for (int s = 7; s <= 10; ++s)
        for (int r = 0; r < KvManager::numRiffs; ++r)
            EXPECT_EQ (f.rig.riff (r).steps[s].density, densities[s - 7]) << r << " " << s;
    EXPECT_EQ (f.undoCount(), 2u);
    EXPECT_FALSE (stu.getStrip()->isDragging());

    // Undo through the manager's operation shows the restored values in the strips.
    m.undoHistory.undo();
    m.deriveGlobalLanesFromRiffs();
    EXPECT_EQ (m.globalDensities[10].load(), 1);
    EXPECT_NEAR (stu.getStrip()->valueGetter (10), 0.125f, 1e-6f);
    m.undoHistory.redo();
    m.deriveGlobalLanesFromRiffs();
    EXPECT_EQ (m.globalDensities[10].load(), 8);
}

TEST (UnitStrip, CollapsingOrHidingEndsAGestureAndCollapsedStripsTakeNoClicks)
{
    LanesFixture f;
    auto& vol = *f.host->volume;
    auto* strip = vol.getStrip();
    const auto p = f.stripPoint (vol, 4, 0.5f);
    f.input->press (p, strip);
    ASSERT_TRUE (strip->isDragging());
    vol.toggleCollapsed();
    EXPECT_FALSE (strip->isDragging());
    EXPECT_EQ (f.manager().undoHistory.getDepth(), 0);
    f.input->release (p, strip);

    // Collapsed: presses do nothing.
    const auto before = f.manager().globalVolumes[3].load();
    f.sweep (vol, { f.stripPoint (vol, 3, 0.0f) });
    EXPECT_EQ (f.manager().globalVolumes[3].load(), before);

    // Hiding the lane in the middle of a sweep closes the undo step too.
    auto& stu = *f.host->stutter;
    f.input->press (f.stripPoint (stu, 1, 0.0f), stu.getStrip());
    ASSERT_TRUE (stu.getStrip()->isDragging());
    stu.setVisible (false);
    EXPECT_FALSE (stu.getStrip()->isDragging());
    EXPECT_EQ (f.manager().undoHistory.getDepth(), 0);
}

TEST (UnitStrip, DisplayedVelocityFollowsMuteSoloBlocksAndTies)
{
    LanesFixture f;
    auto& strip = *f.host->volume->getStrip();
    auto& r0 = f.rig.riff (0);
    auto& r1 = f.rig.riff (1);
    f.rig.setNotes (0, { note (0, 100, 60), note (400, 100, 60, true) });
    f.rig.setNotes (1, { note (0, 100, 64), note (400, 100, 64) });
    {
        const juce::ScopedLock sl (r0.lock);
        r0.volumeLaneEnabled = false;
        r0.steps[0].volume = 100;
        r0.steps[4].volume = 90;
        for (auto& b : r0.blockActive)
            b = true;
    }
    {
        const juce::ScopedLock sl (r1.lock);
        r1.volumeLaneEnabled = true;
        r1.volumeLane[0] = 50;
        r1.volumeLane[4] = 40;
        r1.steps[4].volume = 30;
        for (auto& b : r1.blockActive)
            b = true;
    }
    auto shown = [&] (int s) { return juce::roundToInt (strip.getDisplayedVelocity (s) * 127.0f); };

    EXPECT_EQ (shown (0), 100); // riff 1 first
    EXPECT_EQ (shown (4), 40);  // a tie continuation does not count: riff 2 plays its own volume
    EXPECT_EQ (shown (2), 0);   // no sounding note
    r1.volumeLaneExcluded[4] = true;
    EXPECT_EQ (shown (4), 30); // overridden: the step record
    r0.setMute (true);
    EXPECT_EQ (shown (0), 50);
    r1.setMute (true);
    EXPECT_EQ (shown (0), 0); // muting every riff with notes empties the strip
    r0.setSolo (true);
    EXPECT_EQ (shown (0), 100); // a soloed riff sounds even when muted
    r0.setSolo (false);
    r0.setMute (false);
    {
        const juce::ScopedLock sl (r0.lock);
        r0.blockActive[0] = false; // steps 0..3 of 32
    }
    EXPECT_EQ (shown (0), 0);
}

TEST (UnitController, MinMaxDragEachOtherAndReachTheSelectedAndLinkedDice)
{
    LanesFixture f;
    auto& m = f.manager();
    m.setAllMode (false, false);
    m.selectRiff (1);
    f.rig.riff (1).setLink (true);
    f.rig.riff (3).setLink (true);
    ASSERT_TRUE (m.isRiffSelectedOrLinked (3));
    ASSERT_FALSE (m.isRiffSelectedOrLinked (0));

    auto& c = *f.host->stutter->getController();
    auto& minS = c.getMinSlider().getValueSlider();
    auto& maxS = c.getMaxSlider().getValueSlider();
    maxS.setValue (4, juce::sendNotificationSync);
    minS.setValue (6, juce::sendNotificationSync);
    EXPECT_EQ (maxS.getValue(), 6.0);
    EXPECT_EQ (f.rig.riff (1).dice.densityRange, juce::Range<int> (6, 6));
    EXPECT_EQ (f.rig.riff (3).dice.densityRange, juce::Range<int> (6, 6));
    EXPECT_EQ (f.rig.riff (0).dice.densityRange, juce::Range<int> (1, 4));
    maxS.setValue (2, juce::sendNotificationSync);
    EXPECT_EQ (minS.getValue(), 2.0);
    EXPECT_EQ (f.rig.riff (1).dice.densityRange, juce::Range<int> (2, 2));

    // BEND offers 1..12 only: the dice's bend range starts at 1.
    auto& b = *f.host->bend->getController();
    EXPECT_EQ (b.getMinSlider().getValueSlider().getMinimum(), 1.0);
    b.getMinSlider().getValueSlider().setValue (0, juce::sendNotificationSync);
    EXPECT_EQ (f.rig.riff (1).dice.bendRange.getStart(), 1);

    // A vertical drag on AMT. through the peer moves the bend amount of riffs 2 and 4 only.
    auto* amt = b.getAmountSlider();
    ASSERT_NE (amt, nullptr);
    auto& amtSlider = amt->getValueSlider();
    const auto centre = amtSlider.getLocalBounds().getCentre().toFloat();
    f.input->press (centre, &amtSlider);
    f.input->dragTo (centre + juce::Point<float> (0, -40), &amtSlider);
    f.input->release (centre + juce::Point<float> (0, -40), &amtSlider);
    EXPECT_GT (b.getAmount(), 0);
    EXPECT_EQ (f.rig.riff (1).dice.bendNoteAmount, b.getAmount());
    EXPECT_EQ (f.rig.riff (3).dice.bendNoteAmount, b.getAmount());
    EXPECT_EQ (f.rig.riff (0).dice.bendNoteAmount, 0);

    // FULL RANGE on VOLUME: 0..127 everywhere it acts, and the dice's full-range option off.
    auto& v = *f.host->volume->getController();
    f.rig.riff (1).dice.setVolumeFullRange (true, false);
    f.input->click (v.getFullRangeButton());
    EXPECT_EQ (f.rig.riff (1).dice.volumeRange, juce::Range<int> (0, 127));
    EXPECT_FALSE (f.rig.riff (1).dice.volumeFullRange);
    EXPECT_EQ (v.getMinSlider().getValueSlider().getValue(), 0.0);

    // None of that is an undo step; a refresh writes nothing back.
    EXPECT_EQ (f.undoCount(), 0u);
    struct Counter : KvDice::Listener
    {
        void densityRangeChanged (std::uint8_t, const juce::Range<int>&) override { ++n; }
        int n = 0;
    } counter;
    f.rig.riff (0).dice.listeners.add (&counter);
    f.rig.riff (0).dice.setDensityRange ({ 3, 5 });
    c.refreshFromSequencer (f.rig.riff (0));
    EXPECT_EQ (minS.getValue(), 3.0);
    EXPECT_EQ (maxS.getValue(), 5.0);
    EXPECT_EQ (counter.n, 1);
    f.rig.riff (0).dice.setDensityRange ({ 3, 5 });
    EXPECT_EQ (counter.n, 1);
    f.rig.riff (0).dice.listeners.remove (&counter);
}

TEST (UnitController, EnableDotRandAndResetWithTheirUndoSteps)
{
    LanesFixture f;
    auto& m = f.manager();
    auto& stu = *f.host->stutter->getController();
    EXPECT_TRUE (stu.getEnableToggle().getToggleState());
    f.input->click (stu.getEnableToggle());
    for (int r = 0; r < KvManager::numRiffs; ++r)
        EXPECT_TRUE (f.rig.riff (r).densityBypass) << r;
    EXPECT_EQ (f.undoCount(), 0u);

    // RAND. and reset are one undo step each.
    {
        auto& d = f.rig.riff (0).dice;
        d.setDensityNoteAmount (100);
        d.setDensityRange ({ 4, 4 });
    }
    f.input->click (stu.getRandomButton());
    EXPECT_EQ (f.undoCount(), 1u);
    EXPECT_EQ (m.globalDensities[0].load(), 4);
    f.input->click (stu.getResetButton());
    EXPECT_EQ (f.undoCount(), 2u);
    EXPECT_EQ (m.globalDensities[0].load(), 1);

    // VOLUME RAND. while riff 1 plays its own step volumes changes nothing, and the (empty)
    // transaction leaves no step behind.
    auto& vol = *f.host->volume->getController();
    const auto before = m.globalVolumes[0].load();
    f.rig.riff (0).setVolumeLaneEnabled (true);
    f.input->click (vol.getRandomButton());
    EXPECT_EQ (m.globalVolumes[0].load(), before);
    EXPECT_EQ (m.undoHistory.getDepth(), 0);
}

TEST (BendOverlay, DropsCreateOrReplaceRegionsAndRefuseBadShapes)
{
    LanesFixture f;
    auto& m = f.manager();
    f.rig.riff (0).dice.setBendRange ({ 2, 5 });
    f.rig.setNotes (0, { note (800, 300, 60) }); // steps 8..10

    f.dropShape (3, f.overlayPoint (2));
    ASSERT_EQ (bends (m).size(), 1u);
    EXPECT_EQ (bends (m)[0], seg (2, 1, 3, 3));
    EXPECT_EQ (f.undoCount(), 1u);

    // On a free note: as long as the note.
    f.dropShape (5, f.overlayPoint (9));
    ASSERT_EQ (bends (m).size(), 2u);
    EXPECT_EQ (bends (m)[1], seg (8, 3, 5, 3));

    // On a region: its shape and range change, start and length stay.
    f.rig.riff (0).dice.setBendRange ({ 2, 2 });
    f.dropShape (12, f.overlayPoint (10));
    ASSERT_EQ (bends (m).size(), 2u);
    EXPECT_EQ (bends (m)[1], seg (8, 3, 12, 2));
    EXPECT_EQ (f.undoCount(), 3u);

    // The step right before a region gets a region of its own.
    f.dropShape (0, f.overlayPoint (7));
    ASSERT_EQ (bends (m).size(), 3u);
    EXPECT_EQ (bends (m)[1], seg (7, 1, 0, 2));

    // The editors line up with the regions.
    auto* overlay = f.host->bend->getBendOverlay();
    auto& shape = overlay->getShapeEditor (2);
    EXPECT_TRUE (shape.isVisible());
    EXPECT_EQ (shape.shape, 12);
    const auto col8 = overlay->columnRect (8), col10 = overlay->columnRect (10);
    EXPECT_EQ (shape.getX(), (int) std::ceil (col8.getX()));
    EXPECT_EQ (shape.getRight(), (int) std::floor (col10.getRight()));

    // Descriptions that are not exactly one of the thirteen shapes are refused.
    for (const char* d : { "bend shape -1", "bend shape 13", "bend shape 99999999999", "bend shape", "bend shape 1x",
                           "bend shapes 1", "other" })
        EXPECT_FALSE (KvSequencerPitchBendOverlay::parseShapeDescription (juce::var (d)).has_value()) << d;
    EXPECT_EQ (KvSequencerPitchBendOverlay::parseShapeDescription (juce::var ("bend shape 12")), 12);
}

TEST (BendOverlay, MoveAndResizeAreOneStepEachAndAnInterruptedDragKeepsTheRegion)
{
    LanesFixture f;
    auto& m = f.manager();
    m.addGlobalBend (seg (4, 2, 1, 3));
    m.addGlobalBend (seg (10, 2, 2, 3));
    auto* overlay = f.host->bend->getBendOverlay();
    overlay->layoutEditors();
    const float column = (float) overlay->getWidth() / (float) overlay->getStepCount();

    // Move the first region by two steps (its middle), and check the list during the drag.
    auto& editor = overlay->getShapeEditor (0);
    const auto mid = juce::Point<float> ((float) editor.getWidth() / 2, (float) editor.getHeight() * 0.3f);
    f.input->press (mid, &editor);
    f.input->dragTo (mid + juce::Point<float> (column, 0), &editor);
    f.input->dragTo (mid + juce::Point<float> (2 * column, 0), &editor);
    EXPECT_EQ (bends (m)[0], seg (4, 2, 1, 3)) << "playback keeps the region while it is dragged";
    EXPECT_EQ (f.rig.riff (2).bends.size(), 2u);
    f.input->release (mid + juce::Point<float> (2 * column, 0), &editor);
    EXPECT_EQ (bends (m)[0], seg (6, 2, 1, 3));
    EXPECT_EQ (f.undoCount(), 1u);

    // Stretch its right edge into the next region: refused, the last valid preview stays.
    overlay->layoutEditors();
    auto& e0 = overlay->getShapeEditor (0);
    const auto right = juce::Point<float> ((float) e0.getWidth() - 1.0f, (float) e0.getHeight() * 0.3f);
    f.input->press (right, &e0);
    f.input->dragTo (right + juce::Point<float> (column, 0), &e0);
    f.input->dragTo (right + juce::Point<float> (5 * column, 0), &e0);
    f.input->release (right + juce::Point<float> (5 * column, 0), &e0);
    EXPECT_EQ (bends (m)[0], seg (6, 3, 1, 3));
    EXPECT_EQ (f.undoCount(), 2u);

    // A drag cut short by hiding the lane keeps the region where it was.
    overlay->layoutEditors();
    auto& e1 = overlay->getShapeEditor (1);
    const auto m1 = juce::Point<float> ((float) e1.getWidth() / 2, (float) e1.getHeight() * 0.3f);
    f.input->press (m1, &e1);
    f.input->dragTo (m1 + juce::Point<float> (3 * column, 0), &e1);
    ASSERT_TRUE (overlay->isEditDragging());
    f.host->bend->setVisible (false);
    EXPECT_FALSE (overlay->isEditDragging());
    EXPECT_EQ (bends (m)[1], seg (10, 2, 2, 3));
    EXPECT_EQ (m.undoHistory.getDepth(), 0);
    f.input->release (m1 + juce::Point<float> (3 * column, 0), &e1);
    f.host->bend->setVisible (true);

    // The range buttons and the close strip add no undo step.
    overlay->layoutEditors();
    const auto steps = f.undoCount();
    auto& range = overlay->getRangeEditor (1);
    f.input->click (juce::Point<float> ((float) range.getWidth() * 0.75f, (float) range.getHeight() / 2), &range);
    EXPECT_EQ (bends (m)[1].range, 4);
    auto& close = overlay->getShapeEditor (1).getCloseButton();
    f.input->click (close);
    EXPECT_EQ (bends (m).size(), 1u);
    EXPECT_EQ (f.undoCount(), steps);
}

TEST (BendOverlay, RangeEditorLayoutsAndRegionsPastTheEnd)
{
    struct Case
    {
        int w, h;
        bool sideBySide;
    };
    for (auto c : { Case { 30, 20, true }, Case { 20, 23, true }, Case { 20, 30, false } })
    {
        BendRangeEditor e (juce::Colours::green);
        e.setBounds (0, 0, c.w, c.h);
        auto& s = e.getSlider();
        juce::Button* inc = nullptr;
        juce::Button* dec = nullptr;
        for (auto* child : s.getChildren())
            if (auto* b = dynamic_cast<juce::Button*> (child))
                (b->getButtonText() == "+" ? inc : dec) = b;
        ASSERT_TRUE (inc != nullptr && dec != nullptr);
        if (c.sideBySide)
            EXPECT_LT (dec->getX(), inc->getX()) << c.w << "x" << c.h;
        else
            EXPECT_LT (inc->getY(), dec->getY()) << c.w << "x" << c.h;
    }

    LanesFixture f;
    f.manager().addGlobalBend (seg (28, 8, 1, 3)); // reaches past the 32 steps of riff 1
    f.manager().addGlobalBend (seg (40, 4, 1, 3)); // starts past them
    auto* overlay = f.host->bend->getBendOverlay();
    overlay->layoutEditors();
    auto& clipped = overlay->getShapeEditor (0);
    EXPECT_TRUE (clipped.isVisible());
    EXPECT_EQ (clipped.getX(), (int) std::ceil (overlay->columnRect (28).getX()));
    EXPECT_EQ (clipped.getRight(), (int) std::floor (overlay->columnRect (31).getRight()));
    EXPECT_FALSE (overlay->getShapeEditor (1).isVisible());

    // A drop on a note that runs past the end makes a region up to the end only.
    f.manager().clearGlobalBends();
    f.rig.setNotes (0, { note (3000, 500, 60) });
    f.dropShape (2, f.overlayPoint (30));
    ASSERT_EQ (bends (f.manager()).size(), 1u);
    EXPECT_EQ (bends (f.manager())[0], seg (30, 2, 2, 2));
}

TEST (UnitLane, ScreenshotsAtEditorSizesExpandedAndCollapsed)
{
    for (auto size : { juce::Point<int> (996, 704), juce::Point<int> (1992, 1408) })
    {
        LanesFixture f (size);
        auto& m = f.manager();
        m.addGlobalBend (seg (2, 3, 4, 5));
        m.addGlobalBend (seg (12, 6, 9, 2));
        for (int s = 0; s < 32; ++s)
            m.setGlobalStepDensity ((std::uint8_t) s, (std::uint8_t) (1 + s % 8));
        f.rig.setNotes (0, { note (0, 400, 60), note (800, 800, 62) });
        f.host->layout();
        const auto full = laneLayout (size.x, size.y, false);
        EXPECT_EQ (f.host->volume->getHeight(), full.top);
        EXPECT_EQ (f.host->bend->getHeight(), full.middle);
        if (size.x == 996)
        {
            EXPECT_EQ (f.host->volume->getHeight(), 90);
            EXPECT_EQ (f.host->bend->getHeight(), 90);
            EXPECT_EQ (f.host->stutter->getHeight(), 91);
        }
        auto image = saveScreenshot (f.host->container, "UnitLanes_expanded_" + juce::String (size.x));
        ASSERT_TRUE (image.isValid());
        // The controller column's colour at the left of every lane.
        for (auto* lane : { f.host->volume.get(), f.host->bend.get(), f.host->stutter.get() })
            EXPECT_EQ (image.getPixelAt (1, lane->getY() + lane->getHeight() / 2), juce::Colour (0xff383b4f));

        for (auto* lane : { f.host->volume.get(), f.host->bend.get(), f.host->stutter.get() })
            lane->toggleCollapsed();
        const auto small = laneLayout (size.x, size.y, true);
        EXPECT_EQ (f.host->volume->getHeight(), small.top);
        EXPECT_EQ (f.host->bend->getHeight(), small.middle);
        if (size.x == 996)
        {
            EXPECT_EQ (f.host->container.getHeight(), 69 - 3);
        }
        auto collapsed = saveScreenshot (f.host->container, "UnitLanes_collapsed_" + juce::String (size.x));
        ASSERT_TRUE (collapsed.isValid());
        // The collapsed BEND strip draws dashes under the covered steps in the bar colour.
        auto* strip = f.host->bend->getStrip();
        const float cw = (float) (strip->getWidth() - 1) / (float) strip->stepCount;
        const int x = strip->getX() + 1 + (int) (3.5f * cw);
        const int y = f.host->bend->getY() + strip->getHeight() / 2;
        EXPECT_EQ (collapsed.getPixelAt (x, y), juce::Colour (0xff92ffbf));
    }
}

TEST (UnitLane, HeaderUndoAndRedoShowTheRestoredLaneValues)
{
    EditorFixture f;
    auto& m = f.manager();
    m.undoHistory.clear();
    const auto before = m.globalDensities[5].load();
    const auto target = (std::uint8_t) (before == 7 ? 6 : 7);
    m.undoHistory.beginTransaction();
    m.setGlobalStepDensity (5, target);
    m.addGlobalBend (seg (1, 2, 3, 4));
    m.undoHistory.endTransaction();

    auto& header = *f.editor->headerPanel;
    f.input->click (header.undoButton);
    EXPECT_EQ (m.globalDensities[5].load(), before);
    EXPECT_TRUE (m.getGlobalBends().empty());
    f.input->click (header.redoButton);
    EXPECT_EQ (m.globalDensities[5].load(), target);
    EXPECT_EQ (m.getGlobalBends().size(), 1u);
}

} // namespace unit_lanes_test
