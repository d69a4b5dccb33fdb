// The editor's background, with the sequencer panel's, is blitted from a cached image; these frames
// prove the blit is the live drawing pixel for pixel, at three sizes, at physical scales 1 and 2,
// under a clip, and after the things the picture depends on change, and that whole frames through
// the cache are the frames drawn without it.
#include "support/UiHarness.h"

#include "ui/controls/KvControlPanel.h"
#include "ui/sequencer/KvSequencerPanel.h"

#include <gtest/gtest.h>

#include <functional>

namespace editor_background_cache_test
{

using namespace lurvex::test;

namespace
{
// Draws the editor's background into a fresh frame at the given physical scale; `cached` chooses
// paint() (the blit) over the live drawing. The frame starts in a colour the background never
// uses, so a pixel the blit misses shows up too.
juce::Image drawFrame (KvEditor& e, float scale, bool cached, juce::Rectangle<int> clip = {})
{
    juce::Image frame (juce::Image::ARGB, juce::roundToInt ((float) e.getWidth() * scale), juce::roundToInt ((float) e.getHeight() * scale), true);
    juce::Graphics g (frame);
    g.fillAll (juce::Colour (0xffff00ff));
    g.addTransform (juce::AffineTransform::scale (scale));
    if (! clip.isEmpty())
        g.reduceClipRegion (clip);
    if (cached)
        e.paint (g);
    else
        e.paintBackground (g);
    return frame;
}

// Within `region` (or everywhere when it is empty) the pixels of `a` and `b` that differ; outside
// it, the pixels of `b` the drawing touched.
int differingPixels (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> region = {})
{
    if (a.getBounds() != b.getBounds())
        return -1;
    const juce::Image::BitmapData da (a, juce::Image::BitmapData::readOnly), db (b, juce::Image::BitmapData::readOnly);
    int count = 0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (region.isEmpty() || region.contains (x, y) ? da.getPixelColour (x, y).getARGB() != db.getPixelColour (x, y).getARGB()
                                                           : db.getPixelColour (x, y).getARGB() != 0xffff00ffu)
                ++count;
    return count;
}

// The sizes the frames are checked at, each one replacing the picture drawn for the last.
const juce::Point<int> frameSizes[] = { { 1600, 1200 }, { 2048, 1536 }, { 1024, 768 } };

void resize (KvEditor& e, juce::Point<int> size)
{
    e.setSize (size.x, size.y);
    ASSERT_EQ (e.getBounds(), juce::Rectangle<int> (size.x, size.y));
}

// Paints through the cache at `scale`, makes `change` (which must alter what the background shows),
// then requires the blit to match the live drawing: a stale image would fail it.
void expectBlitMatchesLiveDrawingAfter (KvEditor& e, float scale, const char* what, const std::function<void()>& change)
{
    drawFrame (e, scale, true);
    change();
    SCOPED_TRACE (juce::String (what) + " " + juce::String (e.getWidth()) + "x" + juce::String (e.getHeight()) + " at scale " + juce::String (scale));
    const auto live = drawFrame (e, scale, false);
    // The first paint rebuilds the image, the second only blits it: both must match.
    EXPECT_EQ (differingPixels (live, drawFrame (e, scale, true)), 0);
    EXPECT_EQ (differingPixels (live, drawFrame (e, scale, true)), 0);
    // Under a clip the blit is the full frame cut to the clip. (JUCE's live gradient under a clip
    // can come out one colour step off in the clip's last column, so the full frame is the
    // reference, not a clipped live drawing.)
    const juce::Rectangle<int> clip (e.getWidth() / 5, e.getHeight() / 7, e.getWidth() / 2, e.getHeight() / 3);
    EXPECT_EQ (differingPixels (live, drawFrame (e, scale, true, clip), (clip.toFloat() * scale).toNearestInt()), 0);
}
} // namespace

TEST (EditorBackgroundCache, BlitIsTheLiveDrawingPixelForPixel)
{
    EditorFixture f;
    auto& e = *f.editor;
    auto& panel = *e.sequencerPanel;

    for (float scale : { 1.0f, 2.0f })
    {
        // Each size must replace the image drawn for the last.
        for (const auto size : frameSizes)
            expectBlitMatchesLiveDrawingAfter (e, scale, "resized", [&] { resize (e, size); });

        // The header box is drawn from the panel's rectangles and position: changing them must
        // redraw the image.
        const auto box = panel.headerBoxBounds, inner = panel.headerBoxInnerBounds;
        expectBlitMatchesLiveDrawingAfter (e, scale, "header box moved", [&] { panel.headerBoxBounds = box.translated (37, 11).withTrimmedRight (50); });
        expectBlitMatchesLiveDrawingAfter (e, scale, "inner header box moved", [&] { panel.headerBoxInnerBounds = inner.translated (37, 11).withTrimmedRight (60); });
        expectBlitMatchesLiveDrawingAfter (e, scale, "header box restored", [&] { panel.headerBoxBounds = box; panel.headerBoxInnerBounds = inner; });
        const auto at = panel.getPosition();
        expectBlitMatchesLiveDrawingAfter (e, scale, "panel moved", [&] { panel.setTopLeftPosition (at + juce::Point<int> (0, 9)); });
        expectBlitMatchesLiveDrawingAfter (e, scale, "panel restored", [&] { panel.setTopLeftPosition (at); });

        // What the panel's own background is drawn from: the rows' bounds, the header row's
        // controls (separators), and the block count (no blocks, no boxes or shadows).
        auto& row = *panel.gategridViews[3];
        const auto rowBounds = row.getBounds();
        expectBlitMatchesLiveDrawingAfter (e, scale, "gate-grid row shrunk", [&] { row.setBounds (rowBounds.withTrimmedTop (7).withTrimmedRight (23)); });
        expectBlitMatchesLiveDrawingAfter (e, scale, "gate-grid row restored", [&] { row.setBounds (rowBounds); });
        const auto rootBounds = panel.rootCombo->getBounds();
        expectBlitMatchesLiveDrawingAfter (e, scale, "separator moved", [&] { panel.rootCombo->setBounds (rootBounds.withTrimmedRight (13)); });
        expectBlitMatchesLiveDrawingAfter (e, scale, "separator restored", [&] { panel.rootCombo->setBounds (rootBounds); });
        const auto blocks = f.manager().gategridBlocksCount.load();
        expectBlitMatchesLiveDrawingAfter (e, scale, "no blocks", [&] { f.manager().gategridBlocksCount = 0; });
        expectBlitMatchesLiveDrawingAfter (e, scale, "blocks back", [&] { f.manager().gategridBlocksCount = blocks; });
    }
}

namespace
{
// The whole editor, children included, as one repaint of the window draws it at `scale`.
juce::Image drawWholeFrame (KvEditor& e, float scale, bool cached)
{
    e.cachesBackground = cached;
    juce::Image frame (juce::Image::ARGB, juce::roundToInt ((float) e.getWidth() * scale), juce::roundToInt ((float) e.getHeight() * scale), true);
    juce::Graphics g (frame);
    g.addTransform (juce::AffineTransform::scale (scale));
    e.paintEntireComponent (g, true);
    e.cachesBackground = true;
    return frame;
}

// Primes the cache, makes `change`, then requires the frame drawn through the cache (when it is
// rebuilt and when it is only blitted) to be the frame drawn with no cache at all.
void expectFrameIsTheUncachedFrameAfter (KvEditor& e, float scale, const char* what, const std::function<void()>& change)
{
    drawWholeFrame (e, scale, true);
    change();
    SCOPED_TRACE (juce::String (what) + " " + juce::String (e.getWidth()) + "x" + juce::String (e.getHeight()) + " at scale " + juce::String (scale));
    const auto uncached = drawWholeFrame (e, scale, false);
    EXPECT_EQ (differingPixels (uncached, drawWholeFrame (e, scale, true)), 0);
    EXPECT_EQ (differingPixels (uncached, drawWholeFrame (e, scale, true)), 0);
}

// The pixels `panel.paint` touches when it draws its background itself, as a box in its coordinates.
juce::Rectangle<int> touchedByPanelBackground (KvSequencerPanel& panel)
{
    juce::Image image (juce::Image::ARGB, panel.getWidth(), panel.getHeight(), true);
    {
        juce::Graphics g (image);
        KvSequencerPanel::paintBackground (g, panel.getBackgroundPlan());
    }
    const juce::Image::BitmapData data (image, juce::Image::BitmapData::readOnly);
    juce::Rectangle<int> touched;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (data.getPixelColour (x, y).getAlpha() != 0)
                touched = touched.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : touched.getUnion ({ x, y, 1, 1 });
    return touched;
}
} // namespace

// The sequencer panel's background is drawn into the editor's picture, under the children painted
// before the panel. Whole frames through the cache must be the frames without it, at three sizes,
// at physical scales 1 and 2, and after the changes that move that background or put a child
// painted earlier over it (then the panel draws its background itself again).
TEST (EditorBackgroundCache, WholeFrameIsTheUncachedFramePixelForPixel)
{
    EditorFixture f;
    auto& e = *f.editor;
    auto& panel = *e.sequencerPanel;

    for (float scale : { 1.0f, 2.0f })
    {
        for (const auto size : frameSizes)
            expectFrameIsTheUncachedFrameAfter (e, scale, "resized", [&] {
                resize (e, size);
                // The box the editor relies on holds every pixel the panel's background touches.
                const auto touched = touchedByPanelBackground (panel);
                EXPECT_FALSE (touched.isEmpty());
                EXPECT_TRUE (panel.getBackgroundPlan().getPaintedBounds().contains (touched)) << touched.toString();
            });

        auto& row = *panel.gategridViews[0];
        const auto rowBounds = row.getBounds();
        expectFrameIsTheUncachedFrameAfter (e, scale, "gate-grid row moved", [&] { row.setBounds (rowBounds.translated (-11, 5)); });
        expectFrameIsTheUncachedFrameAfter (e, scale, "gate-grid row restored", [&] { row.setBounds (rowBounds); });

        // A child painted before the panel now reaches over the panel's background: drawing the
        // background first would put it under that child, so the panel draws it again.
        auto& dice = *e.controlPanel;
        const auto diceBounds = dice.getBounds();
        expectFrameIsTheUncachedFrameAfter (e, scale, "dice strip over the panel", [&] {
            dice.setBounds (diceBounds.withHeight (diceBounds.getHeight() + 120));
            ASSERT_TRUE (dice.getBounds().intersects (panel.getBackgroundPlan().getPaintedBounds() + panel.getPosition()));
        });
        expectFrameIsTheUncachedFrameAfter (e, scale, "dice strip restored", [&] { dice.setBounds (diceBounds); });
    }

    // Outside the editor's pass (a snapshot of the panel alone) the panel draws its background.
    drawWholeFrame (e, 1.0f, false);
    const auto alone = snapshotOf (panel);
    drawWholeFrame (e, 1.0f, true);
    EXPECT_EQ (differingPixels (alone, snapshotOf (panel)), 0);
}

} // namespace editor_background_cache_test
