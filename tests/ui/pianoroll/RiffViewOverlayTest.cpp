// The piano-roll overlay on its own in a real window: its layout against the worked sizes of the
// editor's reference overlay, with lanes collapsed through real clicks, and its hit test.
#include "support/UiHarness.h"

#include "engine/host/ProcessorRig.h"
#include "ui/pianoroll/KvRiffViewOverlay.h"

#include <gtest/gtest.h>

using namespace lurvex::test;
using R = juce::Rectangle<int>;

namespace
{
// Each test opens a fresh overlay in its own desktop window and reads the overlay's public
// rectangles and child components directly. The overlay gets its size before the window and the
// input are built on it. Tests then compare the start-up layout, or click lane headers and check
// that the height a lane gives up turns up in the note grid. Input and window are released before
// the overlay, and the rig outlives them all.
struct OverlayFixture
{
    OverlayFixture()
    {
        overlay = std::make_unique<KvRiffViewOverlay> (rig.manager());
        overlay->setSize (996, 704);
        overlay->setVisible (true);
        window = std::make_unique<DesktopWindow> (*overlay);
        input = std::make_unique<PeerInput> (*overlay);
    }

    ~OverlayFixture()
    {
        input.reset();
        window.reset();
        overlay.reset();
    }

    ProcessorRig rig;
    std::unique_ptr<KvRiffViewOverlay> overlay;
    std::unique_ptr<DesktopWindow> window;
    std::unique_ptr<PeerInput> input;
};
} // namespace

TEST (RiffViewOverlay, LayoutAtTheReferenceSize)
{
    OverlayFixture f;
    auto& o = *f.overlay;
    // A parent's height would replace the overlay's own 704 px as the base of the percentages, and
    // the numbers below would no longer hold.
    ASSERT_EQ (o.getParentComponent(), nullptr);

    EXPECT_EQ (o.topBar, R (3, 3, 989, 47));
    EXPECT_EQ (o.secondBar, R (3, 50, 989, 47));
    EXPECT_EQ (o.laneArea, R (3, 426, 989, 274));
    EXPECT_EQ (o.collapsedSaving, 0);
    EXPECT_EQ (o.riffView->getBounds(), R (58, 97, 931, 329));
    EXPECT_EQ (o.lanesContainer->getBounds(), R (6, 426, 983, 271));
    EXPECT_EQ (o.volumeLane->getHeight(), 90);
    EXPECT_EQ (o.bendLane->getHeight(), 90);
    // The container's 271 px do not divide by three, so the last lane takes the odd pixel: 90 + 90
    // + 91.
    EXPECT_EQ (o.stutterLane->getHeight(), 91);

    // The flex row (3, 15, 989, 27) with items 2 px inside it vertically; s = 23.
    EXPECT_EQ (o.riffSelector->getY(), 17);
    EXPECT_EQ (o.riffSelector->getHeight(), 23);
    EXPECT_EQ (o.randomButton->getWidth(), 23);
    EXPECT_EQ (o.remixButton->getWidth(), 23);
    EXPECT_EQ (o.closeButton.getWidth(), 23);

    // Tool row at y 60, 27 high, centred in the bar.
    EXPECT_EQ (o.autoSelectButton->getY(), 60);
    EXPECT_EQ (o.autoSelectButton->getHeight(), 27);
    const int left = o.autoSelectButton->getX() - 3, right = 992 - o.foldButton->getRight();
    EXPECT_LE (std::abs (left - right), 1);

    EXPECT_EQ (o.transposeUpButton->getBounds(), R (12, 366, 20, 26));
    EXPECT_EQ (o.shiftRightButton->getBounds(), R (33, 393, 20, 27));
    EXPECT_EQ (o.zoomInButton->getBounds(), R (6, 105, 54, 13));
    EXPECT_EQ (o.zoomOutButton->getBounds(), R (6, 349, 54, 13));
    EXPECT_EQ (o.pitchScrollSlider->getBounds(), R (6, 112, 54, 243));
}

TEST (RiffViewOverlay, CollapsedLanesGiveTheirHeightToTheNoteGrid)
{
    OverlayFixture f;
    auto& o = *f.overlay;

    f.input->click (o.volumeLane->getController()->getHeaderLabel());
    ASSERT_TRUE (o.volumeLane->isCollapsed());
    EXPECT_EQ (o.volumeLane->getHeight(), 22);
    // The lane shrinks from 90 px to its 22 px header; the 68 px leave the lane area (274 - 68 =
    // 206) and go to the grid (329 + 68 = 397).
    EXPECT_EQ (o.collapsedSaving, 68);
    EXPECT_EQ (o.laneArea.getHeight(), 206);
    EXPECT_EQ (o.riffView->getHeight(), 397);

    f.input->click (o.bendLane->getController()->getHeaderLabel());
    f.input->click (o.stutterLane->getController()->getHeaderLabel());
    ASSERT_TRUE (o.bendLane->isCollapsed() && o.stutterLane->isCollapsed());
    for (auto* lane : { o.volumeLane.get(), o.bendLane.get(), o.stutterLane.get() })
        EXPECT_EQ (lane->getHeight(), 22);
    // The last lane was 91 px high, so the savings are 68 + 68 + 69 = 205: 274 - 205 = 69 and 329
    // + 205 = 534.
    EXPECT_EQ (o.laneArea.getHeight(), 69);
    EXPECT_EQ (o.riffView->getHeight(), 534);
}

TEST (RiffViewOverlay, StartUpStateAndTheResizeCornerIsNotHit)
{
    OverlayFixture f;
    auto& o = *f.overlay;
    EXPECT_EQ (o.riffSelector->getText(), "Riff 1");
    EXPECT_TRUE (o.autoSelectButton->getToggleState());
    EXPECT_TRUE (o.riffView->autoSelectRiff);
    for (auto* block : { o.pitchInfinityBlock.get(), o.volumeInfinityBlock.get(), o.bendInfinityBlock.get() })
        EXPECT_TRUE (block->isSliderOnlyMode());

    // No parent: the square is 32 x 704/768 rounded = 29 px in the overlay's own corner.
    EXPECT_TRUE (o.hitTest (966, 703));
    EXPECT_TRUE (o.hitTest (995, 674));
    // The square starts at 996 - 29 = 967 and 704 - 29 = 675, so this is its first pixel; the two
    // points before lie one pixel outside.
    EXPECT_FALSE (o.hitTest (967, 675));
    EXPECT_FALSE (o.hitTest (995, 703));
}
