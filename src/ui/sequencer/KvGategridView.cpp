/*
 * Shows one riff's blocks, notes and play position, and turns clicks and drops into changes of the
 * sequencers. A callback on each display refresh samples the position and invalidates just the
 * strip the playhead crossed, while listener calls invalidate the whole view. Painting works from
 * a snapshot taken under the sequencer's lock and draws after the lock is released. Painting, hit
 * testing and playhead invalidation share computeGeometry, so a layout change belongs there.
 * Toggling or dropping a block takes the manager's callback lock before any block changes.
 */
#include "ui/sequencer/KvGategridView.h"

#include "resources/KvFonts.h"
#include "resources/KvImageRegistry.h"
#include "engine/KvPlayhead.h"
#include "model/manager/KvManager.h"
#include "model/generate/KvPerformanceManager.h"
#include "model/manager/KvPopupController.h"
#include "ui/common/KvPalette.h"
#include "ui/common/KvUiHelpers.h"
#include "ui/sequencer/KvRiffDrop.h"

#include <cmath>

namespace
{
const juce::Colour trackColour (0xff4d4f6b);
const juce::Colour lockMarkColour (0xff515771);
const juce::Colour outlineColour (0xff454760);
// The dim, the drop tint and the overlay are translucent, so the blocks stay recognisable beneath
// them.
const juce::Colour dimColour = windowBackground.withAlpha ((juce::uint8) 0x66);
const juce::Colour riffDropColour = juce::Colour (0xff59edfd).withAlpha ((juce::uint8) 0x40);
const juce::Colour overlayColour = darkFill.withAlpha ((juce::uint8) 0xe6);

// Covers the whole view while a MIDI file hovers over it. The view sizes it in resized and fades
// it in and out from the file drag handlers; the remainder in paint keeps the colour index within
// the six riff colours.
class MidiDropOverlay : public juce::Component
{
public:
    explicit MidiDropOverlay (std::uint8_t riffIndex) : riff (riffIndex) {}

    void paint (juce::Graphics& g) override
    {
        const float h = (float) getHeight();
        g.setColour (overlayColour);
        g.fillRoundedRectangle (getLocalBounds().toFloat(), h * 1.95294f / 100.0f);
        g.setColour (riffColours[riff % 6]);
        g.setFont (getMainFont (h * 28.0f / 100.0f, 0.1f));
        g.drawFittedText ("Drop MIDI", getLocalBounds(), juce::Justification::centred, 1, 1.0f);
    }

private:
    const std::uint8_t riff;
};

// Equal within float tolerance; exact when either is not finite.
bool nearlyEqual (float a, float b)
{
    // Subtracting two equal infinities gives NaN, which would fail the tolerance test below, so
    // such values are compared directly.
    if (! std::isfinite (a) || ! std::isfinite (b))
        return a == b;
    const float d = std::abs (a - b);
    // The first test accepts differences too small to matter near zero, and the second scales the
    // tolerance with the larger value.
    return d <= std::numeric_limits<float>::min()
        || d <= std::numeric_limits<float>::epsilon() * juce::jmax (std::abs (a), std::abs (b));
}

using Kv::isRiffDescription;

// Snaps the gaps around the cell to whole physical pixels (see paint).
juce::Rectangle<float> snapCell (juce::Rectangle<float> r, int i, const KvGategridView::Geometry& geo, float scale,
                                 float ox)
{
    const float s = geo.gap;
    // Without a gap there is nothing to snap, and the divisions by the gap below would fail.
    if (s <= 0)
        return r;
    const float x = geo.cellX (i);
    // A visible gap takes at least one physical pixel. At a scale of 2, a gap of 1.3 is 2.6
    // pixels, becomes 3, and is 1.5 units wide when converted back.
    const int gapPx = juce::jmax (1, juce::roundToInt (scale * s));
    const float gapS = (float) gapPx / scale;
    // These are the shares of the neighbouring gaps that the rectangle already covers: 0 for a
    // plain cell, 0.5 for a widened one. They are applied again to the snapped gap, so the cell
    // keeps its kind.
    const float eL = (x - r.getX()) / s;
    const float eR = (r.getRight() - (x + geo.cellWidth)) / s;
    float left = r.getX(), right = r.getRight();
    if (i > 0)
    {
        // The gap's left edge is rounded in window pixels, which is why the offset is added before
        // scaling and removed afterwards. The cell on the other side derives its right edge from
        // the same expression, so two widened neighbours meet on exactly the same line.
        const float gL = (float) juce::roundToInt ((x - s / 2 + ox) * scale - (float) gapPx / 2.0f) / scale - ox;
        left = gL + (1.0f - eL) * gapS;
        // Rounding could move one edge past the other in a very narrow cell; the opposite edge
        // then gives way and the width ends at zero.
        right = juce::jmax (left, right);
    }
    if (i < geo.count - 1)
    {
        const float gR = (float) juce::roundToInt ((geo.cellX (i + 1) - s / 2 + ox) * scale - (float) gapPx / 2.0f) / scale - ox;
        right = gR + eR * gapS;
        left = juce::jmin (left, right);
    }
    return { left, r.getY(), juce::jmax (0.0f, right - left), r.getHeight() };
}

// Only the outer corners of the row are rounded: both left ones on the first cell, both right ones
// on the last, and all four on a single cell.
juce::Path cellPath (juce::Rectangle<float> r, int i, int n, float radius)
{
    juce::Path p;
    if (n < 2)
        p.addRoundedRectangle (r.getX(), r.getY(), r.getWidth(), r.getHeight(), radius, radius, true, true, true, true);
    else if (i == 0)
        p.addRoundedRectangle (r.getX(), r.getY(), r.getWidth(), r.getHeight(), radius, radius, true, false, true, false);
    else if (i == n - 1)
        p.addRoundedRectangle (r.getX(), r.getY(), r.getWidth(), r.getHeight(), radius, radius, false, true, false, true);
    else
        p.addRectangle (r);
    return p;
}
} // namespace

// The colour tables share one index, the riff number modulo six, so reordering one means
// reordering the others.
const std::array<juce::Colour, 6> KvGategridView::activeBlockColours { juce::Colour (0xff94cdfa), juce::Colour (0xff84f5b3),
                                                                       juce::Colour (0xffd5f2a3), juce::Colour (0xffff9ac1), juce::Colour (0xffc1a7ed), juce::Colour (0xff92abff) };
const std::array<juce::Colour, 6> KvGategridView::inactiveBlockColours { juce::Colour (0xff383c4f), juce::Colour (0xff363a4c),
                                                                         juce::Colour (0xff34384a), juce::Colour (0xff333647), juce::Colour (0xff303444), juce::Colour (0xff2f3242) };
const std::array<juce::Colour, 6> KvGategridView::playedActiveBlockColours { juce::Colour (0xffb9defc), juce::Colour (0xffaff9ce),
                                                                             juce::Colour (0xffe8f8cd), juce::Colour (0xffffbdd7), juce::Colour (0xffd1bdf2), juce::Colour (0xffadc0ff) };
const std::array<juce::Colour, 6> KvGategridView::playedInactiveBlockColours { juce::Colour (0xff3f4358), juce::Colour (0xff3e4256),
                                                                               juce::Colour (0xff3c4155), juce::Colour (0xff3c4054), juce::Colour (0xff3a3e51), juce::Colour (0xff393d50) };
const std::array<juce::Colour, 6> KvGategridView::activeBlockNoteColours { juce::Colour (0xff4c627a), juce::Colour (0xff467061),
                                                                           juce::Colour (0xff636e5c), juce::Colour (0xff715066), juce::Colour (0xff5c5475), juce::Colour (0xff4b567c) };
// These repeat the fills of the active blocks, so the notes carry the riff's colour where the
// block itself is dark.
const std::array<juce::Colour, 6> KvGategridView::inactiveBlockNoteColours { juce::Colour (0xff94cdfa), juce::Colour (0xff84f5b3),
                                                                             juce::Colour (0xffd5f2a3), juce::Colour (0xffff9ac1), juce::Colour (0xffc1a7ed), juce::Colour (0xff92abff) };

//==================================================================================================
float KvGategridView::gategridCellInset (float h)
{
    // The inset is 3 % of the height, at least 1 but at most 10 % of the height, less half a
    // pixel. A height of 100 gives 2.5, a height of 20 gives 0.5, and a height of 4 would fall
    // below zero and gives 0.
    return juce::jmax (0.0f, juce::jmin (juce::jmax (1.0f, h * 0.03f), h * 0.1f) - 0.5f);
}

KvGategridView::Geometry KvGategridView::computeGeometry (float w, float h, int n, float s)
{
    Geometry g;
    g.count = n;
    g.gap = s;
    g.inset = gategridCellInset (h);
    g.cellHeight = h - 2.0f * g.inset;
    // There is a gap at both ends as well as between cells. A width of 100 with 4 cells and a gap
    // of 1 leaves 95, so each cell is 23.75 wide.
    g.cellWidth = n > 0 ? (w - 2.0f * s - (float) (n - 1) * s) / (float) n : 0.0f;
    return g;
}

float KvGategridView::Geometry::positionX (float q) const noexcept
{
    if (cellWidth <= 0 || count <= 0)
        return -1.0f;
    // The position counts in blocks. With cells of 23.75 and gaps of 1, position 1.5 is 24.75 + 1
    // + 11.875 = 37.625, and position 4 of 4 is the right edge of the last cell, not the start of
    // a fifth. A negative position lands on the first cell's left edge, so callers must test for
    // "no position" themselves.
    const float qq = juce::jmin ((float) count, q);
    const int k = juce::jlimit (0, count - 1, (int) std::floor (qq));
    return (cellWidth + gap) * (float) k + gap + juce::jlimit (0.0f, 1.0f, qq - (float) k) * cellWidth;
}

std::vector<KvGategridView::PreviewSquare> KvGategridView::computePreviewSquares (const KvNoteList& notes, int steps,
                                                                                  int n)
{
    std::vector<PreviewSquare> squares;
    if (n <= 0 || notes.empty())
        return squares;

    // The starting values lie outside the pitch range, so the first note replaces both. Notes
    // skipped further down still count here and so affect the rows.
    int lowest = 128, highest = -1;
    for (auto& note : notes)
    {
        lowest = juce::jmin (lowest, (int) note.pitch);
        highest = juce::jmax (highest, (int) note.pitch);
    }

    std::vector<int> bs ((size_t) n), be ((size_t) n), bl ((size_t) n);
    for (int b = 0; b < n; ++b)
    {
        // Block borders are rounded to whole steps and then counted in hundredths of a step, the
        // unit of the notes. With 16 steps in 3 blocks they fall at 0, 500, 1100 and 1600. Blocks
        // can come out empty when there are more blocks than steps, so the length used as a
        // divisor is at least 1.
        bs[(size_t) b] = juce::roundToInt ((double) b * steps / n) * 100;
        be[(size_t) b] = juce::roundToInt ((double) (b + 1) * steps / n) * 100;
        bl[(size_t) b] = juce::jmax (1, be[(size_t) b] - bs[(size_t) b]);
    }
    // The average length of one of the eight columns in a block: 16 steps in 4 blocks give 1600 /
    // 32 = 50.
    const double colLen = juce::jmax (1, steps) * 100.0 / juce::jmax (1, 8 * n);

    for (auto& note : notes)
    {
        if (note.continuation || note.length < 1 || note.start >= steps * 100)
            continue;
        // Row 0 is the top and holds the highest pitch. Between 60 and 72, pitch 66 gives 4 - 2 =
        // 2. If all notes share one pitch they take the middle row, which also avoids dividing by
        // zero.
        const int row = highest - lowest < 1
            ? 2
            : juce::jlimit (0, 4, 4 - juce::roundToInt ((double) (note.pitch - lowest) / (highest - lowest) * 4.0));
        if (note.length <= colLen)
        {
            // A note no longer than a column gets a single square, placed by its middle, so it
            // does not spill over two columns. With 16 steps in 4 blocks, start 500 and length 40
            // have their middle at 519, which is block 1, column 2. If the middle lies past the
            // end, the last block is kept and the column is limited to 7.
            const int mid = note.start + juce::jmax (0, note.length - 1) / 2;
            int b = n - 1;
            for (int k = 0; k < n; ++k)
                if (bs[(size_t) k] <= mid && mid < be[(size_t) k])
                {
                    b = k;
                    break;
                }
            const int l = bl[(size_t) b];
            const int col = juce::jlimit (0, 7, (int) std::floor ((double) juce::jlimit (0, l - 1, mid - bs[(size_t) b]) * 8.0 / l));
            squares.push_back ({ b, col, row, 1.0f });
            continue;
        }
        const int start = note.start, end = note.start + note.length;
        const size_t first = squares.size();
        for (int b = 0; b < n; ++b)
            for (int c = 0; c < 8; ++c)
            {
                const int l = bl[(size_t) b];
                // Column borders are rounded outwards so that uneven lengths leave no hole: in a
                // block of 500, column 0 covers 0 to 63 and column 1 covers 62 to 125. The overlap
                // test excludes the ends, so a note stopping exactly on a border does not light
                // the next column.
                const int cs = bs[(size_t) b] + (int) std::floor ((double) c * l / 8.0);
                const int ce = bs[(size_t) b] + (int) std::ceil ((double) (c + 1) * l / 8.0);
                if (cs < end && start < ce)
                    squares.push_back ({ b, c, row, 1.0f });
            }
        const size_t count = squares.size() - first;
        // Squares were added in time order, so the last ones are the note's tail and fade out. A
        // note from 500 to 700 with columns of 50 gives four squares with opacities 1, 1, 0.5 and
        // 0.25. Notes shorter than 102 keep full opacity.
        if (count > 1 && note.length >= 102)
        {
            squares.back().opacity = count == 2 ? 0.5f : 0.25f;
            if (count > 2)
                squares[squares.size() - 2].opacity = 0.5f;
        }
    }
    return squares;
}

//==================================================================================================
KvGategridView::KvGategridView (std::uint8_t riffIndex, KvManager& m)
    : riff (riffIndex), manager (m), sequencer (*m.sequencers[riffIndex])
{
    midiDropOverlay = std::make_unique<MidiDropOverlay> (riffIndex);
    // The overlay lies on top of the blocks, so it must let clicks through to the view.
    midiDropOverlay->setInterceptsMouseClicks (false, false);
    addChildComponent (*midiDropOverlay);
    sequencer.listeners.add (this);
    KvGlobalSettingsManager::getInstance()->addListener (this);
    // One update by hand gives the first paint a valid position before the refresh callback takes
    // over.
    updatePlaybackPosition();
    vBlankAttachment = std::make_unique<juce::VBlankAttachment> (this, [this] { updatePlaybackPosition(); });
}

KvGategridView::~KvGategridView()
{
    // Both registrations from the constructor are undone before anything is torn down, so no
    // notification can reach a half-destroyed view.
    KvGlobalSettingsManager::getInstance()->removeListener (this);
    sequencer.listeners.remove (this);
    vBlankAttachment.reset();
    midiDropOverlay.reset();
}

// The mode decides what mouseUp toggles, the block's lock or its active state; drags work the same
// in both.
void KvGategridView::setLockEditMode (bool shouldToggleLocks)
{
    lockEditMode = shouldToggleLocks;
    repaint();
}

void KvGategridView::setPlaybackPaintingSuspended (bool suspended)
{
    if (suspended == playbackPaintingSuspended)
        return;
    playbackPaintingSuspended = suspended;
    if (suspended)
    {
        // An attachment without a component gets no refresh callbacks, so the position stays
        // frozen until painting resumes.
        vBlankAttachment = std::make_unique<juce::VBlankAttachment>();
        return;
    }
    vBlankAttachment = std::make_unique<juce::VBlankAttachment> (this, [this] { updatePlaybackPosition(); });
    updatePlaybackPosition();
    // Sequencer changes are not repainted while suspended, so the whole view is redrawn here to
    // catch up, even if the position did not move.
    repaint();
}

void KvGategridView::updatePlaybackPosition()
{
    const auto& playhead = manager.playhead;
    // A preset or style preview auditions riffs while the transport stands.
    const bool showsPlayback = playhead.isEffectivelyPlaying() || sequencer.isTriggered();
    const int n = manager.gategridBlocksCount.load();

    // A negative position means that no playhead is shown, and paint and the invalidation below
    // rely on it.
    float p = -1.0f;
    const auto samplePosition = playhead.getPosition();
    if (n > 0 && showsPlayback && sequencer.shouldPlay() && samplePosition >= 0)
    {
        // The audio thread renders and regenerates the riff: read its position under its lock.
        const juce::ScopedLock sl (sequencer.lock);
        const double spb = (double) sequencer.stepCount / juce::jmax (1, (int) sequencer.getNumBlocks());
        if (spb > 0)
        {
            double step = sequencer.running ? sequencer.displayPosition : sequencer.getPlayPosition ((double) samplePosition);
            // When synced to the host, the playhead is not shown before the first step of the
            // range.
            if (playhead.isSyncToHost())
                step = juce::jmax (step, (double) sequencer.range.first);
            // Steps are converted to blocks: with 16 steps in 4 blocks, step 6 becomes 1.5, the
            // middle of the second block.
            p = (float) (step / spb);
        }
    }

    // While nothing plays, a held key can force all blocks on, and paint then shows each of them
    // as active. A change of this state affects every cell, so the whole view is redrawn.
    const bool held = ! showsPlayback && manager.performanceManager.forcesAllBlocks (riff);
    if (held != keyHeld)
    {
        keyHeld = held;
        playbackPosition = p;
        repaint();
        return;
    }
    // The stored position is left alone here, so very small movements add up until they are large
    // enough to draw.
    if (nearlyEqual (p, playbackPosition))
        return;

    const float old = playbackPosition;
    playbackPosition = p;
    const auto geo = computeGeometry ((float) getWidth(), (float) getHeight(), n, getBlockGap());
    const float xOld = geo.positionX (old), xNew = geo.positionX (p);
    // When the playhead appears, vanishes or jumps by more than half the width, as when a loop
    // starts over, the whole view is redrawn. Otherwise a strip is enough.
    if (n == 0 || old < 0 || p < 0 || std::abs (xNew - xOld) > (float) getWidth() / 2.0f)
    {
        repaint();
        return;
    }
    // The margin of 8 pixels covers rounding and snapping of the edges. A move from 100.2 to 103.6
    // repaints from 92 to 112.
    const int left = juce::jmax (0, (int) std::floor (juce::jmin (xOld, xNew) - 8.0f));
    const int right = juce::jmin (getWidth(), (int) std::ceil (juce::jmax (xOld, xNew) + 8.0f));
    if (right > left)
        repaint (left, 0, right - left, getHeight());
}

// The result is -1 when no block's rounded bounds contain the point, which callers treat as no
// block.
int KvGategridView::getBlockAt (juce::Point<int> p) const
{
    const int n = manager.gategridBlocksCount.load();
    for (int i = 0; i < n; ++i)
        if (getBlockBounds (i).contains (p))
            return i;
    return -1;
}

juce::Rectangle<int> KvGategridView::getBlockBounds (int block) const
{
    const int n = manager.gategridBlocksCount.load();
    // An invalid block yields an empty rectangle, which contains no point and repaints nothing.
    if (block < 0 || block >= n)
        return {};
    const auto geo = computeGeometry ((float) getWidth(), (float) getHeight(), n, getBlockGap());
    return { juce::roundToInt (geo.cellX (block)), juce::roundToInt (geo.inset), juce::roundToInt (geo.cellWidth),
             juce::roundToInt (geo.cellHeight) };
}

float KvGategridView::getBlockGap() const
{
    // A negative override means none is set, and the gap is then 0.2 % of the width, so 1.2 at a
    // width of 600.
    return blockGapOverride >= 0 ? blockGapOverride : (float) getWidth() * 0.2f / 100.0f;
}

void KvGategridView::setBlockGap (float pixels)
{
    if (nearlyEqual (pixels, blockGapOverride))
        return;
    blockGapOverride = pixels;
    repaint();
}

float KvGategridView::getCornerRadius() const { return ((float) getHeight() * 2.92941f / 100.0f) * 1.65f; }

KvGategridView::Snapshot KvGategridView::takeSnapshot() const
{
    Snapshot s;
    // The cap bounds every index into the per-block state, both here and in paint.
    s.blockCount = juce::jlimit (0, 16, (int) manager.gategridBlocksCount.load());
    // One lock spans all the reads, so steps, range, block states and notes belong to the same
    // moment even if the riff is being regenerated.
    const juce::ScopedLock sl (sequencer.lock);
    s.stepCount = sequencer.stepCount;
    s.range = sequencer.range;
    s.stepsPerBlock = sequencer.getBlockStepRatio();
    for (int i = 0; i < s.blockCount; ++i)
    {
        s.active[(size_t) i] = sequencer.isBlockActive ((std::uint8_t) i);
        s.locked[(size_t) i] = sequencer.isBlockLocked ((std::uint8_t) i);
    }
    s.notes = sequencer.notes;
    return s;
}

void KvGategridView::paint (juce::Graphics& g)
{
    const auto snap = takeSnapshot();
    const int n = snap.blockCount;
    if (n == 0)
        return;

    const float W = (float) getWidth(), H = (float) getHeight();
    const auto geo = computeGeometry (W, H, n, getBlockGap());
    const float s = geo.gap, inset = geo.inset, cw = geo.cellWidth, ch = geo.cellHeight;
    const float r = getCornerRadius();
    const float scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    // The horizontal offset within the window lets snapCell round to the screen's pixels wherever
    // the view is placed.
    const float ox = (float) (getTopLevelComponent() != nullptr
                                  ? getTopLevelComponent()->getLocalPoint (this, juce::Point<int>()).x
                                  : 0);
    const size_t ri = riff % 6;

    auto plain = [&] (int i) { return juce::Rectangle<float> (geo.cellX (i), inset, cw, ch); };
    // Widened cells reach half a gap towards each neighbour, so adjoining active blocks merge into
    // one bar. The outer ends stay put.
    auto widened = [&] (int i) {
        auto rect = plain (i);
        if (n > 1 && s > 0)
        {
            const float left = i > 0 ? rect.getX() - s / 2 : rect.getX();
            const float right = i < n - 1 ? rect.getRight() + s / 2 : rect.getRight();
            rect = { left, inset, right - left, ch };
        }
        return rect;
    };
    auto drawCell = [&] (juce::Rectangle<float> rect, int i, juce::Colour c) {
        g.setColour (c);
        g.fillPath (cellPath (snapCell (rect, i, geo, scale, ox), i, n, r));
    };

    // The track lies behind all cells and shows through the gaps between inactive ones.
    g.setColour (trackColour);
    g.fillRoundedRectangle (s, inset, W - 2 * s, ch, r);

    for (int i = 0; i < n; ++i)
    {
        const bool on = snap.active[(size_t) i];
        const auto base = on ? widened (i) : plain (i);
        const auto baseColour = on ? activeBlockColours[ri] : inactiveBlockColours[ri];
        drawCell (base, i, baseColour);
        if (keyHeld)
            drawCell (widened (i), i, activeBlockColours[ri]);
        else if (playbackPosition >= 0)
        {
            // The played share of this cell: at position 1.5 it is 1 for block 0, 0.5 for block 1
            // and 0 for block 2.
            const float f = juce::jlimit (0.0f, 1.0f, playbackPosition - (float) i);
            if (f > 0)
            {
                const juce::Rectangle<int> clip (juce::roundToInt (geo.cellX (i)), juce::roundToInt (inset),
                                                 juce::roundToInt (cw * f), juce::roundToInt (ch));
                if (! clip.isEmpty())
                {
                    juce::Graphics::ScopedSaveState state (g);
                    // The full cell shape is drawn through a clip, not a narrower cell, so the
                    // rounded corners and snapped edges match the base beneath.
                    g.reduceClipRegion (clip);
                    drawCell (base, i, on ? playedActiveBlockColours[ri] : playedInactiveBlockColours[ri]);
                }
            }
        }
        // Painting the base colour once more takes the played or held colour off the block under
        // the drag, which marks it as the target.
        if (dropTargetBlock.has_value() && *dropTargetBlock == i)
            drawCell (base, i, baseColour);
    }

    // Note previews, batched into six paths by block state and opacity.
    if (! snap.notes.empty())
    {
        const bool dots = KvGlobalSettingsManager::getInstance()->getGategridPreviewNotesAsDots();
        const float m = juce::jmax (1.0f, juce::jmin (cw, ch) * 0.045f);
        const float aw = juce::jmax (0.0f, cw - 2 * m), ah = juce::jmax (0.0f, ch - 2 * m);
        // The largest square that fits 8 columns and 5 rows inside the margin; the grid is then
        // centred by subtracting half its size, 4 and 2.5 squares.
        const float u = juce::jmin (ah / 5.0f, aw / 8.0f);
        const float gi = juce::jmax (0.75f, juce::jmin (ch / 50.0f, cw / 80.0f)) / 2.0f;
        juce::Path paths[2][3];
        for (auto& sq : computePreviewSquares (snap.notes, snap.stepCount, n))
        {
            const float bx = geo.cellX (sq.block) + m + aw / 2 - 4 * u, by = inset + m + ah / 2 - 2.5f * u;
            juce::Rectangle<float> slot (bx + (float) sq.column * u, by + (float) sq.row * u, u, u);
            // Half the spacing is taken from each side facing another square, and none from the
            // outer edges of the grid.
            const float l = sq.column == 0 ? 0 : gi, rr = sq.column == 7 ? 0 : gi;
            const float t = sq.row == 0 ? 0 : gi, b = sq.row == 4 ? 0 : gi;
            slot = { slot.getX() + l, slot.getY() + t, juce::jmax (0.0f, slot.getWidth() - l - rr),
                     juce::jmax (0.0f, slot.getHeight() - t - b) };
            const auto shape = slot.withSizeKeepingCentre (slot.getWidth() * 0.702f, slot.getHeight() * 0.702f);
            // The three slots match the opacities 1, 0.5 and 0.25 from computePreviewSquares and
            // the alpha table below. Squares of several notes in one place share a path, so their
            // translucency does not add up.
            auto& path = paths[snap.active[(size_t) sq.block] ? 0 : 1][sq.opacity >= 1.0f ? 0 : (sq.opacity >= 0.5f ? 1 : 2)];
            if (dots)
                path.addEllipse (shape);
            else
                path.addRectangle (shape);
        }
        const juce::uint8 alphas[3] = { 0xff, 0x80, 0x40 };
        for (int a = 0; a < 2; ++a)
            for (int o = 0; o < 3; ++o)
                if (! paths[a][o].isEmpty())
                {
                    g.setColour ((a == 0 ? activeBlockNoteColours[ri] : inactiveBlockNoteColours[ri]).withAlpha (alphas[o]));
                    g.fillPath (paths[a][o]);
                }
    }

    // Steps outside the playback range.
    {
        const double spb = snap.stepsPerBlock;
        // The range limits in blocks. The last step is inclusive, hence the plus one: with 4 steps
        // per block, steps 2 to 11 give 0.5 and 3, so the left half of block 0 and all of block 3
        // are dimmed. With no valid ratio nothing is dimmed.
        const float lo = spb > 0 ? juce::jlimit (0.0f, (float) n, (float) (snap.range.first / spb)) : 0.0f;
        const float hi = spb > 0 ? juce::jlimit (0.0f, (float) n, (float) ((snap.range.last + 1) / spb)) : (float) n;
        for (int i = 0; i < n; ++i)
        {
            const float L = juce::jlimit (0.0f, 1.0f, lo - (float) i);
            const float R = juce::jlimit (0.0f, 1.0f, (float) i + 1 - hi);
            if (L == 0 && R == 0)
                continue;
            if (L == 1 || R == 1)
            {
                drawCell (plain (i), i, dimColour);
                continue;
            }
            const float x = geo.cellX (i);
            if (L > 0)
            {
                juce::Graphics::ScopedSaveState state (g);
                // A path as clip keeps the fractional edge, so the border of the range is not
                // rounded to a whole pixel. When the range starts and ends inside one block, both
                // sides are dimmed separately and do not overlap.
                juce::Path clip;
                clip.addRectangle (x, inset, cw * L, ch);
                g.reduceClipRegion (clip);
                drawCell (plain (i), i, dimColour);
            }
            if (R > 0)
            {
                juce::Graphics::ScopedSaveState state (g);
                juce::Path clip;
                clip.addRectangle (x + cw - cw * R, inset, cw * R, ch);
                g.reduceClipRegion (clip);
                drawCell (plain (i), i, dimColour);
            }
        }
    }

    // Lock marks: a corner triangle with the lock image.
    const juce::Drawable* lockImage = DrawableRegistry::exists() ? getDrawable ("sequencerLockActive") : nullptr;
    for (int i = 0; i < n; ++i)
    {
        if (! snap.locked[(size_t) i])
            continue;
        const float x = geo.cellX (i);
        juce::Path mark;
        // The triangle's legs are 40 % of the cell width. The curve follows the rounded corner,
        // and the half pixel outwards covers the cell's soft edge. If the image is not available,
        // the triangle alone marks the lock.
        mark.startNewSubPath (x - 0.5f, inset + 0.4f * cw);
        mark.lineTo (x - 0.5f, inset + r);
        mark.cubicTo (x - 0.5f, inset + 0.45f * r, x + 0.45f * r, inset - 0.5f, x + r, inset - 0.5f);
        mark.lineTo (x + 0.4f * cw, inset - 0.5f);
        mark.closeSubPath();
        g.setColour (lockMarkColour);
        g.fillPath (mark);
        if (lockImage != nullptr)
            lockImage->drawWithin (g, { x + 0.06f * cw, inset + 0.06f * cw, 0.092f * cw, 0.092f * cw },
                                   juce::RectanglePlacement::centred, 1.0f);
    }

    if (riffDropHighlight)
    {
        g.setColour (riffDropColour);
        g.fillRoundedRectangle (getLocalBounds().toFloat(), r);
    }

    // Half-pixel coordinates put the one-pixel line on a single row or column of pixels, so it
    // stays sharp. With cells from 1 to 99 it runs from 1.5 to 98.5 and stays within them.
    const float x0 = (float) juce::roundToInt (geo.cellX (0)) + 0.5f;
    const float y0 = (float) juce::roundToInt (inset) + 0.5f;
    const float x1 = (float) juce::roundToInt (geo.cellX (0) + juce::jmax (0.0f, geo.cellX (n - 1) + cw - geo.cellX (0) - 1)) + 0.5f;
    const float y1 = (float) juce::roundToInt (inset + juce::jmax (0.0f, ch - 1)) + 0.5f;
    g.setColour (outlineColour);
    g.drawRoundedRectangle (x0, y0, juce::jmax (1.0f, x1 - x0), juce::jmax (1.0f, y1 - y0), r, 1.0f);
}

void KvGategridView::resized() { midiDropOverlay->setBounds (getLocalBounds()); }

void KvGategridView::repaintUnlessSuspended()
{
    // Nothing is remembered while suspended, since resuming redraws the whole view.
    if (! playbackPaintingSuspended)
        repaint();
}

void KvGategridView::stepsChanged() { repaintUnlessSuspended(); }
void KvGategridView::notesChanged() { repaintUnlessSuspended(); }
void KvGategridView::stepRangeChanged (std::uint8_t, const KvSequencerRange&) { repaintUnlessSuspended(); }
void KvGategridView::blocksChanged (std::uint8_t) { repaintUnlessSuspended(); }

void KvGategridView::stepCountChanged (std::uint8_t, std::uint8_t)
{
    if (playbackPaintingSuspended)
        return;
    resized();
    repaint();
}

void KvGategridView::gategridPreviewNotesAsDotsChanged (bool) { repaint(); }

//==================================================================================================
// Editing: clicks act on mouse-up; a drag beyond 4 % of the height hands the block to the panel.

void KvGategridView::mouseUp (const juce::MouseEvent& e)
{
    // The release after a drag only ends that drag. Otherwise dropping a block would also toggle
    // whichever block lies under the pointer.
    dragArmed = false;
    if (dragStarted)
    {
        dragStarted = false;
        return;
    }
    const int b = getBlockAt (e.getPosition());
    if (b < 0)
        return;
    if (lockEditMode)
        sequencer.setBlockLocked ((std::uint8_t) b, ! sequencer.isBlockLocked ((std::uint8_t) b));
    else
    {
        // MONO enforcement locks the other riffs while this riff's lock is held.
        const juce::ScopedLock callbackLock (manager.getCallbackLock());
        sequencer.setBlockActive ((std::uint8_t) b, ! sequencer.isBlockActive ((std::uint8_t) b), false, true, true);
    }
    repaint (getBlockBounds (b).getIntersection (getLocalBounds()));
}

void KvGategridView::mouseDrag (const juce::MouseEvent& e)
{
    if (! dragArmed)
    {
        // The source is the block under the press, so a quick movement cannot pick up its
        // neighbour. A press outside the blocks leaves the drag unarmed.
        const int b = getBlockAt (e.getMouseDownPosition());
        if (b >= 0)
        {
            dragSourceBlock = (std::uint8_t) b;
            dragArmed = true;
        }
    }
    if (! dragArmed)
        return;
    // The distance must exceed 4 % of the height in whole pixels, so a small slip of the hand
    // still counts as a click. At a height of 100 the drag starts at 5 pixels.
    if (juce::roundToInt (e.getPosition().getDistanceFrom (e.getMouseDownPosition())) <= getHeight() * 4 / 100)
        return;
    auto* container = juce::DragAndDropContainer::findParentDragContainerFor (this);
    if (container == nullptr)
    {
        // No drag can start without a container; dragStarted stays false, so the release still
        // works as a click.
        dragArmed = false;
        return;
    }
    // itemDropped splits this text again, so both places must agree on the form: block 5 of riff 2
    // is "gategrid:2:5".
    const auto description = "gategrid:" + juce::String (riff) + ":" + juce::String (dragSourceBlock);
    const auto bounds = getBlockBounds (dragSourceBlock);
    dragImage = juce::Image (juce::Image::ARGB, juce::jmax (1, bounds.getWidth()), juce::jmax (1, bounds.getHeight()), true);
    {
        juce::Graphics g (dragImage);
        // Shifting the origin makes the view paint itself with the block at the image's corner, so
        // the image shows just that block with its current notes and marks.
        g.setOrigin (-bounds.getPosition());
        paintEntireComponent (g, false);
    }
    dragImage.multiplyAllAlphas (0.7f);
    // The offset keeps the image where it was grabbed: a block at x = 25 pressed at x = 40 gives
    // -15.
    const juce::Point<int> imageOffset = bounds.getPosition() - e.getMouseDownPosition();
    container->startDragging (description, this, juce::ScaledImage (dragImage, 1.0), false, &imageOffset, &e.source);
    dragStarted = true;
    dragArmed = false;
}

bool KvGategridView::isInterestedInDragSource (const SourceDetails& d)
{
    const auto text = d.description.toString();
    if (text.startsWith ("gategrid:"))
        return true;
    return Kv::droppedRiff (text, riff).has_value();
}

void KvGategridView::itemDragEnter (const SourceDetails& d)
{
    const auto text = d.description.toString();
    if (text.startsWith ("gategrid:"))
    {
        const int b = getBlockAt (d.localPosition);
        // Over a gap the target is empty, and no block is marked.
        dropTargetBlock = b >= 0 ? std::optional<std::uint8_t> ((std::uint8_t) b) : std::nullopt;
        repaint();
    }
    else if (Kv::droppedRiff (text, riff).has_value())
    {
        riffDropHighlight = true;
        repaint();
    }
}

void KvGategridView::itemDragMove (const SourceDetails& d)
{
    if (! d.description.toString().startsWith ("gategrid:"))
        return;
    const int b = getBlockAt (d.localPosition);
    const auto target = b >= 0 ? std::optional<std::uint8_t> ((std::uint8_t) b) : std::nullopt;
    // Moves arrive far more often than the target changes, so the view is redrawn only on a
    // change.
    if (target != dropTargetBlock)
    {
        dropTargetBlock = target;
        repaint();
    }
}

void KvGategridView::itemDragExit (const SourceDetails&)
{
    // Both marks are cleared without looking at the source, since at most one of them belongs to
    // the drag that left.
    riffDropHighlight = false;
    dropTargetBlock.reset();
    repaint();
}

void KvGategridView::itemDropped (const SourceDetails& d)
{
    const auto text = d.description.toString();
    if (isRiffDescription (text))
    {
        Kv::dropRiff (manager, text, riff);
        riffDropHighlight = false;
        repaint();
        return;
    }

    const int at = text.indexOf ("gategrid:");
    // The 9 is the length of "gategrid:", so the riff and the block remain as the two tokens.
    const auto tokens = at < 0 ? juce::StringArray() : juce::StringArray::fromTokens (text.substring (at + 9), ":", "");
    if (tokens.size() < 2)
        return;
    const int sourceRiff = tokens[0].getIntValue();
    const int sourceBlock = tokens[1].getIntValue();

    int target = -1;
    if (dropTargetBlock.has_value())
    {
        // The marked block takes precedence over the drop point, so the change lands where the
        // user saw the mark.
        target = *dropTargetBlock;
        dropTargetBlock.reset();
        repaint();
    }
    else
        target = getBlockAt (d.localPosition);

    const int n = manager.gategridBlocksCount.load();
    // The source block is checked against the current count, because the count may have changed
    // since the drag began.
    if (sourceRiff < 0 || sourceRiff > 5 || sourceBlock < 0 || sourceBlock >= n || target < 0 || n == 0)
        return;
    auto& source = *manager.sequencers[(size_t) sourceRiff];
    // A locked block on either side, or a drop onto itself, ends here, before the undo step opens,
    // so no empty step is recorded.
    if (source.isBlockLocked ((std::uint8_t) sourceBlock) || sequencer.isBlockLocked ((std::uint8_t) target)
        || (sourceRiff == riff && sourceBlock == target))
        return;

    const bool mono = manager.gategridMode.load() == KvManager::MONO;
    manager.undoHistory.beginTransaction();
    {
        // The lock spans both the change and the MONO enforcement, so other holders of this lock
        // do not see the state in between.
        const juce::ScopedLock callbackLock (manager.getCallbackLock());
        if (! manager.gategridCopyOnDrag)
        {
            source.swapBlockWith (sequencer, (std::uint8_t) sourceBlock, (std::uint8_t) target);
            if (mono)
            {
                // A swap can switch on a block in both columns, so both are checked, each keeping
                // the riff that just received a block.
                manager.enforceSingleActiveBlock ((std::uint8_t) target, riff);
                manager.enforceSingleActiveBlock ((std::uint8_t) sourceBlock, (std::uint8_t) sourceRiff);
            }
        }
        else
        {
            // The state is read before anything changes. In MONO, copying within the same column
            // would leave two riffs active there, so an active source gives way: block 2 of riff 0
            // dropped on block 2 of riff 3 is switched off in riff 0.
            const bool sourceWasActive = source.isBlockActive ((std::uint8_t) sourceBlock);
            sequencer.copyBlockFrom (source, (std::uint8_t) sourceBlock, (std::uint8_t) target);
            if (mono)
            {
                if (sourceBlock == target && sourceWasActive)
                    source.setBlockActive ((std::uint8_t) sourceBlock, false, true, false, true);
                manager.enforceSingleActiveBlock ((std::uint8_t) target, riff);
            }
        }
    }
    manager.undoHistory.endTransaction();
}

// Just one file is accepted, and only its extension is looked at here.
bool KvGategridView::isInterestedInFileDrag (const juce::StringArray& files)
{
    if (files.size() != 1)
        return false;
    const auto extension = juce::File (files[0]).getFileExtension();
    return extension == ".mid" || extension == ".midi";
}

void KvGategridView::fileDragEnter (const juce::StringArray&, int, int) { fadeIn (midiDropOverlay.get(), 100, false); }

void KvGategridView::fileDragExit (const juce::StringArray&) { fadeOut (midiDropOverlay.get(), 100, true); }

void KvGategridView::filesDropped (const juce::StringArray& files, int, int)
{
    // The overlay is taken down first, so it also goes away when the files are refused below.
    fadeOut (midiDropOverlay.get(), 100, true);
    if (! isInterestedInFileDrag (files))
        return;
    const juce::URL url { juce::File (files[0]) };
    // The answer may come after the view has been destroyed. The safe pointer then reads as null
    // and the import is dropped.
    juce::Component::SafePointer<KvGategridView> safeThis (this);
    // The undo step opens with the answer: a popup closed without one leaves no empty record.
    manager.addPopupMessage (KvPopupType::midiImportChoice, {}, [safeThis, url] (int answer) {
        if (safeThis != nullptr)
            safeThis->runMidiImportAnswer (url, answer);
    });
}

// The answer is passed on as it came, so the sequencer alone decides what each choice does.
void KvGategridView::runMidiImportAnswer (const juce::URL& file, int answer)
{
    sequencer.importMidiAnswer (file, answer);
}
